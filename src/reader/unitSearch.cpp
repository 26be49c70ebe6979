/*
 * Runs a modal search through the paragraphs of a book and returns the paragraph the user chose.
 * Execute takes the book and waits; the search button fills the result model, and the selection in
 * the list sets SelectedParagraph and enables actGoto. Button, double click and Enter all go
 * through that action, which accepts the dialog and so ends Execute. Hits stay in the book's code
 * page, so the model holds the code page beside them.
 */
#include "reader/unitSearch.h"

#include "app/unitTranslateForms.h"
#include "persist/unitBookObject.h"
#include "reader/unitNavigationLook.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int kFormWidth = 644;
constexpr int kFormHeight = 410;
constexpr int kMinWidth = 360;
constexpr int kMinHeight = 170;
constexpr int kPanelHeight = 54;
constexpr int kParagraphColumnWidth = 100;
// The gap that keeps btnSearch off the panel's right edge and editSearch off btnSearch.
constexpr int kEdgeGap = 8;
// A least width; pnlTopResize lets the button grow when its text needs more.
constexpr int kGotoWidth = 64;

} // namespace

// The reset calls must enclose both assignments, so that a view never reads new hits with the old
// code page. The reset also makes the dialog take up the emptied selection.
void TSearchResultsModel::SetHits(std::vector<TSearchHit> Hits, TCodePage CodePage)
{
    beginResetModel();
    FHits = std::move(Hits);
    FCodePage = CodePage;
    endResetModel();
}

// A valid parent is itself a hit and has no children; returning the full count there would make
// the tree view nest the list in each row.
int TSearchResultsModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : static_cast<int>(FHits.size());
}

int TSearchResultsModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : 2;
}

// Text is converted to UTF-8 only when a view asks for a cell. The row is not checked against the
// list, so the index must come from this model's present contents.
QVariant TSearchResultsModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Role != Qt::DisplayRole)
        return QVariant();
    const TSearchHit& hit = FHits[static_cast<size_t>(Index.row())];
    if (Index.column() == 0)
        return QString::number(hit.Paragraph);
    return QString::fromStdString(ToUtf8(hit.Text, FCodePage));
}

QVariant TSearchResultsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return QVariant();
    return TranslateText(Section == 0 ? "Paragraph" : "Text");
}

