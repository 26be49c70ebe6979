// unitMain: the reader's main window -- the skinned frame round the page, the standard toolbar of
// the other layout, the options panel below; opening and closing the book, showing a chapter in
// the browser, the navigation commands, the keyboard map, the menus and the commands the page
// sends. Paging and the status displays are the paging controller's, the panel is its own unit;
// what the window computes is in unitMainLogic.
#pragma once

#include "common/unitStringList.h"
#include "reader/unitPageLayout.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class QToolButton;
class TBookObject;
class TBrowserView;
class TInstanceLock;
class TLcdDisplay;
class TOptionsPanel;
class TPagingController;
class TdlgSearch;
class TfrmBookmarks;
class TfrmTOC;
class TReadAloud;
struct TReadAloudHost;
class TTilePanel;
class TdlgTranslate;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Shows a message to the person; tests put their own in place of the message box.
    using TMessageSink = std::function<void(const QString& Text)>;
    // Runs the library manager; true when a book was chosen, its identifier then in "SelectedBook".
    using TBookChooser = std::function<bool()>;

    // The window's start: the lock, the caption, the layout, the controls from the settings.
    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // Number is a paragraph when ByParagraph is set, else a page. A call while another runs does
    // nothing, and so does a page before the first or after the last.
    void ShowPage(int Number, bool ShowTrail, bool ByParagraph);
    // Scrolls the paragraph to the top and makes it the current one; nothing when it is missing.
    void ScrollToParagraph(int Number);
    // Navigation is off while a page is being shown and without a book, on once a page is shown;
    // the commands follow it through UpdateActions.
    void DisableNavigation();
    void EnableNavigation();
    // The click of a bookmark item of popBookmarks; a tag of 1 or more is a paragraph to show.
    void BookmarkItemClick(int Tag);
    void AddVoiceLog(const QString& Text);
    // Stores the paragraph at the reading line into the book file and closes the book.
    void CloseBook();
    // Opens the book of "SelectedBook" on its saved paragraph, or shows the front page.
    void OpenSelectedBook();
    void UpdateTitle();
    // Writes the book's info, rewrites the style sheet and shows the same page and paragraph.
    void ApplyOptions();

    // The open book, or nullptr.
    TBookObject* Book() const { return FBook; }
    // The Current State "Current Page" of the open book; 0 without one.
    int CurrentPage() const;
    bool ShowingPage() const { return FShowingPage; }
    bool InstanceLockHeld() const;
    void SetMessageSink(TMessageSink Sink) { FMessageSink = std::move(Sink); }
    // The dialog a word of the page opens; without one the dictionary counts as missing.
    void SetTranslateDialog(TdlgTranslate* Dialog) { FTranslateDialog = Dialog; }
    // The collaborators the program hands the window; without them MyBooks and About do nothing.
    void SetBookChooser(TBookChooser Chooser) { FBookChooser = std::move(Chooser); }
    void SetAboutBox(QDialog* About) { FAbout = About; }
    TPagingController* Paging() const { return FPaging; }
    // Reading aloud and the "Voice" tab.
    TReadAloud* ReadAloud() const { return FReadAloud; }
    // The contents, bookmarks and search windows the program hands the reader; without them their
    // commands do nothing.
    void SetNavigationWindows(TfrmTOC* Contents, TfrmBookmarks* Bookmarks, TdlgSearch* Search);

    TBrowserView* Display = nullptr;
    TOptionsPanel* panOptions = nullptr;
    TLcdDisplay* lcdStatus = nullptr;
    TLcdDisplay* lcdClock = nullptr;
    TLcdDisplay* lcdProgress = nullptr;
    QMenu* popNavigate = nullptr;
    QMenu* popBookmarks = nullptr;
    QMenu* mnContext = nullptr;

