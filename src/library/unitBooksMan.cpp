/*
 * Shows the library as a grid of covers in a modal dialog, with a page about the selected book
 * below it, and lets books be opened, imported, filtered, renamed, edited and deleted. The list is
 * rebuilt in actRefreshListViewExecute, which reads the stored filters, asks BuildBooksList for
 * the rows and hands them to the model. FSelectedBook holds a book's identifier and carries the
 * selection across rebuilds, while rows and library indexes may change. Commands change the
 * library or a book's header first and then trigger that rebuild. Execute runs the dialog, and a
 * true result means that the book now stored under "SelectedBook" was chosen for reading.
 */
#include "library/unitBooksMan.h"

#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"
#include "common/unitStdMessages.h"
#include "library/unitBookAuthor.h"
#include "persist/unitBookObject.h"
#include "persist/unitLibrary.h"
#include "platform/unitBrowser.h"
#include "render/unitSubstitutions.h"
#include "render/unitViewerFuncs.h"
#include "text/unitImportFromArc.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kFormWidth = 780;
constexpr int kFormHeight = 570;
constexpr int kToolbarHeight = 48;
constexpr int kButtonWidth = 64;
constexpr int kFilterGap = 8;
constexpr int kAuthorFilterWidth = 180;
constexpr int kFilterRightGap = 5;
constexpr int kGridWidth = 180;
constexpr int kGridHeight = 164;

// The selector QWidget#panToolbar matches the object name set in BuildToolbar, so the two must
// change together.
const char* const kLookStyle
    = "QWidget#panToolbar, QListView, QComboBox { background: rgb(0, 62, 86); }"
      "QListView { color: rgb(128, 255, 0); }"
      "QComboBox { color: rgb(0, 255, 0); }"
      "QToolButton { color: rgb(0, 116, 125); background: transparent; border: none;"
      " font-weight: bold; }"
      "QToolButton:hover { color: rgb(0, 255, 0); }"
      "QToolButton:disabled { color: rgb(0, 72, 80); }";

// The list's and the info panel's heights, remembered between runs.
const char* const kSplitterKey = "Library Splitter";
// Used twice: as the panel's minimum widget height, and as the smallest stored height that
// SplitterSizes accepts.
constexpr int kInfoPanelMinimum = 80;

// Writes the two heights as list, then info, so 300 and 200 become "300,200". Any other number of
// sizes gives an empty string, which SplitterSizes refuses, and PlaceSplitter then uses its
// default split.
std::string SplitterSetting(const QList<int>& Sizes)
{
    if (Sizes.size() != 2)
        return std::string();
    return std::to_string(Sizes[0]) + "," + std::to_string(Sizes[1]);
}

// The remembered heights scaled to the splitter's Height; none when nothing usable is stored.
QList<int> SplitterSizes(const std::string& Setting, int Height)
{
    const QStringList parts = QString::fromStdString(Setting).split(QLatin1Char(','));
    // A stored text without exactly one comma, or a splitter that has no height yet, counts as
    // nothing remembered.
    if (parts.size() != 2 || Height <= 0)
        return {};
    bool listOk = false;
    bool infoOk = false;
    const int list = parts[0].toInt(&listOk);
    const int info = parts[1].toInt(&infoOk);
    // The sum is the divisor below, so it must be positive. An info height under the minimum is
    // refused rather than raised.
    if (!listOk || !infoOk || list < 0 || info < kInfoPanelMinimum || list + info <= 0)
        return {};
    // Keeps the stored proportion: "300,200" at height 1000 gives 200 * 1000 / 500 = 400 for the
    // panel and 600 for the list. At height 150 the share would be 60, so the minimum of 80 wins
    // and the list gets 70. The product is taken in long long so that large stored numbers do not
    // overflow an int.
    const int infoHeight = std::max(kInfoPanelMinimum, static_cast<int>(static_cast<long long>(info) * Height / (list + info)));
    // Below 80 pixels the list gets 0 instead of a negative height.
    return { std::max(0, Height - infoHeight), infoHeight };
}

// Book texts are bytes in the book's own code page. They go through UTF-8 here, because that is
// what fromStdString expects.
QString Shown(const std::string& Text, TCodePage CodePage)
{
    return QString::fromStdString(ToUtf8(Text, CodePage));
}

// The dark background strip of the toolbar, stretched over its width.
QPixmap ToolbarPicture()
{
    // A narrow strip is enough: the shade runs from top to bottom, so its columns are alike and
    // stretching the label sideways does not distort it.
    QPixmap picture(16, kToolbarHeight);
    QPainter painter(&picture);
    QLinearGradient shade(0, 0, 0, kToolbarHeight);
    shade.setColorAt(0, QColor(0, 84, 112));
    shade.setColorAt(1, QColor(0, 46, 64));
    painter.fillRect(picture.rect(), shade);
    return picture;
}

