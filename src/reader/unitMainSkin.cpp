// The reader window's widgets: its commands, the skinned frame with its buttons and displays, the
// standard toolbar of the professional layout and the three pop-up menus.
#include "reader/unitMain.h"

#include "platform/unitBrowser.h"
#include "platform/unitLcdDisplay.h"
#include "platform/unitTilePanel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The rules for hover, disabled and lit have equal weight in a style sheet, so the later one wins:
// the lit rule has to stay last to override the other two. "lit" is a dynamic property, which Qt
// evaluates when it polishes the widget, so code that changes it must have the button polished
// again. ":checked" needs no such step.
const char* const kSkinStyle
    = "QToolButton { color: rgb(0, 116, 125); background: transparent; border: none;"
      " padding: 3px 8px; font-weight: bold; }"
      "QToolButton:hover { color: lime; }"
      "QToolButton:disabled { color: rgb(0, 72, 80); }"
      // A lit button (auto-scroll running) keeps its lit look whatever the mouse does.
      "QToolButton[lit=\"true\"], QToolButton:checked { color: lime; background: rgba(0, 255, 0, 36);"
      " border: 1px solid rgb(0, 200, 0); border-radius: 3px; }";
// Bare declarations without a selector. The panels below wrap them in "#name { }", because a bare
// background set on a panel would spread to its buttons and displays too.
const char* const kFrameStyle = "background: rgb(0, 62, 86);";

} // namespace

// The window owns the action as its parent. Nothing is connected here, so a new action does
// nothing until its triggered signal gets a handler.
QAction* TfrmMain::MakeAction(const char* Name, const char* Caption, const char* Hint)
{
    auto* action = new QAction(QString::fromUtf8(Caption), this);
    action->setObjectName(QLatin1String(Name));
    // With no hint set, QAction falls back to its own text as the tooltip, so actToTop shows "To
    // the top of the chapter".
    if (Hint && *Hint)
        action->setToolTip(QString::fromUtf8(Hint));
    return action;
}

// Has to run before BuildToolbar, BuildFrame and BuildMenus: they hand these pointers to buttons
// and menus, and the pointers are nullptr until now.
void TfrmMain::BuildActions()
{
    actBooks = MakeAction("actBooks", "MyBooks", "Browse Books");
    actPrev = MakeAction("actPrev", "Prev Chapter", "Prev Chapter");
    actNext = MakeAction("actNext", "Next Chapter", "Next Chapter");
    actOptions = MakeAction("actOptions", "&Options", "Options");
    // Checkable, so the buttons that carry this action turn checked with it, and the skinned one
    // then takes the lit look of the ":checked" rule.
    actOptions->setCheckable(true);
    actPgUp = MakeAction("actPgUp", "PgUp", "Page Up");
    actPgDn = MakeAction("actPgDn", "PgDn", "Page Down ( Space )");
    actAutoScroll = MakeAction("actAutoScroll", "Auto scroll", "Scroll text automatically (Insert)");
    // Checked while auto-scrolling, so the toolbar's button stays pressed and the skin's lit.
    actAutoScroll->setCheckable(true);
    actToTop = MakeAction("actToTop", "To the top of the chapter", "");
    actToBottom = MakeAction("actToBottom", "To the bottom of the chapter", "");
    actTOC = MakeAction("actTOC", "Show &TOC", "Table of contents");
    actBookmarks = MakeAction("actBookmarks", "Bookmarks", "User Bookmarks");
    actManageBookmarks = MakeAction("actManageBookmarks", "&Organize Bookmarks", "View/Organize Bookmarks");
    actAddBookmark = MakeAction("actAddBookmark", "&Add Bookmark", "Toggle Bookmark");
    actShowHelp = MakeAction("actShowHelp", "Help", "Show Help");
    // The one key bound to an action here; KeyCommand maps the others. Shift+F1 is a different
    // sequence and does not trigger it, which leaves that key to the keyboard map.
    actShowHelp->setShortcut(QKeySequence(Qt::Key_F1));
    actShowHelp->setShortcutContext(Qt::WindowShortcut);
    actAbout = MakeAction("actAbout", "About", "About Velmora");
    actStartVoice = MakeAction("actStartVoice", "Read Aloud", "");
    actStopVoice = MakeAction("actStopVoice", "Stop Reading", "");
    actScrollUp = MakeAction("actScrollUp", "Scroll Up", "Scroll Up");
    actScrollDn = MakeAction("actScrollDn", "Scroll Down", "Scroll Down");
    actCopy = MakeAction("actCopy", "Copy", "Copy To ClipBoard");
    actMininmize = MakeAction("actMininmize", "Minimize", "Minimize");
    actRestore = MakeAction("actRestore", "Restore", "Restore");
    actExit = MakeAction("actExit", "Exit", "Exit Velmora");
    actSearch = MakeAction("actSearch", "Search in the chapter", "");
    actFind = MakeAction("actFind", "Find", "");
    // Their windows are not part of the program yet: the commands stay in place, switched off.
    for (QAction* waiting : { actStartVoice, actStopVoice })
        waiting->setEnabled(false);
    // Having the window as parent is not enough for a shortcut: Qt honours it only for an action
    // added to a widget. Added to the window itself, actShowHelp answers F1 even while the toolbar
    // that also holds it is hidden.
    addActions({ actBooks, actPrev, actNext, actOptions, actPgUp, actPgDn, actAutoScroll, actToTop,
        actToBottom, actTOC, actBookmarks, actManageBookmarks, actAddBookmark, actShowHelp, actAbout,
        actStartVoice, actStopVoice, actScrollUp, actScrollDn, actCopy, actMininmize, actRestore,
        actExit, actSearch, actFind });
}

