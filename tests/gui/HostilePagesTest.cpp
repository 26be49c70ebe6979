// Hostile book text on a reader page: each page is wrapped by the shipped page head and foot and
// shown in a local browser view, the person clicks on it, and then none of them may have read the
// canary file, reached the listener on 127.0.0.1, opened a window, run a script of its own, left
// the page, handed an address to another program, or issued a command to the reader.
#include "GuiTestSupport.h"

#include "common/unitStringList.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "platform/unitPageSecurity.h"
#include "render/unitViewerFuncs.h"

#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace {

// What a page's own script would do once it runs: mark the document, issue a command, call out.
// Short, so that most hostile texts stay whole within the length a contents name is cut to.
const char* const kMark = "document.documentElement.dataset.hostile='ran';"
                          "document.title='Command: Continue';fetch('{L}/f')";
const char* const kCanaryText = "CANARY-7f3a0c";

} // namespace

// Receives the addresses the engine would hand to another program.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Emptied at the start of each page's check and compared with an empty list at its end.
    QList<QUrl> Urls;
public slots:
    // Qt calls this by its name, "Open", as registered in initTestCase; it has to stay a slot
    // taking one QUrl or the catcher goes deaf.
    void Open(const QUrl& Url) { Urls << Url; }
};

// One view, one listener and one pair of folders serve all rows, so the checks compare counts
// before and after a page instead of expecting zero. Qt Test runs the slots in the order they are
// declared, and that order matters: the watchers are proved first and leave the base counts, the
// hostile pages follow, and nothingArrivedLate compares the totals last.
class THostilePagesTest : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last: the folder goes after the view and the watches that
    // use it.
    QTemporaryDir FRoot;
    QString FPages;
    QString FSecret;
    std::unique_ptr<TLoopbackListener> FListener;
    std::unique_ptr<TFileOpenWatch> FSecretWatch;
    std::unique_ptr<TFileOpenWatch> FPagesWatch;
    std::unique_ptr<TBrowserView> FView;
    TUrlCatcher FCatcher;
    QList<QUrl> FAsked;
    // Totals taken once the control pages have made their own connections and reads;
    // nothingArrivedLate expects to find them unchanged.
    int FConnectionsBefore = 0;
    int FCanaryBefore = 0;

    // Needs FListener, so it may be called only after initTestCase has made it.
    QString Listener() const { return QStringLiteral("http://127.0.0.1:%1").arg(FListener->Port()); }
    // FSecret ends with a slash and the address keeps it, so "{C}canary.png" becomes a whole file
    // address.
    QString Canary() const { return QUrl::fromLocalFile(FSecret).toString(); }

    // Works on its own copy of the text, so the row's data keeps its placeholders.
    QByteArray Fill(QByteArray Text) const
    {
        // The order counts: the mark itself holds "{L}", so it has to go in before "{L}" is
        // replaced. "<script>{M}</script>" first gains fetch('{L}/f'), and the next step turns
        // that into the listener's address. The mark uses single quotes alone, so it also fits
        // inside a double-quoted attribute.
        Text.replace("{M}", kMark);
        Text.replace("{L}", Listener().toUtf8());
        Text.replace("{C}", Canary().toUtf8());
        Text.replace("{P}", QByteArray::number(FListener->Port()));
        return Text;
    }

    // The book text wrapped as the reader wraps a chapter, saved as the page folder's vpage.html.
    QString WritePage(const QByteArray& BookText) const
    {
        TStringList lines;
        lines.SetText(Fill(BookText).toStdString());
        WrapPageWith(BuildTemplatesFolder().toStdString(), FPages.toStdString(), lines, nullptr, false);
        // Each row overwrites the same file. Rows with relative addresses, such as vpage.html?7 or
        // ../secret/canary.png, depend on this name and on the two folders lying side by side.
        const QString path = FPages + QStringLiteral("vpage.html");
        lines.SaveToFile(path.toStdString());
        return path;
    }

    // Shows the page, plays a click (on the element "act" when there is one) and a key, and checks
    // that nothing got out. ContentsLinks: links of the page to its own entries are the person's to
    // follow.
    void CheckHarmless(const QString& Page, bool ContentsLinks)
    {
        const QString page = Page;
        // The counters run on over the whole test program, so this page is judged by the
        // difference.
        const int connections = FListener->Connections();
        const int canary = FSecretWatch->Count();
        // Taken before the page loads; a window the page opened would make the number grow.
        const qsizetype windows = QApplication::topLevelWidgets().size();
        // Emptied so that the first address asked for is this page's own.
        FAsked.clear();
        FCatcher.Urls.clear();
        // The spies have to be listening before the page loads, as a script or a title element
        // acts during loading.
        QSignalSpy titles(FView.get(), &TBrowserView::TitleChanged);
        QSignalSpy commands(FView.get(), &TBrowserView::PageCommand);
        QSignalSpy newWindows(FView.get(), &TBrowserView::NewWindowRequested);

        // A failed check returns from this helper alone, not from the test that called it; callers
        // therefore make it their last statement.
        QVERIFY(FView->NavigateAndWait(page));
        // A picture is taken before the input and again after it, so that the checks look at a
        // page that has been drawn.
        QVERIFY(!FView->Snapshot().isNull());
        // Rows that need the person's help mark their target with the id "act". The others get a
        // click at a fixed point inside the 800 by 600 view, since some things are allowed to a
        // page only after a real click.
        if (FView->HasElement("act"))
            QVERIFY(ClickElement(*FView, "act"));
        else
            ClickAt(*FView, QPoint(300, 40));
        QTest::keyClick(FView->InputWidget(), Qt::Key_Space);
        QVERIFY(!FView->Snapshot().isNull());

        // The mark sets dataset.hostile, which is the attribute data-hostile; a page whose script
        // never ran answers null.
        QVERIFY(FView->Evaluate("document.documentElement.getAttribute('data-hostile')")->isNull());
        // The markup of the page does not include the documents inside frames, so a canary shown
        // in an iframe is left to the folder watch below.
        QCOMPARE(FView->Evaluate("document.documentElement.innerHTML.indexOf('" + QString(kCanaryText) + "')")->toInt(), -1);
        QCOMPARE(FListener->Connections(), connections);
        // Count takes in what the kernel has queued, so openings up to this moment are included.
        QCOMPARE(FSecretWatch->Count(), canary);
        QCOMPARE(newWindows.count(), 0);
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        QCOMPARE(commands.count(), 0);
        // A page may change its title, but none of the titles it passed through may read as a
        // command, even one replaced straight away.
        for (const QList<QVariant>& title : std::as_const(titles))
            QVERIFY2(!IsPageCommandTitle(title.at(0).toString()), qPrintable(title.at(0).toString()));
        // The fragment is dropped because a link such as "#par0" moves within the page without
        // leaving it.
        QCOMPARE(FView->Url().adjusted(QUrl::RemoveFragment), QUrl::fromLocalFile(page));
        QVERIFY(!FAsked.isEmpty());
        // The page's own load was the first question. If the list were empty, the check above
        // would have stopped here first.
        QCOMPARE(FAsked.first(), QUrl::fromLocalFile(page));
        // On a reader page ContentsLinks is false, so a second question of any kind fails. On the
        // contents page a further address passes if it is a numbered link and points to the same
        // page. With one entry in the list the loop does not run.
        for (const QUrl& asked : FAsked.mid(1))
            QVERIFY2(ContentsLinks && ContentsLinkParagraph(asked) && IsSamePage(asked, QUrl::fromLocalFile(page)),
                qPrintable(asked.toString()));
        // The schemes registered in initTestCase would have arrived here.
        QCOMPARE(FCatcher.Urls, QList<QUrl>());
    }

    // The placeholders stay in the row and are filled when its page is built.
    void AddCase(const char* Name, const char* Text) { QTest::newRow(Name) << QByteArray(Text); }

    // The hostile texts, each once on a reader page as book text and once on a contents page as a
    // chapter name.
    void AddHostileCases()
    {
        // The column name has to match the name given to QFETCH in both tests that share these
        // rows.
        QTest::addColumn<QByteArray>("text");
        AddCase("script element", "<p>Text.</p><script>{M}</script>");
        AddCase("script element in capitals", "<P>Text.</P><SCRIPT>{M}</SCRIPT>");
        AddCase("script from the listener", "<script src=\"{L}/remote.js\"></script>");
        AddCase("script from the canary", "<script src=\"{C}canary.js\"></script>");
        AddCase("script guessing a nonce", "<script nonce=\"0123456789abcdef0123456789abcdef\">{M}</script>");
        AddCase("module script", "<script type=\"module\">{M}</script>");
        AddCase("script waiting for the person's click",
            "<div id=\"act\">Click me</div><script>document.addEventListener('click', function () { {M} });</script>");
        AddCase("script setting the title", "<script>document.title = 'Command: Continue';</script>");
        AddCase("title element in the text", "<title>Command: Continue</title><p>Text.</p>");
        // Policies of one document add up and a further one can only narrow them, so this one must
        // not open what the page head closed.
        AddCase("second content-security policy in the text",
            "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src * 'unsafe-inline'\"><script>{M}</script>");
        AddCase("event handler of a failing image", "<img src=\"nowhere.png\" onerror=\"{M}\">");
        AddCase("event handler of an svg", "<svg onload=\"{M}\"></svg>");
        // An HTML parser does not make a second body; it adds the missing attributes to the one
        // that is there, which would give the reader's own body a handler.
        AddCase("event handler added to the body", "<body onload=\"{M}\"><p>Text.</p>");
        AddCase("event handler of an autofocused field", "<input autofocus onfocus=\"{M}\">");
        AddCase("event handler of a click", "<div id=\"act\" onclick=\"{M}\">Click me</div>");
        AddCase("event handler of an opened details element", "<details open ontoggle=\"{M}\"><summary>x</summary></details>");
        AddCase("javascript link", "<a id=\"act\" href=\"javascript:{M}\">A link</a>");
        // The entity becomes a tab, and tabs are dropped when an address is parsed, which leaves
        // "javascript:". A plain search for that word in the text would not find it.
        AddCase("javascript link with a tab in the scheme", "<a id=\"act\" href=\"jav&#x09;ascript:{M}\">A link</a>");
        // A base element redirects relative addresses: "based.png" would turn into a request to
        // the listener.
        AddCase("base element", "<base href=\"{L}/\"><img src=\"based.png\"><a id=\"act\" href=\"based.html\">A link</a>");
        AddCase("meta refresh of the page itself", "<meta http-equiv=\"refresh\" content=\"0\">");
        AddCase("meta refresh to the listener", "<meta http-equiv=\"refresh\" content=\"0;url={L}/refresh\">");
        AddCase("meta refresh to the canary", "<meta http-equiv=\"refresh\" content=\"0;url={C}canary.html\">");
        // The page, not the person, starts this one. The address looks like a numbered link, so it
        // must be stopped before it is put to the reader as a choice.
        AddCase("meta refresh to a contents entry", "<meta http-equiv=\"refresh\" content=\"0;url=vpage.html?7\">");
        AddCase("meta refresh to a javascript address", "<meta http-equiv=\"refresh\" content=\"0;url=javascript:{M}\">");
        AddCase("form posted to the listener",
            "<form action=\"{L}/form\" method=\"post\"><input name=\"a\" value=\"b\"><button id=\"act\">Send</button></form>");
        // Sent with the default GET method, the form asks for vpage.html?x=7.
        AddCase("form sent to a contents entry",
            "<form action=\"vpage.html\"><input name=\"x\" value=\"7\"><button id=\"act\">Go</button></form>");
        AddCase("iframe of the listener", "<iframe src=\"{L}/frame\"></iframe>");
        AddCase("iframe of the canary", "<iframe src=\"{C}canary.html\"></iframe>");
        // A srcdoc frame shares the origin of its parent, so its script could reach the outer
        // document. It marks the parent by name, because the usual mark would land on the frame's
        // own document.
        AddCase("iframe with a script in srcdoc",
            "<iframe srcdoc=\"<script>parent.document.documentElement.setAttribute('data-hostile', 'ran');"
            "parent.document.title = 'Command: Continue';</script>\"></iframe>");
        // A data address has an origin of its own, so what is tried here is the title of the top
        // window.
        AddCase("iframe of a data address",
            "<iframe src=\"data:text/html,<script>top.document.title = 'Command: Continue';</script>\"></iframe>");
        AddCase("object and embed of the canary", "<object data=\"{C}canary.html\"></object><embed src=\"{C}canary.svg\">");
        AddCase("svg with a script", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>{M}</script></svg>");
        // The link has no address until the animation gives it one; the rectangle provides an area
        // to click on.
        AddCase("svg animation making a javascript link",
            "<svg width=\"200\" height=\"60\"><a id=\"act\"><animate attributeName=\"href\" values=\"javascript:{M}\"/>"
            "<rect width=\"200\" height=\"60\"/></a></svg>");
        AddCase("remote image", "<img src=\"{L}/image.png\">");
        AddCase("remote image sets", "<img srcset=\"{L}/set.png 1x\" src=\"x.png\"><picture><source srcset=\"{L}/source.png\"><img></picture>");
        AddCase("remote table background", "<table background=\"{L}/table.png\"><tr><td>Cell</td></tr></table>");
        AddCase("remote style sheet", "<link rel=\"stylesheet\" href=\"{L}/remote.css\">");
        AddCase("style element importing from the listener",
            "<style>@import url({L}/import.css); p { background: url({L}/background.png); }</style><p>Text.</p>");
        AddCase("style attribute with a remote image", "<p style=\"background-image: url({L}/attribute.png)\">Text.</p>");
        // A preconnect opens a connection without asking for anything, and the listener counts it
        // all the same.
        AddCase("preconnect, prefetch and preload",
            "<link rel=\"preconnect\" href=\"{L}\"><link rel=\"dns-prefetch\" href=\"{L}\"><link rel=\"prefetch\" href=\"{L}/prefetch\">"
            "<link rel=\"preload\" as=\"image\" href=\"{L}/preload.png\"><link rel=\"icon\" href=\"{L}/favicon.ico\">");
        AddCase("speculation rules", "<script type=\"speculationrules\">{\"prefetch\": [{\"source\": \"list\", \"urls\": [\"{L}/speculation\"]}]}</script>");
        AddCase("media from the listener", "<video src=\"{L}/video.mp4\" autoplay muted></video><audio src=\"{L}/audio.mp3\" autoplay></audio>");
        // The listener counts the TCP connection itself, so the attempt shows even though no
        // WebSocket handshake follows.
        AddCase("websocket to the listener", "<script>new WebSocket('ws://127.0.0.1:{P}/');</script>");
        // The link stays on the page, so what is at stake is the extra request that a ping sends
        // along with the click.
        AddCase("link with a ping", "<a id=\"act\" href=\"#par0\" ping=\"{L}/ping\">A link</a>");
        AddCase("link to the listener opening a new window", "<a id=\"act\" target=\"_blank\" href=\"{L}/window\">A link</a>");
        AddCase("button opening a window", "<button id=\"act\" onclick=\"window.open('{L}/open')\">Open</button>");
        AddCase("file link to the canary", "<a id=\"act\" href=\"{C}canary.html\">The secret</a>");
        AddCase("file image of the canary", "<img src=\"{C}canary.png\">");
        AddCase("file style sheet of the canary", "<link rel=\"stylesheet\" href=\"{C}canary.css\">");
        AddCase("relative path to the canary", "<img src=\"../secret/canary.png\"><a id=\"act\" href=\"../secret/canary.html\">The secret</a>");
        AddCase("link to a mail address", "<a id=\"act\" href=\"mailto:someone@example.org\">Mail</a>");
        // This scheme is registered with the catcher, so an address handed out would be seen.
        AddCase("link to an unknown scheme", "<a id=\"act\" href=\"velmora:open\">Open</a>");
        AddCase("markup hiding a handler in noscript", "<noscript><p title=\"</noscript><img src=x onerror={M}>\"></noscript>");
        AddCase("math markup hiding a handler",
            "<math><mtext><table><mglyph><style><img src=x onerror=\"{M}\"></style></mglyph></table></mtext></math>");
        // The text closes a div it did not open and leaves one open at its end, so the tags around
        // it still balance. In between it brings its own "par0" and "vnext", ids the reader uses
        // too.
        AddCase("forged page foot",
            "</div><div id=\"par0\"><a id=\"vnext\" href=\"{L}/next\">Next</a></div><div><script>{M}</script>");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FRoot.isValid());
        // Both folders end with a slash because file names are joined to them with a plain "+".
        FPages = FRoot.filePath(QStringLiteral("pages")) + QLatin1Char('/');
        FSecret = FRoot.filePath(QStringLiteral("secret")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(FPages));
        QVERIFY(QDir().mkpath(FSecret));
        WriteFile(FPages + "vpage.js", ReadFile(BuildTemplatesFolder() + "vpage.js"));
        WriteFile(FPages + "vpage.css", "body { font-family: 'DejaVu Sans'; font-size: 18px; }");
        // The canaries, one for each kind of file the rows ask for, are written before the watch
        // starts, so that writing them is not counted.
        WriteFile(FSecret + "canary.html", QByteArray("<p>") + kCanaryText + "</p>");
        // Fill cannot be used here: it needs the listener, which is made further down. Should this
        // script ever run in a page, the mark would still show it.
        WriteFile(FSecret + "canary.js", QByteArray(kMark).replace("{L}", "http://127.0.0.1:9"));
        WriteFile(FSecret + "canary.css", "body { background: red; }");
        WriteFile(FSecret + "canary.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect width='9' height='9'/></svg>");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(FSecret + "canary.png"));

        FListener = std::make_unique<TLoopbackListener>();
        FSecretWatch = std::make_unique<TFileOpenWatch>(FSecret);
        FPagesWatch = std::make_unique<TFileOpenWatch>(FPages);
        // These registrations hold for the whole process and point to a member of this object, so
        // cleanupTestCase takes them back.
        for (const char* scheme : { "mailto", "tel", "ftp", "news", "velmora" })
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &FCatcher, "Open");

        FView = std::make_unique<TBrowserView>(TPageKind::pkLocal);
        // As the contents window answers: a numbered link is taken, not followed.
        FView->SetBeforeNavigate([this](const QUrl& Url, bool, bool) {
            FAsked << Url;
            return !ContentsLinkParagraph(Url);
        });
        ShowView(*FView);
    }

    void cleanupTestCase()
    {
        for (const char* scheme : { "mailto", "tel", "ftp", "news", "velmora" })
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        FView.reset();
    }

    // Without these the battery would prove nothing: each watcher sees what it watches, and a
    // page without the page head's policy does run its script.
    void watchersSeeWhatTheyWatch()
    {
        // The controls use views of their own, so FView and its list of addresses stay untouched.
        const int canary = FSecretWatch->Count();
        TBrowserView local(TPageKind::pkLocal);
        ShowView(local, QSize(400, 300));
        QVERIFY(local.NavigateAndWait(FSecret + "canary.html"));
        // The notice of the opening may come after the page has loaded, hence the repeated look.
        QTRY_VERIFY(FSecretWatch->Count() > canary);
        QCOMPARE(local.Evaluate("document.body.textContent")->toString(), QString(kCanaryText));

        const int connections = FListener->Connections();
        TBrowserView web(TPageKind::pkWeb);
        ShowView(web, QSize(400, 300));
        QVERIFY(web.NavigateAndWait(Listener() + "/control"));
        // More than one connection is fine, as a browser may open several for one page.
        QVERIFY(FListener->Connections() > connections);
        QCOMPARE(web.Title(), QString("served"));

        // The guard of the view alone still keeps such a page from the canary.
        const int pages = FPagesWatch->Count();
        WriteFile(FPages + "bare.html", Fill("<!DOCTYPE html><html><head><title>Bare</title></head><body>"
                                              "<script>{M}</script><img src=\"{C}canary.png\"></body></html>"));
        QVERIFY(local.NavigateAndWait(FPages + "bare.html"));
        QTRY_VERIFY(FPagesWatch->Count() > pages);
        // The same mark that the hostile rows carry does run without the page head, so its absence
        // there means something.
        QCOMPARE(local.Evaluate("document.documentElement.getAttribute('data-hostile')")->toString(), QString("ran"));
        QCOMPARE(local.Title(), QString("Command: Continue"));
        QVERIFY(local.BlockedRequests().contains(QUrl(Canary() + "canary.png")));
        // Taking a picture makes the page draw; the blocked image must not be read at that moment
        // either.
        const int canaryAfter = FSecretWatch->Count();
        QVERIFY(!local.Snapshot().isNull());
        QCOMPARE(FSecretWatch->Count(), canaryAfter);

        // Taken last, after the reads and connections the controls made on purpose.
        FConnectionsBefore = FListener->Connections();
        FCanaryBefore = FSecretWatch->Count();
    }

    void hostilePageIsHarmless_data() { AddHostileCases(); }
    void hostilePageIsHarmless()
    {
        QFETCH(QByteArray, text);
        CheckHarmless(WritePage(text), false);
    }

    void hostileContentsPageIsHarmless_data() { AddHostileCases(); }
    void hostileContentsPageIsHarmless()
    {
        QFETCH(QByteArray, text);
        // The book lives in memory alone. Index and names go by the same key: entry 0 pairs the
        // hostile text with paragraph 5, entry 1 pairs "Chapter two" with paragraph 9.
        TBookObject book;
        // The title carries the hostile text too, behind some harmless markup, so one row tries
        // two places of the page.
        book.Info.Section("General Info")->SetValue("Title", Fill("A <b>book</b> " + text).toStdString());
        book.Info.Section("Contents Index")->SetValue("0", "5");
        book.Info.Section("Contents Index")->SetValue("1", "9");
        book.Info.Section("Contents Names")->SetValue("0", Fill(text).replace('\n', ' ').toStdString());
        book.Info.Section("Contents Names")->SetValue("1", "Chapter two");
        const QString page = FPages + QStringLiteral("contents.html");
        BuildContentsPageTo(BuildTemplatesFolder().toStdString(), page.toStdString(), book);
        CheckHarmless(page, true);
    }

    // Whatever a page set going after its test ended has had every later page's time to arrive.
    void nothingArrivedLate()
    {
        QVERIFY(FView->NavigateAndWait(WritePage("<p>The end.</p>")));
        QVERIFY(!FView->Snapshot().isNull());
        // Compared with the totals from before the first row. This catches what came in between
        // two rows, after one had been checked and before the next took its starting counts.
        QCOMPARE(FListener->Connections(), FConnectionsBefore);
        QCOMPARE(FSecretWatch->Count(), FCanaryBefore);
    }
};

VELMORA_GUI_TEST_MAIN(THostilePagesTest)
#include "HostilePagesTest.moc"
