#include "common/unitAnsi.h"
#include "text/unitParagraphFormat.h"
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
    // The complete works: sonnets and scenes a few hundred characters apart, where a title near
    // a page start replaces the last contents entry; measured, not held to the figure.
    bool ManyShortSections;
};

const THeadingCase kHeadingCases[] = {
    { "Moby Dick", "pg2701-moby-dick.txt", true, R"(CHAPTER \d+\. .*|Epilogue)",
        "CHAPTER 1. Loomings.", 2, nullptr, 136, false },
    { "Pride and Prejudice", "pg1342-pride-and-prejudice.txt", true,
        R"((CHAPTER|Chapter) [IVXLC]+\.?\]?)", "Chapter I.]", 1, nullptr, 61, false },
    { "War and Peace", "pg2600-war-and-peace.txt", true,
        R"(BOOK [A-Z]+: .*|CHAPTER [IVXLC]+|FIRST EPILOGUE.*|SECOND EPILOGUE)",
        "BOOK ONE: 1805", 1, nullptr, 382, false },
    { "Hamlet", "pg27761-hamlet.txt", true, R"(ACT [IVX]+\.|SCENE [IVX]+\.--.*)", "ACT I.", 1,
        nullptr, 19, false },
    { "The Importance of Being Earnest", "pg844-importance-of-being-earnest.txt", true,
        R"((FIRST|SECOND|THIRD) ACT)", "FIRST ACT", 1, nullptr, 3, false },
    { "The Divine Comedy", "pg8800-divine-comedy-cary.txt", true,
        R"(HELL|PURGATORY|PARADISE|CANTO [IVXLC]+)", "HELL", 1, nullptr, 103, false },
    { "The Great Gatsby", "pg64317-great-gatsby.cp1252.txt", false, R"( {10,}[IVX]+)", "I", 1,
        nullptr, 9, false },
    { "Frankenstein", "pg84-frankenstein.cp1252.txt", false, R"((Letter|Chapter) \d+)",
        "Letter 1", 2, nullptr, 28, false },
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
    int headings = 0;
    int inContents = 0;
    for (const auto& c : kHeadingCases) {
        SCOPED_TRACE(c.Name);
        const THeadingTally tally = TallyHeadings(c);
        EXPECT_EQ(tally.Headings, c.Headings);
        std::cout << c.Name << ": " << tally.InContents << " of " << tally.Headings
                  << " headings in the contents\n";
        if (!c.ManyShortSections) {
            headings += tally.Headings;
            inContents += tally.InContents;
        }
    }
    std::cout << "Single works: " << inContents << " of " << headings << " headings\n";
    EXPECT_GE(inContents * 10, headings * 9);
}
