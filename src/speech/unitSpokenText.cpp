/*
 * Scans a paragraph's markup byte by byte into UTF-16, and widens a place the engine reports in
 * such a text to a whole word. MakeSpokenText drops tags, has CharacterOfReference read what
 * stands between "&" and ";", and writes characters through AppendCharacter, which fixes the
 * number of units each one takes. SpokenWordSpan expects that same text, because its offsets count
 * those units. Utf16ToUtf8 leads back to bytes. Nothing is kept between calls, so they need no
 * order.
 */
#include "speech/unitSpokenText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Name stands without "&" and ";", as CharacterOfReference compares the bare body.
struct TNamedReference {
    const char* Name;
    char32_t Character;
};

// The references a book's markup may carry beyond the Latin-1 letters, which follow below.
const TNamedReference kNamedReferences[] = { { "quot", 34 }, { "amp", 38 }, { "apos", 39 },
    { "lt", 60 }, { "gt", 62 }, { "OElig", 338 }, { "oelig", 339 }, { "Scaron", 352 },
    { "scaron", 353 }, { "Yuml", 376 }, { "fnof", 402 }, { "circ", 710 }, { "tilde", 732 },
    { "ensp", 8194 }, { "emsp", 8195 }, { "thinsp", 8201 }, { "zwnj", 8204 }, { "zwj", 8205 },
    { "lrm", 8206 }, { "rlm", 8207 }, { "ndash", 8211 }, { "mdash", 8212 }, { "lsquo", 8216 },
    { "rsquo", 8217 }, { "sbquo", 8218 }, { "ldquo", 8220 }, { "rdquo", 8221 },
    { "bdquo", 8222 }, { "dagger", 8224 }, { "Dagger", 8225 }, { "bull", 8226 },
    { "hellip", 8230 }, { "permil", 8240 }, { "prime", 8242 }, { "Prime", 8243 },
    { "lsaquo", 8249 }, { "rsaquo", 8250 }, { "oline", 8254 }, { "euro", 8364 },
    { "numero", 8470 }, { "trade", 8482 }, { "larr", 8592 }, { "rarr", 8594 },
    { "minus", 8722 } };

// U+00A0 .. U+00FF in order.
const char* const kLatin1Names[96] = { "nbsp", "iexcl", "cent", "pound", "curren", "yen",
    "brvbar", "sect", "uml", "copy", "ordf", "laquo", "not", "shy", "reg", "macr", "deg", "plusmn",
    "sup2", "sup3", "acute", "micro", "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14",
    "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig",
    "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH",
    "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute",
    "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute", "acirc", "atilde", "auml",
    "aring", "aelig", "ccedil", "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc",
    "iuml", "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash",
    "ugrave", "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml" };

// Beyond U+FFFF a character takes two units. U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D
// give 0xD83D and its low ten bits 0x200 give 0xDE00. C must not exceed 0x10FFFF, which
// NumericCharacter sees to for numeric references.
void AppendCharacter(std::u16string& Out, char32_t C)
{
    if (C >= 0x10000) {
        C -= 0x10000;
        Out += static_cast<char16_t>(0xD800 + (C >> 10));
        Out += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
    } else {
        Out += static_cast<char16_t>(C);
    }
}

// A numeric reference as the browser reads it: nothing, a surrogate or beyond Unicode is U+FFFD,
// and 0x80 .. 0x9F are the Windows-1252 characters of those bytes.
char32_t NumericCharacter(unsigned long Value)
{
    // Zero must not be returned as it is: CharacterOfReference uses 0 for "unknown", and "&#0;"
    // would then stay in the text as written.
    if (Value == 0 || Value > 0x10FFFF || (Value >= 0xD800 && Value <= 0xDFFF))
        return 0xFFFD;
    // "&#150;" is 0x96 and so becomes the en dash U+2013.
    if (Value >= 0x80 && Value <= 0x9F)
        return CodePointOf(static_cast<unsigned char>(Value), TCodePage::cp1252);
    return static_cast<char32_t>(Value);
}

