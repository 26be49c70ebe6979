/*
 * Runs the reader's main window: it opens the selected book, shows its pages in the browser view
 * and turns actions, keys and page titles into page changes. FormCreate builds and wires the
 * widgets, and the first show event leads to FormShow, which opens the book. Page changes go
 * through ShowPage, which writes the wrapped page to a file, has the browser load it and records
 * the position in the book. ShowPage lets events run while it waits, so FShowingPage turns away
 * nested calls and FBookGeneration reveals a book closed meanwhile. Navigation is switched off for
 * a load and on again once the page is there.
 */
#include "reader/unitMain.h"

#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"
#include "common/unitStdMessages.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "platform/unitBrowserFuncs.h"
#include "platform/unitLcdDisplay.h"
#include "platform/unitThreadTimer.h"
#include "platform/unitTilePanel.h"
#include "reader/unitBookmarks.h"
#include "reader/unitMainLogic.h"
#include "reader/unitOptionsPanel.h"
#include "reader/unitPaging.h"
#include "reader/unitSearch.h"
#include "reader/unitTOC.h"
#include "speech/unitReadAloud.h"
#include "render/unitBookNavigation.h"
#include "render/unitViewerFuncs.h"
#include "translate/unitTransForm.h"

#include <QAction>
#include <QApplication>
#include <QUrl>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWheelEvent>

#include <exception>

