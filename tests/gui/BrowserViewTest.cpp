// The browser view on small pages of its own: the plain rules first, then navigation and load
// state, elements, scrolling, selection, find, titles and page commands, navigation and window
// requests, the context menu, keys and wheel, and the view drawn into an image.
#include "GuiTestSupport.h"

#include "platform/unitBrowser.h"
#include "platform/unitPageSecurity.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QWheelEvent>

#include <memory>

namespace {

// The title matters: a test below expects "Test" to stay when the body brings a second title
// element.
const char* const kPageHead = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Test</title>"
                              "<style>html, body { margin: 0; padding: 0; }</style></head><body>";
const char* const kPageFoot = "</body></html>";

QByteArray Page(const QByteArray& Body) { return kPageHead + Body + kPageFoot; }

// A page tall enough to scroll: paragraphs p1..p200 of 30 pixels each.
QByteArray TallPage(const QByteArray& Style = QByteArray())
{
    // Paragraph N starts at (N - 1) * 30, so p50 is at 1470 and the page is 6000 pixels high. The
    // scrolling tests count on this. Style comes after the p rule and may add to it or override
    // it.
    QByteArray body = "<style>p { height: 30px; margin: 0; }" + Style + "</style>";
    for (int i = 1; i <= 200; ++i)
        body += "<p id='p" + QByteArray::number(i) + "'>Paragraph " + QByteArray::number(i) + "</p>";
    return Page(body);
}

} // namespace

// Each test function and each data row gets a new view from init, so handlers, history and
// selection do not carry over. The folder is shared by all of them, and files written by an
// earlier test stay until they are overwritten.
class TBrowserViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FFolder;
    std::unique_ptr<TBrowserView> FView;

    QString PagePath(const QString& Name) const { return FFolder.filePath(Name); }
    QUrl PageUrl(const QString& Name) const { return QUrl::fromLocalFile(PagePath(Name)); }
    // Writes the page and shows it in the view; fails the test when it does not load.
    void Show(const QString& Name, const QByteArray& Html)
    {
        // The file has to be on disk before the view is sent to it. As in any helper, a failed
        // check returns only from here and the calling test goes on.
        WriteFile(PagePath(Name), Html);
        QVERIFY2(FView->NavigateAndWait(PagePath(Name)), qPrintable(Name));
    }