// Copies the picture pixel by pixel into Qt's form. An empty image gives a null pixmap, which the
// model also reads as "not converted yet".
QPixmap CoverPixmap(const TImage& Image)
{
    if (Image.Empty())
        return QPixmap();
    QImage picture(Image.Width(), Image.Height(), QImage::Format_RGB888);
    for (int y = 0; y < Image.Height(); ++y) {
        // Each row is addressed through scanLine because QImage pads rows to four bytes: a width
        // of 5 takes 15 bytes of colour but 16 in memory.
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < Image.Width(); ++x) {
            const TRgb c = Image.Pixel(x, y);
            line[3 * x] = c.R;
            line[3 * x + 1] = c.G;
            line[3 * x + 2] = c.B;
        }
    }
    return QPixmap::fromImage(picture);
}

// The Qt form of the import filter: each entry its description with its patterns.
QStringList ImportNameFilters()
{
    const QStringList parts = QString::fromLatin1(kImportFilter).split(QLatin1Char('|'));
    QStringList filters;
    // The filter text is a flat run of description and pattern pairs split by '|'. The bound i + 1
    // skips a last description that has no patterns. The order of the pairs is kept, because
    // RunImportDialog returns a position in this list as the filter entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const qsizetype open = description.indexOf(QLatin1Char('('));
        // Cuts patterns already written into the description, since they are appended again below:
        // "Books (*.a;*.b)" with "*.a;*.b" becomes "Books (*.a *.b)". A description that starts
        // with the bracket is left whole, so it never becomes empty here.
        if (open > 0)
            description = description.left(open).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Read as a plain wildcard, "*.*" asks for a dot in the name, while "*" also takes names
        // without one.
        if (patterns == QLatin1String("*.*"))
            patterns = QStringLiteral("*");
        // The description alone is translated. Qt reads the patterns from the brackets, separated
        // by spaces.
        filters << TranslateText(description) + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

} // namespace

// Replaces the rows as a full model reset, so the view drops its selection and an open caption
// editor. Whoever calls this has to select a row again.
void TBooksListModel::SetItems(const std::vector<TBooksListItem>& Items)
{
    beginResetModel();
    FRows.clear();
    FRows.reserve(Items.size());
    for (const TBooksListItem& item : Items)
        FRows.push_back({ Shown(item.Caption, item.CodePage), item.BookIndex });
    // The catalogue may have been read afresh: covers are taken from it again when shown.
    FCovers.clear();
    endResetModel();
}

// Turns a row into an index in the library; the two differ as soon as a filter hides books. A row
// outside the list gives -1, which callers must check.
int TBooksListModel::BookIndex(int Row) const
{
    return Row >= 0 && Row < static_cast<int>(FRows.size())
        ? FRows[static_cast<size_t>(Row)].BookIndex
        : -1;
}

// Changes the shown text without emitting CaptionEdited, so nothing is written to a book from
// here. The view repaints the row on dataChanged.
void TBooksListModel::SetCaption(int Row, const QString& Caption)
{
    if (Row < 0 || Row >= static_cast<int>(FRows.size()))
        return;
    FRows[static_cast<size_t>(Row)].Caption = Caption;
    const QModelIndex at = index(Row);
    emit dataChanged(at, at, { Qt::DisplayRole, Qt::EditRole });
}

int TBooksListModel::rowCount(const QModelIndex& Parent) const
{
    // A valid parent means a question about the children of a row, and a flat list has none.
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

QVariant TBooksListModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= static_cast<int>(FRows.size()))
        return QVariant();
    const TRow& row = FRows[static_cast<size_t>(Index.row())];
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return row.Caption;
    case Qt::UserRole:
        return row.BookIndex;
    case Qt::DecorationRole: {
        // Rows can name a book for which the library holds no thumbnail; they are shown without a
        // picture.
        if (!Library || row.BookIndex < 0
            || static_cast<size_t>(row.BookIndex) >= Library->Thumbnails.size())
            return QVariant();
        const auto at = static_cast<size_t>(row.BookIndex);
        // Covers are converted when a row is first drawn and then kept. The cache is indexed by
        // library index, not by row, and takes the size of Thumbnails; the check above has shown
        // that the index lies within that size.
        if (FCovers.size() <= at)
            FCovers.resize(Library->Thumbnails.size());
        if (FCovers[at].isNull())
            FCovers[at] = CoverPixmap(Library->Thumbnails[at]);
        return FCovers[at];
    }
    default:
        return QVariant();
    }
}

// Takes the text from the caption editor. An unchanged caption returns false before the signal, so
// closing the editor without a change does not save the book. Otherwise the row is updated first
// and CaptionEdited then leads to lvBooksEdited, which writes the title.
bool TBooksListModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    if (Role != Qt::EditRole || !Index.isValid() || Index.row() >= static_cast<int>(FRows.size()))
        return false;
    const QString caption = Value.toString();
    if (caption == FRows[static_cast<size_t>(Index.row())].Caption)
        return false;
    SetCaption(Index.row(), caption);
    emit CaptionEdited(Index.row(), caption);
    return true;
}

