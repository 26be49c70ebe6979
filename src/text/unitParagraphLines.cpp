/*
 * Judges raw bytes, one line or one paragraph at a time, and keeps no state between calls, so the
 * tests may be asked in any order. Small private helpers sort bytes into letters, capitals and
 * digits, and Lowered brings a word to the form in which the word tables are written. The public
 * tests are built from these helpers and from one another: a speaker's name, for instance, is
 * refused when the heading tests claim it. TrimmedLine and SpeakerNameOf return views into the
 * caller's bytes, which must outlive the result. MarkSeparatorLine is the one function that
 * changes its argument.
 */
#include "text/unitParagraphLines.h"

#include "text/unitTextConverter.h"

namespace {

// Heading words, lower case; the Russian ones in Windows-1251.
constexpr std::string_view kHeadingWords[] = { "chapter", "book", "part", "volume", "letter", "act",
    "scene", "canto", "stave", "section", "prologue", "epilogue", "preface", "introduction",
    "\xE3\xEB\xE0\xE2\xE0", "\xF7\xE0\xF1\xF2\xFC", "\xF2\xEE\xEC", "\xEA\xED\xE8\xE3\xE0",
    "\xE4\xE5\xE9\xF1\xF2\xE2\xE8\xE5", "\xFF\xE2\xEB\xE5\xED\xE8\xE5", "\xEF\xF0\xEE\xEB\xEE\xE3",
    "\xFD\xEF\xE8\xEB\xEE\xE3", "\xEF\xF0\xE5\xE4\xE8\xF1\xEB\xEE\xE2\xE8\xE5",
    "\xEF\xE5\xF1\xED\xFC" };

// Ordinals and numbers that may follow a heading word, lower case.
constexpr std::string_view kNumberWords[] = { "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "first",
    "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth", "the",
    "last", "\xEF\xE5\xF0\xE2\xE0\xFF", "\xE2\xF2\xEE\xF0\xE0\xFF", "\xF2\xF0\xE5\xF2\xFC\xFF",
    "\xF7\xE5\xF2\xE2\xE5\xF0\xF2\xE0\xFF", "\xF7\xE5\xF2\xE2\xB8\xF0\xF2\xE0\xFF",
    "\xEF\xFF\xF2\xE0\xFF", "\xF8\xE5\xF1\xF2\xE0\xFF", "\xF1\xE5\xE4\xFC\xEC\xE0\xFF",
    "\xE2\xEE\xF1\xFC\xEC\xE0\xFF", "\xE4\xE5\xE2\xFF\xF2\xE0\xFF", "\xE4\xE5\xF1\xFF\xF2\xE0\xFF",
    "\xEF\xE5\xF0\xE2\xFB\xE9", "\xE2\xF2\xEE\xF0\xEE\xE9", "\xF2\xF0\xE5\xF2\xE8\xE9",
    "\xEF\xE5\xF0\xE2\xEE\xE5", "\xE2\xF2\xEE\xF0\xEE\xE5", "\xF2\xF0\xE5\xF2\xFC\xE5",
    "\xEE\xE4\xE8\xED\xED\xE0\xE4\xF6\xE0\xF2\xE0\xFF", "\xE4\xE2\xE5\xED\xE0\xE4\xF6\xE0\xF2\xE0\xFF",
    "\xF2\xF0\xE8\xED\xE0\xE4\xF6\xE0\xF2\xE0\xFF", "\xF7\xE5\xF2\xFB\xF0\xED\xE0\xE4\xF6\xE0\xF2\xE0\xFF",
    "\xEF\xFF\xF2\xED\xE0\xE4\xF6\xE0\xF2\xE0\xFF", "\xF8\xE5\xF1\xF2\xED\xE0\xE4\xF6\xE0\xF2\xE0\xFF",
    "\xF1\xE5\xEC\xED\xE0\xE4\xF6\xE0\xF2\xE0\xFF", "\xE2\xEE\xF1\xE5\xEC\xED\xE0\xE4\xF6\xE0\xF2\xE0\xFF",
    "\xE4\xE5\xE2\xFF\xF2\xED\xE0\xE4\xF6\xE0\xF2\xE0\xFF", "\xE4\xE2\xE0\xE4\xF6\xE0\xF2\xE0\xFF" };

// Lower case in ASCII and in Windows-1251, whatever the user's code page: the heading words
// are compared in those letters.
char LowerHeadingChar(char C)
{
    // Compared as an unsigned value, because a plain char may be negative from 0x80 up. In
    // Windows-1251 the capitals 0xC0 to 0xDF lie 32 below their small letters, as in ASCII, so
    // 0xC0 becomes 0xE0. The capital at 0xA8 lies outside that block, with its small form at 0xB8,
    // and needs a case of its own.
    const auto b = static_cast<unsigned char>(C);
    if (b >= 'A' && b <= 'Z')
        return static_cast<char>(b + 32);
    if (b >= 0xC0 && b <= 0xDF)
        return static_cast<char>(b + 32);
    if (b == 0xA8)
        return static_cast<char>(0xB8);
    return C;
}

// Digits, apostrophes and hyphens are not word characters, so a scan over a word ends at them:
// "don't" reads as the two words "don" and "t".
bool IsWordChar(char C)
{
    const auto b = static_cast<unsigned char>(C);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0xC0 || b == 0xA8 || b == 0xB8;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Checks the letters but not their order, and D and M are not among them. With AnyCase false, one
// small letter is enough to refuse the word.
bool IsRomanNumeral(std::string_view S, bool AnyCase)
{
    if (S.empty())
        return false;
    for (char c : S) {
        const char u = AnyCase ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c) : c;
        if (u != 'I' && u != 'V' && u != 'X' && u != 'L' && u != 'C')
            return false;
    }
    return true;
}

std::string Lowered(std::string_view S)
{
    std::string result(S);
    for (char& c : result)
        c = LowerHeadingChar(c);
    return result;
}

// What a heading word may be followed by: a number, a Roman numeral or a number word.
bool StartsWithOrdinal(std::string_view S)
{
    if (S.empty())
        return false;
    // The first character settles it: "5", "5th" and "5: The Storm" all count.
    if (IsDigit(S[0]))
        return true;
    size_t n = 0;
    while (n < S.size() && IsWordChar(S[n]))
        ++n;
    const std::string_view word = S.substr(0, n);
    const bool upper = IsRomanNumeral(word, false);
    const std::string lower = Lowered(word);
    // A numeral must keep to one letter case: "IV" and "iv" pass, "Iv" does not, because its
    // lowered form differs from the word and the capitals test has failed already.
    if (upper || (lower == word && IsRomanNumeral(word, true)))
        return true;
    for (const std::string_view w : kNumberWords)
        if (lower == w)
            return true;
    return false;
}

// The table holds "the" for headings such as "Book the First", where it follows the heading word.
// In front of one it is an article, so it is refused here and "The Book" does not pass as "First
// Book" does.
bool IsOrdinalWord(const std::string& Lower)
{
    if (Lower == "the" || Lower.empty())
        return false;
    for (const std::string_view w : kNumberWords)
        if (Lower == w)
            return true;
    return false;
}

bool IsLetterOrDigit(char C) { return IsWordChar(C) || IsDigit(C); }

bool IsUpperLetter(char C)
{
    const auto b = static_cast<unsigned char>(C);
    return (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF) || b == 0xA8;
}

bool IsLowerLetter(char C) { return IsWordChar(C) && !IsUpperLetter(C); }

constexpr std::string_view kContentsWords[] = { "contents", "table of contents",
    "\xF1\xEE\xE4\xE5\xF0\xE6\xE0\xED\xE8\xE5", "\xEE\xE3\xEB\xE0\xE2\xEB\xE5\xED\xE8\xE5" };
constexpr std::string_view kNotesWords[] = { "notes", "footnotes", "endnotes",
    "\xEF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xFF", "\xEA\xEE\xEC\xEC\xE5\xED\xF2\xE0\xF0\xE8\xE8",
    "\xF1\xED\xEE\xF1\xEA\xE8" };

// The line is one of Words on its own, in any letter case, a stop or colon after it allowed.
template <size_t N> bool IsWordLine(std::string_view S, const std::string_view (&Words)[N])
{
    S = TrimmedLine(S);
    if (!S.empty() && (S.back() == '.' || S.back() == ':'))
        S.remove_suffix(1);
    // The longest caption in the tables, "table of contents", has 17 characters, so the limit
    // drops longer lines before a lowered copy is made.
    if (S.empty() || S.size() > 20)
        return false;
    const std::string lower = Lowered(S);
    for (const std::string_view w : Words)
        if (lower == w)
            return true;
    return false;
}

} // namespace

