#include "text/unitParagraphFormat.h"

#include "text/unitJobInfo.h"
#include "text/unitTextConverter.h"

#include <climits>
#include <exception>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr double kShortParagraph = 0.75;
constexpr double kEpigraphIndent = 0.5;
constexpr size_t kHeadingMaxLength = 60;
constexpr size_t kTextLineLength = 40;
constexpr size_t kHeadingMaxLines = 2;

const char* const kRuleLines[]
    = { "===================", "-------------------", "*******************" };

// Heading words, lower case; the Russian ones in Windows-1251.
constexpr std::string_view kHeadingWords[] = { "chapter", "book", "part", "volume", "letter", "act",
    "scene", "canto", "stave", "section", "prologue", "epilogue", "preface", "introduction",
    "\xE3\xEB\xE0\xE2\xE0", "\xF7\xE0\xF1\xF2\xFC", "\xF2\xEE\xEC", "\xEA\xED\xE8\xE3\xE0",
    "\xE4\xE5\xE9\xF1\xF2\xE2\xE8\xE5", "\xFF\xE2\xEB\xE5\xED\xE8\xE5", "\xEF\xF0\xEE\xEB\xEE\xE3",
    "\xFD\xEF\xE8\xEB\xEE\xE3", "\xEF\xF0\xE5\xE4\xE8\xF1\xEB\xEE\xE2\xE8\xE5",
    "\xEF\xE5\xF1\xED\xFC" };

// Ordinals and numbers that may follow a heading word, lower case.
constexpr std::string_view kNumberWords[] = { "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "first",
    "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth", "the",
    "last", "\xEF\xE5\xF0\xE2\xE0\xFF", "\xE2\xF2\xEE\xF0\xE0\xFF", "\xF2\xF0\xE5\xF2\xFC\xFF",
    "\xF7\xE5\xF2\xE2\xE5\xF0\xF2\xE0\xFF", "\xF7\xE5\xF2\xE2\xB8\xF0\xF2\xE0\xFF",
    "\xEF\xFF\xF2\xE0\xFF", "\xF8\xE5\xF1\xF2\xE0\xFF", "\xF1\xE5\xE4\xFC\xEC\xE0\xFF",
    "\xE2\xEE\xF1\xFC\xEC\xE0\xFF", "\xE4\xE5\xE2\xFF\xF2\xE0\xFF", "\xE4\xE5\xF1\xFF\xF2\xE0\xFF",
    "\xEF\xE5\xF0\xE2\xFB\xE9", "\xE2\xF2\xEE\xF0\xEE\xE9", "\xF2\xF0\xE5\xF2\xE8\xE9",
    "\xEF\xE5\xF0\xE2\xEE\xE5", "\xE2\xF2\xEE\xF0\xEE\xE5", "\xF2\xF0\xE5\xF2\xFC\xE5" };

bool IsRuleLine(const std::string& S)
{
    for (const char* rule : kRuleLines)
        if (S.find(rule) != std::string::npos)
            return true;
    return false;
}

// Lower case in ASCII and in Windows-1251, whatever the user's code page: the heading words
// are compared in those letters.
char LowerHeadingChar(char C)
{
    const auto b = static_cast<unsigned char>(C);
    if (b >= 'A' && b <= 'Z')
        return static_cast<char>(b + 32);
    if (b >= 0xC0 && b <= 0xDF)
        return static_cast<char>(b + 32);
    if (b == 0xA8)
        return static_cast<char>(0xB8);
    return C;
}

bool IsWordChar(char C)
{
    const auto b = static_cast<unsigned char>(C);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0xC0 || b == 0xA8 || b == 0xB8;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

bool IsRomanNumeral(std::string_view S, bool AnyCase)
{
    if (S.empty())
        return false;
    for (char c : S) {
        const char u = AnyCase ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c) : c;
        if (u != 'I' && u != 'V' && u != 'X' && u != 'L' && u != 'C')
            return false;
    }
    return true;
}

std::string Lowered(std::string_view S)
{
    std::string result(S);
    for (char& c : result)
        c = LowerHeadingChar(c);
    return result;
}

