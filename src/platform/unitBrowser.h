// unitBrowser: the browser view every window that shows a page uses -- navigation and load state,
// elements by id and at a point, scrolling, selection, the find bar, title and navigation events,
// the context menu, keys and the wheel, and the view drawn into an image -- over Qt WebEngine.
// Answers a caller needs at once wait for the page on a local event loop with a time limit, so
// pending events run meanwhile, as they would in any wait of the interface thread.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QWheelEvent;
class TBrowserPage;
class TLocalPageGuard;

// Ready states of a view, as the reader waits on them.
constexpr int kReadyUninitialized = 0;
constexpr int kReadyLoading = 1;
constexpr int kReadyComplete = 4;

// Time limits of the waits, in milliseconds.
constexpr int kLoadTimeoutMs = 30000;
constexpr int kScriptTimeoutMs = 5000;
// A title command or a link counts as the person's when it follows an input of theirs in the view
// by at most this long.
constexpr int kUserActionWindowMs = 5000;

// Sets up the browser engine of the process; call before the QApplication is made, in the program
// and in every test program that shows a page. Under the effective user root the engine's sandbox
// cannot start, so it is switched off then only; background networking of the engine is off.
void PrepareBrowserEngine();

// The address of a path of a local file (absolute or relative to the working folder) or of a text
// that already names a scheme ("about:blank", "https://...", "file:///...").
QUrl AddressToUrl(const QString& FileOrAddress);

// The number after the first "?" of a contents link ("contents.html?12" gives 12); none when the
// address has no "?" or the text after it is not a decimal integer.
std::optional<int> ContentsLinkParagraph(const QUrl& Url);

// True for a title by which a page script reports a command or a word ("Command: ", "Word: ").
bool IsPageCommandTitle(const QString& Title);

// A view of local pages follows the rules of unitPageSecurity; a web view (the built-in browser)
// goes anywhere and reports every navigation to its owner.
enum class TPageKind { pkLocal, pkWeb };

class TBrowserView : public QWidget {
    Q_OBJECT
public:
    // Answers whether a navigation may go on. UserInitiated: a link followed after an input of the
    // person in the view. Local views ask only about navigations their rules let through.
    using TBeforeNavigate = std::function<bool(const QUrl& Url, bool UserInitiated, bool MainFrame)>;
    // Answers true when the event was handled, so the page never sees it.
    using TKeyHandler = std::function<bool(const QKeyEvent& Event)>;
    using TWheelHandler = std::function<bool(const QWheelEvent& Event)>;

    explicit TBrowserView(TPageKind Kind = TPageKind::pkLocal, QWidget* Parent = nullptr);
    ~TBrowserView() override;

    TPageKind Kind() const { return FKind; }

    // Starts loading; ReadyState() is kReadyLoading until the load ends.
    void Navigate(const QString& FileOrAddress);
    void Navigate(const QUrl& Url);
    void Reload();
    void Back();
    void Stop();
    // Navigates and waits until the load ends; false when it failed or did not end in time.
    bool NavigateAndWait(const QString& FileOrAddress, int TimeoutMs = kLoadTimeoutMs);
    // kReadyUninitialized before the first navigation, kReadyLoading while one runs, else
    // kReadyComplete (also when the load failed, see LoadSucceeded).
    int ReadyState() const { return FReadyState; }
    bool LoadSucceeded() const { return FLoadOk; }
    // Lets events run until the ready state is complete; false when that did not happen in time.
    bool WaitReady(int TimeoutMs = kLoadTimeoutMs);
    QUrl Url() const;
    QString Title() const;

    // Runs Script in a world of its own (the page's scripts cannot see or change it) and answers
    // its value; none when the page did not answer in time or the view went away meanwhile.
    std::optional<QVariant> Evaluate(const QString& Script, int TimeoutMs = kScriptTimeoutMs);
    // Runs Script in that world without waiting for it; scripts run in the order given.
    void RunScript(const QString& Script);

