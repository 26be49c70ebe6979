/*
 * Checks the conversion of plain text into the tagged lines, contents and indexes of a book, first
 * step by step and then as a whole. Small builders make texts of a known shape, and tables pair
 * inputs with expected results. The tests of single steps mostly hold their lists in a
 * TConversion, call one step on it and compare what it left in the lines, the lists or the book's
 * general info. The later tests call Run, which takes a text through the steps in order, with a
 * TRecordingJob to log progress or cancel at a chosen position. Many expected numbers follow from
 * the line counts of the builders, so a change to a builder changes them too.
 */
#include "common/unitAnsi.h"
#include "persist/unitBookObject.h"
#include "text/unitTextConverter.h"

#include "ConversionHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Repeat(char C, int N) { return std::string(static_cast<size_t>(N), C); }

// Lines of prose of the given length, without blank lines.
std::vector<std::string> ProseLines(int Count, int Length)
{
    std::vector<std::string> lines;
    for (int i = 0; i < Count; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        while (static_cast<int>(line.size()) < Length)
            line += "word ";
        line.resize(static_cast<size_t>(Length));
        if (line.back() == ' ')
            line.back() = 'x';
        lines.push_back(line);
    }
    return lines;
}

// A fixed-width text of paragraphs separated by empty lines.
std::vector<std::string> EmptyDelimitedText()
{
    // The text has 82 lines, 2 for the heading and 4 for each of the 20 paragraphs. Tests below
    // rely on the 82 lines and on the 21 paragraphs, heading included.
    std::vector<std::string> lines = { "CHAPTER ONE", "" };
    for (int i = 0; i < 20; ++i) {
        for (const auto& line : ProseLines(3, 60))
            lines.push_back(line);
        lines.push_back("");
    }
    return lines;
}

// A fixed-width text of paragraphs that open with an indented line, no blank lines.
std::vector<std::string> IndentDelimitedText()
{
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
        // Five blanks and 60 characters make the opening line as long as the 65 of the lines after
        // it, so the indent is what tells paragraphs apart.
        lines.push_back("     " + ProseLines(1, 60)[0]);
        for (const auto& line : ProseLines(2, 65))
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> OnlineLibraryText()
{
    // The bytes 0x14 and 0x15 enclose a title, and such a first line makes DetectTextSource answer
    // tsOnlineLibrary. The "<ich>" in the paragraphs shows later whether angle brackets survive.
    std::vector<std::string> lines = { "\x14Writer. Collected Poems\x15", "" };
    for (int i = 0; i < 30; ++i) {
        lines.push_back("     " + ProseLines(1, 60)[0] + " <ich>");
        lines.push_back(ProseLines(1, 65)[0]);
    }
    return lines;
}

TOptionsList Statistics(const std::vector<std::string>& Lines)
{
    TOptionsList stats;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. On failure the caller still gets the list as it is.
    EXPECT_TRUE(CalcTextStatistics(TConversionState(), MakeLines(Lines), stats));
    return stats;
}

// A key that no step has set reads as an empty string, which is how the tests see that a step left
// the book alone.
std::string Info(TBookObject& Book, const char* Key) { return Book.GeneralInfo()->GetValue(Key); }

} // namespace

// The four answers expected for one line. Each line goes through all four functions, so a row also
// says what the line must not be taken for.
struct TLineTestCase {
    const char* Name;
    std::string Line;
    bool Blank;
    int Indent;
    bool Dialogue;
    bool Capitals;
};

// Several rows stand on either side of a limit: 12 blanks before a dash leave a line with text, 13
// make it blank; a heading in capitals passes at the margin but not after three blanks. A tab
// counts as one column of indent, a no-break space is neither blank nor indent, and "1805." passes
// as capitals without having a letter.
const TLineTestCase kLineTestCases[] = {
    { "empty", "", true, 0, false, false },
    { "blanks and tabs", " \t  ", true, 4, false, false },
    { "13 blanks and a dash", Repeat(' ', 13) + "-", true, 13, false, false },
    { "12 blanks and a dash", Repeat(' ', 12) + "-", false, 12, false, false },
    { "no-break space", "\xA0", false, 0, false, false },
    { "quoted speech", "  \"Yes, sir", false, 2, true, false },
    { "apostrophe", "'Tis so", false, 0, true, false },
    { "dash speech", "- Go on", false, 0, true, false },
    { "typographic quotes", "\x93Yes,\x94 she said.", false, 0, true, false },
    { "single typographic quote", "  \x91Tis so", false, 2, true, false },
    { "low quote", "\x84Ja\x93, sagte er.", false, 0, true, false },
    { "guillemets", "     \xAB\xC4\xE0,\xBB", false, 5, true, false },
    { "em dash speech", "\x97 \xC4\xE0, \x97 \xF1\xEA\xE0\xE7\xE0\xEB \xEE\xED.", false, 0, true, false },
    { "en dash speech", "\x96 Go on", false, 0, true, false },
    { "short quote", "  \"a", false, 2, false, false },
    { "heading in capitals", "CHAPTER ONE", false, 0, false, true },
    { "indent counts in the length", "   CHAPTER ONE", false, 3, false, false },
    { "numbers and stops", "1805.", false, 0, false, true },
    { "mixed case", "Chapter One", false, 0, false, false },
};

