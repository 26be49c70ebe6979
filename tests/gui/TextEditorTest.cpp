// The book text editor and the busy dialog, offscreen: the lines and colours of a loaded book, the
// kind list at the caret, the four colour moves and their Cancel, kind changes, Save and Cancel,
// a damaged book, and a cp866 book that comes back in cp866.
#include "GuiTestSupport.h"

#include "persist/unitBookObject.h"
#include "speech/unitAppBusy.h"
#include "text/unitBodyRebuild.h"
#include "text/unitEncodings.h"
#include "text/unitTextEditor.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

#include <functional>

namespace {

// Paragraph i is shown in editor block 2 * i, with an empty separator in block 2 * i + 1. That
// puts the titles in blocks 0 and 10 and the normal paragraphs in blocks 2, 8 and 12. The tests
// hard-code these numbers, so adding or reordering paragraphs here means recounting them.
const std::vector<TEditorParagraph> kStory = {
    { "Chapter One", ekTitle },
    { "It was a dark night.", ekNormal },
    { "A motto of the chapter", ekEpigraph },
    { "Roses are red", ekPoem },
    { "The end of one.", ekNormal },
    { "Chapter Two", ekTitle },
    { "Morning came.", ekNormal },
};

// Builds the body and the index sections through the same rebuild routine for every test, so a
// book starts out consistent before a test edits or damages it.
void FillBook(TBookObject& Book, const std::vector<TEditorParagraph>& Paragraphs)
{
    RebuildBookBody(Book, Paragraphs);
}

// Runs Answer on the editor once it shows modally (the busy dialog shows before it and is no
// question); Execute's result.
bool ExecuteWith(TfrmTextEditor& Editor, TBookObject& Book, const std::function<void()>& Answer)
{
    // Stays false when the editor never shows, so a test that expects a save then fails instead of
    // passing by accident.
    bool result = false;
    // Execute does not return until the editor is closed, so Answer runs while it is still on the
    // stack. Each Answer therefore ends with a click on btnOk or btnCancel.
    if (!AnswerWindow(
            &Editor, [&] { result = Editor.Execute(Book); }, Answer))
        qWarning("the editor never showed");
    return result;
}

// Turns a block number into a character position in the document. Qt gives position 0 for a block
// that does not exist, so a wrong number looks like the start of the text.
int BlockStart(TfrmTextEditor& Editor, int Block)
{
    return Editor.TextArea->document()->findBlockByNumber(Block).position();
}

int Caret(TfrmTextEditor& Editor) { return Editor.TextArea->textCursor().position(); }

void PutCaret(TfrmTextEditor& Editor, int Position)
{
    // textCursor() returns a copy; moving it does nothing to the widget until setTextCursor hands
    // it back.
    QTextCursor cursor = Editor.TextArea->textCursor();
    cursor.setPosition(Position);
    Editor.TextArea->setTextCursor(cursor);
}

} // namespace