signals:
    // The first show has opened the book and shown its displays; the program hides the splash here.
    void FormShown();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildActions();
    TReadAloudHost ReadAloudHost();
    void BuildFrame();
    void BuildToolbar();
    void BuildMenus();
    void ConnectHandlers();
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormActivate();
    QAction* MakeAction(const char* Name, const char* Caption, const char* Hint);
    QToolButton* SkinButton(QWidget* Parent, const char* Name, QAction* Action);
    QToolButton* SkinButton(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint);
    void ShowMessage(const QString& Text);
    // The enabled state of the commands and the navigation buttons from the navigation state; the
    // one place that switches them (the voice commands are the reading-aloud controller's).
    void UpdateActions();
    // The open book, handed to the paging controller and the options panel as well.
    void SetBook(TBookObject* Book);
    void ShowFrontPage();
    void ScrollByLine(bool Up);
    void PopupBelow(QMenu* Menu, QWidget* Anchor, bool Below, int Gap);
    bool DisplayKeyDown(const class QKeyEvent& Event);
    void DisplayPageCommand(const QString& Title);

    void actPrevExecute();
    void actNextExecute();
    void actOptionsExecute();
    void actToTopExecute();
    void actToBottomExecute();
    void actBooksExecute();
    void actTOCExecute();
    void actBookmarksExecute();
    void actAddBookmarkExecute();
    void actManageBookmarksExecute();
    void actFindExecute();
    void actShowHelpExecute();
    void actAboutExecute();
    void actCopyExecute();
    void actMininmizeExecute();
    void actRestoreExecute();
    void actSearchExecute();
    void btNavigateClick();

    std::unique_ptr<TInstanceLock> FLock;
    TPagingController* FPaging = nullptr;
    TReadAloud* FReadAloud = nullptr;
    TLayoutWidgets FLayout;
    TBookObject* FBook = nullptr;
    // Raised by every CloseBook, so a page load that outlives its book stops there.
    unsigned FBookGeneration = 0;
    // Pages shown so far; each showing's address carries it.
    unsigned FPageShowings = 0;
    TStringList FPageLines;
    bool FShowingPage = false;
    bool FNavigation = false;
    bool FShown = false;
    bool FBorderless = true;
    bool FClosed = false;
    TMessageSink FMessageSink;
    TfrmTOC* FContents = nullptr;
    TfrmBookmarks* FBookmarks = nullptr;
    TdlgSearch* FSearch = nullptr;
    TdlgTranslate* FTranslateDialog = nullptr;
    TBookChooser FBookChooser;
    QDialog* FAbout = nullptr;

    QWidget* panToolbar = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QWidget* panToolInfo = nullptr;
    QProgressBar* gaProgress = nullptr;
    QLabel* lbClock = nullptr;
    QWidget* panDisplay = nullptr;
    QWidget* panUpperBar = nullptr;
    QWidget* panTopLeft = nullptr;
    QWidget* panTopRight = nullptr;
    QWidget* panFrameBottom = nullptr;
    QWidget* panFrameRight = nullptr;
    QWidget* panFrameLeft = nullptr;
    TTilePanel* panMargin = nullptr;
    QWidget* Shadow = nullptr;
    QLabel* imMargin = nullptr;
    QWidget* panPageTrail = nullptr;
    QToolButton* btNavigate = nullptr;
    QToolButton* btNavigateTool = nullptr;
    QToolButton* btBookmarks = nullptr;
    QToolButton* btBookmarksTool = nullptr;
    QToolButton* btAutoScroll = nullptr;
    QToolButton* ToolButton11 = nullptr;
    QToolButton* btVoice = nullptr;
    QList<QToolButton*> FSkinButtons;

    QAction* actBooks = nullptr;
    QAction* actPrev = nullptr;
    QAction* actNext = nullptr;
    QAction* actOptions = nullptr;
    QAction* actPgUp = nullptr;
    QAction* actPgDn = nullptr;
    QAction* actAutoScroll = nullptr;
    QAction* actToTop = nullptr;
    QAction* actToBottom = nullptr;
    QAction* actTOC = nullptr;
    QAction* actBookmarks = nullptr;
    QAction* actManageBookmarks = nullptr;
    QAction* actAddBookmark = nullptr;
    QAction* actShowHelp = nullptr;
    QAction* actAbout = nullptr;
    QAction* actStartVoice = nullptr;
    QAction* actStopVoice = nullptr;
    QAction* actScrollUp = nullptr;
    QAction* actScrollDn = nullptr;
    QAction* actCopy = nullptr;
    QAction* actMininmize = nullptr;
    QAction* actRestore = nullptr;
    QAction* actExit = nullptr;
    QAction* actSearch = nullptr;
    QAction* actFind = nullptr;
};
