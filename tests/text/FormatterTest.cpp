#include "common/unitAnsi.h"
#include "text/unitParagraphFormat.h"
#include "text/unitParagraphLines.h"
#include "text/unitTextConverter.h"

#include "ConversionHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::string TrimRight(std::string S)
{
    while (!S.empty() && static_cast<unsigned char>(S.back()) <= 32)
        S.pop_back();
    return S;
}

// The line without the page and paragraph tags the formatters put in front of it.
std::string WithoutTags(std::string S)
{
    while (S.rfind("<VPAGE", 0) == 0 || S.rfind("<P id", 0) == 0)
        S.erase(0, S.find('>') + 1);
    return S;
}

// A line of Length characters of prose (lower-case words).
std::string Prose(size_t Length)
{
    static const std::string kWords = "it was the best of times and the worst of times as the "
                                      "ship sailed on through the night and the sea was calm ";
    std::string line;
    while (line.size() < Length)
        line += kWords;
    line.resize(Length);
    if (line.back() == ' ')
        line.back() = 'e';
    return line;
}

std::string Indented(int Indent, const std::string& Text)
{
    return std::string(static_cast<size_t>(Indent), ' ') + Text;
}

// The whole-text figures a formatter reads.
TOptionsList FormatStats(int MaxLen, int Indent2)
{
    TOptionsList stats;
    stats.SetInt("Max Line Length", MaxLen);
    stats.SetInt("IndentFreq2", Indent2);
    return stats;
}

std::string Caption(const std::vector<std::string>& Lines)
{
    std::string text;
    for (const auto& line : Lines)
        text += line + "\r\n";
    return "<b><center>" + text + "</center></b>";
}

using TContents = std::vector<std::pair<std::string, int>>;

// The text of a corpus book in Windows-1252, as the import hands it to the converter.
TStringList LoadCorpusBook(const std::string& Name, bool Utf8)
{
    std::string text = ReadWholeFile(CorpusPath("gutenberg/" + Name));
    if (Utf8) {
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        text = FromUtf8(text, TCodePage::cp1252);
    }
    TStringList lines;
    lines.SetText(text);
    return lines;
}

// How the chapter headings of a corpus book look in its body. Heading matches the line without
// its trailing blanks; headings count from the Occurrence-th line equal to BodyStart (the
// contents lists come before it); lines from a "Contents" line to the next line starting with
// SkipUntil are a play's own contents list.
struct THeadingCase {
    const char* Name;
    const char* File;
    bool Utf8;
    const char* Heading;
    const char* BodyStart;
    int Occurrence;
    const char* SkipUntil;
    int Headings;
    // The complete works: sonnets and scenes a few hundred characters apart, so most headings
    // come near a page start; held to the figure on their own besides the single works.
    bool ManyShortSections;
};

const THeadingCase kHeadingCases[] = {
    { "Moby Dick", "pg2701-moby-dick.txt", true, R"(CHAPTER \d+\. .*|Epilogue)",
        "CHAPTER 1. Loomings.", 2, nullptr, 136, false },
    { "Pride and Prejudice", "pg1342-pride-and-prejudice.txt", true,
        R"((CHAPTER|Chapter) [IVXLC]+\.?\]?)", "Chapter I.]", 1, nullptr, 61, false },
    { "War and Peace", "pg2600-war-and-peace.txt", true,
        R"(BOOK [A-Z]+: .*|CHAPTER [IVXLC]+|FIRST EPILOGUE.*|SECOND EPILOGUE)", "BOOK ONE: 1805", 1,
        nullptr, 382, false },
    { "Hamlet", "pg27761-hamlet.txt", true, R"(ACT [IVX]+\.|SCENE [IVX]+\.--.*)", "ACT I.", 1,
        nullptr, 19, false },
    { "The Importance of Being Earnest", "pg844-importance-of-being-earnest.txt", true,
        R"((FIRST|SECOND|THIRD) ACT)", "FIRST ACT", 1, nullptr, 3, false },
    { "The Divine Comedy", "pg8800-divine-comedy-cary.txt", true,
        R"(HELL|PURGATORY|PARADISE|CANTO [IVXLC]+)", "HELL", 1, nullptr, 103, false },
    { "The Great Gatsby", "pg64317-great-gatsby.cp1252.txt", false, R"( {10,}[IVX]+)", "I", 1,
        nullptr, 9, false },
    { "Frankenstein", "pg84-frankenstein.cp1252.txt", false, R"((Letter|Chapter) \d+)", "Letter 1",
        2, nullptr, 28, false },
    { "The Complete Works of Shakespeare", "pg100-complete-shakespeare-2018.txt", true,
        R"( {10,}\d{1,3}|ACT [IVX]+\. SCENE \d+\..*|ACT [IVX]+|(SCENE|Scene) [IVX]+\..*|(PROLOGUE|EPILOGUE|INDUCTION)\.?)",
        "THE SONNETS", 2, "Dramatis Person", 726, true },
};

struct THeadingTally {
    int Headings = 0;
    int InContents = 0;
};

// Indexes of the heading lines in the converted body, whose lines are those of the text with
// the tags in front.
std::vector<int> FindBodyHeadings(const TStringList& Body, const THeadingCase& Case)
{
    const std::regex heading(Case.Heading);
    std::vector<int> found;
    int seen = 0;
    bool inPlayContents = false;
    for (int i = 0; i < Body.Count(); ++i) {
        const std::string line = TrimRight(WithoutTags(Body[i]));
        std::string trimmed = line;
        trimmed.erase(0, static_cast<size_t>(IndentOf(trimmed)));
        if (seen < Case.Occurrence) {
            if (trimmed == Case.BodyStart)
                ++seen;
            if (seen < Case.Occurrence)
                continue;
        }
        if (Case.SkipUntil != nullptr) {
            if (trimmed == "Contents")
                inPlayContents = true;
            else if (trimmed.rfind(Case.SkipUntil, 0) == 0)
                inPlayContents = false;
            if (inPlayContents)
                continue;
        }
        if (std::regex_match(line, heading))
            found.push_back(i);
    }
    return found;
}

