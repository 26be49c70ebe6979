// The book header editor on real book files, offscreen: the tree by position, values written back,
// renaming, creating and deleting with the edge cases of same-named sections and empty captions,
// Save of the header or of the whole book after the text editor, a failing save, the save
// question, and a header of 10,000 sections with a 1 MB value.
#include "GuiTestSupport.h"

#include "common/unitSafeFile.h"
#include "library/unitBookEditor.h"
#include "persist/unitBookObject.h"
#include "speech/unitAppBusy.h"
#include "text/unitBodyRebuild.h"
#include "text/unitTextEditor.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include <cerrno>
#include <functional>

namespace {

// A book file with a short text, its title, and two sections with a parameter of the same name.
void WriteBook(const std::string& FileName)
{
    // The tests count on this content: three paragraphs of which the first is a title, and two
    // sections that each hold a Remark.
    TBookObject book;
    book.FileName = FileName;
    book.GeneralInfo()->SetValue("Title", "Old title");
    book.GeneralInfo()->SetValue("Author", "A. Writer");
    book.CurrentState()->SetValue("Encoding", "Windows-1252");
    book.Info.AddSection()->Name = "Notes";
    // Add takes the raw line, so the percent sign is written escaped. GetValue gives "50% done"
    // for it, while Strings(0) gives the line with "50%25".
    book.Info.Section("Notes")->Add("Remark=50%25 done");
    // No AddSection comes before this: asking Section for a name that is missing creates the
    // section.
    book.Info.Section("Later")->Add("Remark=second");
    RebuildBookBody(book,
        { { "Chapter One", ekTitle }, { "The first paragraph.", ekNormal },
            { "The second paragraph.", ekNormal } });
    TEmbeddedItem* body = book.Embeds.AddItem();
    body->Name = "book.txt";
    body->Compression = 1;
    // A QVERIFY would leave just this helper and let init go on without a file; qFatal ends the
    // whole run.
    if (!book.Save())
        qFatal("cannot write the test book");
}

// The position of the first section named Name after Skip others of that name, or -1.
int SectionPosition(TBookObject& Book, const char* Name, int Skip = 0)
{
    // Skip is counted down only on a matching name, because && stops before it otherwise. With
    // Skip 1 the first match compares 1 with 0 and leaves 0, so the second match is returned.
    for (int i = 0; i < Book.Info.Count(); ++i)
        if (Book.Info.GetSection(i)->Name == Name && Skip-- == 0)
            return i;
    return -1;
}

// The in-place editor of the tree being shown; editors of earlier edits may linger until deleted.
QLineEdit* OpenEditor(QTreeWidget* Tree)
{
    for (QLineEdit* editor : Tree->findChildren<QLineEdit*>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

// Types Caption into the in-place editor of the current node and presses Enter.
void Rename(QTreeWidget* Tree, const QString& Caption)
{
    // Works on the current node, so a caller has to make the node to be renamed current first.
    Tree->editItem(Tree->currentItem());
    QLineEdit* editor = OpenEditor(Tree);
    // A failure here returns from Rename alone; the calling test records it and runs on.
    QVERIFY(editor);
    editor->setText(Caption);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view takes the edit's end on its next round.
    QTRY_VERIFY(!OpenEditor(Tree));
}

// Makes each write fail as on a full disk. The other operations are inherited unchanged, so a save
// gets as far as its first write.
class TFailingWrites : public TSafeFileOps {
public:
    ssize_t Write(int, const void*, size_t) override
    {
        // Callers read the reason from errno when -1 comes back, and the failing-save test looks
        // for the text of ENOSPC in the reported error.
        errno = ENOSPC;
        return -1;
    }
};

} // namespace

// Each test gets a newly written book file and new windows from init. The steps run inside Run
// while the editor window is open; what the file holds is checked after Run has returned, once the
// closing question is answered.
class BookEditorTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The folder lives as long as the test object and the name stays the same, so WriteBook
        // replaces whatever the previous test saved.
        FFile = FDir.filePath(QStringLiteral("book.delf")).toStdString();
        WriteBook(FFile);
        FBook = std::make_unique<TBookObject>(TBookObject::TForLoading {});
        FBook->FileName = FFile;
        // Loads just the header; the paragraphs stay in the file. The editor therefore has to save
        // a changed header without having the text in memory.
        QVERIFY(FBook->Info.LoadFromBookFile());
        FEditor = std::make_unique<TfrmBookEditor>();
        // Questions are answered at once and kept in order, so a test can check both that one was
        // asked and that no other was.
        FEditor->SetConfirm([this](const QString& Text) {
            FQuestions << Text;
            return FAnswer;
        });
        FEditor->SetErrorSink([this](const QString& Text) { FErrors << Text; });
        FBusy = std::make_unique<TdlgAppBusy>();
        FTextEditor = std::make_unique<TfrmTextEditor>();
        FTextEditor->SetBusy(FBusy.get());
        // The windows are lent to each other as plain pointers: the busy window to the text
        // editor, the text editor to the book editor.
        FEditor->SetTextEditor(FTextEditor.get());
        FQuestions.clear();
        FErrors.clear();
        // Yes is the starting answer, so a test that wants to drop its changes has to set this to
        // false before closing.
        FAnswer = true;
    }
    void cleanup()
    {
        // The users go before what they were handed: first the book editor, then the text editor,
        // then the busy window, and the book last.
        FEditor.reset();
        FTextEditor.reset();
        FBusy.reset();
        FBook.reset();
    }

