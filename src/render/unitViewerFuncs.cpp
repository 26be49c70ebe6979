/*
 * Turns a book's pages into HTML files by putting a template head and foot around the lines the
 * book object returns, and writes the style sheet and contents page that go with them. Folder
 * strings are joined to file names directly, so a folder passed in must end with its separator.
 * RenderBookPageTo runs the whole chain: fetch the page, wrap it, save it, then write the style
 * sheet, the contents page and the script. Separate helpers convert colours, escape interface text
 * for any charset and translate template pages line by line.
 */
#include "render/unitViewerFuncs.h"

#include "app/unitSettings.h"
#include "common/unitStreams.h"
#include "persist/unitBookObject.h"
#include "render/unitBookNavigation.h"
#include "render/unitSubstitutions.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <iterator>
#include <random>
#include <vector>

namespace {

const char kDelimiter = '|';
// The page head, the style sheets and the book information page are expanded with this prefix,
// the contents page with none.
const char* const kPagePrefix = "|";
const char* const kTopMargin = "<BR><BR><BR><BR><BR><BR>";
// A fresh random value per generated page: the page head lets only elements that carry it load
// script and style, which the book text, written long before, cannot know.
const char* const kNonceName = "PageNonce";

// Four 32-bit random words, each written as eight hex digits from the lowest four bits up, give 32
// characters. Hex digits need no escaping in an attribute or a data list.
std::string MakeNonce()
{
    static const char kHex[] = "0123456789abcdef";
    std::random_device device;
    std::string out;
    for (int i = 0; i < 4; ++i) {
        uint32_t word = device();
        for (int k = 0; k < 8; ++k, word >>= 4)
            out += kHex[word & 0xF];
    }
    return out;
}

// Lines are copied raw, without merging keys, so a key may then stand in Target more than once and
// the order of calls matters. A null Source, as for a missing section, adds nothing.
void AppendLines(TStringList& Target, const TStringList* Source)
{
    if (!Source)
        return;
    Target.Lines().insert(Target.Lines().end(), Source->Lines().begin(), Source->Lines().end());
}

// The stored values of keys 0 .. Count - 1 of a section, the first line of a key winning, for the
// contents sections, which are looked up by every number in turn. Keys are compared as GetValue
// compares them: a key that is not the plain decimal form of its number never matches one.
class TNumberedValues {
public:
    // The values are views into the section's own lines, so the section must outlive this object
    // and stay unchanged while it is used. A null Section leaves every value empty.
    TNumberedValues(const TOptionsList* Section, int Count)
        : FValues(static_cast<size_t>(Count))
        , FFound(static_cast<size_t>(Count), false)
    {
        if (!Section)
            return;
        for (const std::string& line : Section->Lines()) {
            const size_t eq = line.find('=');
            // "0=x" passes, while "=x", "-1=x" and "07=x" are skipped; the last would otherwise be
            // taken for key 7.
            if (eq == std::string::npos || eq == 0 || line[0] < '0' || line[0] > '9'
                || (line[0] == '0' && eq > 1))
                continue;
            int number = 0;
            const auto result = std::from_chars(line.data(), line.data() + eq, number);
            // The number must end exactly at the "=", so "12a=x" is skipped, as is one too large
            // for int. The test against Count comes before FFound is indexed and keeps that access
            // in range.
            if (result.ec != std::errc() || result.ptr != line.data() + eq || number >= Count
                || FFound[static_cast<size_t>(number)])
                continue;
            FFound[static_cast<size_t>(number)] = true;
            FValues[static_cast<size_t>(number)] = std::string_view(line).substr(eq + 1);
        }
    }
    // The value as stored, still escaped; empty when the key is missing.
    std::string_view Stored(int Number) const { return FValues[static_cast<size_t>(Number)]; }

private:
    std::vector<std::string_view> FValues;
    // Kept apart from the values because a first line with an empty value must still win over a
    // later line of the same key.
    std::vector<bool> FFound;
};

// The stored form of a contents name for the row template: cut to its first 160 characters and
// "..." when longer, its markup kept only where it formats (the name comes from the book file).
std::string StoredContentsName(std::string_view Stored)
{
    // Decoded before the cut so that the limit counts real text and cannot split an escape
    // sequence. The markup filter runs after the cut, so a tag cut in half is shown as text. The
    // result is encoded again because the caller adds it to the data list raw.
    std::string name = DecodeValue(Stored);
    if (name.size() > kContentsNameLimit)
        name = name.substr(0, kContentsNameLimit) + "...";
    return EncodeValue(SafeContentsCaption(name));
}

void WriteFileBytes(const std::string& FileName, const std::string& Bytes)
{
    TFileStream file(FileName, TFileStream::fmCreate);
    file.WriteString(Bytes);
}

} // namespace