// Converts the book and counts the body headings that lead a paragraph the contents point to.
THeadingTally TallyHeadings(const THeadingCase& Case)
{
    TConversion conversion(LoadCorpusBook(Case.File, Case.Utf8));
    EXPECT_TRUE(conversion.Run()) << conversion.ErrorText;
    const TStringList& body = conversion.Lines;

    std::vector<int> parFirst;
    for (int i = 0; i < conversion.ParFirstLine.Count(); ++i)
        parFirst.push_back(std::stoi(conversion.ParFirstLine[i]));
    std::set<int> contentsParagraphs;
    for (const auto& entry : conversion.Contents())
        contentsParagraphs.insert(entry.second);

    THeadingTally tally;
    for (int at : FindBodyHeadings(body, Case)) {
        ++tally.Headings;
        const auto next = std::upper_bound(parFirst.begin(), parFirst.end(), at);
        if (next == parFirst.begin())
            continue;
        const int paragraph = static_cast<int>(next - parFirst.begin());
        bool leads = true;
        for (int i = parFirst[static_cast<size_t>(paragraph - 1)]; i < at; ++i)
            leads = leads && IsBlankLine(WithoutTags(body[i]));
        if (leads && contentsParagraphs.count(paragraph) > 0)
            ++tally.InContents;
    }
    return tally;
}

} // namespace

// The chapter headings of real books reach the contents; the contents lists at the front of the
// books do not count, and the books' own heading counts check the measure itself.
TEST(ChapterHeadings, MostBodyHeadingsOfTheGutenbergBooksBecomeContentsEntries)
{
    THeadingTally singles;
    THeadingTally all;
    for (const auto& c : kHeadingCases) {
        SCOPED_TRACE(c.Name);
        const THeadingTally tally = TallyHeadings(c);
        EXPECT_EQ(tally.Headings, c.Headings);
        std::cout << c.Name << ": " << tally.InContents << " of " << tally.Headings
                  << " headings in the contents\n";
        if (c.ManyShortSections) {
            EXPECT_GE(tally.InContents * 10, tally.Headings * 9);
        } else {
            singles.Headings += tally.Headings;
            singles.InContents += tally.InContents;
        }
        all.Headings += tally.Headings;
        all.InContents += tally.InContents;
    }
    std::cout << "Single works: " << singles.InContents << " of " << singles.Headings
              << " headings\n";
    std::cout << "All books: " << all.InContents << " of " << all.Headings << " headings\n";
    EXPECT_GE(singles.InContents * 10, singles.Headings * 9);
    EXPECT_GE(all.InContents * 10, all.Headings * 9);
}

namespace {

// The class of the paragraph tag in Line, or "" when the line holds none.
std::string ClassOf(const std::string& Line)
{
    const size_t tag = Line.find("<P id=");
    if (tag == std::string::npos)
        return "";
    const size_t open = Line.find("class=\"", tag) + 7;
    return Line.substr(open, Line.find('"', open) - open);
}

std::string Tag(int Number, const char* Class)
{
    return "<P id=\"par" + std::to_string(Number) + "\" class=\"" + Class + "\">";
}

std::string PageTag(int Number) { return "<VPAGE id=\"page" + std::to_string(Number) + "\">"; }

// The text of a fixed-width paragraph of two lines, 200 characters, that opens with an indent.
void AddIndentedParagraph(std::vector<std::string>& Lines)
{
    Lines.push_back(Indented(5, Prose(95)));
    Lines.push_back(Prose(100));
}

} // namespace

// A plain text: every line its own paragraph, rule lines become "<HR>" and use up their number.
// The first paragraph opens page 1 with its entry; pre-formatted lines stay as they are, without
// pages or contents.
struct TPlainCase {
    const char* Name;
    bool Preformatted;
    std::vector<std::string> Expected;
    TContents Contents;
};

const TPlainCase kPlainCases[] = {
    { "normal text", false,
        { "<VPAGE id=\"page1\">" + Tag(1, "pnorm") + "first", Tag(2, "pnorm"), "<HR>",
            Tag(4, "pnorm") + "last &lt;" },
        { { Caption({ "first" }), 1 } } },
    { "pre-formatted text", true,
        { Tag(1, "ppre") + "first<br>", Tag(2, "ppre") + "<br>", "<HR>",
            Tag(4, "ppre") + "last &lt;<br>" },
        {} },
};

TEST(FormatPlainText, TagsEveryLine)
{
    for (const auto& c : kPlainCases) {
        SCOPED_TRACE(c.Name);
        TConversion conversion(MakeLines({ "first", "", "===================", "last &lt;" }));
        TOptionsList stats;
        ASSERT_TRUE(FormatPlainText(conversion.State, conversion.Lines, stats, c.Preformatted));
        EXPECT_EQ(conversion.Lines.Lines(), c.Expected);
        EXPECT_EQ(conversion.Contents(), c.Contents);
    }
}