    void TreeMirrorsTheHeaderAndValuesAreFoundBySectionName()
    {
        Run([&] {
            QTreeWidget* tree = FEditor->tvBookInfo;
            // Top-level node i stands for section i, which is why SectionPosition serves as a tree
            // index throughout these tests.
            QCOMPARE(tree->topLevelItemCount(), FBook->Info.Count());
            const int general = SectionPosition(*FBook, "General Info");
            QTreeWidgetItem* section = tree->topLevelItem(general);
            QCOMPARE(section->text(0), QStringLiteral("General Info"));
            tree->setCurrentItem(section);
            QCOMPARE(FEditor->pnlStatusBar->text(), QStringLiteral("General Info"));
            QVERIFY(FEditor->memoValue->isReadOnly());
            // Child nodes follow the lines of their section, so IndexOfName gives the child's
            // position as long as no line was removed since the tree was built.
            QTreeWidgetItem* title = section->child(FBook->GeneralInfo()->IndexOfName("Title"));
            tree->setCurrentItem(title);
            QCOMPARE(FEditor->pnlStatusBar->text(), QStringLiteral("General Info/Title"));
            QCOMPARE(FEditor->memoValue->toPlainText(), QStringLiteral("Old title"));
            QVERIFY(!FEditor->memoValue->isReadOnly());
            // Renamed like the first, the second "Notes" shows the value of the first, by name.
            const int secondNotes = SectionPosition(*FBook, "Later");
            QTreeWidgetItem* second = tree->topLevelItem(secondNotes);
            tree->setCurrentItem(second);
            Rename(tree, QStringLiteral("Notes"));
            // Skip 1 passes over the original "Notes". The renamed section keeps its position, so
            // secondNotes and the node pointer stay usable.
            QCOMPARE(SectionPosition(*FBook, "Notes", 1), secondNotes);
            tree->setCurrentItem(second->child(0));
            QCOMPARE(FEditor->memoValue->toPlainText(), QStringLiteral("50% done"));
            // A value written there goes to the section at the node's position.
            FEditor->memoValue->setPlainText(QStringLiteral("changed"));
            // Moving to another node is what writes the memo's text into the book; checked before
            // this, the section would still hold "second".
            tree->setCurrentItem(second);
            QCOMPARE(
                FBook->Info.GetSection(secondNotes)->GetValue("Remark"), std::string("changed"));
            QCOMPARE(FBook->Info.FindSection("Notes")->GetValue("Remark"), std::string("50% done"));
            QVERIFY(FEditor->Modified);
            QVERIFY(FEditor->memoValue->isReadOnly());
            QCOMPARE(FEditor->memoValue->toPlainText(), QString());
            // The answer for the question that close will ask: do not save.
            FAnswer = false;
            FEditor->close();
        });
        QCOMPARE(FQuestions, QStringList { QStringLiteral("Book was modified. Save it before?") });
        // No: the file keeps its header; the book in memory keeps the change.
        TBookObject stored(TBookObject::TForLoading {});
        stored.FileName = FFile;
        QVERIFY(stored.Info.LoadFromBookFile());
        // The section is still found under "Later", so neither the rename nor the new value
        // reached the file.
        QCOMPARE(stored.Info.FindSection("Later")->GetValue("Remark"), std::string("second"));
        QCOMPARE(FBook->Info.GetSection(SectionPosition(*FBook, "Notes", 1))->GetValue("Remark"),
            std::string("changed"));
    }

