/*
 * Edits the header of one book as a tree of sections and parameters, with the value of the
 * selected parameter in a memo. Execute binds the book, loads and shows it, and unbinds it when
 * the dialog closes. Selecting a node first stores the memo's value through WriteBack, then shows
 * the new one. Tree and header are tied by position: top-level node i stands for section i and
 * child j for its line j, so each insertion or deletion has to keep both in step. Modified tracks
 * any change, while BodyModified says that the text itself changed and decides how much a save
 * writes.
 */
#include "library/unitBookEditor.h"

#include "app/unitTranslateForms.h"
#include "common/unitStdMessages.h"
#include "library/unitBooksManLogic.h"
#include "persist/unitBookObject.h"
#include "text/unitTextEditor.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>


namespace {

const QColor kBackground(0, 62, 86);
const QColor kText(0, 255, 0);
constexpr int kTreeWidth = 217;
constexpr int kTreeMinWidth = 131;
// Width kept free to the right of the tree, so the memo cannot be squeezed away; splMainMoved
// enforces it.
constexpr int kTreeRightMargin = 100;
// Counted in QString characters, not in bytes of the book.
constexpr qsizetype kLongValue = 65536;
// The caption a node had when its edit began.
constexpr int kCaptionRole = Qt::UserRole;

// The sections the text editor's Save makes anew.
constexpr const char* kIndexSections[] = { "Contents Names", "Contents Index", "Page First Line",
    "Page Last Line", "Paragraph First Line" };

} // namespace

TfrmBookEditor::TfrmBookEditor(QWidget* Parent)
    : QDialog(Parent,
        Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
            | Qt::WindowMaximizeButtonHint)
{
    setObjectName(QStringLiteral("frmBookEditor"));
    setWindowTitle(QStringLiteral("Book editor"));
    resize(661, 447);
    QPalette palette = this->palette();
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Base, QPalette::Button })
        palette.setColor(role, kBackground);
    for (const QPalette::ColorRole role :
        { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(role, kText);
    setPalette(palette);

    // Adding the action to the dialog itself makes its shortcut work even when no button or menu
    // shows it, as with Refresh and F5.
    const auto makeAction = [this](const char* Name, const char* Caption, const char* Hint) {
        auto* action = new QAction(QString::fromLatin1(Caption), this);
        action->setObjectName(QString::fromLatin1(Name));
        action->setToolTip(QString::fromLatin1(Hint));
        addAction(action);
        return action;
    };
    actLoad = makeAction("actLoad", "Reload", "Reload book info");
    actLoad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    actRefresh = makeAction("actRefresh", "Refresh", "Refresh info");
    actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    actSave = makeAction("actSave", "Save", "Save book info");
    actSave->setShortcut(QKeySequence::Save);
    actEditSource = makeAction("actEditSource", "Edit source", "Edit book source");
    actEditSource->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    actCreate = makeAction("actCreate", "Create", "Create");
    actCreate->setShortcut(QKeySequence(Qt::Key_Insert));
    // The memo and the caption editor take Delete for themselves first.
    actDelete = makeAction("actDelete", "Delete", "Delete");
    actDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    actSectionCreate = makeAction("actSectionCreate", "Create section", "Create new section");
    actSectionDelete = makeAction("actSectionDelete", "Delete", "Delete section");
    actParamCreate = makeAction("actParamCreate", "Create parameter", "Create new parameter");
    actParamDelete = makeAction("actParamDelete", "Delete", "Delete parameter");
    actSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    actEditSource->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    actCreate->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    actDelete->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    actLoad->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));

    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setFixedHeight(36);
    tbMain->setIconSize(QSize(32, 28));
    tbMain->addActions({ actSave, actEditSource, actCreate, actDelete });
    tbMain->addSeparator();
    tbMain->addAction(actLoad);
    mnCreate = new QMenu(this);
    mnCreate->setObjectName(QStringLiteral("mnCreate"));
    mnCreate->addActions({ actSectionCreate, actParamCreate });
    actCreate->setMenu(mnCreate);
    // The separator has a widget that is not a QToolButton, so the cast skips it.
    for (QAction* action : tbMain->actions())
        if (auto* button = qobject_cast<QToolButton*>(tbMain->widgetForAction(action))) {
            button->setFixedSize(39, 34);
            button->setAutoRaise(true);
            // A click on the button creates right away, on the level of the selected node; only
            // the arrow beside it opens the menu.
            if (action == actCreate)
                button->setPopupMode(QToolButton::MenuButtonPopup);
        }

    tvBookInfo = new QTreeWidget(this);
    tvBookInfo->setObjectName(QStringLiteral("tvBookInfo"));
    tvBookInfo->setHeaderHidden(true);
    tvBookInfo->setColumnCount(1);
    tvBookInfo->setUniformRowHeights(true);
    tvBookInfo->setEditTriggers(
        QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tvBookInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selection stays plain to see while the memo has the focus.
    QPalette treePalette = tvBookInfo->palette();
    // Many styles grey the selection of a widget without focus, so the inactive colours are copied
    // from the active ones.
    treePalette.setColor(QPalette::Inactive, QPalette::Highlight,
        treePalette.color(QPalette::Active, QPalette::Highlight));
    treePalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
        treePalette.color(QPalette::Active, QPalette::HighlightedText));
    tvBookInfo->setPalette(treePalette);
    tvBookInfo->setMinimumWidth(kTreeMinWidth);
    popTree = new QMenu(this);
    popTree->setObjectName(QStringLiteral("popTree"));
    popTree->addActions({ actSectionCreate, actParamCreate, actDelete });

    memoValue = new QPlainTextEdit(this);
    memoValue->setObjectName(QStringLiteral("memoValue"));
    memoValue->setReadOnly(true);
    // Lets eventFilter see when the memo loses the focus.
    memoValue->installEventFilter(this);

    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setChildrenCollapsible(false);
    splMain->addWidget(tvBookInfo);
    splMain->addWidget(memoValue);
    // Extra width goes to the memo; the tree keeps its size when the window grows.
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({ kTreeWidth, width() - kTreeWidth });

    pnlStatusBar = new QLabel(this);
    pnlStatusBar->setObjectName(QStringLiteral("pnlStatusBar"));
    pnlStatusBar->setFrameShape(QFrame::StyledPanel);
    // Captions come from the book and could look like markup, which a label would otherwise try to
    // render.
    pnlStatusBar->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbMain);
    layout->addWidget(splMain, 1);
    layout->addWidget(pnlStatusBar);
    // Comes last, when every action and widget it refers to exists.
    ConnectHandlers();
}

