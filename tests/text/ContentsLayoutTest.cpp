// The contents of books in the common layouts: generated texts of each layout and real books,
// imported as a person imports them, measured in one table of chapters found and entries that
// are not chapters.
#include "text/unitImportFromArc.h"
#include "text/unitTextConverter.h"

#include "ImportTestSupport.h"
#include "LayoutTexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// One row of the table. Layout, CodePage and Utf8 shape a generated text; for a row with a corpus
// file Measure reads none of the three and goes by the file and the heading pattern.
struct TLayoutCase {
    const char* Name;
    // A corpus file, or null for a generated text of Layout.
    const char* CorpusFile;
    TLayout Layout;
    TCodePage CodePage;
    bool Utf8;
    // The heading lines, matched against a body line without its tags and trailing blanks.
    const char* Heading;
    // Headings count from the Occurrence-th line that reads BodyStart (the book's own contents
    // list comes before it); 0 counts from the start.
    const char* BodyStart;
    // The line that completes the count is itself tested as a heading. Moby-Dick has 2: the first
    // "CHAPTER 1. Loomings." is passed over, the second ends the wait and already counts as a
    // chapter.
    int Occurrence;
    // The book's heading lines, as counted by hand; a generated text knows its own.
    int Chapters;
    // The goals of single books, 0 where none: at most this many entries, exactly this many
    // chapters found, more than this many paragraphs.
    int MaxEntries;
    int ExactFound;
    int MoreParagraphsThan;
};

// Russian patterns in Windows-1251: "Глава", "Часть", and capitals.
#define GLAVA "\xC3\xEB\xE0\xE2\xE0"
#define CHAST "\xD7\xE0\xF1\xF2\xFC"

// Generated rows carry -1 chapters, which Measure replaces with the number of headings the
// generator reports. The KOI8-R rows use the same Windows-1251 pattern as their twins, so they
// match only if the import has recoded the text. A pattern must fit the whole line, hence the " *"
// or " {10,}" where headings are indented.
const TLayoutCase kLayoutCases[] = {
    { "blank lines, \"Chapter One\"", nullptr, TLayout::BlankLines, TCodePage::cp1252, false,
        "Chapter \\w+", "", 0, -1, 0, 0, 0 },
    { "the same in UTF-8 with typographic quotes", nullptr, TLayout::BlankLinesTypographicQuotes,
        TCodePage::cp1252, true, "Chapter \\w+", "", 0, -1, 0, 0, 0 },
    { "one paragraph per line", nullptr, TLayout::OneParagraphPerLine, TCodePage::cp1252, false,
        "Chapter \\w+", "", 0, -1, 0, 0, 0 },
    { "indents only, centred \"CHAPTER I\"", nullptr, TLayout::IndentCentredHeadings,
        TCodePage::cp1252, false, " *CHAPTER [IVXL]+", "", 0, -1, 0, 0, 0 },
    { "indents only, flush-left \"CHAPTER I\"", nullptr, TLayout::IndentFlushHeadings,
        TCodePage::cp1252, false, "CHAPTER [IVXL]+", "", 0, -1, 0, 0, 0 },
    { "scene breaks \"* * *\" and \"-----\"", nullptr, TLayout::SceneBreaks, TCodePage::cp1252,
        false, " *Chapter \\w+", "", 0, -1, 0, 0, 0 },
    { "a play, speakers on their own line and before the speech", nullptr, TLayout::Play,
        TCodePage::cp1252, false, "ACT [IVX]+|SCENE \\d+\\.", "", 0, -1, 0, 0, 0 },
    { "Russian, indents, Windows-1251", nullptr, TLayout::RussianIndented, TCodePage::cp1251,
        false, GLAVA " \\S+", "", 0, -1, 0, 0, 0 },
    { "Russian, indents, KOI8-R", nullptr, TLayout::RussianIndented, TCodePage::koi8r, false,
        GLAVA " \\S+", "", 0, -1, 0, 0, 0 },
    { "Russian, blank lines, Windows-1251", nullptr, TLayout::RussianBlankLines, TCodePage::cp1251,
        false, GLAVA " \\S+", "", 0, -1, 0, 0, 0 },
    { "Russian, blank lines, KOI8-R", nullptr, TLayout::RussianBlankLines, TCodePage::koi8r,
        false, GLAVA " \\S+", "", 0, -1, 0, 0, 0 },
    { "The Great Gatsby", "gutenberg/pg64317-great-gatsby.cp1252.txt", TLayout::BlankLines,
        TCodePage::cp1252, false, " {10,}[IVX]+", "I", 1, 9, 0, 0, 0 },
    { "The Importance of Being Earnest", "gutenberg/pg844-importance-of-being-earnest.txt",
        TLayout::BlankLines, TCodePage::cp1252, false, "(FIRST|SECOND|THIRD) ACT", "FIRST ACT", 1,
        3, 10, 0, 0 },
    { "Eugene Onegin (chapters and stanzas)", "russian/evgeniy-onegin.cp1251.txt",
        TLayout::BlankLines, TCodePage::cp1251, false, GLAVA " \\S+|[IVXL]+(\\. [IVXL]+)*", "", 0, 378, 0, 0, 0 },
    { "War and Peace, volume 1 (Russian)", "russian/voina-i-mir-tom1.cp1251.txt",
        TLayout::BlankLines, TCodePage::cp1251, false, " *(" CHAST " \\S+|[IVXL]+)", "", 0, 68, 0, 68, 0 },
    { "Boris Godunov (scenes)", "russian/boris-godunov.cp1251.txt", TLayout::BlankLines,
        TCodePage::cp1251, false, "[\\xC0-\\xDF\\xA8][\\xC0-\\xDF\\xA8 .]{6,}", "", 0, 11, 0, 0, 500 },
    { "Moby-Dick", "gutenberg/pg2701-moby-dick.txt", TLayout::BlankLines, TCodePage::cp1252, false,
        "CHAPTER \\d+\\. .*|Epilogue", "CHAPTER 1. Loomings.", 2, 136, 0, 0, 0 },
    { "Hamlet", "gutenberg/pg27761-hamlet.txt", TLayout::BlankLines, TCodePage::cp1252, false,
        "ACT [IVX]+\\.|SCENE [IVX]+\\.--.*|Act [IVX]+", "ACT I.", 1, 24, 0, 0, 0 },
};