// Tries the cheap forms first: a bare numeral or number, then a heading word with nothing or an
// ordinal after it, then an ordinal before the heading word. The length limit keeps out sentences
// of the text that happen to open with such a word.
bool IsChapterHeading(std::string_view S)
{
    while (!S.empty() && static_cast<unsigned char>(S.front()) <= 32)
        S.remove_prefix(1);
    while (!S.empty() && static_cast<unsigned char>(S.back()) <= 32)
        S.remove_suffix(1);
    if (S.empty() || S.size() > kHeadingMaxLength)
        return false;
    std::string_view bare = S;
    if (bare.back() == '.')
        bare.remove_suffix(1);
    if (IsRomanNumeral(bare, false))
        return true;
    // At most three digits, so "12." is a heading while "1984" on a line of its own is not.
    if (!bare.empty() && bare.size() <= 3) {
        bool digits = true;
        for (char c : bare)
            digits = digits && IsDigit(c);
        if (digits)
            return true;
    }
    size_t n = 0;
    while (n < S.size() && IsWordChar(S[n]))
        ++n;
    const std::string first = Lowered(S.substr(0, n));
    bool known = false;
    for (const std::string_view w : kHeadingWords)
        known = known || first == w;
    if (!known) {
        // An ordinal before the heading word: "FIRST ACT", "Second Part."
        if (!IsOrdinalWord(first) || n >= S.size() || S[n] != ' ')
            return false;
        std::string_view rest = S.substr(n + 1);
        if (!rest.empty() && rest.back() == '.')
            rest.remove_suffix(1);
        size_t m = 0;
        while (m < rest.size() && IsWordChar(rest[m]))
            ++m;
        // The heading word must be all that is left: "FIRST ACT." passes, "First part of the
        // journey" does not, because the scan stops at the blank after "part".
        return m == rest.size() && StartsWithHeadingWord(rest);
    }
    size_t p = n;
    while (p < S.size() && (S[p] == ' ' || S[p] == '\t' || S[p] == '.' || S[p] == ':'))
        ++p;
    if (p == S.size())
        return true;
    // At least one separator must stand between the word and its ordinal. "Part one" and "Part 2:
    // Home" pass; "Part of the plan" fails, since "of" is no ordinal.
    return p > n && StartsWithOrdinal(S.substr(p));
}