// One paragraph per line: heading lines are titles with entries, a heading straight over another
// shares its page, a new page opens at a heading far enough from the last and by size; a book's
// own contents list and a notes section's numbers are no chapters.
TEST(FormatPlainText, OpensPagesAtHeadingsAndBySize)
{
    std::vector<std::string> text = { "  ", "Part One", "I", Prose(1500), Prose(1500), "II" };
    for (int i = 0; i < 25; ++i)
        text.push_back(Prose(1500));
    text.insert(text.end(), { "III", Prose(900), "Notes", "1", Prose(300), "2", Prose(300) });
    TConversion conversion(MakeLines(text));
    TOptionsList stats;
    ASSERT_TRUE(FormatPlainText(conversion.State, conversion.Lines, stats, false));

    std::vector<int> pageLines;
    for (int i = 0; i < conversion.Lines.Count(); ++i)
        if (conversion.Lines[i].rfind("<VPAGE", 0) == 0)
            pageLines.push_back(i);
    // Page 1 at the blank first line holds "Part One" and "I" (no entry for the blank line);
    // then "II", a size break in chapter II, and "III".
    EXPECT_EQ(pageLines, (std::vector<int> { 0, 5, 27, 31 }));
    EXPECT_EQ(ClassOf(conversion.Lines[2]), "ptitl");
    EXPECT_EQ(ClassOf(conversion.Lines[34]), "pnorm");
    const TContents contents = conversion.Contents();
    ASSERT_EQ(contents.size(), 5u);
    EXPECT_EQ(contents[0], (std::pair<std::string, int>(Caption({ "Part One" }), 2)));
    EXPECT_EQ(contents[1], (std::pair<std::string, int>(Caption({ "I" }), 3)));
    EXPECT_EQ(contents[2], (std::pair<std::string, int>(Caption({ "II" }), 6)));
    EXPECT_EQ(contents[3].second, 28);
    EXPECT_EQ(contents[4], (std::pair<std::string, int>(Caption({ "III" }), 32)));
}

TEST(FormatIndentDelimited, FirstTitleOpensPageOneAndReplacesItsOwnEntry)
{
    const std::vector<std::string> text = { "CHAPTER ONE", "", Indented(5, Prose(60)), Prose(65),
        Indented(5, Prose(60)), Prose(65) };
    TConversion conversion(MakeLines(text));
    TOptionsList stats = FormatStats(70, 5);
    ASSERT_TRUE(FormatIndentDelimited(conversion.State, conversion.Lines, stats, false));

    // The last two lines stay untagged: an indented line followed by text does not close.
    const std::vector<std::string> expected = { PageTag(1) + Tag(1, "ptitl") + "CHAPTER ONE",
        Tag(2, "pnorm"), text[2], text[3], text[4], text[5] };
    EXPECT_EQ(conversion.Lines.Lines(), expected);
    EXPECT_EQ(conversion.Contents(), (TContents { { Caption({ "CHAPTER ONE" }), 1 } }));
}

// Indented short lines stay together as a poem, a far indent makes an epigraph, and the last
// line is never tagged.
TEST(FormatIndentDelimited, ClassifiesPoemsAndEpigraphsByIndent)
{
    const std::vector<std::string> text
        = { Indented(5, Prose(60)), Prose(65), "", Indented(10, "short verse one"),
              Indented(10, "short verse two"), Indented(10, "short verse three"), "",
              Indented(40, "A motto in few words"), Indented(40, "The Author"), "",
              Indented(5, Prose(60)), Prose(65), Indented(5, Prose(60)), Prose(65), Prose(65) };
    TConversion conversion(MakeLines(text));
    TOptionsList stats = FormatStats(70, 5);
    ASSERT_TRUE(FormatIndentDelimited(conversion.State, conversion.Lines, stats, false));

    const TStringList& lines = conversion.Lines;
    EXPECT_EQ(lines[0], PageTag(1) + Tag(1, "pnorm") + text[0]);
    EXPECT_EQ(lines[2], Tag(2, "ppoem"));
    EXPECT_EQ(lines[6], Tag(3, "pepig"));
    EXPECT_EQ(lines[9], Tag(4, "pnorm"));
    EXPECT_EQ(lines[12], Tag(5, "pnorm") + text[12]);
    EXPECT_EQ(lines[14], text[14]);
    EXPECT_EQ(conversion.Contents(), (TContents { { Caption({ text[0], text[1] }), 1 } }));
}

// A title more than 2048 characters after the page start opens a page. A closer one opens none:
// a heading after text gets an entry of its own, a heading straight after another title and a
// title that is no heading take over the last entry, and a title that is no heading after a
// heading's entry leaves it alone.
struct TNearTitleCase {
    const char* Name;
    const char* First;
    bool TextBetween;
    const char* Second;
    TContents AfterChapterOne;
};

const TNearTitleCase kNearTitleCases[] = {
    { "heading after a heading and text", "CHAPTER TWO", true, "CHAPTER THREE",
        { { Caption({ "CHAPTER TWO" }), 14 }, { Caption({ "CHAPTER THREE" }), 17 } } },
    { "heading after a title that is none and text", "THE SECOND BOOK", true, "CHAPTER THREE",
        { { Caption({ "THE SECOND BOOK" }), 14 }, { Caption({ "CHAPTER THREE" }), 17 } } },
    { "title that is no heading after another", "THE SECOND BOOK", true, "THE LAST PAGES",
        { { Caption({ "THE LAST PAGES" }), 17 } } },
    { "title that is no heading after a heading", "CHAPTER TWO", true, "THE LAST PAGES",
        { { Caption({ "CHAPTER TWO" }), 14 } } },
    { "heading straight after a title", "ACT II", false, "SCENE I.",
        { { Caption({ "SCENE I." }), 15 } } },
};

