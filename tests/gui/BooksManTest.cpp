// The "My Books" window on a library of real book files in a fresh data folder: the first opening,
// filters, the selection and its actions, the info panel with hostile book values, Read and
// Escape, rename, author and category, delete, refresh, and the imports -- by file with each type,
// from a zip of two text members through the member and type dialogs, several files at once and
// files dropped onto the list.
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"
#include "common/unitImage.h"
#include "library/unitBookAuthor.h"
#include "library/unitBookCategory.h"
#include "library/unitBookEditor.h"
#include "library/unitBooksMan.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "text/unitDlgImportType.h"
#include "text/unitImportFromArc.h"
#include "text/unitImportUi.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QPlainTextEdit>

#include <archive.h>
#include <archive_entry.h>

#include <deque>
#include <functional>
#include <memory>

namespace {

// The dialogs are made before the import side that is handed them.
struct TImportDialogs {
    TdlgImportType Types;
    TdlgSelectFile Members;
};

// The import's questions through the program's dialogs, with no progress or cover window.
class TDialogImportUi : private TImportDialogs, public TWindowImportUi {
public:
    // Bases are built in the order listed, so Types and Members exist when their addresses are
    // passed on. As plain fields of this class they would be built after the import side that
    // receives them.
    TDialogImportUi()
        : TWindowImportUi(nullptr, nullptr, &Types, &Members)
    {
    }
    // Errors are collected instead of shown, so no box waits for an answer and a test can check
    // that there were none.
    void ShowError(const std::string& Text) override { Errors << QString::fromStdString(Text); }
    QStringList Errors;
};

// The reader as the fake of the main window: it holds a catalogue book while one is open.
class TFakeReader : public IBooksManReader {
public:
    // Points into the library's catalogue and owns nothing. When the catalogue is read afresh the
    // pointer has to be let go before and fetched again after, which Closes and Opens let a test
    // check.
    TBookObject* Book = nullptr;
    int Closes = 0;
    int Opens = 0;
    TBookObject* CurrentBook() override { return Book; }
    void CloseBook() override
    {
        // The book's header is saved before the pointer is dropped.
        if (Book)
            Book->SaveInfo();
        Book = nullptr;
        ++Closes;
    }
    void OpenSelectedBook() override
    {
        // Looked up by identifier, since after a refresh the same book is another object in
        // memory.
        Book = Library->FindBookById(Options->GetValue("SelectedBook"));
        ++Opens;
    }
};

// What a test book is to hold in its header. An empty author or category is allowed and gives no
// entry in the filter boxes.
struct TBookSpec {
    std::string Title;
    std::string Author;
    std::string Category;
};

// The order is relied on: book i has the identifier Id(i), stands in row i of the unfiltered list,
// and the filter boxes name authors and categories in order of first appearance.
const std::vector<TBookSpec> kBooks = {
    { "Moby Dick", "Melville", "Classics" },
    { "Emma", "Austen", "Classics" },
    { "Persuasion", "Austen", "" },
    { "Dune", "", "Science Fiction" },
    { "Typee", "Melville", "Travel books" },
};

// The test books are copies of one file and would share its identifier; Id(3) gives "ID-3" to tell
// them apart.
std::string Id(int i) { return "ID-" + std::to_string(i); }

// The "General Info" value of a book file, as the file holds it now.
std::string StoredValue(const std::string& FileName, const char* Key)
{
    // A separate object reads the file, so the result shows what was saved and not what the
    // catalogue holds in memory.
    TBookObject fresh;
    fresh.FileName = FileName;
    if (fresh.Open() != 0)
        return "<unreadable>";
    const std::string value = fresh.GeneralInfo()->GetValue(Key);
    fresh.Close();
    return value;
}

void WriteZip(const QString& Path, const QList<QPair<QString, QByteArray>>& Members)
{
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    // In a helper a failed check returns from the helper alone, and the test goes on with its
    // failure recorded.
    QVERIFY(archive_write_open_filename(zip, QFile::encodeName(Path).constData()) == ARCHIVE_OK);
    for (const auto& [name, bytes] : Members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size belongs to the entry's header, so it is set before the header is written.
        archive_entry_set_size(entry, bytes.size());
        archive_write_header(zip, entry);
        archive_write_data(zip, bytes.constData(), static_cast<size_t>(bytes.size()));
        archive_entry_free(entry);
    }
    // Closing writes the zip's directory of members; freeing comes after it.
    archive_write_close(zip);
    archive_write_free(zip);
}

// The second paragraph has a line break inside it. Imported as plain text it leaves no "<br>" in
// the book, as pre-formatted text it does, which is how importFromAFile tells the two apart.
const QByteArray kStory
    = "The Lighthouse\r\n\r\nThe keeper climbed the stairs every evening at dusk.\r\n"
      "He lit the lamp and watched the ships pass far out at sea.\r\n\r\n"
      "In the morning he put the lamp out and slept until noon.\r\n";

} // namespace