bool HasLetterOrDigit(std::string_view S)
{
    for (char c : S)
        if (IsLetterOrDigit(c))
            return true;
    return false;
}

std::string_view TrimmedLine(std::string_view S)
{
    while (!S.empty() && static_cast<unsigned char>(S.front()) <= 32)
        S.remove_prefix(1);
    while (!S.empty() && static_cast<unsigned char>(S.back()) <= 32)
        S.remove_suffix(1);
    return S;
}

bool StartsWithHeadingWord(std::string_view S)
{
    size_t n = 0;
    while (n < S.size() && IsWordChar(S[n]))
        ++n;
    const std::string first = Lowered(S.substr(0, n));
    for (const std::string_view w : kHeadingWords)
        if (first == w)
            return true;
    return false;
}

std::string_view SpeakerNameOf(std::string_view S)
{
    constexpr size_t kNameMaxLength = 30;
    S.remove_prefix(static_cast<size_t>(IndentOf(S)));
    size_t run = 0;
    while (run < S.size() && (IsUpperLetter(S[run]) || S[run] == ' ' || S[run] == '\''
               || S[run] == '-' || S[run] == '.' || S[run] == '&'))
        ++run;
    size_t stop = std::string_view::npos;
    // No break at the first hit: in "MR. SMITH. Yes." the stop at 2 is replaced by the one at 9,
    // which keeps the name whole. A stop with a letter right after it, as in "J.B.", does not
    // count.
    for (size_t k = 0; k < run; ++k)
        if (S[k] == '.' && (k + 1 == S.size() || S[k + 1] == ' '))
            stop = k;
    if (stop == std::string_view::npos || stop < 2 || stop > kNameMaxLength)
        return {};
    const std::string_view name = S.substr(0, stop);
    int letters = 0;
    for (char c : name)
        letters += IsUpperLetter(c) ? 1 : 0;
    // Headings are capitals followed by a stop as well. "ACT." is caught by its first word, and
    // "FIRST ACT." by IsChapterHeading, because its first word is not a heading word.
    if (letters < 2 || IsRomanNumeral(name, false) || StartsWithHeadingWord(name)
        || IsChapterHeading(name))
        return {};
    return name;
}

bool IsLetterSpaced(std::string_view S)
{
    S = TrimmedLine(S);
    constexpr size_t kMinLetters = 3;
    // Three letters with a blank between each two take 2 * 3 - 1 = 5 characters, so "A c t" is the
    // shortest line that passes.
    if (S.size() < 2 * kMinLetters - 1 || S.size() > 80)
        return false;
    for (size_t k = 0; k < S.size(); ++k) {
        const bool letterPlace = k % 2 == 0;
        const auto b = static_cast<unsigned char>(S[k]);
        // Letters stand at even places and blanks at odd ones; 0xA0 is the no-break blank. Two
        // blanks in a row shift the letters to the wrong places and the line is refused.
        if (letterPlace ? !IsWordChar(S[k]) : (b != ' ' && b != 0xA0))
            return false;
    }
    return true;
}