TEST(FormatIndentDelimited, TitlesOpenPagesOrReplaceTheLastEntry)
{
    for (const auto& c : kNearTitleCases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> text = { "CHAPTER ONE", "" };
        for (int i = 0; i < 12; ++i)
            AddIndentedParagraph(text);
        text.insert(text.end(), { "", c.First, "" });
        const int firstParNo = 14;
        int secondParNo = firstParNo + 1;
        if (c.TextBetween) {
            for (int i = 0; i < 2; ++i)
                AddIndentedParagraph(text);
            text.push_back("");
            secondParNo += 2;
        }
        const int secondStart = static_cast<int>(text.size()) - 1;
        text.insert(text.end(), { c.Second, "" });
        for (int i = 0; i < 2; ++i)
            AddIndentedParagraph(text);
        text.push_back(Prose(100));
        TConversion conversion(MakeLines(text));
        TOptionsList stats = FormatStats(70, 5);
        ASSERT_TRUE(FormatIndentDelimited(conversion.State, conversion.Lines, stats, false));

        EXPECT_EQ(conversion.Lines[26], PageTag(2) + Tag(firstParNo, "ptitl"));
        EXPECT_EQ(conversion.Lines[secondStart], Tag(secondParNo, "ptitl"));
        TContents expected = { { Caption({ "CHAPTER ONE" }), 1 } };
        expected.insert(expected.end(), c.AfterChapterOne.begin(), c.AfterChapterOne.end());
        EXPECT_EQ(conversion.Contents(), expected);
    }
}

// After more than 32000 characters the closing paragraph opens a page, captioned by its text.
TEST(FormatIndentDelimited, OpensAPageAfterMoreThan32000Characters)
{
    std::vector<std::string> text;
    for (int i = 0; i < 170; ++i)
        AddIndentedParagraph(text);
    text.push_back(Prose(100));
    TConversion conversion(MakeLines(text));
    TOptionsList stats = FormatStats(70, 5);
    ASSERT_TRUE(FormatIndentDelimited(conversion.State, conversion.Lines, stats, false));

    // Paragraph 161 closes with 32000 characters met, paragraph 162 with 32200.
    EXPECT_EQ(conversion.Lines[322], PageTag(2) + Tag(162, "pnorm") + text[322]);
    EXPECT_EQ(conversion.Contents(),
        (TContents { { Caption({ text[0], text[1] }), 1 },
            { text[322] + "\r\n" + text[323] + "\r\n", 162 } }));
    int pages = 0;
    for (const auto& line : conversion.Lines.Lines())
        pages += line.find("<VPAGE") != std::string::npos ? 1 : 0;
    EXPECT_EQ(pages, 2);
}

// A heading straight after the paragraph that opened a page by size takes over that page's
// entry; after text in between it gets one of its own.
TEST(FormatIndentDelimited, HeadingAfterASizeBreakTakesOverItsEntryOnlyWithNoTextBetween)
{
    for (const bool textBetween : { false, true }) {
        SCOPED_TRACE(textBetween ? "text between" : "no text between");
        std::vector<std::string> text;
        for (int i = 0; i < (textBetween ? 163 : 162); ++i)
            AddIndentedParagraph(text);
        text.insert(text.end(), { "", "CHAPTER TWO", "" });
        for (int i = 0; i < 2; ++i)
            AddIndentedParagraph(text);
        text.push_back(Prose(100));
        TConversion conversion(MakeLines(text));
        TOptionsList stats = FormatStats(70, 5);
        ASSERT_TRUE(FormatIndentDelimited(conversion.State, conversion.Lines, stats, false));

        EXPECT_EQ(conversion.Lines[322], PageTag(2) + Tag(162, "pnorm") + text[322]);
        TContents expected = { { Caption({ text[0], text[1] }), 1 } };
        if (textBetween)
            expected.emplace_back(text[322] + "\r\n" + text[323] + "\r\n", 162);
        expected.emplace_back(Caption({ "CHAPTER TWO" }), textBetween ? 164 : 163);
        EXPECT_EQ(conversion.Contents(), expected);
    }
}

TEST(FormatIndentDelimited, PreformattedTextKeepsLineBreaksAndCaptionsWithoutThem)
{
    const std::vector<std::string> text = { "CHAPTER ONE", "", Indented(5, Prose(60)), Prose(65),
        Indented(5, Prose(60)), Prose(65) };
    TConversion conversion(MakeLines(text));
    TOptionsList stats = FormatStats(70, 5);
    ASSERT_TRUE(FormatIndentDelimited(conversion.State, conversion.Lines, stats, true));

    const std::vector<std::string> expected
        = { PageTag(1) + Tag(1, "ptitl") + "CHAPTER ONE<br>", Tag(2, "ppre") + "<br>",
              text[2] + "<br>", text[3] + "<br>", text[4] + "<br>", text[5] + "<br>" };
    EXPECT_EQ(conversion.Lines.Lines(), expected);
    EXPECT_EQ(conversion.Contents(), (TContents { { Caption({ "CHAPTER ONE" }), 1 } }));
}

// In online-library texts only the lines that carried a title mark make titles.
TEST(FormatIndentDelimited, OnlineLibraryTitlesComeFromMarkedLines)
{
    const std::vector<std::string> text = { Indented(5, Prose(60)), Prose(65), "", "CAPITALS LINE",
        "", "Marked caption", "", Indented(5, Prose(60)), Prose(65), Prose(65) };
    TConversion conversion(MakeLines(text));
    conversion.State.TextSource = tsOnlineLibrary;
    conversion.State.MarkedLines.Add("5");
    TOptionsList stats = FormatStats(70, 5);
    ASSERT_TRUE(FormatIndentDelimited(conversion.State, conversion.Lines, stats, false));

    EXPECT_EQ(conversion.Lines[2], Tag(2, "pnorm"));
    EXPECT_EQ(conversion.Lines[4], Tag(3, "ptitl"));
    EXPECT_EQ(conversion.Contents(), (TContents { { Caption({ "Marked caption" }), 3 } }));
}