TdlgSearch::TdlgSearch(QWidget* Parent)
    : QDialog(Parent,
        Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dlgSearch"));
    setWindowTitle(QStringLiteral("Book search"));
    resize(kFormWidth, kFormHeight);
    setMinimumSize(kMinWidth, kMinHeight);
    setStyleSheet(NavigationLookStyle());

    actGoto = new QAction(QStringLiteral("Go to"), this);
    actGoto->setObjectName(QStringLiteral("actGoto"));
    actGoto->setEnabled(false);
    addAction(actGoto);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(kPanelHeight);
    imBottom = MakePanelPicture(pnlTop, "imBottom", kPanelHeight);
    btnGoto = MakeFlatButton(pnlTop, "btnGoto", actGoto);
    Label1 = new QLabel(QStringLiteral("Search text:"), pnlTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    editSearch = new QLineEdit(pnlTop);
    editSearch->setObjectName(QStringLiteral("editSearch"));
    btnSearch = new QPushButton(QStringLiteral("Search"), pnlTop);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    // As the default button it is clicked by Enter in the search text.
    btnSearch->setDefault(true);
    // Installed once all the panel's children exist, because pnlTopResize, which the filter runs,
    // uses them all.
    pnlTop->installEventFilter(this);

    FResults = new TSearchResultsModel(this);
    lvSearchResults = new QTreeView(this);
    lvSearchResults->setObjectName(QStringLiteral("lvSearchResults"));
    SetupResultList(lvSearchResults);
    // The model goes in before the column width is set, since the header has no sections without
    // it, and before ConnectHandlers, since setModel creates the selection model connected there.
    lvSearchResults->setModel(FResults);
    lvSearchResults->header()->resizeSection(0, kParagraphColumnWidth);
    lvSearchResults->header()->setStretchLastSection(true);
    lvSearchResults->installEventFilter(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pnlTop);
    column->addWidget(lvSearchResults, 1);

    ConnectHandlers();
}

void TdlgSearch::ConnectHandlers()
{
    connect(btnSearch, &QPushButton::clicked, this, &TdlgSearch::btnSearchClick);
    connect(actGoto, &QAction::triggered, this, &TdlgSearch::actGotoExecute);
    connect(lvSearchResults, &QTreeView::doubleClicked, actGoto, &QAction::trigger);
    connect(lvSearchResults->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &TdlgSearch::lvSearchResultsSelectItem);
    // A model reset clears the selection without sending selectionChanged, so without this
    // connection the old paragraph and an enabled actGoto would outlast their row.
    connect(
        FResults, &QAbstractItemModel::modelReset, this, &TdlgSearch::lvSearchResultsSelectItem);
}

// Returns -1 for a null book, and also when the dialog is closed without a choice, even if a row
// was selected.
int TdlgSearch::Execute(TBookObject* ABook)
{
    Book = ABook;
    SelectedParagraph = -1;
    if (!Book)
        return -1;
    editSearch->setFocus();
    editSearch->selectAll();
    return exec() == QDialog::Accepted ? SelectedParagraph : -1;
}

void TdlgSearch::btnSearchClick()
{
    // The old hits go first, so a click without a book leaves an empty list. The code page passed
    // here decodes nothing.
    FResults->SetHits({}, TCodePage::cp1252);
    if (!Book)
        return;
    const TCodePage codePage = Book->ParagraphCodePage();
    std::string needle;
    std::vector<TSearchHit> hits;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A text the book's code page cannot hold is in none of its paragraphs.
    if (NeedleFromUtf8(editSearch->text().toStdString(), codePage, needle))
        hits = SearchParagraphs(*Book, needle);
    // Counted before the hits are moved into the model. A needle that cannot be converted gives 0,
    // and SearchFinished is still sent.
    const int count = static_cast<int>(hits.size());
    FResults->SetHits(std::move(hits), codePage);
    QApplication::restoreOverrideCursor();
    emit SearchFinished(count);
}

// Serves both a changed selection and a model reset, and keeps the paragraph and the action's
// state in step: no row means -1 and a disabled action.
void TdlgSearch::lvSearchResultsSelectItem()
{
    const QModelIndexList rows = lvSearchResults->selectionModel()->selectedRows();
    SelectedParagraph = rows.isEmpty() ? -1 : FResults->Hit(rows.first().row()).Paragraph;
    actGoto->setEnabled(!rows.isEmpty());
}

void TdlgSearch::actGotoExecute()
{
    if (SelectedParagraph >= 0)
        accept();
}

// Places the parts from both ends and gives the search text what is left. For width 644, a 64 wide
// button, a 70 wide label and an 80 wide search button, the label starts at 80, the edit at 158
// and the search button at 556, so the edit is 556 - 8 - 158 = 390 wide. On a narrow panel that
// width stops at 0.
void TdlgSearch::pnlTopResize()
{
    const int width = pnlTop->width();
    const int height = pnlTop->height();
    imBottom->setGeometry(0, 0, width, height);
    const QSize go = btnGoto->sizeHint();
    const int goWidth = std::max(kGotoWidth, go.width());
    btnGoto->setGeometry(kEdgeGap, (height - go.height()) / 2, goWidth, go.height());
    const int labelLeft = kEdgeGap + goWidth + kEdgeGap;
    const QSize label = Label1->sizeHint();
    Label1->setGeometry(labelLeft, (height - label.height()) / 2, label.width(), label.height());
    const QSize button = btnSearch->sizeHint();
    const int buttonLeft = width - kEdgeGap - button.width();
    btnSearch->setGeometry(
        buttonLeft, (height - button.height()) / 2, button.width(), button.height());
    const int editLeft = labelLeft + label.width() + kEdgeGap;
    const int editHeight = editSearch->sizeHint().height();
    editSearch->setGeometry(editLeft, (height - editHeight) / 2,
        std::max(0, buttonLeft - kEdgeGap - editLeft), editHeight);
}

bool TdlgSearch::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == pnlTop && Event->type() == QEvent::Resize) {
        pnlTopResize();
    } else if (Watched == lvSearchResults && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (actGoto->isEnabled())
                actGoto->trigger();
            // Enter is consumed even when nothing is selected; passed on, it would reach the
            // dialog and click the default search button, replacing the results.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