    void EditingANameOrAValueAndSavingWritesTheHeader()
    {
        Run([&] {
            QTreeWidget* tree = FEditor->tvBookInfo;
            QTreeWidgetItem* general = tree->topLevelItem(SectionPosition(*FBook, "General Info"));
            // Looking at a value without changing it changes nothing.
            tree->setCurrentItem(general->child(FBook->GeneralInfo()->IndexOfName("Author")));
            // Leaving the node runs the same write-back as after an edit; it must notice that the
            // text is the same and leave Modified unset.
            tree->setCurrentItem(general);
            QVERIFY(!FEditor->Modified);
            tree->setCurrentItem(general->child(FBook->GeneralInfo()->IndexOfName("Title")));
            FEditor->memoValue->setPlainText(QStringLiteral("New title!"));
            // Delete in the memo deletes a character, not the parameter.
            FEditor->memoValue->setFocus();
            // Backspace at the end takes the "!" off, Delete at the start takes the "N" off, and
            // the insert puts the "N" back, which leaves "New title". Had Delete reached the
            // window's delete action, a question would be in FQuestions.
            FEditor->memoValue->moveCursor(QTextCursor::End);
            QTest::keyClick(FEditor->memoValue, Qt::Key_Backspace);
            FEditor->memoValue->moveCursor(QTextCursor::Start);
            QTest::keyClick(FEditor->memoValue, Qt::Key_Delete);
            FEditor->memoValue->insertPlainText(QStringLiteral("N"));
            // Emptying a value removes its line; the node stays until the next rebuild.
            tree->setCurrentItem(general->child(FBook->GeneralInfo()->IndexOfName("Author")));
            FEditor->memoValue->clear();
            tree->setCurrentItem(general);
            // From here the lines after the removed one sit one position before their nodes, so
            // IndexOfName no longer finds the right child for them until the tree is rebuilt.
            QCOMPARE(FBook->GeneralInfo()->IndexOfName("Author"), -1);
            // A section and a parameter renamed in place; the value keeps its escapes.
            QTreeWidgetItem* notes = tree->topLevelItem(SectionPosition(*FBook, "Notes"));
            tree->setCurrentItem(notes);
            Rename(tree, QStringLiteral("Reading notes"));
            tree->setCurrentItem(notes->child(0));
            Rename(tree, QStringLiteral("Comment"));
            // Compares the raw line: a rename that put the decoded value back would leave "50%
            // done" here without its escape.
            QCOMPARE(FBook->Info.GetSection(SectionPosition(*FBook, "Reading notes"))->Strings(0),
                std::string("Comment=50%25 done"));
            // An emptied caption is the old one again.
            Rename(tree, QString());
            QCOMPARE(notes->child(0)->text(0), QStringLiteral("Comment"));
            // Saving clears Modified, so the close below asks nothing and FQuestions stays empty.
            FEditor->actSave->trigger();
            QVERIFY(!FEditor->Modified);
            FEditor->close();
        });
        QVERIFY(FQuestions.isEmpty());
        TBookObject stored;
        stored.FileName = FFile;
        // Open reads the whole book, unlike LoadFromBookFile, so the text can be checked too.
        QCOMPARE(stored.Open(), 0);
        QCOMPARE(stored.GeneralInfo()->GetValue("Title"), std::string("New title"));
        QCOMPARE(stored.GeneralInfo()->IndexOfName("Author"), -1);
        QCOMPARE(
            stored.Info.FindSection("Reading notes")->GetValue("Comment"), std::string("50% done"));
        // The editor had only the header in memory, so the three paragraphs must have been carried
        // over from the file.
        QCOMPARE(stored.Body.Count(), 3);
    }