// A chapter heading followed by text is a title even without capitals; the same words in a
// contents list, with no text between them, are not.
TEST(FormatIndentDelimited, ChapterHeadingsFollowedByTextBecomeTitles)
{
    std::vector<std::string> text
        = { Indented(5, Prose(60)), Prose(65), "", "Chapter 1", "Chapter 2", "", "Chapter 1", "" };
    for (int i = 0; i < 12; ++i)
        AddIndentedParagraph(text);
    text.insert(text.end(), { "", "Chapter 2", "" });
    for (int i = 0; i < 2; ++i)
        AddIndentedParagraph(text);
    text.push_back(Prose(100));
    TConversion conversion(MakeLines(text));
    TOptionsList stats = FormatStats(70, 5);
    ASSERT_TRUE(FormatIndentDelimited(conversion.State, conversion.Lines, stats, false));

    EXPECT_EQ(conversion.Lines[2], Tag(2, "pnorm"));
    EXPECT_EQ(conversion.Lines[5], Tag(3, "ptitl"));
    EXPECT_EQ(conversion.Lines[32], PageTag(2) + Tag(16, "ptitl"));
    // The contents list is text, so the first heading keeps the opening entry besides its own.
    EXPECT_EQ(conversion.Contents(),
        (TContents { { Caption({ text[0], text[1] }), 1 }, { Caption({ "Chapter 1" }), 3 },
            { Caption({ "Chapter 2" }), 16 } }));
}

// A title close after a chapter heading that is no heading itself, such as a centred stage
// direction at the start of a scene, leaves the heading's contents entry in place.
TEST(FormatIndentDelimited, TitleAfterAHeadingKeepsTheHeadingsEntry)
{
    std::vector<std::string> text = { Indented(5, Prose(60)), Prose(65), "", "Chapter 1", "",
        Indented(30, "Enter a messenger"), "" };
    for (int i = 0; i < 2; ++i)
        AddIndentedParagraph(text);
    text.push_back(Prose(100));
    TConversion conversion(MakeLines(text));
    TOptionsList stats = FormatStats(70, 5);
    ASSERT_TRUE(FormatIndentDelimited(conversion.State, conversion.Lines, stats, false));

    EXPECT_EQ(conversion.Lines[2], Tag(2, "ptitl"));
    EXPECT_EQ(conversion.Lines[4], Tag(3, "ptitl"));
    EXPECT_EQ(conversion.Contents(), (TContents { { Caption({ "Chapter 1" }), 2 } }));
}

// Two scenes of a play, all of it on one page: each scene keeps an entry of its own, named after
// it, and the act heading straight before the first scene shares that scene's entry. An
// empty-delimited text gives every title an entry.
struct TShortScenesCase {
    const char* Name;
    bool (*Format)(TConversionState&, TStringList&, TOptionsList&, bool);
    TContents Expected;
};

const TShortScenesCase kShortScenesCases[] = {
    { "indent-delimited", FormatIndentDelimited,
        { { Caption({ "THE TRAGEDY OF NOBODY" }), 1 },
            { Caption({ "SCENE I. A room in the castle." }), 4 },
            { Caption({ "SCENE II. A street." }), 8 } } },
    { "empty-delimited", FormatEmptyDelimited,
        { { Caption({ "THE TRAGEDY OF NOBODY", "" }), 1 },
            { Caption({ "THE TRAGEDY OF NOBODY", "" }), 1 }, { Caption({ "ACT I.", "" }), 3 },
            { Caption({ "SCENE I. A room in the castle.", "" }), 4 },
            { Caption({ "SCENE II. A street.", "" }), 8 } } },
};

TEST(Formatters, EachOfTwoShortScenesKeepsAnEntry)
{
    std::vector<std::string> text = { "THE TRAGEDY OF NOBODY", "" };
    AddIndentedParagraph(text);
    text.insert(text.end(), { "", "ACT I.", "", "SCENE I. A room in the castle.", "" });
    for (int i = 0; i < 3; ++i) {
        AddIndentedParagraph(text);
        text.push_back("");
    }
    text.insert(text.end(), { "SCENE II. A street.", "" });
    for (int i = 0; i < 3; ++i) {
        AddIndentedParagraph(text);
        text.push_back("");
    }
    text.push_back(Prose(100));
    for (const auto& c : kShortScenesCases) {
        SCOPED_TRACE(c.Name);
        TConversion conversion(MakeLines(text));
        TOptionsList stats = FormatStats(70, 5);
        ASSERT_TRUE(c.Format(conversion.State, conversion.Lines, stats, false));

        int pages = 0;
        for (const auto& line : conversion.Lines.Lines())
            pages += line.find("<VPAGE") != std::string::npos ? 1 : 0;
        EXPECT_EQ(pages, 1);
        EXPECT_EQ(conversion.Contents(), c.Expected);
    }
}

// The kinds of an empty-delimited text, its first title written twice, a blank line of blanks
// as a paragraph of its own, and the untagged lines after the last blank line.
TEST(FormatEmptyDelimited, ClassifiesParagraphsBetweenBlankLines)
{
    const std::string farBlank(41, ' ');
    const std::vector<std::string> text = { "CHAPTER ONE", "", Prose(65), Prose(65), "", "   ",
        "Two short lines of verse here", "and a second one", "", "verse one", "verse two",
        "verse three", "verse four", "", Indented(40, "A motto"), Indented(40, "The Author"), "",
        Indented(40, "A motto"), Indented(40, "The Author"), farBlank, Prose(65), Prose(65) };
    TConversion conversion(MakeLines(text));
    TOptionsList stats = FormatStats(70, 5);
    ASSERT_TRUE(FormatEmptyDelimited(conversion.State, conversion.Lines, stats, false));

    const TStringList& lines = conversion.Lines;
    EXPECT_EQ(lines[0], PageTag(1) + "\r\n" + Tag(1, "ptitl") + "CHAPTER ONE");
    EXPECT_EQ(lines[2], Tag(2, "pnorm") + text[2]);
    EXPECT_EQ(lines[5], Tag(3, "pnorm") + "   ");
    EXPECT_EQ(ClassOf(lines[6]), "ptitl");
    EXPECT_EQ(ClassOf(lines[9]), "ppoem");
    // The empty closing line has no indent, so the far-indented lines are only short.
    EXPECT_EQ(ClassOf(lines[14]), "ptitl");
    EXPECT_EQ(ClassOf(lines[17]), "pepig");
    EXPECT_EQ(lines[20], text[20]);
    EXPECT_EQ(lines[21], text[21]);
    EXPECT_EQ(stats.GetInt("Paragraphs Count"), 7);

    const std::string chapter = Caption({ "CHAPTER ONE", "" });
    EXPECT_EQ(conversion.Contents(),
        (TContents { { chapter, 1 }, { chapter, 1 }, { Caption({ text[6], text[7], "" }), 4 },
            { Caption({ text[14], text[15], "" }), 6 } }));
}