TEST(LineTests, JudgeBlanksIndentsDialogueAndCapitals)
{
    for (const auto& c : kLineTestCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsBlankLine(c.Line), c.Blank);
        EXPECT_EQ(IndentOf(c.Line), c.Indent);
        EXPECT_EQ(IsDialogueLine(c.Line), c.Dialogue);
        EXPECT_EQ(IsCapitalsLine(c.Line), c.Capitals);
    }
}

// Line i is indented by i blanks, so the smallest and largest indent name the sampled range.
struct TSampleCase {
    // Number of lines in the text, then the index of the first and of the last line expected in
    // the sample.
    int Count;
    int First;
    int Last;
};

// Up to 200 lines the whole text is sampled. From 201 on the sample starts at a third: 201 / 3 =
// 67, and the text ends before the limit is reached; 1000 / 3 = 333, and 501 lines reach to 833.
const TSampleCase kSampleCases[] = { { 200, 0, 199 }, { 201, 67, 200 }, { 1000, 333, 833 } };

TEST(CalcTextStatistics, SamplesAtMost501LinesFromAThirdOfLongTexts)
{
    for (const auto& c : kSampleCases) {
        SCOPED_TRACE(c.Count);
        std::vector<std::string> lines;
        for (int i = 0; i < c.Count; ++i)
            lines.push_back(Repeat(' ', i) + "x");
        const TOptionsList stats = Statistics(lines);
        EXPECT_EQ(stats.GetInt("Min Indent"), c.First);
        EXPECT_EQ(stats.GetInt("Max Indent"), c.Last);
    }
}

// One text and one figure expected of it. Values are compared as the text stored in the list, so
// "FALSE" and an empty string are different answers.
struct TStatisticsCase {
    const char* Name;
    std::vector<std::string> Lines;
    const char* Key;
    std::string Value;
};

std::vector<std::string> LinesOfLength(int Count, int Length)
{
    return std::vector<std::string>(static_cast<size_t>(Count), Repeat('a', Length));
}

// Takes the vector by value, so it can extend its own copy and calls can be nested inside the
// table.
std::vector<std::string> WithLine(std::vector<std::string> Lines, const std::string& Line)
{
    Lines.push_back(Line);
    return Lines;
}

// Each pair is a number of lines and their indent; the groups follow each other in the given
// order. { { 10, 4 } } gives ten lines with four blanks in front.
std::vector<std::string> Indents(const std::vector<std::pair<int, int>>& CountAndIndent)
{
    std::vector<std::string> lines;
    for (const auto& [count, indent] : CountAndIndent)
        for (int i = 0; i < count; ++i)
            lines.push_back(Repeat(' ', indent) + "text");
    return lines;
}

// The last line holds three blanks, not nothing: it must end the run all the same.
std::vector<std::string> RunThenBlank(int Run) { return WithLine(LinesOfLength(Run, 10), "   "); }

// Averages round halves to the even neighbour: 2.5 gives 2, 3.5 gives 4. The row cut to 80 has 199
// lines of 89 and one of 120, which average 89.155 and so stay below the limit of 90; 200 lines
// are also the most that are sampled whole, so the long line is seen. In the tie for the third
// frequent indent, 0 and 5 take the first two places and 2 wins over 7. An empty text leaves the
// smallest indent at the largest int.
const TStatisticsCase kStatisticsCases[] = {
    { "average 90 is not fixed width", LinesOfLength(10, 90), "Is Fixed Width", "FALSE" },
    { "average 89 is fixed width", LinesOfLength(10, 89), "Is Fixed Width", "TRUE" },
    { "long line of a wide text", WithLine(LinesOfLength(10, 95), Repeat('a', 120)),
        "Max Line Length", "120" },
    { "long line of a fixed-width text is cut to 80",
        WithLine(LinesOfLength(199, 89), Repeat('a', 120)), "Max Line Length", "80" },
    { "length 2.5 rounds to 2", { "ab", "abc" }, "Average Line Length", "2" },
    { "length 3.5 rounds to 4", { "abc", "abcd" }, "Average Line Length", "4" },
    { "indent 1.5 rounds to 2", { " a", "  a" }, "Average Indent", "2" },
    { "indent 2.5 rounds to 2", { "  a", "   a" }, "Average Indent", "2" },
    { "indents from 90 on stay out of the average", Indents({ { 1, 100 }, { 1, 2 } }),
        "Average Indent", "2" },
    { "but count as the largest indent", Indents({ { 1, 100 }, { 1, 2 } }), "Max Indent", "100" },
    { "one indent: the smaller frequent indent is 0", Indents({ { 10, 4 } }), "IndentFreq1", "0" },
    { "one indent: the larger is that indent", Indents({ { 10, 4 } }), "IndentFreq2", "4" },
    { "frequent indents are stored smaller first", Indents({ { 20, 8 }, { 10, 3 } }), "IndentFreq1",
        "3" },
    { "the larger second", Indents({ { 20, 8 }, { 10, 3 } }), "IndentFreq2", "8" },
    { "third frequent indent, the smaller on a tie",
        Indents({ { 10, 5 }, { 20, 0 }, { 5, 7 }, { 5, 2 } }), "IndentFreq3", "2" },
    { "run of 49 lines", RunThenBlank(49), "Delimited by Empty Lines", "TRUE" },
    { "run of 50 lines", RunThenBlank(50), "Delimited by Empty Lines", "" },
    { "longest run", WithLine(RunThenBlank(7), "x"), "Max Nonempty", "7" },
    { "empty text has no smallest indent", {}, "Min Indent", "2147483647" },
    { "empty text has length 0", {}, "Average Line Length", "0" },
};

