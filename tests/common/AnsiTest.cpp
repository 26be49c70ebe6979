/*
 * Exercises the in-place recoding of 8-bit Russian text to Windows-1251 and the lookup of charset
 * names. The expected bytes come from `CodePointOf` and `ByteOf`, which go from byte to code point
 * and back to a cp1251 byte, so the converter is judged against a second set of tables. The
 * conversion works one byte for one byte, and the length of the string must stay the same.
 */
#include "common/unitAnsi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both tables agree with the published charts: a byte becomes the Windows-1251 byte of the same
// Russian letter, and every byte that is no Russian letter becomes 0x04.
TEST(RussianLettersToWin1251, CarriesOverRussianLettersOnlyAndMarksTheRest)
{
    for (const TCodePage codePage : { TCodePage::cp866, TCodePage::koi8r }) {
        SCOPED_TRACE(static_cast<int>(codePage));
        int Letters = 0;
        for (int B = 0x80; B <= 0xFF; ++B) {
            SCOPED_TRACE(B);
            const char32_t Cp = CodePointOf(static_cast<unsigned char>(B), codePage);
            // The range holds 64 letters and the two code points outside it add the last pair,
            // hence the 66 below. In cp866, for example, 0x80 is U+0410 and must come out as 0xC0.
            const bool Russian = (Cp >= 0x0410 && Cp <= 0x044F) || Cp == 0x0401 || Cp == 0x0451;
            std::string S(1, static_cast<char>(B));
            RussianLettersToWin1251(codePage, S);
            ASSERT_EQ(S.size(), 1u);
            const int Expected = Russian ? ByteOf(Cp, TCodePage::cp1251) : 0x04;
            EXPECT_EQ(static_cast<unsigned char>(S[0]), Expected);
            Letters += Russian ? 1 : 0;
        }
        EXPECT_EQ(Letters, 66);
    }
}

TEST(RussianLettersToWin1251, TurnsCp866BoxDrawingIntoMarkersOfTheSameLength)
{
    std::string Line = "\xC9\xCD\xCD\xBB \xBA\xB0\xB1\xB2\xDB \xC8\xCD\xBC";
    RussianLettersToWin1251(TCodePage::cp866, Line);
    EXPECT_EQ(Line, "\x04\x04\x04\x04 \x04\x04\x04\x04\x04 \x04\x04\x04");
}

TEST(IsCyrillicCharset, MatchesTheListWithoutRegardToCase)
{
    EXPECT_TRUE(IsCyrillicCharset("KOI8-R"));
    EXPECT_TRUE(IsCyrillicCharset("Windows-1251"));
    EXPECT_TRUE(IsCyrillicCharset("x-ebcdic-cyrillicrussian"));
    EXPECT_TRUE(IsCyrillicCharset("cp866"));
    EXPECT_FALSE(IsCyrillicCharset("Windows-1252"));
    EXPECT_FALSE(IsCyrillicCharset("IBM866"));
    // Names are compared whole: a trailing space is enough to miss.
    EXPECT_FALSE(IsCyrillicCharset("koi8-r "));
    EXPECT_FALSE(IsCyrillicCharset(""));
}

TEST(RussianLettersToWin1251, LeavesAsciiAndTheWindowsCodePagesAlone)
{
    // 0xA0 is no letter, yet it must survive here instead of becoming 0x04.
    const std::string Mixed = std::string("Text 1-2 <p>\x01\x7F") + "\xC0\xE0\xFF\xA0";
    for (const TCodePage codePage : { TCodePage::cp1252, TCodePage::cp1251 }) {
        std::string S = Mixed;
        RussianLettersToWin1251(codePage, S);
        EXPECT_EQ(S, Mixed);
    }
}

} // namespace
