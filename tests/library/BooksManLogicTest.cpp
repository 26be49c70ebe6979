// What the library manager computes without its window: the list with its filters and the
// stale-filter rule, the reselection, the entries and answers of the author and category dialogs,
// the values of the info panel, and the import type of the dialog's filter entries.
#include "library/unitBooksManLogic.h"
#include "persist/unitBookObject.h"
#include "persist/unitLibrary.h"
#include "text/unitImportFromArc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using TStrings = std::vector<std::string>;

// Checks what the library manager computes on plain values, using a small catalogue in memory. The
// fixture fills it from kBooks before each of its tests, and Build calls BuildBooksList with the
// box entries of an earlier list. Tests chain builds as the window does: one result is the Before
// of the next, and the author and category strings go in as filters and come back empty if the
// earlier boxes lacked them. The tests without the fixture call the functions for the dialogs, the
// info panel and the import filter directly.
struct TBookSpec {
    std::string Title;
    std::string Author;
    std::string Category;
};

// The order matters: a book's position gives its identifier and the expected indexes. Authors and
// a category repeat, "Persuasion" has no category and "Dune" no author, so repeats and empty
// values are covered.
const std::vector<TBookSpec> kBooks = {
    { "Moby Dick", "Melville", "Classics" },
    { "Emma", "Austen", "Classics" },
    { "Persuasion", "Austen", "" },
    { "Dune", "", "Science Fiction" },
    { "Typee", "Melville", "Travel books" },
};

TStrings Values(const TValueEntries& Entries)
{
    TStrings values;
    for (const TValueEntry& entry : Entries)
        values.push_back(entry.Value);
    return values;
}

TStrings Captions(const TBooksList& List)
{
    TStrings captions;
    for (const TBooksListItem& item : List.Items)
        captions.push_back(item.Caption);
    return captions;
}

// The code page is the same for each entry, as the tests compare only the values.
TValueEntries Entries(const TStrings& Values)
{
    TValueEntries entries;
    for (const std::string& value : Values)
        entries.push_back({ value, TCodePage::cp1252 });
    return entries;
}

// A catalogue in memory; book i has the identifier "ID-i".
class BooksManLogic : public ::testing::Test {
protected:
    TLibrary Catalogue;

    void SetUp() override
    {
        for (size_t i = 0; i < kBooks.size(); ++i) {
            auto book = std::make_unique<TBookObject>();
            TOptionsList* general = book->GeneralInfo();
            general->SetValue("Title", kBooks[i].Title);
            general->SetValue("Author", kBooks[i].Author);
            general->SetValue("Category", kBooks[i].Category);
            // The key is spelled this way wherever the tests use it, and the reselection test
            // finds its books through it.
            general->SetValue("Uniquie Identifier", "ID-" + std::to_string(i));
            Catalogue.Append(std::move(book));
        }
    }

    // One build as the window makes it, with the boxes' entries of a build before.
    TBooksList Build(const TBooksList* Before, std::string& Author, std::string& Category,
        const std::string& Selected = "")
    {
        // Without an earlier build both boxes count as empty, the state in which the window opens.
        // Author and Category are passed by reference, so the caller sees when a filter was
        // cleared.
        const TValueEntries none;
        return BuildBooksList(Catalogue, Before ? Before->Authors : none,
            Before ? Before->Categories : none, Author, Category, Selected);
    }
};

TEST_F(BooksManLogic, TheBoxesListEveryValueOnceInOrderOfFirstAppearance)
{
    std::string author;
    std::string category;
    const TBooksList list = Build(nullptr, author, category);
    // "Typee" repeats Melville and "Dune" has an empty author, so five books give the label and
    // two names.
    EXPECT_EQ(Values(list.Authors), TStrings({ "<<<   Authors   >>>", "Melville", "Austen" }));
    EXPECT_EQ(Values(list.Categories),
        TStrings({ "<<<   Category   >>>", "Classics", "Science Fiction", "Travel books" }));
    EXPECT_EQ(Captions(list), TStrings({ "Moby Dick", "Emma", "Persuasion", "Dune", "Typee" }));
    // Without a filter the position in the list, in the catalogue and in ListIndex is the same.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.Items[static_cast<size_t>(i)].BookIndex, i);
        EXPECT_EQ(Catalogue.GetBook(i)->ListIndex, i);
    }
}