// Takes one tag off the front per turn, since a page tag can stand before a paragraph tag on the
// same line. Tags further inside the line stay.
std::string WithoutTags(std::string S)
{
    while (S.rfind("<VPAGE", 0) == 0 || S.rfind("<P id", 0) == 0)
        S.erase(0, S.find('>') + 1);
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and Russian
    // letters at the end of a line would be cut off as blanks.
    while (!S.empty() && static_cast<unsigned char>(S.back()) <= 32)
        S.pop_back();
    return S;
}

std::string TrimmedLeft(const std::string& S)
{
    // substr throws when the start lies past the end, so the cut is capped at the length of the
    // line.
    return S.substr(std::min(S.size(), static_cast<size_t>(IndentOf(S))));
}

// The first line of a caption with the converter's markup off.
std::string CaptionLine(std::string Caption)
{
    if (Caption.rfind("<b><center>", 0) == 0)
        Caption.erase(0, 11);
    size_t end = Caption.find("\r\n");
    // A caption may open with empty lines; each turn drops one CR LF pair. When no pair is left,
    // end is npos and the whole rest counts as the line.
    while (end == 0) {
        Caption.erase(0, 2);
        end = Caption.find("\r\n");
    }
    return WithoutTags(Caption.substr(0, end));
}

bool HasLetterOrDigit(const std::string& S)
{
    for (char c : S) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0xC0 up pass as letters: in Windows-1251 that is the Russian alphabet but for
        // the letter at 0xA8 and 0xB8, in Windows-1252 the accented letters.
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0xC0)
            return true;
    }
    return false;
}

// The figures of one text, and in the test also the sums over the table. Found is a part of
// Headings, Junk a part of Titled, and Titled a part of Entries.
struct TMeasure {
    int Headings = 0;
    int Found = 0;
    int Entries = 0;
    int Titled = 0;
    int Junk = 0;
    int EmptyCaptions = 0;
    int Paragraphs = 0;
};

class ContentsLayoutTest : public ::testing::Test {
protected:
    TImportSandbox Sandbox;
    TRecordingImportUi Ui;
    // Declared after Ui because it is built from it: members are constructed in this order and
    // destroyed in reverse, so the scope ends while Ui still exists.
    TImportUiScope UiScope { Ui };

