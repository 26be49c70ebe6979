/*
 * Shows the body of a book as coloured text and, when the dialog is accepted, writes it back. The
 * colour of the characters is the sole record of a paragraph's kind: LoadBody paints each
 * paragraph, cbParTypeChange repaints one, and Paragraphs turns colours back into kinds for
 * SaveBody. Execute sets the code page before anything else, because loading decodes with it and
 * saving encodes with it. The navigation commands look for colours too, walking the caret through
 * the document. Meanwhile the list of kinds follows the caret, except while a search has
 * FSearching set.
 */
#include "text/unitTextEditor.h"

#include "app/unitTranslateForms.h"
#include "common/unitStdMessages.h"
#include "persist/unitBookObject.h"
#include "speech/unitAppBusy.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>


namespace {

constexpr int kPanelHeight = 44;
// Distances of the buttons' left edges from the right edge of the window. At a width of 541 Save
// covers 368 to 443 and Cancel 456 to 531, which leaves a margin of 10.
constexpr int kOkFromRight = 173;
constexpr int kCancelFromRight = 85;

const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kPurple(128, 0, 128);

// What the searches tell apart: the window's default colour (separator lines and text typed on
// them) is not the black of normal paragraphs.
enum TColourClass { ccDefault, ccBlack, ccBlue, ccRed, ccPurple, ccOther };

TColourClass ClassOf(const QTextCharFormat& Format)
{
    // A missing brush has to be told from a black one before the colour is read, since both look
    // the same on screen. The comparisons that follow are exact, so any other shade is ccOther.
    if (!Format.hasProperty(QTextFormat::ForegroundBrush))
        return ccDefault;
    const QColor colour = Format.foreground().color();
    if (colour == kBlack)
        return ccBlack;
    if (colour == kBlue)
        return ccBlue;
    if (colour == kRed)
        return ccRed;
    if (colour == kPurple)
        return ccPurple;
    return ccOther;
}

TEditorKind KindOf(TColourClass Class)
{
    switch (Class) {
    case ccBlue:
        return ekTitle;
    case ccRed:
        return ekEpigraph;
    case ccPurple:
        return ekPoem;
    // Uncoloured text, black and unknown colours all count as normal, so text typed on a separator
    // line is saved as a normal paragraph.
    default:
        return ekNormal;
    }
}

// A normal paragraph gets an explicit black, not an absent colour. MoveByColour depends on this to
// tell it from the separator lines.
QTextCharFormat KindFormat(TEditorKind Kind)
{
    QTextCharFormat format;
    format.setForeground(EditorKindColour(Kind));
    return format;
}

// The colour at a caret position as the rich-text control answers it: that of the character
// before the caret, or of the first character at the start of a line (of the line itself when it
// is empty). Positions are probed one step at a time, so the line and the run of one format last
// probed are kept, and a search stays linear in the distance it moves.
class TColourProbe {
public:
    explicit TColourProbe(const QTextDocument& Document)
        : FDocument(Document)
    {
    }

    // The block and run kept here are positions in the document as it was, so a probe must not be
    // used after the text has changed.
    TColourClass At(int Position)
    {
        if (!FBlock.isValid() || Position < FBlock.position()
            || Position >= FBlock.position() + FBlock.length()) {
            FBlock = FDocument.findBlock(Position);
            // The kept run belongs to the previous block. With both ends at -1 no position lies
            // inside it, which forces CharAt to look again.
            FRunStart = FRunEnd = -1;
            if (!FBlock.isValid())
                return ccDefault;
        }
        // A block's length counts its closing separator, so 1 means an empty line. That has no
        // character to ask, and the format of the block answers instead.
        if (Position == FBlock.position())
            return FBlock.length() > 1 ? CharAt(Position) : ClassOf(FBlock.charFormat());
        return CharAt(Position - 1);
    }

private:
    TColourClass CharAt(int Position)
    {
        if (Position >= FRunStart && Position < FRunEnd)
            return FRunClass;
        for (auto it = FBlock.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (Position >= fragment.position()
                && Position < fragment.position() + fragment.length()) {
                FRunStart = fragment.position();
                FRunEnd = fragment.position() + fragment.length();
                FRunClass = ClassOf(fragment.charFormat());
                return FRunClass;
            }
        }
        return ccDefault;
    }