void TfrmBookEditor::ConnectHandlers()
{
    connect(actLoad, &QAction::triggered, this, &TfrmBookEditor::actLoadExecute);
    connect(actRefresh, &QAction::triggered, this, &TfrmBookEditor::actRefreshExecute);
    connect(actSave, &QAction::triggered, this, &TfrmBookEditor::actSaveExecute);
    connect(actEditSource, &QAction::triggered, this, &TfrmBookEditor::actEditSourceExecute);
    connect(actCreate, &QAction::triggered, this, &TfrmBookEditor::actCreateExecute);
    connect(actDelete, &QAction::triggered, this, &TfrmBookEditor::actDeleteExecute);
    connect(actSectionCreate, &QAction::triggered, this, &TfrmBookEditor::actSectionCreateExecute);
    connect(actParamCreate, &QAction::triggered, this, &TfrmBookEditor::actParamCreateExecute);
    connect(actSectionDelete, &QAction::triggered, this, &TfrmBookEditor::actSectionDeleteExecute);
    connect(actParamDelete, &QAction::triggered, this, &TfrmBookEditor::actParamDeleteExecute);
    // FFilling is set while the code itself changes the tree, so that only the user's actions
    // reach the handlers.
    connect(tvBookInfo, &QTreeWidget::currentItemChanged, this, [this] {
        if (!FFilling)
            tvBookInfoChange();
    });
    // The end of an in-place edit: a changed caption, however the edit ended, and Enter on an
    // unchanged one (a new node left empty); Escape keeps the caption.
    connect(tvBookInfo, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Node) {
        if (!FFilling)
            tvBookInfoEdited(Node);
    });
    // A changed caption also arrives through itemChanged, so tvBookInfoEdited has to stand being
    // run twice for one edit.
    connect(tvBookInfo->itemDelegate(), &QAbstractItemDelegate::commitData, this,
        [this] { tvBookInfoEdited(tvBookInfo->currentItem()); });
    connect(tvBookInfo, &QWidget::customContextMenuRequested, this,
        &TfrmBookEditor::tvBookInfoContextPopup);
    connect(splMain, &QSplitter::splitterMoved, this, &TfrmBookEditor::splMainMoved);
}