// One data folder and one Library serve all tests; init puts five known books into it and makes a
// new window each time. Steps run in the body passed to Open, while the window is up, and files
// are checked after Open returns.
class TBooksManTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FData;
    // One imported book kept outside the books folder; each test book starts as a copy of it.
    QString FTemplate;
    QString FSources;
    // Installed for the whole program by address, so it has to be taken out again before this
    // object goes.
    TDialogImportUi FImportUi;
    TFakeReader FReader;
    TdlgBookAuthor FAuthorDialog;
    TdlgBookCategory FCategoryDialog;
    std::unique_ptr<TfrmBooksMan> FForm;
    QStringList FConfirmations;
    QStringList FErrors;
    bool FConfirmAnswer = true;
    // What the replaced file chooser returns: the files and the index of the picked type entry.
    // Without files it stands for a cancelled choice.
    TfrmBooksMan::TImportChoice FImportChoice;
    int FChooserCalls = 0;
    QString FChooserFolder;

    QAction* Action(const char* Name) const
    {
        return FForm->findChild<QAction*>(QLatin1String(Name));
    }
    QListView* List() const { return FForm->lvBooks; }
    // Counts what the list shows, which under a filter is fewer than Library->Count().
    int Rows() const { return List()->model()->rowCount(); }
    QString Caption(int Row) const { return List()->model()->index(Row, 0).data().toString(); }
    QStringList Captions() const
    {
        QStringList captions;
        for (int i = 0; i < Rows(); ++i)
            captions << Caption(i);
        return captions;
    }
    // A row, not a book index: with the author filter on Austen, row 0 is book 1. It is -1 when
    // nothing is selected.
    int SelectedRow() const
    {
        const QModelIndexList rows = List()->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    void Select(int Row)
    {
        // Moves the current item and the selection together, as a click on a single item would.
        List()->selectionModel()->setCurrentIndex(
            List()->model()->index(Row, 0), QItemSelectionModel::ClearAndSelect);
    }
    QStringList BoxItems(const QComboBox* Box) const
    {
        // Entry 0 is the box's own caption, so the real values start at 1.
        QStringList items;
        for (int i = 0; i < Box->count(); ++i)
            items << Box->itemText(i);
        return items;
    }
    QStringList BookFiles() const
    {
        return QDir(QString::fromStdString(Library->Folder))
            .entryList({ "*.delf" }, QDir::Files, QDir::Name);
    }

    // The books folder holds exactly the books of Books, book i with the identifier ID-i.
    void FillLibrary(const std::vector<TBookSpec>& Books)
    {
        // The names are appended directly, so Library->Folder has to end with a slash.
        const QString folder = QString::fromStdString(Library->Folder);
        for (const QString& name : BookFiles())
            QFile::remove(folder + name);
        // The number is padded to two digits, book00.delf and so on, so that order by name stays
        // order by index beyond ten books.
        for (size_t i = 0; i < Books.size(); ++i)
            QVERIFY(
                QFile::copy(FTemplate, folder + QString("book%1.delf").arg(i, 2, 10, QChar('0'))));
        // Books and thumbnails of the previous test go before the folder is read, so the count
        // below covers just the new files.
        Library->Clear();
        Library->Thumbnails.clear();
        QVERIFY(Library->Refresh());
        QCOMPARE(Library->Count(), static_cast<int>(Books.size()));
        // Book i of the catalogue gets the values of Books[i]. This fits the file names too, since
        // the catalogue lists files by name: removing book00.delf takes "Moby Dick" away.
        for (size_t i = 0; i < Books.size(); ++i) {
            TOptionsList* general = Library->GetBook(static_cast<int>(i))->GeneralInfo();
            general->SetValue("Title", Books[i].Title);
            general->SetValue("Author", Books[i].Author);
            general->SetValue("Category", Books[i].Category);
            // FindBookById finds the books through this key, so its spelling has to stay as it is.
            general->SetValue("Uniquie Identifier", Id(static_cast<int>(i)));
            // Without saving, a refresh would bring back the template's values from the files.
            QVERIFY(Library->GetBook(static_cast<int>(i))->SaveInfo());
        }
    }

    // Opens the window; Body runs once the list is built. Unless Body closed it, Escape in the
    // list closes it then. Answers the result of Execute.
    bool Open(const std::function<void()>& Body)
    {
        bool ran = false;
        // The connection lasts for one signal. A test may call Open twice on the same window, and
        // a lasting connection would then run the first body again with references to locals that
        // are gone.
        connect(
            FForm.get(), &TfrmBooksMan::FormShown, FForm.get(),
            [&] {
                ran = true;
                Body();
                // A body that chose a book or pressed Escape has already closed the window, and
                // then there is nothing left to close.
                if (FForm->isVisible())
                    QTest::keyClick(List(), Qt::Key_Escape);
            },
            Qt::SingleShotConnection);
        // Returns when the window closes, so ran and Body stay valid for the handler.
        const bool result = FForm->Execute();
        // Without FormShown none of the body's checks have run; the warning shows that in the log.
        if (!ran)
            qWarning("the window never finished its opening");
        return result;
    }

    QString PanelText()
    {
        // The markers in angle brackets match no expected title, so a page that fails to load
        // shows up as a failed comparison.
        if (!FForm->InfoPanel->WaitReady())
            return "<no page>";
        // innerText is the text as displayed: escaped markup comes back as readable characters,
        // real elements do not. The condition covers a page without a body.
        const auto text
            = FForm->InfoPanel->Evaluate("document.body ? document.body.innerText : ''");
        return text ? text->toString() : "<no answer>";
    }

    // The toolbar's buttons stand side by side, each as wide as its caption needs.
    void VerifyToolbarButtonsApart() const
    {
        // The first free pixel after the buttons checked so far. QRect::right() is the last pixel
        // inside, hence the + 1 below: x 0 and width 50 give 49 and then 50.
        int right = 0;
        for (const char* name :
            { "btRead", "btImport", "btImportFromInet", "btRefresh", "btEdit", "btDelete" }) {
            const auto* button = FForm->findChild<QToolButton*>(QLatin1String(name));
            QVERIFY2(button, name);
            QVERIFY2(button->x() >= right, name);
            // Narrower than its size hint, a button would cut its caption.
            QVERIFY2(button->width() >= button->sizeHint().width(), name);
            right = button->geometry().right() + 1;
        }
        QVERIFY(FForm->cbFilterAuthor->x() >= right);
    }

    // Drops Files on the list as a file manager does.
    void DropOnList(const QStringList& Files)
    {
        // The events only borrow the data. It can stand on the stack because sendEvent returns
        // after the handling, and it outlives both events.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : Files)
            urls << QUrl::fromLocalFile(file);
        data.setUrls(urls);
        const QPoint at = List()->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // A list receives drag events at its viewport. Enter comes first, since the window system
        // delivers a drop only where the enter was accepted.
        QApplication::sendEvent(List()->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(List()->viewport(), &drop);
        // Accepted means that the list took the files; the import may finish later, so callers
        // wait for the rows.
        QVERIFY(drop.isAccepted());
    }

    QString WriteSource(const QString& Name, const QByteArray& Bytes)
    {
        const QString path = FSources + Name;
        WriteFile(path, Bytes);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        // Comes before the first use of Library below and keeps the settings inside the temporary
        // folder.
        LoadSettings(TStartupOptions {
            (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
        // Installed before the first import, so that any question or error of it comes here.
        SetImportUi(&FImportUi);
        FSources = FData.path() + "/sources/";
        QVERIFY(QDir().mkpath(FSources));
        // The imported book is titled after its file, so an unchanged copy of the template shows
        // up in the list as "template.txt".
        TBookObject* book = ImportFile(
            *Library, WriteSource("template.txt", kStory).toStdString(), kImportPlainText);
        QVERIFY(book);
        FTemplate = FData.path() + "/template.delf";
        // Moved out of the books folder, where it would count as a sixth book and FillLibrary
        // would delete it.
        QVERIFY(QFile::rename(QString::fromStdString(book->FileName), FTemplate));
    }
    void init()
    {
        FillLibrary(kBooks);
        // Options outlives the tests, so what the previous one stored is blanked before the window
        // is made.
        Options->SetValue("SelectedBook", "");
        Options->SetValue("Filter Author", "");
        Options->SetValue("Filter Category", "");
        // Drops a pointer that an earlier test may have left into the catalogue just cleared.
        FReader = TFakeReader();
        FConfirmations.clear();
        FErrors.clear();
        FConfirmAnswer = true;
        FImportChoice = {};
        FChooserCalls = 0;
        FImportUi.Errors.clear();
        // A new window for each test matters for the filters: its first opening clears them, later
        // ones keep them.
        FForm = std::make_unique<TfrmBooksMan>();
        FForm->SetReader(&FReader);
        FForm->SetValueDialogs(&FAuthorDialog, &FCategoryDialog);
        // Replaces the question box: the text is kept and FConfirmAnswer returned, so no box waits
        // for an answer.
        FForm->SetConfirm([this](const QString& Text) {
            FConfirmations << Text;
            return FConfirmAnswer;
        });
        FForm->SetErrorSink([this](const QString& Text) { FErrors << Text; });
        // Counts the calls and keeps the proposed folder, so a test can check that one import asks
        // once and starts from the stored path.
        FForm->SetImportChooser([this](const QString& Folder) {
            ++FChooserCalls;
            FChooserFolder = Folder;
            return FImportChoice;
        });
    }
    // The window goes before the next init clears the catalogue it shows.
    void cleanup() { FForm.reset(); }
    void cleanupTestCase()
    {
        // Taken out while FImportUi still exists; the pointer would otherwise outlast it.
        SetImportUi(nullptr);
        SaveSettings();
    }

    void theWindowHasItsLookAndCommands()
    {
        QCOMPARE(FForm->windowTitle(), QString("My Books"));
        QCOMPARE(FForm->size(), QSize(780, 570));
        QCOMPARE(FForm->panToolbar->height(), 48);
        for (const char* name :
            { "btRead", "btImport", "btImportFromInet", "btRefresh", "btEdit", "btDelete" })
            QVERIFY2(FForm->findChild<QWidget*>(name), name);
        QCOMPARE(Action("actImport")->shortcut(), QKeySequence("Ctrl+I"));
        QCOMPARE(Action("actRefresh")->shortcut(), QKeySequence(Qt::Key_F5));
        QCOMPARE(Action("actEdit")->shortcut(), QKeySequence(Qt::Key_F4));
        QCOMPARE(Action("actRename")->shortcut(), QKeySequence(Qt::Key_F2));
        QCOMPARE(Action("actOpen")->text(), QString("&Read"));
        QCOMPARE(FForm->cbFilterAuthor->toolTip(), QString("Filter the library by authors"));
        QCOMPARE(
            FForm->cbFilterCategory->toolTip(), QString("Filter the library by books category"));
        // Separators have no name of their own, so they are noted as "-" to check the grouping as
        // well.
        QStringList popup;
        for (QAction* action : FForm->popBooks->actions())
            popup << (action->isSeparator() ? QString("-") : action->objectName());
        QCOMPARE(popup,
            QStringList({ "actOpen", "-", "actAuthor", "actCategory", "actEdit", "actRename", "-",
                "actDelete" }));
        // Positions are checked in the open window, once the layout has placed everything.
        Open([&] {
            // The category box reaches to 5 pixels from the toolbar's right edge.
            QCOMPARE(
                FForm->cbFilterCategory->geometry().right() + 1, FForm->panToolbar->width() - 5);
            FForm->resize(900, 600);
            // Lets the new size reach the toolbar's layout before it is measured.
            QCoreApplication::processEvents();
            QCOMPARE(
                FForm->cbFilterCategory->geometry().right() + 1, FForm->panToolbar->width() - 5);
            VerifyToolbarButtonsApart();
            QVERIFY(FForm->InfoPanel->WaitReady());
            // init left no selected book, so the panel shows the general page; with a selection it
            // is bookinfo.html.
            QCOMPARE(QFileInfo(FForm->InfoPanel->Url().toLocalFile()).fileName(),
                QString("MyBooks.html"));
        });
    }

    void theFirstOpeningClearsTheStoredFiltersAndListsEveryBook()
    {
        // Applied together, these two would leave only "Moby Dick"; five captions below prove that
        // they were ignored.
        Options->SetValue("Filter Author", "Melville");
        Options->SetValue("Filter Category", "Classics");
        Open([&] {
            QCOMPARE(
                Captions(), QStringList({ "Moby Dick", "Emma", "Persuasion", "Dune", "Typee" }));
            QCOMPARE(FForm->cbFilterAuthor->currentText(), QString("<<<   Authors   >>>"));
            // Melville and Austen wrote two books each and appear once, and the empty author of
            // "Dune" adds no entry.
            QCOMPARE(BoxItems(FForm->cbFilterAuthor),
                QStringList({ "<<<   Authors   >>>", "Melville", "Austen" }));
            QCOMPARE(BoxItems(FForm->cbFilterCategory),
                QStringList(
                    { "<<<   Category   >>>", "Classics", "Science Fiction", "Travel books" }));
        });
        QCOMPARE(Options->GetValue("Filter Author"), std::string());
        QCOMPARE(Options->GetValue("Filter Category"), std::string());
    }

    void aPickedFilterNarrowsTheListAndLastsToTheNextOpening()
    {
        Options->SetValue("SelectedBook", Id(0));
        Open([&] {
            // Entry 2 is Austen, after the caption and Melville.
            FForm->cbFilterAuthor->setCurrentIndex(2);
            QCOMPARE(Captions(), QStringList({ "Emma", "Persuasion" }));
            QCOMPARE(Options->GetValue("Filter Author"), std::string("Austen"));
            // The selected book is filtered out: the first item takes the selection.
            QCOMPARE(SelectedRow(), 0);
            QCOMPARE(FForm->SelectedBook(), Id(1));
            // Both filters have to match: of Austen's two books only "Emma" is a classic.
            FForm->cbFilterCategory->setCurrentIndex(1);
            QCOMPARE(Captions(), QStringList({ "Emma" }));
            // The caption entry lifts the author filter alone, so both classics remain.
            FForm->cbFilterAuthor->setCurrentIndex(0);
            QCOMPARE(Captions(), QStringList({ "Moby Dick", "Emma" }));
        });
        // The same window opened again keeps its filters, unlike at its first opening.
        Open([&] {
            QCOMPARE(Captions(), QStringList({ "Moby Dick", "Emma" }));
            QCOMPARE(FForm->cbFilterCategory->currentText(), QString("Classics"));
        });
    }

    void anUnknownSelectedBookLeavesOnlyAuthorEnabled()
    {
        Options->SetValue("SelectedBook", "DELF-GONE");
        Open([&] {
            QCOMPARE(Rows(), 5);
            QCOMPARE(SelectedRow(), -1);
            for (const char* name :
                { "actOpen", "actCategory", "actRename", "actEdit", "actDelete" })
                QVERIFY2(!Action(name)->isEnabled(), name);
            QVERIFY(Action("actAuthor")->isEnabled());
            // The action is enabled but without a book it opens no dialog: the count of answered
            // dialogs is 0 and the closing answer goes unused.
            QCOMPARE(AnswerModals([&] { Action("actAuthor")->trigger(); },
                         { [](QWidget* Modal) { Modal->close(); } }),
                0);
            // actEdit is left out of this second list: besides a selected book it needs a header
            // editor, and this test sets none.
            Select(3);
            for (const char* name : { "actOpen", "actCategory", "actRename", "actDelete" })
                QVERIFY2(Action(name)->isEnabled(), name);
            QCOMPARE(FForm->SelectedBook(), Id(3));
        });
    }

    void theInfoPanelShowsTheBookAndNoMarkupOfIt()
    {
        // Changed in memory without saving, which is enough because the window shows the
        // catalogue's objects.
        TOptionsList* general = Library->GetBook(1)->GeneralInfo();
        // Either part would set the page's title if it came into the page as markup: the image
        // through its failing source, the script by running.
        general->SetValue("Title",
            "<img src=x "
            "onerror=\"document.title='pwned'\"><script>document.title='pwned'</script>");
        general->SetValue("Author", "Tom & Jerry");
        Options->SetValue("SelectedBook", Id(0));
        Open([&] {
            QString text = PanelText();
            QVERIFY2(text.contains("Moby Dick") && text.contains("Melville"), qPrintable(text));
            QCOMPARE(QFileInfo(FForm->InfoPanel->Url().toLocalFile()).fileName(),
                QString("bookinfo.html"));
            Select(1);
            text = PanelText();
            // The tag's characters have to be readable in the displayed text, which means they
            // were escaped and not dropped.
            QVERIFY2(text.contains("img src=x") && text.contains("Jerry"), qPrintable(text));
            // Counts images, scripts and elements with the handler. The panel's page has none of
            // its own here, so anything above 0 would come from the title.
            const auto elements = FForm->InfoPanel->Evaluate(
                "document.querySelectorAll('img, script, [onerror]').length");
            QVERIFY(elements);
            QCOMPARE(elements->toInt(), 0);
            QVERIFY(FForm->InfoPanel->Title() != "pwned");
        });
    }

    void escapeClosesWithoutChoosingABook()
    {
        Options->SetValue("SelectedBook", Id(0));
        const bool chosen = Open([&] {
            Select(2);
            QCOMPARE(FForm->SelectedBook(), Id(2));
            // Closes within the body, so Open sends no second Escape.
            QTest::keyClick(List(), Qt::Key_Escape);
            QVERIFY(!FForm->isVisible());
        });
        QVERIFY(!chosen);
        // Selecting changes what the window reports; the stored option stays on book 0 because
        // Read was not used.
        QCOMPARE(Options->GetValue("SelectedBook"), Id(0));
    }

    void readChoosesTheSelectedBook_data()
    {
        // The four ways have to end alike: Execute answers true and the option holds the selected
        // book.
        QTest::addColumn<QString>("how");
        QTest::newRow("action") << "action";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("double click") << "double click";
        QTest::newRow("button") << "button";
    }
    void readChoosesTheSelectedBook()
    {
        QFETCH(QString, how);
        const bool chosen = Open([&] {
            Select(4);
            if (how == "action") {
                Action("actOpen")->trigger();
            } else if (how == "enter") {
                QTest::keyClick(List(), Qt::Key_Return);
            } else if (how == "button") {
                FForm->findChild<QToolButton*>("btRead")->click();
            } else {
                // Row 4 is asked for its place in the list, which is then mapped to window
                // coordinates for the click.
                const QRect box = List()->visualRect(List()->model()->index(4, 0));
                // Through the window, as the window system delivers a double click.
                QTest::mouseDClick(FForm->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    List()->viewport()->mapTo(FForm.get(), box.center()));
            }
        });
        QVERIFY(chosen);
        QCOMPARE(Options->GetValue("SelectedBook"), Id(4));
    }

    void theSelectedCaptionIsSpokenAndCutAtTheEnd()
    {
        QStringList spoken;
        FForm->SetCaptionSpeaker([&](const QString& Caption) { spoken << Caption; });
        // No selected book is stored, so the opening itself speaks nothing and the two selections
        // and the final cut make exactly three calls.
        const bool chosen = Open([&] {
            Select(2);
            Select(4);
            QTest::keyClick(List(), Qt::Key_Escape);
        });
        QVERIFY(!chosen);
        // Each selection speaks its caption; the window's end cuts the speaking.
        QCOMPARE(spoken.size(), 3);
        QCOMPARE(spoken[0], Caption(2));
        QCOMPARE(spoken[1], Caption(4));
        QCOMPARE(spoken[2], QString());
    }

    void renameWritesTheTitleIntoTheFile()
    {
        Options->SetValue("SelectedBook", Id(0));
        Open([&] {
            Action("actRename")->trigger();
            // The in-place editor is a child of the list's viewport and is there right after the
            // action, filled with the old title.
            auto* editor = List()->viewport()->findChild<QLineEdit*>();
            QVERIFY(editor);
            QCOMPARE(editor->text(), QString("Moby Dick"));
            editor->setText("Call Me Ishmael");
            QTest::keyClick(editor, Qt::Key_Return);
            // The editor hands its text over once events run.
            QTRY_COMPARE(Caption(0), QString("Call Me Ishmael"));
            // Keys reach the list again once the editing ended.
            QVERIFY(FForm->isVisible());
        });
        // Read back through a separate object, so the rename itself must have saved the header.
        QCOMPARE(StoredValue(Library->FindBookById(Id(0))->FileName, "Title"),
            std::string("Call Me Ishmael"));
    }

    void theInfoPanelShowsTheRenamedTitle()
    {
        Options->SetValue("SelectedBook", Id(0));
        Open([&] {
            // The panel loads its page in its own time, so the first page is waited for; otherwise
            // the later check might meet a page that never showed the old title.
            QTRY_VERIFY(PanelText().contains("Moby Dick"));
            Action("actRename")->trigger();
            auto* editor = List()->viewport()->findChild<QLineEdit*>();
            QVERIFY(editor);
            editor->setText("Call Me Ishmael");
            QTest::keyClick(editor, Qt::Key_Return);
            // Each try may itself wait for a page, hence the longer limit.
            QTRY_VERIFY_WITH_TIMEOUT(PanelText().contains("Call Me Ishmael"), 10000);
        });
    }

    void theInfoPanelOpensAtAUsefulHeightAndKeepsItsPlace()
    {
        // An empty value stands for no remembered position, so the window has to pick the height
        // itself.
        Options->SetValue("Library Splitter", "");
        FForm->resize(780, 570);
        int remembered = 0;
        Open([&] {
            const QList<int> sizes = FForm->findChild<QSplitter*>("Splitter")->sizes();
            QCOMPARE(sizes.size(), 2);
            // At a window height of 570 a quarter is 142 pixels, by integer division.
            QVERIFY2(sizes[1] >= FForm->height() / 4, qPrintable(QString::number(sizes[1])));
            QVERIFY(FForm->InfoPanel->height() >= FForm->height() / 4);
            // The person drags the splitter up; the next opening has it there again.
            remembered = sizes[0] + sizes[1] - 100;
            FForm->findChild<QSplitter*>("Splitter")->setSizes({ 100, remembered });
        });
        QVERIFY(!Options->GetValue("Library Splitter").empty());
        Open([&] {
            const QList<int> sizes = FForm->findChild<QSplitter*>("Splitter")->sizes();
            // Two pixels of difference are allowed for rounding when the stored position is
            // applied.
            QVERIFY2(std::abs(sizes[1] - remembered) <= 2, qPrintable(QString::number(sizes[1])));
        });
    }

    void authorAndCategoryAreChangedThroughTheirDialogs()
    {
        Options->SetValue("SelectedBook", Id(0));
        Open([&] {
            // AnswerModals triggers the action, hands each dialog that opens to the next function
            // and returns how many it answered.
            QCOMPARE(AnswerModals([&] { Action("actAuthor")->trigger(); }, { [](QWidget* Modal) {
                auto* box = Modal->findChild<QComboBox*>("cbAuthor");
                QCOMPARE(box->currentText(), QString("Melville"));
                box->setEditText("Hawthorne");
                Modal->findChild<QPushButton*>("btOK")->click();
            } }),
                1);
            // The filter box is rebuilt in list order: book 0 now brings Hawthorne first, and
            // Melville moves to the end because only "Typee" still names him.
            QCOMPARE(BoxItems(FForm->cbFilterAuthor),
                QStringList({ "<<<   Authors   >>>", "Hawthorne", "Austen", "Melville" }));
            QCOMPARE(FForm->SelectedBook(), Id(0));
            QCOMPARE(AnswerModals([&] { Action("actCategory")->trigger(); }, { [](QWidget* Modal) {
                auto* box = Modal->findChild<QComboBox*>("cbCategory");
                QCOMPARE(box->currentText(), QString("Classics"));
                // The first entry stands for no category, so the file ends up with an empty value.
                box->setCurrentIndex(0);
                Modal->findChild<QPushButton*>("btOK")->click();
            } }),
                1);
        });
        const std::string file = Library->FindBookById(Id(0))->FileName;
        QCOMPARE(StoredValue(file, "Author"), std::string("Hawthorne"));
        QCOMPARE(StoredValue(file, "Category"), std::string());
    }

    void editHandsTheBookToTheHeaderEditorAndRebuilds()
    {
        Options->SetValue("SelectedBook", Id(2));
        Open([&] {
            // Without a header editor there is nothing to open, so Edit is disabled even with a
            // book selected; setting one enables it at once.
            QVERIFY(!Action("actEdit")->isEnabled());
            TBookObject* edited = nullptr;
            FForm->SetHeaderEditor([&](TBookObject& Book) {
                edited = &Book;
                Book.GeneralInfo()->SetValue("Title", "Persuasion, edited");
            });
            QVERIFY(Action("actEdit")->isEnabled());
            // Sent to the window and not to the list, so this goes through the action's shortcut.
            QTest::keyClick(FForm.get(), Qt::Key_F4);
            // The editor gets the catalogue's own object and not a copy, which is why a change
            // made in memory shows in the rebuilt list.
            QCOMPARE(edited, Library->FindBookById(Id(2)));
            QCOMPARE(Caption(2), QString("Persuasion, edited"));
            QCOMPARE(SelectedRow(), 2);
        });
    }

    void editWithTheHeaderEditorChangesTheTitleInTheListAndTheFile()
    {
        Options->SetValue("SelectedBook", Id(2));
        // Handed on by reference, and it lives until after Open has returned.
        TfrmBookEditor editor;
        FForm->SetHeaderEditor([&](TBookObject& Book) { editor.Execute(Book); });
        Open([&] {
            const int answered = AnswerModals([&] { QTest::keyClick(FForm.get(), Qt::Key_F4); },
                { [&](QWidget*) {
                    // In these books "General Info" is the first section. The title's line is
                    // looked for by caption, so its position in the section does not matter.
                    QTreeWidgetItem* general = editor.tvBookInfo->topLevelItem(0);
                    QTreeWidgetItem* title = nullptr;
                    for (int i = 0; i < general->childCount(); ++i)
                        if (general->child(i)->text(0) == QStringLiteral("Title"))
                            title = general->child(i);
                    QVERIFY(title);
                    editor.tvBookInfo->setCurrentItem(title);
                    editor.memoValue->selectAll();
                    editor.memoValue->insertPlainText(QStringLiteral("Persuasion, retitled"));
                    // Saved before closing, so the editor has no unsaved change to ask about.
                    editor.actSave->trigger();
                    editor.close();
                } });
            QCOMPARE(answered, 1);
            QCOMPARE(Caption(2), QString("Persuasion, retitled"));
        });
        QCOMPARE(StoredValue(Library->FindBookById(Id(2))->FileName, "Title"),
            std::string("Persuasion, retitled"));
    }

    void aRefusedDeleteKeepsTheBook()
    {
        FConfirmAnswer = false;
        Options->SetValue("SelectedBook", Id(1));
        Open([&] {
            QTest::keyClick(List(), Qt::Key_Delete);
            QCOMPARE(FConfirmations, QStringList({ "Delete this book?" }));
            QCOMPARE(Rows(), 5);
        });
        // The list alone would not prove it: the files have to be there too.
        QCOMPARE(BookFiles().size(), 5);
    }

    void deletingTheLastListedBookSelectsTheNewLast()
    {
        Options->SetValue("SelectedBook", Id(0));
        // The reader has book 0 open while book 4 is deleted, so the fresh reading of the
        // catalogue affects an open book that is not the deleted one.
        FReader.Book = Library->FindBookById(Id(0));
        Open([&] {
            Select(4);
            // The path is taken first, since the book cannot be looked up once it is deleted.
            const std::string file = Library->FindBookById(Id(4))->FileName;
            Action("actDelete")->trigger();
            QVERIFY(!QFileInfo::exists(QString::fromStdString(file)));
            QCOMPARE(Captions(), QStringList({ "Moby Dick", "Emma", "Persuasion", "Dune" }));
            // Row 4 no longer exists, so the selection moves to the new last row, 3.
            QCOMPARE(SelectedRow(), 3);
            QCOMPARE(FForm->SelectedBook(), Id(3));
            QVERIFY(FErrors.isEmpty());
        });
        // The book read goes on being read, in the catalogue read afresh.
        QVERIFY(FReader.Book);
        // Compared with the object now in the catalogue, so a pointer kept from before the refresh
        // would not pass.
        QCOMPARE(FReader.Book, Library->FindBookById(Id(0)));
        QCOMPARE(BookFiles().size(), 4);
    }

    void deletingTheOnlyBookBeingReadLeavesTheReaderWithoutABook()
    {
        // Replaces the five books that init made with a single one.
        FillLibrary({ { "Alone", "Nobody", "" } });
        Options->SetValue("SelectedBook", Id(0));
        FReader.Book = Library->GetBook(0);
        Open([&] {
            Action("actDelete")->trigger();
            QCOMPARE(Rows(), 0);
            QCOMPARE(SelectedRow(), -1);
            QVERIFY(!Action("actOpen")->isEnabled());
            QCOMPARE(BoxItems(FForm->cbFilterAuthor), QStringList({ "<<<   Authors   >>>" }));
        });
        QVERIFY(!FReader.Book);
        // The book is gone, so the reader must not be asked to open it again.
        QCOMPARE(FReader.Opens, 0);
        QVERIFY(BookFiles().isEmpty());
        QCOMPARE(Library->Count(), 0);
    }

    void aBookWhoseFileVanishedIsReportedAndLeavesTheList()
    {
        Options->SetValue("SelectedBook", Id(2));
        Open([&] {
            // The file goes behind the window's back, while the list still shows the book.
            QVERIFY(QFile::remove(QString::fromStdString(Library->FindBookById(Id(2))->FileName)));
            Action("actDelete")->trigger();
            QCOMPARE(FErrors, QStringList({ "Cannot delete book" }));
            QCOMPARE(Captions(), QStringList({ "Moby Dick", "Emma", "Dune", "Typee" }));
            // The selection keeps its row, now taken by "Dune".
            QCOMPARE(SelectedRow(), 2);
        });
    }

    void refreshShowsWhatIsOnDisk()
    {
        FReader.Book = Library->FindBookById(Id(3));
        Options->SetValue("SelectedBook", Id(3));
        Open([&] {
            const QString folder = QString::fromStdString(Library->Folder);
            // One file is removed and one added from outside. The added copy still has the
            // template's title and, as book99, comes last.
            QVERIFY(QFile::remove(folder + "book00.delf"));
            QVERIFY(QFile::copy(FTemplate, folder + "book99.delf"));
            QTest::keyClick(FForm.get(), Qt::Key_F5);
            QCOMPARE(
                Captions(), QStringList({ "Emma", "Persuasion", "Dune", "Typee", "template.txt" }));
            QCOMPARE(FForm->SelectedBook(), Id(3));
            // The selection follows the identifier and not the row: "Dune" moves from row 3 to row
            // 2.
            QCOMPARE(SelectedRow(), 2);
        });
        // Closed once before the catalogue is read and opened once after it, which gives the
        // reader the new object.
        QCOMPARE(FReader.Closes, 1);
        QCOMPARE(FReader.Opens, 1);
        QCOMPARE(FReader.Book, Library->FindBookById(Id(3)));
    }

    void aLibraryThatCannotBeLoadedIsReported()
    {
        const std::string folder = Library->Folder;
        FReader.Book = Library->GetBook(0);
        Open([&] {
            // Below a file no books folder can be made.
            Library->Folder = FTemplate.toStdString() + "/books/";
            Action("actRefresh")->trigger();
            // Put back before the checks, because a failed check leaves the lambda at once.
            Library->Folder = folder;
            QCOMPARE(FErrors, QStringList({ "Cannot load library" }));
            QCOMPARE(Rows(), 0);
        });
        // With no catalogue there is no book to go back to, so the reader stays closed.
        QVERIFY(!FReader.Book);
        // Reads the real folder again, so the Library is left filled as it was.
        QVERIFY(Library->Refresh());
    }

    void importFromAFile_data()
    {
        QTest::addColumn<QString>("name");
        // The index of the type entry picked in the file chooser, counted from 0, so the third
        // entry is 2.
        QTest::addColumn<int>("entry");
        // Names the radio button to press in the type dialog; empty means that no such dialog may
        // appear.
        QTest::addColumn<QString>("typeChoice");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("preformatted");
        QTest::newRow("plain text by its extension") << "keeper.txt" << 1 << ""
                                                     << "keeper.txt" << false;
        QTest::newRow("pre-formatted text under the third entry") << "keeper.txt" << 2 << ""
                                                                  << "keeper.txt" << true;
        // A book file brings its own title, so the list shows "template.txt" and not the name of
        // the copy.
        QTest::newRow("book file") << "copy.delf" << 0 << ""
                                   << "template.txt" << false;
        QTest::newRow("unknown extension asks the type") << "keeper.note" << 5 << "rbPlainText"
                                                         << "keeper.note" << false;
    }
    void importFromAFile()
    {
        QFETCH(QString, name);
        QFETCH(int, entry);
        QFETCH(QString, typeChoice);
        QFETCH(QString, title);
        QFETCH(bool, preformatted);
        const QString source = name.endsWith(".delf") ? FSources + name : WriteSource(name, kStory);
        if (name.endsWith(".delf")) {
            // QFile::copy does not overwrite, so a copy left from before has to go first.
            QFile::remove(source);
            QVERIFY(QFile::copy(FTemplate, source));
        }
        FImportChoice = { { source }, entry };
        // The folder need not exist: the value just has to reach the chooser unchanged, and the
        // import then replaces it with the folder of the imported file.
        Options->SetValue("Import Path", "/nowhere/");
        Options->SetValue("SelectedBook", Id(0));
        Open([&] {
            // The expected dialogs in order; an empty queue goes with an answered count of 0.
            std::deque<TModalAnswer> answers;
            if (!typeChoice.isEmpty())
                answers.push_back([&](QWidget* Modal) {
                    QCOMPARE(Modal->windowTitle(), "Select a type of file \"" + name + "\"");
                    Modal->findChild<QRadioButton*>(typeChoice)->click();
                    Modal->findChild<QPushButton*>("btOK")->click();
                });
            QCOMPARE(AnswerModals(
                         [&] { QTest::keySequence(FForm.get(), QKeySequence("Ctrl+I")); }, answers),
                static_cast<int>(typeChoice.isEmpty() ? 0 : 1));
            QCOMPARE(FChooserCalls, 1);
            QCOMPARE(FChooserFolder, QString("/nowhere/"));
            QCOMPARE(Rows(), 6);
            // The imported book takes the selection from the stored one.
            QVERIFY(FForm->SelectedBook() != Id(0));
            QCOMPARE(Caption(SelectedRow()), title);
        });
        QCOMPARE(Options->GetValue("Import Path"), FSources.toStdString());
        TBookObject* book = Library->FindBookById(FForm->SelectedBook());
        QVERIFY(book);
        QCOMPARE(book->Open(), 0);
        bool breaks = false;
        // The breaks inside paragraphs are the visible trace of the pre-formatted type.
        for (const std::string& line : book->Body.Lines())
            breaks = breaks || line.find("<br>") != std::string::npos;
        book->Close();
        QCOMPARE(breaks, preformatted);
    }

    void aCancelledImportStillRebuildsTheList()
    {
        Open([&] {
            // Changed without telling the window, so the new title can appear in the list only
            // through a rebuild.
            Library->GetBook(0)->GeneralInfo()->SetValue("Title", "Changed Meanwhile");
            Action("actImport")->trigger();
            QCOMPARE(FChooserCalls, 1);
            QCOMPARE(Caption(0), QString("Changed Meanwhile"));
        });
        QCOMPARE(BookFiles().size(), 5);
    }

    void importFromAZipOfTwoTextMembersAsksWhichOne()
    {
        const QString zip = FSources + "two.zip";
        // The picture has to be left out of the choice: of three members the dialog may offer two.
        WriteZip(zip,
            { { "first/north.txt", kStory }, { "picture.jpg", "not a picture" },
                { "south.txt",
                    "South Wind\r\n\r\nThe wind came from the south all day long.\r\n" } });
        FImportChoice = { { zip }, 4 };
        Open([&] {
            const int answered = AnswerModals([&] { Action("actImport")->trigger(); },
                { [](QWidget* Modal) {
                     QCOMPARE(Modal->windowTitle(), QString("Select file"));
                     auto* list = Modal->findChild<QListWidget*>("lbFiles");
                     QCOMPARE(list->count(), 2);
                     QCOMPARE(list->item(0)->text(), QString("first/north.txt"));
                     QCOMPARE(list->item(1)->text(), QString("south.txt"));
                     // The second member is picked, so that an import of just the first would show
                     // in the title.
                     list->setCurrentRow(1);
                     Modal->findChild<QPushButton*>("btProcess")->click();
                 },
                    [](QWidget* Modal) {
                        QCOMPARE(
                            Modal->windowTitle(), QString("Select a type of file \"south.txt\""));
                        // Cancelling the type dialog does not give up the import: the sixth book
                        // checked below still arrives.
                        Modal->findChild<QPushButton*>("btCancel")->click();
                    } });
            QCOMPARE(answered, 2);
            QCOMPARE(Rows(), 6);
            QCOMPARE(Caption(SelectedRow()), QString("south.txt"));
        });
        QVERIFY(FImportUi.Errors.isEmpty());
        // The member taken out for the import is gone again.
        QVERIFY(QDir(QString::fromStdString(Library->TempFolder)).entryList(QDir::Files).isEmpty());
    }

    void severalFilesAreImportedAtOnce()
    {
        FImportChoice = { { WriteSource("one.txt", kStory),
                              WriteSource("two.txt", "Second Story\r\n\r\nA short one.\r\n") },
            1 };
        Open([&] {
            Action("actImport")->trigger();
            QCOMPARE(Rows(), 7);
            // The last file imported ends up selected.
            QCOMPARE(Caption(SelectedRow()), QString("two.txt"));
        });
        QCOMPARE(BookFiles().size(), 7);
    }

    void filesDroppedOntoTheListAreImported()
    {
        const QString dropped
            = WriteSource("dropped.txt", "Dropped Book\r\n\r\nIt came from the file manager.\r\n");
        Open([&] {
            auto* data = new QMimeData;
            data->setUrls({ QUrl::fromLocalFile(dropped) });
            const QPoint at = List()->viewport()->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(List()->viewport(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(List()->viewport(), &drop);
            QVERIFY(drop.isAccepted());
            // The import goes on after the drop event has returned, so the rows are waited for;
            // the data is deleted after that.
            QTRY_COMPARE_WITH_TIMEOUT(Rows(), 6, 20000);
            QCOMPARE(Caption(SelectedRow()), QString("dropped.txt"));
            delete data;
        });
    }

    void ebooksDroppedOntoTheListAreImportedWithTheirCovers()
    {
        const QString epub = FSources + "pride-epub3.epub";
        const QString fb2 = FSources + "anyuta.fb2";
        // Leftovers are removed because QFile::copy refuses to replace an existing file.
        QFile::remove(epub);
        QFile::remove(fb2);
        QVERIFY(QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/tests/data/pride-epub3.epub"), epub));
        QVERIFY(QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/tests/data/anyuta.fb2"), fb2));
        // Taken before the drop, to tell the two new book files from the old ones below.
        const QStringList before = BookFiles();
        Open([&] {
            const int rows = Rows();
            DropOnList({ epub, fb2 });
            QTRY_COMPARE_WITH_TIMEOUT(Rows(), rows + 2, 20000);
            QVERIFY(Captions().contains("Pride and Prejudice, Chapters II and III"));
            QVERIFY(Captions().contains(QString::fromUtf8("Анюта")));
            // The last one dropped is the selected book.
            QCOMPARE(Caption(SelectedRow()), QString::fromUtf8("Анюта"));
        });
        QVERIFY(FImportUi.Errors.isEmpty());
        QCOMPARE(BookFiles().size(), before.size() + 2);
        // Each book's cover is its own picture fitted to the cover size, not the default cover.
        const QByteArray defaultCover = ReadFile(QString::fromStdString(DataFolder + "data/" + kCoverFileName));
        for (const QString& name : BookFiles()) {
            if (before.contains(name))
                continue;
            TBookObject book;
            book.FileName = Library->Folder + name.toStdString();
            QCOMPARE(book.Open(), kOpenOk);
            std::string cover;
            // The cover is the embedded item with the cover file's name, looked for among all
            // embedded items.
            for (int i = 0; i < book.Embeds.Count(); ++i)
                if (book.Embeds.GetItem(i)->Name == kCoverFileName)
                    cover = book.Embeds.GetItem(i)->Data;
            TImage picture;
            QVERIFY2(picture.LoadFromJpeg(cover), qPrintable(name));
            QCOMPARE(picture.Width(), 160);
            QCOMPARE(picture.Height(), 120);
            // The size alone does not show whose picture it is, so the bytes are compared with the
            // default cover as well.
            QVERIFY(QByteArray::fromStdString(cover) != defaultCover);
        }
    }

    void theWindowAndItsDialogsSpeakRussian()
    {
        // Remembered to be put back, since Options is shared with the tests that follow.
        const std::string language = Options->GetValue("Current Language");
        Options->SetValue("Current Language", "Russian");
        CurrentMessages = Messages->FindSection("Russian");
        QVERIFY(CurrentMessages);
        // The window was made by init before the language changed, so it has to be translated by
        // hand, like the two dialogs.
        TranslateForm(FForm.get());
        TdlgBookCategory category;
        TranslateForm(&category);
        TdlgImportType types;
        TranslateForm(&types);
        // The delete question is asked just to see its text; No keeps the book.
        FConfirmAnswer = false;
        Options->SetValue("SelectedBook", Id(0));
        Open([&] {
            // Russian captions are longer; the buttons widen instead of running into each other.
            VerifyToolbarButtonsApart();
            Action("actDelete")->trigger();
        });
        // The language goes back before the checks: a failed one returns at once and would leave
        // later tests in Russian.
        CurrentMessages = nullptr;
        Options->SetValue("Current Language", language);
        QCOMPARE(FForm->windowTitle(), QString::fromUtf8("Мои книги"));
        QCOMPARE(Action("actOpen")->text(), QString::fromUtf8("&Читать"));
        QCOMPARE(Action("actImport")->toolTip(), QString::fromUtf8("Добавить книгу в библиотеку"));
        QCOMPARE(FForm->cbFilterCategory->toolTip(), QString::fromUtf8("Отбор книг по категории"));
        QCOMPARE(FForm->mnMain->actions().first()->text(), QString::fromUtf8("&Файл"));
        QCOMPARE(FConfirmations, QStringList({ QString::fromUtf8("Удалить эту книгу?") }));
        QCOMPARE(category.windowTitle(), QString::fromUtf8("Изменение категории книги"));
        QCOMPARE(types.findChild<QRadioButton*>("rbPreformattedText")->text(),
            QString::fromUtf8("Текст с готовой разметкой"));
    }

    void typingFirstLettersFindsATitle()
    {
        Open([&] {
            List()->setFocus();
            // "Typee" is the one title that starts with these letters, in row 4. Typing has to
            // move the selection too, as SelectedBook shows.
            QTest::keyClicks(List(), "Ty");
            QCOMPARE(List()->currentIndex().row(), 4);
            QCOMPARE(FForm->SelectedBook(), Id(4));
        });
    }
};

VELMORA_GUI_TEST_MAIN(TBooksManTest)
#include "BooksManTest.moc"