// A page opens after more than 32000 characters with its tag on a line of its own once the
// list is re-split; a title after more than 2048 characters gets its page tag in front.
TEST(FormatEmptyDelimited, OpensPagesBySizeAndForTitles)
{
    std::vector<std::string> text;
    for (int i = 0; i < 180; ++i)
        text.insert(text.end(), { Prose(100), Prose(100), "" });
    text.insert(text.end(), { "CHAPTER IV", "", Prose(100) });
    TConversion conversion(MakeLines(text));
    TOptionsList stats = FormatStats(70, 5);
    ASSERT_TRUE(FormatEmptyDelimited(conversion.State, conversion.Lines, stats, false));

    EXPECT_EQ(conversion.Lines[483], PageTag(2) + "\r\n" + Tag(162, "pnorm") + text[483]);
    EXPECT_EQ(conversion.Lines[540], PageTag(3) + Tag(181, "ptitl") + "CHAPTER IV");
    EXPECT_EQ(conversion.Contents(),
        (TContents { { Caption({ text[0], text[1], "" }), 1 },
            { text[483] + "\r\n" + text[484] + "\r\n\r\n", 162 },
            { Caption({ "CHAPTER IV", "" }), 181 } }));
}

// Gutenberg texts take titles from capitals: a short paragraph without them is text, a long
// one in capitals a title; a chapter heading is a title either way.
struct TGutenbergCase {
    const char* Name;
    TTextSource Source;
    std::vector<std::string> Classes;
};

const TGutenbergCase kGutenbergCases[] = {
    { "plain text", tsPlain, { "pnorm", "ptitl", "pnorm", "ptitl", "pnorm" } },
    { "Gutenberg text", tsGutenberg, { "pnorm", "pnorm", "ptitl", "ptitl", "pnorm" } },
};

TEST(FormatEmptyDelimited, GutenbergTitlesFollowCapitals)
{
    const std::vector<std::string> text = { Prose(65), Prose(65), "", "A quiet interlude", "",
        "THE WHOLE LINE IS WRITTEN IN CAPITALS AND IT IS RATHER LONG, INDEED", Prose(65), "",
        "Chapter 2", "", Prose(65), Prose(65), "", Prose(65) };
    for (const auto& c : kGutenbergCases) {
        SCOPED_TRACE(c.Name);
        TConversion conversion(MakeLines(text));
        conversion.State.TextSource = c.Source;
        TOptionsList stats = FormatStats(70, 5);
        ASSERT_TRUE(FormatEmptyDelimited(conversion.State, conversion.Lines, stats, false));
        const std::vector<std::string> classes = { ClassOf(conversion.Lines[0]),
            ClassOf(conversion.Lines[3]), ClassOf(conversion.Lines[5]),
            ClassOf(conversion.Lines[8]), ClassOf(conversion.Lines[10]) };
        EXPECT_EQ(classes, c.Classes);
        EXPECT_EQ(conversion.Lines[13], text[13]);
    }
}

// Headings in a contents list stay text and a heading of more than two lines keeps its kind; a
// centred numeral that the Gutenberg rule took for text is a title again.
TEST(FormatEmptyDelimited, ChapterHeadingsFollowedByTextBecomeTitles)
{
    const std::vector<std::string> text = { "Chapter 1", "", "Chapter 2", "", Indented(34, "I"), "",
        Prose(65), Prose(65), "", "Chapter 5", "The Long Voyage", "In Which Nothing Happens", "",
        Prose(65), "", Prose(65) };
    TConversion conversion(MakeLines(text));
    conversion.State.TextSource = tsGutenberg;
    TOptionsList stats = FormatStats(70, 5);
    ASSERT_TRUE(FormatEmptyDelimited(conversion.State, conversion.Lines, stats, false));

    const std::vector<std::string> classes = { ClassOf(conversion.Lines[0]),
        ClassOf(conversion.Lines[2]), ClassOf(conversion.Lines[4]), ClassOf(conversion.Lines[6]),
        ClassOf(conversion.Lines[9]), ClassOf(conversion.Lines[13]) };
    EXPECT_EQ(classes,
        (std::vector<std::string> { "pnorm", "pnorm", "ptitl", "pnorm", "ppoem", "pnorm" }));
    EXPECT_EQ(conversion.Contents(),
        (TContents { { Caption({ "Chapter 1", "" }), 1 }, { Caption({ text[4], "" }), 3 } }));
}

struct THeadingLineCase {
    const char* Line;
    bool Heading;
};

