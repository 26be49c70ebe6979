#include "text/unitEncodings.h"

#include "common/unitAnsi.h"
#include "text/unitJobInfo.h"

#include <algorithm>
#include <cstdint>

const char* const CyrillicCharsets[8] = {
    "cp866",
    "iso-8859-5",
    "koi8-r",
    "koi8-u",
    "x-mac-cyrillic",
    "windows-1251",
    "x-EBCDIC-CyrillicRussian",
    "x-EBCDIC-CyrillicSerbianBulgarian",
};

namespace {

// Bytes 0x80..0xFF to Windows-1251. Only the Russian letters survive; everything else from 0x80 up
// becomes 0x04 so that box drawing and the like never turns into a wrong letter.
const unsigned char kCP866ToWin1251[128] = {
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,
    0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,
    0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
    0xA8, 0xB8, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,
};

const unsigned char kKOI8RToWin1251[128] = {
    0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,
    0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,
    0x04, 0x04, 0x04, 0xB8, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,
    0x04, 0x04, 0x04, 0xA8, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,
    0xFE, 0xE0, 0xE1, 0xF6, 0xE4, 0xE5, 0xF4, 0xE3, 0xF5, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE,
    0xEF, 0xFF, 0xF0, 0xF1, 0xF2, 0xF3, 0xE6, 0xE2, 0xFC, 0xFB, 0xE7, 0xF8, 0xFD, 0xF9, 0xF7, 0xFA,
    0xDE, 0xC0, 0xC1, 0xD6, 0xC4, 0xC5, 0xD4, 0xC3, 0xD5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE,
    0xCF, 0xDF, 0xD0, 0xD1, 0xD2, 0xD3, 0xC6, 0xC2, 0xDC, 0xDB, 0xC7, 0xD8, 0xDD, 0xD9, 0xD7, 0xDA,
};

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
        const auto B = static_cast<unsigned char>(C);
        // The ranges overlap, so one byte may count for two code pages.
        if (B >= 0x61 && B <= 0x7A)
            ++Stats.Latin;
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

void ConvertThrough(const unsigned char (&Table)[128], std::string& S)
{
    for (char& C : S) {
        const auto B = static_cast<unsigned char>(C);
        if (B >= 0x80)
            C = static_cast<char>(Table[B - 0x80]);
    }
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

bool IsCyrillicCharset(std::string_view Name)
{
    return std::any_of(std::begin(CyrillicCharsets), std::end(CyrillicCharsets),
        [Name](const char* Charset) { return AnsiSameText(Name, Charset); });
}

TTextEncoding DetectEncoding(const TStringList& Lines)
{
    const TLetterStats S = CountLetters(Lines, nullptr);
    if (S.Latin > S.CP866 && S.Latin > S.KOI8R && S.Latin > S.Win1251)
        return encLatin;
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
    if (Encoding == encCP866)
        ConvertThrough(kCP866ToWin1251, S);
    else if (Encoding == encKOI8R)
        ConvertThrough(kKOI8RToWin1251, S);
}

void ConvertLines(TTextEncoding Encoding, TStringList& Lines)
{
    for (std::string& Line : Lines.Lines())
        ConvertString(Encoding, Line);
}
