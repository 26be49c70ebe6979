// Books for the tests of the book file: bodies in the converter's markup with their page and
// paragraph indexes, built from real texts, and readers of the raw file layout.
#pragma once

#include "persist/unitBookObject.h"

#include <string>
#include <vector>

// The lines of a corpus text; the first Count of them when Count >= 0.
std::vector<std::string> CorpusLines(const std::string& Name, int Count = -1);

// A body made the way the converter marks it up: text lines grouped into paragraphs at blank and
// indented lines, ParagraphsPerPage paragraphs to a page.
struct TMarkedBody {
    std::vector<std::string> Lines;
    // Body line index of the first line of paragraph n + 1.
    std::vector<int> ParagraphFirst;
    // Body line indexes of the first and last line of page n + 1.
    std::vector<int> PageFirst, PageLast;
    // The lines of paragraph n + 1 as they stand in the body, markup included.
    std::vector<std::vector<std::string>> Paragraphs;
};
TMarkedBody MarkUpBody(const std::vector<std::string>& Text, int ParagraphsPerPage);

// Puts a marked body with its index sections into Book, as item 0 named SourceName.
void FillBook(
    TBookObject& Book, const TMarkedBody& Body, const std::string& SourceName, uint8_t Compression);

// A small book with a fixed identifier: 36 lines of Hamlet on three pages, the cover picture
// tests/data/cover-rgb.jpg as "CoverDef.jpg", a title, an author and a reading position.
void FillSmallBook(TBookObject& Book);

int32_t InfoOffsetOf(const std::string& FileBytes);
// The byte length of the embedded object list that starts at offset 80.
int64_t EmbeddedListSize(const std::string& FileBytes);
// Offsets of the item blocks of the list at offset 80, in list order.
std::vector<int64_t> ItemBlockOffsets(const std::string& FileBytes);
