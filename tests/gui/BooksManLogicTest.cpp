// What the library manager computes without its window: the list with its filters and the
// stale-filter rule, the reselection, the entries and answers of the author and category dialogs,
// the values of the info panel, and the import type of the dialog's filter entries.
#include "GuiTestSupport.h"

#include "library/unitBooksManLogic.h"
#include "persist/unitBookObject.h"
#include "persist/unitLibrary.h"
#include "text/unitImportFromArc.h"

#include <memory>

namespace {

// One row of a test catalogue. An empty Author or Category stands for a book without that value:
// "Persuasion" has no category and "Dune" no author.
struct TBookSpec {
    std::string Title;
    std::string Author;
    std::string Category;
};

// A catalogue in memory; book i has the identifier "ID-i".
void Fill(TLibrary& Catalogue, const std::vector<TBookSpec>& Books)
{
    // Starting from an empty catalogue keeps index i and identifier "ID-i" in step, so a test may
    // name a book by either.
    Catalogue.Clear();
    for (size_t i = 0; i < Books.size(); ++i) {
        auto book = std::make_unique<TBookObject>();
        TOptionsList* general = book->GeneralInfo();
        general->SetValue("Title", Books[i].Title);
        general->SetValue("Author", Books[i].Author);
        general->SetValue("Category", Books[i].Category);
        // The key must match this spelling letter for letter, since the reselection tests look
        // books up by the identifier stored under it.
        general->SetValue("Uniquie Identifier", "ID-" + std::to_string(i));
        // Ownership goes to the catalogue with the move, so the values are set before it and book
        // must not be used after it.
        Catalogue.Append(std::move(book));
    }
}

// The expected numbers below rest on this order. Melville appears first and Austen second, so they
// are author entries 1 and 2 behind the label. Classics, Science Fiction and Travel books become
// category entries 1, 2 and 3. Melville comes back at the end, which gives a repeat that is not
// next to its first appearance.
const std::vector<TBookSpec> kBooks = {
    { "Moby Dick", "Melville", "Classics" },
    { "Emma", "Austen", "Classics" },
    { "Persuasion", "Austen", "" },
    { "Dune", "", "Science Fiction" },
    { "Typee", "Melville", "Travel books" },
};

// Keeps the order and drops the code pages, so the entries of a box can be compared with a plain
// string list.
QStringList Values(const TValueEntries& Entries)
{
    QStringList values;
    for (const TValueEntry& entry : Entries)
        values << QString::fromStdString(entry.Value);
    return values;
}

// Takes the captions in list order. The tests use it to check which books are listed and where, in
// one comparison.
QStringList Captions(const TBooksList& List)
{
    QStringList captions;
    for (const TBooksListItem& item : List.Items)
        captions << QString::fromStdString(item.Caption);
    return captions;
}

// The way back from Values(). Each entry gets cp1252; the texts passed here are plain ASCII, so
// the code page does not change their bytes.
TValueEntries Entries(const QStringList& Values)
{
    TValueEntries entries;
    for (const QString& value : Values)
        entries.push_back({ value.toStdString(), TCodePage::cp1252 });
    return entries;
}

} // namespace

// The tests call the logic functions directly, without a window. Most go through Build(), which
// passes the result of one build on to the next, because a stored filter is judged by the entries
// of the build before.
class TBooksManLogicTest : public QObject {
    Q_OBJECT

private:
    // A build also writes to these books: it sets their ListIndex, so after several builds the
    // catalogue reflects the last list and not the earlier ones.
    TLibrary FCatalogue;

    // One build as the window makes it, with the boxes' entries of a build before.
    TBooksList Build(const TBooksList* Before, std::string& Author, std::string& Category,
        const std::string& Selected = "")
    {
        // A null Before stands for the first build. Both entry lists are then empty, so no stored
        // filter can be found in them. Author and Category are references because the build may
        // empty them.
        const TValueEntries none;
        return BuildBooksList(FCatalogue, Before ? Before->Authors : none,
            Before ? Before->Categories : none, Author, Category, Selected);
    }

private slots:
    // Qt calls this before each test function and each data row, so a test may change authors or
    // clear the catalogue without disturbing the next one.
    void init() { Fill(FCatalogue, kBooks); }

