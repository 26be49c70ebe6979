// unitTranslate: looking words up in the English-Russian dictionary "dict/talmerk7gpl.koi" (one
// KOI8-R article per line, sorted by headword bytes) through its index of two-character prefixes
// "dict/talmerk7gpl.koi.hash" (each prefix followed by the end offset of its block of lines).
// Plain functions; the dictionary text is opened for each lookup and closed after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The prefix index, loaded once at start-up. Entries keep the order of the file; a prefix given
// twice (compared without regard to case) keeps its first place and its last offset.
class TDictionaryIndex {
public:
    struct TEntry {
        std::string Name;
        std::string Value;
    };

    // False when the file cannot be read; the index is then empty.
    bool LoadFromFile(const std::string& Path);
    void LoadFromText(std::string_view Text);
    void Clear();
    bool Empty() const { return FEntries.empty(); }
    const std::vector<TEntry>& Entries() const { return FEntries; }

    // The byte range of the block where headwords beginning with Prefix stand: that of the first
    // entry whose name is not below Prefix, or of the last entry. End 0 means the end of the
    // text. False when an offset the scan reads is not a number.
    bool FindBlock(std::string_view Prefix, int64_t& Begin, int64_t& End) const;

private:
    void AddLine(const std::string& Line);

    std::vector<TEntry> FEntries;
    std::unordered_map<std::string, size_t> FPositions;
};

// The rendering of one transcription byte of the dictionary text.
std::string PhoneticRendering(char C);

// Chooses the line of Block whose headword shares the longest beginning with Word (already in
// lower case) and formats its body: Word becomes that headword (empty when none shares even its
// first character), Transcription the first bracketed transcription rendered, Article the body's
// display lines, still in KOI8-R.
void TranslateInBlock(std::string_view Block, std::string& Word, std::string& Transcription,
    std::vector<std::string>& Article);

// The whole lookup of Word (any case, ANSI code page). Article lines come out in Windows-1251.
// A missing or damaged dictionary ends the lookup quietly with what was found so far; at most
// the block's bytes that exist in the file are read. With an empty index nothing happens and
// Word stays as it was.
void TranslateWord(const TDictionaryIndex& Index, const std::string& DictionaryPath,
    std::string& Word, std::string& Transcription, std::vector<std::string>& Article);

// The dictionary's files below the program folder (which ends with "/").
std::string DictionaryTextPath(const std::string& Folder);
std::string DictionaryIndexPath(const std::string& Folder);
