// unitParagraphFormat: the three paragraph formatters of the converter. Each decides where
// paragraphs begin, what kind each is and, for fixed-width texts, where pages begin and what the
// contents list; it writes the tags into the lines (some lines then hold a CR LF, which the
// pipeline turns into line boundaries afterwards). What a single line or paragraph looks like
// to them is unitParagraphLines.
#pragma once

#include "common/unitStringList.h"
#include "persist/unitDataStreaming.h"
#include "text/unitTextConverter.h"

#include <string_view>

// A page opens when more than this many characters were met since the last one.
constexpr int kPageCharLimit = 32000;
// A title opens a page of its own when more than this many characters were met since the last one.
constexpr int kTitlePageCharLimit = 2048;

// One paragraph per line; no pages, no contents.
bool FormatPlainText(
    TConversionState& State, TStringList& Lines, TOptionsList& Stats, bool Preformatted);
// Fixed-width texts whose paragraphs begin with an indented line.
bool FormatIndentDelimited(
    TConversionState& State, TStringList& Lines, TOptionsList& Stats, bool Preformatted);
// Fixed-width texts whose paragraphs are separated by blank lines; also writes "Paragraphs Count".
bool FormatEmptyDelimited(
    TConversionState& State, TStringList& Lines, TOptionsList& Stats, bool Preformatted);
