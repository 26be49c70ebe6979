// unitMakeDictionary: turns a dict-server dictionary (an .index file and its text, plain or
// dictzip) into the reader's English-Russian dictionary: one KOI8-R line per headword, sorted by
// bytes, transcriptions in the reader's phonetic bytes, and the index of two-character prefixes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TDictdEntry {
    std::string Headword;
    // The article as the source writes it (UTF-8, several indented lines), its first line (the
    // headword as printed) removed.
    std::string Body;
};

// One article of the reader's dictionary, already in KOI8-R.
struct TDictionaryLine {
    std::string Headword;
    std::string Body;
};

// Reads the entries of a dict-server dictionary; the database's own "00-database-" entries are
// left out. False with Error when a file cannot be read or an entry lies outside the text.
bool ReadDictdDictionary(const std::string& IndexPath, const std::string& TextPath,
    std::vector<TDictdEntry>& Entries, std::string& Error);

// A source transcription (inside the brackets) in the reader's phonetic bytes; symbols without a
// byte of their own become a close plain letter.
std::string ConvertTranscription(const std::string& Utf8);
// A source article body as one KOI8-R line: its lines joined by single blanks, the sense markers
// "1)" and "а)" rewritten as "1>" and "А>", transcriptions converted.
std::string ConvertBody(const std::string& Utf8);
// A headword in lower case and KOI8-R, blanks inside it single, none around it.
std::string ConvertHeadword(const std::string& Utf8);

// Converts the entries, sorts them by headword bytes and joins the articles of one headword
// (they differ only by case in the source) into one line.
std::vector<TDictionaryLine> MakeDictionaryLines(const std::vector<TDictdEntry>& Entries);
// The dictionary text and its prefix index. A one-letter headword is indexed under the letter
// and a blank, which sorts before every longer headword of that letter.
void WriteDictionary(
    const std::vector<TDictionaryLine>& Lines, std::string& Text, std::string& Index);
