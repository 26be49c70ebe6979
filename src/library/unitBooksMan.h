// unitBooksMan: the "My Books" window -- the books of the catalogue as large icons with their
// covers, filtered by author and category, the header of the selected book in the info panel, and
// the library commands: read, import, refresh, edit, rename, author, category, delete. What the
// window computes is in unitBooksManLogic.
#pragma once

#include "library/unitBooksManLogic.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QPixmap>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QMenuBar;
class QSplitter;
class QToolButton;
class TBookObject;
class TBookValueDialog;
class TBrowserView;

// The reader window as the library manager needs it: its open book must be let go of before the
// catalogue releases its book objects, and taken up again afterwards. The program hands the
// manager one over its reader window (app/unitProgram); tests hand their own.
class IBooksManReader {
public:
    virtual ~IBooksManReader() = default;
    // The book open in the reader, or nullptr.
    virtual TBookObject* CurrentBook() = 0;
    // Stores the reading state into the book file and closes the book; the no-book state.
    virtual void CloseBook() = 0;
    // Opens the book of the setting "SelectedBook", or stays in the no-book state without one.
    virtual void OpenSelectedBook() = 0;
};

// The items of lvBooks; covers are made from the catalogue's thumbnails when first shown.
class TBooksListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void SetItems(const std::vector<TBooksListItem>& Items);
    int BookIndex(int Row) const;
    void SetCaption(int Row, const QString& Caption);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

signals:
    // The person ended editing a caption with Caption.
    void CaptionEdited(int Row, const QString& Caption);

private:
    struct TRow {
        QString Caption;
        int BookIndex = 0;
    };
    std::vector<TRow> FRows;
    mutable std::vector<QPixmap> FCovers;
};

class TfrmBooksMan : public QDialog {
    Q_OBJECT
public:
    // Files chosen in the import dialog (paths) and the filter entry they were chosen under.
    struct TImportChoice {
        QStringList Files;
        int FilterEntry = 0;
    };
    // Runs the import file dialog in Folder; no files for Cancel.
    using TImportChooser = std::function<TImportChoice(const QString& Folder)>;
    // The confirmation (true for Yes) and the error box; texts are shown as passed.
    using TConfirm = std::function<bool(const QString& Text)>;
    using TErrorSink = std::function<void(const QString& Text)>;
    // The header editor, given a book, shown modally.
    using THeaderEditor = std::function<void(TBookObject& Book)>;

    explicit TfrmBooksMan(QWidget* Parent = nullptr);
    ~TfrmBooksMan() override;

    // Modal; true when a book was chosen for reading, its identifier then in "SelectedBook".
    bool Execute();

    // The reader whose book is let go of around a refresh or a delete, and the window whose place
    // the manager takes when it opens; none owned, each may be null (no reader, no placing).
    void SetReader(IBooksManReader* Reader, const QWidget* ReaderWindow = nullptr)
    {
        FReader = Reader;
        FReaderWindow = ReaderWindow;
    }
    // The dialogs Author and Category run; not owned. Without one the command does nothing.
    void SetValueDialogs(TBookValueDialog* Author, TBookValueDialog* Category)
    {
        FAuthorDialog = Author;
        FCategoryDialog = Category;
    }
    void SetImportChooser(TImportChooser Chooser) { FImportChooser = std::move(Chooser); }
    void SetConfirm(TConfirm Confirm) { FConfirm = std::move(Confirm); }
    void SetErrorSink(TErrorSink Sink) { FErrorSink = std::move(Sink); }
    void SetHeaderEditor(THeaderEditor Editor);
    // The built-in browser, run by From WEB: the address of the book file the person followed, or
    // "" when they closed it. Without one, From WEB is off.
    using TWebBrowserRun = std::function<std::string()>;
    void SetWebBrowser(TWebBrowserRun Browser);
    // Speaks the selected book's caption; an empty text cuts what is spoken. Without one the
    // manager is silent.
    using TCaptionSpeaker = std::function<void(const QString& Caption)>;
    void SetCaptionSpeaker(TCaptionSpeaker Speaker) { FCaptionSpeaker = std::move(Speaker); }

    const std::string& SelectedBook() const { return FSelectedBook; }
    // The entries of the filter boxes as last built.
    const TValueEntries& AuthorEntries() const { return FAuthors; }
    const TValueEntries& CategoryEntries() const { return FCategories; }
    // Imports the files as "From File" does with Type, the last book made becoming the selected.
    void ImportFiles(const QStringList& Files, int Type);

    QWidget* panToolbar = nullptr;
    QLabel* imToolbar = nullptr;
    QComboBox* cbFilterAuthor = nullptr;
    QComboBox* cbFilterCategory = nullptr;
    QListView* lvBooks = nullptr;
    QSplitter* Splitter = nullptr;
    TBrowserView* InfoPanel = nullptr;
    QMenuBar* mnMain = nullptr;
    QMenu* popBooks = nullptr;

signals:
    // The opening has shown the first page of the info panel and built the list.
    void FormShown();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QAction* MakeAction(const char* Name, const char* Caption, const char* Hint);
    QToolButton* ToolButton(const char* Name, QAction* Action);
    void BuildActions();
    void BuildToolbar();
    void BuildMenus();
    void ConnectHandlers();
    void FormShow();
    // The remembered split between the list and the info panel, or a useful one.
    void PlaceSplitter();
    void PlaceToolbar();
    void UpdateActions();
    void ShowError(const QString& Text);
    bool Confirm(const QString& Text);
    int SelectedRow() const;
    void SelectRow(int Row);
    void ShowBookInfo(TBookObject& Book);
    void ChangeValue(const char* Key, const TValueEntries& Known, TBookValueDialog* Dialog);
    bool ListKeyDown(const class QKeyEvent& Event);
    bool ListDrop(class QDropEvent& Event);
    TImportChoice RunImportDialog(const QString& Folder);

    void actRefreshListViewExecute();
    void lvBooksSelectItem(int Row, bool Selected);
    void cbFilterChange();
    void actImportExecute();
    void actImportFromInetExecute();
    void actRefreshExecute();
    void actEditExecute();
    void actRenameExecute();
    void lvBooksEdited(int Row, const QString& Caption);
    void actAuthorExecute();
    void actCategoryExecute();
    void actDeleteExecute();

    std::string FSelectedBook;
    TValueEntries FAuthors;
    TValueEntries FCategories;
    TBooksListModel* FModel = nullptr;
    IBooksManReader* FReader = nullptr;
    const QWidget* FReaderWindow = nullptr;
    TImportChooser FImportChooser;
    TCaptionSpeaker FCaptionSpeaker;
    TConfirm FConfirm;
    TErrorSink FErrorSink;
    THeaderEditor FHeaderEditor;
    TWebBrowserRun FWebBrowser;
    TBookValueDialog* FAuthorDialog = nullptr;
    TBookValueDialog* FCategoryDialog = nullptr;
    // The toolbar's buttons, left to right.
    std::vector<QToolButton*> FToolButtons;
    bool FImporting = false;
    // The entry of the import filter last chosen in "From File" during this run.
    int FLastFilterEntry = 0;

    QAction* actOpen = nullptr;
    QAction* actImport = nullptr;
    QAction* actImportFromInet = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actEdit = nullptr;
    QAction* actRename = nullptr;
    QAction* actAuthor = nullptr;
    QAction* actCategory = nullptr;
    QAction* actDelete = nullptr;
    QAction* actRefreshListView = nullptr;
};