Qt::ItemFlags TBooksListModel::flags(const QModelIndex& Index) const
{
    if (!Index.isValid())
        return Qt::NoItemFlags;
    // Editable is needed even though the view has no edit triggers: actRenameExecute opens the
    // editor through edit(), which refuses an item without this flag.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// The order of the steps matters. The toolbar and the menus take the actions, so BuildActions
// comes first, and ConnectHandlers and UpdateActions use the list's selection model, which exists
// once setModel has been called. Library is not read here; the list stays empty until FormShow.
TfrmBooksMan::TfrmBooksMan(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmBooksMan"));
    setWindowTitle(QStringLiteral("My Books"));
    setSizeGripEnabled(true);
    resize(kFormWidth, kFormHeight);
    setStyleSheet(QLatin1String(kLookStyle));

    BuildActions();
    BuildToolbar();

    FModel = new TBooksListModel(this);
    lvBooks = new QListView(this);
    lvBooks->setObjectName(QStringLiteral("lvBooks"));
    lvBooks->setViewMode(QListView::IconMode);
    lvBooks->setIconSize(QSize(kThumbnailWidth, kThumbnailHeight));
    lvBooks->setGridSize(QSize(kGridWidth, kGridHeight));
    lvBooks->setUniformItemSizes(true);
    lvBooks->setMovement(QListView::Static);
    lvBooks->setResizeMode(QListView::Adjust);
    lvBooks->setWordWrap(true);
    lvBooks->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts only through Rename; a double click reads.
    lvBooks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvBooks->setContextMenuPolicy(Qt::CustomContextMenu);
    // Must stay after setMovement: a static list switches drops off on its viewport, and ListDrop
    // would then get no events.
    lvBooks->setAcceptDrops(true);
    lvBooks->viewport()->setAcceptDrops(true);
    lvBooks->setModel(FModel);
    // The selection stays visible while the list has no focus.
    QPalette colours = lvBooks->palette();
    for (const QPalette::ColorRole role : { QPalette::Highlight, QPalette::HighlightedText })
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    lvBooks->setPalette(colours);
    // Both objects are watched, because keys arrive at the list itself while drag and drop events
    // arrive at its viewport.
    lvBooks->installEventFilter(this);
    lvBooks->viewport()->installEventFilter(this);

    InfoPanel = new TBrowserView(TPageKind::pkLocal, this);
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->addWidget(lvBooks);
    Splitter->addWidget(InfoPanel);
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 2);
    // The browser asks for no height of its own; the panel is never squeezed away.
    Splitter->setCollapsible(1, false);
    InfoPanel->setMinimumHeight(kInfoPanelMinimum);

    BuildMenus();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(mnMain);
    layout->addWidget(panToolbar);
    layout->addWidget(Splitter, 1);

    ConnectHandlers();
    UpdateActions();
}

TfrmBooksMan::~TfrmBooksMan() = default;

// Makes an action owned by the window. Without a hint the tooltip is left unset, and Qt then
// derives it from the caption.
QAction* TfrmBooksMan::MakeAction(const char* Name, const char* Caption, const char* Hint)
{
    auto* action = new QAction(QString::fromUtf8(Caption), this);
    action->setObjectName(QLatin1String(Name));
    if (Hint && *Hint)
        action->setToolTip(QString::fromUtf8(Hint));
    action->setShortcutContext(Qt::WindowShortcut);
    // Attached to the window itself, so its shortcut works whether or not a menu or button shows
    // the action.
    addAction(action);
    return action;
}

void TfrmBooksMan::BuildActions()
{
    actOpen = MakeAction("actOpen", "&Read", "Open for reading");
    actImport = MakeAction("actImport", "From File", "Import book into library");
    actImport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    actImportFromInet = MakeAction("actImportFromInet", "From WEB", "");
    // Stays disabled until SetWebBrowser supplies a browser to run.
    actImportFromInet->setEnabled(false);
    actRefresh = MakeAction("actRefresh", "Refresh", "Refresh List");
    actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    actEdit = MakeAction("actEdit", "Edit", "Edit book header");
    actEdit->setShortcut(QKeySequence(Qt::Key_F4));
    actRename = MakeAction("actRename", "Rename", "Rename book");
    actRename->setShortcut(QKeySequence(Qt::Key_F2));
    actAuthor = MakeAction("actAuthor", "&Author", "Edit Book Author");
    actCategory = MakeAction("actCategory", "&Category", "Edit Book Category");
    actDelete = MakeAction("actDelete", "Delete", "");
    // Sits in no menu and on no button. Code triggers it wherever the list has to be rebuilt.
    actRefreshListView = MakeAction("actRefreshListView", "RefreshListView", "");
}