    // Points are in pixels of the view. The id of the element there; "" for an element without
    // one, for no element and for no answer.
    QString ElementIdAt(const QPoint& Point);
    // The same for each point, in one exchange with the page; empty when the page did not answer.
    QStringList ElementIdsAt(const QList<QPoint>& Points);
    bool HasElement(const QString& Id);
    // The element's box in pixels of the view; none when there is no such element.
    std::optional<QRect> ElementRect(const QString& Id);
    // Scrolls the element into view, its top at the top of the view (or its bottom at the bottom);
    // false when there is no such element.
    bool ScrollIntoView(const QString& Id, bool AlignToTop = true);
    // Scrolls the page by pixels of the view; false when the page did not answer.
    bool ScrollBy(int Dx, int Dy);
    // The page's scroll offset in pixels of the view; none when the page did not answer.
    std::optional<QPoint> ScrollPosition();

    QString SelectedText() const;
    bool HasSelection() const;
    // Copies the selection to the clipboard.
    void Copy();
    void ClearSelection();

    // The find bar over the view's top right corner: Enter finds the next match, Shift+Enter the
    // previous one, Escape closes it. Closing it clears the marked matches.
    void ShowFindBar();
    void HideFindBar();
    bool FindBarVisible() const;
    // Marks the matches of Text and selects the next (or previous) one; FindFinished follows.
    void FindText(const QString& Text, bool Backward = false);

    // What the view shows, 24 bits a pixel, at the view's size, after the page has drawn its
    // latest changes; a null image when the page did not answer in time.
    QImage Snapshot();

    void SetBeforeNavigate(TBeforeNavigate Handler) { FBeforeNavigate = std::move(Handler); }
    void SetKeyHandler(TKeyHandler Handler) { FKeyHandler = std::move(Handler); }
    void SetWheelHandler(TWheelHandler Handler) { FWheelHandler = std::move(Handler); }
    void SetScrollBarsVisible(bool Visible);

    // The engine's widgets, for focus and for tests that play the person's input.
    QWebEngineView* View() const { return FView; }
    QWidget* InputWidget() const;
    // Requests of the shown page that the rules of a local view blocked since its last navigation.
    const QList<QUrl>& BlockedRequests() const { return FBlockedRequests; }

signals:
    void LoadStarted();
    void LoadProgress(int Percent);
    void LoadFinished(bool Ok);
    void UrlChanged(const QUrl& Url);
    void TitleChanged(const QString& Title);
    // A command or word title ("Command: Continue", "Word: ...") that the page set within
    // kUserActionWindowMs of an input of the person in the view. Titles that a page sets by
    // itself (while loading, or with no one at the keyboard) are never commands.
    void PageCommand(const QString& Title);
    // A navigation that the rules of a local view or the owner's handler turned down.
    void NavigationRefused(const QUrl& Url);
    // The page asked for a new window; none is ever made, the owner may navigate to the address.
    // Local views pass on only what their rules let through as a navigation.
    void NewWindowRequested(const QUrl& Url, bool UserInitiated);
    // The person asked for the context menu; the browser's own menu is never shown.
    void ContextMenuRequested(const QPoint& GlobalPos);
    void FindFinished(int ActiveMatch, int NumberOfMatches);
    void SelectionChanged();
    void RequestBlocked(const QUrl& Url);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    friend class TBrowserPage;

    // Called by the page for every navigation; answers whether it goes on.
    bool AcceptNavigation(const QUrl& Url, int Type, bool MainFrame);
    bool RecentUserInput() const;
    void WatchInputWidget(QObject* Widget);
    void OnLoadingChanged(const QWebEngineLoadingInfo& Info);
    void OnLoadStarted();
    void OnLoadFinished(bool Ok);
    void OnTitleChanged(const QString& Title);
    void BuildFindBar();
    void PlaceFindBar();
    bool WaitFrames(int Frames);

    TPageKind FKind;
    QWebEngineView* FView = nullptr;
    TBrowserPage* FPage = nullptr;
    TLocalPageGuard* FGuard = nullptr;
    QWidget* FFindBar = nullptr;
    QLineEdit* FFindEdit = nullptr;
    QLabel* FFindCount = nullptr;
    QPointer<QObject> FWatched;

    int FReadyState = kReadyUninitialized;
    bool FLoadOk = false;
    // Navigations the program asked for and the page has not yet reported.
    int FProgramNavigations = 0;
    QElapsedTimer FLastUserInput;
    QList<QUrl> FBlockedRequests;
    QList<QUrl> FRefusedLoads;

    TBeforeNavigate FBeforeNavigate;
    TKeyHandler FKeyHandler;
    TWheelHandler FWheelHandler;
};
