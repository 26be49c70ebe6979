/*
 * Turns the entries of a dict-server dictionary into one sorted KOI8-R text and an index of where
 * each two-character prefix ends in it. ReadDictdDictionary cuts the articles out of the source
 * text, MakeDictionaryLines converts, sorts and merges them, and WriteDictionary lays out the
 * result. The steps must run in that order, because the index is right only for sorted lines.
 * Conversion works on wide characters and narrows them as they are appended, with bracketed
 * transcriptions taking a path of their own into phonetic bytes. The functions share no changing
 * state; results travel through return values and output parameters.
 */
#include "unitMakeDictionary.h"

#include "common/unitAnsi.h"

#include <algorithm>
#include <cstdio>
#include <zlib.h>

namespace {

// The reader's phonetic bytes (the file form of its transcriptions).
constexpr char kPhonTh = 'T';
constexpr char kPhonThVoiced = 'D';
constexpr char kPhonNg = 'N';
constexpr char kPhonSh = 'S';
constexpr char kPhonZh = 'Z';
constexpr char kPhonAsh = 'Q';
constexpr char kPhonOpenO = '\x8D';
constexpr char kPhonSchwa = '\xAB';
// This byte and the three below are also Cyrillic letters in KOI8-R, so they can be read as
// phonetic only between brackets.
constexpr char kPhonWedge = '\xC3';
constexpr char kPhonSecondaryStress = '\xC7';
constexpr char kPhonStress = '\xC8';
constexpr char kPhonLongA = '\xF9';

bool ReadWholeFile(const std::string& Path, std::string& Content)
{
    gzFile file = gzopen(Path.c_str(), "rb");
    if (!file)
        return false;
    // gzread reads plain files unchanged, so a dictzip text and an unpacked one both work.
    Content.clear();
    char buffer[1 << 16];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0)
        Content.append(buffer, static_cast<size_t>(n));
    // gzread returns 0 at the end of the data and a negative number on an error, so a damaged
    // archive is told apart from a finished one.
    const bool ok = n == 0;
    gzclose(file);
    return ok;
}

// Decodes the base-64 numbers of a dict-server index; false on a character outside its alphabet.
bool DecodeDictdNumber(const std::string& S, uint64_t& Value)
{
    static const std::string kDigits
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Ten digits carry 60 bits and fit the 64-bit value; an eleventh could overflow it.
    if (S.empty() || S.size() > 10)
        return false;
    Value = 0;
    for (const char c : S) {
        const size_t digit = kDigits.find(c);
        if (digit == std::string::npos)
            return false;
        // The most significant digit comes first: "Bk" is 1 * 64 + 36 = 100.
        Value = Value * 64 + digit;
    }
    return true;
}

bool IsBlank(wchar_t C) { return C == L' ' || C == L'\t' || C == L'\r' || C == L'\n'; }

bool IsCyrillicLetter(wchar_t C)
{
    // Ё and ё lie outside the continuous range from А to я and need their own tests, here and in
    // the two case functions below.
    return (C >= 0x0410 && C <= 0x044F) || C == 0x0401 || C == 0x0451;
}

wchar_t CyrillicUpper(wchar_t C)
{
    if (C >= 0x0430 && C <= 0x044F)
        return static_cast<wchar_t>(C - 0x20);
    return C == 0x0451 ? static_cast<wchar_t>(0x0401) : C;
}

wchar_t LowerLetter(wchar_t C)
{
    if ((C >= L'A' && C <= L'Z') || (C >= 0x0410 && C <= 0x042F))
        return static_cast<wchar_t>(C + 0x20);
    return C == 0x0401 ? static_cast<wchar_t>(0x0451) : C;
}

void AppendKoi8(std::string& Out, wchar_t C)
{
    // A character that KOI8-R cannot hold gives a negative result and is written as a question
    // mark, so each character still yields one byte.
    const int byte = ByteOf(static_cast<char32_t>(C), TCodePage::koi8r);
    Out += byte < 0 ? '?' : static_cast<char>(byte);
}

// The source's lines trimmed and joined by single blanks.
std::wstring JoinLines(const std::wstring& Text)
{
    std::wstring joined;
    size_t start = 0;
    // The bound includes the size itself, so a text ending in a newline gets one more, empty round
    // that adds nothing.
    while (start <= Text.size()) {
        size_t end = Text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = Text.size();
        size_t first = start;
        size_t last = end;
        while (first < last && IsBlank(Text[first]))
            ++first;
        while (last > first && IsBlank(Text[last - 1]))
            --last;
        // Blank lines add neither text nor a separator: " one\n\n  two " becomes "one two". Runs
        // of blanks inside a line are kept.
        if (last > first) {
            if (!joined.empty())
                joined += L' ';
            joined.append(Text, first, last - first);
        }
        start = end + 1;
    }
    return joined;
}

} // namespace