TEST(CalcTextStatistics, WritesTheFiguresOfTheSampledLines)
{
    for (const auto& c : kStatisticsCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Statistics(c.Lines).GetValue(c.Key), c.Value);
    }
}

TEST(CalcTextStatistics, ReportsOnlyTheWholeTextStepAndStopsWhenCancelled)
{
    // Of 201 lines the sample takes 67 to 200, which are the 134 positions expected below.
    const TStringList lines = MakeLines(ProseLines(201, 40));
    TRecordingJob job;
    TConversion conversion(TStringList(), &job);
    TOptionsList stats;
    ASSERT_TRUE(CalcTextStatistics(conversion.State, lines, stats));
    // With ShowStatisticsStep off the figures are still calculated, but the job hears of no step.
    EXPECT_TRUE(job.Steps.empty());

    conversion.State.ShowStatisticsStep = true;
    ASSERT_TRUE(CalcTextStatistics(conversion.State, lines, stats));
    EXPECT_EQ(job.Steps, std::vector<std::string> { "Calculating the text statistics" });
    EXPECT_EQ(job.MaxPosition, 134);
    EXPECT_EQ(job.Position, 134);

    // The job sets its own Cancelled flag once the step reaches position 10. The step must notice
    // it there, go no further and return false.
    job.CancelInStep = "Calculating the text statistics";
    job.CancelAtPosition = 10;
    EXPECT_FALSE(CalcTextStatistics(conversion.State, lines, stats));
    EXPECT_EQ(job.Position, 10);
}

TEST(MakeParagraphTag, PutsTheTagOfTheKindInFront)
{
    // The number goes into the id and the kind into the class. Nothing is put after the text, and
    // an empty text gives the bare tag.
    EXPECT_EQ(MakeParagraphTag("text", pkNormal, 1), "<P id=\"par1\" class=\"pnorm\">text");
    EXPECT_EQ(MakeParagraphTag("", pkPre, 2), "<P id=\"par2\" class=\"ppre\">");
    EXPECT_EQ(MakeParagraphTag("T", pkTitle, 30), "<P id=\"par30\" class=\"ptitl\">T");
    EXPECT_EQ(MakeParagraphTag("E", pkEpigraph, 4), "<P id=\"par4\" class=\"pepig\">E");
    EXPECT_EQ(MakeParagraphTag("P", pkPoem, 5), "<P id=\"par5\" class=\"ppoem\">P");
}

TEST(AddContentsEntry, AppendsOrReplacesTheLastEntry)
{
    // The braces matter: TConversion conversion(TStringList()) would declare a function instead of
    // an object.
    TConversion conversion(TStringList {});
    // The last argument chooses between appending and replacing the last entry. In an empty list
    // there is nothing to replace, so the entry is appended under key 0. Names and index must
    // change together, since both use the same keys.
    AddContentsEntry(conversion.State, "replaced while empty", 1, false);
    AddContentsEntry(conversion.State, "one", 1, true);
    AddContentsEntry(conversion.State, "two", 7, true);
    AddContentsEntry(conversion.State, "two again", 9, false);
    EXPECT_EQ(conversion.ContentsNames.Lines(),
        (std::vector<std::string> { "0=replaced while empty", "1=one", "2=two again" }));
    EXPECT_EQ(conversion.ContentsIndex.Lines(), (std::vector<std::string> { "0=1", "1=1", "2=9" }));
}

