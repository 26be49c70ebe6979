/*
 * Finds a word in a large sorted text without reading all of it. The index gives the byte range of
 * the block for the word's first two characters, only that range is read from disk, and the line
 * whose headword shares the longest beginning with the word is split into display lines.
 * TranslateWord runs these steps in order and stops at the first that fails. Comparisons work on
 * raw bytes, so the word must be in lower case before the search, and the article stays in KOI8-R
 * until its sense markers have been found.
 */
#include "translate/unitTranslate.h"

#include "app/unitSettings.h"
#include "common/unitAnsi.h"
#include "common/unitStringList.h"
#include "text/unitEncodings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Decimal digits only, as the index writes them; anything else is a damaged index.
bool ParseOffset(const std::string& S, int64_t& Value)
{
    // Eighteen digits give at most 999999999999999999, which fits int64_t, so the multiplication
    // below cannot overflow.
    if (S.empty() || S.size() > 18)
        return false;
    Value = 0;
    for (const char c : S) {
        if (c < '0' || c > '9')
            return false;
        Value = Value * 10 + (c - '0');
    }
    return true;
}

// In KOI8-R the capital Cyrillic letters fill the top of the table from 0xE0. The cast is needed
// because a signed char would make these bytes negative.
bool IsKoi8Capital(char C) { return static_cast<unsigned char>(C) >= 0xE0; }

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Headword and body of a dictionary line: split at the first two blanks, else at the first
// blank; a line without a blank is all body.
void SplitLine(std::string_view Line, std::string_view& Headword, std::string_view& Body)
{
    // Two blanks are tried first so that a headword may itself hold single blanks: "ice cream
    // text" gives "ice cream" and "text".
    size_t split = Line.find("  ");
    size_t skip = 2;
    if (split == std::string_view::npos) {
        split = Line.find(' ');
        skip = 1;
    }
    if (split == std::string_view::npos) {
        // An empty headword shares no character with the word looked up, so TranslateInBlock does
        // not choose such a line.
        Headword = std::string_view();
        Body = Line;
        return;
    }
    Headword = Line.substr(0, split);
    Body = Line.substr(split + skip);
}

size_t CommonPrefixLength(std::string_view A, std::string_view B)
{
    size_t n = 0;
    while (n < A.size() && n < B.size() && A[n] == B[n])
        ++n;
    return n;
}

// Splits the body into display lines at the sense markers: a number followed by "." or ">", a
// capital followed by ">". The text before a marker ends the current line.
void FormatBody(
    std::string_view Body, std::string& Transcription, std::vector<std::string>& Article)
{
    enum class TMarker { None, Number, Letter };
    TMarker kind = TMarker::None;
    // Where the possible marker begins in line; 0 also means that none has been seen. It stays at
    // the first character of a run such as "12", while kind follows the last one.
    size_t position = 0;
    bool inBrackets = false;
    // 0 before the first transcription, 1 inside it, 2 after it.
    int firstTranscription = 0;
    std::string line;
    for (const char c : Body) {
        // Inside brackets each byte is rendered and nothing counts as a marker. Only the first
        // bracketed part also goes to Transcription, its brackets included.
        if (inBrackets) {
            const std::string shown = PhoneticRendering(c);
            line += shown;
            if (firstTranscription == 1)
                Transcription += shown;
            if (c == ']') {
                inBrackets = false;
                if (firstTranscription == 1)
                    firstTranscription = 2;
            }
            continue;
        }
        if (c == '[') {
            inBrackets = true;
            if (firstTranscription == 0) {
                firstTranscription = 1;
                Transcription += c;
            }
        } else if (IsDigit(c) || IsKoi8Capital(c)) {
            kind = IsDigit(c) ? TMarker::Number : TMarker::Letter;
            if (position == 0)
                position = line.size();
        } else if ((c == '.' && kind == TMarker::Number) || (c == '>' && kind != TMarker::None)) {
            // In "1. cat 2. dog" the second marker begins at 7, so "1. cat " is pushed and "2"
            // stays to open the next line. A marker that opens a line must not cut it: "1." leaves
            // position at 0, and "10." moves it to 1 because its first digit was stored as 0.
            if (position > 1) {
                Article.push_back(line.substr(0, position));
                line.erase(0, position);
            }
            kind = TMarker::None;
            position = 0;
        } else {
            kind = TMarker::None;
            position = 0;
        }
        line += c;
    }
    if (!line.empty())
        Article.push_back(line);
}

// Reads [Begin, End) of the file, End 0 meaning its end, never past the file's last byte: the
// bytes of the block and no others.
bool ReadBlock(const std::string& Path, int64_t Begin, int64_t End, std::string& Block)
{
    Block.clear();
    const int file = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat status;
    bool ok = ::fstat(file, &status) == 0;
    if (ok) {
        const int64_t size = static_cast<int64_t>(status.st_size);
        // A range past the end of the file is shortened: with 1000 bytes, 900 to 1200 gives 100. A
        // range that starts at or after its end gives an empty block and still succeeds.
        const int64_t end = End == 0 || End > size ? size : End;
        if (Begin < end) {
            Block.resize(static_cast<size_t>(end - Begin));
            size_t got = 0;
            while (got < Block.size()) {
                const ssize_t n = ::pread(file, Block.data() + got, Block.size() - got,
                    static_cast<off_t>(Begin) + static_cast<off_t>(got));
                // pread may deliver less than asked, hence the loop. A result of 0 means the file
                // ended early, and the bytes read so far are kept; a negative one makes the call
                // fail.
                if (n <= 0) {
                    ok = n == 0;
                    break;
                }
                got += static_cast<size_t>(n);
            }
            Block.resize(got);
        }
    }
    ::close(file);
    return ok;
}

} // namespace

