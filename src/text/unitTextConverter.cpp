/*
 * Turns the lines of a plain text into tagged book lines in place and indexes where paragraphs and
 * pages begin. ConvertTextToBook has DetectTextSource judge the origin and cut a Project Gutenberg
 * header, then RunConversionSteps takes statistics that choose the clean-up steps and one of three
 * formatters. Escaping must precede formatting, or it would destroy the formatters' own tags; the
 * indexes come last, because they hold line numbers that ResplitLines still changes.
 * TConversionState carries the source, the marked lines and the context with the target book,
 * contents lists and job. A step that returns false, by failure or cancellation, ends the run.
 */
#include "text/unitTextConverter.h"

#include "persist/unitBookObject.h"
#include "text/unitEncodings.h"
#include "text/unitJobInfo.h"
#include "text/unitParagraphFormat.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>

// Default context: the ConvertTextToBook overload without a state copies it when called, so it
// must be filled before that call.
TConversionContext ConversionContext;

const char* const kOnlineLibraryLabel = "Tarvik Library ( https://tarvik.example/ )";

// Texts for the Rule argument of AddContentsEntry, which stores them in ContentsRules under the
// same key as the entry's name and paragraph number.
const char* const kRuleFirstParagraph = "first paragraph";
const char* const kRuleSizeBreak = "size break";
const char* const kRuleHeading = "heading";
const char* const kRuleCapitals = "capitals";
const char* const kRuleIndent = "indent";
const char* const kRuleShortness = "shortness";
const char* const kRuleMark = "library mark";

namespace {

// Texts of up to this many lines are sampled from their first line, longer ones from a third of
// the way in, past front matter that could distort the figures.
constexpr int kSampleStartThreshold = 200;
// Added to the index of the first sampled line, so a full sample has 501 lines.
constexpr int kSampleSpan = 500;
// Lines indented this far or more stay out of the average indent and the histogram, whose size
// depends on this value.
constexpr int kIndentLimit = 90;
// A text is fixed-width when its average line is shorter than this.
constexpr int kFixedWidthLimit = 90;
constexpr int kFixedWidthMaxLength = 80;
// A text counts as delimited by empty lines when no run of nonblank lines in the sample reaches
// this length.
constexpr int kEmptyDelimitedRun = 50;

const char* const kRuleLines[]
    = { "===================", "-------------------", "*******************" };

// Sum / N rounded to the nearest integer, halves to even; N > 0.
int64_t RoundDiv(int64_t Sum, int64_t N)
{
    const int64_t q = Sum / N;
    // Doubling the remainder compares it with one half without fractions: 7 / 2 gives q = 3 and r2
    // = 2, a tie, so the odd 3 goes up to 4, while 5 / 2 stays at 2.
    const int64_t r2 = (Sum % N) * 2;
    if (r2 > N || (r2 == N && q % 2 != 0))
        return q + 1;
    return q;
}

bool Contains(std::string_view S, std::string_view Sub)
{
    return S.find(Sub) != std::string_view::npos;
}

bool StartsWith(std::string_view S, std::string_view Prefix)
{
    return S.size() >= Prefix.size() && S.compare(0, Prefix.size(), Prefix) == 0;
}

// Bytes outside A to Z pass unchanged, so letters of the Windows code pages are still compared
// exactly.
char LowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; }

// Position of Sub in S ignoring ASCII letter case, or npos.
size_t FindNoCase(std::string_view S, std::string_view Sub)
{
    if (Sub.size() > S.size())
        return std::string_view::npos;
    for (size_t i = 0; i + Sub.size() <= S.size(); ++i) {
        size_t k = 0;
        // Only S is lowered, so Sub must already be in lower case; a capital in Sub could never
        // match.
        while (k < Sub.size() && LowerAscii(S[i + k]) == Sub[k])
            ++k;
        if (k == Sub.size())
            return i;
    }
    return std::string_view::npos;
}

TOptionsList* GeneralInfoOfTarget(const TConversionState& State)
{
    // Null without a target book; SetBookValue then drops the value, so the header can be stripped
    // with no book attached.
    return State.Context.TargetBook != nullptr ? State.Context.TargetBook->GeneralInfo() : nullptr;
}

void SetBookValue(const TConversionState& State, std::string_view Key, std::string_view Value)
{
    if (TOptionsList* info = GeneralInfoOfTarget(State))
        info->SetValue(Key, Value);
}

// Entry K of a contents list. The lists are filled in key order, so entry K is normally line K
// or the next line to add; anything else goes through the general lookup.
void PutContentsValue(TOptionsList* List, int K, const std::string& Value)
{
    if (List == nullptr)
        return;
    const std::string key = std::to_string(K);
    // Add and SetStrings take a finished "key=value" line, so the value is encoded here; the
    // general lookup below is handed the plain Value.
    std::string line = key + "=" + EncodeValue(Value);
    // With entries 0 to 2 present, K = 3 is appended and K = 2 replaces the last line, both
    // without a search. The name check keeps a list in another order from having the wrong entry
    // overwritten.
    if (K == List->Count())
        List->Add(std::move(line));
    else if (K >= 0 && K < List->Count() && List->Names(K) == key)
        List->SetStrings(K, std::move(line));
    else
        List->SetValue(key, Value);
}