// The default action gives the button its text, tooltip and enabled state, so UpdateActions does
// not have to touch the buttons. panToolbar must exist already, as it is the parent.
QToolButton* TfrmBooksMan::ToolButton(const char* Name, QAction* Action)
{
    auto* button = new QToolButton(panToolbar);
    button->setObjectName(QLatin1String(Name));
    button->setDefaultAction(Action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedHeight(kToolbarHeight);
    button->setMinimumWidth(kButtonWidth);
    return button;
}

void TfrmBooksMan::BuildToolbar()
{
    panToolbar = new QWidget(this);
    panToolbar->setObjectName(QStringLiteral("panToolbar"));
    panToolbar->setFixedHeight(kToolbarHeight);
    panToolbar->setAttribute(Qt::WA_StyledBackground, true);
    // Created before the buttons and boxes, so it lies beneath them: later siblings are stacked on
    // top.
    imToolbar = new QLabel(panToolbar);
    imToolbar->setObjectName(QStringLiteral("imToolbar"));
    imToolbar->setPixmap(ToolbarPicture());
    imToolbar->setScaledContents(true);
    // The order of these pairs is the order from left to right, as PlaceToolbar walks
    // FToolButtons.
    for (const auto& [name, action] : { std::pair { "btRead", actOpen }, { "btImport", actImport },
             { "btImportFromInet", actImportFromInet }, { "btRefresh", actRefresh },
             { "btEdit", actEdit }, { "btDelete", actDelete } })
        FToolButtons.push_back(ToolButton(name, action));
    cbFilterAuthor = new QComboBox(panToolbar);
    cbFilterAuthor->setObjectName(QStringLiteral("cbFilterAuthor"));
    cbFilterAuthor->setToolTip(QStringLiteral("Filter the library by authors"));
    cbFilterCategory = new QComboBox(panToolbar);
    cbFilterCategory->setObjectName(QStringLiteral("cbFilterCategory"));
    cbFilterCategory->setToolTip(QStringLiteral("Filter the library by books category"));
    panToolbar->installEventFilter(this);
}

// Places the children by hand, since the toolbar has no layout. It runs on each resize of the
// toolbar and on each showing of the window.
void TfrmBooksMan::PlaceToolbar()
{
    imToolbar->setGeometry(panToolbar->rect());
    // Each button as wide as its caption needs (translated ones are longer), none narrower than
    // the others' common width.
    int left = 0;
    for (QToolButton* button : FToolButtons) {
        const int width = std::max(kButtonWidth, button->sizeHint().width());
        button->setGeometry(left, 0, width, kToolbarHeight);
        left += width;
    }
    const int top = (kToolbarHeight - cbFilterAuthor->sizeHint().height()) / 2;
    const int authorLeft = left + kFilterGap;
    cbFilterAuthor->setGeometry(
        authorLeft, top, kAuthorFilterWidth, cbFilterAuthor->sizeHint().height());
    const int categoryLeft = authorLeft + kAuthorFilterWidth + kFilterGap;
    // The category box takes the remaining width. With six buttons of 64 the buttons end at 384,
    // the author box starts at 392 and this one at 580, so a toolbar 780 wide leaves 780 - 580 - 5
    // = 195. On a narrow toolbar the width stops at 0.
    cbFilterCategory->setGeometry(categoryLeft, top,
        std::max(0, panToolbar->width() - categoryLeft - kFilterRightGap),
        cbFilterCategory->sizeHint().height());
}

void TfrmBooksMan::BuildMenus()
{
    mnMain = new QMenuBar(this);
    mnMain->setObjectName(QStringLiteral("mnMain"));
    QMenu* file = mnMain->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnFile"));
    file->addActions({ actOpen, actDelete });
    file->addSeparator();
    file->addAction(actRefresh);
    QMenu* edit = mnMain->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("mnEdit"));
    edit->addActions({ actEdit, actRename, actCategory });
    QMenu* import = mnMain->addMenu(QStringLiteral("&Import"));
    import->setObjectName(QStringLiteral("mnImport"));
    import->addActions({ actImport, actImportFromInet });

    popBooks = new QMenu(this);
    popBooks->setObjectName(QStringLiteral("popBooks"));
    popBooks->addAction(actOpen);
    popBooks->addSeparator();
    popBooks->addActions({ actAuthor, actCategory, actEdit, actRename });
    popBooks->addSeparator();
    popBooks->addAction(actDelete);
}

