// unitBooksManLogic: what the library manager computes without a window -- the list of books with
// its two filters, the entries of the author and category dialogs and the value they answer, the
// values the info panel receives, and the import filter.
#pragma once

#include "common/unitAnsi.h"
#include "persist/unitDataStreaming.h"

#include <string>
#include <vector>

class TBookObject;
class TLibrary;

constexpr const char* kAllAuthors = "<<<   Authors   >>>";
constexpr const char* kAllCategories = "<<<   Category   >>>";
constexpr const char* kBookInfoTemplate = "bookinfo.tml";
constexpr const char* kBookInfoFileName = "bookinfo.html";
constexpr const char* kMyBooksPage = "MyBooks.html";

// The import file dialog's filter, six entries; the third is the pre-formatted text.
extern const char* const kImportFilter;
constexpr int kPreformattedFilterEntry = 2;
// The ImportType for a file confirmed under filter entry Entry (from 0).
int ImportTypeOfFilterEntry(int Entry);

// The 17 fixed categories of the category dialog, in their order.
const std::vector<std::string>& FixedCategories();
// A category as a person reads it, in UTF-8: a fixed one in the interface language, another as
// the book holds it. The books keep the English name, which the filter and the dialog compare.
std::string ShownCategory(const std::string& Value, TCodePage CodePage);
// The name of a book's language code ("ru", "en-GB") in the interface language, in UTF-8; the
// code itself when it is none of the known ones.
std::string LanguageName(const std::string& Code);

// An entry of a filter box or of a dialog's drop-down: the value as the books hold it, and the
// code page of the book it came from, for showing it.
struct TValueEntry {
    std::string Value;
    TCodePage CodePage = TCodePage::cp1252;
    bool operator==(const TValueEntry& O) const { return Value == O.Value; }
};
using TValueEntries = std::vector<TValueEntry>;

// One list item: the caption ("Title") and the book's position in the catalogue.
struct TBooksListItem {
    std::string Caption;
    TCodePage CodePage = TCodePage::cp1252;
    int BookIndex = 0;
};

struct TBooksList {
    // Entry 0 is the "all" label.
    TValueEntries Authors;
    TValueEntries Categories;
    std::vector<TBooksListItem> Items;
    // The item to select; -1 for none.
    int Selected = -1;
    // The entries the filter boxes select.
    int AuthorIndex = 0;
    int CategoryIndex = 0;
};

// Builds the list. PreviousAuthors / PreviousCategories are the entries the filter boxes hold
// now (from the last build, empty at the first): a stored filter missing from them is cleared in
// FilterAuthor / FilterCategory. Sets every book's ListIndex (-1 when filtered out).
TBooksList BuildBooksList(TLibrary& Catalogue, const TValueEntries& PreviousAuthors,
    const TValueEntries& PreviousCategories, std::string& FilterAuthor, std::string& FilterCategory,
    const std::string& SelectedBook);

// The stored filter for the entry picked in a filter box: "" for entry 0 or none (-1).
std::string FilterOfEntry(const TValueEntries& Entries, int Index);

// The drop-down of the author (WithCategories false) or category dialog for the entries of the
// matching filter box: its first entry, the fixed categories for the category dialog, then the
// other entries, each once. Empty when Known is empty.
TValueEntries DialogEntries(const TValueEntries& Known, bool WithCategories);
// The entry equal to Value; 0 when there is none.
int DialogSelection(const TValueEntries& Entries, const std::string& Value);
// The value a dialog answers on OK: "" for entry 0, the entry's value for another entry, Typed
// for none (-1, a text not in the list).
std::string DialogValue(const TValueEntries& Entries, int Index, const std::string& Typed);

// "&", "<", ">", '"' and "'" as HTML character references.
std::string HtmlEscape(const std::string& Text);
// The values "bookinfo.tml" is expanded with: every "General Info" value of the book HTML-escaped,
// since book files come from anywhere, a fixed "Category" in the interface language, "Language
// Name" (the name of "Language"), "No Title" and "No Author" (the translated "Untitled" and
// "Unknown author") and "BaseDir".
TOptionsList BookInfoValues(TBookObject& Book, const std::string& BaseDir);