// Needs Book, which is set only while Execute runs. Decode and Encode are the one path between the
// book's bytes and the widgets' text; mixing in another conversion would make names fail to match.
QString TfrmBookEditor::Decode(const std::string& Bytes) const
{
    return QString::fromStdString(ToUtf8(Bytes, Book->CodePage()));
}

std::string TfrmBookEditor::Encode(const QString& Text) const
{
    return FromUtf8(Text.toStdString(), Book->CodePage());
}

bool TfrmBookEditor::Confirm(const QString& Text)
{
    // A handler set in FConfirm takes the place of the message box. Without either,
    // ShowConfirmation answers No and nothing is deleted.
    if (FConfirm)
        return FConfirm(Text);
    return ShowConfirmation(Text.toStdString());
}

// The member hides the free function of the same name, hence the :: in the call below.
void TfrmBookEditor::ShowError(const QString& Text)
{
    if (FErrorSink)
        FErrorSink(Text);
    else
        ::ShowError(Text.toStdString());
}

void TfrmBookEditor::Execute(TBookObject& Target)
{
    Book = &Target;
    // Remembered before anything can open the book, to know at the end whether the body was loaded
    // here and should be released again.
    const bool bodyWasLoaded = Book->Embeds.Count() > 0;
    // Both flags must be down before the load, or AskToSave would ask about changes of an earlier
    // session.
    Modified = false;
    BodyModified = false;
    actLoadExecute();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
    // Clearing can still run tvBookInfoChange, which may use Book; that is why Book is reset only
    // at the very end.
    tvBookInfo->clear();
    CurrentParam = nullptr;
    if (BodyModified) {
        // Not saved: the indexes in memory must go on describing the body in the file, or a later
        // save of the header alone would pair the new indexes with the old text.
        TBookObject stored(TBookObject::TForLoading {});
        stored.FileName = Book->FileName;
        if (stored.Info.LoadFromBookFile())
            for (const char* name : kIndexSections)
                Book->Info.Section(name)->Assign(*stored.Info.Section(name));
    }
    if (!bodyWasLoaded) {
        Book->Body.Clear();
        // Clear alone would keep the capacity of the vector; swapping with an empty one gives the
        // memory back.
        std::vector<std::string>().swap(Book->Body.Lines());
        Book->Embeds.Clear();
    }
    BodyModified = false;
    Book = nullptr;
}

void TfrmBookEditor::actLoadExecute()
{
    // A value being typed counts as a change the question is about.
    WriteBack();
    // False means that a wanted save failed: the tree and the changes stay instead of being
    // overwritten by the load.
    if (!AskToSave())
        return;
    Book->Info.LoadFromBookFile();
    Modified = false;
    BodyModified = false;
    actRefreshExecute();
}

// The node belongs to no tree yet; the caller must add it to one, which then owns it.
QTreeWidgetItem* TfrmBookEditor::MakeNode(const std::string& Caption)
{
    auto* node = new QTreeWidgetItem();
    const QString text = Decode(Caption);
    node->setText(0, text);
    // A second copy of the caption, to fall back on when an edit leaves the visible one empty.
    node->setData(0, kCaptionRole, text);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

// Rebuilds the whole tree from the header and so restores the match of positions. A value still in
// the memo is not stored here: actLoadExecute and actEditSourceExecute run WriteBack beforehand.
void TfrmBookEditor::actRefreshExecute()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Clearing and filling emit signals; without the flag tvBookInfoChange would run on a
    // half-built tree.
    FFilling = true;
    tvBookInfo->clear();
    // The node it pointed to was deleted with the tree's content.
    CurrentParam = nullptr;
    QList<QTreeWidgetItem*> sections;
    for (int i = 0; i < Book->Info.Count(); ++i) {
        TOptionsList* section = Book->Info.GetSection(i);
        QTreeWidgetItem* node = MakeNode(section->Name);
        QList<QTreeWidgetItem*> lines;
        lines.reserve(section->Count());
        for (int j = 0; j < section->Count(); ++j)
            lines.append(MakeNode(section->Names(j)));
        // Lines are attached before the section enters the tree, so a long section costs one
        // insertion instead of one per line.
        node->addChildren(lines);
        sections.append(node);
    }
    tvBookInfo->addTopLevelItems(sections);
    FFilling = false;
    ClearMemo();
    // The signals were held back, so the memo and the status bar are brought up to date by hand.
    tvBookInfoChange();
    QApplication::restoreOverrideCursor();
}