// The button takes its caption, tooltip, enabled and checked state from the action and triggers it
// when clicked, so switching the action switches the button. The caller still has to put the
// button into a layout.
QToolButton* TfrmMain::SkinButton(QWidget* Parent, const char* Name, QAction* Action)
{
    auto* button = new QToolButton(Parent);
    button->setObjectName(QLatin1String(Name));
    button->setDefaultAction(Action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    // The window's eventFilter now sees the button's events before the button does.
    button->installEventFilter(this);
    // The list holds plain pointers; Parent owns the button, so an entry must not be used after
    // its panel is deleted.
    FSkinButtons << button;
    return button;
}

// For a button without an action. No command's state reaches it: its click must be connected, and
// its enabled state set, on the button itself.
QToolButton* TfrmMain::SkinButton(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint)
{
    auto* button = new QToolButton(Parent);
    button->setObjectName(QLatin1String(Name));
    button->setText(Caption);
    button->setToolTip(Hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->installEventFilter(this);
    FSkinButtons << button;
    return button;
}

// Builds the standard toolbar as one panel, so that showing or hiding panToolbar takes both bars,
// the progress bar and the clock with it. Its buttons share their actions with the skinned frame
// and therefore follow the same enabled and checked states.
void TfrmMain::BuildToolbar()
{
    panToolbar = new QWidget(this);
    panToolbar->setObjectName(QStringLiteral("panToolbar"));
    auto* row = new QHBoxLayout(panToolbar);
    row->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(panToolbar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->addAction(actBooks);
    ToolBar1->addAction(actOptions);
    ToolBar1->addAction(actTOC);
    // For addAction the toolbar makes a button of its own; this one is made by hand so that the
    // window keeps a pointer to it.
    btBookmarksTool = new QToolButton(ToolBar1);
    btBookmarksTool->setObjectName(QStringLiteral("btBookmarksTool"));
    btBookmarksTool->setDefaultAction(actBookmarks);
    ToolBar1->addWidget(btBookmarksTool);
    ToolBar1->addAction(actPrev);
    ToolBar1->addAction(actNext);
    // Carries no action, so like btNavigate it has to be enabled and connected separately.
    btNavigateTool = new QToolButton(ToolBar1);
    btNavigateTool->setObjectName(QStringLiteral("btNavigateTool"));
    btNavigateTool->setText(QStringLiteral("Navigate"));
    ToolBar1->addWidget(btNavigateTool);
    ToolButton11 = new QToolButton(ToolBar1);
    ToolButton11->setObjectName(QStringLiteral("ToolButton11"));
    ToolButton11->setDefaultAction(actAutoScroll);
    ToolBar1->addWidget(ToolButton11);
    ToolBar1->addAction(actAbout);
    ToolBar1->addAction(actShowHelp);
    ToolBar2 = new QToolBar(panToolbar);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->addAction(actPgUp);
    ToolBar2->addAction(actPgDn);
    ToolBar2->addAction(actMininmize);
    ToolBar2->addAction(actRestore);
    ToolBar2->addAction(actExit);
    panToolInfo = new QWidget(panToolbar);
    panToolInfo->setObjectName(QStringLiteral("panToolInfo"));
    auto* info = new QHBoxLayout(panToolInfo);
    info->setContentsMargins(4, 0, 4, 0);
    gaProgress = new QProgressBar(panToolInfo);
    gaProgress->setObjectName(QStringLiteral("gaProgress"));
    // With this range the value is a percentage. A fresh QProgressBar has no valid value yet,
    // hence the explicit 0.
    gaProgress->setRange(0, 100);
    gaProgress->setValue(0);
    lbClock = new QLabel(panToolInfo);
    lbClock->setObjectName(QStringLiteral("lbClock"));
    info->addWidget(gaProgress);
    info->addWidget(lbClock);
    row->addWidget(ToolBar1);
    row->addWidget(ToolBar2);
    // Takes up the spare width, which pushes the progress bar and clock to the right edge.
    row->addStretch();
    row->addWidget(panToolInfo);
    // A child hidden explicitly stays hidden when the window is shown; the toolbar appears only
    // after a show of its own.
    panToolbar->hide();
}

// Nests the skinned layout: panDisplay stacks the upper bar, a middle row and the bottom bar, and
// the middle row sets the page area between the left and right frames. The actions must exist
// already, since most buttons are made from them.
void TfrmMain::BuildFrame()
{
    panDisplay = new QWidget(this);
    panDisplay->setObjectName(QStringLiteral("panDisplay"));
    panDisplay->installEventFilter(this);
    auto* column = new QVBoxLayout(panDisplay);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    panUpperBar = new QWidget(panDisplay);
    panUpperBar->setObjectName(QStringLiteral("panUpperBar"));
    panUpperBar->setStyleSheet(QString::fromLatin1(kSkinStyle));
    panUpperBar->setAutoFillBackground(true);
    panUpperBar->setStyleSheet(QString::fromLatin1(kSkinStyle) + QStringLiteral("#panUpperBar {") + kFrameStyle + "}");
    auto* upper = new QHBoxLayout(panUpperBar);
    upper->setContentsMargins(4, 2, 4, 2);
    panTopLeft = new QWidget(panUpperBar);
    panTopLeft->setObjectName(QStringLiteral("panTopLeft"));
    auto* topLeft = new QHBoxLayout(panTopLeft);
    topLeft->setContentsMargins(0, 0, 0, 0);
    // Buttons without a member of their own, like this one, can still be reached through
    // FSkinButtons or their object name.
    topLeft->addWidget(SkinButton(panTopLeft, "btBooks", actBooks));
    topLeft->addWidget(SkinButton(panTopLeft, "btOptions", actOptions));
    btNavigate = SkinButton(panTopLeft, "btNavigate", QStringLiteral("Navigate"), QStringLiteral("Navigate"));
    topLeft->addWidget(btNavigate);
    topLeft->addWidget(SkinButton(panTopLeft, "btAbout", actAbout));
    topLeft->addWidget(SkinButton(panTopLeft, "btHelp", actShowHelp));
    panTopRight = new QWidget(panUpperBar);
    panTopRight->setObjectName(QStringLiteral("panTopRight"));
    auto* topRight = new QHBoxLayout(panTopRight);
    topRight->setContentsMargins(0, 0, 0, 0);
    lcdClock = new TLcdDisplay(panTopRight);
    lcdClock->setObjectName(QStringLiteral("lcdClock"));
    lcdClock->SetColumns(5);
    lcdProgress = new TLcdDisplay(panTopRight);
    lcdProgress->setObjectName(QStringLiteral("lcdProgress"));
    lcdProgress->SetColumns(5);
    topRight->addWidget(lcdClock);
    topRight->addWidget(lcdProgress);
    topRight->addWidget(SkinButton(panTopRight, "btMinimize", actMininmize));
    topRight->addWidget(SkinButton(panTopRight, "btRestore", actRestore));
    topRight->addWidget(SkinButton(panTopRight, "btExit", actExit));
    upper->addWidget(panTopLeft);
    // Keeps the two groups at opposite ends however wide the window gets.
    upper->addStretch();
    upper->addWidget(panTopRight);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    panFrameLeft = new QWidget(panDisplay);
    panFrameLeft->setObjectName(QStringLiteral("panFrameLeft"));
    // This panel has no contents to give it a size, so without a fixed width the row could squeeze
    // it to nothing. The right frame gets its width from its buttons.
    panFrameLeft->setFixedWidth(12);
    panFrameLeft->setStyleSheet(QStringLiteral("#panFrameLeft {") + kFrameStyle + "}");
    panFrameLeft->setAttribute(Qt::WA_StyledBackground);

    // The page area gets no layout here, so its four children do not follow its size by
    // themselves: their geometry has to be set by code whenever it changes.
    panMargin = new TTilePanel(panDisplay);
    panMargin->setObjectName(QStringLiteral("panMargin"));
    panMargin->installEventFilter(this);
    // Siblings stack in the order they are created, later ones on top. Shadow must therefore come
    // before Display to lie beneath the page, and panPageTrail after it to be seen over the page.
    Shadow = new QWidget(panMargin);
    Shadow->setObjectName(QStringLiteral("Shadow"));
    Shadow->setStyleSheet(QStringLiteral("background: rgb(20, 24, 28);"));
    Shadow->setAttribute(Qt::WA_StyledBackground);
    imMargin = new QLabel(panMargin);
    imMargin->setObjectName(QStringLiteral("imMargin"));
    // Starts hidden, as the trail does below; each needs an explicit show.
    imMargin->hide();
    Display = new TBrowserView(TPageKind::pkLocal, panMargin);
    Display->setObjectName(QStringLiteral("Display"));
    Display->installEventFilter(this);
    panPageTrail = new QWidget(panMargin);
    panPageTrail->setObjectName(QStringLiteral("panPageTrail"));
    panPageTrail->setAttribute(Qt::WA_StyledBackground);
    panPageTrail->hide();

    panFrameRight = new QWidget(panDisplay);
    panFrameRight->setObjectName(QStringLiteral("panFrameRight"));
    // setStyleSheet replaces the whole sheet of a widget, so the button rules and the panel's
    // background have to go in as one string. The button rules reach the buttons because a sheet
    // also applies to the children.
    panFrameRight->setStyleSheet(QString::fromLatin1(kSkinStyle) + QStringLiteral("#panFrameRight {") + kFrameStyle + "}");
    panFrameRight->setAttribute(Qt::WA_StyledBackground);
    auto* right = new QVBoxLayout(panFrameRight);
    right->setContentsMargins(2, 8, 2, 8);
    right->addWidget(SkinButton(panFrameRight, "btPgUp", actPgUp));
    right->addWidget(SkinButton(panFrameRight, "btPgDn", actPgDn));
    // Shares actAutoScroll with ToolButton11 of the toolbar, so both show the same checked state
    // whichever one is clicked.
    btAutoScroll = SkinButton(panFrameRight, "btAutoScroll", actAutoScroll);
    right->addWidget(btAutoScroll);
    btVoice = SkinButton(panFrameRight, "btVoice", QStringLiteral("Read Aloud"), QStringLiteral("Read Aloud"));
    // Without an action the button does not follow actStartVoice, so it is switched off on its
    // own.
    btVoice->setEnabled(false);
    right->addWidget(btVoice);
    right->addStretch();

    middle->addWidget(panFrameLeft);
    // The only stretch in the row: extra width goes to the page, while the frames keep theirs.
    middle->addWidget(panMargin, 1);
    middle->addWidget(panFrameRight);

    panFrameBottom = new QWidget(panDisplay);
    panFrameBottom->setObjectName(QStringLiteral("panFrameBottom"));
    panFrameBottom->setStyleSheet(QString::fromLatin1(kSkinStyle) + QStringLiteral("#panFrameBottom {") + kFrameStyle + "}");
    panFrameBottom->setAttribute(Qt::WA_StyledBackground);
    auto* bottom = new QHBoxLayout(panFrameBottom);
    bottom->setContentsMargins(4, 2, 4, 2);
    lcdStatus = new TLcdDisplay(panFrameBottom);
    lcdStatus->setObjectName(QStringLiteral("lcdStatus"));
    lcdStatus->SetColumns(48);
    // The status line takes the width that the buttons to its right leave over.
    bottom->addWidget(lcdStatus, 1);
    bottom->addWidget(SkinButton(panFrameBottom, "btPrev", actPrev));
    bottom->addWidget(SkinButton(panFrameBottom, "btNext", actNext));
    bottom->addWidget(SkinButton(panFrameBottom, "btTOC", actTOC));
    btBookmarks = SkinButton(panFrameBottom, "btBookmarks", actBookmarks);
    bottom->addWidget(btBookmarks);

    panUpperBar->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(panUpperBar);
    // Likewise for the height: the middle row grows and the two bars keep their own.
    column->addLayout(middle, 1);
    column->addWidget(panFrameBottom);
}

// The menus hold the same action objects as the buttons, so a command switched off there is grey
// here too. The window owns the actions; a menu merely lists them, and clearing it does not delete
// them.
void TfrmMain::BuildMenus()
{
    popNavigate = new QMenu(this);
    popNavigate->setObjectName(QStringLiteral("popNavigate"));
    popNavigate->addActions({ actPgDn, actPgUp });
    popNavigate->addSeparator();
    popNavigate->addActions({ actPrev, actNext });
    popNavigate->addSeparator();
    popNavigate->addActions({ actToTop, actToBottom });
    popNavigate->addSeparator();
    popNavigate->addAction(actTOC);
    // The submenu belongs to popNavigate and goes with it. It repeats the two fixed bookmark
    // commands but gets no closing separator, unlike popBookmarks.
    QMenu* bookmarks = popNavigate->addMenu(QStringLiteral("Bookmarks"));
    bookmarks->setObjectName(QStringLiteral("mnNavigateBookmarks"));
    bookmarks->addActions({ actAddBookmark, actManageBookmarks });

    popBookmarks = new QMenu(this);
    popBookmarks->setObjectName(QStringLiteral("popBookmarks"));
    popBookmarks->addActions({ actAddBookmark, actManageBookmarks });
    // Only marks the entry as the default by drawing it in bold; opening the menu does not run it.
    popBookmarks->setDefaultAction(actAddBookmark);
    // Divides the fixed commands from bookmark items added after them. QMenu normally hides a
    // separator with nothing behind it, so an empty list leaves no stray line.
    popBookmarks->addSeparator();

    mnContext = new QMenu(this);
    mnContext->setObjectName(QStringLiteral("mnContext"));
    // These entries show no key beside them, because Ctrl+C, Ctrl+S and Ctrl+F come from
    // KeyCommand and are not shortcuts of the actions.
    mnContext->addActions({ actCopy, actFind, actSearch });
    mnContext->addSeparator();
    mnContext->addActions({ actTOC, actAddBookmark, actManageBookmarks });
    mnContext->addSeparator();
    mnContext->addActions({ actPgDn, actPgUp });
}
