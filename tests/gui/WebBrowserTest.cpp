// The built-in browser on a library page of the tests' own server: which addresses are book files,
// a followed book link closes it with the address (also from a link that opens a new window),
// other links stay in the browser, Close answers nothing, and only the first opening goes home.
#include "GuiTestSupport.h"
#include "../TestServer.h"

#include "app/unitSettings.h"
#include "net/unitWebBrowser.h"
#include "persist/unitDataStreaming.h"
#include "platform/unitBrowser.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The ids are what the tests click on. The id "zip" also serves WaitForPage as the sign that the
// document is there, so a page that is waited for needs an element with this id.
const char* const kLibraryPage = "<!DOCTYPE html><html><head><title>Library</title></head><body>"
                                 "<p><a id='zip' href='/books/story.zip'>A story</a></p>"
                                 "<p><a id='rar' href='/books/tale.rar' target='_blank'>A tale</a></p>"
                                 "<p><a id='doc' href='/other.html'>Not a book</a></p>"
                                 "<p><a id='caps' href='/books/BOOK.ZIP'>Capitals</a></p>"
                                 "</body></html>";

// Runs Execute while Act plays the person's part on the shown window; answers Execute's result.
std::string RunBrowser(TfrmWebBrowser& Form, const std::function<void(TfrmWebBrowser&)>& Act)
{
    // Execute blocks until the window closes, so Act has to run from inside its modal loop, which
    // AnswerModal arranges. Both lambdas capture by reference, so they are valid only as long as
    // this call lasts.
    std::string result;
    AnswerModal([&] { result = Form.Execute(); }, [&](QWidget*) { Act(Form); });
    return result;
}

