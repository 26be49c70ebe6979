/*
 * Turns the pages of the book in the browser view, scrolls it by timer, and keeps the reading
 * position, progress and clock displays current. A page turn measures a snapshot for the last
 * wholly visible line, scrolls by that much and covers the cut line below with the page trail. The
 * status timer asks which paragraph stands at the reading line and notices the chapter's end,
 * which page down and auto-scroll use to ask for the next chapter. When the view is resized or the
 * page reloaded, BeginRelayout keeps a paragraph and RestoreAfterRelayout scrolls back to it once
 * the layout has settled. Measuring waits on the page, so FRelayoutSerial and FReloadCount are
 * compared before and after to see what changed meanwhile.
 */
#include "reader/unitPaging.h"

#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "platform/unitBrowserFuncs.h"
#include "platform/unitLcdDisplay.h"
#include "platform/unitThreadTimer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// ToX is exclusive and an empty range answers false, so a strip too narrow to measure counts as
// blank. The comparison is exact: a pixel one shade off the background is ink.
bool RowHasInk(const QImage& Picture, int Y, int FromX, int ToX, TColor Background)
{
    for (int x = FromX; x < ToX; ++x) {
        if (PixelColor(Picture, x, Y) != Background)
            return true;
    }
    return false;
}

// Override cursors stack in Qt, so one set needs exactly one restore. Tying both to a scope covers
// the early return in ShowPageTrail; a copy would restore twice.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}

// Red goes into the low byte, unlike QRgb: red C0, green CB, blue CA gives 0xCACBC0. X and Y must
// lie inside the picture; alpha is dropped.
TColor PixelColor(const QImage& Picture, int X, int Y)
{
    const QRgb rgb = Picture.pixel(X, Y);
    return static_cast<TColor>(qRed(rgb)) | (static_cast<TColor>(qGreen(rgb)) << 8)
        | (static_cast<TColor>(qBlue(rgb)) << 16);
}

// Looks for the first inked row from the top, leaving out the side strips: with view and picture
// 800 wide, columns 10 to 780 count. Answers 20 when no row has ink or the picture is under 22
// pixels high.
int FindTextTopIn(const QImage& Picture, TColor Background, int BrowserWidth)
{
    const int toX = std::min(BrowserWidth - 19, Picture.width() - 10);
    for (int y = 1; y <= Picture.height() - 21; ++y) {
        if (RowHasInk(Picture, y, 10, toX, Background))
            return y;
    }
    return 20;
}

// Scans upwards past a possibly cut line to a blank row, then takes the next inked row. With
// margin 10 and height 600 it starts at 589; ink down from 580, blank 570 to 579 and ink at 569
// gives 569. If nothing is found it answers 590, the view height less the margin.
int FindLastFullLineIn(const QImage& Picture, int Margin, int TextWidth, int BrowserHeight)
{
    const int result = BrowserHeight - Margin;
    if (Picture.width() < 2 || Picture.height() < 2)
        return result;
    const TColor background = PixelColor(Picture, 1, 1);
    const int toX = std::min(TextWidth, Picture.width());
    bool blankSeen = false;
    // The second bound keeps the start inside the picture if the margin is negative. Rows above
    // 200 are not searched, so a tall illustration gives the fallback and not a page step of a few
    // pixels.
    for (int y = std::min(Picture.height() - Margin - 1, Picture.height() - 1); y >= 200; --y) {
        const bool ink = RowHasInk(Picture, y, 0, toX, background);
        if (!blankSeen)
            blankSeen = !ink;
        else if (ink)
            return y;
    }
    return result;
}

// Just inside the margin the page should still show the background seen at 1,1; with margin 10 the
// pixel 11,11 is compared. A margin outside the picture answers false before any pixel is read.
bool PageBadlyDrawn(const QImage& Picture, int PageMargin)
{
    if (PageMargin + 1 >= Picture.width() || PageMargin + 1 >= Picture.height() || PageMargin < 0)
        return false;
    return PixelColor(Picture, PageMargin + 1, PageMargin + 1) != PixelColor(Picture, 1, 1);
}