    void CreatingAndDeletingFollowPositionsAndNames()
    {
        Run([&] {
            QTreeWidget* tree = FEditor->tvBookInfo;
            const int sections = FBook->Info.Count();
            // A new section named like an existing one adds none.
            tree->setCurrentItem(tree->topLevelItem(0));
            FEditor->actSectionCreate->trigger();
            Rename(tree, QStringLiteral("General Info"));
            // The tree gains a node but the book gains no section. Refresh rebuilds the tree from
            // the book, and the extra node is gone.
            QCOMPARE(FBook->Info.Count(), sections);
            QCOMPARE(tree->topLevelItemCount(), sections + 1);
            FEditor->actRefresh->trigger();
            QCOMPARE(tree->topLevelItemCount(), sections);
            // A new section ended with an empty caption is a section with an empty name.
            FEditor->actSectionCreate->trigger();
            Rename(tree, QString());
            QCOMPARE(FBook->Info.Count(), sections + 1);
            // New sections are appended: with the count now at sections + 1, the last one has the
            // index sections.
            QCOMPARE(FBook->Info.GetSection(sections)->Name, std::string());
            // A new parameter gets its line only with a value.
            QTreeWidgetItem* general = tree->topLevelItem(SectionPosition(*FBook, "General Info"));
            // With a parameter current rather than a section, the new parameter becomes its
            // sibling under the same section.
            tree->setCurrentItem(general->child(0));
            FEditor->actCreate->trigger();
            QCOMPARE(tree->currentItem()->parent(), general);
            Rename(tree, QStringLiteral("Series"));
            QCOMPARE(FBook->GeneralInfo()->IndexOfName("Series"), -1);
            // The new node has no line in the book yet, so it is reached as the last child and not
            // through IndexOfName.
            tree->setCurrentItem(general->child(general->childCount() - 1));
            FEditor->memoValue->setPlainText(QStringLiteral("Classics"));
            tree->setCurrentItem(general);
            QCOMPARE(FBook->GeneralInfo()->GetValue("Series"), std::string("Classics"));
            // Deleting asks; No keeps it.
            tree->setCurrentItem(general->child(FBook->GeneralInfo()->IndexOfName("Series")));
            FAnswer = false;
            FEditor->actDelete->trigger();
            QCOMPARE(FBook->GeneralInfo()->GetValue("Series"), std::string("Classics"));
            FAnswer = true;
            // The key has to go to the tree: in the memo Delete edits the text.
            tree->setFocus();
            QTest::keyClick(tree, Qt::Key_Delete);
            QCOMPARE(FBook->GeneralInfo()->IndexOfName("Series"), -1);
            const int notes = SectionPosition(*FBook, "Notes");
            const int sectionsNow = FBook->Info.Count();
            tree->setCurrentItem(tree->topLevelItem(notes));
            FEditor->actDelete->trigger();
            QCOMPARE(FBook->Info.Count(), sectionsNow - 1);
            QCOMPARE(tree->topLevelItemCount(), sectionsNow - 1);
            // Whatever followed "Notes" has moved to its position in both the book and the tree;
            // equal names show that both dropped the same section.
            QCOMPARE(FBook->Info.GetSection(notes)->Name,
                tree->topLevelItem(notes)->text(0).toStdString());
            FAnswer = false;
            FEditor->close();
        });
        // The parameter question stands twice, once for the refused deletion and once for the one
        // made with the key.
        QCOMPARE(FQuestions,
            (QStringList { QStringLiteral("Delete this parameter?"),
                QStringLiteral("Delete this parameter?"),
                QStringLiteral("Are you sure you wish to delete this section?"),
                QStringLiteral("Book was modified. Save it before?") }));
    }