TEST(DetectTextSource, LeavesUnknownTextsAlone)
{
    // Read together with sources below, by position. A library text is recognised by its marks but
    // keeps them, since RemoveLibraryMarkers takes them off later. The mere name Project
    // Gutenberg, without a welcome line or start marker, is not enough.
    const std::vector<std::vector<std::string>> texts = {
        {},
        { "\x14Writer. Poems\x15", "text" },
        { "The Project Gutenberg Etext of Nothing", "no welcome line", "text" },
    };
    const TTextSource sources[] = { tsPlain, tsOnlineLibrary, tsPlain };
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        TBookObject book;
        TConversion conversion(MakeLines(texts[i]), nullptr, &book);
        EXPECT_EQ(DetectTextSource(conversion.State, conversion.Lines), sources[i]);
        EXPECT_EQ(conversion.Lines.Lines(), texts[i]);
        EXPECT_EQ(Info(book, "Source Name"), "");
    }
}

TEST(DetectTextSource, StripsTheOldGutenbergHeader)
{
    TBookObject book;
    TConversion conversion(
        MakeLines({ "The Project Gutenberg Etext of The Long Road", "legal words",
            "*Welcome To The World of Free Plain Vanilla Electronic Texts*", "more legal words", "",
            "", "Title: The Long Road", "", "by A. Writer", "small print",
            "*END*THE SMALL PRINT! FOR PUBLIC DOMAIN ETEXTS*END*", "a line glued to the marker", "",
            "The text begins here.", "More text.", "* END OF THE PROJECT GUTENBERG EBOOK *",
            "licence" }),
        nullptr, &book);
    // Detection also edits the lines in place: everything up to the small print marker goes, along
    // with the line glued to it, and so does everything from the end marker on. Title and author
    // are taken out of the header before it is lost, without "Title: " and "by ".
    EXPECT_EQ(DetectTextSource(conversion.State, conversion.Lines), tsGutenberg);
    EXPECT_EQ(conversion.Lines.Lines(),
        (std::vector<std::string> { "", "The text begins here.", "More text." }));
    EXPECT_EQ(Info(book, "Title"), "The Long Road");
    EXPECT_EQ(Info(book, "Author"), "A. Writer");
    EXPECT_EQ(Info(book, "Source Name"), "Project Gutenberg");
}

// Today's header: "Title:" and "Author:" lines before a start marker, the text up to the end
// marker; both markers in any letter case, "THIS" for "THE", anywhere in their lines.
struct TGutenbergHeaderCase {
    // Body is what must be left of Text. In a row that stays plain it equals the input, and the
    // title stays empty even if the text has a "Title:" line.
    const char* Name;
    std::vector<std::string> Text;
    TTextSource Source;
    std::vector<std::string> Body;
    std::string Title;
    std::string Author;
};

std::vector<std::string> LateStartMarker()
{
    std::vector<std::string> text = { "The Project Gutenberg eBook of Late", "Title: Late" };
    // With the two lines above, the start marker comes 403rd, just too late to be looked at.
    for (int i = 0; i < 400; ++i)
        text.push_back("header line");
    text.push_back("*** START OF THE PROJECT GUTENBERG EBOOK LATE ***");
    text.push_back("Body");
    return text;
}

// The blank line after a start marker stays in the body, but a producers' credit there is removed
// with the blanks before it, leaving one blank line above "HAMLET". Trailing blanks of a title are
// trimmed, a missing author leaves the key empty, and without an end marker the text runs to its
// last line.
const TGutenbergHeaderCase kGutenbergHeaderCases[] = {
    { "modern header after a byte-order mark",
        { "\xEF\xBB\xBFThe Project Gutenberg eBook of Moby Dick", "", "Title: Moby Dick  ", "",
            "Author: Herman Melville", "", "*** START OF THE PROJECT GUTENBERG EBOOK MOBY DICK ***",
            "", "Call me Ishmael.", "",
            "            *** END OF THE PROJECT GUTENBERG EBOOK MOBY DICK ***", "licence" },
        tsGutenberg, { "", "Call me Ishmael.", "" }, "Moby Dick", "Herman Melville" },
    { "older markers, small letters, empty first line",
        { "", "Project Gutenberg's Works, by Someone", "Title: Works",
            "*** start of this project gutenberg ebook works ***", "Body",
            "*** END OF THIS PROJECT GUTENBERG EBOOK WORKS ***" },
        tsGutenberg, { "Body" }, "Works", "" },
    { "producers' credit after the start marker",
        { "The Project Gutenberg eBook of Hamlet", "Title: Hamlet",
            "*** START OF THE PROJECT GUTENBERG EBOOK HAMLET ***", "", "",
            "Produced by A. Reader and the Online", "Distributed Proofreading Team", "", "HAMLET",
            "" },
        tsGutenberg, { "", "HAMLET", "" }, "Hamlet", "" },
    { "no end marker",
        { "Project Gutenberg", "***START OF THE PROJECT GUTENBERG EBOOK X***", "A", "B" },
        tsGutenberg, { "A", "B" }, "", "" },
    { "start marker after line 400", LateStartMarker(), tsPlain, LateStartMarker(), "", "" },
};