std::string TemplatesFolder() { return DataFolder + "data/templates/"; }

// Lines holds the page body on entry and the complete page on return. Only the head goes through
// the template language; body and foot are taken as they are, so a delimiter character in the
// book's text is never evaluated. Book may be null, which leaves the encoding empty.
void WrapPageWith(const std::string& TemplatesDir, const std::string& BaseDir, TStringList& Lines,
    TBookObject* Book, bool AutoScroll)
{
    TOptionsList data;
    data.SetValue("BaseDir", BaseDir);
    const TOptionsList* state = Book ? Book->Info.FindSection("Current State") : nullptr;
    data.SetValue("Encoding", state ? state->GetValue("Encoding") : "");
    data.SetValue("TopMargin", AutoScroll ? kTopMargin : "");
    data.SetValue(kNonceName, MakeNonce());
    // The page's own texts in the interface language, whatever charset the book's page declares.
    data.SetValue("NextChapterText", HtmlCharacters(TranslateUtf8("Next chapter")));
    data.SetValue("NextChapterHint", HtmlCharacters(TranslateUtf8("Go on to the next chapter")));

    TStringList head;
    ExpandTemplate(head, TemplatesDir + kPageHeadTemplate, data, kPagePrefix, kDelimiter);
    TStringList foot;
    foot.LoadFromFile(TemplatesDir + kPageFootTemplate);

    std::vector<std::string>& page = head.Lines();
    page.reserve(page.size() + Lines.Lines().size() + foot.Lines().size());
    // Both templates are loaded by now, so an exception from reading them leaves Lines as it was.
    // From here on the strings are moved out of Lines, which is then given the joined page.
    std::move(Lines.Lines().begin(), Lines.Lines().end(), std::back_inserter(page));
    std::move(foot.Lines().begin(), foot.Lines().end(), std::back_inserter(page));
    Lines.Lines() = std::move(page);
}

void WrapPage(TStringList& Lines, TBookObject& Book, bool AutoScroll)
{
    const std::string folder = TemplatesFolder();
    WrapPageWith(folder, folder, Lines, &Book, AutoScroll);
}

void WrapBookPage(TStringList& Lines, TBookObject& Book)
{
    const std::string folder = TemplatesFolder();
    WrapPageWith(folder, folder, Lines, &Book, false);
}

void MakePageStyleTo(const std::string& TemplatesDir, const std::string& Target)
{
    ExpandTemplateFile(
        TemplatesDir + kPageStyleTemplate, Target, Settings(), kPagePrefix, kDelimiter);
}

void MakePageStyle()
{
    const std::string folder = TemplatesFolder();
    MakePageStyleTo(folder, folder + kPageStyleFileName);
}

// The settings are copied and the cover's font and colours set in the copy, so the user's own
// settings stay unchanged while all other values still apply.
void MakeCoverStyleTo(const std::string& TemplatesDir, const std::string& Target)
{
    TOptionsList data;
    data.Assign(Settings());
    data.SetValue("Font Name", "Times New Roman");
    data.SetValue("Font Size", "45");
    data.SetValue("Background Color", "C0C0C0");
    data.SetValue("Normal Font Color", "003F53");
    data.SetValue("Title Font Color", "000080");
    data.SetValue("Epigraph Font Color", "008000");
    data.SetValue("Poem Font Color", "800080");
    ExpandTemplateFile(TemplatesDir + kCoverStyleTemplate, Target, data, kPagePrefix, kDelimiter);
}

// Writes to the same file as MakePageStyle, so whichever of the two ran last decides the style
// that pages in the templates folder get.
void MakeCoverStyle()
{
    const std::string folder = TemplatesFolder();
    MakeCoverStyleTo(folder, folder + kPageStyleFileName);
}

