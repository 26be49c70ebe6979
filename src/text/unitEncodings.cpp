/*
 * Guesses the code page of a text by counting bytes that are small letters in each candidate, then
 * converts Russian letters to Windows-1251. Both detectors share one sampling and counting pass
 * and differ only in how they compare the four counts. Windows-1251 is the answer when no other
 * candidate wins, also for an empty text.
 */
#include "text/unitEncodings.h"

#include "common/unitAnsi.h"
#include "text/unitJobInfo.h"

#include <algorithm>
#include <cstdint>

namespace {

// Counts of bytes in each candidate's range of small letters; capitals are mostly left out.
struct TLetterStats {
    int64_t Latin = 0;
    int64_t CP866 = 0;
    int64_t Win1251 = 0;
    int64_t KOI8R = 0;
};

// Long texts are sampled from line 300 on, past the title pages and prefaces that are often
// in another script; at most 201 lines are counted.
int FirstSampledLine(int Count) { return Count > 510 ? 300 : 0; }
int SampledLineCount(int Count) { return Count <= 0 ? 0 : std::min(200, Count - 1) + 1; }

void CountLine(const std::string& Line, TLetterStats& Stats)
{
    for (char C : Line) {
        // Where char is signed, bytes from 0x80 up would be negative and miss each range below.
        const auto B = static_cast<unsigned char>(C);
        // The ranges overlap, so one byte may count for two code pages.
        if (B >= 0x61 && B <= 0x7A)
            ++Stats.Latin;
        // The small Cyrillic letters of cp866 lie in two separate blocks. Byte 0xE5 counts here
        // and for Windows-1251, 0xA5 only here, and 0xF5 only for Windows-1251.
        if ((B >= 0xA0 && B <= 0xAF) || (B >= 0xE0 && B <= 0xEF))
            ++Stats.CP866;
        if (B >= 0xE0)
            ++Stats.Win1251;
        if (B >= 0xC0 && B <= 0xDF)
            ++Stats.KOI8R;
    }
}

TLetterStats CountLetters(const TStringList& Lines, TJobInfo* Job)
{
    TLetterStats Stats;
    const int First = FirstSampledLine(Lines.Count());
    const int Sampled = SampledLineCount(Lines.Count());
    if (Job) {
        Job->StartStep("Examining character set");
        Job->MaxPosition = Sampled - 1;
    }
    for (int i = First; i < First + Sampled; ++i) {
        if (Job)
            Job->SetPosition(i - First);
        CountLine(Lines[i], Stats);
    }
    return Stats;
}

} // namespace

std::string CharsetName(TTextEncoding Encoding)
{
    switch (Encoding) {
    case encLatin:
        return "Windows-1252";
    case encCP866:
        return "cp866";
    case encKOI8R:
        return "koi8-r";
    case encWin1251:
        break;
    }
    return "Windows-1251";
}

TTextEncoding DetectEncoding(const TStringList& Lines)
{
    const TLetterStats S = CountLetters(Lines, nullptr);
    if (S.Latin > S.CP866 && S.Latin > S.KOI8R && S.Latin > S.Win1251)
        return encLatin;
    // Latin is not compared again here. With Latin 10, CP866 10 and Win1251 5 this gives encCP866,
    // while DetectCharset finds no clear winner and gives encWin1251.
    if (S.CP866 > S.KOI8R && S.CP866 > S.Win1251)
        return encCP866;
    if (S.KOI8R > S.Win1251)
        return encKOI8R;
    return encWin1251;
}

TTextEncoding DetectCharset(const TStringList& Lines, TJobInfo* Job)
{
    const TLetterStats S = CountLetters(Lines, Job);
    if (S.Latin > S.CP866 && S.Latin > S.KOI8R && S.Latin > S.Win1251)
        return encLatin;
    if (S.CP866 > S.Latin && S.CP866 > S.KOI8R && S.CP866 > S.Win1251)
        return encCP866;
    if (S.KOI8R > S.Latin && S.KOI8R > S.CP866 && S.KOI8R > S.Win1251)
        return encKOI8R;
    return encWin1251;
}

void ConvertString(TTextEncoding Encoding, std::string& S)
{
    // Not to be run twice on a string: the second pass would take Windows-1251 bytes for the old
    // code page.
    if (Encoding == encCP866)
        RussianLettersToWin1251(TCodePage::cp866, S);
    else if (Encoding == encKOI8R)
        RussianLettersToWin1251(TCodePage::koi8r, S);
}

void ConvertLines(TTextEncoding Encoding, TStringList& Lines)
{
    for (std::string& Line : Lines.Lines())
        ConvertString(Encoding, Line);
}