void TfrmBookEditor::ClearMemo()
{
    // Read-only doubles as the sign that the memo shows no value; WriteBack and tvBookInfoChange
    // both test it.
    memoValue->setReadOnly(true);
    memoValue->clear();
    FShownValue.clear();
}

// Stores the memo's text under the parameter it was shown for, then empties the memo. It can be
// called at any time: with nothing shown, or with the text unchanged, neither the header nor
// Modified is touched.
void TfrmBookEditor::WriteBack()
{
    // The comparison is with the text as it was shown, so merely visiting a parameter does not
    // make the book modified.
    if (!memoValue->isReadOnly() && CurrentParam && CurrentParam->parent()
        && memoValue->toPlainText() != FShownValue) {
        const int position = tvBookInfo->indexOfTopLevelItem(CurrentParam->parent());
        if (position >= 0 && position < Book->Info.Count()) {
            Book->Info.GetSection(position)->SetValue(
                Encode(CurrentParam->text(0)), Encode(memoValue->toPlainText()));
            Modified = true;
        }
    }
    // Forgotten even when nothing was stored, so that no later call writes through a node that may
    // be deleted by then.
    CurrentParam = nullptr;
    ClearMemo();
}

void TfrmBookEditor::tvBookInfoChange()
{
    // The tree already points at the new node, but CurrentParam still names the old one, so its
    // value has to be stored before CurrentParam is replaced.
    if (!memoValue->isReadOnly())
        WriteBack();
    QTreeWidgetItem* node = tvBookInfo->currentItem();
    // A section node has no value of its own and leaves the memo empty and locked.
    if (node && node->parent()) {
        // Values are found by the name of the section, which is the first of that name.
        const TOptionsList* section = Book->Info.FindSection(Encode(node->parent()->text(0)));
        if (section) {
            CurrentParam = node;
            // Kept for WriteBack to compare with.
            FShownValue = Decode(section->GetValue(Encode(node->text(0))));
            // Wrapping a long line without blanks takes the layout minutes; such values are
            // shown unwrapped.
            memoValue->setLineWrapMode(FShownValue.size() > kLongValue
                    ? QPlainTextEdit::NoWrap
                    : QPlainTextEdit::WidgetWidth);
            memoValue->setPlainText(FShownValue);
            // Unlocked last, once CurrentParam, FShownValue and the memo all belong to the same
            // parameter.
            memoValue->setReadOnly(false);
        }
    }
    ShowStatus();
}

// For a parameter the bar reads section/parameter, for a section just its name.
void TfrmBookEditor::ShowStatus()
{
    const QTreeWidgetItem* node = tvBookInfo->currentItem();
    if (!node)
        pnlStatusBar->clear();
    else if (node->parent())
        pnlStatusBar->setText(node->parent()->text(0) + QStringLiteral("/") + node->text(0));
    else
        pnlStatusBar->setText(node->text(0));
}

void TfrmBookEditor::actCreateExecute()
{
    const QTreeWidgetItem* node = tvBookInfo->currentItem();
    if (!node)
        return;
    // A parent marks a parameter; sections are the top level. The same test picks the handler in
    // actDeleteExecute.
    if (node->parent())
        actParamCreateExecute();
    else
        actSectionCreateExecute();
}

void TfrmBookEditor::actDeleteExecute()
{
    const QTreeWidgetItem* node = tvBookInfo->currentItem();
    if (!node)
        return;
    if (node->parent())
        actParamDeleteExecute();
    else
        actSectionDeleteExecute();
}