// "*** START OF THE PROJECT GUTENBERG EBOOK" and its variants: "THIS" for "THE", any letter
// case, any place in the line, blanks after the stars optional.
bool IsGutenbergMarker(std::string_view Line, std::string_view Word)
{
    // Word must be in lower case, because it becomes part of the pattern given to FindNoCase.
    size_t from = 0;
    while (true) {
        const size_t stars = Line.find("***", from);
        if (stars == std::string_view::npos)
            return false;
        size_t p = stars + 3;
        while (p < Line.size() && (Line[p] == ' ' || Line[p] == '*'))
            ++p;
        const std::string_view rest = Line.substr(p);
        const std::string the = std::string(Word) + " of the project gutenberg ebook";
        const std::string thisOne = std::string(Word) + " of this project gutenberg ebook";
        // Cutting the rest to the pattern's length means a match can only be at position 0,
        // directly after the stars and blanks, and spares a search through the whole line.
        if (FindNoCase(rest.substr(0, the.size()), the) == 0
            || FindNoCase(rest.substr(0, thisOne.size()), thisOne) == 0)
            return true;
        // A star group without the phrase does not settle the line; the search resumes one
        // character further on, so a marker later in the line is still found.
        from = stars + 1;
    }
}

// The value of a "Key:" header line: the text after the colon and its blank, trailing blanks off.
std::string HeaderValue(std::string_view Line, size_t KeyLength)
{
    // KeyLength includes the colon, 6 for "Title:", so "Title: A Book  " gives "A Book". One
    // leading blank is dropped, but any number of trailing blanks and control characters.
    std::string_view value = Line.substr(KeyLength);
    if (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    while (!value.empty() && static_cast<unsigned char>(value.back()) <= 32)
        value.remove_suffix(1);
    return std::string(value);
}

// The old header, recognised by its "*Welcome To " line; Welcome is that line's index. The
// deletions from the front only move First; the list is cut once at the end.
TTextSource StripOldGutenbergHeader(
    const TConversionState& State, std::vector<std::string>& L, size_t Welcome)
{
    size_t first = Welcome;
    size_t last = L.size();
    auto count = [&] { return last - first; };
    auto line0 = [&]() -> std::string& {
        // Nothing here catches this; it ends in ConvertTextToBook as "Unspecified Error". The list
        // is still uncut at that point, but book values set earlier remain.
        if (first >= last)
            throw std::out_of_range("Gutenberg header runs to the end of the text");
        return L[first];
    };

    // The title is looked for after the first two empty lines in a row. Keeping more than two
    // lines in the count makes L[first + 1] valid on each test.
    while (count() > 2 && (!L[first].empty() || !L[first + 1].empty()))
        ++first;
    SetBookValue(State, "Source Name", "Project Gutenberg");
    auto skipEmpty = [&] {
        while (count() > 1 && L[first].empty())
            ++first;
    };
    skipEmpty();
    // A line that opens with a star belongs to the header's own notices, so it is neither stored
    // nor passed over here.
    if (!StartsWith(line0(), "*")) {
        std::string title = line0();
        // Adding 2 drops the colon and the blank after it. For a bare "Title:" that gives 7 in a
        // line of 6 characters, so the minimum keeps the erase within the string.
        if (Contains(title, "Title:"))
            title.erase(0, std::min(title.size(), title.find(':') + 2));
        SetBookValue(State, "Title", title);
        ++first;
    }
    skipEmpty();
    if (!StartsWith(line0(), "*")) {
        std::string author = line0();
        if (Contains(author, "Author:"))
            author.erase(0, std::min(author.size(), author.find(':') + 2));
        else if (Contains(author, "by "))
            author.erase(0, author.find("by ") + 3);
        SetBookValue(State, "Author", author);
    }
    // The header's small print ends at one of these two markers; the loop after this one then
    // passes the rest of the marker's paragraph, up to an empty line.
    while (count() > 1 && !Contains(L[first], "*END*")
        && !Contains(L[first], "* START OF THE PROJECT GUTENBERG EBOOK"))
        ++first;
    while (count() > 1 && !L[first].empty())
        ++first;
    for (size_t i = first; i < last; ++i)
        if (Contains(L[i], "* END OF THE PROJECT GUTENBERG EBOOK")) {
            last = i;
            break;
        }
    // The tail goes first: both indexes refer to the uncut list, and erasing the front would shift
    // the position that last stands for.
    L.erase(L.begin() + static_cast<std::ptrdiff_t>(last), L.end());
    L.erase(L.begin(), L.begin() + static_cast<std::ptrdiff_t>(first));
    return tsGutenberg;
}

// Today's header: "Title:" and "Author:" lines, then a start marker within the first lines; the
// text ends at the first end marker after it.
constexpr size_t kStartMarkerLines = 400;

// The producers' credit that often follows the start marker ("Produced by ..." up to the next
// blank line) belongs to the header, not to the book's first page. Answers the first line after
// it, or From when there is none.
size_t SkipProducerCredit(const std::vector<std::string>& L, size_t From)
{
    // Kept in lower case, as FindNoCase requires of its second argument.
    static const char* const kCreditStarts[] = { "produced by", "this etext was produced by",
        "this ebook was produced by", "e-text prepared by", "etext prepared by", "transcribed by",
        "transcribed from" };
    constexpr size_t kCreditSearchLines = 20;
    size_t at = From;
    while (at < L.size() && at < From + kCreditSearchLines && IsBlankLine(L[at]))
        ++at;
    if (at >= L.size())
        return From;
    std::string_view first = L[at];
    // Credits may be indented; without this the comparison at position 0 would miss them.
    first.remove_prefix(static_cast<size_t>(IndentOf(first)));
    bool credit = false;
    for (const char* start : kCreditStarts)
        credit = credit || FindNoCase(first.substr(0, std::strlen(start)), start) == 0;
    if (!credit)
        return From;
    // The credit may run over several lines. The blank line that ends it is not skipped, so it
    // becomes the first line of the body.
    while (at < L.size() && !IsBlankLine(L[at]))
        ++at;
    return at;
}

bool StripNewGutenbergHeader(const TConversionState& State, std::vector<std::string>& L)
{
    // The value limit doubles as "not found" for start. In that case the function returns before
    // touching either the list or the book, and DetectTextSource can still call the text plain.
    const size_t limit = std::min(L.size(), kStartMarkerLines);
    size_t start = limit;
    for (size_t i = 0; i < limit; ++i)
        if (IsGutenbergMarker(L[i], "start")) {
            start = i;
            break;
        }
    if (start == limit)
        return false;
    bool haveTitle = false;
    bool haveAuthor = false;
    // Only lines above the marker are read and the first hit for each key wins, so a line in the
    // book that begins with "Title:" cannot replace the real one.
    for (size_t i = 0; i < start; ++i) {
        if (!haveTitle && StartsWith(L[i], "Title:")) {
            SetBookValue(State, "Title", HeaderValue(L[i], 6));
            haveTitle = true;
        } else if (!haveAuthor && StartsWith(L[i], "Author:")) {
            SetBookValue(State, "Author", HeaderValue(L[i], 7));
            haveAuthor = true;
        }
    }
    SetBookValue(State, "Source Name", "Project Gutenberg");
    // Without an end marker the body runs to the end of the list.
    size_t last = L.size();
    for (size_t i = start + 1; i < L.size(); ++i)
        if (IsGutenbergMarker(L[i], "end")) {
            last = i;
            break;
        }
    // Cutting the tail first leaves start + 1 valid and keeps SkipProducerCredit from reading
    // beyond the end marker.
    L.erase(L.begin() + static_cast<std::ptrdiff_t>(last), L.end());
    L.erase(L.begin(), L.begin() + static_cast<std::ptrdiff_t>(SkipProducerCredit(L, start + 1)));
    return true;
}

bool HasByte(const std::string& S, char C) { return std::memchr(S.data(), C, S.size()) != nullptr; }

bool IsRuleLine(std::string_view S)
{
    for (const char* rule : kRuleLines)
        if (Contains(S, rule))
            return true;
    return false;
}

// The body as the pipeline's re-split leaves it: every line break inside a line becomes a line
// boundary, exactly as setting the whole text to itself would do (a NUL ends the text).
void ResplitLines(TStringList& Lines)
{
    std::vector<std::string>& lines = Lines.Lines();
    // find_first_of would search the set once for every byte; memchr scans for one byte fast.
    const auto needsSplit = [](const std::string& S) {
        return HasByte(S, '\n') || HasByte(S, '\r') || HasByte(S, '\0');
    };
    if (std::none_of(lines.begin(), lines.end(), needsSplit))
        return;
    std::vector<std::string> result;
    result.reserve(lines.size() + lines.size() / 8);
    for (auto& line : lines) {
        // Lines without a break are moved over whole; only those that hold one pay for splitting.
        if (!needsSplit(line)) {
            result.push_back(std::move(line));
            continue;
        }
        // The boundary that followed this line is put back before the split, so that breaks at its
        // very end are treated as they would be inside the whole text.
        line += "\r\n";
        for (auto& piece : SplitLines(line))
            result.push_back(std::move(piece));
        // A NUL ends the text, so the lines after this one are dropped.
        if (line.find('\0') != std::string::npos)
            break;
    }
    lines = std::move(result);
}

} // namespace

