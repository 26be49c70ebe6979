/*
 * Checks how the code page of a text is guessed from its letters and how its bytes are then turned
 * into Windows-1251. Small byte strings pin down where the two guessing rules, DetectEncoding and
 * DetectCharset, agree and where they part, and mostly empty lists show which lines they look at.
 * A recording job captures the progress DetectCharset reports. The last tests run the same
 * functions over corpus books, where the expected answer comes from the file name or from a second
 * copy of the text.
 */
#include "common/unitAnsi.h"
#include "common/unitStringList.h"
#include "text/unitEncodings.h"
#include "text/unitJobInfo.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Adds one entry per element, empty strings included, so an index in a test's vector is also the
// index in the list.
TStringList MakeList(const std::vector<std::string>& Lines)
{
    TStringList List;
    for (const auto& Line : Lines)
        List.Add(Line);
    return List;
}

TStringList LoadLines(const std::string& Path)
{
    TStringList List;
    List.LoadFromFile(Path);
    return List;
}

// Keeps the Position of each progress call in order, so a test can see skipped, repeated or late
// steps that the final Position alone would hide.
class TRecordingJob : public TJobInfo {
public:
    std::vector<int> Positions;

protected:
    void ProgressChanged(int, int) override { Positions.push_back(Position); }
};

} // namespace

// Both rules on small texts: the counters and the order in which the rules look at them.
struct TDetectCase {
    const char* name;
    std::vector<std::string> lines;
    // What DetectEncoding must answer; the next field is the answer of DetectCharset for the same
    // lines.
    TTextEncoding import;
    TTextEncoding converter;
};

// The counts decide each row. In "ab\xA0\xA1" Latin and cp866 both have 2, which DetectEncoding
// gives to cp866 while DetectCharset falls back to Windows-1251. In the row beginning with 0xEF
// all 6 bytes count for Windows-1251 but only the 4 within 0xE0..0xEF for cp866. With "abcdefgh"
// Latin leads KOI8-R by 8 to 3; with "abc" they tie at 3, and the two rules part again.
const TDetectCase kDetectCases[] = {
    { "empty list counts nothing", {}, encWin1251, encWin1251 },
    { "ASCII capitals and digits count nothing", { "CHAPTER 12", "THE END 1999" }, encWin1251,
        encWin1251 },
    { "Latin lower case", { "the quick brown fox" }, encLatin, encLatin },
    { "Windows-1251 capitals outnumbering lower case look like KOI8-R",
        { "\xC3\xCB\xC0\xC2\xC0 I. \xD1\xC5\xD0\xC6\xC0\xCD\xD2 \xc3\xc2\xc0\xd0\xc4\xc8\xc8.",
            "\xcf\xee\xf1\xeb\xe5" },
        encKOI8R, encKOI8R },
    { "Latin and cp866 tie: import takes cp866, converter falls back", { "ab\xA0\xA1" }, encCP866,
        encWin1251 },
    { "cp866 lower-case letters from both ranges", { "\xAF\xE0\xA8\xA2\xA5\xE2" }, encCP866,
        encCP866 },
    // 0xE0..0xEF counts for both cp866 and Windows-1251, so a tie between them is no cp866 win.
    { "bytes counted twice tie cp866 with Windows-1251", { "\xE0\xE1\xE2" }, encWin1251,
        encWin1251 },
    { "Windows-1251 lower case beyond the cp866 range", { "\xEF\xF0\xE8\xE2\xE5\xF2" }, encWin1251,
        encWin1251 },
    // KOI8-R needs only to beat Windows-1251 in the import rule, all three in the converter's.
    { "KOI8-R beating Windows-1251 but not Latin", { "abcdefgh \xC0\xC1\xC2" }, encLatin,
        encLatin },
    { "KOI8-R tied with Latin", { "abc\xC0\xC1\xC2" }, encKOI8R, encWin1251 },
};

TEST(DetectEncoding, FollowsTheLetterCountsOfBothRules)
{
    for (const auto& c : kDetectCases) {
        SCOPED_TRACE(c.name);
        const TStringList Lines = MakeList(c.lines);
        EXPECT_EQ(DetectEncoding(Lines), c.import);
        EXPECT_EQ(DetectCharset(Lines), c.converter);
    }
}

