/*
 * Computes what the books window shows and stores, without touching any widget. BuildBooksList
 * walks the catalogue once, collecting the author and category filter entries and the items that
 * pass the current filters, and records each book's row in the book object itself. The entries it
 * returns come back as the previous entries of the next build and feed FilterOfEntry and the
 * dialog helpers, which rely on entry 0 standing for "all" or "none". Values stay in the bytes and
 * code page of their book; ShownCategory and LanguageName turn them into UTF-8 for display.
 * BookInfoValues gathers the values for the info page of one book.
 */
#include "library/unitBooksManLogic.h"

#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "persist/unitLibrary.h"
#include "render/unitViewerFuncs.h"
#include "text/unitImportFromArc.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>
#include <utility>

// The plain and the pre-formatted entry match the same patterns, so only the chosen entry tells
// them apart. ImportTypeOfFilterEntry goes by position, so kPreformattedFilterEntry must follow
// any reordering here.
const char* const kImportFilter
    = "Book Files (*.delf)|*.delf|Plain text (*.txt)|*.txt;*.text|Pre-formatted text "
      "(*.txt)|*.txt;*.text|E-books (*.epub; *.fb2)|*.epub;*.fb2;*.fb2.zip|HTML files (*.html)|"
      "*.htm*;*.xhtml|Archives (*.zip; *.rar; *.gz)|*.zip;*.rar;*.gz|All files (*.*)|*.*";

namespace {

const std::string& GeneralValue(
    const TOptionsList* General, std::string_view Key, std::string& Buffer)
{
    // The result refers to Buffer, so it changes with the next call on the same buffer. A missing
    // section reads as an empty value.
    Buffer = General ? General->GetValue(Key) : std::string();
    return Buffer;
}

bool Contains(const TValueEntries& Entries, const std::string& Value)
{
    for (const TValueEntry& entry : Entries)
        if (entry.Value == Value)
            return true;
    return false;
}

int IndexOf(const TValueEntries& Entries, const std::string& Value)
{
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Value == Value)
            return static_cast<int>(i);
    return -1;
}

// Appends Value once; Seen mirrors the entries, so a large catalogue is not searched each time.
void AppendOnce(TValueEntries& Entries, std::unordered_set<std::string>& Seen,
    const std::string& Value, TCodePage CodePage)
{
    // An empty value gets no entry, because an empty filter already means no filtering. For a
    // duplicate the insert reports false, and the entry keeps the code page of the first book that
    // had the value.
    if (Value.empty() || !Seen.insert(Value).second)
        return;
    Entries.push_back({ Value, CodePage });
}

} // namespace

int ImportTypeOfFilterEntry(int Entry)
{
    return Entry == kPreformattedFilterEntry ? kImportPreformattedText : kImportByExtension;
}

const std::vector<std::string>& FixedCategories()
{
    static const std::vector<std::string> categories { "General fiction", "Classics", "Crime",
        "Science Fiction", "Poetry", "History", "Politics, philosophy and society", "Travel books",
        "Arts and entertainment", "Biography", "Children and teens", "Reference and languages",
        "Science and nature", "Health, mind and body", "Sport and leisure", "Computing and the net",
        "House and garden" };
    return categories;
}

std::string ShownCategory(const std::string& Value, TCodePage CodePage)
{
    // The fixed names are held in English and translated only for display, so the value used for
    // comparing does not depend on the interface language. Other categories are just converted
    // from the book's code page.
    const std::vector<std::string>& fixed = FixedCategories();
    if (std::find(fixed.begin(), fixed.end(), Value) != fixed.end())
        return TranslateUtf8(Value);
    return ToUtf8(Value, CodePage);
}

std::string LanguageName(const std::string& Code)
{
    static const std::pair<const char*, const char*> kNames[]
        = { { "en", "English" }, { "ru", "Russian" }, { "uk", "Ukrainian" }, { "be", "Belarusian" },
              { "de", "German" }, { "fr", "French" }, { "es", "Spanish" }, { "it", "Italian" },
              { "pl", "Polish" }, { "la", "Latin" } };
    // The language alone: "en-GB" and "ru_RU" are English and Russian.
    std::string language = Code.substr(0, Code.find_first_of("-_"));
    // The cast to unsigned char matters: tolower is undefined for negative char values, which
    // non-ASCII bytes can give.
    for (char& c : language)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [code, name] : kNames)
        if (language == code)
            return TranslateUtf8(name);
    // An unlisted code comes back whole, region included: "pt-BR" stays "pt-BR".
    return Code;
}