    void ReloadAsksAndReadsTheHeaderAgain()
    {
        Run([&] {
            QTreeWidget* tree = FEditor->tvBookInfo;
            QTreeWidgetItem* general = tree->topLevelItem(SectionPosition(*FBook, "General Info"));
            tree->setCurrentItem(general->child(FBook->GeneralInfo()->IndexOfName("Title")));
            FEditor->memoValue->setPlainText(QStringLiteral("Dropped title"));
            FAnswer = false;
            // No node change comes before this, so the question proves that text still standing in
            // the memo counts as a change. After No, the header comes from the file again.
            FEditor->actLoad->trigger();
            QVERIFY(!FEditor->Modified);
            QCOMPARE(FBook->GeneralInfo()->GetValue("Title"), std::string("Old title"));
            QVERIFY(FEditor->memoValue->isReadOnly());
            FEditor->close();
        });
        // One question in all: the reload left nothing modified for close to ask about.
        QCOMPARE(FQuestions, QStringList { QStringLiteral("Book was modified. Save it before?") });
    }

    void AFailingSaveIsReportedAndKeepsTheChanges()
    {
        Run([&] {
            QTreeWidget* tree = FEditor->tvBookInfo;
            QTreeWidgetItem* general = tree->topLevelItem(SectionPosition(*FBook, "General Info"));
            tree->setCurrentItem(general->child(FBook->GeneralInfo()->IndexOfName("Title")));
            FEditor->memoValue->setPlainText(QStringLiteral("Kept title"));
            TFailingWrites failing;
            // The previous operations are kept to be put back below, before failing goes out of
            // scope and before the close that has to succeed.
            TSafeFileOps* previous = SetSafeFileOps(&failing);
            FEditor->actSave->trigger();
            // Closing asks again; the failed save keeps the window open.
            FEditor->close();
            QVERIFY(FEditor->isVisible());
            SetSafeFileOps(previous);
            QVERIFY(FEditor->Modified);
            QCOMPARE(FBook->GeneralInfo()->GetValue("Title"), std::string("Kept title"));
            // With working writes again the same Yes saves the title and lets the window go.
            FEditor->close();
        });
        QCOMPARE(FErrors.size(), 2);
        QVERIFY2(FErrors[0].startsWith(QStringLiteral("Cannot save the book: ")),
            qPrintable(FErrors[0]));
        QVERIFY2(FErrors[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
            qPrintable(FErrors[0]));
        TBookObject stored(TBookObject::TForLoading {});
        stored.FileName = FFile;
        QVERIFY(stored.Info.LoadFromBookFile());
        QCOMPARE(stored.GeneralInfo()->GetValue("Title"), std::string("Kept title"));
    }

    void EditSourceSavesTheWholeBookWithItsNewContents()
    {
        Run([&] {
            // A window within a window: these steps already run inside the book editor's own
            // AnswerWindow, and the action opens the text editor on top of it.
            QVERIFY(AnswerWindow(
                FTextEditor.get(), [&] { FEditor->actEditSource->trigger(); },
                [&] {
                    // The second paragraph becomes a title.
                    QTextCursor cursor = FTextEditor->TextArea->textCursor();
                    // Blocks count from 0. Block 2 is where "The first paragraph." starts, which
                    // is the book's second paragraph because the chapter title is the first.
                    cursor.setPosition(
                        FTextEditor->TextArea->document()->findBlockByNumber(2).position());
                    FTextEditor->TextArea->setTextCursor(cursor);
                    FTextEditor->TextArea->insertPlainText(QStringLiteral("Now "));
                    FTextEditor->actKind[1]->trigger();
                    FTextEditor->btnOk->click();
                }));
            QVERIFY(FEditor->Modified);
            // Tells the editor that the text changed as well, so that saving writes the whole book
            // and not just its header.
            QVERIFY(FEditor->BodyModified);
            // The tree shows the new index.
            const int contents = SectionPosition(*FBook, "Contents Index");
            // The chapter title and the paragraph just made a title.
            QCOMPARE(FEditor->tvBookInfo->topLevelItem(contents)->childCount(), 2);
            FAnswer = true;
            FEditor->close();
        });
        QCOMPARE(FQuestions, QStringList { QStringLiteral("Book was modified. Save it before?") });
        TBookObject stored;
        stored.FileName = FFile;
        QCOMPARE(stored.Open(), 0);
        // The new title is the second entry, found under "1", and its value is its paragraph
        // number, the same 2 that GetParagraphText is given below.
        QCOMPARE(stored.Info.FindSection("Contents Index")->GetValue("1"), std::string("2"));
        QCOMPARE(stored.Info.FindSection("Contents Names")->GetValue("1"),
            std::string("<b><center>Now The first paragraph.</center></b>"));
        QCOMPARE(ParseEditorParagraph(stored.GetParagraphText(2, false)).Kind, ekTitle);
        // The body loaded for the text editor is dropped again.
        QCOMPARE(FBook->Body.Count(), 0);
    }

    void ATextChangeNotSavedLeavesTheIndexesOfTheFile()
    {
        // Taken before the editor opens, as the expected value: the editor works on this same
        // FBook and rebuilds its indexes for the added paragraph.
        const std::string index = FBook->Info.Section("Paragraph First Line")->Text();
        Run([&] {
            QVERIFY(AnswerWindow(
                FTextEditor.get(), [&] { FEditor->actEditSource->trigger(); },
                [&] {
                    FTextEditor->TextArea->moveCursor(QTextCursor::End);
                    FTextEditor->TextArea->insertPlainText(QStringLiteral("A new last paragraph"));
                    FTextEditor->btnOk->click();
                }));
            QVERIFY(FEditor->BodyModified);
            FAnswer = false;
            FEditor->close();
        });
        // The text stayed as it was in the file, so the indexes in memory have to describe that
        // text again and not the rejected one.
        QCOMPARE(FBook->Info.Section("Paragraph First Line")->Text(), index);
    }

    void AHugeHeaderOpens()
    {
        TBookObject big;
        big.FileName = FFile;
        // Opened in full, so that Save has the paragraphs to write along with the enlarged header.
        QCOMPARE(big.Open(), 0);
        for (int i = 0; i < 10000; ++i)
            big.Info.AddSection()->Name = "Section " + std::to_string(i);
        // 1 << 20 is 1,048,576 characters, the same count the memo has to show below.
        big.GeneralInfo()->SetValue("Huge", std::string(1 << 20, 'v'));
        QVERIFY(big.Save());
        // init loaded the header before the file was enlarged, so it is read once more.
        QVERIFY(FBook->Info.LoadFromBookFile());
        Run([&] {
            QTreeWidget* tree = FEditor->tvBookInfo;
            QCOMPARE(tree->topLevelItemCount(), FBook->Info.Count());
            QTreeWidgetItem* general = tree->topLevelItem(SectionPosition(*FBook, "General Info"));
            tree->setCurrentItem(general->child(FBook->GeneralInfo()->IndexOfName("Huge")));
            QCOMPARE(FEditor->memoValue->toPlainText().size(), 1 << 20);
            FEditor->close();
        });
    }

private:
    // Execute returns when the window closes, so code after Run sees the finished result. The
    // steps are a lambda: a failed check in them returns from the lambda alone.
    void Run(const std::function<void()>& Steps)
    {
        // A failed check leaves the steps early: the window is then closed without questions.
        QVERIFY(AnswerWindow(
            FEditor.get(), [&] { FEditor->Execute(*FBook); },
            [&] {
                Steps();
                if (FEditor->isVisible())
                    FEditor->done(QDialog::Rejected);
            }));
    }

    QTemporaryDir FDir;
    std::string FFile;
    std::unique_ptr<TBookObject> FBook;
    std::unique_ptr<TfrmBookEditor> FEditor;
    std::unique_ptr<TdlgAppBusy> FBusy;
    std::unique_ptr<TfrmTextEditor> FTextEditor;
    QStringList FQuestions;
    QStringList FErrors;
    // Answers each question until a test changes it; true means save or delete.
    bool FAnswer = true;
};

VELMORA_GUI_TEST_MAIN(BookEditorTest)
#include "BookEditorTest.moc"