// Which lines are sampled: one Latin letter on the line under test, Windows-1251 letters on a
// decoy line just outside the sample, every other line empty. Latin wins only when the line under
// test is counted and the decoy is not.
struct TSampleCase {
    const char* name;
    int count;
    int latinLine;
    // Index of the line holding the Windows-1251 letters, or -1 for no such line.
    int decoyLine;
    TTextEncoding expected;
};

const TSampleCase kSampleCases[] = {
    { "short text: the last line is sampled", 3, 2, -1, encLatin },
    { "201 lines: every line is sampled", 201, 200, -1, encLatin },
    { "202 lines: line 201 is left out", 202, 0, 201, encLatin },
    { "510 lines: sampled from line 0", 510, 0, -1, encLatin },
    { "510 lines: the sample ends at line 200", 510, 200, 201, encLatin },
    { "510 lines: line 300 is not sampled", 510, 300, -1, encWin1251 },
    { "511 lines: line 0 is not sampled", 511, 0, -1, encWin1251 },
    { "511 lines: the sample starts at line 300", 511, 300, 299, encLatin },
    { "511 lines: the sample ends at line 500", 511, 500, 501, encLatin },
};

TEST(DetectEncoding, SamplesAtMost201LinesFromLine300OfLongTexts)
{
    for (const auto& c : kSampleCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> Lines(static_cast<size_t>(c.count));
        Lines[static_cast<size_t>(c.latinLine)] = "a";
        // Four letters against one, so a sampled decoy would outvote the Latin line. The bytes lie
        // above 0xEF to keep them from counting for cp866 as well.
        if (c.decoyLine >= 0)
            Lines[static_cast<size_t>(c.decoyLine)] = "\xF0\xF1\xF2\xF3";
        const TStringList List = MakeList(Lines);
        EXPECT_EQ(DetectEncoding(List), c.expected);
        EXPECT_EQ(DetectCharset(List), c.expected);
    }
}

TEST(DetectCharset, ReportsOneStepPositionPerSampledLine)
{
    struct TJobCase {
        const char* name;
        int count;
        int maxPosition;
        int positions;
    };
    const TJobCase kJobCases[] = {
        { "empty list", 0, -1, 0 },
        { "short text", 5, 4, 5 },
        { "long text sampled from line 300", 600, 200, 201 },
    };
    for (const auto& c : kJobCases) {
        SCOPED_TRACE(c.name);
        TRecordingJob Job;
        const TStringList List = MakeList(std::vector<std::string>(static_cast<size_t>(c.count)));
        DetectCharset(List, &Job);
        EXPECT_EQ(Job.StepName, "Examining character set");
        EXPECT_EQ(Job.StepIndex, 1);
        EXPECT_EQ(Job.MaxPosition, c.maxPosition);
        // Must stop the test on a mismatch, because the loop below indexes Positions up to the
        // expected count.
        ASSERT_EQ(static_cast<int>(Job.Positions.size()), c.positions);
        for (int i = 0; i < c.positions; ++i)
            EXPECT_EQ(Job.Positions[static_cast<size_t>(i)], i);
    }
}

TEST(ConvertString, LeavesAsciiAndTheWindowsCodePagesAlone)
{
    // The first 14 characters are ASCII, two control codes among them; the last four are bytes
    // above 0x7F, whose meaning depends on the code page.
    const std::string Mixed = std::string("Text 1-2 <p>\x01\x7F") + "\xC0\xE0\xFF\xA0";
    for (TTextEncoding Encoding : { encLatin, encWin1251 }) {
        std::string S = Mixed;
        ConvertString(Encoding, S);
        EXPECT_EQ(S, Mixed);
    }
    for (TTextEncoding Encoding : { encCP866, encKOI8R }) {
        std::string S = Mixed;
        ConvertString(Encoding, S);
        // For these two code pages just the 14 ASCII characters must survive. The four high bytes
        // may change, but one byte must still give one byte, so the length stays 18.
        EXPECT_EQ(S.substr(0, 14), Mixed.substr(0, 14));
        EXPECT_EQ(S.size(), Mixed.size());
    }
}