// What a heading word may be followed by: a number, a Roman numeral or a number word.
bool StartsWithOrdinal(std::string_view S)
{
    if (S.empty())
        return false;
    if (IsDigit(S[0]))
        return true;
    size_t n = 0;
    while (n < S.size() && IsWordChar(S[n]))
        ++n;
    const std::string_view word = S.substr(0, n);
    const bool upper = IsRomanNumeral(word, false);
    const std::string lower = Lowered(word);
    if (upper || (lower == word && IsRomanNumeral(word, true)))
        return true;
    for (const std::string_view w : kNumberWords)
        if (lower == w)
            return true;
    return false;
}

// The working state of a fixed-width formatter run.
struct TFormatRun {
    TConversionState& State;
    TStringList& Lines;
    bool Preformatted;
    int MaxLen = 0;
    int Indent2 = INT_MAX;
    std::vector<std::string> Par;
    // Index in the text of Par's first line.
    int ParFirst = 0;
    int ParStart = 0;
    int ParNo = 0;
    int PageNo = 0;
    long long CharsInPage = 0;
    // Per line of the text as it came in: a chapter heading that text follows.
    std::vector<bool> HeadingWithText;
    // Whether the closing paragraph, and the one the last contents entry leads to, open with such
    // a heading. A title close after a heading that is no heading itself (a centred stage
    // direction after a scene heading) leaves the heading's entry alone instead of replacing it.
    bool ParIsHeading = false;
    bool LastEntryIsHeading = false;
    int LastEntryParNo = 0;
    // Whether a paragraph that is no title came after the one the last contents entry leads to.
    // A heading near a page start after such text opens a section of its own (short scenes,
    // sonnets) and gets its own entry; after nothing but titles ("ACT I" over "SCENE I.") it
    // heads the same section and replaces the entry.
    bool TextSinceLastEntry = false;

    TFormatRun(TConversionState& S, TStringList& L, TOptionsList& Stats, bool Pre)
        : State(S)
        , Lines(L)
        , Preformatted(Pre)
    {
        MaxLen = Stats.GetInt("Max Line Length");
        const int freq2 = Stats.GetInt("IndentFreq2");
        Indent2 = freq2 == 0 ? INT_MAX : freq2;
        FindHeadings();
    }

    bool IsShort(const TTextStatistics& ParStats) const
    {
        return ParStats.MaxLineLength < kShortParagraph * MaxLen;
    }
    bool IsEpigraph(const TTextStatistics& ParStats) const
    {
        return ParStats.MinIndent > kEpigraphIndent * MaxLen;
    }

    std::string ParText() const
    {
        size_t size = 0;
        for (const auto& line : Par)
            size += line.size() + 2;
        std::string text;
        text.reserve(size);
        for (const auto& line : Par) {
            text += line;
            text += "\r\n";
        }
        return text;
    }
    std::string TitleCaption() const { return "<b><center>" + ParText() + "</center></b>"; }

    std::string PageTag() const { return "<VPAGE id=\"page" + std::to_string(PageNo) + "\">"; }

    // A heading is what comes before text: scanning from the end, each line learns whether a
    // line of text comes after it before the next heading does.
    void FindHeadings()
    {
        const auto& lines = Lines.Lines();
        HeadingWithText.assign(lines.size(), false);
        size_t nextText = SIZE_MAX;
        size_t nextHeading = SIZE_MAX;
        for (size_t i = lines.size(); i-- > 0;) {
            if (IsChapterHeading(lines[i])) {
                HeadingWithText[i] = nextText < nextHeading;
                nextHeading = i;
            }
            if (lines[i].size() >= kTextLineLength)
                nextText = i;
        }
    }

    // A short paragraph led by a chapter heading is a title. FirstLine is the index of its first
    // line in the text.
    TParagraphKind ApplyHeadingRule(TParagraphKind Kind, size_t FirstLine)
    {
        ParIsHeading = false;
        if (Par.empty() || FirstLine >= HeadingWithText.size())
            return Kind;
        size_t nonBlank = 0;
        for (const auto& line : Par)
            if (!IsBlankLine(line))
                ++nonBlank;
        ParIsHeading = nonBlank <= kHeadingMaxLines && HeadingWithText[FirstLine];
        return ParIsHeading ? pkTitle : Kind;
    }

