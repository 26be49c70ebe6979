// The small dialogs of the library and of the import: the author and category dialogs with their
// entries and answers, the import type dialog with its caption and four choices, and the
// "Select file" dialog of the archive members.
#include "GuiTestSupport.h"

#include "library/unitBookAuthor.h"
#include "library/unitBookCategory.h"
#include "text/unitDlgImportType.h"
#include "text/unitImportFromArc.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Keeps the order of the values, which the tests rely on when they pick entries by index.
TValueEntries Entries(const QStringList& Values)
{
    TValueEntries entries;
    for (const QString& value : Values)
        entries.push_back({ value.toStdString(), TCodePage::cp1252 });
    return entries;
}

// Reads all entries in display order, the label at the top included, so a single comparison covers
// content, order and count.
QStringList Items(const QComboBox& Box)
{
    QStringList items;
    for (int i = 0; i < Box.count(); ++i)
        items << Box.itemText(i);
    return items;
}

TStringList Names(const QStringList& Values)
{
    TStringList names;
    for (const QString& value : Values)
        names.Add(value.toStdString());
    return names;
}

// Index 0 is the label that stands for all authors, so Melville is 1 and Austen is 2. The pick
// column of the author test counts in these positions.
const QStringList kAuthors { "<<<   Authors   >>>", "Melville", "Austen" };

} // namespace

// The dialogs are modal, so a test hands AnswerModal two functions: one runs Execute and blocks,
// the other checks the open dialog and then clicks a button or closes it to let Execute return.
// Results are compared only after that. AnswerModal's own result tells whether a dialog came up at
// all, which one test expects not to happen.
class TBooksManDialogsTest : public QObject {
    Q_OBJECT

    // One dialog for every row, as the program reuses it.
    std::unique_ptr<TdlgImportType> FTypes;

private slots:
    void initTestCase() { FTypes = std::make_unique<TdlgImportType>(); }
    // Destroyed within the test run, because a widget must not outlive the application object.
    void cleanupTestCase() { FTypes.reset(); }

    void theAuthorDialogAnswers_data()
    {
        QTest::addColumn<QString>("current");
        // An index of 0 or more selects that entry; -1 means that the typed column is put in the
        // edit field instead.
        QTest::addColumn<int>("pick");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("value");
        QTest::newRow("an entry") << "Melville" << 2 << "" << true << true << "Austen";
        // Picking the label is a valid answer, so the result is true, but the stored value is
        // empty and not the label's text.
        QTest::newRow("the all label stores empty") << "Melville" << 0 << "" << true << true << "";
        QTest::newRow("a typed author")
            << "Melville" << -1 << "Hawthorne" << true << true << "Hawthorne";
        QTest::newRow("a typed known author is the entry")
            << "" << -1 << "Austen" << true << true << "Austen";
        // Austen is selected before the cancel, so the row shows that a changed selection does not
        // reach the caller's string.
        QTest::newRow("cancel keeps the value")
            << "Melville" << 2 << "" << false << false << "Melville";
    }
    void theAuthorDialogAnswers()
    {
        QFETCH(QString, current);
        QFETCH(int, pick);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(bool, result);
        QFETCH(QString, value);
        TdlgBookAuthor dialog;
        const TValueEntries known = Entries(kAuthors);
        std::string author = current.toStdString();
        // Starts as the opposite of the expected result, so a run in which Execute never assigns
        // it fails.
        bool answer = !result;
        QVERIFY(AnswerModal([&] { answer = dialog.Execute(&known, author); },
            [&](QWidget* Modal) {
                QCOMPARE(Modal, static_cast<QWidget*>(&dialog));
                QCOMPARE(dialog.windowTitle(), QString("Change Books Author"));
                auto* box = dialog.findChild<QComboBox*>("cbAuthor");
                QVERIFY(box);
                QCOMPARE(Items(*box), kAuthors);
                // An empty author opens the dialog on the label at index 0, while Melville opens
                // it on index 1.
                QCOMPARE(box->currentIndex(),
                    current.isEmpty() ? 0 : static_cast<int>(kAuthors.indexOf(current)));
                // Setting the edit text does not move the current index, so for Hawthorne, who is
                // not in the list, the answer can come only from the text.
                if (pick >= 0)
                    box->setCurrentIndex(pick);
                else
                    box->setEditText(typed);
                // Has to be the last step, as the click ends the modal run and Execute returns to
                // the test.
                dialog.findChild<QPushButton*>(ok ? "btOK" : "btCancel")->click();
            }));
        QCOMPARE(answer, result);
        QCOMPARE(QString::fromStdString(author), value);
    }