// A "<" before a blank or a digit, as in "a < 5", or at the very end is no tag. The byte is made
// unsigned first because std::isalpha is undefined for negative values.
bool IsTagStart(std::string_view Markup, size_t At)
{
    if (At + 1 >= Markup.size())
        return false;
    const auto next = static_cast<unsigned char>(Markup[At + 1]);
    return std::isalpha(next) != 0 || next == '/' || next == '!' || next == '?';
}

// The paragraph's own opening tag: "<P" followed by a blank, "/" or ">".
bool IsParagraphTag(std::string_view Markup, size_t At)
{
    // The byte after the "P" tells the tag from longer names: "<PRE>" fails here on its "R". The
    // caller has already found "<" at At.
    if (At + 2 >= Markup.size() || (Markup[At + 1] != 'P' && Markup[At + 1] != 'p'))
        return false;
    const char after = Markup[At + 2];
    return after == ' ' || after == '>' || after == '/' || after == '\t';
}

bool IsWordUnit(char16_t C)
{
    if (C < 0x80)
        return std::isalnum(static_cast<unsigned char>(C)) != 0;
    // The multiplication and division signs (0xD7, 0xF7) are cut out of the letters around them,
    // and 0x2000 to 0x303F is left out for its punctuation. Surrogate halves do not count either,
    // so a character beyond U+FFFF ends a word.
    return (C >= 0xC0 && C < 0x2000 && C != 0xD7 && C != 0xF7) || (C >= 0x3040 && C < 0xD800)
        || (C >= 0xF900 && C < 0xFE00);
}

bool IsApostrophe(char16_t C) { return C == u'\'' || C == 0x2019; }

// The no-break space counts as a blank, so two words joined by "&nbsp;" are still two words.
bool IsBlank(char16_t C) { return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == 0xA0; }

} // namespace

char32_t CharacterOfReference(std::string_view Reference)
{
    // Three bytes are the least, "&", one character and ";", so body below has a first character
    // to look at.
    if (Reference.size() < 3 || Reference.front() != '&' || Reference.back() != ';')
        return 0;
    const std::string_view body = Reference.substr(1, Reference.size() - 2);
    if (body[0] == '#') {
        const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        const std::string_view digits = body.substr(hex ? 2 : 1);
        // Eight digits reach at most 0xFFFFFFFF in hexadecimal, which fits an unsigned long of 32
        // bits, so the sum below cannot wrap round.
        if (digits.empty() || digits.size() > 8)
            return 0;
        unsigned long value = 0;
        for (const char c : digits) {
            const auto u = static_cast<unsigned char>(c);
            if (hex ? std::isxdigit(u) == 0 : std::isdigit(u) == 0)
                return 0;
            value = value * (hex ? 16 : 10)
                + static_cast<unsigned long>(std::isdigit(u) ? u - '0' : (std::tolower(u) - 'a' + 10));
        }
        return NumericCharacter(value);
    }
    // The comparison minds case, as it must: "dagger" and "Dagger" are two characters.
    for (const TNamedReference& r : kNamedReferences)
        if (body == r.Name)
            return r.Character;
    // The place in the table is the character: "copy" stands at 9 and gives 0xA0 + 9, U+00A9. A
    // name put in or left out would shift all those after it.
    for (size_t i = 0; i < 96; ++i)
        if (body == kLatin1Names[i])
            return static_cast<char32_t>(0xA0 + i);
    return 0;
}