namespace {

const char* const kRussianHelpUrl = "https://velmora.example/ebook/help_rus.html";
const char* const kHelpFileName = "help.html";
// Status ticks FormShow lets pass before the splash goes, so the first page has its displays.
constexpr int kShowStatusTicks = 4;

QString Tr(const char* Text) { return TranslateText(Text); }

// Lets the events of the interface thread run until Signal has come Count times or the time is up.
template <typename TSender, typename TSignal>
void WaitSignals(TSender* Sender, TSignal Signal, int Count, int TimeoutMs)
{
    // The loop is the context object of both connections, so they end with it: neither the lambda,
    // which refers to the local seen, nor a late timeout can run after the return.
    QEventLoop loop;
    int seen = 0;
    QObject::connect(Sender, Signal, &loop, [&] {
        if (++seen >= Count)
            loop.quit();
    });
    QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TfrmMain::TfrmMain(QWidget* Parent)
    : QMainWindow(Parent, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmMain"));
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // closeEvent may have done this already. FClosed lets the shutdown run once, and a window
    // deleted without being closed still saves its book here.
    if (!FClosed)
        FormClose();
}

// The order matters: the build steps create the widgets, FLayout and the paging controller then
// take pointers to them, and the options panel and read-aloud need the controller. ConnectHandlers
// and DisableNavigation use all of these, so neither can move up.
void TfrmMain::FormCreate()
{
    if (!DataFolder.empty())
        FLock = std::make_unique<TInstanceLock>(DataFolder + kInstanceLockName);
    setWindowTitle(QStringLiteral("Velmora %1").arg(QString::fromLatin1(AppVersion)));
    QCoreApplication::processEvents();

    BuildActions();
    BuildToolbar();
    BuildFrame();
    BuildMenus();
    panOptions = new TOptionsPanel(this);
    panOptions->setObjectName(QStringLiteral("panOptions"));
    panOptions->hide();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("panClient"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(panToolbar);
    column->addWidget(panDisplay, 1);
    column->addWidget(panOptions);
    setCentralWidget(central);

    FLayout.panDisplay = panDisplay;
    FLayout.panToolbar = panToolbar;
    FLayout.panUpperBar = panUpperBar;
    FLayout.panFrameBottom = panFrameBottom;
    FLayout.panFrameLeft = panFrameLeft;
    FLayout.panFrameRight = panFrameRight;
    FLayout.panMargin = panMargin;
    FLayout.Shadow = Shadow;
    FLayout.Display = Display;
    FLayout.panPageTrail = panPageTrail;
    FLayout.btCloseOptions = panOptions->btCloseOptions;

    FPaging = new TPagingController(this);
    TPagingWidgets paging;
    paging.Display = Display;
    paging.panPageTrail = panPageTrail;
    paging.lcdProgress = lcdProgress;
    paging.lcdClock = lcdClock;
    paging.gaProgress = gaProgress;
    paging.lbClock = lbClock;
    paging.btAutoScroll = btAutoScroll;
    paging.ToolButton11 = ToolButton11;
    paging.actAutoScroll = actAutoScroll;
    paging.trScrollSpeed = panOptions->trScrollSpeed;
    paging.edScrollSpeed = panOptions->edScrollSpeed;
    FPaging->Setup(paging);
    panOptions->Setup(FLayout, FPaging);
    FReadAloud = new TReadAloud(panOptions->tabVoice, actStartVoice, actStopVoice, btVoice, ReadAloudHost(), this);

    ConnectHandlers();
    LayoutPage(FLayout);
    DisableNavigation();

    panOptions->LoadStartSettings();
    UpdateTitle();

    // Speech: the voice of the settings selected, then the default voice shown.
    ForceDirectories(DataFolder + "temp/");
    FReadAloud->SetFolders(QString::fromStdString(DataFolder + kVoiceFolderName),
        QString::fromStdString(DataFolder + "temp/speech.wav"));
    FReadAloud->cmbEnginesChange();
    FReadAloud->btDownloadVoiceClick();
    // The read-aloud host's ChangeEvents callback answers from this flag, so it says no while the
    // default voice is being selected. The flag must be switched on again afterwards, or later
    // changes by the user would look the same.
    panOptions->SetChangeEvents(false);
    FReadAloud->SelectDefaultVoice();
    panOptions->SetChangeEvents(true);
}

// The callbacks read FBook, Display and the paging controller when they are called, not now, so
// they follow a change of book. Book answers null between books, and the window must outlive the
// callbacks.
TReadAloudHost TfrmMain::ReadAloudHost()
{
    TReadAloudHost host;
    host.Book = [this] { return FBook; };
    host.DocumentReady = [this] { return Display->ReadyState() == kReadyComplete && Display->LoadSucceeded(); };
    host.AutoScrolling = [this] { return FPaging->AutoScrolling(); };
    host.ChangeEvents = [this] { return panOptions->ChangeEvents(); };
    host.HidePageTrail = [this] { FPaging->HidePageTrail(); };
    host.ShowParagraphPage = [this](int Paragraph) { ShowPage(Paragraph, false, true); };
    host.ScrollToParagraph = [this](int Paragraph) { ScrollToParagraph(Paragraph); };
    host.MarkParagraph = [this](int Paragraph) {
        // The spoken paragraph carries a class of the page's style sheet.
        Display->Evaluate(MarkSpokenParagraphScript(Paragraph));
    };
    host.MarkWord = [this](int Paragraph, int Start, int Length, const QString& Word) {
        // Words come several a second while the loop waits: no wait on the page for them.
        Display->RunScript(MarkSpokenWordScript(Paragraph, Start, Length, Word));
    };
    host.AddVoiceLog = [this](const QString& Text) { AddVoiceLog(Text); };
    return host;
}

void TfrmMain::ConnectHandlers()
{
    connect(actPrev, &QAction::triggered, this, &TfrmMain::actPrevExecute);
    connect(actNext, &QAction::triggered, this, &TfrmMain::actNextExecute);
    connect(actOptions, &QAction::triggered, this, &TfrmMain::actOptionsExecute);
    connect(actPgDn, &QAction::triggered, FPaging, &TPagingController::actPgDnExecute);
    connect(actPgUp, &QAction::triggered, FPaging, &TPagingController::actPgUpExecute);
    connect(actAutoScroll, &QAction::triggered, FPaging, &TPagingController::actAutoScrollExecute);
    connect(actToTop, &QAction::triggered, this, &TfrmMain::actToTopExecute);
    connect(actToBottom, &QAction::triggered, this, &TfrmMain::actToBottomExecute);
    connect(actBooks, &QAction::triggered, this, &TfrmMain::actBooksExecute);
    connect(actTOC, &QAction::triggered, this, &TfrmMain::actTOCExecute);
    connect(actBookmarks, &QAction::triggered, this, &TfrmMain::actBookmarksExecute);
    connect(actAddBookmark, &QAction::triggered, this, &TfrmMain::actAddBookmarkExecute);
    connect(actManageBookmarks, &QAction::triggered, this, &TfrmMain::actManageBookmarksExecute);
    connect(actFind, &QAction::triggered, this, &TfrmMain::actFindExecute);
    connect(actShowHelp, &QAction::triggered, this, &TfrmMain::actShowHelpExecute);
    connect(actAbout, &QAction::triggered, this, &TfrmMain::actAboutExecute);
    connect(actScrollUp, &QAction::triggered, this, [this] { ScrollByLine(true); });
    connect(actScrollDn, &QAction::triggered, this, [this] { ScrollByLine(false); });
    connect(actCopy, &QAction::triggered, this, &TfrmMain::actCopyExecute);
    connect(actMininmize, &QAction::triggered, this, &TfrmMain::actMininmizeExecute);
    connect(actRestore, &QAction::triggered, this, &TfrmMain::actRestoreExecute);
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(actSearch, &QAction::triggered, this, &TfrmMain::actSearchExecute);
    connect(btNavigate, &QToolButton::clicked, this, &TfrmMain::btNavigateClick);
    connect(btNavigateTool, &QToolButton::clicked, this, &TfrmMain::btNavigateClick);

    connect(FPaging, &TPagingController::NextChapterRequested, actNext, &QAction::trigger);
    connect(FPaging, &TPagingController::ReloadPageRequested, this, [this] {
        if (!FBook)
            return;
        // By paragraph, so the trail is measured after the scroll to it, not before.
        const int paragraph = FBook->CurrentParagraph();
        if (paragraph >= 1)
            ShowPage(paragraph, true, true);
        else
            ShowPage(CurrentPage(), true, false);
    });
    connect(panOptions, &TOptionsPanel::ApplyOptionsRequested, this, &TfrmMain::ApplyOptions);
    // Closing goes through the action so that its check mark flips and actOptionsExecute finds it
    // unchecked. Hiding the panel directly would leave the action checked, and the next click
    // would only hide it again.
    connect(panOptions, &TOptionsPanel::CloseRequested, actOptions, &QAction::trigger);

    connect(Display, &TBrowserView::PageCommand, this, &TfrmMain::DisplayPageCommand);
    connect(Display, &TBrowserView::ContextMenuRequested, this,
        [this](const QPoint& GlobalPos) { mnContext->popup(GlobalPos); });
    Display->SetKeyHandler([this](const QKeyEvent& Event) { return DisplayKeyDown(Event); });
    Display->SetWheelHandler([this](const QWheelEvent& Event) {
        if (!FBook || !Display->LoadSucceeded())
            return false;
        // A positive vertical delta means the wheel was turned away from the user, which moves
        // towards the top. Only the sign counts: deltas of 120 and 15 both scroll by one line
        // step.
        ScrollByLine(Event.angleDelta().y() > 0);
        return true;
    });
}

void TfrmMain::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    if (FShown)
        return;
    // Show events come again when the window is hidden and shown, as actRestoreExecute causes, and
    // the book must not be reopened for them.
    FShown = true;
    // Out of the show event: opening the book waits for the browser.
    QTimer::singleShot(0, this, &TfrmMain::FormShow);
}

void TfrmMain::FormShow()
{
    OpenSelectedBook();
    FPaging->RequestDeferredTrail();
    // A disabled timer would send no ticks, so there is no wait then. Otherwise the wait ends
    // after 4 ticks or 4 * 10 = 40 status intervals, so a stalled timer cannot hold back FormShown
    // for good.
    if (FPaging->tmStatus()->Enabled())
        WaitSignals(FPaging->tmStatus(), &TThreadTimer::Timer, kShowStatusTicks, kShowStatusTicks * kStatusInterval * 10);
    emit FormShown();
}

void TfrmMain::closeEvent(QCloseEvent* Event)
{
    if (!FClosed)
        FormClose();
    Event->accept();
}

void TfrmMain::FormClose()
{
    // Set first, so a close event arriving during the steps below does not start the shutdown
    // again. CloseBook comes last and still needs the display, from which it reads the reading
    // position.
    FClosed = true;
    FReadAloud->Shutdown();
    DisableNavigation();
    FPaging->tmScroll()->SetEnabled(false);
    hide();
    CloseBook();
}

void TfrmMain::changeEvent(QEvent* Event)
{
    QMainWindow::changeEvent(Event);
    // The event comes on losing activation too, hence the second test. FormActivate processes
    // events, so it is put off until this handler has returned.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, &TfrmMain::FormActivate);
}

void TfrmMain::FormActivate()
{
    QCoreApplication::processEvents();
    Display->setFocus(Qt::ActiveWindowFocusReason);
    if (QWidget* input = Display->InputWidget())
        input->setFocus(Qt::ActiveWindowFocusReason);
    QCoreApplication::processEvents();
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == panMargin && Event->type() == QEvent::Resize) {
        LayoutPage(FLayout);
        return false;
    }
    if (Watched == Display && Event->type() == QEvent::Resize) {
        FPaging->ViewResized();
        return false;
    }
    if (Watched == panDisplay && Event->type() == QEvent::Resize) {
        // The trail goes with a resize and comes back once the page has laid out at its new size.
        FPaging->ViewResized();
        return false;
    }
    auto* button = qobject_cast<QToolButton*>(Watched);
    if (button && FSkinButtons.contains(button)) {
        switch (Event->type()) {
        // The lime caption under the mouse is the style's; "lit" is the auto-scroll state.
        case QEvent::Enter:
            // The tooltip borrows the line that holds the book title; leaving the button or
            // releasing the mouse gives it back through UpdateTitle.
            lcdStatus->SetLine(0, button->toolTip());
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonRelease:
            UpdateTitle();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

int TfrmMain::CurrentPage() const { return FBook ? FBook->CurrentPage() : 0; }

// False also when FormCreate found DataFolder empty and made no lock.
bool TfrmMain::InstanceLockHeld() const { return FLock && FLock->Held(); }

void TfrmMain::ShowMessage(const QString& Text)
{
    if (FMessageSink)
        FMessageSink(Text);
    else
        ShowInformation(Text.toStdString());
}

// The window, the paging controller and the options panel must point at the same book, so a change
// of book goes through here rather than assigning FBook alone.
void TfrmMain::SetBook(TBookObject* Book)
{
    FBook = Book;
    FPaging->SetBook(Book);
    panOptions->SetBook(Book);
}

void TfrmMain::ShowFrontPage()
{
    Display->NavigateAndWait(QString::fromStdString(FrontPageFile()));
}

void TfrmMain::OpenSelectedBook()
{
    // The old book is closed first, which saves its position, even if the new one then fails to
    // open.
    CloseBook();
    TBookObject* book = Library && Options ? Library->FindBookById(Options->GetValue("SelectedBook")) : nullptr;
    // A non-zero answer means failure: the book is closed again and treated as if none were
    // selected, which leads to the front page.
    if (book && book->Open() != 0) {
        book->Close();
        book = nullptr;
    }
    if (!book) {
        ShowFrontPage();
        UpdateTitle();
        return;
    }
    SetBook(book);
    const TOptionsList* paragraphs = book->Info.FindSection("Paragraph First Line");
    FPaging->SetParagraphCount(paragraphs ? paragraphs->Count() : 0);
    // A failure to make the style sheet is reported, but the book is shown all the same.
    try {
        MakePageStyle();
    } catch (const std::exception& Error) {
        ShowMessage(QString::fromStdString(ToUtf8(Error.what(), AnsiCodePage())));
    }
    const int paragraph = book->CurrentParagraph();
    // A negative paragraph means no position is recorded, so page 1 is shown from its top. With 57
    // recorded, the page holding paragraph 57 is loaded and scrolled to it.
    if (paragraph < 0) {
        ShowPage(1, true, false);
    } else {
        ShowPage(paragraph, true, true);
        QCoreApplication::processEvents();
    }
    UpdateTitle();
    if (panOptions->isVisible())
        panOptions->LoadOptionsPanel();
}

void TfrmMain::CloseBook()
{
    if (!FBook)
        return;
    // A page still loading shows no reading line yet; the position then stays as last recorded.
    const bool pageShown = !FShowingPage && Display->ReadyState() == kReadyComplete && Display->LoadSucceeded();
    // Nor does one still to be scrolled to the paragraph it was opened on.
    const int paragraph = pageShown && FPaging->PendingParagraph() <= 0 ? FPaging->ParagraphAtReadingLine() : -1;
    if (paragraph >= 1)
        FBook->SetCurrentParagraph(paragraph);
    // Comes after the position is set, so that the position is saved with the rest, and before the
    // book is closed.
    FBook->SaveInfo();
    DisableNavigation();
    FBook->Close();
    // Tells a ShowPage still waiting further up the stack that its book is gone. The pointer alone
    // would not do: reopening the same book object makes it compare equal again.
    ++FBookGeneration;
    SetBook(nullptr);
    FPaging->SetParagraphCount(0);
    FPaging->SetPendingParagraph(-1);
}

// Number is a page, or a paragraph when ByParagraph is set. A number that leads to no page returns
// before anything is touched, so the current page stays and navigation remains as it was. A call
// made while another page is loading is dropped, not queued.
void TfrmMain::ShowPage(int Number, bool ShowTrail, bool ByParagraph)
{
    if (FShowingPage || !FBook)
        return;
    // The early returns before the load ends must clear this flag, or no page could be shown
    // again.
    FShowingPage = true;
    TBookObject* book = FBook;
    const unsigned generation = FBookGeneration;
    int page = Number;
    FPageLines.Clear();
    bool found = false;
    if (ByParagraph) {
        // page goes in as the paragraph number and comes back as the number of its page, while
        // Number keeps the paragraph. For paragraph 57 on page 3, page ends as 3, which
        // SetCurrentPage needs below.
        found = Number >= 1 && book->GetPageOfParagraph(page, &FPageLines);
    } else {
        found = Number >= 1 && Number <= book->PageCount() && book->GetPage(Number, &FPageLines);
    }
    if (!found) {
        FShowingPage = false;
        return;
    }

    DisableNavigation();
    try {
        // Navigation has just been paused, so the page is wrapped by whether auto-scroll was on
        // before, not by whether it runs now.
        WrapPage(FPageLines, *book, FPaging->AutoScrollWasOn());
        FPageLines.SaveToFile(TemplatesFolder() + kPageFileName);
    } catch (const std::exception& Error) {
        FShowingPage = false;
        Display->Navigate(QStringLiteral("about:blank"));
        ShowMessage(QString::fromStdString(ToUtf8(Error.what(), AnsiCodePage())));
        return;
    }
    FPaging->ResetEndMarker();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Every page is the same file: the browser would bring a page it loads again back to the
    // offset it had, so each showing gets an address of its own.
    QUrl address = QUrl::fromLocalFile(QString::fromStdString(TemplatesFolder() + kPageFileName));
    address.setQuery(QStringLiteral("shown=%1").arg(++FPageShowings));
    // Until the loaded page is scrolled to the paragraph, its top is no reading position: neither
    // a status tick nor a close in the events below may record it, and the paragraph asked for is
    // the position kept meanwhile.
    FPaging->SetPendingParagraph(ByParagraph ? Number : -1);
    if (ByParagraph)
        book->SetCurrentParagraph(Number);
    Display->Navigate(address);
    const bool ready = Display->WaitReady();
    // Cleared before the events below are processed, so a page request among them is not dropped.
    FShowingPage = false;
    QCoreApplication::processEvents();
    // Restored ahead of the checks, since each of them can return. Qt stacks override cursors, so
    // one left behind would keep the wait cursor on the whole program.
    QApplication::restoreOverrideCursor();
    // The book was closed while the page loaded (the window closed meanwhile).
    if (FBook != book || FBookGeneration != generation)
        return;
    if (!ready || !Display->LoadSucceeded()) {
        FPaging->SetPendingParagraph(-1);
        Display->Navigate(QStringLiteral("about:blank"));
        return;
    }

    book->SetCurrentPage(page);
    // A page shown by number starts at its top (the top margin, while auto-scrolling).
    if (!ByParagraph)
        Display->Evaluate(QStringLiteral("window.scrollTo(0, 0); true"));
    // A page shown by number starts at its top, so its first paragraph stands for the reading
    // position.
    const int shownParagraph = ByParagraph ? Number : book->FirstParagraphOfPage(page);
    FPaging->ShowReadingPosition(page, shownParagraph);
    EnableNavigation();
    QCoreApplication::processEvents();
    // Tested again because the events just processed may have closed the book, too.
    if (FBook != book)
        return;
    if (ByParagraph) {
        // Once loaded, the page is scrolled here; a status tick may have done it already.
        if (Display->ReadyState() == kReadyComplete) {
            Display->ScrollIntoView(QStringLiteral("par%1").arg(Number));
            FPaging->SetPendingParagraph(-1);
        }
        // Recorded a second time because the events run since the first call may have moved the
        // position.
        book->SetCurrentParagraph(Number);
    }
    if (ShowTrail && !FPaging->AutoScrolling())
        FPaging->ShowPageTrail();
    else
        FPaging->HidePageTrail();
}

// Works within the page on display and loads no other. Paragraph 57 is looked up as the element
// "par57", and the book's position changes only if the scroll succeeds.
void TfrmMain::ScrollToParagraph(int Number)
{
    if (!FBook || Display->ReadyState() != kReadyComplete)
        return;
    if (Display->ScrollIntoView(QStringLiteral("par%1").arg(Number)))
        FBook->SetCurrentParagraph(Number);
}

void TfrmMain::DisableNavigation()
{
    // Every navigation stops reading aloud.
    if (FReadAloud && actStopVoice->isEnabled())
        actStopVoice->trigger();
    FPaging->PauseForNavigation();
    FNavigation = false;
    UpdateActions();
}

void TfrmMain::EnableNavigation()
{
    FNavigation = true;
    // The actions are enabled before paging resumes, because a disabled QAction ignores trigger().
    UpdateActions();
    FPaging->ResumeAfterNavigation();
}

void TfrmMain::UpdateActions()
{
    // Opening a book, help, about, minimise, restore and exit are left out, so they keep working
    // when no page is shown. Keys are held back by this as well, since DisplayKeyDown triggers the
    // same actions.
    for (QAction* action : { actNext, actPrev, actOptions, actPgUp, actPgDn, actAutoScroll, actToTop,
             actToBottom, actTOC, actBookmarks, actManageBookmarks, actAddBookmark, actScrollUp, actScrollDn,
             actCopy, actSearch, actFind })
        action->setEnabled(FNavigation);
    btNavigate->setEnabled(FNavigation);
    btNavigateTool->setEnabled(FNavigation);
}

void TfrmMain::BookmarkItemClick(int Tag)
{
    if (Tag >= 1)
        ShowPage(Tag, true, true);
}

void TfrmMain::AddVoiceLog(const QString& Text) { panOptions->AddVoiceLog(Text); }

void TfrmMain::UpdateTitle()
{
    lcdStatus->SetLine(0, FBook ? BookTitleText(*FBook) : Tr("Click \"MyBooks\" to open a book"));
}

void TfrmMain::ApplyOptions()
{
    if (!FBook)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FBook->SaveInfo();
    try {
        MakePageStyle();
    } catch (const std::exception& Error) {
        ShowMessage(QString::fromStdString(ToUtf8(Error.what(), AnsiCodePage())));
    }
    // Noted before ShowPage, which shows the page by number from its top; the scroll afterwards
    // returns the reader to the paragraph. If the book is closed during the load,
    // ScrollToParagraph does nothing.
    const int paragraph = FBook->CurrentParagraph();
    ShowPage(CurrentPage(), false, false);
    ScrollToParagraph(paragraph);
    QApplication::restoreOverrideCursor();
}

// No range test is needed here: on page 1 this asks for page 0, and on the last of 12 pages
// actNextExecute asks for 13. ShowPage finds neither and leaves the page as it is.
void TfrmMain::actPrevExecute() { ShowPage(CurrentPage() - 1, true, false); }

void TfrmMain::actNextExecute() { ShowPage(CurrentPage() + 1, true, false); }

void TfrmMain::actOptionsExecute()
{
    // Qt flips the check mark before it emits triggered, so checked here means the panel is to be
    // opened.
    if (actOptions->isChecked()) {
        FPaging->HidePageTrail();
        panOptions->show();
        panOptions->LoadOptionsPanel();
    } else {
        panOptions->hide();
    }
    LayoutPage(FLayout);
    FPaging->ViewResized();
}

void TfrmMain::actToTopExecute()
{
    if (!FBook)
        return;
    const int first = FBook->FirstParagraphOfPage(CurrentPage());
    ShowPage(ToTopTarget(first, FPaging->ParagraphAtReadingLine()), true, true);
}

void TfrmMain::actToBottomExecute()
{
    if (!FBook)
        return;
    const int last = FBook->LastParagraphOfPage(CurrentPage());
    ShowPage(ToBottomTarget(last, FPaging->ParagraphAtReadingLine()), true, true);
}

void TfrmMain::actBooksExecute()
{
    if (actStopVoice->isEnabled())
        actStopVoice->trigger();
    // The chooser answers only yes or no. OpenSelectedBook reads the choice from the
    // "SelectedBook" option, so the chooser must have stored it before returning true; a no leaves
    // the open book alone.
    if (FBookChooser && FBookChooser())
        OpenSelectedBook();
}

void TfrmMain::actTOCExecute()
{
    if (!FBook || !FContents)
        return;
    // The contents page is built anew at each opening, so it belongs to the book now open; if that
    // fails, the window is not shown.
    try {
        BuildContentsPage(*FBook);
    } catch (const std::exception& Error) {
        ShowMessage(QString::fromStdString(ToUtf8(Error.what(), AnsiCodePage())));
        return;
    }
    FContents->ShowContents();
}

void TfrmMain::actBookmarksExecute()
{
    if (!FBook)
        return;
    if (FBookmarks) {
        // Filled just before it pops up, so bookmarks added or deleted since the last time are
        // right. The book must be set first, as the filling reads it.
        FBookmarks->Book = FBook;
        FBookmarks->FillBookmarksMenu(popBookmarks);
    }
    const bool professional = panToolbar->isVisible();
    PopupBelow(popBookmarks, professional ? static_cast<QWidget*>(btBookmarksTool) : btBookmarks, professional, 0);
}

void TfrmMain::actManageBookmarksExecute()
{
    // A missing book or window gives -1, the same as a cancelled dialog, so the one test below
    // covers all three.
    const int paragraph = FBook && FBookmarks ? FBookmarks->Execute(FBook) : -1;
    if (paragraph >= 1)
        ShowPage(paragraph, true, true);
}

void TfrmMain::actFindExecute()
{
    const int paragraph = FBook && FSearch ? FSearch->Execute(FBook) : -1;
    if (paragraph >= 1)
        ShowPage(paragraph, true, true);
}

// Each of the three may be null; the handlers that open them test for it.
void TfrmMain::SetNavigationWindows(TfrmTOC* Contents, TfrmBookmarks* Bookmarks, TdlgSearch* Search)
{
    FContents = Contents;
    FBookmarks = Bookmarks;
    FSearch = Search;
}

void TfrmMain::btNavigateClick()
{
    const bool professional = panToolbar->isVisible();
    PopupBelow(popNavigate, professional ? static_cast<QWidget*>(btNavigateTool) : btNavigate, true, professional ? 0 : 2);
}

void TfrmMain::PopupBelow(QMenu* Menu, QWidget* Anchor, bool Below, int Gap)
{
    if (Below) {
        Menu->popup(Anchor->mapToGlobal(QPoint(0, Anchor->height() + Gap)));
        return;
    }
    // Above the bottom bar the menu must end where the bar begins: with the bar's top at 700 and a
    // menu 180 high, it opens at 520. The size hint is used because a menu not yet shown has no
    // final size. Anchor's x is taken as an offset within the bar.
    const QPoint top = panFrameBottom->mapToGlobal(QPoint(Anchor->x(), 0));
    Menu->popup(QPoint(top.x(), top.y() - Menu->sizeHint().height()));
}

void TfrmMain::actAddBookmarkExecute()
{
    // A second add on the same paragraph replaces its bookmark with the paragraph's text again.
    if (FBook)
        AddBookmark(*FBook, FBook->CurrentParagraph());
}

void TfrmMain::actShowHelpExecute()
{
    // Without a desktop program for pages (no xdg-open, no browser) the shell opens nothing and
    // says nothing; the reader then says where the help is.
    const std::string helpFile = ProgramFolder + "data/" + kHelpFileName;
    if (Options && Options->GetValue("System Language") == "Russian") {
        const std::string address = Options->GetValue("Russian Help URL");
        const std::string shown = address.empty() ? kRussianHelpUrl : address;
        if (!OpenDocument(shown))
            ShowMessage(Tr("No program is installed to open the help. The help is at:") + "\n"
                + QString::fromStdString(shown) + "\n" + QString::fromStdString(helpFile));
    } else if (!OpenDocument(helpFile, "", ProgramFolder, kShowNormal)) {
        ShowMessage(Tr("No program is installed to open the help. The help is at:") + "\n"
            + QString::fromStdString(helpFile));
    }
}

void TfrmMain::actAboutExecute()
{
    if (FAbout)
        FAbout->exec();
}

void TfrmMain::actCopyExecute() { Display->Copy(); }

void TfrmMain::actMininmizeExecute() { showMinimized(); }

void TfrmMain::actRestoreExecute()
{
    // Changing a window flag hides the window in Qt, so the flag is set first and each branch then
    // shows the window again.
    if (FBorderless) {
        FBorderless = false;
        setWindowFlag(Qt::FramelessWindowHint, false);
        showNormal();
        resize(640, 480);
    } else {
        FBorderless = true;
        setWindowFlag(Qt::FramelessWindowHint, true);
        showMaximized();
    }
}

void TfrmMain::actSearchExecute()
{
    FPaging->HidePageTrail();
    Display->ShowFindBar();
}

void TfrmMain::ScrollByLine(bool Up)
{
    if (!FBook || !Display->LoadSucceeded())
        return;
    FPaging->HidePageTrail();
    // Worked out at each call, so a changed font size counts at once; 22 stands in when the
    // setting is missing.
    const int step = LineScrollPixels(Settings().GetInt("Font Size", 22));
    Display->ScrollBy(0, Up ? -step : step);
}

// Most commands go through their actions, so a disabled action makes its key do nothing. The speed
// steps call the paging controller directly and are not held back that way. The answer is
// KeyCommand's Handled, whatever the command itself achieved.
bool TfrmMain::DisplayKeyDown(const QKeyEvent& Event)
{
    const Qt::KeyboardModifiers modifiers = Event.modifiers();
    const TKeyAnswer answer = KeyCommand(Event.key(), modifiers.testFlag(Qt::ControlModifier),
        modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::KeypadModifier));
    switch (answer.Command) {
    case TReaderCommand::rcPgDn: actPgDn->trigger(); break;
    case TReaderCommand::rcPgUp: actPgUp->trigger(); break;
    case TReaderCommand::rcPrev: actPrev->trigger(); break;
    case TReaderCommand::rcNext: actNext->trigger(); break;
    case TReaderCommand::rcScrollUp: actScrollUp->trigger(); break;
    case TReaderCommand::rcScrollDn: actScrollDn->trigger(); break;
    case TReaderCommand::rcAutoScroll: actAutoScroll->trigger(); break;
    case TReaderCommand::rcSearch: actSearch->trigger(); break;
    case TReaderCommand::rcBooks: actBooks->trigger(); break;
    case TReaderCommand::rcFind: actFind->trigger(); break;
    case TReaderCommand::rcSpeedUp: FPaging->StepScrollSpeed(1); break;
    case TReaderCommand::rcSpeedDown: FPaging->StepScrollSpeed(-1); break;
    case TReaderCommand::rcAbout: actAbout->trigger(); break;
    case TReaderCommand::rcHelp: actShowHelp->trigger(); break;
    case TReaderCommand::rcSpeak: FReadAloud->btSpeak->click(); break;
    case TReaderCommand::rcCopy: actCopy->trigger(); break;
    case TReaderCommand::rcNone: break;
    }
    return answer.Handled;
}

// The page talks to the reader through its title, and titles of neither kind are ignored. Continue
// goes through actNext, so it has no effect while navigation is off.
void TfrmMain::DisplayPageCommand(const QString& Title)
{
    const TTitleCommand command = ParsePageTitle(Title);
    if (command.Kind == TTitleCommand::tcContinue) {
        actNext->trigger();
    } else if (command.Kind == TTitleCommand::tcWord) {
        if (!DictionaryPresent || !FTranslateDialog) {
            ShowMessage(Tr("Dictionary not found"));
            return;
        }
        FTranslateDialog->ShowFor(command.Word);
        // Reached only when the word was passed on; without a dictionary the selection stays as it
        // was.
        Display->ClearSelection();
    }
}