TEST_F(BooksManLogic, TheFirstBuildClearsBothStoredFilters)
{
    std::string author = "Melville";
    std::string category = "Classics";
    const TBooksList list = Build(nullptr, author, category);
    // The catalogue has books for both filters, but they are dropped because the boxes of the
    // build before, here empty, do not contain them.
    EXPECT_TRUE(author.empty());
    EXPECT_TRUE(category.empty());
    EXPECT_EQ(list.Items.size(), size_t(5));
    EXPECT_EQ(list.AuthorIndex, 0);
    EXPECT_EQ(list.CategoryIndex, 0);
}

TEST_F(BooksManLogic, FiltersKeepTheirBooksAndMarkTheOthersUnlisted)
{
    struct TCase {
        const char* Name;
        std::string Author;
        std::string Category;
        TStrings Captions;
        int AuthorIndex, CategoryIndex;
    };
    // Indexes count the label as 0. In the last case "Austen" and "Travel books" are both known to
    // the boxes, so both filters stay at 2 and 3, although no single book has the two and the list
    // is empty.
    const TCase cases[] = {
        { "author", "Austen", "", { "Emma", "Persuasion" }, 2, 0 },
        { "category", "", "Classics", { "Moby Dick", "Emma" }, 0, 1 },
        { "both", "Melville", "Classics", { "Moby Dick" }, 1, 1 },
        { "both, no book has them", "Austen", "Travel books", {}, 2, 3 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string noAuthor;
        std::string noCategory;
        // This unfiltered build fills the boxes, without which the filters of the case would be
        // cleared as unknown.
        const TBooksList first = Build(nullptr, noAuthor, noCategory);
        std::string filterAuthor = c.Author;
        std::string filterCategory = c.Category;
        const TBooksList list = Build(&first, filterAuthor, filterCategory);
        EXPECT_EQ(filterAuthor, c.Author);
        EXPECT_EQ(filterCategory, c.Category);
        EXPECT_EQ(Captions(list), c.Captions);
        EXPECT_EQ(list.AuthorIndex, c.AuthorIndex);
        EXPECT_EQ(list.CategoryIndex, c.CategoryIndex);
        // Every book is in the boxes, whatever the filters.
        EXPECT_EQ(list.Authors.size(), size_t(3));
        // The label and three categories remain even in the case that lists no book, so another
        // filter can still be picked.
        EXPECT_EQ(list.Categories.size(), size_t(4));
        size_t listed = 0;
        for (int i = 0; i < Catalogue.Count(); ++i) {
            const TBookObject* book = Catalogue.GetBook(i);
            // A negative ListIndex marks a book that is filtered out; otherwise it must point to
            // the item that refers back to this book.
            if (book->ListIndex >= 0) {
                EXPECT_EQ(list.Items[static_cast<size_t>(book->ListIndex)].BookIndex, i);
                ++listed;
            }
        }
        // Together with the check above this shows that no item lacks its book and no book outside
        // the list kept an old index.
        EXPECT_EQ(listed, c.Captions.size());
    }
}

TEST_F(BooksManLogic, AFilterWhoseLastBookChangedEmptiesTheListUntilTheNextBuild)
{
    std::string author;
    std::string category;
    const TBooksList first = Build(nullptr, author, category);
    author = "Austen";
    const TBooksList filtered = Build(&first, author, category);
    EXPECT_EQ(filtered.Items.size(), size_t(2));
    // Both Austen books get another author: the stored filter still stands in the boxes of the
    // build before, so this build keeps it and lists nothing.
    Catalogue.GetBook(1)->GeneralInfo()->SetValue("Author", "Brontë");
    Catalogue.GetBook(2)->GeneralInfo()->SetValue("Author", "Brontë");
    const TBooksList stale = Build(&filtered, author, category);
    EXPECT_EQ(author, "Austen");
    EXPECT_TRUE(stale.Items.empty());
    // "Austen" is no longer among the authors just collected, so the box falls back to its label
    // although the filter is still in force.
    EXPECT_EQ(stale.AuthorIndex, 0);
    const TStrings staleAuthors = Values(stale.Authors);
    EXPECT_EQ(std::count(staleAuthors.begin(), staleAuthors.end(), "Austen"), 0);
    // The build before is now the stale one, whose boxes lack "Austen". The filter is therefore
    // cleared and the five books return.
    const TBooksList again = Build(&stale, author, category);
    EXPECT_TRUE(author.empty());
    EXPECT_EQ(again.Items.size(), size_t(5));
}

TEST_F(BooksManLogic, Reselection)
{
    struct TCase {
        const char* Name;
        std::string Selected;
        std::string Author;
        int Item;
    };
    // "ID-0" is by Melville, so under "Austen" it is in the catalogue but not in the list, and the
    // first item, "Emma", takes over. "ID-99" is not in the catalogue at all, and then nothing is
    // selected.
    const TCase cases[] = {
        { "listed book", "ID-2", "", 2 },
        { "filtered-out book hands over to the first item", "ID-0", "Austen", 0 },
        { "unknown book selects nothing", "ID-99", "", -1 },
        { "no book selects nothing", "", "", -1 },
        { "nothing to select in an empty list", "ID-0", "Nobody", -1 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string noAuthor;
        std::string category;
        TBooksList first = Build(nullptr, noAuthor, category);
        // Added by hand so that the filter "Nobody" counts as known and survives the build.
        // Without it the filter would be cleared, the whole list shown, and "ID-0" selected as
        // item 0.
        first.Authors.push_back({ "Nobody", TCodePage::cp1252 });
        std::string filterAuthor = c.Author;
        const TBooksList list = Build(&first, filterAuthor, category, c.Selected);
        EXPECT_EQ(list.Selected, c.Item);
    }
}

TEST_F(BooksManLogic, AnEmptyCatalogueListsNothingButTheLabels)
{
    // Undoes the filling by SetUp; the identifier passed below then matches no book, and the
    // labels are all that is left in the boxes.
    Catalogue.Clear();
    std::string author;
    std::string category;
    const TBooksList list = Build(nullptr, author, category, "ID-0");
    EXPECT_TRUE(list.Items.empty());
    EXPECT_EQ(list.Selected, -1);
    EXPECT_EQ(Values(list.Authors), TStrings({ "<<<   Authors   >>>" }));
    EXPECT_EQ(Values(list.Categories), TStrings({ "<<<   Category   >>>" }));
}

TEST(BooksManDialogs, APickedFilterEntryIsStoredAndTheLabelMeansAll)
{
    const TValueEntries entries = Entries({ "<<<   Authors   >>>", "Melville", "Austen" });
    EXPECT_EQ(FilterOfEntry(entries, 2), "Austen");
    // Index 0 is the label and stands for no filter. An index of -1 and one past the end, 3 for
    // three entries, are answered with an empty filter as well.
    EXPECT_EQ(FilterOfEntry(entries, 0), "");
    EXPECT_EQ(FilterOfEntry(entries, -1), "");
    EXPECT_EQ(FilterOfEntry(entries, 3), "");
}

TEST(BooksManDialogs, TheAuthorDialogListsTheBoxWithoutRepeats)
{
    // "Melville" is given twice on purpose; the first occurrence keeps its place and the second is
    // dropped.
    const TValueEntries known = Entries({ "<<<   Authors   >>>", "Melville", "Austen", "Melville" });
    EXPECT_EQ(Values(DialogEntries(known, false)),
        TStrings({ "<<<   Authors   >>>", "Melville", "Austen" }));
    // An empty box gives an empty dialog list, even when the fixed categories are asked for.
    EXPECT_TRUE(DialogEntries({}, false).empty());
    EXPECT_TRUE(DialogEntries({}, true).empty());
}

TEST(BooksManDialogs, TheCategoryDialogPutsTheFixedCategoriesFirst)
{
    const TValueEntries known
        = Entries({ "<<<   Category   >>>", "Classics", "Sea stories", "Travel books", "Whaling" });
    const TValueEntries entries = DialogEntries(known, true);
    // The label comes first, then the 17 fixed categories in their own order, then the remaining
    // values of the box. "Classics" and "Travel books" are fixed ones and are not repeated at the
    // end, so the 20 entries are 1 + 17 + 2.
    const TStrings expected { "<<<   Category   >>>", "General fiction", "Classics", "Crime",
        "Science Fiction", "Poetry", "History", "Politics, philosophy and society", "Travel books",
        "Arts and entertainment", "Biography", "Children and teens", "Reference and languages",
        "Science and nature", "Health, mind and body", "Sport and leisure", "Computing and the net",
        "House and garden", "Sea stories", "Whaling" };
    EXPECT_EQ(Values(entries), expected);
    EXPECT_EQ(FixedCategories().size(), size_t(17));
    // The label is 0 and the fixed categories are 1 to 17, so the first value of the person's own
    // is 18.
    EXPECT_EQ(DialogSelection(entries, "Sea stories"), 18);
    EXPECT_EQ(DialogSelection(entries, "Crime"), 3);
    EXPECT_EQ(DialogSelection(entries, ""), 0);
    // A category that is not in the list selects the label, just as an empty one does.
    EXPECT_EQ(DialogSelection(entries, "Unknown"), 0);
}

TEST(BooksManDialogs, TheDialogAnswer)
{
    struct TCase {
        const char* Name;
        int Index;
        std::string Typed;
        std::string Value;
    };
    // Index 0 gives an empty value although the text passed with it is the label. With -1 no entry
    // is picked and the typed text counts, even if it is empty.
    const TCase cases[] = {
        { "the all label means empty", 0, "<<<   Authors   >>>", "" },
        { "an entry", 2, "Austen", "Austen" },
        { "a typed text", -1, "Hawthorne", "Hawthorne" },
        { "an empty typed text", -1, "", "" },
    };
    const TValueEntries entries = Entries({ "<<<   Authors   >>>", "Melville", "Austen" });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DialogValue(entries, c.Index, c.Typed), c.Value);
    }
}

