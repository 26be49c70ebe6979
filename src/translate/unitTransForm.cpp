/*
 * Runs the dictionary pop-up. ShowFor places it at the mouse pointer, and whether a word is typed,
 * double-clicked or reached by BACK, the path ends in btnTranslateClick, which reads edWord, looks
 * the text up and fills the widgets again. FHistory links the lookups: each one puts its query in
 * front, so a caller sets edWord first, and going back has to take out both the current and the
 * earlier query. Closing only hides the window, which keeps its widgets for the next showing.
 * Event filters bring double clicks and Ctrl+C from the child widgets to the dialog.
 */
#include "translate/unitTransForm.h"

#include "common/unitAnsi.h"
#include "translate/unitTranslate.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kClientWidth = 327;
constexpr int kClientHeight = 263;

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed window whatever
// the font resolution of the screen.
QFont ArialFont(int Pixels, bool Bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(Pixels);
    font.setBold(Bold);
    return font;
}

// The number of leading characters A and B share, compared one by one without regard to case.
int SharedPrefixLength(const QString& A, const QString& B)
{
    int n = 0;
    while (n < A.size() && n < B.size() && A[n].toLower() == B[n].toLower())
        ++n;
    return n;
}

} // namespace

TdlgTranslate::TdlgTranslate(
    const TDictionaryIndex& Index, std::string DictionaryPath, QWidget* Parent)
    : QDialog(Parent)
    , FIndex(Index)
    , FDictionaryPath(std::move(DictionaryPath))
{
    setObjectName(QStringLiteral("dlgTranslate"));
    setWindowTitle(QStringLiteral("Dictionary"));
    setModal(false);

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    edWord = new QLineEdit(bevel);
    edWord->setObjectName(QStringLiteral("edWord"));
    edWord->setFont(ArialFont(17, true));
    lbTranscription = new QLabel(QStringLiteral("Transcription"), bevel);
    lbTranscription->setObjectName(QStringLiteral("lbTranscription"));
    lbTranscription->setFont(ArialFont(13, false));
    lbTranscription->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnTranslate = new QPushButton(QStringLiteral("Translate"), bevel);
    btnTranslate->setObjectName(QStringLiteral("btnTranslate"));
    // Enter in edWord presses this button. BACK and CLOSE switch autoDefault off, because a
    // focused auto-default button would take Enter for itself.
    btnTranslate->setDefault(true);
    btnBack = new QPushButton(QStringLiteral("BACK"), bevel);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnBack->setEnabled(false);
    btnBack->setAutoDefault(false);
    memoArticle = new QPlainTextEdit(bevel);
    memoArticle->setObjectName(QStringLiteral("memoArticle"));
    memoArticle->setReadOnly(true);
    memoArticle->setFont(ArialFont(17, false));
    memoArticle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoArticle->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    OKBtn = new QPushButton(QStringLiteral("CLOSE"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setAutoDefault(false);

    // Ctrl+C copies the article (its selection, or all of it) wherever the focus is.
    actCopyArticle = new QAction(QStringLiteral("Copy"), this);
    actCopyArticle->setObjectName(QStringLiteral("actCopyArticle"));
    actCopyArticle->setShortcut(QKeySequence::Copy);
    actCopyArticle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actCopyArticle);

    auto* wordRow = new QHBoxLayout;
    wordRow->addWidget(edWord, 1);
    wordRow->addWidget(btnTranslate);
    auto* transcriptionRow = new QHBoxLayout;
    transcriptionRow->addWidget(lbTranscription, 1);
    transcriptionRow->addWidget(btnBack);
    auto* bevelLayout = new QVBoxLayout(bevel);
    bevelLayout->setContentsMargins(6, 6, 6, 6);
    bevelLayout->addLayout(wordRow);
    bevelLayout->addLayout(transcriptionRow);
    bevelLayout->addWidget(memoArticle, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(bevel, 1);
    layout->addLayout(buttons);
    setFixedSize(kClientWidth, kClientHeight);

    // Mouse events of a QPlainTextEdit arrive at its viewport and key events at the widget itself,
    // so the filter is installed on both.
    memoArticle->viewport()->installEventFilter(this);
    edWord->installEventFilter(this);
    memoArticle->installEventFilter(this);
    ConnectHandlers();
}

void TdlgTranslate::ConnectHandlers()
{
    connect(btnTranslate, &QPushButton::clicked, this, &TdlgTranslate::btnTranslateClick);
    connect(btnBack, &QPushButton::clicked, this, &TdlgTranslate::btnBackClick);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(actCopyArticle, &QAction::triggered, this, &TdlgTranslate::actCopyArticleExecute);
}

void TdlgTranslate::ShowFor(const QString& Word)
{
    FHistory.clear();
    QPoint place = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(place);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        const QSize size = frameGeometry().size().expandedTo(this->size());
        // Left plus width is one past the last pixel. On a screen 1920 wide starting at 0, a
        // pointer at x 1800 and a window 327 wide reach 2127, so x becomes 1920 - 327 - 1 = 1592.
        const int screenRight = area.left() + area.width();
        const int screenBottom = area.top() + area.height();
        if (place.x() + size.width() > screenRight)
            place.setX(screenRight - size.width() - 1);
        if (place.y() + size.height() > screenBottom)
            place.setY(screenBottom - size.height() - 1);
        // Applied last, so a window larger than the screen still shows its top left corner.
        place.setX(std::max(place.x(), area.left()));
        place.setY(std::max(place.y(), area.top()));
    }
    move(place);
    // The lookup takes its query from edWord, so the text must be set before the call; the window
    // is already filled when it appears.
    edWord->setText(Word);
    btnTranslateClick();
    show();
    raise();
    activateWindow();
}

// Looks up what edWord holds, then replaces that text with the headword found. The query is kept
// apart in a local and in FHistory, because both the comparison below and BACK need what was
// asked, not what was found.
void TdlgTranslate::btnTranslateClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString query = edWord->text().trimmed();
    FHistory.prepend(query);
    btnBack->setEnabled(FHistory.size() > 1);

    memoArticle->clear();
    // One string serves both ways: it goes in as the query in the ANSI code page and comes back as
    // the headword in the dictionary's own bytes, hence the different code page when it is
    // decoded.
    std::string word = FromUtf8(query.toStdString(), AnsiCodePage());
    std::string transcription;
    std::vector<std::string> article;
    TranslateWord(FIndex, FDictionaryPath, word, transcription, article);
    // Headwords and transcriptions are the dictionary's KOI8-R bytes; the article is Russian in
    // Windows-1251 whatever the interface language.
    const QString found = QString::fromStdString(ToUtf8(word, TCodePage::koi8r)).trimmed();
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(article.size()));
    for (const std::string& line : article)
        lines << QString::fromStdString(ToUtf8(line, TCodePage::cp1251));
    memoArticle->setPlainText(lines.join(QLatin1Char('\n')));
    memoArticle->moveCursor(QTextCursor::Start);
    edWord->setText(found);
    lbTranscription->setText(QString::fromStdString(ToUtf8(transcription, TCodePage::koi8r)));

    // A headword that differs from the query by more than case gets a red field, and a match
    // restores the application's normal colour, since the palette set by an earlier lookup would
    // otherwise stay. The notFound property carries the same result.
    QPalette palette = edWord->palette();
    const bool same = found.compare(query, Qt::CaseInsensitive) == 0;
    palette.setColor(
        QPalette::Base, same ? QApplication::palette().color(QPalette::Base) : QColor(255, 0, 0));
    edWord->setPalette(palette);
    edWord->setProperty("notFound", !same);
    // Selects the part that matched: for the query "cats" answered with "cat", the first 3
    // characters.
    edWord->setSelection(0, SharedPrefixLength(found, query));
    edWord->setFocus();
    // Override cursors form a stack, so each setOverrideCursor needs this call; a return added in
    // between would leave the wait cursor on.
    QApplication::restoreOverrideCursor();
}

