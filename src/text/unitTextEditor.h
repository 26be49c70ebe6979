// unitTextEditor: the book text editor -- every paragraph of a book as one line coloured by its
// kind, with an empty line after each; moves between paragraphs and titles; the kind of the
// paragraph at the caret changed from a list. Save turns the lines back into (text, kind) pairs
// and rebuilds the book's body and indexes from them (unitBodyRebuild); writing the book file is
// the caller's business.
#pragma once

#include "text/unitBodyRebuild.h"

#include <QColor>
#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TBookObject;
class TdlgAppBusy;

// The colour of each kind in the editor, in the order of TEditorKind.
QColor EditorKindColour(TEditorKind Kind);
// Blue, red and purple are their kinds; every other colour is normal.
TEditorKind EditorKindOfColour(const QColor& Colour);

class TfrmTextEditor : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTextEditor(QWidget* Parent = nullptr);
    ~TfrmTextEditor() override;

    // Book is opened (body loaded). True when the person saved: the book's body and index
    // sections were rebuilt. False for Cancel: the book is untouched.
    bool Execute(TBookObject& Book);

    // The busy dialog of loading, saving and searching; without one the window makes its own.
    void SetBusy(TdlgAppBusy* Busy) { FBusy = Busy; }
    // Shown when some paragraphs of a damaged book could not be read; the text is translated.
    using TWarning = std::function<void(const QString& Text)>;
    void SetWarning(TWarning Warning) { FWarning = std::move(Warning); }

    // The document as (text, kind) pairs in the book's editor code page, as Save takes it.
    std::vector<TEditorParagraph> Paragraphs() const;
    // The kind the caret's colour stands for.
    TEditorKind KindAtCaret() const;

    QPlainTextEdit* TextArea = nullptr;
    QFrame* Panel1 = nullptr;
    QComboBox* cbParType = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction* actNextPar = nullptr;
    QAction* actPrevPar = nullptr;
    QAction* actNextTitle = nullptr;
    QAction* actPrevTitle = nullptr;
    // Ctrl+1 .. Ctrl+4: the kinds of the list.
    QAction* actKind[4] = {};

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ConnectHandlers();
    TdlgAppBusy& Busy();
    void LoadBody(TBookObject& Book);
    void SaveBody(TBookObject& Book);
    // The colour search of the four moves: Colour forward or backward from the caret.
    void MoveByColour(TEditorKind Colour, bool Forward);
    void actNextParExecute() { MoveByColour(ekNormal, true); }
    void actPrevParExecute() { MoveByColour(ekNormal, false); }
    void actNextTitleExecute() { MoveByColour(ekTitle, true); }
    void actPrevTitleExecute() { MoveByColour(ekTitle, false); }
    void TextAreaSelectionChange();
    void cbParTypeChange(int Index);

    TdlgAppBusy* FBusy = nullptr;
    std::unique_ptr<TdlgAppBusy> FOwnBusy;
    TWarning FWarning;
    TCodePage FCodePage = TCodePage::cp1252;
    // 1 while a colour search runs: the selection handler then does nothing.
    int FSearching = 0;
    QToolButton* FButtons[4] = {};
};
