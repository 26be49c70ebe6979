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
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

class TReaderViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FData;
    // Never read before each test: a play in verse (Boris Godunov) and a novel in chapters.
    std::string FPlay;
    std::string FNovel;
    std::unique_ptr<TfrmMain> FForm;
    QStringList FMessages;

    QAction* Action(const char* Name) const { return FForm->findChild<QAction*>(QLatin1String(Name)); }

    std::string Import(const char* CorpusName)
    {
        TBookObject* book = ImportFile(*Library, CorpusFile(QLatin1String(CorpusName)).toStdString(), kImportPlainText);
        return book ? book->GeneralInfo()->GetValue("Uniquie Identifier") : std::string();
    }

    // The book as never read, chosen for the next start.
    void Choose(const std::string& Id)
    {
        Options->SetValue("SelectedBook", Id);
        TBookObject* book = Library->FindBookById(Id);
        QVERIFY(book);
        book->CurrentState()->SetValue("Current Page", "");
        book->CurrentState()->SetValue("Current Paragraph", "");
        QVERIFY(book->SaveInfo());
    }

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
        FPlay = Import("russian/boris-godunov.cp1251.txt");
        FNovel = Import("russian/kapitanskaya-dochka.cp1251.txt");
        QVERIFY(!FPlay.empty() && !FNovel.empty());
    }
    void cleanup()
    {
        FForm.reset();
        SetOpenDocumentHandler(nullptr);
    }
    void cleanupTestCase() { SaveSettings(); }

    void theTextColumnIsAsWideAsThePage()
    {
        Choose(FNovel);
        Options->SetValue("Page Width", "90");
        Start();
        FForm->resize(1400, 800);
        const auto column = [this] { return FForm->Display->ElementRect(QStringLiteral("vtext")); };
        // The page takes 90 % of the table, the text all of the page but its margins.
        QTRY_VERIFY_WITH_TIMEOUT(column() && column()->width() > FForm->Display->width() - 80, 10000);
    }

    void theOptionsPanelHasTheProgramsDarkLook()
    {
        Choose(FNovel);
        Start();
        Action("actOptions")->trigger();
        QWidget* panel = FForm->findChild<QWidget*>(QStringLiteral("panOptions"));
        QVERIFY(panel && panel->isVisible());
        const auto dark = [](const QColor& C) { return C.red() < 40 && C.green() < 100 && C.blue() < 120; };
        auto* tabs = panel->findChild<QTabWidget*>(QStringLiteral("pagOptions"));
        QVERIFY(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QWidget* page = tabs->currentWidget();
            const QImage picture = page->grab().toImage();
            QVERIFY2(dark(picture.pixelColor(3, page->height() - 4)), qPrintable(tabs->tabText(i)));
        }
        const QImage whole = panel->grab().toImage();
        QVERIFY(dark(whole.pixelColor(2, 2)));
    }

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