bool IsBlankLine(std::string_view S)
{
    if (S.empty())
        return true;
    // The mean rounded down is at most 32 exactly when the sum stays below 33 per character, so
    // the sum of a line of text passes that bound long before its end.
    const int64_t bound = 33 * static_cast<int64_t>(S.size());
    int64_t sum = 0;
    for (char c : S) {
        // The cast matters: where char is signed, letters from 0x80 up would add negative amounts
        // and a Russian line would pass for blank. As the sum can only grow, reaching the bound
        // settles the answer: "  a" gives 32 + 32 + 97 = 161 against 99.
        sum += static_cast<unsigned char>(c);
        if (sum >= bound)
            return false;
    }
    return true;
}

int IndentOf(std::string_view S)
{
    size_t n = 0;
    // Tabs and other control characters count as one column each. Without the cast, bytes from
    // 0x80 up could be negative and be taken for indent. For a line of nothing but blanks the
    // result equals its length, which RemoveDashes relies on to recognise such lines.
    while (n < S.size() && static_cast<unsigned char>(S[n]) <= 32)
        ++n;
    return static_cast<int>(n);
}

bool IsDialogueLine(std::string_view S)
{
    S.remove_prefix(static_cast<size_t>(IndentOf(S)));
    // The mark needs at least two more bytes after it, so a lone dash or "--" is no dialogue.
    if (S.size() < 3)
        return false;
    // Besides the typewriter marks, the typographic ones, which sit at the same bytes in
    // Windows-1251 and Windows-1252: opening quotes, guillemets and the two dashes.
    switch (static_cast<unsigned char>(S[0])) {
    case '"':
    case '\'':
    case '-':
    case 0x84: // low double quote
    case 0x8B: // single guillemet
    case 0x91: // left single quote
    case 0x93: // left double quote
    case 0x96: // en dash
    case 0x97: // em dash
    case 0xAB: // left guillemet
    case 0xBB: // right guillemet, which some texts open with
        return true;
    default:
        return false;
    }
}