// Polls every 20 ms until the page is loaded or kLoadTimeoutMs has passed, and answers false on
// the timeout. QTest::qWait keeps the event loop running between the looks; a plain sleep would
// hold up the loading itself.
bool WaitForPage(TfrmWebBrowser& Form, const QString& Path)
{
    TBrowserView& view = *Form.Browser();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kLoadTimeoutMs) {
        // The path, the ready state and the element must be right in the same look. The path tells
        // the pages apart, since both of them have the element, and the other two show that the
        // document can be clicked.
        if (view.Url().path() == Path && view.ReadyState() == kReadyComplete && view.HasElement(QStringLiteral("zip")))
            return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace

// The address rules are tested without a window through BookAddressOf and with one through
// IsBookAddress. The test between them runs the real window three times on one form, so each
// opening there starts from the page the one before left behind.
class WebBrowserTest : public QObject {
    Q_OBJECT

private slots:
    void BookAddressesAreThoseOfBookFiles()
    {
        // Taken is the address to download, which may differ from the one followed; an empty Taken
        // means that the address is no book file.
        struct TCase { const char* Name; const char* Address; const char* Taken; };
        // The extension must end the address in small letters, so "get.zip?id=3" and "BOOK.ZIP"
        // are refused. A text on the ascii host gets "_Ascii.txt" appended: "book.txt" on lib.ru
        // becomes "book.txt_Ascii.txt". The host matches itself and its subdomains such as
        // az.lib.ru, while mylib.ru, which merely ends in the same letters, keeps its address.
        const TCase cases[] = {
            { "zip", "http://host/a/book.zip", "http://host/a/book.zip" },
            { "rar", "https://host/tale.rar", "https://host/tale.rar" },
            { "gz", "ftp://host/tale.gz", "ftp://host/tale.gz" },
            { "fb2", "http://host/tale.fb2", "http://host/tale.fb2" },
            { "epub", "https://host/tale.epub", "https://host/tale.epub" },
            { "txt elsewhere", "http://host/t/book.txt", "http://host/t/book.txt" },
            { "txt on the ascii library", "http://lib.ru/LITRA/book.txt", "http://lib.ru/LITRA/book.txt_Ascii.txt" },
            { "txt on its subdomain", "http://az.lib.ru/book.txt", "http://az.lib.ru/book.txt_Ascii.txt" },
            { "a host that only ends alike", "http://mylib.ru/book.txt", "http://mylib.ru/book.txt" },
            { "plain text in UTF-8", "https://www.gutenberg.org/ebooks/1342.txt.utf-8", "https://www.gutenberg.org/ebooks/1342.txt.utf-8" },
            { "capitals are no book", "http://host/BOOK.ZIP", "" },
            { "doc", "http://host/paper.doc", "" },
            { "a page", "http://host/index.html", "" },
            { "no dot after the host", "http://host/books", "" },
            { "colon after the dot", "http://host.zip:8080/page", "" },
            { "query after the extension", "http://host/get.zip?id=3", "" },
        };
        for (const TCase& c : cases)
            QVERIFY2(BookAddressOf(c.Address, kDefaultAsciiTextHost) == c.Taken, c.Name);
    }

    void ABookLinkClosesTheBrowserWithItsAddress()
    {
        QTemporaryDir site;
        WriteFile(site.filePath("library.html"), kLibraryPage);
        // This page has a "zip" element of its own, a plain paragraph, just so that WaitForPage
        // can recognise it.
        WriteFile(site.filePath("other.html"), "<title>Other</title><p id='zip'>no book</p>");
        TTestServer server({ "--root", site.path().toStdString() });
        QVERIFY(server.Port() != 0);
        // A fresh list with the library address as its one value; it has to be in place before the
        // browser opens for the first time and goes home.
        Options = std::make_unique<TOptionsList>();
        Options->SetValue("English Library URL", server.Url("/library.html"));

        TfrmWebBrowser form;
        // A failing QVERIFY in here leaves only the lambda, not the test, so the comparison after
        // the call still runs.
        std::string taken = RunBrowser(form, [](TfrmWebBrowser& F) {
            QVERIFY(WaitForPage(F, QStringLiteral("/library.html")));
            // The link in capitals is clicked first and must not be taken. If it were, the answer
            // would be the address of BOOK.ZIP and not that of story.zip.
            QVERIFY(ClickElement(*F.Browser(), QStringLiteral("caps")));
            QVERIFY(ClickElement(*F.Browser(), QStringLiteral("zip")));
        });
        QCOMPARE(QString::fromStdString(taken), QString::fromStdString(server.Url("/books/story.zip")));

        // The second opening stays on the page; the new-window link is taken too.
        taken = RunBrowser(form, [](TfrmWebBrowser& F) {
            QVERIFY(WaitForPage(F, QStringLiteral("/library.html")));
            QVERIFY(ClickElement(*F.Browser(), QStringLiteral("rar")));
        });
        QCOMPARE(QString::fromStdString(taken), QString::fromStdString(server.Url("/books/tale.rar")));

        // A link to another page is followed in the browser; Close then answers nothing.
        taken = RunBrowser(form, [](TfrmWebBrowser& F) {
            QVERIFY(WaitForPage(F, QStringLiteral("/library.html")));
            QVERIFY(ClickElement(*F.Browser(), QStringLiteral("doc")));
            // The wait proves that the link was followed inside the browser, and the visible
            // window that following it did not end Execute.
            QVERIFY(WaitForPage(F, QStringLiteral("/other.html")));
            QVERIFY(F.isVisible());
            QCOMPARE(F.findChild<QLineEdit*>("edAddress")->text(), F.Browser()->Url().toString());
            F.findChild<QPushButton*>("btClose")->click();
        });
        QCOMPARE(QString::fromStdString(taken), QString());
        Options.reset();
    }

    // The second argument says that the address was typed. A file address counts as a book only
    // then, so a link on a page cannot lead to a local file. The data address is refused although
    // it ends in ".txt", because its scheme is not one of those taken.
    void ALocalFileIsTakenOnlyWhenTyped()
    {
        TfrmWebBrowser form;
        QVERIFY(!form.IsBookAddress(QUrl(QStringLiteral("file:///home/reader/book.txt"))));
        QVERIFY(form.IsBookAddress(QUrl(QStringLiteral("file:///home/reader/book.txt")), true));
        QVERIFY(!form.IsBookAddress(QUrl(QStringLiteral("data:text/plain,a.txt"))));
    }
};

VELMORA_GUI_TEST_MAIN(WebBrowserTest)
#include "WebBrowserTest.moc"
