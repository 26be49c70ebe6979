// Paging through a shown chapter: the pixel decisions on drawn pictures first, the progress and
// clock texts, then a real chapter in the browser -- page down brings the cut line to the top,
// page up comes back, the status tick follows the reading line, the end marker leads into the
// next chapter by page down and by auto-scroll, a badly drawn page is reloaded once.
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "platform/unitLcdDisplay.h"
#include "platform/unitThreadTimer.h"
#include "reader/unitPaging.h"
#include "render/unitViewerFuncs.h"

#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// The same colour stands here as a TColor, below as a QColor, and as the option text "C0CBCA" set
// in init. All must change together, or HasInk takes plain background for text.
const TColor kBackground = 0xCACBC0; // C0CBCA, red in the low byte
const QColor kBackgroundColor(0xC0, 0xCB, 0xCA);
// init writes this value into the "Page Margin" option too, so pictures measured here and pages
// laid out by the browser share one margin. For a picture 600 rows high the bottom margin begins
// at row 590.
const int kMargin = 10;

// A picture of the page background with text lines as dark bars over the rows [Top, Bottom).
QImage Picture(const QList<QPair<int, int>>& Lines, const QSize& Size = QSize(800, 600))
{
    QImage image(Size, QImage::Format_RGB888);
    image.fill(kBackgroundColor);
    QPainter painter(&image);
    // The end row is exclusive: { 230, 251 } paints rows 230 to 250. The bars cover columns 40 to
    // 639, clear of the 10 pixel margin on the left.
    for (const auto& line : Lines)
        painter.fillRect(QRect(40, line.first, 600, line.second - line.first), Qt::black);
    return image;
}

