// unitPaging: moving through the shown chapter -- page down and up by whole lines, the page trail
// over the cut line, auto-scroll that goes on into the next chapter, the speed controls -- and the
// status displays that follow the reading position (progress, chapter and paragraph, clock).
// The pixel work is done on a picture of what the browser shows; the decisions are plain
// functions below, the controller applies them to the reader window's widgets.
#pragma once

#include "render/unitViewerFuncs.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QAbstractButton;
class QAction;
class QLabel;
class QProgressBar;
class QSlider;
class QSpinBox;
class QTimer;
class QWidget;
class TBookObject;
class TBrowserView;
class TLcdDisplay;
class TThreadTimer;

constexpr int kStatusInterval = 300;
constexpr int kScrollInterval = 20;
constexpr int kClockInterval = 15000;
// Status ticks after the deferred trail was first seen before the trail is shown.
constexpr int kTrailDelayTicks = 5;
// Badly drawn pages reloaded in the whole run.
constexpr int kMaxReloads = 1;

// The picture's colour at (X, Y) as the window holds colours (red in the low byte).
TColor PixelColor(const QImage& Picture, int X, int Y);

// The row of the first pixel differing from Background in rows 1 .. height - 21, columns
// 10 .. min(BrowserWidth - 19, width - 10) - 1; 20 when there is none.
int FindTextTopIn(const QImage& Picture, TColor Background, int BrowserWidth);

// The bottom row of the lowest text line with a blank row below it, scanning upwards from row
// height - Margin - 1 to row 200 in columns 0 .. TextWidth - 1 (the page beside its scroll bar:
// a line's first or last glyph may be the one whose descender reaches lowest), against the colour
// of pixel (1, 1); BrowserHeight - Margin when there is no such line.
int FindLastFullLineIn(const QImage& Picture, int Margin, int TextWidth, int BrowserHeight);

// True when the pixel just inside the page margin differs from pixel (1, 1): the page was drawn
// before its style sheet applied.
bool PageBadlyDrawn(const QImage& Picture, int PageMargin);

// The trail's rectangle in the browser's parent: from the row below LastLine to the browser's
// bottom, leaving the strip of ScrollBarWidth pixels at the right free.
QRect PageTrailRect(const QRect& Browser, int LastLine, int ScrollBarWidth);

// The viewport the page laid itself out in, as the page reports it, in pixels of the view: its
// size and the width beside a vertical scroll bar.
struct TPageViewport {
    QSize Size;
    int ClientWidth = 0;
};

// The page's answer; none when it did not answer.
std::optional<TPageViewport> PageViewport(TBrowserView& View);

// Whether the page has laid itself out at the view's present size (a new size reaches the page a
// while after the widget has it).
bool ViewportFitsView(const TPageViewport& Viewport, const QSize& View);

// Paragraph x 100 div Count; -1 when Count is 0 or less.
int ProgressPercent(int Paragraph, int Count);
// "%.2d %%": at least two digits, a blank, a per cent sign.
QString ProgressText(int Percent);
// "Chapter : " page, line break, "Paragraph : " paragraph.
QString ProgressHint(int Page, int Paragraph);
// "hh:nn" and "dddd, d mmmm" of the time, in the interface's locale.
QString ClockText(const QDateTime& Time);
QString ClockHint(const QDateTime& Time);

// After the end marker reached the reading line at scroll tick EndTick, the next chapter is due
// once the scroll timer has ticked more than half the browser's height since.
bool NextChapterDue(int EndTick, bool AutoScrolling, int ScrollCount, int BrowserHeight);

// The reader window's widgets the paging works on; none owned. Display and panPageTrail are
// needed; the others may be null.
struct TPagingWidgets {
    TBrowserView* Display = nullptr;
    QWidget* panPageTrail = nullptr;
    TLcdDisplay* lcdProgress = nullptr;
    TLcdDisplay* lcdClock = nullptr;
    QProgressBar* gaProgress = nullptr;
    QLabel* lbClock = nullptr;
    // Lit (property "lit" true, checked) while auto-scrolling.
    QAbstractButton* btAutoScroll = nullptr;
    // The toolbar's check button, and the action both buttons run; pressed while auto-scrolling.
    QAbstractButton* ToolButton11 = nullptr;
    QAction* actAutoScroll = nullptr;
    // Kept equal; their change events run trScrollSpeedChange.
    QSlider* trScrollSpeed = nullptr;
    QSpinBox* edScrollSpeed = nullptr;
};

// Works on the book the reader window hands it (SetBook) and the settings (Options). The reader
// window makes one, hands it its widgets with Setup, connects actPgDn, actPgUp and actAutoScroll
// to the Execute operations and answers the two requests below.
class TPagingController : public QObject {
    Q_OBJECT
public:
    explicit TPagingController(QObject* Parent = nullptr);
    ~TPagingController() override;

    // Connects the timers and the speed controls; the clock ticks from here on and is run once.
    void Setup(const TPagingWidgets& Widgets);

    // Both off at start; tmScroll at the highest priority with SpeedToInterval("Scroll Speed").
    TThreadTimer* tmStatus() const { return FStatus; }
    TThreadTimer* tmScroll() const { return FScroll; }
    QTimer* tmClock() const { return FClock; }

