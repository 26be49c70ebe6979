// unitBookmarks: the bookmarks manager -- the "User Bookmarks" of the open book listed, visited
// and deleted -- and the bookmark items of the reader's bookmarks pop-up. The rules of the list
// and the captions are unitBookNavigation's.
#pragma once

#include <QDialog>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QWidget;
class TBookObject;

class TfrmBookmarks : public QDialog {
    Q_OBJECT
public:
    // The reader's BookmarkItemClick: a tag of 1 or more is a paragraph to show.
    using TBookmarkClick = std::function<void(int Tag)>;

    explicit TfrmBookmarks(QWidget* Parent = nullptr);

    // Shows the bookmarks of Book modally; the selected paragraph when closed with OK, else -1.
    int Execute(TBookObject* Book);
    // Fills the list from the book's "User Bookmarks" (created when missing).
    void LoadList();
    // Rebuilds the bookmark items of Menu for Book (set first); the items the menu was built with
    // stay. Each item carries its paragraph as its data and calls the bookmark click.
    void FillBookmarksMenu(QMenu* MenuItem);
    void SetBookmarkClick(TBookmarkClick Click) { FBookmarkClick = std::move(Click); }

    TBookObject* Book = nullptr;
    int SelectedParagraph = -1;

    QWidget* panBottom = nullptr;
    QLabel* imBottom = nullptr;
    QToolButton* RxSpeedButton2 = nullptr;
    QToolButton* RxSpeedButton1 = nullptr;
    QTreeWidget* lsBookmarks = nullptr;
    QPushButton* btOK = nullptr;
    QAction* actGoto = nullptr;
    QAction* actDelete = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ConnectHandlers();
    void FormShow();
    void lsBookmarksSelectItem();
    void actGotoExecute();
    void actDeleteExecute();

    TBookmarkClick FBookmarkClick;
};