TEST(ConvertLines, ConvertsEveryLineInPlace)
{
    // 0xF0 is the letter Ё in cp866 and becomes 0xA8, away from the main alphabet in both pages,
    // so a fixed offset for all letters would fail here. The empty line must stay, or the later
    // indexes would shift.
    TStringList Lines = MakeList({ "\xF0\xE3\xAE", "", "abc \xAF" });
    ConvertLines(encCP866, Lines);
    ASSERT_EQ(Lines.Count(), 3);
    EXPECT_EQ(Lines[0], "\xA8\xF3\xEE");
    EXPECT_EQ(Lines[1], "");
    EXPECT_EQ(Lines[2], "abc \xEF");
}

TEST(CharsetName, SpellsTheNamesTheConverterWrites)
{
    EXPECT_EQ(CharsetName(encLatin), "Windows-1252");
    EXPECT_EQ(CharsetName(encWin1251), "Windows-1251");
    EXPECT_EQ(CharsetName(encCP866), "cp866");
    EXPECT_EQ(CharsetName(encKOI8R), "koi8-r");
}

// Real texts: every Russian text in its three single-byte copies and the Windows-1252 books.
TEST(DetectEncoding, RecognisesTheCodePagesOfTheCorpus)
{
    const char* const kTexts[] = { "anyuta", "boris-godunov", "evgeniy-onegin",
        "geroy-nashego-vremeni", "kapitanskaya-dochka", "voina-i-mir-tom1" };
    // The suffix is part of the file name and fixes the expected answer: "anyuta" with "koi8r"
    // loads russian/anyuta.koi8r.txt and must give encKOI8R from both rules.
    const struct {
        const char* suffix;
        TTextEncoding encoding;
    } kCopies[] = { { "cp1251", encWin1251 }, { "koi8r", encKOI8R }, { "cp866", encCP866 } };
    for (const char* Text : kTexts) {
        for (const auto& Copy : kCopies) {
            const std::string Name = std::string("russian/") + Text + "." + Copy.suffix + ".txt";
            SCOPED_TRACE(Name);
            const TStringList Lines = LoadLines(CorpusPath(Name));
            EXPECT_EQ(DetectEncoding(Lines), Copy.encoding);
            EXPECT_EQ(DetectCharset(Lines), Copy.encoding);
        }
    }
    for (const char* Name :
        { "gutenberg/pg84-frankenstein.cp1252.txt", "gutenberg/pg64317-great-gatsby.cp1252.txt" }) {
        SCOPED_TRACE(Name);
        const TStringList Lines = LoadLines(CorpusPath(Name));
        EXPECT_EQ(DetectEncoding(Lines), encLatin);
        EXPECT_EQ(DetectCharset(Lines), encLatin);
    }
}

// This text uses only letters every code page has, so its copies convert to the same bytes.
TEST(ConvertLines, TurnsKoi8rAndCp866CopiesIntoTheWindows1251Copy)
{
    const TStringList Expected = LoadLines(CorpusPath("russian/geroy-nashego-vremeni.cp1251.txt"));
    const struct {
        const char* name;
        TTextEncoding encoding;
    } kCopies[] = { { "russian/geroy-nashego-vremeni.koi8r.txt", encKOI8R },
        { "russian/geroy-nashego-vremeni.cp866.txt", encCP866 } };
    for (const auto& Copy : kCopies) {
        SCOPED_TRACE(Copy.name);
        // A fresh list for each copy, since ConvertLines overwrites the lines it is given.
        TStringList Lines = LoadLines(CorpusPath(Copy.name));
        ConvertLines(Copy.encoding, Lines);
        // Compares line by line in order, so a lost or added line fails as well as a wrong byte.
        // Comparing inside EXPECT_TRUE keeps the book's text out of the failure message.
        EXPECT_TRUE(Lines.Lines() == Expected.Lines());
    }
}