bool IsCapitalsLine(std::string_view S)
{
    int64_t capitals = 0;
    for (char c : S)
        if (c == ',' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            ++capitals;
    // Blanks count in the length but not among the capitals: "CHAPTER ONE" has 10 of 11 and
    // passes, "A B C" has 3 of 5 and fails. Only ASCII capitals are counted. An empty line
    // compares 0 with 0 and fails.
    return static_cast<double>(capitals) > 0.8 * static_cast<double>(S.size());
}

// Measures one stretch of the text in a single pass. It returns false only when the job asks to
// stop, and then the averages and everything derived after the loop are still at their defaults. A
// null StepJob measures without asking whether to stop.
bool TakeTextStatistics(const std::vector<std::string>& Lines, TTextStatistics& Stats,
    bool WithIndentFrequencies, TJobInfo* StepJob)
{
    Stats = TTextStatistics();
    const int count = static_cast<int>(Lines.size());
    // For 1000 lines the sample is 333 to 833; for 300 it is 100 to 299, cut off by the end of the
    // text.
    const int first = count > kSampleStartThreshold ? static_cast<int>(RoundDiv(count, 3)) : 0;
    const int last = std::min(first + kSampleSpan, count - 1);
    // An empty text gives last = -1 and a sample of 0; the loop does not run and the averages
    // below avoid dividing by zero.
    const int sampled = std::max(0, last - first + 1);
    TJobInfo* job = StepJob;
    StartJobStep(job, "Calculating the text statistics", sampled);

    std::array<int, kIndentLimit + 1> histogram {};
    int64_t lengthSum = 0;
    int64_t indentSum = 0;
    int64_t indentCount = 0;
    int run = 0;
    for (int i = first; i <= last; ++i) {
        const std::string& line = Lines[static_cast<size_t>(i)];
        // Runs are counted within the sample only, so a paragraph that crosses its edge counts
        // with the part inside.
        run = IsBlankLine(line) ? 0 : run + 1;
        Stats.MaxNonempty = std::max(Stats.MaxNonempty, run);
        const int indent = IndentOf(line);
        const int length = static_cast<int>(std::min<size_t>(line.size(), 2147483647));
        lengthSum += length;
        Stats.MaxLineLength = std::max(Stats.MaxLineLength, length);
        // One centred or right-aligned line could pull the average far off, so wide indents are
        // left out here; they still reach MaxIndent below. A line of blanks takes part with its
        // whole length as indent.
        if (indent < kIndentLimit) {
            indentSum += indent;
            ++indentCount;
            ++histogram[static_cast<size_t>(indent)];
        }
        Stats.MaxIndent = std::max(Stats.MaxIndent, indent);
        Stats.MinIndent = std::min(Stats.MinIndent, indent);
        if (job != nullptr && !AdvanceJob(job, i - first + 1))
            return false;
    }
    Stats.AverageLineLength = sampled > 0 ? static_cast<int>(RoundDiv(lengthSum, sampled)) : 0;
    Stats.AverageIndent = indentCount > 0 ? static_cast<int>(RoundDiv(indentSum, indentCount)) : 0;
    Stats.IsFixedWidth = Stats.AverageLineLength < kFixedWidthLimit;
    // A few overlong lines in a fixed-width text would otherwise hide the real width of the
    // column.
    if (Stats.IsFixedWidth && Stats.MaxLineLength > kFixedWidthMaxLength)
        Stats.MaxLineLength = kFixedWidthMaxLength;
    if (WithIndentFrequencies) {
        // Emptying the winning slot lets the next call find the runner-up, so the order of the
        // three calls matters. On a tie max_element gives the first slot, hence the smaller
        // indent; with all slots empty the answer is 0.
        auto takeMostFrequent = [&histogram] {
            const auto most = std::max_element(histogram.begin(), histogram.end());
            const int index = static_cast<int>(most - histogram.begin());
            *most = 0;
            return index;
        };
        const int f1 = takeMostFrequent();
        const int f2 = takeMostFrequent();
        // The two commonest indents are ordered by width, not by frequency: if most lines have 4
        // and the next most 0, IndentFreq1 is 0 and IndentFreq2 is 4. IndentFreq3 is simply the
        // third in frequency.
        Stats.IndentFreq1 = std::min(f1, f2);
        Stats.IndentFreq2 = std::max(f1, f2);
        Stats.IndentFreq3 = takeMostFrequent();
    }
    return true;
}

// Writes the figures under the names the later steps read them by. An exception becomes false;
// after a cancellation the list is left empty, because the values are set only once the sampling
// is complete.
bool CalcTextStatistics(const TConversionState& State, const TStringList& Lines, TOptionsList& Stats)
{
    try {
        Stats.Clear();
        TTextStatistics figures;
        // The job is passed on only while RunConversionSteps has the flag raised, so a call at
        // another time does not start a progress step.
        if (!TakeTextStatistics(Lines.Lines(), figures, true,
                State.ShowStatisticsStep ? State.Context.Job : nullptr))
            return false;
        Stats.SetInt("Average Line Length", figures.AverageLineLength);
        Stats.SetInt("Max Line Length", figures.MaxLineLength);
        Stats.SetBool("Is Fixed Width", figures.IsFixedWidth);
        Stats.SetInt("Average Indent", figures.AverageIndent);
        Stats.SetInt("Max Indent", figures.MaxIndent);
        Stats.SetInt("Min Indent", figures.MinIndent);
        Stats.SetInt("IndentFreq1", figures.IndentFreq1);
        Stats.SetInt("IndentFreq2", figures.IndentFreq2);
        Stats.SetInt("IndentFreq3", figures.IndentFreq3);
        Stats.SetInt("Max Nonempty", figures.MaxNonempty);
        // The key is written only when it holds; other texts get no entry for it, since the list
        // was cleared above.
        if (figures.MaxNonempty < kEmptyDelimitedRun)
            Stats.SetBool("Delimited by Empty Lines", true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Kind serves as the index into kClasses, so the order of the names must follow TParagraphKind.
// Text is inserted as it is and must have been escaped beforehand. The id built from Number is
// what MakeParagraphIndex later recognises.
std::string MakeParagraphTag(std::string_view Text, TParagraphKind Kind, int Number)
{
    static const char* const kClasses[] = { "pnorm", "ppre", "ptitl", "pepig", "ppoem" };
    std::string tag = "<P id=\"par" + std::to_string(Number) + "\" class=\""
        + kClasses[static_cast<int>(Kind)] + "\">";
    tag += Text;
    return tag;
}

// The count of ContentsNames fixes the key for all three lists, which keeps them in step. With
// three entries, a new one gets key 3, while AsNewEntry = false rewrites key 2, for instance when
// a heading turns out to continue.
void AddContentsEntry(TConversionState& State, const std::string& Name, int ParagraphNumber,
    bool AsNewEntry, const char* Rule)
{
    TOptionsList* names = State.Context.ContentsNames;
    const int entries = names != nullptr ? names->Count() : 0;
    // Replacing when there is no entry yet would write a key of -1; the entry is added instead.
    const int k = (AsNewEntry || entries == 0) ? entries : entries - 1;
    PutContentsValue(names, k, Name);
    PutContentsValue(State.Context.ContentsIndex, k, std::to_string(ParagraphNumber));
    PutContentsValue(State.Context.ContentsRules, k, Rule);
}

// Judges the source by marks in the text, and changes the list as well when it finds a Gutenberg
// header. The library mark is tested first and leaves the text as it is, because
// RemoveLibraryMarkers still needs the mark.
TTextSource DetectTextSource(TConversionState& State, TStringList& Lines)
{
    std::vector<std::string>& lines = Lines.Lines();
    if (lines.empty())
        return tsPlain;
    if (Contains(lines[0], "\x14"))
        return tsOnlineLibrary;
    size_t welcome = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (Contains(lines[i], "*Welcome To ")) {
            welcome = i;
            break;
        }
    if (Contains(lines[0], "Project Gutenberg")) {
        if (welcome < lines.size())
            return StripOldGutenbergHeader(State, lines, welcome);
    }
    if (welcome < lines.size())
        return tsPlain;
    for (const auto& line : lines) {
        std::string_view s = line;
        // A UTF-8 byte order mark would make an otherwise empty first line look filled and end the
        // search too early.
        if (StartsWith(s, "\xEF\xBB\xBF"))
            s.remove_prefix(3);
        if (s.empty())
            continue;
        if (Contains(s, "Project Gutenberg") && StripNewGutenbergHeader(State, lines))
            return tsGutenberg;
        // Only the first line that is not empty is tested, so a later mention of the project
        // inside a book does not set off the stripping.
        break;
    }
    return tsPlain;
}

namespace {

// Whether the text uses one hyphen between blanks and words as its dash ("thinks- the"): then a
// hyphen at a line end before an indented line is such a dash.
bool WritesDashesWithOneHyphen(const std::vector<std::string>& Lines)
{
    // A handful of such places can be slips of the typist; ten are taken as the habit of the text.
    constexpr int kDashesNeeded = 10;
    auto isLetter = [](char C) {
        const auto b = static_cast<unsigned char>(C);
        return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0xC0;
    };
    int dashes = 0;
    for (const std::string& line : Lines) {
        for (size_t at = line.find("- "); at != std::string::npos; at = line.find("- ", at + 2)) {
            // Letters are required on both sides, so "1- 2" and a hyphen with a blank before it do
            // not count. The tenth hit ends the scan.
            if (at > 0 && isLetter(line[at - 1]) && at + 2 < line.size() && isLetter(line[at + 2])
                && ++dashes >= kDashesNeeded)
                return true;
        }
    }
    return false;
}

// Russian particles written after a hyphen ("что-нибудь", "кто-то", "скажи-ка"), in
// Windows-1251: a line break after their hyphen keeps it.
bool StartsWithRussianParticle(std::string_view Rest)
{
    static const std::string_view kParticles[] = { "\xED\xE8\xE1\xF3\xE4\xFC", "\xEB\xE8\xE1\xEE",
        "\xF2\xE0\xEA\xE8", "\xF2\xEE", "\xEA\xE0" };
    for (const std::string_view particle : kParticles) {
        if (Rest.size() < particle.size() || Rest.compare(0, particle.size(), particle) != 0)
            continue;
        if (Rest.size() == particle.size())
            return true;
        const auto after = static_cast<unsigned char>(Rest[particle.size()]);
        // The particle must be a whole word: a following letter means the line starts with a
        // longer word that only begins alike. 0xA8 and 0xB8 are the Windows-1251 letters that lie
        // outside the block from 0xC0 up.
        if (after < 0xC0 && after != 0xA8 && after != 0xB8)
            return true;
    }
    return false;
}

} // namespace

// Joins words split by a hyphen at a line end, and for library texts first moves the information
// block into the book. It shortens the list, so it has to run before line numbers are recorded.
// False means the job was stopped.
bool RemoveDashes(TConversionState& State, TStringList& Lines)
{
    std::vector<std::string>& lines = Lines.Lines();
    TJobInfo* job = State.Context.Job;
    StartJobStep(job, "Removing dashes", Lines.Count() - 1);

    if (State.TextSource == tsOnlineLibrary) {
        // The block is looked for in the first 51 lines only, between the first and the last line
        // holding five hyphens; scan itself stands for "not found".
        const size_t scan = std::min<size_t>(lines.size(), 51);
        size_t open = scan;
        size_t close = scan;
        for (size_t i = 0; i < scan; ++i)
            if (Contains(lines[i], "-----")) {
                if (open == scan)
                    open = i;
                close = i;
            }
        // One ruled line alone encloses nothing and stays in the text.
        if (open < scan && close != open) {
            if (TOptionsList* info = GeneralInfoOfTarget(State)) {
                std::string additional = info->GetValue("Additional Info");
                for (size_t i = open + 1; i < close; ++i)
                    additional += "\r\n" + lines[i];
                info->SetValue("Additional Info", additional);
            }
            // The block goes together with both ruled lines, and also when there is no target book
            // to keep its contents.
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(open),
                lines.begin() + static_cast<std::ptrdiff_t>(close) + 1);
        }
    }

    // A joined line is tested again against the next one, so the joining runs in one pass with
    // the line being built held apart. The rest of a split word starts at the margin: an empty
    // or indented next line is a paragraph break after a dash, and joining it would glue the
    // paragraphs together.
    if (lines.size() < 2)
        return true;
    const bool singleHyphenDashes = WritesDashesWithOneHyphen(lines);
    std::vector<std::string> result;
    result.reserve(lines.size());
    std::string current = std::move(lines[0]);
    // Two hyphens at the end are a dash, never a split word.
    auto isHyphenated = [](const std::string& S) {
        // Lines of five characters or fewer are never joined, which also keeps the index of the
        // last but one character valid. A blank before the hyphen marks a dash.
        return S.size() > 5 && S.back() == '-' && S[S.size() - 2] != ' ' && S[S.size() - 2] != '-';
    };
    for (size_t next = 1; next < lines.size(); ++next) {
        const std::string& following = lines[next];
        const size_t indent = static_cast<size_t>(IndentOf(following));
        // The rest of a word may stand after an indent (justified or block-indented texts),
        // except in texts whose dashes are single hyphens, where such a line starts a speech
        // or a verse line after a dash.
        const bool continues
            = indent < following.size() && (indent == 0 || !singleHyphenDashes);
        // "an exam-" followed by "ple of it" becomes "an example of it". The result stays in
        // current, so if it ends in a hyphen again it is tried against the next line too.
        if (isHyphenated(current) && continues) {
            const std::string_view rest = std::string_view(following).substr(indent);
            // A particle keeps its hyphen because the hyphen is part of the spelling, not a trace
            // of the line break.
            if (!StartsWithRussianParticle(rest))
                current.pop_back();
            current.append(rest.data(), rest.size());
        } else {
            result.push_back(std::move(current));
            current = std::move(lines[next]);
        }
        // Progress counts finished lines, so it stands still while lines are being joined.
        if (!AdvanceJob(job, static_cast<int>(result.size()))) {
            // On a stop, the line in hand and the untouched remainder are moved over as well; the
            // source strings have been emptied by moves, and returning without this would lose
            // text.
            result.push_back(std::move(current));
            for (size_t rest = next + 1; rest < lines.size(); ++rest)
                result.push_back(std::move(lines[rest]));
            lines = std::move(result);
            return false;
        }
    }
    result.push_back(std::move(current));
    lines = std::move(result);
    return true;
}

// Makes brackets of the text harmless to the markup. It must run once and before the formatters,
// whose own tags begin with the same characters. Lines already handled stay escaped if the job is
// stopped.
bool EscapeAngleBrackets(TConversionState& State, TStringList& Lines)
{
    try {
        TJobInfo* job = State.Context.Job;
        StartJobStep(job, "Removing unwanted characters", Lines.Count() - 1);
        int position = 0;
        for (auto& line : Lines.Lines()) {
            // Most lines hold no bracket, so the quick byte test avoids rebuilding them.
            if (HasByte(line, '<') || HasByte(line, '>')) {
                std::string escaped;
                escaped.reserve(line.size() + 8);
                for (char c : line) {
                    if (c == '<')
                        escaped += "&lt;";
                    else if (c == '>')
                        escaped += "&gt;";
                    else
                        escaped += c;
                }
                line = std::move(escaped);
            }
            if (!AdvanceJob(job, ++position))
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Reads author and title from the first line, then strips the mark bytes everywhere and turns
// ruled lines into a tag. The order matters, because the bytes that delimit the author and title
// are gone after the loop.
bool RemoveLibraryMarkers(TConversionState& State, TStringList& Lines)
{
    try {
        State.MarkedLines.Clear();
        TJobInfo* job = State.Context.Job;
        StartJobStep(job, "Removing unwanted characters", Lines.Count() - 1);
        std::vector<std::string>& lines = Lines.Lines();
        if (!lines.empty()) {
            const std::string& head = lines[0];
            const size_t open = head.find('\x14');
            const size_t close = head.find('\x15');
            // Both bytes must be present and in this order, or the length of the span below would
            // go below zero.
            if (open != std::string::npos && close != std::string::npos && close > open) {
                const std::string span = head.substr(open + 1, close - open - 1);
                // The first dot divides the span: author before it, title after it. Without a dot
                // no book value is set.
                const size_t dot = span.find('.');
                if (dot != std::string::npos) {
                    SetBookValue(State, "Author", span.substr(0, dot));
                    SetBookValue(State, "Title", span.substr(dot + 1));
                    SetBookValue(State, "Source Name", kOnlineLibraryLabel);
                }
            }
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string& line = lines[i];
            if (line.find_first_of("\x14\x15") != std::string::npos) {
                std::string rebuilt;
                rebuilt.reserve(line.size());
                for (char c : line) {
                    // The index is that of the line at this moment, after RemoveDashes has joined
                    // lines. A line with two opening bytes is listed twice.
                    if (c == '\x14')
                        State.MarkedLines.Add(std::to_string(i));
                    else if (c != '\x15')
                        rebuilt += c;
                }
                line = std::move(rebuilt);
            }
            // Tested after the mark bytes are gone, so one in the middle of a rule does not hide
            // it. The whole line is replaced, including other text on it.
            if (IsRuleLine(line))
                line = "<HR>";
            if (!AdvanceJob(job, static_cast<int>(i) + 1))
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Lists the line numbers at which paragraph tags stand, in rising order. The numbers hold only for
// the list as it is now, hence the call after ResplitLines.
bool MakeParagraphIndex(
    TConversionState& State, const TStringList& Lines, TStringList& ParFirstLine)
{
    try {
        TJobInfo* job = State.Context.Job;
        StartJobStep(job, "Making a paragraph index", Lines.Count());
        ParFirstLine.Clear();
        for (int i = 0; i < Lines.Count(); ++i) {
            const std::string& line = Lines[i];
            // The tag need not come first, so a line that opens with another tag and holds the
            // paragraph tag later also counts. The test of the first character spares most lines
            // the search.
            if (line.size() >= 2 && line[0] == '<' && Contains(line, "<P id"))
                ParFirstLine.Add(std::to_string(i));
        }
        return AdvanceJob(job, 1);
    } catch (const std::exception&) {
        return false;
    }
}

bool MakePageIndex(TConversionState& State, const TStringList& Lines, TOptionsList& PageFirstLine,
    TOptionsList& PageLastLine)
{
    try {
        TJobInfo* job = State.Context.Job;
        StartJobStep(job, "Making a page index", Lines.Count());
        PageFirstLine.Clear();
        PageLastLine.Clear();
        // Pages are numbered in order on cleared lists, so each key is new and goes at the end.
        int page = 0;
        for (int i = 0; i < Lines.Count(); ++i) {
            if (StartsWith(Lines[i], "<VPAGE")) {
                ++page;
                PageFirstLine.Add(std::to_string(page) + "=" + std::to_string(i));
                // A page ends on the line before the next marker, so its last line is known only
                // when that marker is met.
                if (page > 1)
                    PageLastLine.Add(std::to_string(page - 1) + "=" + std::to_string(i - 1));
            }
            if (!AdvanceJob(job, i + 1))
                return false;
        }
        // No marker follows the last page, so the end of the text closes it.
        PageLastLine.Add(std::to_string(page) + "=" + std::to_string(Lines.Count() - 1));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// The steps after the source has been judged; false with ErrorText set on the first failure.
bool RunConversionSteps(TConversionState& State, TStringList& Lines, std::string& ErrorText,
    TOptionsList& Stats, TOptionsList& PageFirstLine, TOptionsList& PageLastLine,
    TStringList& ParFirstLine, bool Preformatted)
{
    auto fail = [&ErrorText](const char* Message) {
        ErrorText = Message;
        return false;
    };
    // Raised for this one call, so that statistics taken at another time do not add a step to the
    // progress display.
    State.ShowStatisticsStep = true;
    const bool haveStats = CalcTextStatistics(State, Lines, Stats);
    State.ShowStatisticsStep = false;
    if (!haveStats)
        return fail("Cannot obtain text statistics");
    // Read once, before any line changes: joining words or lengthening brackets alters line
    // lengths but must not change the choice of formatter.
    const bool fixedWidth = Stats.GetBool("Is Fixed Width");
    // Only fixed-width texts break words at the margin; elsewhere a line is a whole paragraph and
    // a final hyphen belongs to it.
    if (fixedWidth && !RemoveDashes(State, Lines))
        return fail("Error removing dashes");
    if (State.TextSource != tsOnlineLibrary) {
        if (!EscapeAngleBrackets(State, Lines))
            return fail("Cannot remove tags");
    } else {
        if (!RemoveLibraryMarkers(State, Lines))
            return fail("Cannot remove Tarvik's tags");
        // Sends fixed-width library texts to the formatter for indented paragraphs, whatever the
        // sampled runs suggested.
        Stats.SetBool("Delimited by Empty Lines", false);
    }
    const TTextEncoding encoding = DetectCharset(Lines, State.Context.Job);
    if (State.Context.EncodingInfo != nullptr)
        State.Context.EncodingInfo->SetValue("Encoding", CharsetName(encoding));
    if (fixedWidth) {
        if (Stats.GetBool("Delimited by Empty Lines")) {
            if (!FormatEmptyDelimited(State, Lines, Stats, Preformatted))
                return fail("Error converting an empty delimited text");
        } else if (!FormatIndentDelimited(State, Lines, Stats, Preformatted)) {
            return fail("Error converting an indent delimited text");
        }
    } else if (!FormatPlainText(State, Lines, Stats, Preformatted)) {
        return fail("Error converting a plain text file");
    }
    // Must stand between formatting and indexing: the formatters leave line breaks inside lines,
    // and the indexes would be off by each one split later.
    ResplitLines(Lines);
    if (!MakeParagraphIndex(State, Lines, ParFirstLine))
        return fail("Error creating paragraph index");
    if (!MakePageIndex(State, Lines, PageFirstLine, PageLastLine))
        return fail("Error creating page index");
    return true;
}

} // namespace

bool ConvertTextToBook(TConversionState& State, TStringList& Lines, std::string& ErrorText,
    TOptionsList& PageFirstLine, TOptionsList& PageLastLine, TStringList& ParFirstLine,
    bool Preformatted)
{
    // Stays in place unless a step names its own failure, also after a successful run, so callers
    // must go by the returned value and not by this text.
    ErrorText = "Unspecified Error";
    TJobInfo* job = State.Context.Job;
    if (job != nullptr) {
        job->ShowProgress();
        job->StepCount = 8;
    }
    bool ok = false;
    try {
        TOptionsList stats;
        State.TextSource = DetectTextSource(State, Lines);
        ok = RunConversionSteps(State, Lines, ErrorText, stats, PageFirstLine, PageLastLine,
            ParFirstLine, Preformatted);
    } catch (...) {
        ErrorText = "Unspecified Error";
        ok = false;
    }
    // Reached on success, failure and exception alike, so the flag cannot stay raised and the
    // progress display is closed.
    State.ShowStatisticsStep = false;
    if (job != nullptr)
        job->HideProgress();
    return ok;
}

bool ConvertTextToBook(TStringList& Lines, std::string& ErrorText, TOptionsList& PageFirstLine,
    TOptionsList& PageLastLine, TStringList& ParFirstLine, bool Preformatted)
{
    TConversionState state;
    // Only the context is copied, and its pointers still lead to the caller's book, lists and job,
    // which receive the results. The rest of the state is new for each call, so marked lines do
    // not carry over between texts.
    state.Context = ConversionContext;
    return ConvertTextToBook(
        state, Lines, ErrorText, PageFirstLine, PageLastLine, ParFirstLine, Preformatted);
}
