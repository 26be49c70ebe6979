#include "text/unitParagraphFormat.h"

#include "text/unitJobInfo.h"
#include "text/unitParagraphLines.h"
#include "text/unitTextConverter.h"

#include <climits>
#include <exception>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr double kShortParagraph = 0.75;
constexpr double kEpigraphIndent = 0.5;
constexpr size_t kHeadingMaxLines = 2;

const char* const kRuleLines[]
    = { "===================", "-------------------", "*******************" };

bool IsRuleLine(const std::string& S)
{
    for (const char* rule : kRuleLines)
        if (S.find(rule) != std::string::npos)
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
    // Per line of the text as it came in: a chapter heading line, a blank line (taken once, as
    // every pass over the lines asks), a chapter heading that text follows.
    std::vector<bool> Shape;
    std::vector<bool> Blank;
    std::vector<bool> HeadingWithText;
    // Per line: part of the book's own contents list (a run of heading lines with nothing
    // between them); such lines are not chapters.
    std::vector<bool> ListLine;
    // Names that start speeches more than twice: a play's speakers.
    std::unordered_set<std::string> Speakers;
    // The rule that made the closing paragraph a title.
    const char* TitleRule = "";
    // Speeches make the text: its contents are its headings.
    bool IsPlay = false;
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
        FindContentsLists();
        FindSpeakers();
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
        Shape.assign(lines.size(), false);
        Blank.assign(lines.size(), false);
        for (size_t i = 0; i < lines.size(); ++i) {
            Blank[i] = IsBlankLine(lines[i]);
            Shape[i] = !Blank[i] && IsChapterHeading(lines[i]);
        }
        HeadingWithText.assign(lines.size(), false);
        size_t nextText = SIZE_MAX;
        size_t nextHeading = SIZE_MAX;
        size_t nextNonBlank = SIZE_MAX;
        // Headings that text follows before the next heading.
        std::vector<bool> direct(lines.size(), false);
        for (size_t i = lines.size(); i-- > 0;) {
            if (Shape[i]) {
                direct[i] = nextText < nextHeading;
                // A heading over one that heads text, blank lines between ("SECOND ACT" over
                // "SCENE", "Part One" over "I"), heads it too, unless it is itself one of two
                // heading lines in a row (a short contents list).
                const bool pair = nextNonBlank == nextHeading && nextHeading != SIZE_MAX
                    && nextHeading > i + 1 && direct[nextHeading]
                    && (i == 0 || !Shape[i - 1]);
                HeadingWithText[i] = direct[i] || pair;
                nextHeading = i;
            }
            if (lines[i].size() >= kTextLineLength)
                nextText = i;
            if (!Blank[i])
                nextNonBlank = i;
        }
    }

    // Runs of three or more heading lines with only blank lines between them, and the lines
    // between a "Contents" line and such a run, are a contents list. The last line of a run
    // heads the text when text follows it at once.
    void FindContentsLists()
    {
        const auto& lines = Lines.Lines();
        ListLine.assign(lines.size(), false);
        std::vector<size_t> run;
        auto closeRun = [&](size_t NextNonBlank) {
            constexpr size_t kListRun = 3;
            if (run.size() >= kListRun) {
                const bool textFollows = NextNonBlank < lines.size()
                    && TrimmedLine(lines[NextNonBlank]).size() >= kTextLineLength
                    && !Shape[NextNonBlank];
                const size_t end = textFollows ? run.back() : run.back() + 1;
                for (size_t k = run.front(); k < end; ++k)
                    ListLine[k] = true;
                MarkListHead(run.front());
            }
            run.clear();
        };
        // A list item too long for a heading line ("CHAPTER 56. Of the Less Erroneous Pictures
        // of Whales, and the True" over "Pictures of Whaling Scenes.") neither ends the run nor
        // does the short line it wraps into.
        // A wider gap than the list's own ends it: the first heading of the body follows.
        bool inLongItem = false;
        size_t gap = 0;
        size_t runGap = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (Blank[i]) {
                inLongItem = false;
                ++gap;
                continue;
            }
            const size_t blanksBefore = gap;
            gap = 0;
            if (Shape[i]) {
                if (run.size() == 1)
                    runGap = blanksBefore;
                else if (run.size() > 1 && blanksBefore > runGap)
                    closeRun(i);
                run.push_back(i);
            } else if (!run.empty() && IsHeadingStart(lines[i])) {
                inLongItem = true;
            } else if (!(inLongItem && TrimmedLine(lines[i]).size() < kTextLineLength)) {
                inLongItem = false;
                closeRun(i);
            }
        }
        closeRun(lines.size());
        // A notes section numbers its notes like chapters; they are not.
        bool inNotes = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (IsNotesCaption(lines[i]))
                inNotes = true;
            else if (inNotes && Shape[i] && !StartsWithHeadingWord(TrimmedLine(lines[i])))
                HeadingWithText[i] = false;
            else if (inNotes && Shape[i])
                inNotes = false;
        }
    }

    // The short lines before a contents run, back to a "Contents" line, belong to the list.
    void MarkListHead(size_t RunStart)
    {
        constexpr int kListHeadLines = 12;
        const auto& lines = Lines.Lines();
        int seen = 0;
        for (size_t k = RunStart; k-- > 0 && seen < kListHeadLines;) {
            if (Blank[k])
                continue;
            if (IsContentsCaption(lines[k])) {
                for (size_t m = k + 1; m < RunStart; ++m)
                    ListLine[m] = true;
                return;
            }
            if (TrimmedLine(lines[k]).size() > kHeadingMaxLength)
                return;
            ++seen;
        }
    }

    void FindSpeakers()
    {
        constexpr int kSpeeches = 3;
        const auto& lines = Lines.Lines();
        std::vector<std::string_view> names(lines.size());
        std::unordered_map<std::string, int> counts;
        for (size_t i = 0; i < lines.size(); ++i) {
            names[i] = SpeakerNameOf(lines[i]);
            if (!names[i].empty() && ++counts[std::string(names[i])] == kSpeeches)
                Speakers.insert(std::string(names[i]));
        }
        if (Speakers.empty())
            return;
        auto isSpeaker = [&](size_t I) {
            return !names[I].empty() && Speakers.count(std::string(names[I])) > 0;
        };
        // A play is mostly speeches; a novel with a scene set as one is not.
        constexpr long long kLinesPerSpeech = 50;
        long long speeches = 0;
        long long textLines = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (Blank[i])
                continue;
            ++textLines;
            speeches += isSpeaker(i) ? 1 : 0;
        }
        IsPlay = speeches > 0 && speeches * kLinesPerSpeech >= textLines;
        // A number under a speaker's name is the speech ("JACK." over "149."), not a chapter.
        for (size_t i = 1; i < lines.size(); ++i)
            if (HeadingWithText[i] && isSpeaker(i - 1)
                && TrimmedLine(lines[i - 1]).size() == names[i - 1].size() + 1)
                HeadingWithText[i] = false;
    }

    bool IsHeadingLine(size_t I) const
    {
        return I < HeadingWithText.size() && HeadingWithText[I] && !ListLine[I];
    }
    bool IsListLine(size_t I) const { return I < ListLine.size() && ListLine[I]; }
    bool StartsSpeech(const std::string& Line) const
    {
        if (Speakers.empty())
            return false;
        const std::string_view name = SpeakerNameOf(Line);
        return !name.empty() && Speakers.count(std::string(name)) > 0;
    }

    // The rules for the cases the kind rules leave wrong, then the chapter-heading rule: a
    // paragraph without a letter or digit is a separator or blank, never a title; a contents
    // list, a speaker's speech and a sentence are text. FirstLine and EndLine bound the
    // paragraph's lines in the text.
    TParagraphKind Refine(TParagraphKind Kind, size_t FirstLine, size_t EndLine)
    {
        bool anyText = false;
        for (const auto& line : Par)
            anyText = anyText || HasLetterOrDigit(line);
        if (!anyText) {
            ParIsHeading = false;
            MarkSeparators(FirstLine, EndLine);
            return pkNormal;
        }
        if (IsListLine(FirstLine)) {
            ParIsHeading = false;
            return Kind == pkTitle || Kind == pkPoem ? pkNormal : Kind;
        }
        const std::string* first = nullptr;
        for (const auto& line : Par)
            if (first == nullptr && !IsBlankLine(line))
                first = &line;
        if (Kind == pkTitle || Kind == pkPoem) {
            if (first != nullptr && StartsSpeech(*first)) {
                Kind = pkNormal;
            } else if (first != nullptr && IsAsideMark(*first)) {
                // A stage direction or a quotation set apart by its indent is no caption.
                size_t lines = 0;
                for (const auto& line : Par)
                    lines += IsBlankLine(line) ? 0 : 1;
                Kind = lines > 1 ? pkPoem : pkNormal;
            }
            else if (Kind == pkTitle && IsSentence(Par))
                Kind = pkNormal;
        }
        return ApplyHeadingRule(Kind, FirstLine);
    }

    // Separator lines stand centred, long ones as a rule.
    void MarkSeparators(size_t FirstLine, size_t EndLine)
    {
        for (size_t k = FirstLine; k < EndLine && k < Lines.Lines().size(); ++k)
            MarkSeparatorLine(Lines[static_cast<int>(k)]);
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
        ParIsHeading = nonBlank <= kHeadingMaxLines && IsHeadingLine(FirstLine);
        if (ParIsHeading)
            TitleRule = kRuleHeading;
        return ParIsHeading ? pkTitle : Kind;
    }

    bool ParHasText() const
    {
        for (const auto& line : Par)
            if (HasLetterOrDigit(line))
                return true;
        return false;
    }

    void AddEntry(const std::string& Name, bool AsNewEntry, const char* Rule)
    {
        // A caption without a letter or digit would show as an empty line of the contents.
        if (!ParHasText())
            return;
        AddContentsEntry(State, Name, ParNo, AsNewEntry, Rule);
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
            AddEntry(ParNo == 1 ? TitleCaption() : ParText(), true,
                ParNo == 1 ? kRuleFirstParagraph : kRuleSizeBreak);
            ++PageNo;
            line = PageTag() + PageBreak + line;
            CharsInPage = 0;
        }
        // A bare heading word straight under a heading ("SCENE" under "FIRST ACT") heads the same
        // section; a play's contents are its headings, so its other titles (the cast list, stage
        // captions) stay out, as do the captions that close a part.
        const bool sharesEntry = ParIsHeading && LastEntryIsHeading && !TextSinceLastEntry
            && LastEntryParNo == ParNo - 1 && IsBareHeadingWord(Par);
        const bool stageCaption = (!ParIsHeading && IsPlay && ParNo > 1)
            || (!ParIsHeading && IsEndMark(Par));
        if (Kind == pkTitle && (sharesEntry || stageCaption)) {
            // Neither an entry nor a page of its own.
        } else if (Kind == pkTitle) {
            if (CharsInPage > kTitlePageCharLimit) {
                AddEntry(TitleCaption(), true, TitleRule);
                ++PageNo;
                line = PageTag() + line;
                CharsInPage = 0;
            } else if (!TitleReplaces || ParIsHeading || !LastEntryIsHeading
                || LastEntryParNo == ParNo) {
                AddEntry(TitleCaption(), !TitleReplaces || (ParIsHeading && TextSinceLastEntry),
                    TitleRule);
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

// A text with neither blank lines nor indents whose lines are much shorter than its longest
// ones is verse: its lines stay lines.
bool IsVerseWithoutBreaks(const TStringList& Lines, TOptionsList& Stats, const TFormatRun& Run)
{
    constexpr double kVerseLineLength = 0.6;
    constexpr int kBlankLinesPerMille = 20;
    if (Run.State.TextSource == tsOnlineLibrary || Run.Indent2 != INT_MAX || Lines.Count() == 0)
        return false;
    if (Stats.GetInt("Average Line Length") >= kVerseLineLength * Run.MaxLen)
        return false;
    long long blank = 0;
    for (const bool b : Run.Blank)
        blank += b ? 1 : 0;
    return blank * 1000 < static_cast<long long>(Lines.Count()) * kBlankLinesPerMille;
}

// Verse paragraphs run from one break to the next: a blank line, a speaker's name (spaced out or
// recurring), a heading or a line in capitals, each of which stands alone.
bool FormatVerseLines(TFormatRun& Run, TJobInfo* Job)
{
    TStringList& lines = Run.Lines;
    const int count = lines.Count();
    auto standsAlone = [&Run](const std::string& Line, int I) {
        return IsLetterSpaced(Line) || Run.StartsSpeech(Line)
            || Run.IsHeadingLine(static_cast<size_t>(I)) || IsUpperCaseLine(Line);
    };
    bool lastAlone = false;
    int position = 0;
    auto close = [&](int End) {
        TParagraphKind kind = pkPoem;
        Run.TitleRule = kRuleCapitals;
        const std::string& first = Run.Par.front();
        if (Run.Par.size() == 1 && (IsLetterSpaced(first) || Run.StartsSpeech(first)))
            kind = pkNormal;
        else if (Run.Par.size() == 1 && IsUpperCaseLine(first) && !IsSentence(Run.Par))
            kind = pkTitle;
        kind = Run.Refine(kind, static_cast<size_t>(Run.ParFirst), static_cast<size_t>(End));
        Run.ParStart = Run.ParFirst;
        // Scenes are short: each title keeps an entry of its own.
        Run.TagParagraph(kind, "", false);
        Run.Par.clear();
        return AdvanceJob(Job, ++position);
    };
    for (int i = 0; i < count; ++i) {
        std::string& line = lines[i];
        Run.CharsInPage += static_cast<long long>(line.size());
        const bool blank = IsBlankLine(line);
        const bool alone = !blank && standsAlone(line, i);
        if (!Run.Par.empty() && (blank || alone || lastAlone) && !close(i))
            return false;
        if (!blank) {
            if (Run.Par.empty())
                Run.ParFirst = i;
            Run.Par.push_back(line);
            lastAlone = alone;
        }
        if (Run.Preformatted)
            line += "<br>";
    }
    return Run.Par.empty() || close(count);
}

// The title rules of the fixed-width formatters, which differ in three points.
struct TTitleRules {
    bool ShortMultiLine;
    bool IndentAtLeast;
    size_t PoemLines;
};

TParagraphKind ClassifyParagraph(TFormatRun& Run, const TTextStatistics& ParStats,
    const TTitleRules& Rules, size_t ParLines)
{
    const std::string& first = Run.Par.front();
    const bool shortLead = Run.IsShort(ParStats) && !IsDialogueLine(first);
    TParagraphKind kind = pkNormal;
    Run.TitleRule = "";
    if (shortLead && IsCapitalsLine(first)) {
        kind = pkTitle;
        Run.TitleRule = kRuleCapitals;
    }
    if (Rules.ShortMultiLine && shortLead && Run.Par.size() > 1 && kind != pkTitle) {
        kind = pkTitle;
        Run.TitleRule = kRuleShortness;
    }
    if (Rules.IndentAtLeast ? ParStats.MinIndent >= Run.Indent2 : ParStats.MinIndent > Run.Indent2) {
        if (kind != pkTitle)
            Run.TitleRule = kRuleIndent;
        kind = pkTitle;
    }
    if (kind == pkTitle && ParLines > Rules.PoemLines)
        kind = pkPoem;
    if (Run.IsEpigraph(ParStats))
        kind = pkEpigraph;
    return kind;
}

} // namespace

bool FormatPlainText(TConversionState& State, TStringList& Lines, TOptionsList& Stats, bool Preformatted)
{
    try {
        TJobInfo* job = State.Context.Job;
        StartJobStep(job, "Formatting a plain text file", Lines.Count() - 1);
        if (Preformatted) {
            // The person's way out when the guesses misfire: the lines as they are.
            int parNo = 0;
            for (auto& line : Lines.Lines()) {
                ++parNo;
                line = MakeParagraphTag(line, pkPre, parNo);
                line += "<br>";
                if (IsRuleLine(line))
                    line = "<HR>";
                if (!AdvanceJob(job, parNo))
                    return false;
            }
            return true;
        }
        // One paragraph per line; heading lines are titles and open pages, as the size does.
        TFormatRun run(State, Lines, Stats, false);
        const int count = Lines.Count();
        // A heading straight over a heading that heads text ("Part One" over "I") heads it too.
        std::vector<bool> heading(static_cast<size_t>(count), false);
        int nextHeading = -1;
        for (int i = count; i-- > 0;) {
            const auto at = static_cast<size_t>(i);
            if (run.Blank[at])
                continue;
            heading[at] = run.IsHeadingLine(at)
                || (run.Shape[at] && !run.IsListLine(at) && nextHeading >= 0
                    && heading[static_cast<size_t>(nextHeading)]);
            nextHeading = run.Shape[at] ? i : -1;
        }
        for (int i = 0; i < count; ++i) {
            std::string& line = Lines[i];
            run.CharsInPage += static_cast<long long>(line.size());
            if (IsRuleLine(line)) {
                ++run.ParNo;
                line = "<HR>";
            } else {
                run.Par.assign(1, line);
                run.ParStart = i;
                run.ParIsHeading = heading[static_cast<size_t>(i)];
                run.TitleRule = kRuleHeading;
                run.TagParagraph(run.ParIsHeading ? pkTitle : pkNormal, "", false);
            }
            if (!AdvanceJob(job, run.ParNo))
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
        if (IsVerseWithoutBreaks(Lines, Stats, run))
            return FormatVerseLines(run, job);
        const std::unordered_set<std::string> marked = State.TextSource == tsOnlineLibrary
            ? MarkedLineSet(State)
            : std::unordered_set<std::string>();
        const TTitleRules rules { false, false, 2 };
        const int count = Lines.Count();
        int position = 0;
        // Whether the last line collected is a heading line: a heading stands alone.
        bool afterHeading = false;
        for (int i = 0; i < count; ++i) {
            std::string& line = Lines[i];
            run.CharsInPage += static_cast<long long>(line.size());
            const bool blank = IsBlankLine(line);
            const bool heading = !blank && run.IsHeadingLine(static_cast<size_t>(i));
            const bool apart = heading || (afterHeading && !blank);
            const bool opensParagraph
                = blank || IndentOf(line) >= run.Indent2 || i == count - 1 || apart;
            const bool inIndentedRun = !run.Par.empty() && IndentOf(run.Par.back()) >= run.Indent2
                && !blank && !IsDialogueLine(line) && !apart;
            if (opensParagraph && !run.Par.empty() && !inIndentedRun) {
                TTextStatistics parStats;
                TakeTextStatistics(run.Par, parStats, false);
                TParagraphKind kind = ClassifyParagraph(run, parStats, rules, run.Par.size());
                const int firstLine = i - static_cast<int>(run.Par.size());
                if (State.TextSource == tsOnlineLibrary) {
                    if (marked.count(std::to_string(firstLine)) > 0) {
                        kind = pkTitle;
                        run.TitleRule = kRuleMark;
                    } else if (kind == pkTitle) {
                        kind = pkNormal;
                    }
                }
                kind = run.Refine(kind, static_cast<size_t>(run.ParFirst), static_cast<size_t>(i));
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
                afterHeading = heading;
            } else {
                MarkSeparatorLine(line);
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
        const TTitleRules rules { true, true, 3 };
        // Closes the paragraph of lines ParStart..End - 1.
        auto close = [&](int End) {
            TTextStatistics parStats;
            TakeTextStatistics(run.Par, parStats, false);
            const std::string& first = run.Par.front();
            TParagraphKind kind = ClassifyParagraph(run, parStats, rules, static_cast<size_t>(parLines));
            if (State.TextSource == tsGutenberg) {
                if (kind == pkTitle && !IsCapitalsLine(first)) {
                    kind = pkNormal;
                } else if (kind == pkNormal && IsCapitalsLine(first)) {
                    kind = pkTitle;
                    run.TitleRule = kRuleCapitals;
                }
            }
            kind = run.Refine(kind, static_cast<size_t>(run.ParStart), static_cast<size_t>(End));
            run.TagParagraph(kind, "\r\n", false);
            reset(End);
        };
        const int count = Lines.Count();
        int position = 0;
        for (int i = 0; i < count; ++i) {
            std::string& line = Lines[i];
            const auto length = static_cast<long long>(line.size());
            const bool blank = IsBlankLine(line);
            const bool heading = !blank && run.IsHeadingLine(static_cast<size_t>(i));
            if (heading && parChars > 0) {
                bool collectedText = false;
                for (const auto& collected : run.Par)
                    collectedText = collectedText || !IsBlankLine(collected);
                if (collectedText)
                    close(i);
            }
            run.CharsInPage += length;
            ++parLines;
            parChars += length;
            run.Par.push_back(line);
            if (blank) {
                if (parChars < 1) {
                    reset(i + 1);
                    continue;
                }
                close(i + 1);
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