// Only the tree gets the new section here. The header is asked for it by name in tvBookInfoEdited,
// once the caption has been entered.
void TfrmBookEditor::actSectionCreateExecute()
{
    QTreeWidgetItem* node = MakeNode(std::string());
    tvBookInfo->addTopLevelItem(node);
    // Selecting the node also stores the value of the parameter shown until now.
    tvBookInfo->setCurrentItem(node);
    Modified = true;
    tvBookInfo->editItem(node);
}

void TfrmBookEditor::actParamCreateExecute()
{
    QTreeWidgetItem* section = tvBookInfo->currentItem();
    if (!section)
        return;
    // With a parameter selected, the new one becomes its sibling.
    if (section->parent())
        section = section->parent();
    QTreeWidgetItem* node = MakeNode(std::string());
    // Goes to the end, past the lines the header has: in a section of 3 lines it is child 3. It
    // gets a line when WriteBack stores a value for it.
    section->addChild(node);
    // The caption editor can only open on a visible row, so the section is expanded first.
    section->setExpanded(true);
    tvBookInfo->setCurrentItem(node);
    Modified = true;
    tvBookInfo->editItem(node);
}

// Carries a finished caption edit over to the header. An emptied caption returns to the one the
// node had before.
void TfrmBookEditor::tvBookInfoEdited(QTreeWidgetItem* Node)
{
    if (!Node)
        return;
    QString caption = Node->text(0);
    if (caption.isEmpty())
        caption = Node->data(0, kCaptionRole).toString();
    // Setting the text and the role would emit itemChanged and call this method again.
    FFilling = true;
    Node->setText(0, caption);
    // From now on this is the caption that a later emptied edit falls back to.
    Node->setData(0, kCaptionRole, caption);
    FFilling = false;
    const std::string name = Encode(caption);
    if (QTreeWidgetItem* parent = Node->parent()) {
        const int position = tvBookInfo->indexOfTopLevelItem(parent);
        const int line = parent->indexOfChild(Node);
        if (position >= 0 && position < Book->Info.Count()) {
            TOptionsList* section = Book->Info.GetSection(position);
            // A node beyond the stored lines is a new parameter without a line; only its caption
            // in the tree changes.
            if (line < section->Count()) {
                const std::string& stored = section->Strings(line);
                // Only the part before the first "=" is replaced: renaming Title to Name turns
                // "Title=a=b" into "Name=a=b".
                const size_t equals = stored.find('=');
                if (equals != std::string::npos) {
                    // The value part stays exactly as stored, escapes included.
                    section->SetStrings(line, name + stored.substr(equals));
                    Modified = true;
                }
            }
        }
    } else {
        const int position = tvBookInfo->indexOfTopLevelItem(Node);
        // A position within the header renames that section; one past its end belongs to a node
        // made by actSectionCreateExecute.
        if (position >= 0 && position < Book->Info.Count())
            Book->Info.GetSection(position)->Name = name;
        else
            Book->Info.Section(name);
        Modified = true;
    }
    ShowStatus();
}

void TfrmBookEditor::actSectionDeleteExecute()
{
    QTreeWidgetItem* node = tvBookInfo->currentItem();
    if (!node || node->parent())
        return;
    if (!Confirm(TranslateText("Are you sure you wish to delete this section?")))
        return;
    // Leaves CurrentParam null, so it cannot point at one of the children that are about to be
    // deleted.
    WriteBack();
    // Has to be read before the node is deleted, since the header is addressed by it.
    const int position = tvBookInfo->indexOfTopLevelItem(node);
    if (position >= 0 && position < Book->Info.Count())
        Book->Info.Delete(position);
    // Deleting an item also takes it and its children out of the tree.
    delete node;
    Modified = true;
    tvBookInfoChange();
}

void TfrmBookEditor::actParamDeleteExecute()
{
    QTreeWidgetItem* node = tvBookInfo->currentItem();
    if (!node || !node->parent())
        return;
    if (!Confirm(TranslateText("Delete this parameter?")))
        return;
    // The value of the parameter going away is not written back.
    if (CurrentParam == node) {
        CurrentParam = nullptr;
        // Locks the memo, so the tvBookInfoChange that follows the deletion finds nothing to write
        // back.
        ClearMemo();
    }
    QTreeWidgetItem* parent = node->parent();
    const int position = tvBookInfo->indexOfTopLevelItem(parent);
    // Both positions are taken while the node is still in the tree. A parameter never stored has
    // no line, and then only its node goes.
    const int line = parent->indexOfChild(node);
    if (position >= 0 && position < Book->Info.Count()) {
        TOptionsList* section = Book->Info.GetSection(position);
        if (line < section->Count())
            section->Delete(line);
    }
    delete node;
    Modified = true;
    tvBookInfoChange();
}