void TdlgTranslate::btnBackClick()
{
    if (FHistory.size() < 2)
        return;
    // Drops the current query, then takes out the earlier one as well, because the lookup puts it
    // in front again. From c, b, a the list shrinks to a, and the lookup makes it b, a.
    FHistory.removeFirst();
    edWord->setText(FHistory.takeFirst());
    btnTranslateClick();
}

// Looks up the word that the double click selected. The text is cut at the first character whose
// code is below "A", which covers digits, blanks, hyphens and apostrophes: "don't" becomes "don".
// If nothing is left, an empty query is looked up.
void TdlgTranslate::memoArticleDblClick()
{
    QString word = memoArticle->textCursor().selectedText().trimmed();
    for (int i = 0; i < word.size(); ++i) {
        if (word[i].unicode() < u'A') {
            word.truncate(i);
            break;
        }
    }
    QTextCursor cursor = memoArticle->textCursor();
    cursor.clearSelection();
    memoArticle->setTextCursor(cursor);
    edWord->setText(word);
    btnTranslateClick();
}

void TdlgTranslate::actCopyArticleExecute()
{
    const QString selected = memoArticle->textCursor().selectedText();
    // A selection of several lines holds paragraph separators.
    QString text = selected.isEmpty() ? memoArticle->toPlainText() : selected;
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QGuiApplication::clipboard()->setText(text);
}

void TdlgTranslate::keyPressEvent(QKeyEvent* Event)
{
    // Escape goes back while there is somewhere to go back to, and closes otherwise.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        if (btnBack->isEnabled())
            btnBack->click();
        else
            close();
        Event->accept();
        return;
    }
    // QDialog handles the remaining keys, among them Enter for the default button.
    QDialog::keyPressEvent(Event);
}

// The visibility test ignores a deactivation that arrives when the window is already hidden. The
// event still goes on to QDialog after the close.
bool TdlgTranslate::event(QEvent* Event)
{
    // The dialog goes when the person turns to another window.
    if (Event->type() == QEvent::WindowDeactivate && isVisible())
        close();
    return QDialog::event(Event);
}

bool TdlgTranslate::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == memoArticle->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
        // The article selects the word under the pointer first; the lookup follows.
        QMetaObject::invokeMethod(this, &TdlgTranslate::memoArticleDblClick, Qt::QueuedConnection);
        // Returning false lets the editor handle the double click and make its selection; the
        // queued call runs once control is back in the event loop and finds that selection in
        // place.
        return false;
    }
    // A text widget that accepts ShortcutOverride receives the key itself, and the shortcut does
    // not fire. Ignoring the event and stopping it here keeps the widget from accepting it, so
    // actCopyArticle is triggered.
    if ((Watched == edWord || Watched == memoArticle) && Event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent*>(Event)->matches(QKeySequence::Copy)) {
        // Leave Ctrl+C to the dialog's copy of the article.
        Event->ignore();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}