void TfrmBooksMan::ConnectHandlers()
{
    // Reading only closes the dialog as accepted; opening the book is left to the caller of
    // Execute.
    connect(actOpen, &QAction::triggered, this, &QDialog::accept);
    connect(actImport, &QAction::triggered, this, &TfrmBooksMan::actImportExecute);
    connect(actImportFromInet, &QAction::triggered, this, &TfrmBooksMan::actImportFromInetExecute);
    connect(actRefresh, &QAction::triggered, this, &TfrmBooksMan::actRefreshExecute);
    connect(actEdit, &QAction::triggered, this, &TfrmBooksMan::actEditExecute);
    connect(actRename, &QAction::triggered, this, &TfrmBooksMan::actRenameExecute);
    connect(actAuthor, &QAction::triggered, this, &TfrmBooksMan::actAuthorExecute);
    connect(actCategory, &QAction::triggered, this, &TfrmBooksMan::actCategoryExecute);
    connect(actDelete, &QAction::triggered, this, &TfrmBooksMan::actDeleteExecute);
    connect(
        actRefreshListView, &QAction::triggered, this, &TfrmBooksMan::actRefreshListViewExecute);
    connect(cbFilterAuthor, &QComboBox::currentIndexChanged, this, &TfrmBooksMan::cbFilterChange);
    connect(cbFilterCategory, &QComboBox::currentIndexChanged, this, &TfrmBooksMan::cbFilterChange);
    connect(FModel, &TBooksListModel::CaptionEdited, this, &TfrmBooksMan::lvBooksEdited);
    // Moving from one book to another reports a selected and a deselected row in one signal, and
    // the selected one is handled. The deselected row counts only when nothing took its place.
    connect(lvBooks->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this](const QItemSelection& Selected, const QItemSelection& Deselected) {
            if (!Selected.indexes().isEmpty())
                lvBooksSelectItem(Selected.indexes().first().row(), true);
            else if (!Deselected.indexes().isEmpty())
                lvBooksSelectItem(Deselected.indexes().first().row(), false);
        });
    connect(lvBooks, &QListView::doubleClicked, actOpen, &QAction::trigger);
    // The position comes in viewport coordinates, so the viewport has to map it, not the list.
    connect(lvBooks, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& At) { popBooks->popup(lvBooks->viewport()->mapToGlobal(At)); });
    // The panel shows no menu of its own.
    connect(InfoPanel, &TBrowserView::ContextMenuRequested, this, [](const QPoint&) {});
}

void TfrmBooksMan::SetHeaderEditor(THeaderEditor Editor)
{
    FHeaderEditor = std::move(Editor);
    // Whether Edit is enabled depends on the editor being set, so the state is worked out again.
    UpdateActions();
}

// Loads the remembered book before exec, because FormShow builds the list while exec runs and
// selects that book. The splitter heights are stored however the window closes, the book only when
// it was accepted. After a cancel the next call reads the old choice back from the options.
bool TfrmBooksMan::Execute()
{
    if (FReaderWindow)
        setGeometry(FReaderWindow->geometry());
    FSelectedBook = Options->GetValue("SelectedBook");
    const bool chosen = exec() == QDialog::Accepted;
    Options->SetValue(kSplitterKey, SplitterSetting(Splitter->sizes()));
    if (chosen)
        Options->SetValue("SelectedBook", FSelectedBook);
    // A title still being spoken stops with the window.
    if (FCaptionSpeaker)
        FCaptionSpeaker(QString());
    return chosen;
}

void TfrmBooksMan::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // The captions may have been translated since the last showing.
    PlaceToolbar();
    // Out of the show event, so the window is on screen while the panel loads and the list fills.
    QTimer::singleShot(0, this, &TfrmBooksMan::FormShow);
}

void TfrmBooksMan::PlaceSplitter()
{
    const int height = Splitter->height();
    QList<int> sizes = SplitterSizes(Options->GetValue(kSplitterKey), height);
    // The default gives two fifths to the panel: a height of 501 gives 200, and the list gets the
    // other 301. Subtracting instead of taking three fifths keeps the sum exact.
    if (sizes.isEmpty())
        sizes = { height - height * 2 / 5, height * 2 / 5 };
    Splitter->setSizes(sizes);
}

void TfrmBooksMan::FormShow()
{
    // The timer may fire after the window has been closed again; then there is nothing to fill.
    if (!isVisible())
        return;
    // Done here and not in the constructor, because the splitter gets its real height from the
    // layout when the window is shown.
    PlaceSplitter();
    InfoPanel->Navigate(QString::fromStdString(TranslatedPageFile(kMyBooksPage)));
    // Lets the window and the start page appear before the list is built.
    QCoreApplication::processEvents();
    actRefreshListView->trigger();
    // ListKeyDown gets its keys through the list, so the list has to hold the focus.
    lvBooks->setFocus();
    emit FormShown();
}

