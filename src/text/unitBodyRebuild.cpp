/*
 * Turns a book's body into the editor's paragraphs and back. Reading follows "Paragraph First
 * Line": each usable entry gives a run of body lines, which are joined, converted from cp866 where
 * needed and stripped of their tags by ParseEditorParagraph. Rebuilding writes one tagged line per
 * non-empty text and fills the page, contents and paragraph sections in the same pass, so that
 * their numbers agree with the lines. ClassOf writes the class names the parser looks for, which
 * carries the kind through a save.
 */
#include "text/unitBodyRebuild.h"

#include "persist/unitBookObject.h"
#include "text/unitEncodings.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

constexpr const char* kRebuiltSections[] = { "Contents Names", "Contents Index", "Page First Line",
    "Page Last Line", "Paragraph First Line" };

// Blanks as the editor trims them: every byte up to the space.
size_t LeadingBlanks(std::string_view S, size_t From)
{
    while (From < S.size() && static_cast<unsigned char>(S[From]) <= ' ')
        ++From;
    return From;
}

// Prefix has to be in lower case, since only the bytes of S are folded. From may not exceed
// S.size(), or the subtraction wraps.
bool StartsWithNoCase(std::string_view S, size_t From, std::string_view Prefix)
{
    if (S.size() - From < Prefix.size())
        return false;
    for (size_t i = 0; i < Prefix.size(); ++i) {
        char c = S[From + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != Prefix[i])
            return false;
    }
    return true;
}

bool ContainsNoCase(std::string_view S, std::string_view Lower)
{
    for (size_t i = 0; i + Lower.size() <= S.size(); ++i)
        if (StartsWithNoCase(S, i, Lower))
            return true;
    return false;
}

// Past the first ">" at or after From; From itself when there is none.
size_t PastTag(std::string_view S, size_t From)
{
    const size_t close = S.find('>', From);
    return close == std::string_view::npos ? From : close + 1;
}

// The value of an index line as the book reader takes it: a decimal number, -1 otherwise.
int64_t IndexEntry(const TOptionsList& Section, int i)
{
    const std::string value = Section.GetValueAt(i);
    int64_t n = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The end test refuses trailing text, so "12x" is -1 and not 12; an empty value already fails
    // in from_chars.
    if (error != std::errc() || end != value.data() + value.size() || n < 0)
        return -1;
    return n;
}

// The reverse of the cp866 reading: the Russian letters go back, the bytes the reading made of
// everything else stay as they are, and Windows-1251 characters cp866 lacks become "?".
void ConvertWin1251ToCP866(std::string& S)
{
    // Built once, on the first call, by sending each byte from 0x80 up through the cp866 reading
    // and storing it under the byte that comes out. The Cyrillic capital A, for example, is 0x80
    // in cp866 and 0xC0 in Windows-1251, so entry 0xC0 holds 0x80. High entries that no byte leads
    // to keep "?".
    static const std::array<unsigned char, 256> kTable = [] {
        std::array<unsigned char, 256> table {};
        for (int b = 0; b < 256; ++b)
            table[static_cast<size_t>(b)] = b < 0x80 ? static_cast<unsigned char>(b) : '?';
        for (int b = 0x80; b < 0x100; ++b) {
            std::string one(1, static_cast<char>(b));
            ConvertString(encCP866, one);
            const auto read = static_cast<unsigned char>(one[0]);
            if (read >= 0x80)
                table[read] = static_cast<unsigned char>(b);
        }
        return table;
    }();
    for (char& c : S)
        c = static_cast<char>(kTable[static_cast<unsigned char>(c)]);
}

const char* ClassOf(TEditorKind Kind)
{
    switch (Kind) {
    case ekTitle:
        return "ptitl";
    case ekEpigraph:
        return "pepig";
    case ekPoem:
        return "ppoem";
    default:
        return "pnorm";
    }
}

} // namespace

// The text "One " behind a page tag and a paragraph tag of class "ptitl" gives ekTitle and "One".
// A tag with no ">" after it is not taken away: it stays in the text and the kind is normal.
// Blanks behind the paragraph tag are kept.
TEditorParagraph ParseEditorParagraph(std::string_view Text)
{
    TEditorParagraph result;
    size_t at = LeadingBlanks(Text, 0);
    if (StartsWithNoCase(Text, at, "<vpage id="))
        at = PastTag(Text, at);
    at = LeadingBlanks(Text, at);
    if (StartsWithNoCase(Text, at, "<p id=")) {
        const size_t end = PastTag(Text, at);
        // Only the tag is searched, so a class written in the paragraph's text does not set the
        // kind.
        const std::string_view tag = Text.substr(at, end - at);
        if (ContainsNoCase(tag, "class=\"ptitl\""))
            result.Kind = ekTitle;
        else if (ContainsNoCase(tag, "class=\"pepig\""))
            result.Kind = ekEpigraph;
        else if (ContainsNoCase(tag, "class=\"ppoem\""))
            result.Kind = ekPoem;
        at = end;
    }
    std::string_view rest = Text.substr(at);
    if (!rest.empty() && rest.back() == ' ')
        rest.remove_suffix(1);
    result.Text.assign(rest);
    return result;
}