    // Typee's author adds no second Melville, and the missing author of Dune and category of
    // Persuasion add no blank entry. The label takes index 0, so real values start at 1.
    void theBoxesListEveryValueOnceInOrderOfFirstAppearance()
    {
        std::string author;
        std::string category;
        const TBooksList list = Build(nullptr, author, category);
        QCOMPARE(
            Values(list.Authors), QStringList({ "<<<   Authors   >>>", "Melville", "Austen" }));
        QCOMPARE(Values(list.Categories),
            QStringList({ "<<<   Category   >>>", "Classics", "Science Fiction", "Travel books" }));
        QCOMPARE(
            Captions(list), QStringList({ "Moby Dick", "Emma", "Persuasion", "Dune", "Typee" }));
        // Without filters the list position equals the catalogue index, so the link is checked in
        // both directions: from item to book by BookIndex and from book to item by ListIndex.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(list.Items[static_cast<size_t>(i)].BookIndex, i);
            QCOMPARE(FCatalogue.GetBook(i)->ListIndex, i);
        }
    }

    // Both filters name values that exist in the catalogue and are dropped all the same. What
    // counts is whether the boxes of the build before held them, and a first build has none.
    void theFirstBuildClearsBothStoredFilters()
    {
        std::string author = "Melville";
        std::string category = "Classics";
        const TBooksList list = Build(nullptr, author, category);
        QVERIFY(author.empty());
        QVERIFY(category.empty());
        QCOMPARE(list.Items.size(), size_t(5));
        QCOMPARE(list.AuthorIndex, 0);
        QCOMPARE(list.CategoryIndex, 0);
    }

    // The index columns count the label as 0, so Austen is expected at 2 and Travel books at 3.
    void filtersKeepTheirBooksAndMarkTheOthersUnlisted_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("authorIndex");
        QTest::addColumn<int>("categoryIndex");
        // An empty category leaves that side open. Persuasion passes by its author although it has
        // no category.
        QTest::newRow("author") << "Austen"
                                << "" << QStringList({ "Emma", "Persuasion" }) << 2 << 0;
        QTest::newRow("category") << ""
                                  << "Classics" << QStringList({ "Moby Dick", "Emma" }) << 0 << 1;
        // A book must match both filters. Melville wrote Moby Dick and Typee, Classics holds Moby
        // Dick and Emma, and only Moby Dick is in both.
        QTest::newRow("both") << "Melville"
                              << "Classics" << QStringList({ "Moby Dick" }) << 1 << 1;
        // Each value exists by itself, so both filters stay in force and the boxes stand on 2 and
        // 3 while the list is empty. An empty result is no reason to clear a filter.
        QTest::newRow("both, no book has them") << "Austen"
                                                << "Travel books" << QStringList() << 2 << 3;
    }
    void filtersKeepTheirBooksAndMarkTheOthersUnlisted()
    {
        QFETCH(QString, author);
        QFETCH(QString, category);
        QFETCH(QStringList, captions);
        QFETCH(int, authorIndex);
        QFETCH(int, categoryIndex);
        std::string noAuthor;
        std::string noCategory;
        // This unfiltered build supplies the box entries. Without it the filters set below would
        // count as stale and be cleared.
        const TBooksList first = Build(nullptr, noAuthor, noCategory);
        std::string filterAuthor = author.toStdString();
        std::string filterCategory = category.toStdString();
        const TBooksList list = Build(&first, filterAuthor, filterCategory);
        // The build could have emptied both strings, so finding them unchanged shows that it
        // accepted the filters.
        QCOMPARE(QString::fromStdString(filterAuthor), author);
        QCOMPARE(QString::fromStdString(filterCategory), category);
        QCOMPARE(Captions(list), captions);
        QCOMPARE(list.AuthorIndex, authorIndex);
        QCOMPARE(list.CategoryIndex, categoryIndex);
        // Every book is in the boxes, whatever the filters.
        QCOMPARE(list.Authors.size(), size_t(3));
        QCOMPARE(list.Categories.size(), size_t(4));
        // Goes through the books and not the items. The first build gave them ListIndex 0 to 4, so
        // a book that is now filtered out must have lost its old value. With "Austen" books 1 and
        // 2 are counted, and the other three must be negative.
        int listed = 0;
        for (int i = 0; i < FCatalogue.Count(); ++i) {
            const TBookObject* book = FCatalogue.GetBook(i);
            if (book->ListIndex >= 0) {
                QCOMPARE(list.Items[static_cast<size_t>(book->ListIndex)].BookIndex, i);
                ++listed;
            }
        }
        QCOMPARE(listed, static_cast<int>(captions.size()));
    }

    // The order of the four builds matters, since each is handed the entries of the one just
    // before it.
    void aFilterWhoseLastBookChangedEmptiesTheListUntilTheNextBuild()
    {
        std::string author;
        std::string category;
        const TBooksList first = Build(nullptr, author, category);
        author = "Austen";
        const TBooksList filtered = Build(&first, author, category);
        QCOMPARE(filtered.Items.size(), size_t(2));
        // Both Austen books get another author: the stored filter still stands in the boxes of
        // the build before, so this build keeps it and lists nothing.
        FCatalogue.GetBook(1)->GeneralInfo()->SetValue("Author", "Brontë");
        // Both books have to change. One remaining Austen book would keep the name in the boxes
        // and itself in the list.
        FCatalogue.GetBook(2)->GeneralInfo()->SetValue("Author", "Brontë");
        const TBooksList stale = Build(&filtered, author, category);
        QCOMPARE(author, std::string("Austen"));
        QVERIFY(stale.Items.empty());
        // The filter string is kept but has no entry in the new box, so the index falls back to
        // the label.
        QCOMPARE(stale.AuthorIndex, 0);
        QVERIFY(!Values(stale.Authors).contains("Austen"));
        // The build before is now the stale one, whose boxes lack "Austen". The filter is
        // therefore cleared and all five books come back.
        const TBooksList again = Build(&stale, author, category);
        QVERIFY(author.empty());
        QCOMPARE(again.Items.size(), size_t(5));
    }

    // The item column is a position in the built list, not a catalogue index; -1 means that
    // nothing is selected.
    void reselection_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("author");
        QTest::addColumn<int>("item");
        QTest::newRow("listed book") << "ID-2"
                                     << "" << 2;
        // Moby Dick is in the catalogue but not by Austen. The list is Emma and Persuasion, and
        // the selection goes to Emma at 0.
        QTest::newRow("filtered-out book hands over to the first item") << "ID-0"
                                                                        << "Austen" << 0;
        // An identifier that the catalogue does not hold gets no substitute, unlike a book that is
        // merely filtered out.
        QTest::newRow("unknown book selects nothing") << "ID-99"
                                                      << "" << -1;
        QTest::newRow("no book selects nothing") << ""
                                                 << "" << -1;
        // The book exists and is filtered out, which would hand over to the first item, but there
        // is no item.
        QTest::newRow("nothing to select in an empty list") << "ID-0"
                                                            << "Nobody" << -1;
    }
    void reselection()
    {
        QFETCH(QString, selected);
        QFETCH(QString, author);
        QFETCH(int, item);
        std::string noAuthor;
        std::string category;
        TBooksList first = Build(nullptr, noAuthor, category);
        // No book has this author, so the entry is added by hand to the build before. Otherwise
        // the filter would be cleared as stale and the list would be full instead of empty.
        first.Authors.push_back({ "Nobody", TCodePage::cp1252 });
        std::string filterAuthor = author.toStdString();
        const TBooksList list = Build(&first, filterAuthor, category, selected.toStdString());
        QCOMPARE(list.Selected, item);
    }

    void anEmptyCatalogueListsNothingButTheLabels()
    {
        // Removes what init() filled in. The build below still gets an identifier, so the
        // selection is also tested with nothing to find.
        FCatalogue.Clear();
        std::string author;
        std::string category;
        const TBooksList list = Build(nullptr, author, category, "ID-0");
        QVERIFY(list.Items.empty());
        QCOMPARE(list.Selected, -1);
        QCOMPARE(Values(list.Authors), QStringList({ "<<<   Authors   >>>" }));
        QCOMPARE(Values(list.Categories), QStringList({ "<<<   Category   >>>" }));
    }

    // Turns a box index back into a filter. Of the three entries index 2 is the last; -1 and 3 lie
    // outside and give an empty filter, just as the label does.
    void aPickedFilterEntryIsStoredAndTheLabelMeansAll()
    {
        const TValueEntries entries = Entries({ "<<<   Authors   >>>", "Melville", "Austen" });
        QCOMPARE(FilterOfEntry(entries, 2), std::string("Austen"));
        QCOMPARE(FilterOfEntry(entries, 0), std::string());
        QCOMPARE(FilterOfEntry(entries, -1), std::string());
        QCOMPARE(FilterOfEntry(entries, 3), std::string());
    }

    void theAuthorDialogListsTheBoxWithoutRepeats()
    {
        // The fourth entry repeats the second. The first appearance keeps its place and the later
        // one is dropped.
        const TValueEntries known
            = Entries({ "<<<   Authors   >>>", "Melville", "Austen", "Melville" });
        QCOMPARE(Values(DialogEntries(known, false)),
            QStringList({ "<<<   Authors   >>>", "Melville", "Austen" }));
        QVERIFY(DialogEntries({}, false).empty());
        // Without known entries the list stays empty even when the fixed categories are asked for.
        QVERIFY(DialogEntries({}, true).empty());
    }

    void theCategoryDialogPutsTheFixedCategoriesFirst()
    {
        const TValueEntries known = Entries(
            { "<<<   Category   >>>", "Classics", "Sea stories", "Travel books", "Whaling" });
        // Classics and Travel books are fixed categories already and appear once, at their fixed
        // places. Sea stories and Whaling are not, and follow in their known order. The label, 17
        // fixed and 2 further entries make 20, which puts Sea stories at 18.
        const TValueEntries entries = DialogEntries(known, true);
        QStringList expected { "<<<   Category   >>>", "General fiction", "Classics", "Crime",
            "Science Fiction", "Poetry", "History", "Politics, philosophy and society",
            "Travel books", "Arts and entertainment", "Biography", "Children and teens",
            "Reference and languages", "Science and nature", "Health, mind and body",
            "Sport and leisure", "Computing and the net", "House and garden", "Sea stories",
            "Whaling" };
        QCOMPARE(Values(entries), expected);
        QCOMPARE(FixedCategories().size(), size_t(17));
        QCOMPARE(DialogSelection(entries, "Sea stories"), 18);
        QCOMPARE(DialogSelection(entries, "Crime"), 3);
        // An empty value and one without an entry both select the label, not -1.
        QCOMPARE(DialogSelection(entries, ""), 0);
        QCOMPARE(DialogSelection(entries, "Unknown"), 0);
    }

    void theDialogAnswer_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value");
        // The text of the label is passed along too, but index 0 decides, so the label is not
        // stored as an author.
        QTest::newRow("the all label means empty") << 0 << "<<<   Authors   >>>"
                                                   << "";
        QTest::newRow("an entry") << 2 << "Austen"
                                  << "Austen";
        // Index -1 stands for a text that was typed and not picked, so the text itself is the
        // answer.
        QTest::newRow("a typed text") << -1 << "Hawthorne"
                                      << "Hawthorne";
        QTest::newRow("an empty typed text") << -1 << ""
                                             << "";
    }
    void theDialogAnswer()
    {
        QFETCH(int, index);
        QFETCH(QString, typed);
        QFETCH(QString, value);
        const TValueEntries entries = Entries({ "<<<   Authors   >>>", "Melville", "Austen" });
        QCOMPARE(QString::fromStdString(DialogValue(entries, index, typed.toStdString())), value);
    }

    void theInfoPanelGetsEveryGeneralValueEscapedAndBaseDir()
    {
        TBookObject book;
        TOptionsList* general = book.GeneralInfo();
        // The three values together contain the characters <, >, &, the double quote and the
        // apostrophe, and each has its own replacement in the results below.
        general->SetValue("Title", "<script>alert(1)</script>");
        general->SetValue("Author", "Tom & \"Jerry\" O'Hara");
        general->SetValue("Source Name", "<img src=x onerror=alert(2)>");
        const TOptionsList values = BookInfoValues(book, "/data/templates/");
        QCOMPARE(values.GetValue("Title"), std::string("&lt;script&gt;alert(1)&lt;/script&gt;"));
        QCOMPARE(values.GetValue("Author"), std::string("Tom &amp; &quot;Jerry&quot; O&#39;Hara"));
        QCOMPARE(values.GetValue("Source Name"), std::string("&lt;img src=x onerror=alert(2)&gt;"));
        // The test does not set this value, so it is compared with the book's own and not with a
        // literal.
        QCOMPARE(values.GetValue("Uniquie Identifier"), general->GetValue("Uniquie Identifier"));
        // BaseDir is the folder passed to the call, not a value of the book, and arrives
        // unchanged.
        QCOMPARE(values.GetValue("BaseDir"), std::string("/data/templates/"));
    }

    void theThirdFilterEntryImportsAsPreformattedText()
    {
        // Runs over the seven filter entries counted from 0. One gives the pre-formatted type; the
        // other six leave the choice to the extension.
        for (int entry = 0; entry < 7; ++entry)
            QCOMPARE(ImportTypeOfFilterEntry(entry),
                entry == kPreformattedFilterEntry ? kImportPreformattedText : kImportByExtension);
        // Caption and mask alternate between the bars, so seven entries make 14 parts. Entry n has
        // its caption at 2n and its mask at 2n + 1: part 7 is the mask of entry 3, part 4 the
        // caption of entry 2.
        QCOMPARE(QString::fromLatin1(kImportFilter).split('|').size(), 14);
        QCOMPARE(QString::fromLatin1(kImportFilter).split('|')[7], QString("*.epub;*.fb2;*.fb2.zip"));
        QCOMPARE(QString::fromLatin1(kImportFilter).split('|')[4],
            QString("Pre-formatted text (*.txt)"));
    }
};

// The .moc file included below holds the meta-object code of the class. It is needed here because
// a class with Q_OBJECT is defined in a source file and not in a header.
VELMORA_GUI_TEST_MAIN(TBooksManLogicTest)
#include "BooksManLogicTest.moc"
