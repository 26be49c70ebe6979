// unitBookNavigation: what the contents, bookmarks and search windows compute -- the contents
// entries and the captions the contents page may show, the bookmark list and menu rules, and the
// search over every paragraph of a book -- as plain functions the windows and velmora-cli share.
#pragma once

#include "common/unitAnsi.h"

#include <string>
#include <string_view>
#include <vector>

class TBookObject;

constexpr const char* kBookmarksSection = "User Bookmarks";
// A bookmark's menu caption is cut to this many characters.
constexpr size_t kBookmarkCaptionLimit = 25;

// Text without the blanks and control characters at its ends.
std::string TrimBlanks(std::string_view Text);

struct TContentsEntry {
    int Number = 0;
    // The stored value of "Contents Index", which should be a paragraph number.
    std::string Paragraph;
    // The caption without markup and blanks at its ends.
    std::string Caption;
};
// Entries 0 .. of "Contents Index", each with the "Contents Names" caption of its key.
std::vector<TContentsEntry> ContentsEntries(TBookObject& Book);
// A caption as the contents page may show it: the bare formatting tags the converter writes (b,
// i, u, em, strong, center, br, their closing forms) stay; every other "<" is written "&lt;", so
// a caption from a foreign book file shows its markup as text and runs nothing.
std::string SafeContentsCaption(std::string_view Caption);

struct TBookmarkEntry {
    std::string Key;
    // The stored text without everything through its first ">", trimmed.
    std::string Text;
    // The key as a paragraph number, or -1 when it is none (such an entry jumps nowhere).
    int Paragraph = -1;
};
// The entries of "User Bookmarks" in section order; none when the section is missing.
std::vector<TBookmarkEntry> BookmarkEntries(TBookObject& Book);
std::string BookmarkText(std::string_view Stored);
// The key, ". " and the text, cut to kBookmarkCaptionLimit characters.
std::string BookmarkMenuCaption(const TBookmarkEntry& Entry);

// A paragraph the book holds: from 1 to the entries of "Paragraph First Line" (1 for a book
// without that index, which GetParagraphText reads as one paragraph).
bool IsBookParagraph(TBookObject& Book, int Paragraph);
// Stores the paragraph's plain text under its number, replacing the text of a bookmark of the same
// paragraph; false for a paragraph the book does not hold. The book file is written when the book
// is saved or closed.
bool AddBookmark(TBookObject& Book, int Paragraph);
// Removes the first bookmark whose key is Key; false when there is none.
bool RemoveBookmark(TBookObject& Book, std::string_view Key);
// Removes the entry at a position of the section (a row of the list); false when there is none.
bool DeleteBookmarkAt(TBookObject& Book, int Position);

struct TSearchHit {
    int Paragraph = 0;
    // The paragraph's plain text, trimmed, in the book's ParagraphCodePage.
    std::string Text;
};
// Every paragraph whose plain text (GetParagraphText with markup removed) holds Needle, both
// lower-cased in the book's ParagraphCodePage, in order. The walk ends at the first missing or
// empty entry of "Paragraph First Line"; an empty Needle finds nothing.
std::vector<TSearchHit> SearchParagraphs(TBookObject& Book, std::string_view Needle);
// Needle (UTF-8) in the code page; false when it holds a character the code page lacks, which
// then no paragraph can hold.
bool NeedleFromUtf8(std::string_view Utf8, TCodePage CodePage, std::string& Needle);