// Page 1 of the book serves as the cover. When it is missing, nothing is written; an exception
// later on also gives false, but the style file may already be in Folder by then.
bool WriteCoverPageTo(TBookObject& Book, const std::string& Folder)
{
    TStringList lines;
    if (!Book.GetPage(1, &lines))
        return false;
    try {
        const std::string templates = TemplatesFolder();
        MakeCoverStyleTo(templates, Folder + kPageStyleFileName);
        WrapPageWith(templates, Folder, lines, &Book, false);
        lines.SaveToFile(Folder + kPageFileName);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void BuildContentsPageTo(
    const std::string& TemplatesDir, const std::string& Target, TBookObject& Book)
{
    TStringList page;
    TOptionsList data;
    // First, so that no section of the book can choose it.
    data.SetValue(kNonceName, MakeNonce());
    // The first line of a key wins, so the order is a ranking: the book's current state comes
    // before the program settings, and these before the book's general information.
    AppendLines(data, Book.Info.FindSection("Current State"));
    AppendLines(data, &Settings());
    AppendLines(data, Book.Info.FindSection("General Info"));
    ExpandTemplate(page, TemplatesDir + kContentsTemplate, data, "", kDelimiter);
    data.Clear();

    const TOptionsList* index = Book.Info.FindSection("Contents Index");
    // Without index entries the page is just the head and the foot.
    if (index && index->Count() > 0) {
        // The row template is read once and expanded per entry.
        TStringList row;
        row.LoadFromFile(TemplatesDir + kContentsRowTemplate);
        const TNumberedValues names(Book.Info.FindSection("Contents Names"), index->Count());
        const TNumberedValues numbers(index, index->Count());
        // The row's data list holds exactly these two entries; the stored forms are taken over
        // as they are, which reads the same as setting the decoded values.
        for (int i = 0; i < index->Count(); ++i) {
            data.Clear();
            data.Add("Chapter Name=" + StoredContentsName(names.Stored(i)));
            data.Add("Paragraph Number=" + std::string(numbers.Stored(i)));
            for (const std::string& line : row.Lines()) {
                // ExpandLine works in place, so each entry expands a copy and the row template
                // stays intact for the next one.
                std::string expanded = line;
                ExpandLine(data, kDelimiter, expanded, "");
                page.Add(std::move(expanded));
            }
        }
    }

    data.Clear();
    data.SetValue("CloseText", HtmlCharacters(TranslateUtf8("Close")));
    TStringList foot;
    ExpandTemplate(foot, TemplatesDir + kContentsFootTemplate, data, "", kDelimiter);
    AppendLines(page, &foot);
    page.SaveToFile(Target);
}

void BuildContentsPage(TBookObject& Book)
{
    const std::string folder = TemplatesFolder();
    BuildContentsPageTo(folder, folder + kContentsFileName, Book);
}

// Number is a paragraph or a page number, depending on ByParagraph. On failure the result is false
// and ErrorText holds the reason; on success ErrorText is left alone. Files written before an
// exception stay in Folder.
bool RenderBookPageTo(TBookObject& Book, int Number, bool ByParagraph, const std::string& Folder,
    std::string& ErrorText)
{
    TStringList lines;
    int number = Number;
    const bool found
        = ByParagraph ? Book.GetPageOfParagraph(number, &lines) : Book.GetPage(number, &lines);
    if (!found) {
        ErrorText = std::string(ByParagraph ? "Paragraph " : "Page ") + std::to_string(Number)
            + " is not in the book.";
        return false;
    }
    try {
        const std::string templates = TemplatesFolder();
        WrapPageWith(templates, Folder, lines, &Book, false);
        lines.SaveToFile(Folder + kPageFileName);
        MakePageStyleTo(templates, Folder + kPageStyleFileName);
        BuildContentsPageTo(templates, Folder + kContentsFileName, Book);
        // The page loads its script from its own folder, so another folder needs a copy; in the
        // templates folder the script is already in place.
        if (Folder != templates)
            WriteFileBytes(
                Folder + kPageScriptFileName, ReadFileBytes(templates + kPageScriptFileName));
        return true;
    } catch (const std::exception& e) {
        ErrorText = e.what();
        return false;
    }
}

// TColor keeps red in the lowest byte, while the text puts red first: 0x0080FF becomes "FF8000".
// Bits above the lowest 24 are ignored, so six digits and the terminator fit the buffer.
std::string ColorToHex(TColor Color)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", static_cast<unsigned>(Color & 0xFF),
        static_cast<unsigned>((Color >> 8) & 0xFF), static_cast<unsigned>((Color >> 16) & 0xFF));
    return text;
}