// Starts one row below LastLine: a view at top 40, 600 high, with LastLine 569 gives top 610 and
// height 30. The scroll bar's strip stays uncovered, and the sizes are kept from going negative.
QRect PageTrailRect(const QRect& Browser, int LastLine, int ScrollBarWidth)
{
    return QRect(Browser.left(), Browser.top() + LastLine + 1,
        std::max(0, Browser.width() - std::max(0, ScrollBarWidth)),
        std::max(0, Browser.height() - LastLine - 1));
}

// innerWidth includes the scroll bar and clientWidth does not, so ShowPageTrail gets the bar's
// width by subtraction. No answer, or one without three values, gives nullopt.
std::optional<TPageViewport> PageViewport(TBrowserView& View)
{
    const auto answer = View.Evaluate(QStringLiteral(
        "[window.innerWidth, window.innerHeight, document.documentElement.clientWidth]"));
    if (!answer)
        return std::nullopt;
    const QVariantList values = answer->toList();
    if (values.size() != 3)
        return std::nullopt;
    // The page counts in its own pixels; the view's zoom makes them the view's.
    const double zoom = View.View() ? View.View()->zoomFactor() : 1.0;
    const auto scaled = [zoom](const QVariant& Value) {
        return static_cast<int>(std::lround(Value.toDouble() * zoom));
    };
    TPageViewport viewport;
    viewport.Size = QSize(scaled(values[0]), scaled(values[1]));
    viewport.ClientWidth = scaled(values[2]);
    return viewport;
}

// One pixel of slack absorbs the rounding of the zoomed sizes; without it WaitPageViewport could
// go on asking until its time runs out.
bool ViewportFitsView(const TPageViewport& Viewport, const QSize& View)
{
    return std::abs(Viewport.Size.width() - View.width()) <= 1
        && std::abs(Viewport.Size.height() - View.height()) <= 1;
}

// -1 means the count is unknown, and ShowReadingPosition then leaves the percentage alone. The
// product is taken in long long so that it cannot overflow, and the result is cut, not rounded: 2
// of 3 gives 66.
int ProgressPercent(int Paragraph, int Count)
{
    if (Count <= 0)
        return -1;
    return static_cast<int>(static_cast<long long>(Paragraph) * 100 / Count);
}

// At least two digits: 5 shows as "05 %", 100 as "100 %".
QString ProgressText(int Percent) { return QString::asprintf("%.2d %%", Percent); }

QString ProgressHint(int Page, int Paragraph)
{
    return QStringLiteral("%1 %2\n%3 %4")
        .arg(TranslateText("Chapter :"))
        .arg(Page)
        .arg(TranslateText("Paragraph :"))
        .arg(Paragraph);
}

QString ClockText(const QDateTime& Time) { return Time.toString(QStringLiteral("hh:mm")); }

QString ClockHint(const QDateTime& Time)
{
    // The date in the interface language, as the rest of the window.
    const std::string language = Options ? Options->GetValue("Current Language") : std::string();
    const QLocale locale = language == "Russian" ? QLocale(QLocale::Russian)
        : language == "Ukrainian"                ? QLocale(QLocale::Ukrainian)
                                                 : QLocale(QLocale::English);
    return locale.toString(Time.date(), QStringLiteral("dddd, d MMMM"));
}

namespace {

// Milliseconds. ViewResized restarts the timer, so twenty sizes 50 ms apart lead to one restore,
// 150 ms after the last.
constexpr int kRelayoutDelay = 150;

} // namespace

// EndTick 0 means the end has not been met. With EndTick 1000 and a view 600 high, the next
// chapter is due from count 1301, about half a view of scrolling later.
bool NextChapterDue(int EndTick, bool AutoScrolling, int ScrollCount, int BrowserHeight)
{
    return EndTick > 0 && AutoScrolling && ScrollCount - EndTick > BrowserHeight / 2;
}

