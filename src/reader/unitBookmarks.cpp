/*
 * Presents a book's bookmarks in a modal list and as menu items, and turns a choice in either into
 * a paragraph number for the reader. Execute stores the book and the show event then loads the
 * list, so each opening starts from the bookmarks the book holds at that moment. List and menu
 * both read BookmarkEntries and decode its text with the book's paragraph code page. The list
 * selection drives SelectedParagraph and the enabled state of the two actions, and a hidden OK
 * button turns Go To into an accepted dialog. The menu reports through the click callback instead.
 */
#include "reader/unitBookmarks.h"

#include "app/unitTranslateForms.h"
#include "common/unitStdMessages.h"
#include "persist/unitBookObject.h"
#include "reader/unitNavigationLook.h"
#include "render/unitBookNavigation.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kFormWidth = 640;
constexpr int kFormHeight = 321;
constexpr int kPanelHeight = 48;
constexpr int kParagraphColumnWidth = 100;
// Marks the bookmark items of a menu, so a rebuild removes them and only them.
const char* const kBookmarkItemProperty = "bookmarkItem";

// fromStdString reads UTF-8, so the stored bytes are converted from the book's code page first;
// passed in directly, letters outside ASCII would come out garbled.
QString Shown(const std::string& Text, TCodePage CodePage)
{
    return QString::fromStdString(ToUtf8(Text, CodePage));
}

} // namespace

TfrmBookmarks::TfrmBookmarks(QWidget* Parent)
    : QDialog(Parent,
        Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmBookmarks"));
    setWindowTitle(QStringLiteral("Bookmarks Manager"));
    resize(kFormWidth, kFormHeight);
    setStyleSheet(NavigationLookStyle());

    actGoto = new QAction(QStringLiteral("Go To"), this);
    actGoto->setObjectName(QStringLiteral("actGoto"));
    actGoto->setToolTip(QStringLiteral("Go to the bookmark"));
    actGoto->setShortcuts({ QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) });
    actDelete = new QAction(QStringLiteral("Delete"), this);
    actDelete->setObjectName(QStringLiteral("actDelete"));
    actDelete->setToolTip(QStringLiteral("Delete bookmark"));
    actDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction* action : { actGoto, actDelete }) {
        // A shortcut works only once its action belongs to a widget; added to the dialog with
        // window context, it answers whichever child has the focus.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }

    panBottom = new QWidget(this);
    panBottom->setObjectName(QStringLiteral("panBottom"));
    panBottom->setFixedHeight(kPanelHeight);
    // Kept out of the button layout below: resizeEvent stretches the picture over the whole panel.
    imBottom = MakePanelPicture(panBottom, "imBottom", kPanelHeight);
    RxSpeedButton2 = MakeFlatButton(panBottom, "RxSpeedButton2", actGoto);
    RxSpeedButton1 = MakeFlatButton(panBottom, "RxSpeedButton1", actDelete);
    auto* buttons = new QHBoxLayout(panBottom);
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addWidget(RxSpeedButton2);
    buttons->addWidget(RxSpeedButton1);
    buttons->addStretch(1);

    lsBookmarks = new QTreeWidget(this);
    lsBookmarks->setObjectName(QStringLiteral("lsBookmarks"));
    SetupResultList(lsBookmarks);
    lsBookmarks->setColumnCount(2);
    lsBookmarks->setHeaderLabels({ TranslateText("Paragraph"), TranslateText("Text") });
    lsBookmarks->header()->resizeSection(0, kParagraphColumnWidth);
    lsBookmarks->header()->setStretchLastSection(true);

    // Never shown and placed in no layout: actGotoExecute clicks it from code, which works on a
    // hidden button as long as it is enabled.
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setAutoDefault(false);
    btOK->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(panBottom);
    column->addWidget(lsBookmarks, 1);

    ConnectHandlers();
}

void TfrmBookmarks::ConnectHandlers()
{
    connect(actGoto, &QAction::triggered, this, &TfrmBookmarks::actGotoExecute);
    connect(actDelete, &QAction::triggered, this, &TfrmBookmarks::actDeleteExecute);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(lsBookmarks, &QTreeWidget::itemSelectionChanged, this,
        &TfrmBookmarks::lsBookmarksSelectItem);
    connect(lsBookmarks, &QTreeWidget::itemDoubleClicked, actGoto, &QAction::trigger);
    // The list would take Enter and Delete for itself before the actions' shortcuts saw them.
    lsBookmarks->installEventFilter(this);
}

