// unitTextConverter: turns the lines of a plain text into the body of a book -- strips the headers
// of the known text sources, cleans the lines, marks paragraphs and pages, and builds the contents
// and the line indexes. One conversion at a time, on the calling thread.
#pragma once

#include "common/unitStringList.h"
#include "persist/unitDataStreaming.h"

#include <string>
#include <string_view>
#include <vector>

class TBookObject;
class TJobInfo;

enum TTextSource { tsPlain = 0, tsOnlineLibrary = 1, tsGutenberg = 2 };

enum TParagraphKind { pkNormal = 0, pkPre = 1, pkTitle = 2, pkEpigraph = 3, pkPoem = 4 };

// What the caller prepares before ConvertTextToBook and reads afterwards; none is owned. A null
// list or book is simply not filled; a null Job means no progress and no cancellation.
struct TConversionContext {
    // Key k = 0, 1, 2, ...: the caption of contents line k. Expected empty on entry.
    TOptionsList* ContentsNames = nullptr;
    // Key k as in ContentsNames: the number of the paragraph contents line k leads to.
    TOptionsList* ContentsIndex = nullptr;
    // Receives "Encoding", the charset name of the text.
    TOptionsList* EncodingInfo = nullptr;
    // Receives "Title", "Author", "Source Name" and "Additional Info" in its "General Info".
    TBookObject* TargetBook = nullptr;
    TJobInfo* Job = nullptr;
    // Key k as in ContentsNames: the rule that made contents line k (kRule... below), for a
    // person asking why an entry is there. Not filled when null.
    TOptionsList* ContentsRules = nullptr;
};

// Why a contents entry is there.
extern const char* const kRuleFirstParagraph;
extern const char* const kRuleSizeBreak;
extern const char* const kRuleHeading;
extern const char* const kRuleCapitals;
extern const char* const kRuleIndent;
extern const char* const kRuleShortness;
extern const char* const kRuleMark;

// What the caller of ConvertTextToBook prepares for the next conversion.
extern TConversionContext ConversionContext;

// The working state of one conversion, handed to each of its steps.
struct TConversionState {
    TConversionContext Context;
    // The kind of text DetectTextSource found; read by RemoveDashes and the formatters.
    TTextSource TextSource = tsPlain;
    // Indexes (decimal strings) of the lines that carried an online-library title mark.
    TStringList MarkedLines;
    // True only while the pipeline takes the statistics of the whole text; per-paragraph
    // statistics then open no progress step.
    bool ShowStatisticsStep = false;
};

// The label stored as "Source Name" of online-library texts.
extern const char* const kOnlineLibraryLabel;

// Converts Lines in place into the marked-up body and fills the three indexes and the context.
// False with ErrorText set to the message of the failed (or cancelled) step; Lines are then left
// as far as that step got.
bool ConvertTextToBook(TConversionState& State, TStringList& Lines, std::string& ErrorText,
    TOptionsList& PageFirstLine, TOptionsList& PageLastLine, TStringList& ParFirstLine,
    bool Preformatted);
// The same with a fresh state on ConversionContext.
bool ConvertTextToBook(TStringList& Lines, std::string& ErrorText, TOptionsList& PageFirstLine,
    TOptionsList& PageLastLine, TStringList& ParFirstLine, bool Preformatted);

// The figures of CalcTextStatistics, for the formatters, which take them for every paragraph.
struct TTextStatistics {
    int AverageLineLength = 0;
    // At most 80 when IsFixedWidth.
    int MaxLineLength = 0;
    bool IsFixedWidth = false;
    int AverageIndent = 0;
    int MaxIndent = 0;
    int MinIndent = 2147483647;
    // Filled only when asked for.
    int IndentFreq1 = 0;
    int IndentFreq2 = 0;
    int IndentFreq3 = 0;
    int MaxNonempty = 0;
};

// The sampling and figures of CalcTextStatistics. With a StepJob the sampled lines are reported
// to it, and false means cancelled.
bool TakeTextStatistics(const std::vector<std::string>& Lines, TTextStatistics& Stats,
    bool WithIndentFrequencies, TJobInfo* StepJob = nullptr);

// Clears Stats and fills it from at most 501 lines of the middle of the text. False when
// cancelled (only while ShowStatisticsStep) or on any error.
bool CalcTextStatistics(const TConversionState& State, const TStringList& Lines, TOptionsList& Stats);

// Empty, or the mean of its byte codes (rounded down) is at most 32.
bool IsBlankLine(std::string_view S);
// Number of leading bytes of code 32 or below.
int IndentOf(std::string_view S);
// At least 3 characters after the indent, the first a double quote, an apostrophe, "-", or a
// typographic quote, guillemet or dash of Windows-1251 or Windows-1252.
bool IsDialogueLine(std::string_view S);
// More than 0.8 of the characters (indent included) are ",", "-", ".", digits or A..Z.
bool IsCapitalsLine(std::string_view S);

// The paragraph tag of Kind numbered Number, followed by Text.
std::string MakeParagraphTag(std::string_view Text, TParagraphKind Kind, int Number);
// Appends contents line k = number of entries, or replaces the last one (k = entries - 1);
// Rule is recorded as the reason of line k.
void AddContentsEntry(TConversionState& State, const std::string& Name, int ParagraphNumber,
    bool AsNewEntry, const char* Rule = "");

// Judges the source by the first line and strips a known header and footer, copying title and
// author into the target book.
TTextSource DetectTextSource(TConversionState& State, TStringList& Lines);
// Moves the online library's "-----" block into "Additional Info" and joins each line that
// ends in a hyphen after more than four other characters (not a second hyphen) to the next
// line, its indent dropped, unless that one is blank or, in texts whose dashes are single
// hyphens, indented. The hyphen stays before a Russian particle. False only when cancelled.
bool RemoveDashes(TConversionState& State, TStringList& Lines);
// "<" and ">" become "&lt;" and "&gt;".
bool EscapeAngleBrackets(TConversionState& State, TStringList& Lines);
// Takes author and title from the online library's marks, drops the mark characters (recording
// the marked lines in MarkedLines) and turns long rule lines into "<HR>".
bool RemoveLibraryMarkers(TConversionState& State, TStringList& Lines);
// ParFirstLine := the index of every line that opens a paragraph.
bool MakeParagraphIndex(
    TConversionState& State, const TStringList& Lines, TStringList& ParFirstLine);
// Key page number (from 1): the first and the last line of each page.
bool MakePageIndex(TConversionState& State, const TStringList& Lines, TOptionsList& PageFirstLine,
    TOptionsList& PageLastLine);