TEST(BooksManInfoPanel, GetsEveryGeneralValueEscapedAndBaseDir)
{
    TBookObject book;
    TOptionsList* general = book.GeneralInfo();
    // The three values together contain the five characters that are replaced: both angle
    // brackets, the ampersand, the double quote and the apostrophe. Brackets and the equals sign
    // pass unchanged.
    general->SetValue("Title", "<script>alert(1)</script>");
    general->SetValue("Author", "Tom & \"Jerry\" O'Hara");
    general->SetValue("Source Name", "<img src=x onerror=alert(2)>");
    const TOptionsList values = BookInfoValues(book, "/data/templates/");
    EXPECT_EQ(values.GetValue("Title"), "&lt;script&gt;alert(1)&lt;/script&gt;");
    EXPECT_EQ(values.GetValue("Author"), "Tom &amp; &quot;Jerry&quot; O&#39;Hara");
    EXPECT_EQ(values.GetValue("Source Name"), "&lt;img src=x onerror=alert(2)&gt;");
    EXPECT_EQ(values.GetValue("Uniquie Identifier"), general->GetValue("Uniquie Identifier"));
    // BaseDir is not a value of the book; it is the second argument handed through unchanged.
    EXPECT_EQ(values.GetValue("BaseDir"), "/data/templates/");
}