TSpokenText MakeSpokenText(std::string_view Markup, TCodePage CodePage)
{
    TSpokenText spoken;
    std::u16string& out = spoken.Text;
    out.reserve(Markup.size());
    bool paragraphSeen = false;
    for (size_t i = 0; i < Markup.size(); ++i) {
        const auto c = static_cast<unsigned char>(Markup[i]);
        if (c == '<' && IsTagStart(Markup, i)) {
            // Only the first paragraph tag sets PageStart. In "Ab<P>cd" two units are out when the
            // tag is met, so PageStart is 2 and the "c" at 2 is place 0 of the element. Without
            // such a tag it stays 0.
            if (!paragraphSeen && IsParagraphTag(Markup, i)) {
                paragraphSeen = true;
                spoken.PageStart = static_cast<int>(out.size());
            }
            const bool comment = Markup.compare(i, 4, "<!--") == 0;
            const size_t end = comment ? Markup.find("-->", i + 4) : Markup.find('>', i + 1);
            // A tag or comment that is never closed swallows the rest of the markup.
            if (end == std::string_view::npos)
                break;
            // The loop's own step passes the last character of the tag. For a comment, end is the
            // first "-" of the closing mark, so two more lead to its ">".
            i = end + (comment ? 2 : 0);
            continue;
        }
        if (c == '&') {
            const size_t semicolon = Markup.find(';', i + 1);
            // At most eleven characters may stand between "&" and ";". Anything longer, or a name
            // not known, falls through, and the "&" is spoken as plain text.
            if (semicolon != std::string_view::npos && semicolon - i <= 12) {
                const char32_t character = CharacterOfReference(Markup.substr(i, semicolon - i + 1));
                if (character != 0) {
                    AppendCharacter(out, character);
                    i = semicolon;
                    continue;
                }
            }
        }
        // Other control bytes (the cp866 reader's marks for what is no letter) are heard as
        // nothing; the page shows them as one character each, as here.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            out += u' ';
        else
            AppendCharacter(out, c < 0x80 ? static_cast<char32_t>(c) : CodePointOf(c, CodePage));
    }
    return spoken;
}

TWordSpan SpokenWordSpan(std::u16string_view Text, int Offset, int Length)
{
    const int size = static_cast<int>(Text.size());
    if (Offset < 0 || Offset >= size)
        return {};
    // A negative length counts as none; the word is still found from Offset alone.
    const int reportedEnd = std::min(size, Offset + std::max(0, Length));
    const auto at = [&](int I) { return Text[static_cast<size_t>(I)]; };
    // The first letter of the report, or just after it when it reported none (a quote in front).
    int start = Offset;
    // At least two units are looked at. In a text that begins with a quote and then "Yes", a
    // report of 0 with length 1 names only the quote; start moves to 1 and the span is 1 with
    // length 3.
    const int lookEnd = std::max(reportedEnd, std::min(size, Offset + 2));
    while (start < lookEnd && !IsWordUnit(at(start)) && !IsBlank(at(start)))
        ++start;
    // No letter was named: the report is kept, less the blanks at both ends. If it was all blanks,
    // b meets e and the length is 0.
    if (start >= lookEnd || !IsWordUnit(at(start))) {
        int b = Offset, e = reportedEnd;
        while (b < e && IsBlank(at(b)))
            ++b;
        while (e > b && IsBlank(at(e - 1)))
            --e;
        return { b, e - b };
    }
    // An apostrophe is crossed only with a letter before it. In "don't" reported at the "t", start
    // goes from 4 back to 0, while in "'tis" the leading mark stays outside.
    while (start > 0
        && (IsWordUnit(at(start - 1))
            || (start > 1 && IsApostrophe(at(start - 1)) && IsWordUnit(at(start - 2)))))
        --start;
    // The report may run on past the word (a number read as several words reports the number's
    // length from inside it): never past a blank.
    int end = start + 1;
    // Each round takes a run of letters, then one other sign if the report reaches beyond it.
    // "well-known" reported with length 10 is thus one span across the hyphen. In "1,234 km" a
    // report at 2 with length 5 claims up to 7 but ends at the blank at 5.
    for (;;) {
        while (end < size
            && (IsWordUnit(at(end))
                || (end + 1 < size && IsApostrophe(at(end)) && IsWordUnit(at(end + 1)))))
            ++end;
        if (end >= reportedEnd || end >= size || IsBlank(at(end)))
            break;
        ++end;
    }
    return { start, end - start };
}

std::string Utf16ToUtf8(std::u16string_view Text)
{
    // Each wide character takes a whole code point, which needs a wchar_t of 32 bits, as on Linux.
    std::wstring wide;
    wide.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        char32_t c = Text[i];
        // A full pair is joined and both units are used up: 0xD83D and 0xDE00 give U+1F600. Half a
        // pair becomes U+FFFD, and the unit after it is read on its own.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < Text.size() && Text[i + 1] >= 0xDC00
            && Text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        wide += static_cast<wchar_t>(c);
    }
    return WideToUtf8(wide);
}