bool TDictionaryIndex::LoadFromFile(const std::string& Path)
{
    Clear();
    TStringList lines;
    try {
        lines.LoadFromFile(Path);
    } catch (const std::exception&) {
        return false;
    }
    for (const std::string& line : lines.Lines())
        AddLine(line);
    return true;
}

void TDictionaryIndex::LoadFromText(std::string_view Text)
{
    Clear();
    for (const std::string& line : SplitLines(Text))
        AddLine(line);
}

void TDictionaryIndex::AddLine(const std::string& Line)
{
    // The first two characters are the prefix and the rest is the offset: "ab1234" gives "ab" and
    // "1234".
    TEntry entry { Line.substr(0, 2), Line.size() > 2 ? Line.substr(2) : std::string() };
    // FPositions maps the lower-case prefix to its place in FEntries, so the two must change
    // together, and entries cannot be reordered without rebuilding the map.
    const auto [it, added] = FPositions.emplace(AnsiLowerCase(entry.Name), FEntries.size());
    if (added)
        FEntries.push_back(std::move(entry));
    else
        FEntries[it->second].Value = std::move(entry.Value);
}

void TDictionaryIndex::Clear()
{
    FEntries.clear();
    FPositions.clear();
}

// Each entry stores where its block ends, so a block begins at the offset of the entry before it,
// or at 0 for the first. With aa 100, ab 250 and ac 400, the prefix "ab" gives 100 to 250, and
// "zz" falls to the last entry, 250 to 400. An empty index gives false.
bool TDictionaryIndex::FindBlock(std::string_view Prefix, int64_t& Begin, int64_t& End) const
{
    Begin = 0;
    End = 0;
    int64_t previous = 0;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        int64_t offset = 0;
        if (!ParseOffset(FEntries[i].Value, offset))
            return false;
        if (std::string_view(FEntries[i].Name) >= Prefix || i + 1 == FEntries.size()) {
            Begin = previous;
            End = offset;
            return true;
        }
        previous = offset;
    }
    return false;
}

// Some bytes become two characters, and different bytes may share a rendering, so the result
// cannot be turned back. Bytes not listed pass through unchanged. The unsigned cast lets the
// labels above 0x7F match.
std::string PhoneticRendering(char C)
{
    switch (static_cast<unsigned char>(C)) {
    case 'D':
        return "th";
    case 'H':
        return "k";
    case 'N':
        return "ng";
    case 'Q':
        return "a";
    case 'S':
        return "sh";
    case 'T':
        return "th";
    case 'Z':
        return "z";
    case 0x8D:
        return "o";
    case 0xAB:
        return "e";
    case 0xC3:
        return "a";
    case 0xC7:
        return ",";
    case 0xC8:
        return "'";
    case 0xF9:
        return "a:";
    default:
        return std::string(1, C);
    }
}

void TranslateInBlock(std::string_view Block, std::string& Word, std::string& Transcription,
    std::vector<std::string>& Article)
{
    Transcription.clear();
    Article.clear();
    size_t best = 0;
    std::string_view bestHeadword;
    std::string_view bestBody;
    size_t start = 0;
    while (start < Block.size()) {
        size_t end = Block.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = Block.size();
        std::string_view headword;
        std::string_view body;
        SplitLine(Block.substr(start, end - start), headword, body);
        const size_t shared = CommonPrefixLength(headword, Word);
        // Only a longer match replaces the best, so the first of equals wins. Since the lines are
        // sorted, once a headword is not below Word and brings no gain, later ones cannot match
        // better. For "cats" in car, cat, catch, dog, the best is "cat", and the scan stops at
        // dog.
        if (shared > best) {
            best = shared;
            bestHeadword = headword;
            bestBody = body;
        } else if (headword >= std::string_view(Word)) {
            break;
        }
        start = end + 1;
        // Steps over the second half of a CR LF pair; a lone CR or LF also ends a line.
        if (end < Block.size() && Block[end] == '\r' && start < Block.size()
            && Block[start] == '\n')
            ++start;
    }
    if (best == 0) {
        Word.clear();
        return;
    }
    Word = std::string(bestHeadword);
    FormatBody(bestBody, Transcription, Article);
}

void TranslateWord(const TDictionaryIndex& Index, const std::string& DictionaryPath,
    std::string& Word, std::string& Transcription, std::vector<std::string>& Article)
{
    Transcription.clear();
    Article.clear();
    if (Index.Empty())
        return;
    // From here on a failed lookup leaves Word in lower case, with Transcription and Article
    // empty.
    Word = AnsiLowerCase(Word);
    int64_t begin = 0;
    int64_t end = 0;
    std::string block;
    if (!Index.FindBlock(std::string_view(Word).substr(0, 2), begin, end)
        || !ReadBlock(DictionaryPath, begin, end, block))
        return;
    TranslateInBlock(block, Word, Transcription, Article);
    // Done after formatting, because FormatBody recognises capitals by their KOI8-R codes. Word
    // and Transcription are left in the dictionary's bytes for the caller to decode.
    for (std::string& line : Article)
        ConvertString(encKOI8R, line);
}

std::string DictionaryTextPath(const std::string& Folder)
{
    return Folder + "dict/" + kDictionaryFileName;
}

std::string DictionaryIndexPath(const std::string& Folder)
{
    return Folder + "dict/" + kDictionaryIndexFileName;
}