    const QTextDocument& FDocument;
    QTextBlock FBlock;
    int FRunStart = -1;
    int FRunEnd = -1;
    TColourClass FRunClass = ccDefault;
};

// The characters of a single-byte code page, both ways.
struct TCodeTable {
    std::array<QChar, 256> ToChar {};
    std::vector<char> ToByte;
    // Bytes are taken downwards so that the lowest wins where several give the same character.
    // Bytes without a usable character are shown as "?", and when 0x3F comes last among them it
    // makes "?" encode to itself.
    explicit TCodeTable(TCodePage Page)
        : ToByte(0x10000, '?')
    {
        for (int b = 255; b >= 0; --b) {
            const char32_t point = CodePointOf(static_cast<unsigned char>(b), Page);
            const QChar c = point < 0x10000 ? QChar(static_cast<char16_t>(point)) : QChar(u'?');
            ToChar[static_cast<size_t>(b)] = c;
            ToByte[c.unicode()] = static_cast<char>(b);
        }
    }
    QString Decode(const std::string& Bytes) const
    {
        // One byte gives exactly one QChar, so the buffer can stay uninitialised: the loop writes
        // every element.
        QString text(static_cast<qsizetype>(Bytes.size()), Qt::Uninitialized);
        QChar* out = text.data();
        for (const char b : Bytes)
            *out++ = ToChar[static_cast<unsigned char>(b)];
        return text;
    }
    std::string Encode(QStringView Text) const
    {
        std::string bytes(static_cast<size_t>(Text.size()), '\0');
        size_t i = 0;
        for (const QChar c : Text)
            bytes[i++] = ToByte[c.unicode()];
        return bytes;
    }
};

const TCodeTable& CodeTable(TCodePage Page)
{
    // The page's number is the index, so the order of the tables must match the numbering of
    // TCodePage. They are built once, on the first call, because each holds a reverse table of
    // 65536 bytes.
    static const TCodeTable kTables[] = { TCodeTable(TCodePage::cp1252),
        TCodeTable(TCodePage::cp1251), TCodeTable(TCodePage::cp866), TCodeTable(TCodePage::koi8r) };
    return kTables[static_cast<int>(Page)];
}

} // namespace

QColor EditorKindColour(TEditorKind Kind)
{
    switch (Kind) {
    case ekTitle:
        return kBlue;
    case ekEpigraph:
        return kRed;
    case ekPoem:
        return kPurple;
    default:
        return kBlack;
    }
}

// Goes through a format so that ClassOf remains the one place where colours are compared. A colour
// that is not one of the four gives ekNormal.
TEditorKind EditorKindOfColour(const QColor& Colour)
{
    QTextCharFormat format;
    format.setForeground(Colour);
    return KindOf(ClassOf(format));
}

TfrmTextEditor::TfrmTextEditor(QWidget* Parent)
    : QDialog(Parent,
        Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmTextEditor"));
    setWindowTitle(QStringLiteral("Text editor"));
    // The buttons that resizeEvent places do not exist yet. Qt holds the resize event of a hidden
    // widget back until it is shown, and by then they do.
    resize(541, 375);

    TextArea = new QPlainTextEdit(this);
    TextArea->setObjectName(QStringLiteral("TextArea"));
    TextArea->setLineWrapMode(QPlainTextEdit::NoWrap);
    TextArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = TextArea->palette();
    palette.setColor(QPalette::Base, Qt::white);
    // Text without a colour of its own is drawn in this black, so separator lines look like normal
    // ones although ClassOf keeps them apart.
    palette.setColor(QPalette::Text, kBlack);
    TextArea->setPalette(palette);
    TextArea->installEventFilter(this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kPanelHeight);

    const auto makeAction = [this](const char* Name, const QString& Hint, const QKeySequence& Key) {
        auto* action = new QAction(Hint, this);
        action->setObjectName(QString::fromLatin1(Name));
        action->setToolTip(Hint);
        action->setShortcut(Key);
        // Adding the action to the window makes its shortcut work and also puts it in actions(),
        // the list eventFilter searches.
        addAction(action);
        return action;
    };
    actPrevTitle = makeAction("actPrevTitle", QStringLiteral("Go to the previous title (Ctrl+Up)"),
        QKeySequence(Qt::CTRL | Qt::Key_Up));
    actPrevPar = makeAction("actPrevPar", QStringLiteral("Go to the previous paragraph (Alt+Up)"),
        QKeySequence(Qt::ALT | Qt::Key_Up));
    actNextPar = makeAction("actNextPar", QStringLiteral("Go to the next paragraph (Alt+Down)"),
        QKeySequence(Qt::ALT | Qt::Key_Down));
    actNextTitle = makeAction("actNextTitle", QStringLiteral("Go to the next title (Ctrl+Down)"),
        QKeySequence(Qt::CTRL | Qt::Key_Down));
    const QStyle::StandardPixmap pictures[] = { QStyle::SP_MediaSkipBackward, QStyle::SP_ArrowUp,
        QStyle::SP_ArrowDown, QStyle::SP_MediaSkipForward };
    QAction* bound[] = { actPrevTitle, actPrevPar, actNextPar, actNextTitle };
    for (int i = 0; i < 4; ++i) {
        bound[i]->setIcon(style()->standardIcon(pictures[i]));
        FButtons[i] = new QToolButton(Panel1);
        FButtons[i]->setDefaultAction(bound[i]);
        FButtons[i]->setGeometry(7 + 32 * i, 10, 25, 25);
    }

    // The order of the entries is the numbering of TEditorKind, as index and kind are cast into
    // each other in TextAreaSelectionChange and cbParTypeChange. A new kind needs its entry at the
    // same place.
    cbParType = new QComboBox(Panel1);
    cbParType->setObjectName(QStringLiteral("cbParType"));
    // The list's entries are not the form's own texts, so they are translated here.
    for (const char* kind : { "Normal", "Title", "Epigraph", "Poem" })
        cbParType->addItem(TranslateText(kind));
    cbParType->setGeometry(175, 10, 145, 25);
    cbParType->setToolTip(QStringLiteral("The kind of the paragraph (Ctrl+1 to Ctrl+4)"));
    for (int i = 0; i < 4; ++i) {
        actKind[i] = new QAction(this);
        actKind[i]->setObjectName(QStringLiteral("actKind%1").arg(i + 1));
        actKind[i]->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + i)));
        addAction(actKind[i]);
    }

    btnOk = new QPushButton(QStringLiteral("Save"), Panel1);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), Panel1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TextArea);
    layout->addWidget(Panel1);
    // Comes last because it connects widgets and actions that must all exist by now.
    ConnectHandlers();
}