bool TfrmBookmarks::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == lsBookmarks && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        QAction* action = key == Qt::Key_Return || key == Qt::Key_Enter ? actGoto
            : key == Qt::Key_Delete                                     ? actDelete
                                                                        : nullptr;
        // The key is consumed even when its action is disabled, so Enter or Delete with nothing
        // selected does not fall through to the list. Other keys, such as the arrows, go on to it.
        if (action) {
            if (action->isEnabled())
                action->trigger();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// exec() shows the dialog, and showing it resets SelectedParagraph to -1 through LoadList, so a
// choice left from an earlier call is never returned. A null book answers -1 without opening
// anything.
int TfrmBookmarks::Execute(TBookObject* ABook)
{
    Book = ABook;
    if (!Book)
        return -1;
    return exec() == QDialog::Accepted ? SelectedParagraph : -1;
}

void TfrmBookmarks::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

void TfrmBookmarks::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    imBottom->setGeometry(panBottom->rect());
}

void TfrmBookmarks::FormShow()
{
    LoadList();
    lsBookmarks->setFocus();
}

void TfrmBookmarks::LoadList()
{
    // Clearing and refilling would otherwise emit selection changes into lsBookmarksSelectItem
    // halfway through; with the signals blocked, the selection state has to be reset by hand
    // below.
    const QSignalBlocker quiet(lsBookmarks);
    lsBookmarks->clear();
    SelectedParagraph = -1;
    actGoto->setEnabled(false);
    actDelete->setEnabled(false);
    if (!Book)
        return;
    Book->Info.Section(kBookmarksSection);
    // Stored texts are in the code page of the paragraph texts they were taken from, cp866 books'
    // already in Windows-1251.
    const TCodePage codePage = Book->ParagraphCodePage();
    // Rows keep the order of BookmarkEntries because actDeleteExecute passes a row's index to
    // DeleteBookmarkAt as the bookmark's position. Sorting or filtering the rows would make it
    // delete another bookmark.
    QList<QTreeWidgetItem*> rows;
    for (const TBookmarkEntry& entry : BookmarkEntries(*Book)) {
        auto* row
            = new QTreeWidgetItem({ Shown(entry.Key, codePage), Shown(entry.Text, codePage) });
        // The paragraph number travels with the row, so a selection never has to parse the
        // displayed key.
        row->setData(0, Qt::UserRole, entry.Paragraph);
        rows << row;
    }
    lsBookmarks->addTopLevelItems(rows);
}

void TfrmBookmarks::lsBookmarksSelectItem()
{
    const QList<QTreeWidgetItem*> selected = lsBookmarks->selectedItems();
    SelectedParagraph = selected.isEmpty() ? -1 : selected.first()->data(0, Qt::UserRole).toInt();
    actGoto->setEnabled(!selected.isEmpty());
    actDelete->setEnabled(!selected.isEmpty());
}

void TfrmBookmarks::actGotoExecute()
{
    // The click reaches accept(), so exec() ends as Accepted and Execute returns
    // SelectedParagraph. Without a selection the dialog stays open.
    if (!lsBookmarks->selectedItems().isEmpty())
        btOK->click();
}

void TfrmBookmarks::actDeleteExecute()
{
    const QList<QTreeWidgetItem*> selected = lsBookmarks->selectedItems();
    if (selected.isEmpty() || !Book)
        return;
    const int position = lsBookmarks->indexOfTopLevelItem(selected.first());
    const QString question = TranslateText("Do you wish to delete") + QLatin1Char('\n')
        + TranslateText("this bookmark?");
    if (!ShowConfirmation(question.toStdString()))
        return;
    DeleteBookmarkAt(*Book, position);
    // Positions shift after a deletion: with position 1 of three removed, the bookmark at 2 moves
    // to 1. Reloading brings the row indexes back in step and leaves both actions disabled until a
    // new selection.
    LoadList();
}

void TfrmBookmarks::FillBookmarksMenu(QMenu* MenuItem)
{
    if (!MenuItem)
        return;
    // actions() returns a copy of the list, so removing and deleting items inside the loop does
    // not disturb it.
    for (QAction* item : MenuItem->actions()) {
        if (item->property(kBookmarkItemProperty).toBool()) {
            MenuItem->removeAction(item);
            delete item;
        }
    }
    // Tested only after the old items are gone, so without a book the menu keeps just its own
    // entries.
    if (!Book)
        return;
    const TCodePage codePage = Book->ParagraphCodePage();
    QList<QAction*> items;
    for (const TBookmarkEntry& entry : BookmarkEntries(*Book)) {
        auto* item = new QAction(Shown(BookmarkMenuCaption(entry), codePage), MenuItem);
        item->setProperty(kBookmarkItemProperty, true);
        item->setData(entry.Paragraph);
        // A caption never names a key for the menu's mnemonics.
        item->setText(item->text().replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The paragraph is captured by value because entry ends with the loop pass. The callback
        // is looked up at the click, so it may be set after the menu was filled.
        connect(item, &QAction::triggered, this, [this, tag = entry.Paragraph] {
            if (FBookmarkClick)
                FBookmarkClick(tag);
        });
        items << item;
    }
    MenuItem->addActions(items);
}