    // Imports the text of a row, then goes over the result twice: over the contents entries to
    // count titles and junk, and over the body lines to count headings and those an entry leads
    // to. A failed import is reported here and gives all zeros, so the remaining rows still run.
    TMeasure Measure(const TLayoutCase& Case)
    {
        std::string path;
        int chapters = Case.Chapters;
        if (Case.CorpusFile != nullptr) {
            path = CorpusPath(Case.CorpusFile);
        } else {
            const TLayoutText text = MakeLayoutText(Case.Layout, Case.CodePage, Case.Utf8);
            path = Sandbox.Source("layout.txt", text.Bytes);
            chapters = static_cast<int>(text.Headings.size());
        }
        std::unique_ptr<TBookObject> book = ImportPlainText(path);
        TMeasure m;
        if (!book) {
            ADD_FAILURE() << "not imported";
            return m;
        }
        TStringList body;
        body.SetText(book->Embeds.GetItem(0)->Data);
        const TOptionsList* names = book->Info.Section("Contents Names");
        const TOptionsList* index = book->Info.Section("Contents Index");
        const TOptionsList* parFirst = book->Info.Section("Paragraph First Line");
        // Body line where each paragraph starts, paragraph p at index p - 1. The binary search
        // below needs the numbers in ascending order.
        std::vector<int> firsts;
        for (int i = 0; i < parFirst->Count(); ++i)
            firsts.push_back(std::stoi(parFirst->GetValueAt(i)));
        m.Paragraphs = static_cast<int>(firsts.size());

        const std::regex heading(Case.Heading);
        std::set<int> targets;
        const std::string opening = names->Count() > 0 ? names->GetValue("0") : std::string();
        m.Entries = names->Count();
        for (int k = 0; k < names->Count(); ++k) {
            const std::string caption = names->GetValue(std::to_string(k));
            targets.insert(index->GetInt(std::to_string(k)));
            // Tested before the opening entry is skipped, so the opening entry must have a
            // readable caption too.
            if (!HasLetterOrDigit(CaptionLine(caption)))
                ++m.EmptyCaptions;
            // The opening entry (twice in a blank-line text) is the book's front, not a title.
            if (k == 0 || (k == 1 && caption == opening) || caption.rfind("<b><center>", 0) != 0)
                continue;
            ++m.Titled;
            if (!std::regex_match(CaptionLine(caption), heading))
                ++m.Junk;
        }

        // A heading is found when its paragraph is an entry, or shares the entry of the heading
        // right under it ("ACT I." over "SCENE I.").
        auto paragraphOfLine = [&](int Line) {
            return static_cast<int>(std::upper_bound(firsts.begin(), firsts.end(), Line) - firsts.begin());
        };
        auto isTitle = [&](int Paragraph) {
            // The range check matters because the caller also asks about the paragraph after the
            // last one.
            return Paragraph >= 1 && Paragraph <= static_cast<int>(firsts.size())
                && body[firsts[static_cast<size_t>(Paragraph - 1)]].find("class=\"ptitl\"") != std::string::npos;
        };
        int seen = 0;
        for (int i = 0; i < body.Count(); ++i) {
            const std::string line = WithoutTags(body[i]);
            if (seen < Case.Occurrence) {
                if (TrimmedLeft(line) == Case.BodyStart)
                    ++seen;
                if (seen < Case.Occurrence)
                    continue;
            }
            if (!std::regex_match(line, heading))
                continue;
            ++m.Headings;
            const int paragraph = paragraphOfLine(i);
            // If "ACT I." is paragraph 5, "SCENE I." paragraph 6 and the contents lead to 6, the
            // act counts as found as long as both are titles.
            if (targets.count(paragraph) > 0 || (isTitle(paragraph) && isTitle(paragraph + 1)
                    && targets.count(paragraph + 1) > 0))
                ++m.Found;
        }
        // Guards the percentages: a pattern that misses headings or matches prose would make Found
        // meaningless.
        EXPECT_EQ(m.Headings, chapters) << "the measure itself";
        return m;
    }
};

TEST_F(ContentsLayoutTest, ChaptersOfEveryLayoutBecomeEntriesAndLittleElseDoes)
{
    TMeasure all;
    std::printf("%-58s %8s %6s %7s %6s %5s %6s\n", "text", "chapters", "found", "entries",
        "titled", "junk", "paras");
    for (const auto& c : kLayoutCases) {
        SCOPED_TRACE(c.Name);
        const TMeasure m = Measure(c);
        std::printf("%-58s %8d %6d %7d %6d %5d %6d\n", c.Name, m.Headings, m.Found, m.Entries,
            m.Titled, m.Junk, m.Paragraphs);
        EXPECT_EQ(m.EmptyCaptions, 0);
        // At most a quarter of the titled entries of one text may be junk: 3 of 12 pass, 3 of 11
        // fail. Multiplying instead of dividing also copes with a text without titled entries.
        EXPECT_LE(m.Junk * 4, m.Titled);
        all.Headings += m.Headings;
        all.Found += m.Found;
        all.Titled += m.Titled;
        all.Junk += m.Junk;
        if (c.MaxEntries > 0) {
            EXPECT_LE(m.Entries, c.MaxEntries);
        }
        if (c.ExactFound > 0) {
            EXPECT_EQ(m.Found, c.ExactFound);
        }
        EXPECT_GT(m.Paragraphs, c.MoreParagraphsThan);
    }
    std::printf("all: %d of %d chapters found (%.1f %%); %d of %d titled entries are junk (%.1f %%)\n",
        all.Found, all.Headings, 100.0 * all.Found / all.Headings, all.Junk, all.Titled,
        100.0 * all.Junk / all.Titled);
    // The sums are held to tighter limits than single texts: 95 of 100 headings found, and one
    // titled entry in ten as junk.
    EXPECT_GE(all.Found * 100, all.Headings * 95);
    EXPECT_LE(all.Junk * 10, all.Titled);
}

} // namespace