const THeadingLineCase kHeadingLines[] = {
    { "CHAPTER 1. Loomings.", true },
    { "Chapter 24", true },
    { "Letter 1", true },
    { "BOOK ONE: 1805", true },
    { "SCENE I.--ELSINORE. A PLATFORM BEFORE THE CASTLE. NIGHT.", true },
    { "Chapter the Last", true },
    { "FIRST ACT", true },
    { "Second Part.", true },
    { "First of all", false },
    { "The Act", false },
    { "Stave One: Marley's Ghost", true },
    { "part iv", true },
    { "Epilogue", true },
    { "PREFACE.", true },
    { "                                  IV", true },
    { "12.", true },
    { "XLII", true },
    { "\xC3\xEB\xE0\xE2\xE0 \xEF\xE5\xF0\xE2\xE0\xFF", true },
    { "\xD7\xC0\xD1\xD2\xDC \xC2\xD2\xCE\xD0\xC0\xDF", true },
    { "     \xC3\xEB\xE0\xE2\xE0 \xF5\xE0\xEB\xE4\xE5\xE9\xF1\xEA\xE8\xF5 "
      "\xEC\xF3\xE4\xF0\xE5\xF6\xEE\xE2,",
        false },
    { "CHAPTER 56. Of the Less Erroneous Pictures of Whales, and the True", false },
    { "1234", false },
    { "Chapters of my life", false },
    { "Part of the crew went ashore", false },
    { "Act quickly, he said", false },
    { "Chapter Theodore", false },
    { "Bookkeeping", false },
    { "I went home.", false },
    { "MIX", false },
    { "", false },
};

TEST(IsChapterHeading, KnowsNumbersNumeralsAndHeadingWords)
{
    for (const auto& c : kHeadingLines) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(IsChapterHeading(c.Line), c.Heading);
    }
}

struct TCancelCase {
    const char* Step;
    bool (*Format)(TConversionState&, TStringList&, TOptionsList&, bool);
};

const TCancelCase kCancelCases[] = {
    { "Formatting a plain text file", FormatPlainText },
    { "Formatting an indent-delimited text", FormatIndentDelimited },
    { "Formatting an empty-delimited text", FormatEmptyDelimited },
};

TEST(Formatters, AnswerFalseWhenTheJobIsCancelled)
{
    std::vector<std::string> text;
    for (int i = 0; i < 10; ++i)
        text.insert(text.end(), { Indented(5, Prose(60)), Prose(65), "" });
    for (const auto& c : kCancelCases) {
        SCOPED_TRACE(c.Step);
        TRecordingJob job;
        job.CancelInStep = c.Step;
        job.CancelAtPosition = 2;
        TConversion conversion(MakeLines(text), &job);
        TOptionsList stats = FormatStats(70, 5);
        EXPECT_FALSE(c.Format(conversion.State, conversion.Lines, stats, false));
        EXPECT_EQ(job.Steps, std::vector<std::string> { c.Step });
        EXPECT_EQ(job.Position, 2);
    }
}

namespace {

// The lines of a blank-line text whose last line is text, so that every paragraph closes.
std::vector<std::string> BlankLineText(std::vector<std::string> Paragraphs)
{
    std::vector<std::string> text;
    for (auto& paragraph : Paragraphs) {
        text.push_back(std::move(paragraph));
        text.push_back("");
    }
    text.push_back(Prose(65));
    return text;
}

// Lines that are not titles in a blank-line text: each case gives the class of its paragraph
// at Line, what the line then reads, and whether it has a contents entry.
struct TNoTitleCase {
    const char* Name;
    std::vector<std::string> Text;
    int Line;
    std::string Class;
    std::string Shown;
    bool Entry;
};

const std::vector<std::string> kSpeeches = { "LANE.", "Yes, sir.", "", "ALGERNON. Very well.", "",
    "LANE.", "Thank you, sir.", "", "ALGERNON.", "And then?", "", "LANE.", "Nothing, sir.", "",
    "ALGERNON.", "Quite.", "", "ACT II", "", Prose(65), "" };

const TNoTitleCase kNoTitleCases[] = {
    { "short separator, centred", BlankLineText({ Prose(65), "   * * *", Prose(65) }), 2, "pnorm",
        "<center>* * *</center>", false },
    { "centred separator that counts as a blank line",
        BlankLineText({ Prose(65), std::string(32, ' ') + "* * *", Prose(65) }), 2, "pnorm",
        "<center>* * *</center>", false },
    { "long separator, a rule", BlankLineText({ Prose(65), std::string(72, '-'), Prose(65) }), 2,
        "pnorm", "<HR>", false },
    { "a line of blanks after a closing line", { Prose(65), "", "     ", "", Prose(65), "" }, 2,
        "pnorm", "     ", false },
    { "a short sentence", BlankLineText({ Prose(65), "Nobody answered.", Prose(65) }), 2, "pnorm",
        "Nobody answered.", false },
    { "a short caption", BlankLineText({ Prose(65), "The Long Voyage", Prose(65) }), 2, "ptitl",
        "The Long Voyage", true },
    { "a speaker's name on its own line", kSpeeches, 5, "pnorm", "LANE.", false },
    { "a speaker's name before the speech", kSpeeches, 3, "pnorm", "ALGERNON. Very well.", false },
    { "an act heading of a play", kSpeeches, 17, "ptitl", "ACT II", true },
};

} // namespace

TEST(FormatEmptyDelimited, SeparatorsSentencesAndSpeechesAreNoTitles)
{
    for (const auto& c : kNoTitleCases) {
        SCOPED_TRACE(c.Name);
        TConversion conversion(MakeLines(c.Text));
        TOptionsList stats = FormatStats(70, 5);
        ASSERT_TRUE(FormatEmptyDelimited(conversion.State, conversion.Lines, stats, false));
        const std::string& line = conversion.Lines[c.Line];
        EXPECT_EQ(ClassOf(line), c.Class);
        EXPECT_EQ(WithoutTags(line), c.Shown);
        bool entry = false;
        for (const auto& e : conversion.Contents())
            entry = entry || (e.second > 1 && e.first.find(c.Shown) != std::string::npos);
        EXPECT_EQ(entry, c.Entry);
        for (const auto& e : conversion.Contents())
            EXPECT_NE(e.first, Caption({ "     ", "" }));
    }
}