// Answers whether the book was written, which AskToSave passes on. After a failure both flags stay
// up, so the changes still count as unsaved.
bool TfrmBookEditor::actSaveExecute()
{
    WriteBack();
    // Cleared so that an error left by some earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    // With an unchanged body only the header is written; a changed body needs the full save.
    const bool saved = BodyModified ? Book->Save() : Book->Info.SaveToBookFile();
    // Copied at once, because the calls that build the message may change errno.
    const int error = errno;
    if (!saved) {
        QString text = TranslateText("Cannot save the book");
        if (error != 0)
            text += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
        ShowError(text);
        return false;
    }
    Modified = false;
    BodyModified = false;
    return true;
}

void TfrmBookEditor::actEditSourceExecute()
{
    WriteBack();
    // Opening reads the header from the file too; changes made here so far are kept.
    const std::string header = Book->Info.SaveToText();
    if (Book->Open() != 0) {
        ShowError(TranslateText("Cannot read the book"));
        return;
    }
    // Without changes the header just read from the file stands.
    if (Modified)
        Book->Info.LoadFromText(header);
    // An editor supplied from outside goes first. Otherwise one is created on first use, kept for
    // later calls and owned by this dialog.
    TfrmTextEditor* editor = FTextEditor;
    if (!editor) {
        if (!FOwnTextEditor)
            FOwnTextEditor = new TfrmTextEditor(this);
        editor = FOwnTextEditor;
    }
    if (editor->Execute(*Book)) {
        Modified = true;
        // Makes the next save write the body too, and makes Execute restore the index sections if
        // that save never comes.
        BodyModified = true;
        // The index sections are new: the tree follows them.
        actRefreshExecute();
    }
}

// Answers whether the caller may go on: true with nothing to save, after No, and after a
// successful save. Only a failed save gives false.
bool TfrmBookEditor::AskToSave()
{
    if (!Modified)
        return true;
    if (!Confirm(TranslateText("Book was modified. Save it before?")))
        return true;
    return actSaveExecute();
}

// Escape and the close button both come here.
void TfrmBookEditor::reject()
{
    // Stores a value still being typed, so that it counts in the question.
    WriteBack();
    // After a failed save the dialog stays open and the changes are not lost.
    if (!AskToSave())
        return;
    QDialog::reject();
}

bool TfrmBookEditor::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == memoValue && Event->type() == QEvent::FocusOut)
        WriteBack();
    // The event is passed on, so the memo still does its own work on losing the focus.
    return QDialog::eventFilter(Watched, Event);
}

void TfrmBookEditor::tvBookInfoContextPopup(const QPoint& At)
{
    // The menu's actions work on the current node, so the node under the mouse becomes current
    // first. Over empty space the selection stays.
    if (QTreeWidgetItem* node = tvBookInfo->itemAt(At))
        tvBookInfo->setCurrentItem(node);
    // The position is relative to the viewport, not to the tree widget with its frame.
    popTree->popup(tvBookInfo->viewport()->mapToGlobal(At));
}

void TfrmBookEditor::splMainMoved()
{
    QList<int> sizes = splMain->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // In a window 661 wide the tree may take 560: sizes of 600 and 55 become 560 and 95.
    const int limit = width() - kTreeRightMargin - 1;
    // In a window of 232 or less the limit would not exceed the tree's minimum width, so the sizes
    // are left to the splitter.
    if (sizes.value(0) > limit && limit > kTreeMinWidth) {
        sizes[0] = limit;
        sizes[1] = total - limit;
        splMain->setSizes(sizes);
    }
}

void TfrmBookEditor::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    // Shrinking the window lowers the limit without the splitter being dragged, so it is checked
    // here too.
    splMainMoved();
}