// Qt Test runs init before and cleanup after each test slot, so no caret, busy count or cancel
// flag carries over from one test to the next.
class TextEditorTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        FBusy = std::make_unique<TdlgAppBusy>();
        FEditor = std::make_unique<TfrmTextEditor>();
        FEditor->SetBusy(FBusy.get());
    }
    void cleanup()
    {
        // The editor was given a plain pointer to the busy dialog, so it goes first and never
        // outlives what it points to.
        FEditor.reset();
        FBusy.reset();
    }

    void LinesAreColouredByKindWithDefaultLinesBetween()
    {
        TBookObject book;
        FillBook(book, kStory);
        ExecuteWith(*FEditor, book, [&] {
            QTextDocument* document = FEditor->TextArea->document();
            // Every paragraph brings its own separator, the last one included: 7 paragraphs make
            // 14 blocks.
            QCOMPARE(document->blockCount(), 2 * static_cast<int>(kStory.size()));
            for (int i = 0; i < static_cast<int>(kStory.size()); ++i) {
                const QTextBlock line = document->findBlockByNumber(2 * i);
                QCOMPARE(line.text(), QString::fromStdString(kStory[static_cast<size_t>(i)].Text));
                // The colour of a line with text sits on its fragment. An empty separator has no
                // fragment, so its block's character format is looked at instead, where no
                // foreground may be set at all.
                const QTextCharFormat format = line.begin().fragment().charFormat();
                QCOMPARE(format.foreground().color(),
                    EditorKindColour(kStory[static_cast<size_t>(i)].Kind));
                const QTextBlock separator = document->findBlockByNumber(2 * i + 1);
                QVERIFY(separator.text().isEmpty());
                QVERIFY(!separator.charFormat().hasProperty(QTextFormat::ForegroundBrush));
            }
            // The kind list follows the caret.
            for (int i = 0; i < static_cast<int>(kStory.size()); ++i) {
                // Two characters in, so that the list is shown to follow the paragraph around the
                // caret and not just its first position.
                PutCaret(*FEditor, BlockStart(*FEditor, 2 * i) + 2);
                QCOMPARE(FEditor->cbParType->currentIndex(),
                    static_cast<int>(kStory[static_cast<size_t>(i)].Kind));
            }
            FEditor->btnCancel->click();
        });
    }

    void MovesGoToTheStartOfTheNextOrPreviousRun()
    {
        TBookObject book;
        FillBook(book, kStory);
        ExecuteWith(*FEditor, book, [&] {
            QCOMPARE(Caret(*FEditor), 0);
            FEditor->actNextTitle->trigger();
            // From block 0 the title search passes the normal, epigraph and poem paragraphs and
            // stops at "Chapter Two", paragraph 5, hence block 10.
            QCOMPARE(Caret(*FEditor), BlockStart(*FEditor, 10));
            QCOMPARE(FEditor->cbParType->currentIndex(), 1);
            FEditor->actPrevPar->trigger();
            QCOMPARE(Caret(*FEditor), BlockStart(*FEditor, 8));
            FEditor->actPrevPar->trigger();
            // Going back from block 8, the poem in block 6 and the epigraph in block 4 are skipped
            // because they are not of the normal kind.
            QCOMPARE(Caret(*FEditor), BlockStart(*FEditor, 2));
            FEditor->actPrevTitle->trigger();
            QCOMPARE(Caret(*FEditor), 0);
            FEditor->actNextPar->trigger();
            QCOMPARE(Caret(*FEditor), BlockStart(*FEditor, 2));
            // From inside a paragraph the next one is the next normal one after it.
            PutCaret(*FEditor, BlockStart(*FEditor, 2) + 3);
            FEditor->actNextPar->trigger();
            QCOMPARE(Caret(*FEditor), BlockStart(*FEditor, 8));
            // The keys of the moves reach the window from the text.
            PutCaret(*FEditor, 0);
            FEditor->TextArea->setFocus();
            QTest::keyClick(FEditor->TextArea, Qt::Key_Down, Qt::ControlModifier);
            QCOMPARE(Caret(*FEditor), BlockStart(*FEditor, 10));
            QTest::keyClick(FEditor->TextArea, Qt::Key_Up, Qt::AltModifier);
            QCOMPARE(Caret(*FEditor), BlockStart(*FEditor, 8));
            // No title after the last one: the search runs to the end.
            FEditor->actNextTitle->trigger();
            FEditor->actNextTitle->trigger();
            // characterCount() includes the final paragraph separator, so the last place a caret
            // can stand is one less.
            QCOMPARE(Caret(*FEditor), FEditor->TextArea->document()->characterCount() - 1);
            QCOMPARE(FBusy->BusyCount(), 0);
            FEditor->btnCancel->click();
        });
    }

    void CancelStopsASearchWhereItIs()
    {
        // One paragraph of 200000 characters keeps the only title far away, so the search is still
        // under way when Cancel is clicked.
        std::vector<TEditorParagraph> long_
            = { { std::string(200000, 'x'), ekNormal }, { "Far title", ekTitle } };
        TBookObject book;
        FillBook(book, long_);
        ExecuteWith(*FEditor, book, [&] {
            QTimer cancel;
            // A zero interval fires on each pass of the event loop. The click can thus arrive only
            // while the search itself lets events through, and only once the dialog really offers
            // Cancel.
            cancel.setInterval(0);
            QObject::connect(&cancel, &QTimer::timeout, [&] {
                if (FBusy->isVisible() && FBusy->BusyCount() > 0 && FBusy->btnCancel->isVisible())
                    FBusy->btnCancel->click();
            });
            cancel.start();
            FEditor->actNextTitle->trigger();
            cancel.stop();
            // The caret stays where the search had got to: neither at the title beyond position
            // 200000 nor at the end of the text.
            QVERIFY(Caret(*FEditor) < 1000);
            QVERIFY(!FBusy->isVisible());
            QVERIFY(FEditor->isEnabled());
            FEditor->btnCancel->click();
        });
    }

    void SaveRebuildsTheBookFromTheEditedLines()
    {
        TBookObject book;
        FillBook(book, kStory);
        const bool saved = ExecuteWith(*FEditor, book, [&] {
            // The second paragraph becomes a title through Ctrl+2.
            PutCaret(*FEditor, BlockStart(*FEditor, 2) + 4);
            // The caret is in the middle of the line, yet the whole paragraph changes kind, as the
            // expected list below requires.
            FEditor->actKind[1]->trigger();
            QCOMPARE(FEditor->cbParType->currentIndex(), 1);
            // Text typed on a separator line is a normal paragraph; a new empty line vanishes.
            PutCaret(*FEditor, BlockStart(*FEditor, 3));
            FEditor->TextArea->insertPlainText(QStringLiteral("Typed between"));
            QTextCursor cursor = FEditor->TextArea->textCursor();
            cursor.movePosition(QTextCursor::End);
            // insertBlock changes the document at once, although the cursor is a copy;
            // setTextCursor afterwards only moves the visible caret.
            cursor.insertBlock();
            FEditor->TextArea->setTextCursor(cursor);
            FEditor->btnOk->click();
        });
        QVERIFY(saved);
        std::vector<TEditorParagraph> expected = kStory;
        expected[1].Kind = ekTitle;
        // Block 3 lies between paragraphs 1 and 2, so the typed line becomes paragraph 2 and the
        // later ones move up by one.
        expected.insert(expected.begin() + 2, { "Typed between", ekNormal });
        QCOMPARE(ReadEditorParagraphs(book).Paragraphs.size(), expected.size());
        QVERIFY(ReadEditorParagraphs(book).Paragraphs == expected);
        // The contents sections have to be rebuilt with the body: the paragraph that has just
        // become a title must have its entry there.
        QCOMPARE(book.Info.Section("Contents Index")->GetValue("1"), std::string("2"));
        QCOMPARE(book.Info.Section("Contents Names")->GetValue("1"),
            std::string("<b><center>It was a dark night.</center></b>"));
        QVERIFY(FEditor->TextArea->document()->isEmpty());
    }

    void CancelLeavesTheBookAsItWas()
    {
        TBookObject book;
        FillBook(book, kStory);
        // Both are copies taken before the edit, so body and index are each compared with their
        // earlier state.
        const std::vector<std::string> body = book.Body.Lines();
        const std::string index = book.Info.SaveToText();
        const bool saved = ExecuteWith(*FEditor, book, [&] {
            FEditor->TextArea->selectAll();
            FEditor->TextArea->insertPlainText(QStringLiteral("gone"));
            FEditor->btnCancel->click();
        });
        QVERIFY(!saved);
        QVERIFY(book.Body.Lines() == body);
        QCOMPARE(book.Info.SaveToText(), index);
    }

    void ADamagedBookOpensWhatCanBeReadAndSaysHowMuchCouldNot()
    {
        TBookObject book;
        FillBook(book, kStory);
        TOptionsList& index = *book.Info.Section("Paragraph First Line");
        // One of the seven entries stops being a number and an eighth points far beyond the body.
        // Two entries cannot be read and six paragraphs remain, which gives the 12 blocks and the
        // "2" in the warning.
        index.SetStrings(3, "not a number");
        index.Add("4000");
        QString warning;
        FEditor->SetWarning([&](const QString& Text) { warning = Text; });
        ExecuteWith(*FEditor, book, [&] {
            QCOMPARE(FEditor->TextArea->document()->blockCount(), 2 * 6);
            FEditor->btnCancel->click();
        });
        QVERIFY2(warning.contains(QStringLiteral("2")), qPrintable(warning));
    }

    void ACp866BookIsShownInCyrillicAndSavedBackInCp866()
    {
        // The story's paragraphs in Windows-1251, made a cp866 book.
        const std::string text
            = ReadFile(CorpusFile(QStringLiteral("russian/anyuta.cp866.txt"))).toStdString();
        std::vector<TEditorParagraph> paragraphs;
        for (std::string line : SplitLines(text)) {
            if (line.empty())
                continue;
            ConvertString(encCP866, line);
            paragraphs.push_back({ line, ekNormal });
        }
        TBookObject book;
        // Set before the book is filled, because the rebuild takes Windows-1251 paragraphs and
        // writes the body in the encoding named here.
        book.CurrentState()->SetValue("Encoding", "cp866");
        FillBook(book, paragraphs);
        const std::vector<std::string> body = book.Body.Lines();
        QVERIFY(body[1].find("\x80\x8D\x9E\x92\x80") != std::string::npos);
        const bool saved = ExecuteWith(*FEditor, book, [&] {
            QCOMPARE(FEditor->TextArea->document()->findBlockByNumber(2).text(),
                QString::fromUtf8("\xD0\x90\xD0\x9D\xD0\xAE\xD0\xA2\xD0\x90"));
            FEditor->btnOk->click();
        });
        QVERIFY(saved);
        QCOMPARE(book.CurrentState()->GetValue("Encoding"), std::string("cp866"));
        // Line for line the same bytes: an unedited book survives the way into the editor and back
        // without loss.
        QVERIFY(book.Body.Lines() == body);
    }

    void BusyDialogNestsAndHoldsTheOtherWindows()
    {
        // Shown before BeginBusy, so that there is another enabled window for the dialog to
        // disable.
        QWidget other;
        other.show();
        TdlgAppBusy& busy = *FBusy;
        busy.BeginBusy(QStringLiteral("Working hard"), true);
        QVERIFY(busy.isVisible());
        QCOMPARE(busy.windowTitle(), QStringLiteral("Working hard..."));
        QVERIFY(!other.isEnabled());
        QVERIFY(QApplication::overrideCursor() != nullptr);
        busy.BeginBusy(QStringLiteral("Inner"), false);
        // The outermost call decides: the inner one replaces neither the title nor the Cancel
        // button, even though it passes false.
        QCOMPARE(busy.windowTitle(), QStringLiteral("Working hard..."));
        QVERIFY(busy.btnCancel->isVisible());
        busy.ShowProgress(5, 10);
        QVERIFY(busy.ProgressBar->isVisible());
        busy.btnCancel->click();
        QVERIFY(busy.Cancelled);
        busy.EndBusy();
        // The count went from 2 to 1, so the dialog stays; only the second end brings it to 0,
        // hides it, and gives back the windows and the cursor.
        QVERIFY(busy.isVisible());
        busy.EndBusy();
        QVERIFY(!busy.isVisible());
        QVERIFY(other.isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // Ends beyond the begins do not leave the count below zero.
        busy.EndBusy();
        busy.BeginBusy(QStringLiteral("Again"), false);
        // With a count below zero this would read 0. A new outermost begin also clears the cancel
        // flag and the progress bar left by the previous run.
        QCOMPARE(busy.BusyCount(), 1);
        QVERIFY(!busy.Cancelled);
        QVERIFY(!busy.btnCancel->isVisible());
        QVERIFY(!busy.ProgressBar->isVisible());
        busy.EndBusy();
    }

private:
    // Declared before the editor because members are destroyed in reverse order, which matches the
    // order in cleanup.
    std::unique_ptr<TdlgAppBusy> FBusy;
    std::unique_ptr<TfrmTextEditor> FEditor;
};

VELMORA_GUI_TEST_MAIN(TextEditorTest)
#include "TextEditorTest.moc"