bool ReadDictdDictionary(const std::string& IndexPath, const std::string& TextPath,
    std::vector<TDictdEntry>& Entries, std::string& Error)
{
    std::string index;
    std::string text;
    if (!ReadWholeFile(IndexPath, index)) {
        Error = "Cannot read \"" + IndexPath + "\"";
        return false;
    }
    if (!ReadWholeFile(TextPath, text)) {
        Error = "Cannot read \"" + TextPath + "\"";
        return false;
    }
    // Cleared only once both files are read, so an unreadable file leaves the caller's entries
    // alone. A bad line further down leaves those read before it.
    Entries.clear();
    size_t start = 0;
    int lineNumber = 0;
    while (start < index.size()) {
        size_t end = index.find('\n', start);
        if (end == std::string::npos)
            end = index.size();
        const std::string line = index.substr(start, end - start);
        start = end + 1;
        // Counts empty lines too, so the number in an error message matches the file.
        ++lineNumber;
        if (line.empty())
            continue;
        const size_t tab1 = line.find('\t');
        // The fields are headword, offset and length, split by tabs. Without a first tab the
        // second is npos as well, and the check below stops before any substr uses it.
        const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        uint64_t offset = 0;
        uint64_t length = 0;
        // The offset is compared first so that the subtraction cannot wrap below zero. An entry of
        // length 0 right at the end of the text still passes.
        if (tab2 == std::string::npos
            || !DecodeDictdNumber(line.substr(tab1 + 1, tab2 - tab1 - 1), offset)
            || !DecodeDictdNumber(line.substr(tab2 + 1), length) || offset > text.size()
            || length > text.size() - offset) {
            Error = IndexPath + ":" + std::to_string(lineNumber) + ": not an entry of the text";
            return false;
        }
        TDictdEntry entry;
        entry.Headword = line.substr(0, tab1);
        // rfind with position 0 tests only the beginning of the headword. The entry has been
        // checked by now, so a broken database entry still fails the whole read.
        if (entry.Headword.rfind("00-database-", 0) == 0
            || entry.Headword.rfind("00database", 0) == 0)
            continue;
        const std::string article = text.substr(offset, length);
        // An article without a newline has nothing but its printed headword, so its body is empty
        // and MakeDictionaryLines drops it later.
        const size_t firstLineEnd = article.find('\n');
        entry.Body
            = firstLineEnd == std::string::npos ? std::string() : article.substr(firstLineEnd + 1);
        Entries.push_back(std::move(entry));
    }
    return true;
}

std::string ConvertTranscription(const std::string& Utf8)
{
    const std::wstring text = Utf8ToWide(Utf8);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // Looks one symbol ahead for a length mark, which matters only to ɑ. After other vowels
        // the mark is handled in the next round and comes out as a colon.
        const bool longMark = i + 1 < text.size() && (text[i + 1] == L':' || text[i + 1] == 0x02D0);
        switch (c) {
        case 0x03B8:
            out += kPhonTh;
            break; // θ
        case 0x00F0:
            out += kPhonThVoiced;
            break; // ð
        case 0x014B:
            out += kPhonNg;
            break; // ŋ
        case 0x0283:
            out += kPhonSh;
            break; // ʃ
        case 0x0292:
            out += kPhonZh;
            break; // ʒ
        case 0x00E6:
            out += kPhonAsh;
            break; // æ
        case 0x0254:
        case 0x0252:
        case 0x0258:
            out += kPhonOpenO;
            break; // ɔ ɒ, and ɘ as the source writes ɔ
        case 0x0259:
        case 0x025C:
            out += kPhonSchwa;
            break; // ə, and ɜ as the source writes ə
        case 0x028C:
            out += kPhonWedge;
            break; // ʌ
        case 0x02C8:
        case 0x2197:
        case L'\'':
            out += kPhonStress;
            break; // ˈ and the source's ↗
        case 0x02CC:
        case 0x2198:
        case L',':
            out += kPhonSecondaryStress;
            break; // ˌ and the source's ↘
        case 0x0251: // ɑ, long or not
            // The long vowel has a single byte that includes its length, so the mark is skipped;
            // otherwise a stray colon would follow.
            if (longMark) {
                out += kPhonLongA;
                ++i;
            } else {
                out += 'a';
            }
            break;
        case 0x02D0:
            out += ':';
            break; // ː
        case 0x026A:
            out += 'I';
            break; // ɪ
        case 0x028A:
            out += 'u';
            break; // ʊ
        case 0x025B:
            out += 'e';
            break; // ɛ
        case 0x0261:
            out += 'g';
            break; // ɡ
        case 0x0265:
            out += 'h';
            break;
        case 0x0279:
            out += 'r';
            break;
        case 0x00E7:
            out += 'H';
            break; // ç
        case 0x0078:
            out += 'H';
            break; // x as in loch
        // Plain ASCII passes through, except brackets and ">", which are dropped so that the pair
        // added by ConvertBody stays the only one. Unknown symbols become a question mark, and
        // control characters vanish.
        default:
            if (c >= 0x20 && c < 0x7F && c != L'[' && c != L']' && c != L'>')
                out += static_cast<char>(c);
            else if (c > 0x7F)
                out += '?';
            break;
        }
    }
    return out;
}