TfrmTextEditor::~TfrmTextEditor() = default;

void TfrmTextEditor::ConnectHandlers()
{
    connect(actNextPar, &QAction::triggered, this, &TfrmTextEditor::actNextParExecute);
    connect(actPrevPar, &QAction::triggered, this, &TfrmTextEditor::actPrevParExecute);
    connect(actNextTitle, &QAction::triggered, this, &TfrmTextEditor::actNextTitleExecute);
    connect(actPrevTitle, &QAction::triggered, this, &TfrmTextEditor::actPrevTitleExecute);
    connect(TextArea, &QPlainTextEdit::cursorPositionChanged, this,
        &TfrmTextEditor::TextAreaSelectionChange);
    // Only the person's choice colours the paragraph; the caret's kind is shown without it.
    connect(cbParType, &QComboBox::activated, this, &TfrmTextEditor::cbParTypeChange);
    for (int i = 0; i < 4; ++i)
        connect(actKind[i], &QAction::triggered, this, [this, i] {
            // setCurrentIndex does not emit activated, so the shortcut has to call the handler
            // itself to colour the paragraph.
            cbParType->setCurrentIndex(i);
            cbParTypeChange(i);
        });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The buttons lie on the panel outside any layout, so they are moved by hand to stay at the right
// edge.
void TfrmTextEditor::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    btnOk->setGeometry(width() - kOkFromRight, 10, 75, 25);
    btnCancel->setGeometry(width() - kCancelFromRight, 10, 75, 25);
}

