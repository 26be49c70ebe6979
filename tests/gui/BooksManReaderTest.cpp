// The library manager with the real reader window, as the program wires them: the book chosen with
// Read is the one the reader opens, a refresh keeps the reader on its book, and deleting the book
// being read leaves the reader without a book. The books are real texts of the corpus, one of them
// Russian.
#include "GuiTestSupport.h"

#include "app/unitProgram.h"
#include "app/unitSettings.h"
#include "library/unitBooksMan.h"
#include "persist/unitBookObject.h"
#include "reader/unitMain.h"
#include "reader/unitMainLogic.h"
#include "text/unitImportFromArc.h"

#include <QAction>
#include <QFileInfo>
#include <QListView>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// The tests build on one another in this order. initTestCase() leaves the reader on the English
// book, the Read test moves it to the Russian one, and the refresh and delete tests start from
// there and fail at their first comparison if run alone.
class TBooksManReaderTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FData;
    std::string FRussianId;
    std::string FEnglishId;
    std::unique_ptr<TProgramWindows> FProgram;
    // FMain and FForm point to windows that FProgram owns, so they are valid from initTestCase()
    // to cleanupTestCase().
    TfrmMain* FMain = nullptr;
    TfrmBooksMan* FForm = nullptr;

    QListView* List() const { return FForm->lvBooks; }
    // Looked up anew each time, because a row holds only until the list is built again. The
    // identifier must be in the catalogue, as the result is used without a check.
    int RowOf(const std::string& Id) const { return Library->FindBookById(Id)->ListIndex; }
    void Select(int Row)
    {
        List()->selectionModel()->setCurrentIndex(
            List()->model()->index(Row, 0), QItemSelectionModel::ClearAndSelect);
    }
    std::string ReaderBookId() const
    {
        // The marker tells a reader without a book from one whose book has an empty identifier.
        return FMain->Book() ? FMain->Book()->GeneralInfo()->GetValue("Uniquie Identifier")
                             : std::string("<none>");
    }

    bool Open(const std::function<void()>& Body)
    {
        // Execute() returns only after the window has closed, so Body is connected beforehand. The
        // single-shot connection keeps it from running again at a later opening.
        connect(
            FForm, &TfrmBooksMan::FormShown, FForm,
            [&] {
                Body();
                // Body may have closed the window itself. If not, it is closed here, or Execute()
                // would not return.
                if (FForm->isVisible())
                    FForm->reject();
            },
            Qt::SingleShotConnection);
        return FForm->Execute();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        LoadSettings(TStartupOptions {
            (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
        // Each pair joins a corpus file with the member that receives the identifier of the
        // imported book.
        for (const auto& [file, id] : { std::pair { "russian/anyuta.cp1251.txt", &FRussianId },
                 { "gutenberg/pg844-importance-of-being-earnest.txt", &FEnglishId } }) {
            TBookObject* book
                = ImportFile(*Library, CorpusFile(file).toStdString(), kImportPlainText);
            QVERIFY(book);
            *id = book->GeneralInfo()->GetValue("Uniquie Identifier");
        }
        // "Анюта" in Windows-1251, the code page the import found for the text.
        TBookObject* russian = Library->FindBookById(FRussianId);
        // Checked first because the title below is set as raw bytes, which give the expected
        // letters only in this code page.
        QCOMPARE(russian->CurrentState()->GetValue("Encoding"), std::string("Windows-1251"));
        russian->GeneralInfo()->SetValue("Title", "\xC0\xED\xFE\xF2\xE0");
        QVERIFY(russian->SaveInfo());
        // Stored before the windows are made, so that the reader starts with the English book.
        Options->SetValue("SelectedBook", FEnglishId);
        FProgram = std::make_unique<TProgramWindows>();
        FMain = &FProgram->Main();
        FForm = &FProgram->BooksMan();
        // The spy is set up before show(), since the signal may come while the test waits for the
        // window to be exposed. In that case the check below does not wait for a second one.
        QSignalSpy shown(FMain, &TfrmMain::FormShown);
        FMain->resize(1000, 700);
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain));
        QVERIFY(!shown.isEmpty() || shown.wait(30000));
        QCOMPARE(ReaderBookId(), FEnglishId);
    }
    void cleanupTestCase()
    {
        // The plain pointers are cleared before FProgram deletes the windows behind them.
        FForm = nullptr;
        FMain = nullptr;
        FProgram.reset();
        SaveSettings();
    }

    void theWindowTakesTheReadersPlaceAndShowsTitlesInTheirCodePage()
    {
        Open([&] {
            QCOMPARE(FForm->size(), FMain->size());
            const int row = RowOf(FRussianId);
            QVERIFY(row >= 0);
            const QString caption = List()->model()->index(row, 0).data().toString();
            QCOMPARE(caption, QString::fromUtf8("Анюта"));
            QCOMPARE(caption, BookTitleText(*Library->FindBookById(FRussianId)));
        });
    }

    void readOpensTheChosenBookInTheReader()
    {
        // MyBooks of the reader runs the manager the program handed it.
        bool shown = false;
        connect(
            FForm, &TfrmBooksMan::FormShown, FForm,
            [&] {
                shown = true;
                Select(RowOf(FRussianId));
                FForm->findChild<QAction*>("actOpen")->trigger();
            },
            Qt::SingleShotConnection);
        FMain->findChild<QAction*>("actBooks")->trigger();
        // trigger() comes back once the manager has closed. The flag shows that the window was
        // really up and that its steps were run.
        QVERIFY(shown);
        QCOMPARE(Options->GetValue("SelectedBook"), FRussianId);
        QCOMPARE(ReaderBookId(), FRussianId);
        QVERIFY(FMain->findChild<QAction*>("actNext")->isEnabled()
            || FMain->findChild<QAction*>("actPgDn")->isEnabled());
    }

    void aRefreshKeepsTheReaderOnItsBook()
    {
        QCOMPARE(ReaderBookId(), FRussianId);
        Open([&] { FForm->findChild<QAction*>("actRefresh")->trigger(); });
        QCOMPARE(ReaderBookId(), FRussianId);
        // The reader holds the book of the catalogue read afresh.
        QCOMPARE(FMain->Book(), Library->FindBookById(FRussianId));
    }

    void deletingTheBookBeingReadLeavesTheReaderWithoutABook()
    {
        QCOMPARE(ReaderBookId(), FRussianId);
        // The path is copied now, because the book is no longer in the catalogue after the
        // deletion.
        const QString file = QString::fromStdString(Library->FindBookById(FRussianId)->FileName);
        // Answers the question in code; a message box would wait for a person.
        FForm->SetConfirm([](const QString&) { return true; });
        Open([&] {
            Select(RowOf(FRussianId));
            FForm->findChild<QAction*>("actDelete")->trigger();
            // The English book is the one that remains.
            QCOMPARE(List()->model()->rowCount(), 1);
        });
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!FMain->Book());
        QVERIFY(!FMain->findChild<QAction*>("actNext")->isEnabled());
        QVERIFY(!FMain->findChild<QAction*>("actPgDn")->isEnabled());
    }
};

VELMORA_GUI_TEST_MAIN(TBooksManReaderTest)
#include "BooksManReaderTest.moc"