std::string ConvertBody(const std::string& Utf8)
{
    // Lines are joined before markers are looked for, so a marker that began a source line now
    // follows a blank and still counts as the start of a token.
    const std::wstring text = JoinLines(Utf8ToWide(Utf8));
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const wchar_t c = text[i];
        const bool tokenStart = i == 0 || text[i - 1] == L' ' || text[i - 1] == L'(';
        // Brackets are handled first, so digits and letters inside a transcription are never taken
        // for sense markers.
        if (c == L'[') {
            const size_t close = text.find(L']', i + 1);
            // An unclosed bracket takes the rest of the article and is given its closing bracket
            // here.
            const size_t end = close == std::wstring::npos ? text.size() : close;
            out += '[';
            out += ConvertTranscription(WideToUtf8(text.substr(i + 1, end - i - 1)));
            out += ']';
            i = end == text.size() ? end : end + 1;
            continue;
        }
        if (tokenStart && c >= L'0' && c <= L'9') {
            size_t j = i;
            while (j < text.size() && text[j] >= L'0' && text[j] <= L'9')
                ++j;
            // "10) x" becomes "10> x". Digits without the parenthesis, as in "1961", fall through
            // and are copied one by one, since the later ones no longer start a token.
            if (j < text.size() && text[j] == L')') {
                out.append(text.begin() + static_cast<std::ptrdiff_t>(i),
                    text.begin() + static_cast<std::ptrdiff_t>(j));
                out += '>';
                i = j + 1;
                continue;
            }
        }
        // "а)" becomes "А>". Only Cyrillic letters count, so a Latin "a)" is copied unchanged.
        if (tokenStart && IsCyrillicLetter(c) && i + 1 < text.size() && text[i + 1] == L')') {
            AppendKoi8(out, CyrillicUpper(c));
            out += '>';
            i += 2;
            continue;
        }
        // The reader's formatter splits at ">" after a capital or a digit; the source never
        // writes one, and a stray one must not cut an article.
        AppendKoi8(out, c == L'>' ? L')' : c);
        ++i;
    }
    return out;
}

std::string ConvertHeadword(const std::string& Utf8)
{
    const std::wstring text = JoinLines(Utf8ToWide(Utf8));
    std::string out;
    for (const wchar_t c : text) {
        // Runs of blanks shrink to one because two blanks separate headword and article in the
        // finished line; a double blank inside would end the headword too early.
        if (IsBlank(c)) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        AppendKoi8(out, LowerLetter(c));
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::vector<TDictionaryLine> MakeDictionaryLines(const std::vector<TDictdEntry>& Entries)
{
    std::vector<TDictionaryLine> lines;
    lines.reserve(Entries.size());
    for (const TDictdEntry& entry : Entries) {
        TDictionaryLine line { ConvertHeadword(entry.Headword), ConvertBody(entry.Body) };
        // An entry that lost its headword or its article in the conversion is left out.
        if (!line.Headword.empty() && !line.Body.empty())
            lines.push_back(std::move(line));
    }
    // Byte order: std::string compares as unsigned bytes.
    std::stable_sort(lines.begin(), lines.end(),
        [](const TDictionaryLine& A, const TDictionaryLine& B) { return A.Headword < B.Headword; });
    // The stable sort puts equal headwords side by side in source order, so comparing with the
    // last merged line is enough. "Polish" and "polish" both arrive as "polish" and become one
    // line, the earlier article first.
    std::vector<TDictionaryLine> merged;
    merged.reserve(lines.size());
    for (TDictionaryLine& line : lines) {
        if (!merged.empty() && merged.back().Headword == line.Headword) {
            merged.back().Body += ' ';
            merged.back().Body += line.Body;
        } else {
            merged.push_back(std::move(line));
        }
    }
    return merged;
}

void WriteDictionary(
    const std::vector<TDictionaryLine>& Lines, std::string& Text, std::string& Index)
{
    Text.clear();
    Index.clear();
    // The prefix of the block being written. When it changes, the text size so far is stored as
    // the end of that block: "ab  x" and "cd  y" with their newlines give "ab6" and "cd12".
    // Unsorted lines would list the same prefix more than once.
    std::string blockPrefix;
    for (const TDictionaryLine& line : Lines) {
        const std::string prefix
            = line.Headword.size() >= 2 ? line.Headword.substr(0, 2) : line.Headword + ' ';
        if (!blockPrefix.empty() && prefix != blockPrefix)
            Index += blockPrefix + std::to_string(Text.size()) + '\n';
        blockPrefix = prefix;
        Text += line.Headword;
        Text += "  ";
        Text += line.Body;
        Text += '\n';
    }
    // The last block is closed with the full text size; without any lines the index stays empty.
    if (!blockPrefix.empty())
        Index += blockPrefix + std::to_string(Text.size()) + '\n';
}