// Paragraphs of the first chapters of a real novel, as the converter marks them.
TStringList ChapterLines(int Paragraphs)
{
    QFile file(CorpusFile(QStringLiteral("gutenberg/pg1342-pride-and-prejudice.txt")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("corpus text missing");
    // The split relies on CRLF line ends. With bare line feeds the whole text would come out as a
    // single line and the loop below would find no paragraph.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    TStringList page;
    QString paragraph;
    int number = 0;
    // Source lines are joined until a blank one closes the paragraph. The loop stops at the wanted
    // number or at the end of the text; a paragraph still open there is not added.
    for (int i = 695; i < lines.size() && number < Paragraphs; ++i) {
        if (!lines[i].trimmed().isEmpty()) {
            paragraph += lines[i].trimmed() + QLatin1Char(' ');
            continue;
        }
        // Several blank lines in a row close nothing further, so the ids run par1, par2, par3
        // without gaps. The tests rely on this when they go to par28 or expect paragraph 40.
        if (paragraph.isEmpty())
            continue;
        ++number;
        page.Add(QStringLiteral("<P id=\"par%1\" class=\"pnorm\">%2")
                     .arg(number)
                     .arg(paragraph)
                     .toLatin1()
                     .toStdString());
        paragraph.clear();
    }
    return page;
}

// Counts pixels that differ between two strips of equal size, starting at RowA and RowB. Both
// strips must lie inside their pictures, because QImage::pixel gives no usable result for
// coordinates outside.
int CountDifferent(const QImage& A, int RowA, const QImage& B, int RowB, int Rows, int Width)
{
    int different = 0;
    for (int y = 0; y < Rows; ++y) {
        for (int x = 0; x < Width; ++x) {
            if (A.pixel(x, RowA + y) != B.pixel(x, RowB + y))
                ++different;
        }
    }
    return different;
}

// Looks at rows FromRow up to but not including ToRow and leaves out 20 columns at either side:
// with Width 800 it reads columns 20 to 779.
bool HasInk(const QImage& Image, int FromRow, int ToRow, int Width)
{
    for (int y = FromRow; y < ToRow; ++y) {
        for (int x = 20; x < Width - 20; ++x) {
            if (PixelColor(Image, x, y) != kBackground)
                return true;
        }
    }
    return false;
}

}

// init builds a fresh host window, browser view, controller, book and options before every test
// function and data row, and cleanup takes them down. Tests that need other widgets, such as the
// speed controls or the clock, set up a second controller of their own.
class TPagingTest : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the run: a page written by one test still lies here when the next one
    // writes its own.
    QTemporaryDir FFolder;
    std::unique_ptr<QWidget> FHost;
    // The view, the trail and the progress display are children of FHost, which deletes them.
    // These pointers are good from init until cleanup resets FHost.
    TBrowserView* FDisplay = nullptr;
    QWidget* FTrail = nullptr;
    TLcdDisplay* FProgress = nullptr;
    // Is handed plain pointers to the widgets and the book, so it has to go before them; cleanup
    // keeps that order.
    std::unique_ptr<TPagingController> FPaging;
    std::unique_ptr<TBookObject> FBook;

    // Ends in a slash because callers append the file name directly.
    QString Folder() const { return FFolder.path() + QLatin1Char('/'); }

    // Writes the chapter page with the shipped templates and shows it.
    void ShowChapter(int Paragraphs)
    {
        const std::string folder = Folder().toStdString();
        const std::string templates = BuildTemplatesFolder().toStdString();
        TStringList lines = ChapterLines(Paragraphs);
        WrapPageWith(templates, folder, lines, FBook.get(), false);
        lines.SaveToFile(folder + kPageFileName);
        MakePageStyleTo(templates, folder + kPageStyleFileName);
        // The end marker reaches the reading line only when the page can scroll it to the top.
        QFile style(Folder() + QLatin1String(kPageStyleFileName));
        // Appending has to come after MakePageStyleTo has written the style sheet. Standing last,
        // the rule also wins over an earlier one of equal weight, and makes the marker at least as
        // tall as the view.
        QVERIFY(style.open(QIODevice::Append));
        style.write("\n#par0 { min-height: 100vh; }\n");
        style.close();
        // QFile::copy refuses to replace an existing file, and an earlier test may have left its
        // script in the shared folder.
        QFile::remove(Folder() + QLatin1String(kPageScriptFileName));
        QVERIFY(QFile::copy(BuildTemplatesFolder() + QLatin1String(kPageScriptFileName),
            Folder() + QLatin1String(kPageScriptFileName)));
        // Page, style sheet and script must all be on disk by now, since loading the page fetches
        // the other two.
        QVERIFY(FDisplay->NavigateAndWait(Folder() + QLatin1String(kPageFileName)));
        // ChapterLines numbers from par1, so par0 is not one of its paragraphs but the end marker
        // the paging tests depend on.
        QVERIFY(FDisplay->HasElement(QStringLiteral("par0")));
    }

    // A page with ink just inside the margin, as one drawn before its style sheet applied.
    void ShowBadlyDrawnPage()
    {
        // The black square covers pixels 5 to 34 both ways, so it lies across the edge of the 10
        // pixel margin. The rest has the configured background colour, which leaves the square as
        // the sole fault.
        WriteFile(Folder() + QStringLiteral("bad.html"),
            "<!DOCTYPE html><html><body style='margin:0;background:#C0CBCA'>"
            "<div style='position:absolute;left:5px;top:5px;width:30px;height:30px;"
            "background:#000'></div></body></html>");
        QVERIFY(FDisplay->NavigateAndWait(Folder() + QStringLiteral("bad.html")));
    }

    int ScrollY()
    {
        // -1 stands for a view that gave no position. It lies outside the range of real offsets,
        // so comparisons with an expected offset fail instead of passing as "at the top".
        const auto position = FDisplay->ScrollPosition();
        return position ? position->y() : -1;
    }

private slots:
    // When this fails, Qt Test runs none of the test functions, which all write their pages into
    // this folder.
    void initTestCase() { QVERIFY(FFolder.isValid()); }

    void init()
    {
        // The options must be filled before Setup below, which takes the scroll speed from them.
        // Replacing the whole list keeps values stored by one test out of the next.
        Options = std::make_unique<TOptionsList>();
        Options->SetValue("Background Color", "C0CBCA");
        Options->SetValue("Normal Font Color", "375060");
        Options->SetValue("Font Name", "DejaVu Sans");
        Options->SetInt("Font Size", 22);
        Options->SetInt("Page Margin", kMargin);
        Options->SetInt("Scroll Speed", 100);
        FBook = std::make_unique<TBookObject>();
        // This is the 3 that the progress hint shows as "Chapter : 3" in
        // statusTickFollowsTheReadingLine.
        FBook->CurrentState()->SetInt("Current Page", 3);

        FHost = std::make_unique<QWidget>();
        FHost->resize(820, 640);
        FDisplay = new TBrowserView(TPageKind::pkLocal, FHost.get());
        // The view stands 10 pixels in from the host's corner. The trail is placed in host
        // coordinates, so expected trail rectangles add 10 to the view's own rows.
        FDisplay->setGeometry(10, 10, 800, 600);
        // A sibling of the view, created after it and therefore stacked above it; that is how it
        // can cover rows of the page.
        FTrail = new QWidget(FHost.get());
        FTrail->hide();
        FProgress = new TLcdDisplay(FHost.get());
        FProgress->move(0, 620);
        FHost->show();
        // Snapshots and page layout need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(FHost.get()));

        FPaging = std::make_unique<TPagingController>();
        TPagingWidgets widgets;
        widgets.Display = FDisplay;
        widgets.panPageTrail = FTrail;
        widgets.lcdProgress = FProgress;
        FPaging->Setup(widgets);
        FPaging->SetBook(FBook.get());
    }

    void cleanup()
    {
        // The controller goes first, while the widgets and the book it was given still exist. The
        // options go last, after everything that might read them.
        FPaging.reset();
        FHost.reset();
        FBook.reset();
        Options.reset();
    }

    void findLastFullLine_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<int>("row");
        // The bar over rows 580 to 599 touches the picture's last row and counts as cut, so the
        // answer is the end of the bar before it: [260, 281) ends at row 280.
        QTest::newRow("cut line at the bottom is passed over")
            << Picture({ { 230, 251 }, { 260, 281 }, { 580, 600 } }) << 280;
        QTest::newRow("whole last line above a blank margin")
            << Picture({ { 230, 251 }, { 560, 575 } }) << 574;
        // With ink in every row there is no blank row to end a line, and the result falls back to
        // 600 - 10 = 590.
        QTest::newRow("text without a blank row gives the bottom margin")
            << Picture({ { 0, 600 } }) << 600 - kMargin;
        // The bar ends at row 149, above the part that is scanned, so it is treated like a page
        // with no line at all.
        QTest::newRow("no line below row 200 gives the bottom margin")
            << Picture({ { 100, 150 } }) << 600 - kMargin;
        QTest::newRow("picture too short to scan")
            << Picture({ { 50, 60 } }, QSize(800, 150)) << 150 - kMargin;
    }
    void findLastFullLine()
    {
        QFETCH(QImage, picture);
        QFETCH(int, row);
        QCOMPARE(FindLastFullLineIn(picture, kMargin, picture.width(), picture.height()), row);
    }

    void findLastFullLineSeesTheWholeTextButNotTheScrollBar()
    {
        // A mark in the scroll bar's strip, below the line, is not text.
        QImage picture = Picture({ { 300, 320 } });
        // The red mark fills columns 785 to 799. Passing 785 as the width keeps it out of the
        // scan, so the bar over rows 300 to 319 still ends the text.
        QPainter painter(&picture);
        painter.fillRect(QRect(785, 400, 15, 50), Qt::red);
        QCOMPARE(FindLastFullLineIn(picture, kMargin, 785, 600), 319);
        // The line's first glyph alone reaches two rows lower: the whole line ends there.
        painter.fillRect(QRect(kMargin, 320, 4, 2), Qt::black);
        // The added glyph starts at column 10, well left of the bar at 40. A scan that began
        // further in than the margin would miss it and answer 319 instead of 321.
        painter.end();
        QCOMPARE(FindLastFullLineIn(picture, kMargin, 785, 600), 321);
    }

    void findTextTop_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<int>("row");
        QTest::newRow("first line") << Picture({ { 37, 60 }, { 90, 100 } }) << 37;
        QTest::newRow("blank page") << Picture({}) << 20;
        // The bar starts at row 585, and the last twenty rows are not searched, so the result is
        // the same 20 as for a blank page.
        QTest::newRow("text only in the last twenty rows") << Picture({ { 585, 600 } }) << 20;
    }
    void findTextTop()
    {
        QFETCH(QImage, picture);
        QFETCH(int, row);
        QCOMPARE(FindTextTopIn(picture, kBackground, picture.width()), row);
    }

    void badlyDrawnPageIsTheOneWithInkInsideTheMargin()
    {
        QVERIFY(!PageBadlyDrawn(Picture({ { 40, 60 } }), kMargin));
        QImage white(800, 600, QImage::Format_RGB888);
        white.fill(Qt::white);
        // A uniformly white page passes although the options name another background: the check is
        // not a plain comparison with the configured colour.
        QVERIFY(!PageBadlyDrawn(white, kMargin));
        QImage marked = Picture({});
        // One differing pixel at (11, 11), just inside the margin's corner, is enough.
        marked.setPixelColor(kMargin + 1, kMargin + 1, Qt::white);
        QVERIFY(PageBadlyDrawn(marked, kMargin));
    }

    void pageTrailRect_data()
    {
        QTest::addColumn<int>("scrollBar");
        QTest::addColumn<QRect>("rect");
        // The last full row is 400, so the trail begins at row 401 of the browser. Moved by the
        // browser's top of 20 that is 421, and 199 rows remain.
        QTest::newRow("without scroll bar the trail is as wide as the browser")
            << 0 << QRect(30, 20 + 401, 800, 600 - 401);
        QTest::newRow("with scroll bar it leaves the bar free")
            << 15 << QRect(30, 20 + 401, 800 - 15, 600 - 401);
    }
    void pageTrailRect()
    {
        QFETCH(int, scrollBar);
        QFETCH(QRect, rect);
        QCOMPARE(PageTrailRect(QRect(30, 20, 800, 600), 400, scrollBar), rect);
    }

    void progressText_data()
    {
        QTest::addColumn<int>("paragraph");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("first paragraph of a long book") << 1 << 5000 << "00 %";
        QTest::newRow("one digit gets a leading zero") << 300 << 5000 << "06 %";
        // 4999 of 5000 is 99.98 percent, cut down and not rounded, so "100 %" is kept for the last
        // paragraph.
        QTest::newRow("near the end") << 4999 << 5000 << "99 %";
        QTest::newRow("the last paragraph") << 5000 << 5000 << "100 %";
    }
    void progressText()
    {
        QFETCH(int, paragraph);
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(ProgressText(ProgressPercent(paragraph, count)), text);
    }

    // A count of zero gives -1 and no division; it marks progress as unknown, as opposed to 0
    // percent.
    void progressWithoutParagraphsIsNone() { QCOMPARE(ProgressPercent(5, 0), -1); }

    void progressHintNamesChapterAndParagraph()
    {
        QCOMPARE(ProgressHint(3, 17), QStringLiteral("Chapter : 3\nParagraph : 17"));
    }

    void clockShowsHoursAndMinutes()
    {
        // Chosen so that rounding or missing zeros would show: 59 seconds must not turn 07:04 into
        // 07:05.
        const QDateTime time(QDate(2024, 3, 5), QTime(7, 4, 59));
        QCOMPARE(ClockText(time), QStringLiteral("07:04"));
        QVERIFY(ClockHint(time).contains(QLatin1String("5")));
    }

    void nextChapterDue_data()
    {
        QTest::addColumn<int>("endTick");
        QTest::addColumn<bool>("autoScrolling");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("due");
        // The view is 600 high, so more than 300 ticks must pass after the marker: 401 - 100 = 301
        // is due, 400 - 100 = 300 is not.
        QTest::newRow("half a screen after the marker") << 100 << true << 401 << true;
        QTest::newRow("exactly half a screen is not yet") << 100 << true << 400 << false;
        // An end tick of 0 means that the marker has not been seen, however high the count has
        // run.
        QTest::newRow("no marker seen") << 0 << true << 5000 << false;
        QTest::newRow("auto-scroll off") << 100 << false << 5000 << false;
    }
    void nextChapterDue()
    {
        QFETCH(int, endTick);
        QFETCH(bool, autoScrolling);
        QFETCH(int, count);
        QFETCH(bool, due);
        QCOMPARE(NextChapterDue(endTick, autoScrolling, count, 600), due);
    }

    void pageDownBringsTheCutLineToTheTop()
    {
        ShowChapter(80);
        FPaging->ShowPageTrail();
        QVERIFY(FPaging->PageTrailVisible());
        const QImage before = FDisplay->Snapshot();
        QVERIFY(!before.isNull());
        const int last = FindLastFullLineIn(before, kMargin, 800, 600);
        // Excludes the fallback value 590, so the row comes from a line really found on the page.
        QVERIFY(last > 200 && last < 600 - kMargin);
        QCOMPARE(FTrail->geometry(), QRect(10, 10 + last + 1, 800, 600 - last - 1));
        // Something was cut off below the last whole line: the trail hides it.
        QVERIFY(HasInk(before, last + 1, 600, 800));

        // The trail's top is the distance: the first hidden row moves to the margin.
        FPaging->actPgDnExecute();
        // With a last full row of 570, for example, the page scrolls by 561, and row 571, the
        // first hidden one, lands on row 10, directly below the margin.
        QCOMPARE(ScrollY(), last + 1 - kMargin);
        const QImage after = FDisplay->Snapshot();
        const int rows = 600 - last - 1;
        // The strip the trail had hidden must reappear pixel for pixel at the top. The comparison
        // stops at column 780, short of the view's right edge.
        QCOMPARE(CountDifferent(before, last + 1, after, kMargin, rows, 780), 0);
        QVERIFY(FPaging->PageTrailVisible());

        FPaging->actPgUpExecute();
        QVERIFY(!FPaging->PageTrailVisible());
        QVERIFY(ScrollY() >= 0);
        // Page up need not return to exactly 0; up to 44 pixels, twice the font size of 22, are
        // accepted.
        QVERIFY2(ScrollY() <= 22 * 2, qPrintable(QString::number(ScrollY())));
    }

    void statusTickFollowsTheReadingLine()
    {
        ShowChapter(80);
        FPaging->SetParagraphCount(1000);
        // The tick handler is called directly, so the test does not depend on when the timer
        // fires.
        FPaging->tmStatusTimer();
        QCOMPARE(FProgress->Line(0), QStringLiteral("00 %"));
        QCOMPARE(FProgress->toolTip(), QStringLiteral("Chapter : 3\nParagraph : 1"));
        QCOMPARE(FBook->CurrentState()->GetInt("Current Paragraph"), 1);

        // Opened on paragraph 40: its position stands while the page still shows its top.
        FBook->SetCurrentParagraph(40);
        FPaging->SetPendingParagraph(40);
        // This tick uses up the pending paragraph: it brings paragraph 40 to the reading line and
        // leaves the book's position alone. Reading the page's old position first would have put
        // the book back to paragraph 1.
        FPaging->tmStatusTimer();
        QCOMPARE(FPaging->PendingParagraph(), -1);
        QCOMPARE(FBook->CurrentParagraph(), 40);
        QCOMPARE(FPaging->ParagraphAtReadingLine(), 40);
        // With nothing pending, this tick takes the paragraph from the page again, and it must
        // still be 40: 40 of 1000 is "04 %".
        FPaging->tmStatusTimer();
        QCOMPARE(FBook->CurrentState()->GetInt("Current Paragraph"), 40);
        QCOMPARE(FProgress->Line(0), QStringLiteral("04 %"));
    }

    void statusTickLeavesProgressAloneWithoutParagraphCount()
    {
        ShowChapter(20);
        // A text the tick would not write itself, so any overwriting shows. The paragraph is still
        // recorded without a count.
        FProgress->SetLine(0, QStringLiteral("--"));
        FPaging->tmStatusTimer();
        QCOMPARE(FProgress->Line(0), QStringLiteral("--"));
        QCOMPARE(FBook->CurrentState()->GetInt("Current Paragraph"), 1);
    }

    void pageDownAtTheEndMarkerAsksForTheNextChapter()
    {
        ShowChapter(20);
        QSignalSpy next(FPaging.get(), &TPagingController::NextChapterRequested);
        FPaging->tmStatusTimer();
        FPaging->actPgDnExecute();
        QCOMPARE(next.count(), 0);
        QVERIFY(FDisplay->ScrollIntoView(QStringLiteral("par0")));
        // Scrolling to the marker is not enough; the status tick is what notes it, and page down
        // then acts on that note.
        FPaging->tmStatusTimer();
        QVERIFY(FPaging->EndMarkerSeen());
        const int scrolled = ScrollY();
        FPaging->actPgDnExecute();
        QCOMPARE(next.count(), 1);
        // The request replaces the scrolling: the page stays where it was.
        QCOMPARE(ScrollY(), scrolled);
    }

    void autoScrollRunsIntoTheNextChapter()
    {
        ShowChapter(30);
        // Starting three paragraphs from the end keeps the run to the marker short.
        QVERIFY(FDisplay->ScrollIntoView(QStringLiteral("par28")));
        FPaging->tmScroll()->SetInterval(SpeedToInterval(100));
        QSignalSpy next(FPaging.get(), &TPagingController::NextChapterRequested);
        // Starts the status ticks, which notice the end marker; without them auto-scroll would
        // reach the end and ask for nothing.
        FPaging->ResumeAfterNavigation();
        FPaging->actAutoScrollExecute();
        QVERIFY(FPaging->AutoScrolling());
        QVERIFY(FPaging->tmScroll()->Enabled());
        QVERIFY(!FPaging->PageTrailVisible());
        QVERIFY(next.wait(60000));
        QCOMPARE(next.count(), 1);

        FPaging->actAutoScrollExecute();
        QVERIFY(!FPaging->AutoScrolling());
        QVERIFY(!FPaging->tmScroll()->Enabled());
        QVERIFY(FPaging->PageTrailVisible());
    }

    void autoScrollMovesOnePixelPerCountedTick()
    {
        ShowChapter(80);
        QCOMPARE(ScrollY(), 0);
        FPaging->tmScroll()->SetInterval(1);
        // Waits in an event loop of its own: the test's waits pause between rounds of events. A
        // tick's handler reads the count after the previous tick was handled, so it scrolls at
        // least to the count seen then.
        QEventLoop loop;
        int previous = 0;
        int seen = 0;
        // With the loop as context object the connection ends when the loop is destroyed, so the
        // lambda cannot run after the locals it refers to are gone.
        connect(FPaging->tmScroll(), &TThreadTimer::Timer, &loop, [&] {
            previous = seen;
            seen = FPaging->tmScroll()->Count();
            if (seen >= 300)
                loop.quit();
        });
        // Ends the wait if the ticks stay away; the check that seen reached 300 then fails instead
        // of the test hanging.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        FPaging->actAutoScrollExecute();
        loop.exec();
        FPaging->actAutoScrollExecute();
        const int counted = FPaging->tmScroll()->Count();
        const int scrolled = ScrollY();
        QVERIFY(seen >= 300);
        // If the last two handled ticks saw counts of 297 and 301, the page must have moved at
        // least 297 pixels, and no more than the final count.
        QVERIFY2(scrolled >= previous && scrolled <= counted,
            qPrintable(QStringLiteral("%1 pixels for %2 ticks, %3 before the last handled one")
                           .arg(scrolled)
                           .arg(counted)
                           .arg(previous)));
    }

    void navigationPausesAndResumesAutoScroll()
    {
        ShowChapter(10);
        FPaging->actAutoScrollExecute();
        FPaging->PauseForNavigation();
        // Pausing remembers that auto-scroll was on before stopping both timers; resuming uses
        // that to start it again.
        QVERIFY(FPaging->AutoScrollWasOn());
        QVERIFY(!FPaging->tmScroll()->Enabled());
        QVERIFY(!FPaging->tmStatus()->Enabled());
        FPaging->ResumeAfterNavigation();
        QVERIFY(FPaging->AutoScrolling());
        QVERIFY(FPaging->tmScroll()->Enabled());
        QVERIFY(FPaging->tmStatus()->Enabled());
    }

    void speedChangeKeepsControlsEqualAndStartsAutoScroll()
    {
        QSlider slider;
        QSpinBox spin;
        slider.setRange(0, 100);
        spin.setRange(0, 100);
        TPagingController paging;
        TPagingWidgets widgets;
        widgets.Display = FDisplay;
        widgets.panPageTrail = FTrail;
        widgets.trScrollSpeed = &slider;
        widgets.edScrollSpeed = &spin;
        paging.Setup(widgets);
        // Setup itself copies the stored speed of 100 into both controls.
        QCOMPARE(spin.value(), 100);
        QCOMPARE(slider.value(), 100);

        paging.StepScrollSpeed(-1);
        QCOMPARE(slider.value(), 99);
        QCOMPARE(Options->GetInt("Scroll Speed"), 99);
        QCOMPARE(paging.tmScroll()->Interval(), SpeedToInterval(99));
        QVERIFY(paging.AutoScrolling());
        // 99 + 5 would be 104; the speed stops at the top of the range.
        paging.StepScrollSpeed(+5);
        QCOMPARE(spin.value(), 100);
        QVERIFY(paging.AutoScrolling());

        slider.setValue(50);
        QCOMPARE(spin.value(), 50);
        // The tested intervals fit (100 - speed) squared plus 1: 50 gives 2501, and speed 0 gives
        // 10001 in the next test.
        QCOMPARE(paging.tmScroll()->Interval(), 2501);
        QVERIFY(paging.AutoScrolling());
        // Insert stops it again.
        paging.actAutoScrollExecute();
        QVERIFY(!paging.AutoScrolling());
    }

    void speedChangeWithNavigationOffOnlyStoresTheSpeed()
    {
        QSlider slider;
        QSpinBox spin;
        slider.setRange(0, 100);
        spin.setRange(0, 100);
        QAction autoScroll(nullptr);
        autoScroll.setCheckable(true);
        // The disabled action stands for navigation being off: a new speed is stored and sets the
        // interval but must not start scrolling.
        autoScroll.setEnabled(false);
        TPagingController paging;
        TPagingWidgets widgets;
        widgets.Display = FDisplay;
        widgets.panPageTrail = FTrail;
        widgets.trScrollSpeed = &slider;
        widgets.edScrollSpeed = &spin;
        widgets.actAutoScroll = &autoScroll;
        paging.Setup(widgets);
        spin.setValue(0);
        QCOMPARE(slider.value(), 0);
        QCOMPARE(Options->GetInt("Scroll Speed"), 0);
        QCOMPARE(paging.tmScroll()->Interval(), 10001);
        QVERIFY(!paging.AutoScrolling());
        QVERIFY(!paging.tmScroll()->Enabled());

        // The same kind of change now starts auto-scroll, and the action's check mark follows the
        // state both ways.
        autoScroll.setEnabled(true);
        spin.setValue(10);
        QVERIFY(paging.AutoScrolling());
        QVERIFY(autoScroll.isChecked());
        paging.PauseForNavigation();
        QVERIFY(!autoScroll.isChecked());
    }

    void deferredTrailShowsAfterFiveStatusTicks()
    {
        ShowChapter(40);
        FPaging->RequestDeferredTrail();
        // The delay is counted in status ticks, so nothing happens until this starts them. The
        // first tick must still leave the trail hidden.
        FPaging->ResumeAfterNavigation();
        QSignalSpy ticks(FPaging->tmStatus(), &TThreadTimer::Timer);
        QVERIFY(ticks.wait(10000));
        QVERIFY(!FPaging->PageTrailVisible());
        QTRY_VERIFY_WITH_TIMEOUT(FPaging->PageTrailVisible(), 30000);
        QVERIFY(ticks.count() >= kTrailDelayTicks + 1);
        FPaging->PauseForNavigation();
    }

    void clockTickShowsTheTime()
    {
        TLcdDisplay clock;
        clock.setEnabled(false);
        QLabel label;
        TPagingController paging;
        TPagingWidgets widgets;
        widgets.lcdClock = &clock;
        widgets.lbClock = &label;
        paging.Setup(widgets);
        // Setup enables the display and shows the time at once, with no wait for the first clock
        // tick. The time is arbitrary, so the checks look at its form: five characters, colon in
        // the middle.
        QVERIFY(clock.isEnabled());
        QCOMPARE(clock.Line(0).size(), 5);
        QCOMPARE(clock.Line(0).at(2), QLatin1Char(':'));
        QCOMPARE(label.text(), clock.Line(0));
        QCOMPARE(label.toolTip(), clock.toolTip());
        QCOMPARE(paging.tmClock()->interval(), kClockInterval);
        QVERIFY(paging.tmClock()->isActive());
    }

    void trailOverABadlyDrawnPageIsMeasuredOnThePageShownAgain()
    {
        ShowBadlyDrawnPage();
        // The window answers by showing the chapter again, as it should have been drawn.
        connect(FPaging.get(), &TPagingController::ReloadPageRequested, this,
            [this] { ShowChapter(80); });
        // The reload is requested while the trail is being measured, and the connected handler
        // loads the chapter before the signal returns. The measurement must then use the new page,
        // not the bad one.
        FPaging->ShowPageTrail();
        QCOMPARE(FPaging->ReloadCount(), 1);
        const QImage shown = FDisplay->Snapshot();
        const int last = FindLastFullLineIn(shown, kMargin, 800, 600);
        QVERIFY(last > 200 && last < 600 - kMargin);
        QCOMPARE(FTrail->geometry(), QRect(10, 10 + last + 1, 800, 600 - last - 1));
    }

    void badlyDrawnPageIsReloadedOncePerRun()
    {
        ShowBadlyDrawnPage();
        QSignalSpy reload(FPaging.get(), &TPagingController::ReloadPageRequested);
        FPaging->FindLastFullLine();
        QCOMPARE(reload.count(), 1);
        // The page is still bad, yet no second request follows; otherwise a page that stays bad
        // would be reloaded without end. init's new controller starts the count afresh for the
        // next test.
        FPaging->FindLastFullLine();
        QCOMPARE(reload.count(), 1);
        QCOMPARE(FPaging->ReloadCount(), 1);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the .moc include below must stay for its
// meta-object code to be compiled.
VELMORA_GUI_TEST_MAIN(TPagingTest)
#include "PagingTest.moc"
