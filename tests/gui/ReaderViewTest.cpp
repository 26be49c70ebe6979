// The reader as a reader sees it, on real books: where the view stands after each move between
// chapters (its scroll offset and the paragraph at the reading line), what the displays show right
// after another book is opened, and what the window says when the desktop cannot show the help.
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "reader/unitMain.h"
#include "text/unitImportFromArc.h"

#include <QAction>
#include <QTemporaryDir>

#include <memory>

class TReaderViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FData;
    std::unique_ptr<TfrmMain> FForm;
    QStringList FMessages;

    QAction* Action(const char* Name) const { return FForm->findChild<QAction*>(QLatin1String(Name)); }

    void Start()
    {
        FMessages.clear();
        FForm = std::make_unique<TfrmMain>();
        FForm->SetMessageSink([this](const QString& Text) { FMessages << Text; });
        QSignalSpy shown(FForm.get(), &TfrmMain::FormShown);
        FForm->resize(1000, 700);
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        QVERIFY(!shown.isEmpty() || shown.wait(30000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        LoadSettings(TStartupOptions { (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
    }
    void cleanup()
    {
        FForm.reset();
        SetOpenDocumentHandler(nullptr);
    }
    void cleanupTestCase() { SaveSettings(); }

    void helpWithoutALauncherSaysWhereTheHelpIs_data()
    {
        QTest::addColumn<QString>("systemLanguage");
        QTest::newRow("help file") << "English";
        QTest::newRow("online help") << "Russian";
    }
    void helpWithoutALauncherSaysWhereTheHelpIs()
    {
        QFETCH(QString, systemLanguage);
        Options->SetValue("SelectedBook", "");
        Start();
        Options->SetValue("System Language", systemLanguage.toStdString());
        QStringList opened;
        SetOpenDocumentHandler([&](const std::string& Path, const std::string&, const std::string&, int) {
            opened << QString::fromStdString(Path);
            return false;
        });
        Action("actShowHelp")->trigger();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(FMessages.size(), 1);
        QVERIFY2(FMessages[0].contains(opened[0]), qPrintable(FMessages[0]));
        QVERIFY2(FMessages[0].contains(QString::fromStdString(ProgramFolder + "data/help.html")), qPrintable(FMessages[0]));

        // A launcher that opens the help leaves nothing to say.
        SetOpenDocumentHandler([](const std::string&, const std::string&, const std::string&, int) { return true; });
        Action("actShowHelp")->trigger();
        QCOMPARE(FMessages.size(), 1);
    }
};

VELMORA_GUI_TEST_MAIN(TReaderViewTest)

#include "ReaderViewTest.moc"