TEST(DetectTextSource, StripsTodaysGutenbergHeader)
{
    for (const auto& c : kGutenbergHeaderCases) {
        SCOPED_TRACE(c.Name);
        TBookObject book;
        TConversion conversion(MakeLines(c.Text), nullptr, &book);
        EXPECT_EQ(DetectTextSource(conversion.State, conversion.Lines), c.Source);
        EXPECT_EQ(conversion.Lines.Lines(), c.Body);
        EXPECT_EQ(Info(book, "Title"), c.Title);
        EXPECT_EQ(Info(book, "Author"), c.Author);
        EXPECT_EQ(Info(book, "Source Name"), c.Source == tsGutenberg ? "Project Gutenberg" : "");
    }
}

// A hyphen joins a line to the next only after more than four characters and no blank; the
// joined line is tested again, and an indented next line loses its indent. A dash before an
// empty line, two hyphens, and, in a text that writes its dashes as single hyphens, a hyphen
// before an indented line are punctuation. Russian particles keep their hyphen.
std::vector<std::string> WithSingleHyphenDashes(std::vector<std::string> Lines)
{
    // Ten hyphens followed by a blank inside the line are enough to mark the text as one that
    // writes dashes this way. As they do not end their lines, these lines can never be joined
    // themselves.
    for (int i = 0; i < 10; ++i)
        Lines.push_back("as he thinks- the most of it");
    return Lines;
}

struct TDashCase {
    const char* Name;
    std::vector<std::string> Lines;
    std::vector<std::string> Joined;
};

// "word-" stays and "words-" joins, one letter apart. In the row tested again "ghi-" alone would
// be too short, but after the first join the line is "abcdefghi-" and takes in "jkl" as well. The
// last Russian row starts its second line with the letters of a particle, yet a longer word
// follows, so the hyphen goes. A hyphen on the last line has nothing to join and stays.
const TDashCase kDashCases[] = {
    { "five characters", { "word-", "next" }, { "word-", "next" } },
    { "six characters", { "words-", "next" }, { "wordsnext" } },
    { "blank before the hyphen", { "many -", "next" }, { "many -", "next" } },
    { "joined line tested again", { "abcdef-", "ghi-", "jkl" }, { "abcdefghijkl" } },
    { "split before an indented line", { "which incor-", "       porates" },
        { "which incorporates" } },
    { "dash before an indented line in a text of such dashes",
        WithSingleHyphenDashes({ "shall be-", "    drunk to bed." }),
        WithSingleHyphenDashes({ "shall be-", "    drunk to bed." }) },
    { "dash before an empty line", { "and said,--", "", "Mr. Darcy" },
        { "and said,--", "", "Mr. Darcy" } },
    { "two hyphens before a line at the margin", { "for money--", "and more" },
        { "for money--", "and more" } },
    { "Russian particles", { "\xEA\xF2\xEE-\xF2\xEE \xF7\xF2\xEE-", "\xED\xE8\xE1\xF3\xE4\xFC, \xEA\xF2\xEE-", "\xF2\xEE" },
        { "\xEA\xF2\xEE-\xF2\xEE \xF7\xF2\xEE-\xED\xE8\xE1\xF3\xE4\xFC, \xEA\xF2\xEE-\xF2\xEE" } },
    { "Russian word split before a particle-like start", { "\xF1\xEB\xEE\xE2\xEE-", "\xF2\xEE\xF0\xE3" },
        { "\xF1\xEB\xEE\xE2\xEE\xF2\xEE\xF0\xE3" } },
    { "last line", { "text", "ending-" }, { "text", "ending-" } },
};

TEST(RemoveDashes, JoinsHyphenatedLines)
{
    for (const auto& c : kDashCases) {
        SCOPED_TRACE(c.Name);
        TConversion conversion(MakeLines(c.Lines));
        ASSERT_TRUE(RemoveDashes(conversion.State, conversion.Lines));
        EXPECT_EQ(conversion.Lines.Lines(), c.Joined);
    }
}

TEST(RemoveDashes, MovesTheOnlineLibraryBlockIntoAdditionalInfo)
{
    TBookObject book;
    TConversion conversion(
        MakeLines({ "Title", "-----", "OCR: Someone", "Origin: Somewhere", "-----", "Text" }),
        nullptr, &book);
    // Set by hand, since DetectTextSource is not called here and the text has no marks.
    conversion.State.TextSource = tsOnlineLibrary;
    ASSERT_TRUE(RemoveDashes(conversion.State, conversion.Lines));
    // Both rules go together with the lines between them. Each line moved is stored with a line
    // break in front, so the value begins with one.
    EXPECT_EQ(conversion.Lines.Lines(), (std::vector<std::string> { "Title", "Text" }));
    EXPECT_EQ(Info(book, "Additional Info"), "\r\nOCR: Someone\r\nOrigin: Somewhere");
}

