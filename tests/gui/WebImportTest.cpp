// From WEB with the windows wired as the program wires them: the library manager opens the
// built-in browser on a library page of the tests' own server, the person follows a book link,
// the download window shows the transfer, and the book arrives in the library, selected.
#include "GuiTestSupport.h"
#include "../TestServer.h"

#include "app/unitSettings.h"
#include "library/unitBooksMan.h"
#include "net/unitDownload.h"
#include "net/unitWebBrowser.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "text/unitBookWizard.h"
#include "text/unitImportUi.h"
#include "text/unitTextProcessor.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Plays a person who follows a book link, using a timer that acts while the library manager and
// the browser block the test in their own event loops. initTestCase builds a site with one page
// and one book, starts the server and connects the windows to each other; the test then triggers
// the import and watches the download window until the book is in the library. TopLevel finds a
// window by object name and gives null if there is none or its type differs, so the timer checks
// the result on each tick.
template <typename T> T* TopLevel(const char* Name)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String(Name))
            return qobject_cast<T*>(window);
    }
    return nullptr;
}

} // namespace

class WebImportTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FData;
    QTemporaryDir FSite;
    std::unique_ptr<TTestServer> FServer;
    std::unique_ptr<TfrmDownload> FDownload;
    std::unique_ptr<TfrmBooksMan> FBooksMan;
    std::unique_ptr<TfrmTextProcessor> FProgress;
    std::unique_ptr<TfrmBookWizard> FWizard;
    std::unique_ptr<TfrmWebBrowser> FBrowser;
    // Holds plain pointers to the progress, wizard and download windows and is itself registered
    // through SetImportUi, so it has to be unregistered and destroyed before them.
    std::unique_ptr<TWindowImportUi> FImportUi;

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid() && FSite.isValid());
        QVERIFY(QDir().mkpath(FSite.filePath("books")));
        QVERIFY(QFile::copy(CorpusFile("gutenberg/pg844-importance-of-being-earnest.txt"), FSite.filePath("books/earnest.txt")));
        // The file lies at books/earnest.txt, and the "/slowly" in front of it is left to the
        // server to interpret. The id "book" is what the timer looks for and clicks.
        WriteFile(FSite.filePath("library.html"),
            "<!DOCTYPE html><title>Local library</title><h1>Local library</h1>"
            "<p><a id='book' href='/slowly/books/earnest.txt'>The Importance of Being Earnest</a></p>");
        FServer = std::make_unique<TTestServer>(std::vector<std::string> { "--root", FSite.path().toStdString() });
        QVERIFY(FServer->Port() != 0);
        LoadSettings(TStartupOptions { (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
        Options->SetValue("System Language", "English");
        // Points the library page at the local server, so the browser opens the page written
        // above.
        Options->SetValue("English Library URL", FServer->Url("/library.html"));
        FDownload = std::make_unique<TfrmDownload>();
        FBooksMan = std::make_unique<TfrmBooksMan>();
        FProgress = std::make_unique<TfrmTextProcessor>();
        FWizard = std::make_unique<TfrmBookWizard>();
        FBrowser = std::make_unique<TfrmWebBrowser>();
        // FBrowser is read when the callback runs, so the window must still exist whenever the
        // manager can open the browser.
        FBooksMan->SetWebBrowser([this] { return FBrowser->Execute(); });
        FImportUi
            = std::make_unique<TWindowImportUi>(FProgress.get(), FWizard.get(), nullptr, nullptr);
        FImportUi->SetDownloadWindow(FDownload.get());
        SetImportUi(FImportUi.get());
    }
    void cleanupTestCase()
    {
        // The registration is cleared first so that no import can reach the object destroyed next.
        // The windows follow, then the settings are saved, and the server goes last.
        SetImportUi(nullptr);
        FImportUi.reset();
        FBrowser.reset();
        FWizard.reset();
        FProgress.reset();
        FBooksMan.reset();
        FDownload.reset();
        SaveSettings();
        FServer.reset();
    }

    void aBookFollowedInTheBrowserArrivesInTheLibrary()
    {
        TfrmBooksMan& manager = *FBooksMan;
        const int booksBefore = Library->Count();
        bool clicked = false;
        bool managerDisabled = false;
        QStringList times;
        int barMaximum = 0;
        QTimer person;
        person.setInterval(20);
        // Each tick may come before a window exists or is ready, so the conditions are tested anew
        // instead of being waited for in order.
        connect(&person, &QTimer::timeout, this, [&] {
            auto* browser = TopLevel<TfrmWebBrowser>("frmWebBrowser");
            if (!clicked && browser && browser->isVisible() && browser->Browser()->ReadyState() == kReadyComplete
                && browser->Browser()->HasElement(QStringLiteral("book"))) {
                // If the click does not succeed, clicked stays false and the next tick tries
                // again; after a success the link is left alone.
                clicked = ClickElement(*browser->Browser(), QStringLiteral("book"));
            }
            auto* download = TopLevel<QWidget>("frmDownload");
            if (download && download->isVisible()) {
                const QString time = download->findChild<QLabel*>("stTime")->text();
                // Stores a text only when it differs from the last one, which keeps the list short
                // enough for the failure message.
                if (times.isEmpty() || times.last() != time)
                    times << time;
                // Keeps the largest maximum seen, so ticks before the size was known do not spoil
                // the result.
                barMaximum = std::max(barMaximum, download->findChild<QProgressBar*>("pbMain")->maximum());
                managerDisabled = managerDisabled || !manager.isEnabled();
            }
        });
        person.start();
        // trigger() calls the action's slots directly, so reject() closes the manager only once
        // the import has returned. The single-shot connection keeps a later showing from starting
        // it again.
        connect(&manager, &TfrmBooksMan::FormShown, &manager, [&] {
            manager.findChild<QAction*>("actImportFromInet")->trigger();
            manager.reject();
        }, Qt::SingleShotConnection);
        manager.Execute();
        person.stop();

        QVERIFY(clicked);
        QCOMPARE(Library->Count(), booksBefore + 1);
        TBookObject* book = Library->FindBookById(manager.SelectedBook());
        QVERIFY(book);
        QCOMPARE(QString::fromStdString(book->GeneralInfo()->GetValue("Title")).contains(QStringLiteral("Earnest")), true);
        // The size is announced: the window counted kilobytes of it while they came.
        const qint64 kb = QFileInfo(FSite.filePath("books/earnest.txt")).size() / 1024;
        // The division drops the remainder: a file of 150,000 bytes is expected as 146 Kb, in the
        // bar as well as in the text.
        QCOMPARE(barMaximum, int(kb));
        // The timer takes samples, so one text naming the full size is enough.
        QVERIFY2(times.filter(QStringLiteral(" of %1 Kb)").arg(kb)).size() >= 1, qPrintable(times.join(" | ")));
        QVERIFY(managerDisabled);
        QVERIFY(QDir(QString::fromStdString(Library->TempFolder)).isEmpty());
    }
};

VELMORA_GUI_TEST_MAIN(WebImportTest)
#include "WebImportTest.moc"
