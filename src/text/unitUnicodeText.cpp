/*
 * Turns UTF-8 or UTF-16 text into the one-byte text of a book, in code page 1251 or 1252. A byte
 * order mark, or failing that valid UTF-8 with something beyond ASCII, settles the form. A first
 * pass looks for a Cyrillic letter, which picks the code page; a second converts, looking
 * characters up in a reverse table. What the page lacks becomes a decimal reference, and malformed
 * input becomes U+FFFD, thus "&#65533;".
 */
#include "text/unitUnicodeText.h"

#include "common/unitAnsi.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Decodes one UTF-8 sequence at i and moves i past it; false for a malformed sequence (i then
// moves one byte), an overlong form, a surrogate or a value beyond U+10FFFF.
bool DecodeUtf8(std::string_view S, size_t& i, char32_t& C)
{
    const auto b = static_cast<unsigned char>(S[i]);
    if (b < 0x80) {
        C = b;
        ++i;
        return true;
    }
    size_t extra;
    // The smallest value that needs this length: C0 80 decodes to 0, below 0x80, and is refused at
    // the end as overlong.
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        C = b & 0x1Fu;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        C = b & 0x0Fu;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        C = b & 0x07u;
        min = 0x10000;
    } else {
        ++i;
        return false;
    }
    // The count left includes the lead byte, so E2 82 at the end of the text (2 left, 2 extra)
    // fails; this keeps the loop below inside S.
    if (S.size() - i <= extra) {
        ++i;
        return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(S[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is passed, so the byte that broke the sequence is read afresh: E2
            // 41 gives one failure and then the letter A.
            ++i;
            return false;
        }
        // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
        C = (C << 6) | (c & 0x3Fu);
    }
    // A complete sequence with a refused value is passed as a whole. C is set even then, so
    // callers must look at the result first.
    i += extra + 1;
    return C >= min && C <= 0x10FFFF && (C < 0xD800 || C > 0xDFFF);
}

enum class TUnicodeForm { Utf8, Utf16LE, Utf16BE };

// Calls Emit for every character of S; malformed parts give U+FFFD.
template <typename TEmit> void ForEachCodePoint(std::string_view S, TUnicodeForm Form, TEmit&& Emit)
{
    if (Form == TUnicodeForm::Utf8) {
        size_t i = 0;
        while (i < S.size()) {
            char32_t c = 0;
            Emit(DecodeUtf8(S, i, c) ? c : char32_t(0xFFFD));
        }
        return;
    }
    const bool le = Form == TUnicodeForm::Utf16LE;
    auto unit = [&](size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(S[i]);
        const auto b = static_cast<unsigned char>(S[i + 1]);
        return le ? char32_t(a | (b << 8)) : char32_t((a << 8) | b);
    };
    size_t i = 0;
    while (i + 1 < S.size()) {
        char32_t c = unit(i);
        i += 2;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size()) {
            const char32_t low = unit(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                // The second unit is not consumed; the next round reads it as a character of its
                // own.
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        Emit(c);
    }
    if (i < S.size())
        Emit(char32_t(0xFFFD));
}

bool IsCyrillicLetter(char32_t C)
{
    // 0482 to 0489 are the thousands sign and combining marks, not letters.
    return C >= 0x0400 && C <= 0x04FF && (C < 0x0482 || C > 0x0489);
}

// The upper halves of the Windows code pages hold nothing beyond U+2122.
constexpr char32_t kReverseTableSize = 0x2200;

std::vector<int16_t> ReverseTable(TCodePage CodePage)
{
    std::vector<int16_t> table(kReverseTableSize, -1);
    // Going downwards, the lowest byte wins when two share a character. Entries stay -1 where
    // nothing is stored, ASCII included.
    for (int b = 0xFF; b >= 0x80; --b) {
        const char32_t c = CodePointOf(static_cast<unsigned char>(b), CodePage);
        if (c < kReverseTableSize)
            table[c] = static_cast<int16_t>(b);
    }
    return table;
}

// Length of the stretch of ASCII bytes S starts with, tested eight bytes at a time.
size_t AsciiPrefix(std::string_view S)
{
    size_t i = 0;
    while (i + 8 <= S.size()) {
        uint64_t word;
        std::memcpy(&word, S.data() + i, 8);
        // The mask tests the top bit of all eight bytes, whatever the byte order; the loop below
        // then finds the exact byte.
        if ((word & 0x8080808080808080ull) != 0)
            break;
        i += 8;
    }
    while (i < S.size() && static_cast<unsigned char>(S[i]) < 0x80)
        ++i;
    return i;
}

// Whether S is valid UTF-8 as a whole, and whether it holds a Cyrillic letter. Without
// WholeText the scan ends at the first malformed sequence.
bool ScanUtf8(std::string_view S, bool& Cyrillic, bool WholeText)
{
    Cyrillic = false;
    bool valid = true;
    size_t i = 0;
    while (i < S.size()) {
        i += AsciiPrefix(S.substr(i));
        if (i == S.size())
            break;
        char32_t c = 0;
        if (!DecodeUtf8(S, i, c)) {
            valid = false;
            if (!WholeText)
                break;
            // The rejected value in c must not count as a Cyrillic letter.
            continue;
        }
        Cyrillic = Cyrillic || IsCyrillicLetter(c);
    }
    return valid;
}

// C in the code page of Reverse, or as a decimal reference when the page lacks it.
void EmitInCodePage(char32_t C, const std::vector<int16_t>& Reverse, std::string& Out)
{
    if (C < 0x80) {
        Out += static_cast<char>(C);
        return;
    }
    // The bound keeps the index inside the table: U+1F600 lies beyond it and becomes "&#128512;".
    const int b = C < kReverseTableSize ? Reverse[C] : -1;
    if (b >= 0)
        Out += static_cast<char>(b);
    else
        Out += "&#" + std::to_string(static_cast<uint32_t>(C)) + ";";
}

} // namespace