// Indent-only texts: a heading closes the paragraph before it and stands alone, flush left or
// centred, and the indented line after it opens the chapter's first paragraph.
TEST(FormatIndentDelimited, HeadingLinesStandAlone)
{
    std::vector<std::string> text;
    AddIndentedParagraph(text);
    text.push_back("CHAPTER II");
    AddIndentedParagraph(text);
    text.push_back(Indented(5, "The end of it."));
    text.push_back(Indented(30, "CHAPTER VI"));
    AddIndentedParagraph(text);
    text.push_back(Prose(100));
    TConversion conversion(MakeLines(text));
    TOptionsList stats = FormatStats(70, 5);
    ASSERT_TRUE(FormatIndentDelimited(conversion.State, conversion.Lines, stats, false));

    std::vector<std::string> captions;
    for (const auto& e : conversion.Contents())
        captions.push_back(e.first);
    // The first heading, near the page start, takes the opening entry's place.
    EXPECT_EQ(captions,
        (std::vector<std::string> {
            Caption({ "CHAPTER II" }), Caption({ Indented(30, "CHAPTER VI") }) }));
    // The tags go on the line that closed the paragraph before: each heading opens its own
    // paragraph, and so does the first line after it.
    EXPECT_EQ(ClassOf(conversion.Lines[2]), "ptitl");
    EXPECT_EQ(ClassOf(conversion.Lines[3]), "pnorm");
    EXPECT_EQ(ClassOf(conversion.Lines[6]), "ptitl");
    EXPECT_EQ(ClassOf(conversion.Lines[7]), "pnorm");
}

// Verse without blank lines or indents: lines stay lines, in verse paragraphs between the
// speakers' names, which stand apart; a scene heading in capitals is a title with an entry, and
// each title adds one, the opening one twice, as in a blank-line text.
TEST(FormatIndentDelimited, VerseWithoutBreaksKeepsItsLines)
{
    std::vector<std::string> text = { "THE PLAY OF NOBODY" };
    for (int scene = 0; scene < 2; ++scene) {
        text.push_back(scene == 0 ? "A ROOM IN THE CASTLE" : "THE GARDEN AT NIGHT");
        for (int speech = 0; speech < 4; ++speech) {
            text.push_back(speech % 2 == 0 ? "S\xA0h\xA0u\xA0i\xA0s\xA0k\xA0y" : "B o r i s");
            text.insert(text.end(), { "We are to guard the city, you and I,", "And not to sleep.",
                "Whose watch is this?" });
        }
    }
    text.push_back(std::string(75, 'x') + " the longest line of all");
    TConversion conversion(MakeLines(text));
    TOptionsList stats = FormatStats(80, 0);
    stats.SetInt("Average Line Length", 25);
    ASSERT_TRUE(FormatIndentDelimited(conversion.State, conversion.Lines, stats, false));

    EXPECT_EQ(ClassOf(conversion.Lines[1]), "ptitl");
    EXPECT_EQ(ClassOf(conversion.Lines[2]), "pnorm");
    EXPECT_EQ(ClassOf(conversion.Lines[3]), "ppoem");
    EXPECT_EQ(ClassOf(conversion.Lines[4]), "");
    EXPECT_EQ(ClassOf(conversion.Lines[6]), "pnorm");
    int paragraphs = 0;
    for (const auto& line : conversion.Lines.Lines())
        paragraphs += ClassOf(line).empty() ? 0 : 1;
    // The title, then per scene its heading and four names with their verse.
    EXPECT_EQ(paragraphs, 1 + 2 * (1 + 4 * 2));
    std::vector<std::string> captions;
    for (const auto& e : conversion.Contents())
        captions.push_back(e.first);
    EXPECT_EQ(captions,
        (std::vector<std::string> { Caption({ "THE PLAY OF NOBODY" }),
            Caption({ "THE PLAY OF NOBODY" }), Caption({ "A ROOM IN THE CASTLE" }),
            Caption({ "THE GARDEN AT NIGHT" }) }));
}

// A book's own contents list is no chapters: its lines, a wrapped long item included, stay text
// under the "Contents" line, and the body's first heading after a wider gap is a chapter.
TEST(FormatEmptyDelimited, AContentsListIsNoChapters)
{
    const std::vector<std::string> text = { "CONTENTS", "", "ETYMOLOGY.", "", "CHAPTER 1. Loomings.",
        "", "CHAPTER 2. The Carpet-Bag.", "",
        "CHAPTER 3. Of the Less Erroneous Pictures of Whales, and the True", "Pictures.", "",
        "CHAPTER 4. The Counterpane.", "", "", "", "CHAPTER 1. Loomings.", "", Prose(65), Prose(65),
        "", Prose(65), "" };
    TConversion conversion(MakeLines(text));
    conversion.State.TextSource = tsGutenberg;
    TOptionsList stats = FormatStats(70, 5);
    ASSERT_TRUE(FormatEmptyDelimited(conversion.State, conversion.Lines, stats, false));

    for (int line : { 2, 4, 6, 8, 11 }) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ClassOf(conversion.Lines[line]), "pnorm");
    }
    EXPECT_EQ(ClassOf(conversion.Lines[15]), "ptitl");
    const TContents contents = conversion.Contents();
    ASSERT_FALSE(contents.empty());
    EXPECT_EQ(contents.back().first, Caption({ "CHAPTER 1. Loomings.", "" }));
}