    void withoutKnownValuesTheDialogAnswersFalseAtOnce()
    {
        TdlgBookAuthor dialog;
        std::string author = "Melville";
        const TValueEntries none;
        bool answer = true;
        // No dialog is expected for a null list, nor for an empty one below. The second function
        // is there to close one that does appear, so that the test fails instead of waiting for an
        // answer.
        QVERIFY(!AnswerModal([&] { answer = dialog.Execute(nullptr, author); },
            [](QWidget* Modal) { Modal->close(); }));
        QVERIFY(!answer);
        QVERIFY(!AnswerModal([&] { answer = dialog.Execute(&none, author); },
            [](QWidget* Modal) { Modal->close(); }));
        QVERIFY(!answer);
        QCOMPARE(author, std::string("Melville"));
    }

    void theCategoryDialogOffersTheFixedCategoriesAndSelectsTheBooksOwn()
    {
        TdlgBookCategory dialog;
        // Classics is also one of the fixed categories, while Whaling and Sea stories are not, so
        // the list covers both cases of the merge.
        const TValueEntries known
            = Entries({ "<<<   Category   >>>", "Whaling", "Classics", "Sea stories" });
        std::string category = "Sea stories";
        bool answer = false;
        QVERIFY(AnswerModal([&] { answer = dialog.Execute(&known, category); },
            [&](QWidget*) {
                QCOMPARE(dialog.windowTitle(), QString("Change Books Category"));
                auto* box = dialog.findChild<QComboBox*>("cbCategory");
                QVERIFY(box);
                const QStringList items = Items(*box);
                // One label, 17 fixed categories and two of the library's own make 20. The fixed
                // ones take indexes 1 to 17 and the added ones start at 18; Classics is not added
                // a second time.
                QCOMPARE(items.size(), 1 + 17 + 2);
                QCOMPARE(items.first(), QString("<<<   Category   >>>"));
                QCOMPARE(items[1], QString("General fiction"));
                QCOMPARE(items[17], QString("House and garden"));
                QCOMPARE(items.mid(18), QStringList({ "Whaling", "Sea stories" }));
                QCOMPARE(items.count("Classics"), 1);
                QCOMPARE(box->currentText(), QString("Sea stories"));
                // Poetry is not among the known values passed in, so accepting it shows that a
                // fixed category can be chosen before any book uses it.
                box->setCurrentIndex(static_cast<int>(items.indexOf("Poetry")));
                dialog.btOK->click();
            }));
        QVERIFY(answer);
        QCOMPARE(category, std::string("Poetry"));
    }

    void aTypedTextIsTakenInTheBooksCodePage()
    {
        TdlgBookAuthor dialog;
        const TValueEntries known = Entries(kAuthors);
        std::string author;
        // The code page is passed explicitly here. The seven Cyrillic letters must come back as
        // seven bytes, one for each letter, where UTF-8 would need fourteen.
        QVERIFY(AnswerModal([&] { dialog.Execute(&known, author, TCodePage::cp1251); },
            [&](QWidget*) {
                dialog.cbAuthor->setEditText(QString::fromUtf8("Толстой"));
                dialog.btOK->click();
            }));
        // "Толстой" in Windows-1251.
        QCOMPARE(author, std::string("\xD2\xEE\xEB\xF1\xF2\xEE\xE9"));
    }