bool ConvertUnicodeText(std::string_view Bytes, std::string& Text, TTextEncoding& Encoding)
{
    TUnicodeForm form;
    std::string_view body = Bytes;
    auto startsWith = [&Bytes](const char* Mark, size_t Length) {
        return Bytes.size() >= Length
            && Bytes.compare(0, Length, std::string_view(Mark, Length)) == 0;
    };
    bool cyrillic = false;
    if (startsWith("\xEF\xBB\xBF", 3)) {
        form = TUnicodeForm::Utf8;
        body.remove_prefix(3);
        // The mark has settled the form, so the verdict on validity is ignored, and letters after
        // a malformed sequence still count.
        ScanUtf8(body, cyrillic, true);
    } else if (startsWith("\xFF\xFE", 2)) {
        form = TUnicodeForm::Utf16LE;
        body.remove_prefix(2);
    } else if (startsWith("\xFE\xFF", 2)) {
        form = TUnicodeForm::Utf16BE;
        body.remove_prefix(2);
    } else {
        form = TUnicodeForm::Utf8;
        // Plain ASCII, an empty text included, and bytes that are not UTF-8 are refused with Text
        // and Encoding left as they were.
        if (AsciiPrefix(Bytes) == Bytes.size() || !ScanUtf8(Bytes, cyrillic, false))
            return false;
    }
    if (form != TUnicodeForm::Utf8)
        ForEachCodePoint(
            body, form, [&cyrillic](char32_t C) { cyrillic = cyrillic || IsCyrillicLetter(C); });
    Encoding = cyrillic ? encWin1251 : encLatin;
    if (form == TUnicodeForm::Utf8) {
        std::string out = Utf8ToBookText(body, Encoding);
        // Assigned only once the whole body has been read, so Bytes may be a view of Text itself.
        Text = std::move(out);
        return true;
    }
    const std::vector<int16_t> reverse
        = ReverseTable(cyrillic ? TCodePage::cp1251 : TCodePage::cp1252);
    std::string out;
    out.reserve(body.size() / 2);
    ForEachCodePoint(body, form, [&out, &reverse](char32_t C) { EmitInCodePage(C, reverse, out); });
    Text = std::move(out);
    return true;
}

bool Utf8HasCyrillic(std::string_view Utf8)
{
    bool cyrillic = false;
    ScanUtf8(Utf8, cyrillic, true);
    return cyrillic;
}

std::string Utf8ToBookText(std::string_view Utf8, TTextEncoding Encoding)
{
    static const std::vector<int16_t> kReverse1251 = ReverseTable(TCodePage::cp1251);
    static const std::vector<int16_t> kReverse1252 = ReverseTable(TCodePage::cp1252);
    const std::vector<int16_t>& reverse = Encoding == encWin1251 ? kReverse1251 : kReverse1252;
    std::string out;
    out.reserve(Utf8.size());
    // Most of a text is ASCII: its stretches are copied whole.
    size_t i = 0;
    while (i < Utf8.size()) {
        const size_t ascii = AsciiPrefix(Utf8.substr(i));
        out.append(Utf8.data() + i, ascii);
        i += ascii;
        if (i < Utf8.size()) {
            char32_t c = 0;
            // The byte at i is not ASCII here, and DecodeUtf8 moves i by at least one, so the loop
            // ends.
            EmitInCodePage(DecodeUtf8(Utf8, i, c) ? c : char32_t(0xFFFD), reverse, out);
        }
    }
    return out;
}