private slots:
    void init()
    {
        QVERIFY(FFolder.isValid());
        // Most tests need the strict rules for local pages. The test of web pages makes a second
        // view of its own.
        FView = std::make_unique<TBrowserView>(TPageKind::pkLocal);
        ShowView(*FView);
    }
    void cleanup() { FView.reset(); }

    void addressToUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("absolute path") << "/tmp/a b/vpage.html" << QUrl::fromLocalFile("/tmp/a b/vpage.html");
        // A relative path is completed with the current folder of the process, so the expected
        // address is built at run time.
        QTest::newRow("relative path") << "x/vpage.html" << QUrl::fromLocalFile(QDir::currentPath() + "/x/vpage.html");
        // This has no slashes and could pass for a relative file name, so it must be recognised
        // before paths are.
        QTest::newRow("about:blank") << "about:blank" << QUrl("about:blank");
        QTest::newRow("web address") << "https://example.org/a?b=1" << QUrl("https://example.org/a?b=1");
        QTest::newRow("file address") << "file:///tmp/x.html" << QUrl("file:///tmp/x.html");
        // An empty address gives an empty QUrl and not the address of the current folder.
        QTest::newRow("nothing") << "" << QUrl();
    }
    void addressToUrl()
    {
        QFETCH(QString, address);
        QFETCH(QUrl, url);
        QCOMPARE(AddressToUrl(address), url);
    }

    void contentsLinkParagraph_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("paragraph");
        // -100 stands for "no number".
        QTest::newRow("contents entry") << QUrl("file:///t/contents.html?12") << 12;
        // Zero is a valid answer, so the function returns an optional and "no number" cannot be
        // mixed up with the close link.
        QTest::newRow("close link") << QUrl("file:///t/contents.html?0") << 0;
        // A sign is accepted here, unlike in the paragraph ids of the pages.
        QTest::newRow("signed number") << QUrl("file:///t/contents.html?-3") << -3;
        QTest::newRow("text after the mark") << QUrl("file:///t/contents.html?abc") << -100;
        QTest::newRow("number and more") << QUrl("file:///t/contents.html?12x") << -100;
        QTest::newRow("empty after the mark") << QUrl("file:///t/contents.html?") << -100;
        QTest::newRow("no mark") << QUrl("file:///t/contents.html") << -100;
        // The value does not fit an int, so it counts as no number instead of being cut off.
        QTest::newRow("too large") << QUrl("file:///t/contents.html?99999999999") << -100;
        // The query begins at the first question mark and is "7?8" here, which is not a number as
        // a whole. Searching from the last mark would wrongly give 8.
        QTest::newRow("first mark counts") << QUrl("https://x.org/a?7?8") << -100;
    }
    void contentsLinkParagraph()
    {
        QFETCH(QUrl, url);
        QFETCH(int, paragraph);
        QCOMPARE(ContentsLinkParagraph(url).value_or(-100), paragraph);
    }

    void pageCommandTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("command");
        QTest::newRow("continue") << "Command: Continue" << true;
        QTest::newRow("word") << "Word: apple" << true;
        // The mark counts anywhere in the title, not only at its start.
        QTest::newRow("inside a title") << "x Command: Continue" << true;
        QTest::newRow("plain title") << "Velmora" << false;
        // The blank belongs to the mark, and so does the upper case letter in the next row.
        QTest::newRow("no blank after the colon") << "Command:Continue" << false;
        QTest::newRow("lower case") << "command: continue" << false;
    }
    void pageCommandTitle()
    {
        QFETCH(QString, title);
        QFETCH(bool, command);
        QCOMPARE(IsPageCommandTitle(title), command);
    }

    void fileInFolder_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("inside");
        const QString folder = QUrl::fromLocalFile(FFolder.path()).toString();
        // The files of the first two rows are never written. The answer depends on where a path
        // leads, not on whether a file is there.
        QTest::newRow("file of the folder") << folder + "/pages/vpage.css" << true;
        QTest::newRow("file of a subfolder") << folder + "/pages/img/a.png" << true;
        // Only what lies below the folder counts as inside, so the folder's own address is
        // refused.
        QTest::newRow("the folder itself") << folder + "/pages/" << false;
        QTest::newRow("parent folder") << folder + "/secret.txt" << false;
        QTest::newRow("dot dot") << folder + "/pages/../secret.txt" << false;
        QTest::newRow("encoded dot dot") << folder + "/pages/%2e%2e/secret.txt" << false;
        // "pages2" begins with "pages", so comparing the start of the paths without the closing
        // slash would let this through.
        QTest::newRow("folder with the same start") << folder + "/pages2/a.css" << false;
        // The link "out" points back to the parent folder. The path looks as if it were inside,
        // but it ends at secret.txt outside, so links have to be resolved before comparing.
        QTest::newRow("symbolic link out") << folder + "/pages/out/secret.txt" << false;
        QTest::newRow("localhost") << "file://localhost" + QUrl(folder).path() + "/pages/a.css" << true;
        // The path is the same as in the row before, and only the host makes the difference:
        // localhost means this machine, another name does not.
        QTest::newRow("other host") << "file://evil" + QUrl(folder).path() + "/pages/a.css" << false;
        QTest::newRow("web address") << "http://127.0.0.1/pages/a.css" << false;
    }
    void fileInFolder()
    {
        QFETCH(QString, url);
        QFETCH(bool, inside);
        // This runs again for each row. Existing folders are no error for mkpath, and from the
        // second row on the link is already there, so the result of QFile::link is not checked.
        // The folder "pages" must exist before the link is made in it.
        QDir(FFolder.path()).mkpath("pages/img");
        QDir(FFolder.path()).mkpath("pages2");
        WriteFile(PagePath("secret.txt"), "secret");
        QFile::link(FFolder.path(), PagePath("pages/out"));
        QCOMPARE(IsFileInFolder(QUrl(url), PagePath("pages/")), inside);
    }

    void localNavigation_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("byProgram");
        QTest::addColumn<bool>("userLink");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<bool>("allowed");
        const QString page = "file:///t/vpage.html";
        // The program may open any local file, while a link may only lead to the page itself with
        // another query or fragment, as the rows further down show.
        QTest::newRow("program to a local file") << "file:///u/other.html" << true << false << true << true;
        QTest::newRow("program to about:blank") << "about:blank" << true << false << true << true;
        QTest::newRow("program to the web") << "https://example.org/" << true << false << true << false;
        QTest::newRow("link to a contents entry") << page + "?12" << false << true << true << true;
        QTest::newRow("link to a place of the page") << page + "#par3" << false << true << true << true;
        // The target is the same as in the allowed row above. Without the person's click the page
        // would be navigating by itself, and that is refused.
        QTest::newRow("link without the person") << page + "?12" << false << false << true << false;
        QTest::newRow("link to another file") << "file:///t/other.html" << false << true << true << false;
        QTest::newRow("link to the web") << "http://127.0.0.1/" << false << true << true << false;
        // The main frame is a condition of its own: being started by the program does not make up
        // for it.
        QTest::newRow("frame, even by the program") << "file:///t/frame.html" << true << false << false << false;
    }
    void localNavigation()
    {
        QFETCH(QString, target);
        QFETCH(bool, byProgram);
        QFETCH(bool, userLink);
        QFETCH(bool, mainFrame);
        QFETCH(bool, allowed);
        TNavigationInfo how;
        how.ByProgram = byProgram;
        how.UserLink = userLink;
        how.MainFrame = mainFrame;
        QCOMPARE(IsLocalNavigationAllowed(QUrl(target), QUrl("file:///t/vpage.html"), how), allowed);
    }

    void readyStateFollowsTheLoad()
    {
        QCOMPARE(FView->ReadyState(), kReadyUninitialized);
        // Nothing has been asked for yet, so the wait can only run out. The short limit keeps the
        // test quick.
        QVERIFY(!FView->WaitReady(100));
        WriteFile(PagePath("a.html"), Page("<p id='x'>A</p>"));
        QSignalSpy finished(FView.get(), &TBrowserView::LoadFinished);
        FView->Navigate(PagePath("a.html"));
        // Navigate returns before the page is there, and the state must already be loading.
        // Otherwise a WaitReady right after it could take the state before the load for the end of
        // it.
        QCOMPARE(FView->ReadyState(), kReadyLoading);
        QVERIFY(FView->WaitReady());
        QCOMPARE(FView->ReadyState(), kReadyComplete);
        QVERIFY(FView->LoadSucceeded());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(FView->Url(), PageUrl("a.html"));
        QVERIFY(FView->HasElement("x"));

        // A failed load is complete as well. Only LoadSucceeded tells the two apart, so callers
        // must not take the ready state for success.
        QVERIFY(!FView->NavigateAndWait(PagePath("missing.html")));
        QCOMPARE(FView->ReadyState(), kReadyComplete);
        QVERIFY(!FView->LoadSucceeded());

        // An empty address fails inside the call: the state is checked without any wait in
        // between.
        FView->Navigate(QString());
        QCOMPARE(FView->ReadyState(), kReadyComplete);
        QVERIFY(!FView->LoadSucceeded());
        // One signal for each of the three navigations, the good page, the missing one and the
        // empty address, so an owner can count on an end for every start.
        QCOMPARE(finished.count(), 3);
    }

    void programGoesBackReloadsAndShowsABlankPage()
    {
        Show("first.html", Page("<p id='first'>First</p>"));
        QVERIFY(FView->NavigateAndWait("about:blank"));
        QCOMPARE(FView->Url(), QUrl("about:blank"));
        QVERIFY(!FView->HasElement("first"));
        // The history now holds first.html and then the blank page, so one step back must load the
        // file again.
        FView->Back();
        QVERIFY(FView->WaitReady());
        QCOMPARE(FView->Url(), PageUrl("first.html"));
        QVERIFY(FView->HasElement("first"));
        // The new text is written before the reload. Finding "again" shows that the file was read
        // anew and not taken from a cache.
        WriteFile(PagePath("first.html"), Page("<p id='again'>Again</p>"));
        FView->Reload();
        QVERIFY(FView->WaitReady());
        QVERIFY(FView->LoadSucceeded());
        QVERIFY(FView->HasElement("again"));
        // A navigation the rules refuse ends the program's wait at once, on the old page.
        QSignalSpy refused(FView.get(), &TBrowserView::NavigationRefused);
        QSignalSpy finished(FView.get(), &TBrowserView::LoadFinished);
        FView->Navigate("http://127.0.0.1:9/");
        // The spy's wait counts only signals that arrive while it runs, so LoadFinished has to
        // come from the event loop after Navigate has returned.
        QVERIFY(finished.wait());
        QVERIFY(!finished.last().at(0).toBool());
        QCOMPARE(refused.count(), 1);
        QCOMPARE(FView->ReadyState(), kReadyComplete);
        QVERIFY(FView->HasElement("again"));
    }

    void aNavigationOverTakingAnotherIsTheOneWaitedFor()
    {
        WriteFile(PagePath("slow.html"), TallPage());
        WriteFile(PagePath("fast.html"), Page("<p id='fast'>Fast</p>"));
        QSignalSpy started(FView.get(), &TBrowserView::LoadStarted);
        FView->Navigate(PagePath("slow.html"));
        // Waiting for the start makes sure that the first load is really under way when the second
        // navigation replaces it.
        QVERIFY(started.wait());
        FView->Navigate(PagePath("fast.html"));
        // The end of the abandoned load must not end this wait, or the checks below would see a
        // failed load or the address of the slow page.
        QVERIFY(FView->WaitReady());
        QVERIFY(FView->LoadSucceeded());
        QCOMPARE(FView->Url(), PageUrl("fast.html"));
        QVERIFY(FView->HasElement("fast"));
    }

    void rewrittenPageAndStyleAreShownAnew()
    {
        // Both rounds use the same two file names. In the second one, red in either half of the
        // result would mean that an old copy was shown.
        for (const char* colour : { "rgb(255, 0, 0)", "rgb(0, 0, 255)" }) {
            WriteFile(PagePath("vpage.css"), QByteArray("p { color: ") + colour + "; }");
            Show("vpage.html", Page(QByteArray("<link rel='stylesheet' href='vpage.css'><p id='x'>") + colour + "</p>"));
            // The colour comes from the style sheet and the text from the page, so one string
            // checks that both were loaded anew. The colours are spelled the way getComputedStyle
            // returns them, blanks included.
            const auto shown = FView->Evaluate("getComputedStyle(document.getElementById('x')).color + '|' + "
                                               "document.getElementById('x').textContent");
            QVERIFY(shown);
            QCOMPARE(shown->toString(), QString(colour) + "|" + colour);
        }
    }

    void elementsByIdAndAtPoint()
    {
        Show("boxes.html",
            Page("<style>div { position: absolute; width: 100px; height: 50px; }</style>"
                 "<div id='first' style='left: 0; top: 0'></div>"
                 "<div id='second' style='left: 200px; top: 100px'></div>"
                 "<div style='left: 400px; top: 0'></div>"));
        QCOMPARE(FView->ElementIdAt(QPoint(10, 10)), QString("first"));
        QCOMPARE(FView->ElementIdAt(QPoint(250, 120)), QString("second"));
        // There is a box here, but it has no id. That gives the same empty string as the point
        // outside the view in the next line.
        QCOMPARE(FView->ElementIdAt(QPoint(450, 10)), QString(""));
        QCOMPARE(FView->ElementIdAt(QPoint(5000, 5000)), QString(""));
        // The answers follow the order of the points, not that of the page, and a point without an
        // id keeps its place in the list.
        QCOMPARE(FView->ElementIdsAt({ QPoint(250, 120), QPoint(10, 10), QPoint(450, 10) }),
            QStringList({ "second", "first", "" }));
        QCOMPARE(FView->ElementRect("second"), std::optional<QRect>(QRect(200, 100, 100, 50)));
        QVERIFY(!FView->ElementRect("none"));
        QVERIFY(FView->HasElement("first"));
        // The quote must not end the string in which the id is looked up. Such an id is simply not
        // found.
        QVERIFY(!FView->HasElement("fir\"st"));
    }

    void scrollingIsInstantWhateverThePageAsks_data()
    {
        QTest::addColumn<QByteArray>("style");
        QTest::newRow("plain page") << QByteArray();
        QTest::newRow("smooth scrolling page") << QByteArray("html { scroll-behavior: smooth; }");
    }
    void scrollingIsInstantWhateverThePageAsks()
    {
        QFETCH(QByteArray, style);
        Show("tall.html", TallPage(style));
        QVERIFY(FView->ScrollIntoView("p50"));
        // Read right after the call, with no waiting: a smooth scroll would still be on its way
        // and give some other top.
        QCOMPARE(FView->ElementRect("p50")->top(), 0);
        QCOMPARE(FView->ScrollPosition(), std::optional<QPoint>(QPoint(0, 49 * 30)));
        QCOMPARE(FView->ElementIdAt(QPoint(100, 5)), QString("p50"));
        QVERIFY(FView->ScrollBy(0, 95));
        QCOMPARE(FView->ScrollPosition(), std::optional<QPoint>(QPoint(0, 49 * 30 + 95)));
        // The view now starts at 1565, so the point at y 5 is at 1570 of the page. That is in p53,
        // which covers 1560 to 1589.
        QCOMPARE(FView->ElementIdAt(QPoint(100, 5)), QString("p53"));
        QVERIFY(FView->ScrollIntoView("p100", false));
        // With false the element is aligned to the lower edge of the view. QRect::bottom() is the
        // last row inside the rectangle, hence the + 1.
        QCOMPARE(FView->ElementRect("p100")->bottom() + 1, FView->View()->height());
        QVERIFY(!FView->ScrollIntoView("p999"));
    }

    void selectionIsReadCopiedAndCleared()
    {
        Show("text.html", Page("<p id='x'>Once upon a time there was a reader.</p>"));
        QVERIFY(!FView->HasSelection());
        QSignalSpy changed(FView.get(), &TBrowserView::SelectionChanged);
        // Offsets 5 to 9 of the text are "upon". The closing true gives the script a value, since
        // addRange returns none and the result is checked.
        QVERIFY(FView->Evaluate("var r = document.createRange();"
                                "r.setStart(document.getElementById('x').firstChild, 5);"
                                "r.setEnd(document.getElementById('x').firstChild, 9);"
                                "getSelection().removeAllRanges(); getSelection().addRange(r); true"));
        // The view learns of the selection some time after the script has run, so the test has to
        // keep asking. The same goes for clearing it below.
        QTRY_VERIFY(FView->HasSelection());
        QCOMPARE(FView->SelectedText(), QString("upon"));
        QVERIFY(changed.count() > 0);
        // Emptied first, so that text left from before cannot pass for the copy.
        QApplication::clipboard()->clear();
        FView->Copy();
        QTRY_COMPARE(QApplication::clipboard()->text(), QString("upon"));
        FView->ClearSelection();
        QTRY_VERIFY(!FView->HasSelection());
    }

    void findMarksMatchesAndMovesBetweenThem()
    {
        Show("find.html", Page("<p>apple pear</p><p>apple</p><p>plum apple</p>"));
        QSignalSpy found(FView.get(), &TBrowserView::FindFinished);
        // Each pair is the backward flag and the number of the match expected to be current. The
        // fourth step goes on from the last match to the first, and the fifth goes back from the
        // first to the last.
        const QList<QPair<bool, int>> steps = { { false, 1 }, { false, 2 }, { false, 3 }, { false, 1 }, { true, 3 } };
        for (const auto& step : steps) {
            FView->FindText("apple", step.first);
            QVERIFY(found.wait());
            QCOMPARE(found.last().at(0).toInt(), step.second);
            QCOMPARE(found.last().at(1).toInt(), 3);
        }
        FView->FindText("cherry");
        QVERIFY(found.wait());
        QCOMPARE(found.last().at(1).toInt(), 0);
    }

    void findBarTakesTheTextAndClosesWithEscape()
    {
        Show("find.html", Page("<p>apple pear</p><p>apple</p>"));
        QVERIFY(!FView->FindBarVisible());
        FView->ShowFindBar();
        QVERIFY(FView->FindBarVisible());
        auto* edit = FView->findChild<QLineEdit*>("edFind");
        QVERIFY(edit);
        QTRY_VERIFY(edit->hasFocus());
        QSignalSpy found(FView.get(), &TBrowserView::FindFinished);
        QTest::keyClicks(edit, "pear");
        // Typing can bring results for parts of the word, and "p" alone occurs more than once. So
        // the test looks at the last result until it is the single match of "pear".
        QTRY_VERIFY(!found.isEmpty() && found.last().at(1).toInt() == 1);
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!FView->FindBarVisible());
    }

    // Only a title set after the person's input is a command; a page cannot issue one by itself.
    void pageCommandsNeedThePersonsInput_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("click");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("command");
        // The title is set in the click handler, so the person's input comes before it. Each row
        // puts its own title in place of %1.
        const QByteArray onClick = "<div id='t' style='height: 400px'>x</div><script>"
                                   "document.addEventListener('click', function () { document.title = '%1'; });"
                                   "</script>";
        QTest::newRow("command on a click") << QByteArray(onClick).replace("%1", "Command: Continue") << true
                                            << "Command: Continue" << true;
        QTest::newRow("word on a click") << QByteArray(onClick).replace("%1", "Word: apple") << true
                                         << "Word: apple" << true;
        QTest::newRow("plain title on a click") << QByteArray(onClick).replace("%1", "Chapter") << true
                                                << "Chapter" << false;
        QTest::newRow("command while loading")
            << QByteArray("<div id='t'>x</div><script>document.title = 'Command: Continue';</script>") << false
            << "Command: Continue" << false;
        // document.title is the first title element of the document, the one in the page head, so
        // a second one in the body changes nothing.
        QTest::newRow("command in a title element of the text")
            << QByteArray("<div id='t'>x</div><title>Command: Continue</title>") << false << "Test" << false;
    }
    void pageCommandsNeedThePersonsInput()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, click);
        QFETCH(QString, title);
        QFETCH(bool, command);
        // Both spies are made before the page is shown, so a command sent while it loads would be
        // counted too.
        QSignalSpy titles(FView.get(), &TBrowserView::TitleChanged);
        QSignalSpy commands(FView.get(), &TBrowserView::PageCommand);
        Show("command.html", Page(body));
        if (click)
            ClickAt(*FView, QPoint(50, 50));
        QTRY_COMPARE(FView->Title(), title);
        // Taking a picture lets the page and the view work on for a moment, so a late command
        // would still be counted in the rows that expect none.
        QVERIFY(!FView->Snapshot().isNull());
        QCOMPARE(commands.count(), command ? 1 : 0);
        if (command)
            QCOMPARE(commands.first().at(0).toString(), title);
        QVERIFY(!titles.isEmpty());
    }

    void inputOnAnEarlierPageDoesNotCountForTheNext()
    {
        Show("first.html", Page("<div style='height: 400px'>first</div>"));
        // The click is real input, but it belongs to this page. The spy is made after it and
        // before the next page loads, so it sees the whole time in which the old click might
        // wrongly count.
        ClickAt(*FView, QPoint(50, 50));
        QSignalSpy commands(FView.get(), &TBrowserView::PageCommand);
        Show("second.html", Page("<script>document.title = 'Command: Continue';</script>"));
        QTRY_COMPARE(FView->Title(), QString("Command: Continue"));
        QCOMPARE(commands.count(), 0);
    }

    void contentsLinksReachTheOwnerWithTheirNumber()
    {
        QList<QUrl> asked;
        QList<bool> byPerson;
        // Returning false stops the navigation. The owner takes the contents links for itself and
        // lets the rest pass, the program's own call in Show included.
        FView->SetBeforeNavigate([&](const QUrl& Url, bool UserInitiated, bool) {
            asked << Url;
            byPerson << UserInitiated;
            return !ContentsLinkParagraph(Url).has_value();
        });
        QSignalSpy refused(FView.get(), &TBrowserView::NavigationRefused);
        Show("contents.html",
            Page("<p><a id='entry' href='contents.html?12'>Chapter 12</a></p>"
                 "<p><a id='other' href='other.html'>Other</a></p>"));
        QCOMPARE(asked, QList<QUrl>({ PageUrl("contents.html") }));
        QVERIFY(ClickElement(*FView, "entry"));
        QTRY_COMPARE(asked.size(), 2);
        QCOMPARE(ContentsLinkParagraph(asked.last()), std::optional<int>(12));
        QVERIFY(byPerson.last());
        QTRY_COMPARE(refused.count(), 1);
        QVERIFY(ClickElement(*FView, "other"));
        QTRY_COMPARE(refused.count(), 2);
        QCOMPARE(refused.last().at(0).toUrl(), PageUrl("other.html"));
        // The link to another file is refused by the rules for local pages before the owner is
        // asked, so the list does not grow although the refusal is reported.
        QCOMPARE(asked.size(), 2);
        // A refused navigation leaves the page shown, loaded as it was.
        QSignalSpy loads(FView.get(), &TBrowserView::LoadStarted);
        // The picture gives a wrongly started load time to show itself before the spy is read.
        QVERIFY(!FView->Snapshot().isNull());
        QCOMPARE(loads.count(), 0);
        QCOMPARE(FView->Url(), PageUrl("contents.html"));
        QCOMPARE(FView->ReadyState(), kReadyComplete);
        QVERIFY(FView->LoadSucceeded());
    }

    void webViewsAskTheOwnerAboutEveryNavigation()
    {
        TBrowserView web(TPageKind::pkWeb);
        ShowView(web);
        QList<QUrl> asked;
        // On a web page the link to another file does reach the owner, unlike on a local page, and
        // the owner's answer alone stops it. The book file need not exist for that.
        web.SetBeforeNavigate([&](const QUrl& Url, bool, bool) {
            asked << Url;
            return !Url.path().endsWith(".zip");
        });
        WriteFile(PagePath("shop.html"), Page("<a id='book' href='book.zip'>Book</a>"));
        QVERIFY(web.NavigateAndWait(PagePath("shop.html")));
        QSignalSpy refused(&web, &TBrowserView::NavigationRefused);
        QVERIFY(ClickElement(web, "book"));
        QTRY_COMPARE(refused.count(), 1);
        QCOMPARE(asked, QList<QUrl>({ PageUrl("shop.html"), PageUrl("book.zip") }));
    }

    void newWindowRequestsMakeNoWindow()
    {
        const qsizetype windowsBefore = QApplication::topLevelWidgets().size();
        QSignalSpy requests(FView.get(), &TBrowserView::NewWindowRequested);
        QSignalSpy refused(FView.get(), &TBrowserView::NavigationRefused);
        // The first link leads to the page itself and is reported as a request. The second leads
        // to the web, which the rules for local pages refuse, so it must not become a request at
        // all.
        Show("links.html",
            Page("<p><a id='same' target='_blank' href='links.html?3'>Same</a></p>"
                 "<p><a id='away' target='_blank' href='http://127.0.0.1:9/'>Away</a></p>"));
        QVERIFY(ClickElement(*FView, "same"));
        QTRY_COMPARE(requests.count(), 1);
        QCOMPARE(requests.first().at(0).toUrl(), QUrl(PageUrl("links.html").toString() + "?3"));
        QVERIFY(requests.first().at(1).toBool());
        QVERIFY(ClickElement(*FView, "away"));
        QTRY_COMPARE(refused.count(), 1);
        // Checked after the refusal has arrived, when a request for the same click would have been
        // counted.
        QCOMPARE(requests.count(), 1);
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
        QCOMPARE(FView->Url(), PageUrl("links.html"));
    }

    void contextMenuGoesToTheOwner()
    {
        Show("menu.html", Page("<div style='height: 400px'>text</div>"));
        QSignalSpy menus(FView.get(), &TBrowserView::ContextMenuRequested);
        QTest::mouseClick(FView->InputWidget(), Qt::RightButton, Qt::NoModifier, QPoint(40, 30));
        QVERIFY(menus.wait());
        // The click goes to the input widget, but the place is reported in screen coordinates and
        // compared through the view, so the two must share the same origin.
        QCOMPARE(menus.first().at(0).toPoint(), FView->View()->mapToGlobal(QPoint(40, 30)));
        QVERIFY(!QApplication::activePopupWidget());
    }

    void keysGoToTheOwnerFirst()
    {
        Show("tall.html", TallPage());
        QList<int> seen;
        // True means that the owner has used the key and the page must not get it. Here that is
        // each key without Ctrl; both keys sent first would otherwise scroll the page.
        FView->SetKeyHandler([&](const QKeyEvent& Key) {
            seen << Key.key();
            return !(Key.modifiers() & Qt::ControlModifier);
        });
        QTest::keyClick(FView->InputWidget(), Qt::Key_Space);
        QTest::keyClick(FView->InputWidget(), Qt::Key_PageDown);
        // Compared without waiting: the handler is called while the key event is delivered, and
        // once for each press.
        QCOMPARE(seen, QList<int>({ Qt::Key_Space, Qt::Key_PageDown }));
        QVERIFY(!FView->Snapshot().isNull());
        QCOMPARE(FView->ScrollPosition(), std::optional<QPoint>(QPoint(0, 0)));
        QTest::keyClick(FView->InputWidget(), Qt::Key_End, Qt::ControlModifier);
        // Ctrl+End was let through, so the page scrolls, but in its own time. A position that
        // cannot be read counts as 0 and is asked for again.
        QTRY_VERIFY(FView->ScrollPosition().value_or(QPoint()).y() > 0);
    }

    void wheelGoesToTheOwnerFirst_data()
    {
        QTest::addColumn<bool>("handled");
        QTest::newRow("owner handles it") << true;
        QTest::newRow("owner lets it through") << false;
    }
    void wheelGoesToTheOwnerFirst()
    {
        QFETCH(bool, handled);
        Show("tall.html", TallPage());
        int wheels = 0;
        FView->SetWheelHandler([&](const QWheelEvent& Wheel) {
            ++wheels;
            // The owner takes only downward turns, which have a negative delta, and only in the
            // first row.
            return handled && Wheel.angleDelta().y() < 0;
        });
        // The engine takes wheel events only once the page has drawn.
        QVERIFY(!FView->Snapshot().isNull());
        const QPoint at(100, 100);
        // One notch of a usual wheel, 120 units, turned downwards. The pixel delta stays empty, as
        // with a plain mouse.
        QWheelEvent wheel(at, FView->InputWidget()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(FView->InputWidget(), &wheel);
        // sendEvent returns after delivery, so the handler must have run by now, exactly once,
        // whether it took the event or not.
        QCOMPARE(wheels, 1);
        if (handled) {
            QVERIFY(!FView->Snapshot().isNull());
            QCOMPARE(FView->ScrollPosition(), std::optional<QPoint>(QPoint(0, 0)));
        } else {
            QTRY_VERIFY(FView->ScrollPosition().value_or(QPoint()).y() > 0);
        }
    }

    void snapshotShowsTheLatestDrawing()
    {
        Show("colour.html", Page("<style>html { background: rgb(200, 30, 40); }</style>"));
        QImage shot = FView->Snapshot();
        QCOMPARE(shot.size(), FView->View()->size());
        QCOMPARE(shot.format(), QImage::Format_RGB888);
        QCOMPARE(shot.pixelColor(400, 300), QColor(200, 30, 40));
        // The colour changes without a navigation, so there is no load to wait for. Snapshot
        // itself has to wait for the new drawing, or the old colour would be found below.
        QVERIFY(FView->Evaluate("document.documentElement.style.background = 'rgb(10, 120, 60)'; true"));
        shot = FView->Snapshot();
        QCOMPARE(shot.pixelColor(400, 300), QColor(10, 120, 60));
        // The corner is checked as well as a point further in, so an edge left undrawn would show.
        QCOMPARE(shot.pixelColor(0, 0), QColor(10, 120, 60));
    }
};

VELMORA_GUI_TEST_MAIN(TBrowserViewTest)
#include "BrowserViewTest.moc"