// The reverse of ColorToHex: "FF8000" gives 0x0080FF. Characters that are not hex digits are
// skipped, so "#FF8000" reads the same, and text without any digit gives 0, black.
TColor HexToColor(std::string_view Text)
{
    uint32_t value = 0;
    for (char c : Text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        // The mask keeps the last six digits: "12345678" is read as "345678". Shorter text fills
        // from the right, so "F" is a blue of 15.
        if (digit >= 0)
            value = ((value << 4) | static_cast<uint32_t>(digit)) & 0xFFFFFF;
    }
    const uint32_t red = (value >> 16) & 0xFF;
    const uint32_t green = (value >> 8) & 0xFF;
    const uint32_t blue = value & 0xFF;
    return red | (green << 8) | (blue << 16);
}

// The result is plain ASCII and so reads the same under whatever charset the page declares: "é<"
// becomes "&#233;&#60;". Tabs and line breaks become references too.
std::string HtmlCharacters(const std::string& Utf8Text)
{
    std::string out;
    out.reserve(Utf8Text.size());
    for (const wchar_t c : Utf8ToWide(Utf8Text)) {
        if (c == L'&' || c == L'<' || c == L'>' || c == L'"' || c == L'\'' || c < 0x20 || c > 0x7E)
            out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
        else
            out += static_cast<char>(c);
    }
    return out;
}

namespace {

// Handles only an element that opens and closes on one line with nothing but blanks around it. In
// "<h1>Help</h1>" the opening tag ends at 3 and the closing tag starts at 8, so "Help" is looked
// up; other lines stay as they are.
template <size_t N>
void TranslateElementLines(TStringList& Lines, const char* const (&kElements)[N], bool AsReferences)
{
    for (std::string& line : Lines.Lines()) {
        const size_t first = line.find_first_not_of(" \t");
        const size_t last = line.find_last_not_of(" \t\r");
        if (first == std::string::npos || line[first] != '<')
            continue;
        for (const char* element : kElements) {
            const std::string name(element);
            const std::string close = "</" + name + ">";
            const size_t nameEnd = first + 1 + name.size();
            // The character after the name must be ">" or a space, so that "p" does not match
            // "<pre>".
            if (line.compare(first + 1, name.size(), name) != 0 || nameEnd >= line.size()
                || (line[nameEnd] != '>' && line[nameEnd] != ' ')
                || last + 1 < close.size() || line.compare(last + 1 - close.size(), close.size(), close) != 0)
                continue;
            const size_t open = line.find('>', first);
            const size_t closeAt = last + 1 - close.size();
            // In a line such as "<p </p>" the first ">" belongs to the closing tag, which leaves
            // no inner text to cut out.
            if (open == std::string::npos || open >= closeAt)
                break;
            // The whole inner text is the lookup key, nested tags included, so changing markup
            // inside a template element also changes its key.
            const std::string inner = line.substr(open + 1, closeAt - open - 1);
            const std::string translated = TranslateUtf8(inner);
            line = line.substr(0, open + 1) + (AsReferences ? HtmlCharacters(translated) : translated)
                + line.substr(closeAt);
            break;
        }
    }
}

} // namespace

// Translations go in unescaped, so inline markup in them stays markup.
void TranslatePageLines(TStringList& Lines)
{
    static const char* const kElements[] = { "p", "li", "h1", "h2", "h3" };
    TranslateElementLines(Lines, kElements, false);
}

// Translations go in as character references, so a label can hold no nested markup.
void TranslateLabelLines(TStringList& Lines)
{
    static const char* const kElements[] = { "dt" };
    TranslateElementLines(Lines, kElements, true);
}

// With messages loaded, the translated copy is written beside the original on each call,
// "front.htm" giving "front.translated.htm". If reading or writing fails, the path of the
// untranslated page is returned instead.
std::string TranslatedPageFile(const std::string& Name)
{
    const std::string folder = TemplatesFolder();
    const std::string page = folder + Name;
    if (!CurrentMessages)
        return page;
    try {
        TStringList lines;
        lines.LoadFromFile(page);
        TranslatePageLines(lines);
        const size_t dot = Name.rfind('.');
        const std::string translated = folder
            + (dot == std::string::npos ? Name + ".translated"
                                        : Name.substr(0, dot) + ".translated" + Name.substr(dot));
        lines.SaveToFile(translated);
        return translated;
    } catch (const std::exception&) {
        return page;
    }
}

std::string FrontPageFile() { return TranslatedPageFile(kFrontPageFileName); }

// The interval falls with the square of the remaining distance to 100: speed 0 gives 10001, 50
// gives 2501 and 100 gives 1. Adding 1 keeps it from reaching zero, and speeds outside 0 to 100
// are clamped.
int SpeedToInterval(int Speed)
{
    const int s = std::clamp(Speed, 0, 100);
    return (100 - s) * (100 - s) + 1;
}