    void AddEntry(const std::string& Name, bool AsNewEntry)
    {
        AddContentsEntry(State, Name, ParNo, AsNewEntry);
        LastEntryIsHeading = ParIsHeading;
        LastEntryParNo = ParNo;
        TextSinceLastEntry = false;
    }

    // Tags line ParStart and opens the pages and contents entries of the closing paragraph.
    // PageBreak is what the page tag of a size break is followed by; TitleReplaces says whether
    // a title near a page start may replace the last contents entry instead of adding one.
    void TagParagraph(TParagraphKind Kind, const char* PageBreak, bool TitleReplaces)
    {
        ++ParNo;
        if (Preformatted && Kind == pkNormal)
            Kind = pkPre;
        std::string& line = Lines[ParStart];
        line = MakeParagraphTag(line, Kind, ParNo);
        if (CharsInPage > kPageCharLimit || ParNo == 1) {
            AddEntry(ParNo == 1 ? TitleCaption() : ParText(), true);
            ++PageNo;
            line = PageTag() + PageBreak + line;
            CharsInPage = 0;
        }
        if (Kind == pkTitle) {
            if (CharsInPage > kTitlePageCharLimit) {
                AddEntry(TitleCaption(), true);
                ++PageNo;
                line = PageTag() + line;
                CharsInPage = 0;
            } else if (!TitleReplaces || ParIsHeading || !LastEntryIsHeading
                || LastEntryParNo == ParNo) {
                AddEntry(TitleCaption(), !TitleReplaces || (ParIsHeading && TextSinceLastEntry));
            }
        } else if (LastEntryParNo != ParNo) {
            // A paragraph that opened a page by size is the entry itself, not text after it.
            TextSinceLastEntry = true;
        }
    }
};

std::unordered_set<std::string> MarkedLineSet(const TConversionState& State)
{
    const auto& marked = State.MarkedLines.Lines();
    return std::unordered_set<std::string>(marked.begin(), marked.end());
}

} // namespace

bool IsChapterHeading(std::string_view S)
{
    while (!S.empty() && static_cast<unsigned char>(S.front()) <= 32)
        S.remove_prefix(1);
    while (!S.empty() && static_cast<unsigned char>(S.back()) <= 32)
        S.remove_suffix(1);
    if (S.empty() || S.size() > kHeadingMaxLength)
        return false;
    std::string_view bare = S;
    if (bare.back() == '.')
        bare.remove_suffix(1);
    if (IsRomanNumeral(bare, false))
        return true;
    if (!bare.empty() && bare.size() <= 3) {
        bool digits = true;
        for (char c : bare)
            digits = digits && IsDigit(c);
        if (digits)
            return true;
    }
    size_t n = 0;
    while (n < S.size() && IsWordChar(S[n]))
        ++n;
    const std::string first = Lowered(S.substr(0, n));
    bool known = false;
    for (const std::string_view w : kHeadingWords)
        known = known || first == w;
    if (!known)
        return false;
    size_t p = n;
    while (p < S.size() && (S[p] == ' ' || S[p] == '\t' || S[p] == '.' || S[p] == ':'))
        ++p;
    if (p == S.size())
        return true;
    return p > n && StartsWithOrdinal(S.substr(p));
}