TPagingController::TPagingController(QObject* Parent)
    : QObject(Parent)
    , FStatus(new TThreadTimer(this))
    , FScroll(new TThreadTimer(this))
    , FClock(new QTimer(this))
{
    FStatus->setObjectName(QStringLiteral("tmStatus"));
    FScroll->setObjectName(QStringLiteral("tmScroll"));
    FClock->setObjectName(QStringLiteral("tmClock"));
    FStatus->SetInterval(kStatusInterval);
    FScroll->SetInterval(SpeedToInterval(Settings().GetInt("Scroll Speed", 0)));
    FScroll->SetHighestPriority(true);
    FClock->setInterval(kClockInterval);
    // Sizes come in bursts while a window is dragged; the page is put back once they stop.
    FRelayout = new QTimer(this);
    FRelayout->setSingleShot(true);
    FRelayout->setInterval(kRelayoutDelay);
    connect(FRelayout, &QTimer::timeout, this, &TPagingController::RestoreAfterRelayout);
    FPageMargin = Settings().GetInt("Page Margin", FPageMargin);
}

TPagingController::~TPagingController() = default;

// Call once: ConnectHandlers does not look for connections already made, so a second call would
// run the handlers twice per signal.
void TPagingController::Setup(const TPagingWidgets& Widgets)
{
    W = Widgets;
    if (W.trScrollSpeed && W.edScrollSpeed) {
        const int speed = Settings().GetInt("Scroll Speed", W.edScrollSpeed->value());
        // A change of these controls heard by trScrollSpeedChange would start auto-scrolling, so
        // they are filled silently and before ConnectHandlers.
        const QSignalBlocker a(W.trScrollSpeed);
        const QSignalBlocker b(W.edScrollSpeed);
        W.edScrollSpeed->setValue(speed);
        // Read back from the spin box, which limits the stored speed to its own range, so that
        // both controls and the timer agree.
        W.trScrollSpeed->setValue(W.edScrollSpeed->value());
        FScroll->SetInterval(SpeedToInterval(W.edScrollSpeed->value()));
    }
    ConnectHandlers();
    tmClockTimer();
    FClock->start();
}

void TPagingController::ConnectHandlers()
{
    connect(FStatus, &TThreadTimer::Timer, this, &TPagingController::tmStatusTimer);
    connect(FScroll, &TThreadTimer::Timer, this, &TPagingController::tmScrollTimer);
    connect(FClock, &QTimer::timeout, this, &TPagingController::tmClockTimer);
    if (W.trScrollSpeed)
        connect(
            W.trScrollSpeed, &QSlider::valueChanged, this, [this] { trScrollSpeedChange(false); });
    if (W.edScrollSpeed)
        connect(
            W.edScrollSpeed, &QSpinBox::valueChanged, this, [this] { trScrollSpeedChange(true); });
    // RestoreAfterRelayout gives up while a page is loading and relies on this signal to run
    // again. If FRelayout is still counting, its timeout does the restore; a failed load leaves
    // nothing to restore.
    if (W.Display)
        connect(W.Display, &TBrowserView::LoadFinished, this, [this](bool Ok) {
            if (!FRelayoutPending)
                return;
            if (!Ok) {
                CancelRelayout();
                return;
            }
            // Out of the browser's signal: the restore waits on the page.
            if (!FRelayout->isActive())
                QTimer::singleShot(0, this, &TPagingController::RestoreAfterRelayout);
        });
}

void TPagingController::SetBook(TBookObject* Book)
{
    FBook = Book;
    if (!Book)
        CancelRelayout();
}

bool TPagingController::HasDocument() const
{
    return W.Display && W.Display->ReadyState() == kReadyComplete && W.Display->LoadSucceeded();
}

// -1 tells StatusTick to take its starting count at the next tick that finds a paragraph; the
// trail follows more than kTrailDelayTicks later.
void TPagingController::RequestDeferredTrail()
{
    FTrailRequest = true;
    FTrailTick = -1;
}

// Marks left from the previous page would make page down or auto-scroll skip the new chapter at
// once.
void TPagingController::ResetEndMarker()
{
    FEndMarkerSeen = false;
    FEndTick = 0;
    // A new page has its own position and its own trail; a layout change of the old one is over.
    CancelRelayout();
    if (W.panPageTrail)
        W.panPageTrail->hide();
}