// Joins the lines first, since a sentence may be broken anywhere by the fixed width and its stop
// stands on the last line.
bool IsSentence(const std::vector<std::string>& Par)
{
    std::string text;
    for (const auto& line : Par) {
        const std::string_view t = TrimmedLine(line);
        if (t.empty())
            continue;
        // The blank keeps the last word of one line and the first of the next apart; without it
        // they would be counted as one.
        if (!text.empty())
            text += ' ';
        text.append(t.data(), t.size());
    }
    std::string_view t = text;
    while (!t.empty()
        && (t.back() == '"' || t.back() == '\'' || t.back() == '\x94' || t.back() == '\x92'
            || t.back() == '\xBB' || t.back() == ')'))
        t.remove_suffix(1);
    if (t.empty())
        return false;
    const char last = t.back();
    if (last != '.' && last != '!' && last != '?' && last != '\x85')
        return false;
    int words = 0;
    int lowerWords = 0;
    for (size_t k = 0; k < t.size(); ++k) {
        // A word is counted at its first letter, the one with no letter before it.
        if (!IsWordChar(t[k]) || (k > 0 && IsWordChar(t[k - 1])))
            continue;
        ++words;
        if (words > 1 && IsLowerLetter(t[k]))
            ++lowerWords;
    }
    // The first word is left out, as it has a capital in captions and sentences alike; half of the
    // others must be small. "Nobody answered." gives 2 words with 1 small, 2 >= 1, and passes.
    // "The Old House." gives 3 words with none small, 0 >= 2, and fails.
    return words >= 2 && lowerWords * 2 >= words - 1;
}

bool IsUpperCaseLine(std::string_view S)
{
    int letters = 0;
    int upper = 0;
    for (char c : S) {
        if (IsWordChar(c)) {
            ++letters;
            upper += IsUpperLetter(c) ? 1 : 0;
        }
    }
    // Nine tenths in whole numbers: ten letters may include one small one (90 >= 90), while nine
    // may not (80 >= 81 fails).
    return letters > 4 && upper * 10 >= letters * 9;
}

bool IsAsideMark(std::string_view S)
{
    S = TrimmedLine(S);
    return !S.empty() && (S[0] == '[' || S[0] == '(' || S[0] == '_' || IsDialogueLine(S));
}

// Unlike IsChapterHeading it sets no limit on length and insists on an ordinal, so a long "Chapter
// 3 in which..." passes and "Chapter" alone does not.
bool IsHeadingStart(std::string_view S)
{
    S = TrimmedLine(S);
    if (!StartsWithHeadingWord(S))
        return false;
    size_t p = 0;
    while (p < S.size() && IsWordChar(S[p]))
        ++p;
    while (p < S.size() && (S[p] == ' ' || S[p] == '.' || S[p] == ':'))
        ++p;
    return p < S.size() && StartsWithOrdinal(S.substr(p));
}

bool IsEndMark(const std::vector<std::string>& Par)
{
    for (const auto& line : Par) {
        if (IsBlankLine(line))
            continue;
        const std::string lower = Lowered(TrimmedLine(line));
        // The first line with text decides for the whole paragraph. Most marks are compared as
        // openings, so "End of Act First." matches, but "finis" has to be the whole line.
        return lower.rfind("the end", 0) == 0 || lower.rfind("end of ", 0) == 0
            || lower == "finis" || lower.rfind("\xEA\xEE\xED\xE5\xF6", 0) == 0;
    }
    return false;
}

void MarkSeparatorLine(std::string& Line)
{
    constexpr size_t kRuleLength = 19;
    const std::string_view mark = TrimmedLine(Line);
    if (mark.empty() || HasLetterOrDigit(mark))
        return;
    // Blanks between the marks count towards the length: "* * *" has 5 and is centred, while a row
    // of 19 hyphens becomes a rule. The new text is complete before the assignment, which matters
    // because mark points into Line.
    Line = mark.size() >= kRuleLength ? std::string("<HR>")
                                      : "<center>" + std::string(mark) + "</center>";
}

bool IsBareHeadingWord(const std::vector<std::string>& Par)
{
    std::string_view only;
    for (const auto& line : Par) {
        if (IsBlankLine(line))
            continue;
        // A second line with text means the paragraph is more than a bare word.
        if (!only.empty())
            return false;
        only = TrimmedLine(line);
    }
    if (!only.empty() && (only.back() == '.' || only.back() == ':'))
        only.remove_suffix(1);
    size_t n = 0;
    while (n < only.size() && IsWordChar(only[n]))
        ++n;
    return !only.empty() && n == only.size() && StartsWithHeadingWord(only);
}

bool IsContentsCaption(std::string_view S) { return IsWordLine(S, kContentsWords); }

bool IsNotesCaption(std::string_view S) { return IsWordLine(S, kNotesWords); }