bool FormatPlainText(
    TConversionState& State, TStringList& Lines, TOptionsList& /*Stats*/, bool Preformatted)
{
    try {
        TJobInfo* job = State.Context.Job;
        StartJobStep(job, "Formatting a plain text file", Lines.Count() - 1);
        int parNo = 0;
        for (auto& line : Lines.Lines()) {
            ++parNo;
            line = MakeParagraphTag(line, Preformatted ? pkPre : pkNormal, parNo);
            if (Preformatted)
                line += "<br>";
            if (IsRuleLine(line))
                line = "<HR>";
            if (!AdvanceJob(job, parNo))
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FormatIndentDelimited(
    TConversionState& State, TStringList& Lines, TOptionsList& Stats, bool Preformatted)
{
    try {
        TJobInfo* job = State.Context.Job;
        StartJobStep(job, "Formatting an indent-delimited text", Lines.Count() - 1);
        TFormatRun run(State, Lines, Stats, Preformatted);
        const std::unordered_set<std::string> marked
            = State.TextSource == tsOnlineLibrary ? MarkedLineSet(State)
                                                  : std::unordered_set<std::string>();
        const int count = Lines.Count();
        int position = 0;
        for (int i = 0; i < count; ++i) {
            std::string& line = Lines[i];
            run.CharsInPage += static_cast<long long>(line.size());
            const bool blank = IsBlankLine(line);
            const bool opensParagraph = blank || IndentOf(line) >= run.Indent2 || i == count - 1;
            const bool inIndentedRun = !run.Par.empty() && IndentOf(run.Par.back()) >= run.Indent2
                && !blank && !IsDialogueLine(line);
            if (opensParagraph && !run.Par.empty() && !inIndentedRun) {
                TTextStatistics parStats;
                TakeTextStatistics(run.Par, parStats, false);
                const std::string& first = run.Par.front();
                TParagraphKind kind = pkNormal;
                if (run.IsShort(parStats) && !IsDialogueLine(first) && IsCapitalsLine(first))
                    kind = pkTitle;
                if (parStats.MinIndent > run.Indent2)
                    kind = pkTitle;
                if (kind == pkTitle && run.Par.size() > 2)
                    kind = pkPoem;
                if (run.IsEpigraph(parStats))
                    kind = pkEpigraph;
                const int firstLine = i - static_cast<int>(run.Par.size());
                if (State.TextSource == tsOnlineLibrary) {
                    if (marked.count(std::to_string(firstLine)) > 0)
                        kind = pkTitle;
                    else if (kind == pkTitle)
                        kind = pkNormal;
                }
                kind = run.ApplyHeadingRule(kind, static_cast<size_t>(run.ParFirst));
                run.TagParagraph(kind, "", true);
                run.Par.clear();
                run.ParStart = i;
                if (!AdvanceJob(job, ++position))
                    return false;
            }
            if (!blank) {
                if (run.Par.empty())
                    run.ParFirst = i;
                run.Par.push_back(line);
            }
            if (Preformatted)
                line += "<br>";
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FormatEmptyDelimited(
    TConversionState& State, TStringList& Lines, TOptionsList& Stats, bool Preformatted)
{
    try {
        TJobInfo* job = State.Context.Job;
        StartJobStep(job, "Formatting an empty-delimited text", Lines.Count() - 1);
        TFormatRun run(State, Lines, Stats, Preformatted);
        int parLines = 0;
        long long parChars = 0;
        auto reset = [&](int NextStart) {
            parChars = 0;
            parLines = 0;
            run.Par.clear();
            run.ParStart = NextStart;
        };
        const int count = Lines.Count();
        int position = 0;
        for (int i = 0; i < count; ++i) {
            std::string& line = Lines[i];
            const auto length = static_cast<long long>(line.size());
            run.CharsInPage += length;
            ++parLines;
            parChars += length;
            run.Par.push_back(line);
            if (IsBlankLine(line)) {
                if (parChars < 1) {
                    reset(i + 1);
                    continue;
                }
                TTextStatistics parStats;
                TakeTextStatistics(run.Par, parStats, false);
                const std::string& first = run.Par.front();
                const bool shortLead = run.IsShort(parStats) && !IsDialogueLine(first);
                TParagraphKind kind = pkNormal;
                if (shortLead && IsCapitalsLine(first))
                    kind = pkTitle;
                if (shortLead && run.Par.size() > 1)
                    kind = pkTitle;
                if (parStats.MinIndent >= run.Indent2)
                    kind = pkTitle;
                if (kind == pkTitle && parLines > 3)
                    kind = pkPoem;
                if (run.IsEpigraph(parStats))
                    kind = pkEpigraph;
                if (State.TextSource == tsGutenberg) {
                    if (kind == pkTitle && !IsCapitalsLine(first))
                        kind = pkNormal;
                    else if (kind == pkNormal && IsCapitalsLine(first))
                        kind = pkTitle;
                }
                kind = run.ApplyHeadingRule(kind, static_cast<size_t>(run.ParStart));
                run.TagParagraph(kind, "\r\n", false);
                reset(i + 1);
            }
            if (Preformatted)
                line += "<br>";
            if (!AdvanceJob(job, ++position))
                return false;
        }
        Stats.SetInt("Paragraphs Count", run.ParNo);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