// StatusTick takes 0 for the end of the chapter and a negative answer for no paragraph, hence -1
// without a view.
int TPagingController::ParagraphAtReadingLine()
{
    if (!W.Display)
        return -1;
    return ParagraphAtPoint(*W.Display, 0, FPageMargin, Settings().GetInt("Font Size", 22));
}

int TPagingController::FindTextTop()
{
    if (!W.Display)
        return 20;
    const QImage picture = W.Display->Snapshot();
    if (picture.isNull())
        return 20;
    const TColor background = HexToColor(Options ? Options->GetValue("Background Color") : "");
    return FindTextTopIn(picture, background, W.Display->width());
}

// After a resize the page may report its old size for a while, so it is asked until the sizes
// agree. On timeout the last answer is returned although it does not fit; callers must accept an
// approximate one.
std::optional<TPageViewport> TPagingController::WaitPageViewport()
{
    if (!W.Display || !HasDocument())
        return std::nullopt;
    QPointer<TBrowserView> display(W.Display);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const auto viewport = PageViewport(*display);
        if (!display || !viewport || ViewportFitsView(*viewport, display->size())
            || clock.elapsed() > kScriptTimeoutMs)
            return viewport;
    }
}

int TPagingController::FindLastFullLine() { return FindLastFullLineAt(WaitPageViewport()); }

int TPagingController::FindLastFullLineAt(const std::optional<TPageViewport>& Viewport)
{
    const int margin = Settings().GetInt("Page Margin", 0);
    if (!W.Display)
        return 0;
    const QImage picture = W.Display->Snapshot();
    if (picture.isNull())
        return W.Display->height() - margin;
    // The limit stops a page that keeps looking badly drawn from being reloaded without end. The
    // old picture is still measured below; ShowPageTrail sees the raised count and measures again.
    if (PageBadlyDrawn(picture, FPageMargin) && FReloadCount < kMaxReloads) {
        ++FReloadCount;
        emit ReloadPageRequested();
    }
    // Without the page's answer the scroll bar's strip and the margin beside it are left out.
    const int textWidth = Viewport ? Viewport->ClientWidth : W.Display->width() - margin - 19;
    return FindLastFullLineIn(picture, margin, textWidth, W.Display->height());
}