bool TfrmTextEditor::eventFilter(QObject* Watched, QEvent* Event)
{
    // The text control would take Ctrl+Up and the like for its own caret moves; the window's
    // commands come first.
    if (Watched == TextArea
        && (Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // Arrow keys may arrive with the keypad modifier set, and the shortcuts are defined
        // without it; left in, Ctrl+Up would not match.
        const QKeySequence pressed(
            QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        for (QAction* action : actions()) {
            if (action->shortcut() != pressed)
                continue;
            // Accepting ShortcutOverride makes Qt deliver the key as an ordinary KeyPress instead
            // of a shortcut. The action is triggered on that second event alone, so one press runs
            // it once.
            Event->accept();
            if (Event->type() == QEvent::KeyPress)
                action->trigger();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// Prefers the progress window set in FBusy, which is not owned here. Otherwise one is created on
// first use and kept for later calls.
TdlgAppBusy& TfrmTextEditor::Busy()
{
    if (FBusy)
        return *FBusy;
    if (!FOwnBusy)
        FOwnBusy = std::make_unique<TdlgAppBusy>();
    return *FOwnBusy;
}

bool TfrmTextEditor::Execute(TBookObject& Book)
{
    // Must come before LoadBody, and must not change until SaveBody is done, or the bytes written
    // would belong to another code page.
    FCodePage = Book.ParagraphCodePage();
    LoadBody(Book);
    if (exec() != QDialog::Accepted) {
        TextArea->clear();
        return false;
    }
    SaveBody(Book);
    return true;
}

void TfrmTextEditor::LoadBody(TBookObject& Book)
{
    TdlgAppBusy& busy = Busy();
    busy.BeginBusy(QStringLiteral("Loading book body"), false);
    TextArea->setUpdatesEnabled(false);
    TextArea->clear();
    // Reading the paragraphs is the first half of the progress, making the lines the second.
    const TEditorBody body = ReadEditorParagraphs(
        Book, [&](int64_t Position, int64_t Max) { busy.ShowProgress(Position, 2 * Max); });

    QTextDocument* document = TextArea->document();
    // Undo is off while the text is built and its stacks are emptied afterwards, so the person
    // cannot undo the loading itself.
    document->setUndoRedoEnabled(false);
    const TCodeTable& table = CodeTable(FCodePage);
    const QTextCharFormat plain;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    const auto count = static_cast<int64_t>(body.Paragraphs.size());
    for (int64_t i = 0; i < count; ++i) {
        const TEditorParagraph& paragraph = body.Paragraphs[static_cast<size_t>(i)];
        // Each paragraph is followed by an empty, uncoloured line. Three paragraphs therefore fill
        // blocks 0, 2 and 4 of six, and the caret is left on the empty line from which the next
        // paragraph starts a new block.
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), plain);
        cursor.insertText(table.Decode(paragraph.Text), KindFormat(paragraph.Kind));
        cursor.insertBlock(QTextBlockFormat(), plain);
        // Continues from the half that reading reached: with 10 paragraphs this runs from 10 to 19
        // out of 20.
        busy.ShowProgress(count + i, 2 * count);
    }
    cursor.endEditBlock();
    document->setUndoRedoEnabled(true);
    document->clearUndoRedoStacks();
    TextArea->document()->setModified(false);

    busy.EndBusy();
    TextArea->moveCursor(QTextCursor::Start);
    TextArea->setUpdatesEnabled(true);
    // Called directly, since the caret may already be at the start and then no signal brings the
    // list up to date.
    TextAreaSelectionChange();
    TextArea->setFocus();
    if (body.Unreadable > 0) {
        const QString text = TranslateText("Paragraphs that could not be read:")
            + QStringLiteral(" ") + QString::number(body.Unreadable);
        if (FWarning)
            FWarning(text);
        else
            ShowWarning(text.toStdString());
    }
}

// Reads the document in the opposite direction to LoadBody. Empty lines are dropped, so neither
// the separators nor extra blank lines become paragraphs. A line holding blanks is not empty and
// is kept.
std::vector<TEditorParagraph> TfrmTextEditor::Paragraphs() const
{
    std::vector<TEditorParagraph> result;
    const QTextDocument* document = TextArea->document();
    result.reserve(static_cast<size_t>(document->blockCount() / 2 + 1));
    const TCodeTable& table = CodeTable(FCodePage);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (text.isEmpty())
            continue;
        // A line break typed inside a line ends a paragraph as a line end does.
        qsizetype start = 0;
        auto fragment = block.begin();
        while (start <= text.size()) {
            qsizetype end = text.indexOf(QChar::LineSeparator, start);
            if (end < 0)
                end = text.size();
            // Two breaks in a row, or one at either end of the line, leave an empty piece, which
            // is skipped. For "ab", a break and "cd" the pieces are 0 to 2 and 3 to 5, and start =
            // 6 then ends the loop.
            if (end > start) {
                const int first = block.position() + static_cast<int>(start);
                // The pieces come in rising order, so the fragment iterator moves forward and
                // never has to restart. It stops at the fragment holding the piece's first
                // character, whose colour decides the kind even if later characters differ.
                while (!fragment.atEnd()
                    && fragment.fragment().position() + fragment.fragment().length() <= first)
                    ++fragment;
                const TEditorKind kind = fragment.atEnd()
                    ? ekNormal
                    : KindOf(ClassOf(fragment.fragment().charFormat()));
                result.push_back({ table.Encode(QStringView(text).mid(start, end - start)), kind });
            }
            start = end + 1;
        }
    }
    return result;
}

void TfrmTextEditor::SaveBody(TBookObject& Book)
{
    TdlgAppBusy& busy = Busy();
    busy.BeginBusy(QStringLiteral("Saving book body"), false);
    // The paragraphs are collected in full before the book is touched, and the text area is
    // emptied after the rebuild has used them.
    const std::vector<TEditorParagraph> paragraphs = Paragraphs();
    RebuildBookBody(
        Book, paragraphs, [&](int64_t Position, int64_t Max) { busy.ShowProgress(Position, Max); });
    busy.EndBusy();
    TextArea->clear();
}

TEditorKind TfrmTextEditor::KindAtCaret() const
{
    // A new probe for each question, because the text may have been edited since the last one.
    TColourProbe probe(*TextArea->document());
    return KindOf(probe.At(TextArea->textCursor().position()));
}

void TfrmTextEditor::MoveByColour(TEditorKind Colour, bool Forward)
{
    // Anything but ekTitle searches for black, so the paragraph commands stop at normal paragraphs
    // and pass over epigraphs and poems.
    const TColourClass wanted = Colour == ekTitle ? ccBlue : ccBlack;
    // Keeps TextAreaSelectionChange quiet until the search is over.
    FSearching = 1;
    TdlgAppBusy& busy = Busy();
    busy.BeginBusy(QStringLiteral("Searching"), true);
    const QTextDocument& document = *TextArea->document();
    // The last place the caret can stand; characterCount also counts the separator that closes the
    // document.
    const int length = document.characterCount() - 1;
    int position = TextArea->textCursor().position();
    TColourProbe probe(document);
    const int step = Forward ? 1 : -1;
    // One phase: steps until an end of the text or until the colour is (or is not) the one
    // searched; nothing after Cancel.
    const auto walk = [&](int Direction, bool UntilWanted) {
        while (!busy.Cancelled) {
            busy.ShowProgress(position, length);
            position = std::clamp(position + Direction, 0, length);
            // Either end of the text stops a phase whatever the colour, so a search that finds
            // nothing leaves the caret at the start or the end.
            if (position == 0 || position == length
                || (probe.At(position) == wanted) == UntilWanted)
                return;
        }
    };
    walk(step, false);
    walk(step, true);
    if (!Forward) {
        // Going back, the second phase enters a paragraph from its end, so a third runs on to just
        // before its start and one step forward corrects that. Take "Ab" at 0, a title "Cd" at 4
        // and "Ef" at 8, with the caret at 9: the phases stop at 8, 6 and 3, and the caret lands
        // on 4. At position 0 there is nothing to correct.
        walk(-1, false);
        if (position > 0)
            position = std::min(position + 1, length);
    }
    busy.EndBusy();
    // Cleared before the caret is set, so that the list of kinds answers to the new position
    // again.
    FSearching = 0;
    QTextCursor cursor = TextArea->textCursor();
    cursor.setPosition(position);
    TextArea->setTextCursor(cursor);
    TextArea->setFocus();
    TextArea->ensureCursorVisible();
    TextAreaSelectionChange();
}

void TfrmTextEditor::TextAreaSelectionChange()
{
    if (FSearching != 0)
        return;
    // Setting the index from code does not emit activated, so showing the kind cannot recolour the
    // paragraph.
    cbParType->setCurrentIndex(static_cast<int>(KindAtCaret()));
}

void TfrmTextEditor::cbParTypeChange(int Index)
{
    // Keeps the cast inside the four kinds; an index of -1, no entry chosen, counts as 0.
    const auto kind = static_cast<TEditorKind>(std::clamp(Index, 0, 3));
    QTextCursor caret = TextArea->textCursor();
    const QTextBlock block = caret.block();
    const QString text = block.text();
    const auto offset = static_cast<qsizetype>(caret.position() - block.position());
    qsizetype first = text.lastIndexOf(QChar::LineSeparator, offset - 1);
    first = first < 0 ? 0 : first + 1;
    qsizetype last = text.indexOf(QChar::LineSeparator, offset);
    if (last < 0)
        last = text.size();
    if (last > first) {
        QTextCursor paragraph(block);
        paragraph.setPosition(block.position() + static_cast<int>(first));
        paragraph.setPosition(block.position() + static_cast<int>(last), QTextCursor::KeepAnchor);
        // Merging replaces the foreground and leaves other character properties alone. It works
        // through a cursor of its own, so the person's caret and selection in caret are not
        // disturbed.
        paragraph.mergeCharFormat(KindFormat(kind));
    } else {
        // An empty line: what is typed there next takes the colour.
        TextArea->mergeCurrentCharFormat(KindFormat(kind));
    }
    TextArea->setTextCursor(caret);
    TextArea->setFocus();
    TextArea->ensureCursorVisible();
}