// Returning true ends the event here; what is not handled goes on to QDialog and then to the
// watched widget.
bool TfrmBooksMan::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == panToolbar && Event->type() == QEvent::Resize) {
        PlaceToolbar();
    } else if (Watched == lvBooks && Event->type() == QEvent::KeyPress) {
        if (ListKeyDown(static_cast<QKeyEvent&>(*Event)))
            return true;
    } else if (Watched == lvBooks->viewport()) {
        switch (Event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events both derive from QDropEvent, so one cast serves
            // both. Any URL is accepted at this stage, and ListDrop decides later whether there
            // are files among them.
            auto& drag = static_cast<QDropEvent&>(*Event);
            if (drag.mimeData()->hasUrls()) {
                drag.acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop:
            if (ListDrop(static_cast<QDropEvent&>(*Event)))
                return true;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// Handles Enter, Delete and Escape for the list and returns true when the key is used up. The
// keypad modifier is masked out because the keypad's Enter carries it. With any other modifier,
// such as Shift+Delete, the key is left alone.
bool TfrmBooksMan::ListKeyDown(const QKeyEvent& Event)
{
    // While a caption is edited the focus is on its editor, whose keys are its own.
    QWidget* focus = QApplication::focusWidget();
    if ((focus && focus != lvBooks && lvBooks->isAncestorOf(focus))
        || (Event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (Event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // trigger() does nothing on a disabled action, so Enter without a selected book has no
        // effect.
        actOpen->trigger();
        return true;
    case Qt::Key_Delete:
        actDelete->trigger();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    default:
        return false;
    }
}

bool TfrmBooksMan::ListDrop(QDropEvent& Event)
{
    // The paths are copied out now, because the event's data does not outlive the event. Folders
    // and links that are not local are skipped: a file dropped together with a folder is imported
    // alone.
    QStringList files;
    for (const QUrl& url : Event.mimeData()->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            files << url.toLocalFile();
    if (files.isEmpty())
        return false;
    Event.acceptProposedAction();
    // After the drop has ended: the import opens windows of its own.
    QTimer::singleShot(0, this, [this, files] {
        ImportFiles(files, kImportByExtension);
        actRefreshListView->trigger();
    });
    return true;
}

// Uses the sink when one is set, else the program's message box. The leading :: is needed because
// this method's name hides the free function.
void TfrmBooksMan::ShowError(const QString& Text)
{
    if (FErrorSink)
        FErrorSink(Text);
    else
        ::ShowError(Text.toStdString());
}

bool TfrmBooksMan::Confirm(const QString& Text)
{
    if (FConfirm)
        return FConfirm(Text);
    return ShowConfirmation(Text.toStdString());
}

int TfrmBooksMan::SelectedRow() const
{
    // The list allows a single selection, so the first index is the selected one; -1 means none.
    const QModelIndexList rows = lvBooks->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Selecting a new row emits selectionChanged, so this also shows the book's page and sets
// FSelectedBook through lvBooksSelectItem. A row outside the list is ignored.
void TfrmBooksMan::SelectRow(int Row)
{
    if (Row < 0 || Row >= FModel->rowCount())
        return;
    const QModelIndex at = FModel->index(Row);
    lvBooks->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    lvBooks->scrollTo(at, QAbstractItemView::EnsureVisible);
}

void TfrmBooksMan::UpdateActions()
{
    const bool selected = SelectedRow() >= 0;
    for (QAction* action : { actOpen, actCategory, actRename, actDelete })
        action->setEnabled(selected);
    // Without a header editor there is nothing to edit with.
    actEdit->setEnabled(selected && FHeaderEditor);
    // Author needs no selected row: ChangeValue looks the book up by FSelectedBook and returns
    // when there is none.
    actAuthor->setEnabled(true);
}

// Rebuilds the filter boxes and the rows from the library as it stands, without reading the
// catalogue again; that is the work of actRefreshExecute.
void TfrmBooksMan::actRefreshListViewExecute()
{
    // Filling the boxes and setting their index would emit currentIndexChanged, and cbFilterChange
    // would start this method again from within itself.
    const QSignalBlocker authorBlock(cbFilterAuthor);
    const QSignalBlocker categoryBlock(cbFilterCategory);
    std::string author = Options->GetValue("Filter Author");
    std::string category = Options->GetValue("Filter Category");
    TBooksList list
        = BuildBooksList(*Library, FAuthors, FCategories, author, category, FSelectedBook);
    // The filters are stored back after the call, so what BuildBooksList leaves in them is what
    // the next rebuild starts from.
    Options->SetValue("Filter Author", author);
    Options->SetValue("Filter Category", category);
    FAuthors = std::move(list.Authors);
    FCategories = std::move(list.Categories);

    // The rows of each box must match its entry list one for one, because cbFilterChange turns a
    // box index back into a filter through the same list.
    for (const auto& [box, entries] :
        { std::pair { cbFilterAuthor, &FAuthors }, { cbFilterCategory, &FCategories } }) {
        QStringList shown;
        shown.reserve(static_cast<qsizetype>(entries->size()));
        // The first entry is the box's own "all" label, the others are the books' values.
        for (const TValueEntry& entry : *entries)
            shown << (shown.isEmpty() ? TranslateText(entry.Value.c_str())
                    : box == cbFilterCategory
                    ? QString::fromStdString(ShownCategory(entry.Value, entry.CodePage))
                    : Shown(entry.Value, entry.CodePage));
        box->clear();
        box->addItems(shown);
    }

    FModel->SetItems(list.Items);
    // The model reset clears the selection without a selectionChanged signal, so the actions are
    // brought up to date here. If no row is selected next, they stay disabled.
    UpdateActions();
    if (list.Selected >= 0)
        SelectRow(list.Selected);
    cbFilterAuthor->setCurrentIndex(list.AuthorIndex);
    cbFilterCategory->setCurrentIndex(list.CategoryIndex);
}

// A deselected row only updates the actions. FSelectedBook keeps its last book, so a later rebuild
// can select it again.
void TfrmBooksMan::lvBooksSelectItem(int Row, bool Selected)
{
    UpdateActions();
    if (!Selected || !Library)
        return;
    const int index = FModel->BookIndex(Row);
    TBookObject* book = index >= 0 && index < Library->Count() ? Library->GetBook(index) : nullptr;
    if (!book)
        return;
    // The identifier is kept, not the row or the pointer: rows move with the filters, and
    // actRefreshExecute releases the book objects. The key must keep this exact spelling, as it is
    // the one read after an import too.
    FSelectedBook = book->GeneralInfo()->GetValue("Uniquie Identifier");
    ShowBookInfo(*book);
    const QString caption = FModel->index(Row).data(Qt::DisplayRole).toString();
    if (FCaptionSpeaker && !caption.isEmpty())
        FCaptionSpeaker(caption);
}

// Fills the template with the book's values, translates the labels, writes the page to a file in
// the templates folder and shows it. Each book overwrites the same file. If the file cannot be
// written in full, the method returns and the panel is not sent to it.
void TfrmBooksMan::ShowBookInfo(TBookObject& Book)
{
    try {
        const std::string folder = TemplatesFolder();
        TStringList lines;
        ExpandTemplate(lines, folder + kBookInfoTemplate, BookInfoValues(Book, folder), "|", '|');
        TranslateLabelLines(lines);
        // The page in UTF-8 with its mark, so the panel reads the book's letters right.
        std::string page = "\xEF\xBB\xBF";
        // The lines are still in the book's code page here and are converted one by one as they
        // are added to the page.
        const TCodePage codePage = Book.CodePage();
        for (const std::string& line : lines.Lines())
            page += ToUtf8(line, codePage) + "\r\n";
        const QString target = QString::fromStdString(folder + kBookInfoFileName);
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(page.data(), static_cast<qint64>(page.size()))
                != static_cast<qint64>(page.size()))
            return;
        // Closed before the panel opens it, so that buffered bytes are on disk by then.
        file.close();
        InfoPanel->Navigate(target);
    } catch (const std::exception&) {
        // The panel keeps what it showed.
    }
}

// Stores both filters whichever box changed, then rebuilds. The rebuild reads them back from the
// options, so they must be stored first.
void TfrmBooksMan::cbFilterChange()
{
    Options->SetValue("Filter Author", FilterOfEntry(FAuthors, cbFilterAuthor->currentIndex()));
    Options->SetValue(
        "Filter Category", FilterOfEntry(FCategories, cbFilterCategory->currentIndex()));
    actRefreshListView->trigger();
}

TfrmBooksMan::TImportChoice TfrmBooksMan::RunImportDialog(const QString& Folder)
{
    QFileDialog dialog(this, TranslateText("From File"), Folder);
    dialog.setObjectName(QStringLiteral("dlgImport"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QStringList filters = ImportNameFilters();
    dialog.setNameFilters(filters);
    // The kind of file chosen last time is offered again: books of one kind come in series.
    if (FLastFilterEntry > 0 && FLastFilterEntry < filters.size())
        dialog.selectNameFilter(filters[FLastFilterEntry]);
    TImportChoice choice;
    // On cancel the choice goes back with no files, which actImportExecute takes as nothing to
    // import.
    if (dialog.exec() != QDialog::Accepted)
        return choice;
    choice.Files = dialog.selectedFiles();
    choice.FilterEntry = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    FLastFilterEntry = choice.FilterEntry;
    return choice;
}

// Imports the files one after another with the same Type. FSelectedBook ends up as the last one
// that succeeded: if the third of three fails, the second is selected. The list is not rebuilt
// here; the callers trigger that afterwards.
void TfrmBooksMan::ImportFiles(const QStringList& Files, int Type)
{
    // The progress window lets events run: no second import may start meanwhile.
    if (FImporting || !Library)
        return;
    FImporting = true;
    for (const QString& file : Files) {
        if (TBookObject* book = ImportFile(*Library, QFile::encodeName(file).toStdString(), Type))
            FSelectedBook = book->GeneralInfo()->GetValue("Uniquie Identifier");
    }
    FImporting = false;
}

void TfrmBooksMan::actImportExecute()
{
    if (FImporting)
        return;
    const QString folder = QString::fromStdString(Options->GetValue("Import Path"));
    // A chooser that was set replaces the dialog, and both return the same kind of choice.
    const TImportChoice choice = FImportChooser ? FImportChooser(folder) : RunImportDialog(folder);
    if (!choice.Files.isEmpty()) {
        QString path = QFileInfo(choice.Files.first()).absolutePath();
        // The folder is stored with a slash at its end: "/books/a.txt" gives "/books/". The check
        // keeps the root, which already ends in one, from becoming "//".
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        Options->SetValue("Import Path", path.toStdString());
        ImportFiles(choice.Files, ImportTypeOfFilterEntry(choice.FilterEntry));
    }
    // Also runs when nothing was chosen; the list then comes back with the same selected book.
    actRefreshListView->trigger();
}

void TfrmBooksMan::SetWebBrowser(TWebBrowserRun Browser)
{
    FWebBrowser = std::move(Browser);
    actImportFromInet->setEnabled(static_cast<bool>(FWebBrowser));
}

void TfrmBooksMan::actImportFromInetExecute()
{
    if (FImporting || !FWebBrowser || !Library)
        return;
    const std::string address = FWebBrowser();
    // An empty address means that there is nothing to fetch; the list is rebuilt all the same.
    if (!address.empty()) {
        FImporting = true;
        if (TBookObject* book = ImportFromURL(*Library, address))
            FSelectedBook = book->GeneralInfo()->GetValue("Uniquie Identifier");
        FImporting = false;
    }
    actRefreshListView->trigger();
}

// Reads the catalogue from disk again. The reader closes its book, the library and its thumbnails
// are emptied and loaded, the rows are dropped, and then the reader opens its book again and the
// list is rebuilt. FSelectedBook is untouched, so the same book can be found in the new catalogue.
void TfrmBooksMan::actRefreshExecute()
{
    IBooksManReader* reader = FReader;
    const bool reading = reader && reader->CurrentBook();
    // The catalogue releases every book object: the reader stores its state and lets go first.
    if (reading)
        reader->CloseBook();
    Library->Clear();
    Library->Thumbnails.clear();
    const bool loaded = Library->Refresh();
    // The old rows hold indexes into the catalogue just released, and the cached covers belong to
    // it too. If loading failed, the list stays empty and the reader's book is not opened again.
    FModel->SetItems({});
    if (!loaded) {
        ShowError(TranslateText("Cannot load library"));
        return;
    }
    if (reading)
        reader->OpenSelectedBook();
    actRefreshListView->trigger();
}

void TfrmBooksMan::actEditExecute()
{
    TBookObject* book = Library->FindBookById(FSelectedBook);
    if (!book || !FHeaderEditor)
        return;
    FHeaderEditor(*book);
    // The header may have changed its title, author or category, which affects both the rows and
    // the filter boxes.
    actRefreshListView->trigger();
}

// Only opens the editor on the caption. The new text comes back through the model's setData and
// CaptionEdited to lvBooksEdited.
void TfrmBooksMan::actRenameExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QModelIndex at = FModel->index(row);
    lvBooks->setFocus();
    lvBooks->scrollTo(at);
    lvBooks->edit(at);
}

// The row is not used: Rename works on the selected row, whose book is the one in FSelectedBook.
// The title is converted from UTF-8 to the book's code page, the form its header is kept in. The
// list is not rebuilt, so the row keeps its place until the next refresh.
void TfrmBooksMan::lvBooksEdited(int, const QString& Caption)
{
    TBookObject* book = Library->FindBookById(FSelectedBook);
    if (!book)
        return;
    book->GeneralInfo()->SetValue("Title", FromUtf8(Caption.toStdString(), book->CodePage()));
    // A failed save is not reported; the list keeps the new caption.
    book->SaveInfo();
    ShowBookInfo(*book);
}

// Shared by Author and Category: Key names the header value and Known holds the values offered.
// The dialog edits the value in place, and when it returns false the book is left unchanged.
void TfrmBooksMan::ChangeValue(
    const char* Key, const TValueEntries& Known, TBookValueDialog* Dialog)
{
    TBookObject* book = Library->FindBookById(FSelectedBook);
    if (!book || !Dialog)
        return;
    std::string value = book->GeneralInfo()->GetValue(Key);
    if (!Dialog->Execute(&Known, value, book->CodePage()))
        return;
    book->GeneralInfo()->SetValue(Key, value);
    book->SaveInfo();
    // Rebuilt after Dialog has finished, because Known refers to FAuthors or FCategories and the
    // rebuild replaces their contents.
    actRefreshListView->trigger();
}

void TfrmBooksMan::actAuthorExecute() { ChangeValue("Author", FAuthors, FAuthorDialog); }

void TfrmBooksMan::actCategoryExecute() { ChangeValue("Category", FCategories, FCategoryDialog); }

// Deletes the book's file after a confirmation, takes the book out of the library, reads the
// catalogue again and selects a neighbour.
void TfrmBooksMan::actDeleteExecute()
{
    TBookObject* book = Library->FindBookById(FSelectedBook);
    if (!book || !Confirm(TranslateText("Delete this book?")))
        return;
    // Copied now, because the refresh below releases the book object.
    const int p = book->ListIndex;
    IBooksManReader* reader = FReader;
    // The reader stores its state into the file before the file goes, never after.
    if (reader && reader->CurrentBook() == book)
        reader->CloseBook();
    // A failure is reported but does not stop the steps below, so the list still ends up matching
    // a freshly read catalogue.
    if (!book->DeleteBookFile())
        ShowError(TranslateText("Cannot delete book"));
    for (int i = 0; i < Library->Count(); ++i) {
        if (Library->GetBook(i) == book) {
            Library->Delete(i);
            // The loop ends at the removed book, because the index and the count no longer fit the
            // library after Delete.
            break;
        }
    }
    actRefreshExecute();
    const int count = FModel->rowCount();
    // FSelectedBook still names the deleted book, so the new selection goes by position. With five
    // rows, deleting at 2 selects the book that moved up to row 2, while deleting at 4 leaves four
    // rows and selects row 3. An empty list selects nothing.
    if (p >= 0 && p < count)
        SelectRow(p);
    else if (count > 0)
        SelectRow(count - 1);
}