TBooksList BuildBooksList(TLibrary& Catalogue, const TValueEntries& PreviousAuthors,
    const TValueEntries& PreviousCategories, std::string& FilterAuthor, std::string& FilterCategory,
    const std::string& SelectedBook)
{
    // A filter survives only if it was an entry of the previous build. The caller's string is
    // cleared otherwise, so the caller sees that the filter was dropped.
    if (!Contains(PreviousAuthors, FilterAuthor))
        FilterAuthor.clear();
    if (!Contains(PreviousCategories, FilterCategory))
        FilterCategory.clear();

    TBooksList list;
    list.Authors.push_back({ kAllAuthors, TCodePage::cp1252 });
    list.Categories.push_back({ kAllCategories, TCodePage::cp1252 });
    // Seeded with the "all" text, so a book whose author reads exactly like it adds no second
    // entry.
    std::unordered_set<std::string> authors { kAllAuthors };
    std::unordered_set<std::string> categories { kAllCategories };
    list.Items.reserve(static_cast<size_t>(Catalogue.Count()));

    std::string author;
    std::string category;
    std::string title;
    for (int i = 0; i < Catalogue.Count(); ++i) {
        TBookObject* book = Catalogue.GetBook(i);
        // Reset for every book before filtering, so that -1 reliably marks a book outside the list
        // and no row of an earlier build remains.
        book->ListIndex = -1;
        const TOptionsList* general = book->Info.FindSection("General Info");
        const TCodePage page = book->CodePage();
        GeneralValue(general, "Author", author);
        GeneralValue(general, "Category", category);
        // Entries are collected before the filters are applied, so the boxes also offer the values
        // of hidden books and the person can switch straight from one author to another.
        AppendOnce(list.Authors, authors, author, page);
        AppendOnce(list.Categories, categories, category, page);
        if (!FilterAuthor.empty() && FilterAuthor != author)
            continue;
        if (!FilterCategory.empty() && FilterCategory != category)
            continue;
        // Taken before the push, so it equals the row about to be added. If books 0 and 2 of three
        // pass, their ListIndex is 0 and 1, book 1 keeps -1, and row 1 carries catalogue index 2.
        book->ListIndex = static_cast<int>(list.Items.size());
        list.Items.push_back({ GeneralValue(general, "Title", title), page, i });
    }

    if (const TBookObject* selected = Catalogue.FindBookById(SelectedBook)) {
        // A selected book that is filtered out gives way to the first row. With an empty list 0 <
        // 0 fails, and Selected keeps its initial value, as it does for an unknown identifier.
        const int p = selected->ListIndex == -1 ? 0 : selected->ListIndex;
        if (p < static_cast<int>(list.Items.size()))
            list.Selected = p;
    }
    list.AuthorIndex = FilterAuthor.empty() ? 0 : std::max(0, IndexOf(list.Authors, FilterAuthor));
    list.CategoryIndex
        = FilterCategory.empty() ? 0 : std::max(0, IndexOf(list.Categories, FilterCategory));
    return list;
}

std::string FilterOfEntry(const TValueEntries& Entries, int Index)
{
    // Entry 0 and any index outside the list, such as -1 for no selection, mean no filter.
    if (Index <= 0 || Index >= static_cast<int>(Entries.size()))
        return std::string();
    return Entries[static_cast<size_t>(Index)].Value;
}

TValueEntries DialogEntries(const TValueEntries& Known, bool WithCategories)
{
    TValueEntries entries;
    if (Known.empty())
        return entries;
    entries.push_back(Known.front());
    if (WithCategories)
        for (const std::string& category : FixedCategories())
            entries.push_back({ category, TCodePage::cp1252 });
    // Starts at 1 because the front entry is already in place. With categories, Known of "all",
    // "Crime" and "Maps" gives 19 entries: the front one, the 17 fixed names including "Crime",
    // and "Maps" at index 18.
    for (size_t i = 1; i < Known.size(); ++i)
        if (!Contains(entries, Known[i].Value))
            entries.push_back(Known[i]);
    return entries;
}

int DialogSelection(const TValueEntries& Entries, const std::string& Value)
{
    // A value without an entry, an empty one included, selects entry 0, which DialogValue turns
    // back into an empty value.
    return std::max(0, IndexOf(Entries, Value));
}

std::string DialogValue(const TValueEntries& Entries, int Index, const std::string& Typed)
{
    // An index outside the list means the text was typed rather than picked, so it is returned
    // unchanged.
    if (Index < 0 || Index >= static_cast<int>(Entries.size()))
        return Typed;
    if (Index == 0)
        return std::string();
    return Entries[static_cast<size_t>(Index)].Value;
}

std::string HtmlEscape(const std::string& Text)
{
    std::string escaped;
    escaped.reserve(Text.size());
    // Each source byte is visited once, so the ampersand of an inserted reference is not escaped
    // again. Bytes outside the five special characters pass unchanged, leaving the text in its
    // code page.
    for (const char c : Text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}

TOptionsList BookInfoValues(TBookObject& Book, const std::string& BaseDir)
{
    TOptionsList values;
    if (const TOptionsList* general = Book.Info.FindSection("General Info")) {
        for (int i = 0; i < general->Count(); ++i) {
            const std::string name = general->Names(i);
            if (!name.empty())
                values.SetValue(name, HtmlEscape(general->GetValueAt(i)));
        }
        // As character references, since the page is written in the book's code page.
        const TCodePage codePage = Book.CodePage();
        // Read from the section, not from values, where the loop has already stored an escaped
        // copy under the same key. The displayed form has to be set after that loop to take its
        // place.
        const std::string category = general->GetValue("Category");
        if (!category.empty())
            values.SetValue("Category", HtmlCharacters(ShownCategory(category, codePage)));
        const std::string language = general->GetValue("Language");
        if (!language.empty())
            values.SetValue(
                "Language Name", HtmlCharacters(LanguageName(ToUtf8(language, codePage))));
    }
    // What the page shows for a missing title or author, in the interface language; as character
    // references, since the page is written in the book's code page.
    values.SetValue("No Title", HtmlCharacters(TranslateUtf8("Untitled")));
    values.SetValue("No Author", HtmlCharacters(TranslateUtf8("Unknown author")));
    // These last values are set outside the section check, so the page gets them even for a book
    // without general information. BaseDir is passed as given, without escaping.
    values.SetValue("BaseDir", BaseDir);
    return values;
}