TEST(RemoveDashes, StopsWhenCancelled)
{
    TRecordingJob job;
    job.CancelInStep = "Removing dashes";
    job.CancelAtPosition = 1;
    TConversion conversion(MakeLines({ "abcdef-", "ghi", "jkl", "mno" }), &job);
    EXPECT_FALSE(RemoveDashes(conversion.State, conversion.Lines));
    // The join made before the cancellation is kept and the lines after it are untouched: a
    // cancelled step leaves the list partly processed, not restored.
    EXPECT_EQ(conversion.Lines.Lines(), (std::vector<std::string> { "abcdefghi", "jkl", "mno" }));
}

TEST(EscapeAngleBrackets, WritesEntitiesForBrackets)
{
    TConversion conversion(MakeLines({ "a<b>", "none", "<<" }));
    ASSERT_TRUE(EscapeAngleBrackets(conversion.State, conversion.Lines));
    EXPECT_EQ(
        conversion.Lines.Lines(), (std::vector<std::string> { "a&lt;b&gt;", "none", "&lt;&lt;" }));
}

TEST(RemoveLibraryMarkers, TakesAuthorAndTitleAndDropsTheMarks)
{
    TBookObject book;
    TConversion conversion(
        MakeLines({ "\x14Writer. Collected Poems\x15", "a<b>", "\x14Part\x15 and \x14more\x15",
            Repeat('=', 19), "==================" }),
        nullptr, &book);
    ASSERT_TRUE(RemoveLibraryMarkers(conversion.State, conversion.Lines));
    // The author is the part before the stop and the title the rest, with its leading blank kept.
    // Angle brackets are not escaped on this path, and of the two rows of equal signs only the one
    // of 19 becomes a rule.
    EXPECT_EQ(conversion.Lines.Lines(),
        (std::vector<std::string> {
            "Writer. Collected Poems", "a<b>", "Part and more", "<HR>", "==================" }));
    EXPECT_EQ(conversion.State.MarkedLines.Lines(), (std::vector<std::string> { "0", "2", "2" }));
    EXPECT_EQ(Info(book, "Author"), "Writer");
    EXPECT_EQ(Info(book, "Title"), " Collected Poems");
    EXPECT_EQ(Info(book, "Source Name"), kOnlineLibraryLabel);
}

TEST(RemoveLibraryMarkers, SetsNothingWithoutAStopInTheMarks)
{
    TBookObject book;
    // The literal is split because C is a hexadecimal digit: written in one piece, the escape
    // would read on as \x14C.
    TConversion conversion(MakeLines({ "\x14"
                                       "Collected Poems\x15" }),
        nullptr, &book);
    ASSERT_TRUE(RemoveLibraryMarkers(conversion.State, conversion.Lines));
    EXPECT_EQ(Info(book, "Author"), "");
    EXPECT_EQ(Info(book, "Title"), "");
    EXPECT_EQ(Info(book, "Source Name"), "");
}

TEST(MakeParagraphIndex, ListsTheLinesThatOpenParagraphs)
{
    const TStringList lines = MakeLines({ "<P id=\"par1\" class=\"pnorm\">a", "<HR>", "plain",
        "<VPAGE id=\"page2\"><P id=\"par2\" class=\"ptitl\">", "x<P id=\"par3\"", "<P id" });
    // The list comes in with an old entry, which must be gone afterwards.
    TStringList parFirstLine = MakeLines({ "stale" });
    TConversion conversion(TStringList {});
    ASSERT_TRUE(MakeParagraphIndex(conversion.State, lines, parFirstLine));
    EXPECT_EQ(parFirstLine.Lines(), (std::vector<std::string> { "0", "3", "5" }));
}

TEST(MakePageIndex, RecordsTheFirstAndLastLineOfEachPage)
{
    TConversion conversion(TStringList {});
    TOptionsList first;
    TOptionsList last;
    ASSERT_TRUE(MakePageIndex(conversion.State,
        MakeLines({ "<VPAGE id=\"page1\">", "a", "b", "<VPAGE id=\"page2\"><P", "c", "d" }), first,
        last));
    // Page 1 ends on the line before the next page tag and the last page on the last line of the
    // text. Keys are page numbers, values are line indexes from 0.
    EXPECT_EQ(first.Lines(), (std::vector<std::string> { "1=0", "2=3" }));
    EXPECT_EQ(last.Lines(), (std::vector<std::string> { "1=2", "2=5" }));

    // The same lists are passed again, so results of the previous text must be cleared. Without a
    // page tag no first line is recorded, and the last line is filed under page 0.
    ASSERT_TRUE(MakePageIndex(conversion.State, MakeLines({ "a", "b", "c" }), first, last));
    EXPECT_TRUE(first.Empty());
    EXPECT_EQ(last.Lines(), (std::vector<std::string> { "0=2" }));
}