    // The window's page margin value ("Page Margin" when set).
    int PageMargin() const { return FPageMargin; }
    void SetPageMargin(int Margin) { FPageMargin = Margin; }
    // The book open in the reader, or nullptr; not owned. The reader window sets it when it opens a
    // book and clears it when it closes one.
    TBookObject* Book() const { return FBook; }
    void SetBook(TBookObject* Book);
    // Entries of the book's "Paragraph First Line", taken when the book is opened; 0 leaves the
    // progress displays unchanged.
    int ParagraphCount() const { return FParagraphCount; }
    void SetParagraphCount(int Count) { FParagraphCount = Count; }
    // A paragraph to scroll to once a document exists (the status tick does it), or -1.
    int PendingParagraph() const { return FPendingParagraph; }
    void SetPendingParagraph(int Paragraph) { FPendingParagraph = Paragraph; }
    // Asks for the page trail five status ticks from now (start-up).
    void RequestDeferredTrail();
    // Forgets the end marker, the trail of the old page and a layout change under way (a new page
    // is shown).
    void ResetEndMarker();
    bool EndMarkerSeen() const { return FEndMarkerSeen; }
    int ReloadCount() const { return FReloadCount; }

    // The progress display, the gauge and their hints for Paragraph of Page (a page just shown).
    void ShowReadingPosition(int Page, int Paragraph);
    // The paragraph at the reading line, or -1 (ParagraphAtPoint with the window's values).
    int ParagraphAtReadingLine();

    int FindTextTop();
    int FindLastFullLine();
    // Only while auto-scrolling is off.
    void ShowPageTrail();
    void HidePageTrail();
    bool PageTrailVisible() const;

    // A change of the page's layout begins (the view's size, the scroll bar): the trail is hidden
    // until the page has laid itself out again, and the paragraph at the reading line is kept.
    // AskPage: the page still shows the old layout, so the paragraph is taken there rather than
    // from the last status tick. Nothing without a book.
    void BeginRelayout(bool AskPage);
    // The view changed its size (page width, window, layout, the options panel): once the sizes
    // stop coming and the page reports the new one, the kept paragraph is brought back to the top
    // and a trail that was shown is computed again for the new lines.
    void ViewResized();
    // The page is to be loaded again in place (the scroll bar was switched): the same, once the
    // load has ended.
    void PageReloading();

    void actPgDnExecute();
    void actPgUpExecute();
    void actAutoScrollExecute();
    bool AutoScrolling() const { return FAutoScrolling; }

    // DisableNavigation: remembers whether auto-scrolling was on, stops and unlights it, stops the
    // status timer. EnableNavigation: starts the status timer, resumes auto-scrolling when it was
    // on. AutoScrollWasOn is the flag WrapPage takes for a page shown in between.
    void PauseForNavigation();
    void ResumeAfterNavigation();
    bool AutoScrollWasOn() const { return FAutoScrollWasOn; }

    // The speed controls' change event; FromSpinEdit tells which one changed.
    void trScrollSpeedChange(bool FromSpinEdit);
    // The keypad keys: the spin edit by Delta within its range, which runs trScrollSpeedChange.
    void StepScrollSpeed(int Delta);

    void tmScrollTimer();
    void tmStatusTimer();
    void tmClockTimer();

signals:
    // The window runs actNext: the end of the chapter was reached while auto-scrolling, or page
    // down was asked for with the end marker at the reading line.
    void NextChapterRequested();
    // The window shows the current page again (by page, with trail) and scrolls to the current
    // paragraph: the page was drawn badly. Asked at most once per run.
    void ReloadPageRequested();
    void AutoScrollChanged(bool On);

private:
    void StatusTick();
    void RestoreAfterRelayout();
    void CancelRelayout();
    // Asks the page until it reports the view's present size, within the script time limit; the
    // last answer when the time ran out, none when the page did not answer.
    std::optional<TPageViewport> WaitPageViewport();
    int FindLastFullLineAt(const std::optional<TPageViewport>& Viewport);
    bool FInStatusTick = false;
    QTimer* FRelayout = nullptr;
    bool FRelayoutPending = false;
    bool FRestoring = false;
    // Raised by every layout change, so a restore that waited on the page knows one came meanwhile.
    unsigned FRelayoutSerial = 0;
    // The paragraph to bring back once the page has laid out again, or -1.
    int FKeptParagraph = -1;
    // Shown by ShowPageTrail and not hidden since by a command (a layout change hides it for a
    // while).
    bool FTrailWanted = false;
    void ConnectHandlers();
    void SetAutoScrollLook(bool On);
    void StartScrollTimer();
    bool HasDocument() const;

    TPagingWidgets W;
    TBookObject* FBook = nullptr;
    TThreadTimer* FStatus = nullptr;
    TThreadTimer* FScroll = nullptr;
    QTimer* FClock = nullptr;
    int FPageMargin = 10;
    int FParagraphCount = 0;
    int FPendingParagraph = -1;
    bool FAutoScrolling = false;
    bool FAutoScrollWasOn = false;
    bool FKeepScrolling = false;
    bool FEndMarkerSeen = false;
    int FEndTick = 0;
    bool FTrailRequest = false;
    int FTrailTick = -1;
    int FReloadCount = 0;
    // Scroll ticks already turned into pixels since the scroll timer was switched on.
    int FScrolledTicks = 0;
    bool FInSpeedChange = false;
};