TEditorBody ReadEditorParagraphs(TBookObject& Book, const TRebuildProgress& Progress)
{
    TEditorBody result;
    const TOptionsList* index = Book.Info.FindSection("Paragraph First Line");
    if (!index)
        return result;
    const int count = index->Count();
    const auto bodyLines = static_cast<int64_t>(Book.Body.Count());
    std::vector<int64_t> firsts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        firsts[static_cast<size_t>(i)] = IndexEntry(*index, i);
    // The next entry that is a number, for each entry: a hole in the index does not end a
    // paragraph, so its text is read once, by the paragraph before the hole.
    std::vector<int64_t> nexts(static_cast<size_t>(count), -1);
    // Filled from the back so that a hole passes on the number found behind it: the entries 0, -1,
    // 5 give the nexts 5, 5, -1.
    for (int i = count - 2; i >= 0; --i) {
        const int64_t following = firsts[static_cast<size_t>(i) + 1];
        nexts[static_cast<size_t>(i)]
            = following >= 0 ? following : nexts[static_cast<size_t>(i) + 1];
    }
    const bool cp866 = Book.IsCp866();
    result.Paragraphs.reserve(static_cast<size_t>(count));
    std::string text;
    // A line already read belongs to an earlier paragraph: an entry going backwards reads nothing.
    int64_t readUpTo = -1;
    for (int i = 0; i < count; ++i) {
        if (Progress)
            Progress(i + 1, count);
        const int64_t first = firsts[static_cast<size_t>(i)];
        const int64_t next = nexts[static_cast<size_t>(i)];
        // With readUpTo starting at -1, the first test also catches the -1 of an unreadable entry.
        // Of two equal neighbours the earlier one is counted as unreadable and the lines are left
        // to the later one.
        if (first <= readUpTo || first >= bodyLines || (next >= 0 && next <= first)) {
            ++result.Unreadable;
            continue;
        }
        const int64_t last = next >= 0 ? std::min(next, bodyLines) - 1 : bodyLines - 1;
        readUpTo = last;
        text.clear();
        for (int64_t line = first; line <= last; ++line) {
            text += Book.Body.Strings(static_cast<int>(line));
            text += ' ';
        }
        if (cp866)
            ConvertString(encCP866, text);
        result.Paragraphs.push_back(ParseEditorParagraph(text));
    }
    return result;
}

void RebuildBookBody(TBookObject& Book, const std::vector<TEditorParagraph>& Paragraphs,
    const TRebuildProgress& Progress)
{
    std::vector<std::string>& body = Book.Body.Lines();
    body.clear();
    // The sections are appended to below, so old entries left in them would mix with the new ones.
    for (const char* name : kRebuiltSections)
        Book.Info.Section(name)->Clear();
    TOptionsList& contentsNames = *Book.Info.Section("Contents Names");
    TOptionsList& contentsIndex = *Book.Info.Section("Contents Index");
    TOptionsList& pageFirst = *Book.Info.Section("Page First Line");
    TOptionsList& pageLast = *Book.Info.Section("Page Last Line");
    TOptionsList& paragraphFirst = *Book.Info.Section("Paragraph First Line");
    const bool cp866 = Book.IsCp866();

    int64_t pageChars = 0;
    int paragraphNo = 1;
    int pageNo = 1;
    int contentsKey = 0;
    const auto total = static_cast<int64_t>(Paragraphs.size());
    std::string line;
    for (int64_t i = 0; i < total; ++i) {
        const TEditorParagraph& paragraph = Paragraphs[static_cast<size_t>(i)];
        if (Progress)
            Progress(i + 1, total);
        if (paragraph.Text.empty())
            continue;
        std::string text = paragraph.Text;
        if (cp866)
            ConvertWin1251ToCP866(text);
        const auto lineNo = static_cast<int64_t>(body.size());
        const int64_t limit = paragraph.Kind == ekTitle ? kEditorTitlePageChars : kEditorPageChars;
        // Counted are the characters already on the page, so a paragraph is not split and a page
        // can run past its limit: after 2048 characters a title stays on the page, after 2049 it
        // opens a new one. paragraphNo is tested rather than i because empty texts in front are
        // skipped without taking a number.
        const bool opensPage = pageChars > limit || paragraphNo == 1;
        line.clear();
        if (opensPage) {
            if (pageNo > 1)
                pageLast.Add(std::to_string(pageNo - 1) + "=" + std::to_string(lineNo - 1));
            pageFirst.Add(std::to_string(pageNo) + "=" + std::to_string(lineNo));
            line = "<VPAGE id=\"page" + std::to_string(pageNo) + "\">";
            ++pageNo;
            pageChars = 0;
        }
        if (paragraph.Kind == ekTitle || opensPage) {
            // The key ties a name to its paragraph number across the two sections. A title
            // followed by a short normal paragraph gives one entry, key 0 with paragraph 1.
            const std::string key = std::to_string(contentsKey);
            contentsNames.Add(key + "=" + EncodeValue("<b><center>" + text + "</center></b>"));
            contentsIndex.Add(key + "=" + std::to_string(paragraphNo));
            ++contentsKey;
        }
        paragraphFirst.Add(std::to_string(lineNo));
        line += "<P id=\"par" + std::to_string(paragraphNo) + "\" class=\""
            + ClassOf(paragraph.Kind) + "\">";
        line += text;
        body.push_back(line);
        ++paragraphNo;
        pageChars += static_cast<int64_t>(text.size());
    }
    // Closes the last page, which has no successor to do it. Without text pageNo is still 1 and
    // the sections stay empty, which also keeps body.size() - 1 from wrapping.
    if (pageNo > 1)
        pageLast.Add(std::to_string(pageNo - 1) + "=" + std::to_string(body.size() - 1));
}