TEST(ConvertTextToBook, WideTextBecomesOneParagraphPerLine)
{
    // An average length of 100 is above the fixed-width limit, so each line is taken for a whole
    // paragraph.
    const std::vector<std::string> text = ProseLines(5, 100);
    TConversion conversion(MakeLines(text));
    ASSERT_TRUE(conversion.Run());
    ASSERT_EQ(conversion.Lines.Count(), 5);
    EXPECT_EQ(conversion.Lines[4], "<P id=\"par5\" class=\"pnorm\">" + text[4]);
    EXPECT_EQ(
        conversion.ParFirstLine.Lines(), (std::vector<std::string> { "0", "1", "2", "3", "4" }));
    EXPECT_EQ(conversion.PageFirstLine.Lines(), (std::vector<std::string> { "1=0" }));
    EXPECT_EQ(conversion.PageLastLine.Lines(), (std::vector<std::string> { "1=4" }));
    ASSERT_EQ(conversion.Contents().size(), 1u);
    EXPECT_EQ(conversion.Contents()[0].second, 1);
    EXPECT_EQ(conversion.EncodingInfo.GetValue("Encoding"), "Windows-1252");
}

// The page tag that the empty-delimited formatter writes before a line stands on a line of its
// own in the body, and the indexes count it.
TEST(ConvertTextToBook, EmptyDelimitedTextGetsPagesContentsAndIndexes)
{
    TConversion conversion(MakeLines(EmptyDelimitedText()));
    ASSERT_TRUE(conversion.Run());
    const TStringList& body = conversion.Lines;
    EXPECT_EQ(body[0], "<VPAGE id=\"page1\">");
    EXPECT_EQ(body[1], "<P id=\"par1\" class=\"ptitl\">CHAPTER ONE");
    // One line more than the source, for the page tag at the top.
    EXPECT_EQ(body.Count(), static_cast<int>(EmptyDelimitedText().size()) + 1);
    EXPECT_EQ(conversion.PageFirstLine.Lines(), (std::vector<std::string> { "1=0" }));
    EXPECT_EQ(conversion.PageLastLine.Lines(),
        (std::vector<std::string> { "1=" + std::to_string(body.Count() - 1) }));
    ASSERT_EQ(conversion.ParFirstLine.Count(), 21);
    EXPECT_EQ(conversion.ParFirstLine[0], "1");
    EXPECT_EQ(conversion.ParFirstLine[1], "3");
    EXPECT_EQ(conversion.Contents().size(), 2u);
}

TEST(ConvertTextToBook, OnlineLibraryTextKeepsBracketsAndTakesTitlesFromMarks)
{
    TBookObject book;
    TConversion conversion(MakeLines(OnlineLibraryText()), nullptr, &book);
    ASSERT_TRUE(conversion.Run());
    // Here the page tag and the paragraph tag share a line, unlike in the empty-delimited text, so
    // the two start tags are compared as one prefix.
    EXPECT_EQ(
        conversion.Lines[0].rfind("<VPAGE id=\"page1\"><P id=\"par1\" class=\"ptitl\">", 0), 0u);
    EXPECT_NE(conversion.Lines[2].find("<ich>"), std::string::npos);
    EXPECT_EQ(Info(book, "Author"), "Writer");
    // The marked title is the single contents entry. Its caption carries the converter's markup
    // and a line break, and it leads to paragraph 1.
    EXPECT_EQ(conversion.Contents(),
        (std::vector<std::pair<std::string, int>> {
            { "<b><center>Writer. Collected Poems\r\n</center></b>", 1 } }));
}

// Every step started reports to the job; the overall figure of the first step runs from 12 to 25.
TEST(ConvertTextToBook, ReportsItsStepsToTheJob)
{
    TRecordingJob job;
    // A flag left over from an earlier run must not stop the new one: Run has to clear it, or the
    // first step would end the conversion.
    job.Cancelled = true;
    TConversion conversion(MakeLines(EmptyDelimitedText()), &job);
    ASSERT_TRUE(conversion.Run());
    EXPECT_EQ(job.Steps,
        (std::vector<std::string> { "Calculating the text statistics", "Removing dashes",
            "Removing unwanted characters", "Examining character set",
            "Formatting an empty-delimited text", "Making a paragraph index",
            "Making a page index" }));
    // With eight steps one step is worth 12.5 percent, which gives the 12 and 25 below as one and
    // two eighths rounded down. The count is higher than the seven steps that report.
    EXPECT_EQ(job.StepCount, 8);
    EXPECT_EQ(job.Shown, 1);
    EXPECT_EQ(job.Hidden, 1);
    // The statistics step samples all 82 lines: positions 0 to 82.
    ASSERT_GT(job.Figures.size(), 83u);
    EXPECT_EQ(job.Figures[0], (std::pair<int, int>(0, 12)));
    EXPECT_EQ(job.Figures[82], (std::pair<int, int>(100, 25)));
    // Index 83 is the first report of the second step, which takes over at the figure where the
    // first one stopped.
    EXPECT_EQ(job.Figures[83].second, 25);
}

