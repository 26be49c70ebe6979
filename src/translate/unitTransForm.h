// unitTransForm: the "Dictionary" dialog -- a word, its transcription and its article from the
// English-Russian dictionary, further words typed or double-clicked in the article, and BACK
// through the words of this showing. Made once at start-up and reused; shown without blocking.
#pragma once

#include <QDialog>
#include <QStringList>

#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDictionaryIndex;

class TdlgTranslate : public QDialog {
    Q_OBJECT
public:
    // Index and the dictionary text at DictionaryPath are the program's; Index outlives the
    // dialog.
    TdlgTranslate(
        const TDictionaryIndex& Index, std::string DictionaryPath, QWidget* Parent = nullptr);

    // Starts a new history, moves the dialog to the mouse pointer (kept on its screen), looks
    // Word up and shows the dialog.
    void ShowFor(const QString& Word);

    // The queries of this showing, newest first.
    const QStringList& History() const { return FHistory; }

    QLineEdit* edWord = nullptr;
    QLabel* lbTranscription = nullptr;
    QPushButton* btnTranslate = nullptr;
    QPushButton* btnBack = nullptr;
    QPlainTextEdit* memoArticle = nullptr;
    QPushButton* OKBtn = nullptr;
    QAction* actCopyArticle = nullptr;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ConnectHandlers();
    void btnTranslateClick();
    void btnBackClick();
    void memoArticleDblClick();
    void actCopyArticleExecute();

    const TDictionaryIndex& FIndex;
    std::string FDictionaryPath;
    QStringList FHistory;
};
