// unitBookEditor: the book header editor -- the header's sections and their lines as a tree that
// mirrors the header by position, the value of the selected parameter in a memo, renaming,
// creating and deleting in place, the book's text through the text editor, reload and save.
#pragma once

#include <QDialog>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TBookObject;
class TfrmTextEditor;

class TfrmBookEditor : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBookEditor(QWidget* Parent = nullptr);

    // Shows Book's header modally until the person closes the window. Book is not owned; a body
    // loaded here for the text editor is dropped again at the end, unless it was loaded before.
    void Execute(TBookObject& Book);

    // The confirmation (true for Yes) and the error box; texts are shown as passed (translated).
    using TConfirm = std::function<bool(const QString& Text)>;
    using TErrorSink = std::function<void(const QString& Text)>;
    void SetConfirm(TConfirm Confirm) { FConfirm = std::move(Confirm); }
    void SetErrorSink(TErrorSink Sink) { FErrorSink = std::move(Sink); }
    // The text editor of Edit source; the program's when none is set, else one of the window's own.
    void SetTextEditor(TfrmTextEditor* Editor) { FTextEditor = Editor; }

    TBookObject* Book = nullptr;
    QTreeWidgetItem* CurrentParam = nullptr;
    bool Modified = false;
    bool BodyModified = false;

    // Save: the whole book after a text change, else only its header. False when the file could
    // not be written; the failure is shown and both flags stay as they were.
    bool actSaveExecute();

    QToolBar* tbMain = nullptr;
    QTreeWidget* tvBookInfo = nullptr;
    QSplitter* splMain = nullptr;
    QPlainTextEdit* memoValue = nullptr;
    QLabel* pnlStatusBar = nullptr;
    QMenu* popTree = nullptr;
    QMenu* mnCreate = nullptr;
    QAction* actLoad = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actSave = nullptr;
    QAction* actEditSource = nullptr;
    QAction* actCreate = nullptr;
    QAction* actDelete = nullptr;
    QAction* actSectionCreate = nullptr;
    QAction* actSectionDelete = nullptr;
    QAction* actParamCreate = nullptr;
    QAction* actParamDelete = nullptr;

protected:
    void reject() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ConnectHandlers();
    void actLoadExecute();
    void actRefreshExecute();
    void actEditSourceExecute();
    void actCreateExecute();
    void actDeleteExecute();
    void actSectionCreateExecute();
    void actParamCreateExecute();
    void actSectionDeleteExecute();
    void actParamDeleteExecute();
    void tvBookInfoChange();
    void tvBookInfoEdited(QTreeWidgetItem* Node);
    void tvBookInfoContextPopup(const QPoint& At);
    void splMainMoved();
    // The value in the memo back into the header, when it was edited.
    void WriteBack();
    void ClearMemo();
    void ShowStatus();
    // The save question; false when the person wants to stay (a failed save).
    bool AskToSave();
    bool Confirm(const QString& Text);
    void ShowError(const QString& Text);
    QString Decode(const std::string& Bytes) const;
    std::string Encode(const QString& Text) const;
    QTreeWidgetItem* MakeNode(const std::string& Caption);

    TConfirm FConfirm;
    TErrorSink FErrorSink;
    TfrmTextEditor* FTextEditor = nullptr;
    TfrmTextEditor* FOwnTextEditor = nullptr;
    // The value the memo was given: only a changed one is written back.
    QString FShownValue;
    // True while the tree is filled: its selection changes are not the person's.
    bool FFilling = false;
};