TEST(BooksManInfoPanel, NamesTheBooksLanguage)
{
    // Letter case is ignored and the part from "-" or "_" on is dropped: "en-GB" is looked up as
    // "en" and gives "English". A code without a known name is returned as it is, and an empty one
    // stays empty.
    const std::pair<const char*, const char*> cases[] = {
        { "en", "English" },
        { "ru", "Russian" },
        { "RU", "Russian" },
        { "en-GB", "English" },
        { "ru_RU", "Russian" },
        { "uk", "Ukrainian" },
        { "tlh", "tlh" },
        { "", "" },
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(LanguageName(code), name) << code;

    TBookObject book;
    book.GeneralInfo()->SetValue("Language", "ru");
    // The special characters of a category are expected as numeric references such as &#38;, while
    // title and author use named ones. Both display alike, but the comparison of strings tells
    // them apart.
    book.GeneralInfo()->SetValue("Category", "Poetry & <drama>");
    const TOptionsList values = BookInfoValues(book, "/data/templates/");
    EXPECT_EQ(values.GetValue("Language Name"), "Russian");
    // A category of the person's own is shown as it is, still escaped.
    EXPECT_EQ(values.GetValue("Category"), "Poetry &#38; &#60;drama&#62;");
    // A book without a language gives an empty name. The temporary book lives until the end of the
    // full expression, so the reference to it is valid during the call.
    EXPECT_EQ(BookInfoValues(*std::make_unique<TBookObject>(), "").GetValue("Language Name"), "");
}

TEST(BooksManImportFilter, TheThirdFilterEntryImportsAsPreformattedText)
{
    // The seven entries are the pairs of name and pattern counted below; just one of them
    // overrides the choice by file extension.
    for (int entry = 0; entry < 7; ++entry) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(ImportTypeOfFilterEntry(entry),
            entry == kPreformattedFilterEntry ? kImportPreformattedText : kImportByExtension);
    }
    TStrings parts;
    // Names and patterns alternate, separated by bars: entry i, counted from 0, has its name in
    // part 2i and its pattern in part 2i + 1.
    const std::string filter = kImportFilter;
    for (size_t at = 0;;) {
        const size_t bar = filter.find('|', at);
        // After the last bar find() returns npos, and the rest of the string is taken as the final
        // part before the loop ends.
        parts.push_back(filter.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    // An ASSERT, because the lines below index into the vector. Part 4 is then the name of entry
    // 2, the preformatted text, and part 7 the pattern of entry 3.
    ASSERT_EQ(parts.size(), size_t(14));
    EXPECT_EQ(parts[4], "Pre-formatted text (*.txt)");
    EXPECT_EQ(parts[7], "*.epub;*.fb2;*.fb2.zip");
}

} // namespace