    void theImportTypeDialogAnswersItsChoice_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("type");
        QTest::newRow("plain text") << "rbPlainText" << true << kImportPlainText;
        QTest::newRow("pre-formatted text")
            << "rbPreformattedText" << true << kImportPreformattedText;
        QTest::newRow("book") << "rbBook" << true << kImportBook;
        QTest::newRow("archive") << "rbArchive" << true << kImportArchive;
        // OK without a choice gives the same answer as cancel, so the caller cannot tell the two
        // apart and gets the type by extension in both cases.
        QTest::newRow("nothing chosen") << "" << true << kImportByExtension;
        // The book type is clicked before the cancel, which shows that the choice is dropped.
        QTest::newRow("cancel") << "rbBook" << false << kImportByExtension;
    }
    void theImportTypeDialogAnswersItsChoice()
    {
        QFETCH(QString, choice);
        QFETCH(bool, ok);
        QFETCH(int, type);
        TdlgImportType& dialog = *FTypes;
        int answer = -1;
        QVERIFY(AnswerModal([&] { answer = dialog.Execute("/home/reader/Downloads/notes.xyz"); },
            [&](QWidget*) {
                // The caption holds only the last part of the path given to Execute, without its
                // folders.
                QCOMPARE(dialog.windowTitle(), QString("Select a type of file \"notes.xyz\""));
                // The dialog is reused: the choice of its last run is gone.
                QCOMPARE(dialog.FChoices->checkedId(), -1);
                QCOMPARE(dialog.FChoices->buttons().size(), 4);
                if (!choice.isEmpty())
                    dialog.findChild<QRadioButton*>(choice)->click();
                (ok ? dialog.btOK : dialog.btCancel)->click();
            }));
        QCOMPARE(answer, type);
    }

    void theSelectFileDialogAnswersTheProcessedName_data()
    {
        // A row of -1 leaves the list as the dialog opened it, and an empty button name closes the
        // window without using either button.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("selected");
        QTest::newRow("process the second") << 1 << "btProcess"
                                            << "books/second.txt";
        QTest::newRow("process without a selection") << -1 << "btProcess"
                                                     << "";
        // This row and the next one select the first file and must still answer with an empty
        // name: a selection counts only when it is processed.
        QTest::newRow("cancel") << 0 << "btCancel"
                                << "";
        QTest::newRow("closed") << 0 << ""
                                << "";
    }
    void theSelectFileDialogAnswersTheProcessedName()
    {
        QFETCH(int, row);
        QFETCH(QString, button);
        QFETCH(QString, selected);
        TdlgSelectFile dialog;
        const QStringList names { "books/first.txt", "books/second.txt", "third.delf" };
        // Starts with text that no row expects, so an empty result proves that the dialog cleared
        // the string itself.
        std::string chosen = "stale";
        QVERIFY(AnswerModal([&] { dialog.Execute(Names(names), chosen); },
            [&](QWidget*) {
                QCOMPARE(dialog.windowTitle(), QString("Select file"));
                QCOMPARE(dialog.size(), QSize(500, 300));
                QCOMPARE(dialog.lbFiles->count(), 3);
                // The entries show the full member names with their folders, and the same full
                // name is the answer: row 1 gives "books/second.txt".
                for (int i = 0; i < 3; ++i)
                    QCOMPARE(dialog.lbFiles->item(i)->text(), names[i]);
                QCOMPARE(dialog.btProcess->text(), QString("Process"));
                // As the default button, it is also triggered by the Enter key.
                QVERIFY(dialog.btProcess->isDefault());
                if (row >= 0)
                    dialog.lbFiles->setCurrentRow(row);
                if (button.isEmpty())
                    dialog.close();
                else
                    dialog.findChild<QPushButton*>(button)->click();
            }));
        QCOMPARE(QString::fromStdString(chosen), selected);
    }
};

VELMORA_GUI_TEST_MAIN(TBooksManDialogsTest)
#include "BooksManDialogsTest.moc"