// A cancelled step ends the conversion with that step's message.
struct TFailureCase {
    const char* Step;
    // A function and not a finished text, so that the loop builds the text of a row when its turn
    // comes.
    std::vector<std::string> (*Text)();
    const char* Message;
};

std::vector<std::string> WideText() { return ProseLines(50, 100); }

// The text decides which formatter runs, and therefore which step can be cancelled at all.
// "Removing unwanted characters" appears twice because the step has one message for ordinary texts
// and another for library texts.
const TFailureCase kFailureCases[] = {
    { "Calculating the text statistics", EmptyDelimitedText, "Cannot obtain text statistics" },
    { "Removing dashes", EmptyDelimitedText, "Error removing dashes" },
    { "Removing unwanted characters", EmptyDelimitedText, "Cannot remove tags" },
    { "Removing unwanted characters", OnlineLibraryText, "Cannot remove Tarvik's tags" },
    { "Formatting an empty-delimited text", EmptyDelimitedText,
        "Error converting an empty delimited text" },
    { "Formatting an indent-delimited text", IndentDelimitedText,
        "Error converting an indent delimited text" },
    { "Formatting a plain text file", WideText, "Error converting a plain text file" },
    { "Making a paragraph index", EmptyDelimitedText, "Error creating paragraph index" },
    { "Making a page index", EmptyDelimitedText, "Error creating page index" },
};

TEST(ConvertTextToBook, CancellationEndsWithTheMessageOfTheRunningStep)
{
    for (const auto& c : kFailureCases) {
        SCOPED_TRACE(c.Message);
        TRecordingJob job;
        job.CancelInStep = c.Step;
        job.CancelAtPosition = 1;
        TConversion conversion(MakeLines(c.Text()), &job);
        EXPECT_FALSE(conversion.Run());
        EXPECT_EQ(conversion.ErrorText, c.Message);
        // No step may start after the cancelled one.
        EXPECT_EQ(job.Steps.back(), c.Step);
        EXPECT_EQ(job.Hidden, 1);
        // The flag is on during a run, so that the statistics step is reported, and must be off
        // again on failure too; progress must likewise be hidden once.
        EXPECT_FALSE(conversion.State.ShowStatisticsStep);
    }
}

TEST(ConvertTextToBook, HeaderThatRunsOutIsAnUnspecifiedError)
{
    TRecordingJob job;
    TConversion conversion(
        MakeLines({ "Project Gutenberg", "*Welcome To Texts", "", "", "Title: T" }), &job);
    EXPECT_FALSE(conversion.Run());
    EXPECT_EQ(conversion.ErrorText, "Unspecified Error");
    EXPECT_EQ(job.Hidden, 1);
}

// The Gutenberg books of the corpus keep their title and author and lose the licence.
struct TCorpusBookCase {
    const char* File;
    bool Utf8;
    const char* Title;
    const char* Author;
};

const TCorpusBookCase kCorpusBooks[] = {
    { "pg2701-moby-dick.txt", true, "Moby Dick; Or, The Whale", "Herman Melville" },
    { "pg84-frankenstein.cp1252.txt", false, "Frankenstein; Or, The Modern Prometheus",
        "Mary Wollstonecraft Shelley" },
    { "pg100-complete-shakespeare-2018.txt", true, "The Complete Works of William Shakespeare",
        "William Shakespeare" },
    { "pg64317-great-gatsby.cp1252.txt", false, "The Great Gatsby", "F. Scott Fitzgerald" },
};

TEST(ConvertTextToBook, GutenbergBooksKeepTitleAndAuthorAndLoseTheLicence)
{
    for (const auto& c : kCorpusBooks) {
        SCOPED_TRACE(c.File);
        std::string text = ReadWholeFile(CorpusPath(std::string("gutenberg/") + c.File));
        // The first three bytes are the UTF-8 byte-order mark; they are cut off before the text is
        // recoded to Windows-1252.
        if (c.Utf8)
            text = FromUtf8(text.substr(3), TCodePage::cp1252);
        TStringList lines;
        lines.SetText(text);
        TBookObject book;
        TConversion conversion(lines, nullptr, &book);
        ASSERT_TRUE(conversion.Run()) << conversion.ErrorText;
        EXPECT_EQ(Info(book, "Title"), c.Title);
        EXPECT_EQ(Info(book, "Author"), c.Author);
        EXPECT_EQ(Info(book, "Source Name"), "Project Gutenberg");
        for (const auto& line : conversion.Lines.Lines()) {
            // ASSERT ends the test at the first leftover line and prints it. Otherwise a licence
            // left in place could report a failure for many lines of a long book.
            ASSERT_EQ(line.find("PROJECT GUTENBERG EBOOK"), std::string::npos) << line;
            ASSERT_EQ(line.find("General Terms of Use"), std::string::npos) << line;
        }
    }
}