void TPagingController::ShowPageTrail()
{
    if (FAutoScrolling || !W.Display || !W.panPageTrail)
        return;
    const TWaitCursor cursor;
    // Sizes can change and pages reload while the measuring waits, so both counters are copied
    // first for comparison.
    const unsigned serial = FRelayoutSerial;
    const int reloads = FReloadCount;
    std::optional<TPageViewport> viewport = WaitPageViewport();
    int y = FindLastFullLineAt(viewport);
    // The page was shown again over a badly drawn one: the picture measured is gone.
    if (FReloadCount != reloads) {
        viewport = WaitPageViewport();
        y = FindLastFullLineAt(viewport);
    }
    // Set before the check below, so that RestoreAfterRelayout knows to show the trail when this
    // call gives way to a layout change.
    FTrailWanted = true;
    // The layout changed while the page was measured: the trail comes once it has settled.
    if (serial != FRelayoutSerial && FRelayoutPending)
        return;
    const bool scrollBar = Options && Options->GetBool("Show ScrollBar");
    // A page 800 wide with a client width of 783 has a 17 pixel bar. Without the page's answer the
    // width is estimated from the settings.
    const int barWidth = viewport ? viewport->Size.width() - viewport->ClientWidth
        : scrollBar               ? 18 + Settings().GetInt("Page Margin", 0)
                                  : 0;
    const TColor color = HexToColor(Options ? Options->GetValue("Background Color") : "");
    QPalette palette = W.panPageTrail->palette();
    palette.setColor(QPalette::Window,
        QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
    W.panPageTrail->setPalette(palette);
    W.panPageTrail->setAutoFillBackground(true);
    W.panPageTrail->setGeometry(PageTrailRect(W.Display->geometry(), y, barWidth));
    W.panPageTrail->raise();
    W.panPageTrail->show();
}

// Clearing FTrailWanted makes this a lasting hide. BeginRelayout hides just the widget and leaves
// the flag, so the trail returns after the relayout.
void TPagingController::HidePageTrail()
{
    FTrailWanted = false;
    // A command moved the page on: a layout change under way no longer puts the old paragraph back.
    FKeptParagraph = -1;
    if (W.panPageTrail)
        W.panPageTrail->hide();
}

bool TPagingController::PageTrailVisible() const
{
    return W.panPageTrail && W.panPageTrail->isVisible();
}

void TPagingController::BeginRelayout(bool AskPage)
{
    if (!FBook)
        return;
    // Raised on repeated calls too, so a restore or measurement under way notices the newer
    // change.
    ++FRelayoutSerial;
    if (!FRelayoutPending) {
        FRelayoutPending = true;
        // Asked at the first change alone: during a burst the reading line may already show
        // different text. If the page gives no paragraph, the book's recorded one is kept.
        int paragraph = AskPage && HasDocument() ? ParagraphAtReadingLine() : -1;
        if (paragraph < 1)
            paragraph = FBook->CurrentParagraph();
        FKeptParagraph = paragraph >= 1 ? paragraph : -1;
    }
    if (W.panPageTrail)
        W.panPageTrail->hide();
}

void TPagingController::ViewResized()
{
    // A page still loading is laid out by its own showing.
    if (!FBook || (!FRelayoutPending && !HasDocument()))
        return;
    // The page may already be laid out for the new size, so the book's recorded paragraph is more
    // reliable than the reading line.
    BeginRelayout(false);
    FRelayout->start();
}

// Call while the old page is still up, since it can then tell which paragraph is being read.
void TPagingController::PageReloading() { BeginRelayout(true); }

void TPagingController::CancelRelayout()
{
    // Makes a restore that is still waiting on the page skip its scroll.
    ++FRelayoutSerial;
    FRelayoutPending = false;
    FKeptParagraph = -1;
    FRelayout->stop();
}

void TPagingController::RestoreAfterRelayout()
{
    if (!FRelayoutPending || FRestoring)
        return;
    TBookObject* book = FBook;
    if (!book) {
        CancelRelayout();
        return;
    }
    // Still loading: the end of the load runs this again.
    if (!HasDocument())
        return;
    // Waiting on the page can let the timer or a queued call run this again; the flag turns such a
    // call away.
    FRestoring = true;
    const unsigned serial = FRelayoutSerial;
    WaitPageViewport();
    // Read after the wait, because HidePageTrail may have cleared it meanwhile without touching
    // the serial; the reader's own page turn then stands.
    const int paragraph = FKeptParagraph;
    if (serial == FRelayoutSerial && paragraph >= 1 && book == FBook
        && W.Display->ScrollIntoView(QStringLiteral("par%1").arg(paragraph)))
        book->SetCurrentParagraph(paragraph);
    FRestoring = false;
    if (!FRelayoutPending)
        return;
    if (serial != FRelayoutSerial) {
        // Another change came while the page was asked; it is restored in its turn.
        if (!FRelayout->isActive() && HasDocument())
            QTimer::singleShot(0, this, &TPagingController::RestoreAfterRelayout);
        return;
    }
    // Cleared before the trail is measured, so a change arriving during that starts a relayout
    // with its own paragraph.
    FRelayoutPending = false;
    FKeptParagraph = -1;
    if (FTrailWanted && !FAutoScrolling)
        ShowPageTrail();
}

void TPagingController::actPgDnExecute()
{
    if (FEndMarkerSeen) {
        emit NextChapterRequested();
        return;
    }
    if (!W.Display)
        return;
    // A shown trail already marks the place: its top is one row below the last full line. This
    // must be read before HidePageTrail, which would force a new snapshot.
    int dy = W.panPageTrail && !W.panPageTrail->isHidden() ? W.panPageTrail->y() - W.Display->y()
                                                           : FindLastFullLine();
    HidePageTrail();
    // Leaves the first unread line about a margin below the top edge: 570 less a margin of 10
    // scrolls 560.
    dy -= Settings().GetInt("Page Margin", 0);
    W.Display->ScrollBy(0, dy);
    ShowPageTrail();
}

// With text starting at row 14 in a view 600 high, the scroll is -586, which puts that line just
// below the bottom edge.
void TPagingController::actPgUpExecute()
{
    HidePageTrail();
    if (W.Display)
        W.Display->ScrollBy(0, FindTextTop() - W.Display->height());
}

void TPagingController::SetAutoScrollLook(bool On)
{
    FAutoScrolling = On;
    if (W.btAutoScroll) {
        W.btAutoScroll->setProperty("lit", On);
        if (W.btAutoScroll->isCheckable())
            W.btAutoScroll->setChecked(On);
        // Qt does not restyle a widget when a dynamic property changes; unpolish and polish make
        // style rules on "lit" apply.
        W.btAutoScroll->style()->unpolish(W.btAutoScroll);
        W.btAutoScroll->style()->polish(W.btAutoScroll);
    }
    if (W.ToolButton11 && W.ToolButton11->isCheckable()) {
        const QSignalBlocker blocker(W.ToolButton11);
        W.ToolButton11->setChecked(On);
    }
    if (W.actAutoScroll && W.actAutoScroll->isCheckable()) {
        const QSignalBlocker blocker(W.actAutoScroll);
        W.actAutoScroll->setChecked(On);
    }
    emit AutoScrollChanged(On);
}

// A toggle, except that FKeepScrolling, set by a speed change, makes one call start or continue
// scrolling and never stop it.
void TPagingController::actAutoScrollExecute()
{
    if (FScroll->Enabled() && !FKeepScrolling) {
        // Must come before ShowPageTrail, which does nothing while FAutoScrolling is set.
        SetAutoScrollLook(false);
        FScroll->SetEnabled(false);
        ShowPageTrail();
    } else {
        HidePageTrail();
        SetAutoScrollLook(true);
        StartScrollTimer();
    }
    FKeepScrolling = false;
}

// Pair with ResumeAfterNavigation: a second pause in between would record the scrolling as off,
// and it would not resume.
void TPagingController::PauseForNavigation()
{
    FAutoScrollWasOn = FAutoScrolling;
    FScroll->SetEnabled(false);
    if (FAutoScrolling)
        SetAutoScrollLook(false);
    FStatus->SetEnabled(false);
}

void TPagingController::ResumeAfterNavigation()
{
    FStatus->SetEnabled(true);
    // The reading position is taken as soon as the page is back, not a whole interval later.
    QTimer::singleShot(0, this, [this] {
        // Navigation may have paused again before this queued call runs.
        if (FStatus->Enabled())
            tmStatusTimer();
    });
    if (FAutoScrollWasOn) {
        SetAutoScrollLook(true);
        StartScrollTimer();
    }
}

// Brings the other control into line, stores the speed and starts scrolling. The blocked signals
// and FInSpeedChange keep the two controls from answering each other.
void TPagingController::trScrollSpeedChange(bool FromSpinEdit)
{
    if (FInSpeedChange || !W.trScrollSpeed || !W.edScrollSpeed)
        return;
    FInSpeedChange = true;
    {
        const QSignalBlocker a(W.trScrollSpeed);
        const QSignalBlocker b(W.edScrollSpeed);
        if (FromSpinEdit)
            W.trScrollSpeed->setValue(W.edScrollSpeed->value());
        else
            W.edScrollSpeed->setValue(W.trScrollSpeed->value());
    }
    const int speed = W.edScrollSpeed->value();
    if (Options)
        Options->SetInt("Scroll Speed", speed);
    FScroll->SetInterval(SpeedToInterval(speed));
    FInSpeedChange = false;
    // The speed controls stay live while navigation is off, but a disabled action does not run.
    if (W.actAutoScroll && !W.actAutoScroll->isEnabled())
        return;
    FKeepScrolling = true;
    actAutoScrollExecute();
}

// The spin box's change signal does the rest through trScrollSpeedChange. At a limit the value
// stays the same, no signal comes and nothing starts.
void TPagingController::StepScrollSpeed(int Delta)
{
    if (W.edScrollSpeed)
        W.edScrollSpeed->setValue(std::clamp(W.edScrollSpeed->value() + Delta,
            W.edScrollSpeed->minimum(), W.edScrollSpeed->maximum()));
}

void TPagingController::StartScrollTimer()
{
    // Clearing this under a running timer would make the next tick scroll all ticks counted so far
    // in one jump.
    if (!FScroll->Enabled())
        FScrolledTicks = 0;
    FScroll->SetEnabled(true);
}

void TPagingController::tmScrollTimer()
{
    // One pixel per counted tick: ticks that came while the page was still answering the last
    // scroll are made up for here, so the speed holds on a slow machine.
    const int count = FScroll->Count();
    // With 100 ticks done and the count at 104, four pixels are scrolled. If the count has not
    // moved, one pixel still is, and FScrolledTicks advances by one to account for it.
    const int pixels = std::max(1, count - FScrolledTicks);
    FScrolledTicks = std::max(count, FScrolledTicks + 1);
    if (W.Display)
        W.Display->ScrollBy(0, pixels);
    if (W.Display
        && NextChapterDue(FEndTick, FAutoScrolling, FScroll->Count(), W.Display->height())) {
        // Cleared before the signal so that the next tick does not ask for another chapter.
        FEndMarkerSeen = false;
        FEndTick = 0;
        emit NextChapterRequested();
    }
}

void TPagingController::tmStatusTimer()
{
    // The tick may wait on the page, and a tick asked for at once can meet the timer's own.
    if (FInStatusTick)
        return;
    FInStatusTick = true;
    StatusTick();
    FInStatusTick = false;
}

void TPagingController::StatusTick()
{
    TBookObject* book = FBook;
    // While the page lays itself out again the reading line shows no reading position.
    if (!book || !HasDocument() || FRelayoutPending)
        return;
    const int p = ParagraphAtReadingLine();
    if (p == 0) {
        if (!FEndMarkerSeen) {
            // Taken at the first sighting alone; renewing it on later ticks would keep pushing the
            // next chapter away.
            FEndTick = FScroll->Count();
            FEndMarkerSeen = true;
        }
        return;
    }
    FEndMarkerSeen = false;
    if (p < 0)
        return;
    // A page still to be scrolled to the paragraph it was opened on shows its top at the reading
    // line: the recorded position stays until the scroll is done.
    if (FPendingParagraph <= 0)
        book->SetCurrentParagraph(p);
    ShowReadingPosition(book->CurrentPage(), p);

    if (FTrailRequest) {
        if (FTrailTick < 0)
            FTrailTick = FStatus->Count();
        else if (FStatus->Count() - FTrailTick > kTrailDelayTicks) {
            FTrailRequest = false;
            ShowPageTrail();
        }
    }

    // Checked again because ShowPageTrail above may have waited on the page or asked for a reload.
    if (FPendingParagraph > 0 && HasDocument()) {
        W.Display->ScrollIntoView(QStringLiteral("par%1").arg(FPendingParagraph));
        FPendingParagraph = -1;
    }
}

// With an unknown paragraph count the old percentage stays, while the hint still gets the new page
// and paragraph.
void TPagingController::ShowReadingPosition(int Page, int Paragraph)
{
    const int percent = ProgressPercent(Paragraph, FParagraphCount);
    if (percent >= 0) {
        if (W.lcdProgress)
            W.lcdProgress->SetLine(0, ProgressText(percent));
        if (W.gaProgress)
            W.gaProgress->setValue(percent);
    }
    const QString hint = ProgressHint(Page, Paragraph);
    if (W.lcdProgress)
        W.lcdProgress->setToolTip(hint);
    if (W.gaProgress)
        W.gaProgress->setToolTip(hint);
}

void TPagingController::tmClockTimer()
{
    // Read once, so that both clocks and their hints show the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    if (W.lcdClock) {
        if (!W.lcdClock->isEnabled())
            W.lcdClock->setEnabled(true);
        W.lcdClock->SetLine(0, ClockText(now));
        W.lcdClock->setToolTip(ClockHint(now));
    }
    if (W.lbClock) {
        W.lbClock->setText(ClockText(now));
        W.lbClock->setToolTip(ClockHint(now));
    }
}
