/*
 * Checks how Unicode texts become single-byte Windows text, first through ConvertUnicodeText alone
 * and then through a whole import. The direct tests use small byte strings and corpus books, and
 * also make sure that single-byte texts are refused without touching the results. The import tests
 * run ImportFile in a sandbox with a recording interface, then read the encoding from the book's
 * state and the text from the saved book.
 */
#include "text/unitUnicodeText.h"

#include "common/unitAnsi.h"
#include "text/unitImportFromArc.h"

#include "ImportTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::string Cp1251(const std::string& Utf8) { return FromUtf8(Utf8, TCodePage::cp1251); }

struct TUnicodeCase {
    const char* Name;
    std::string Bytes;
    std::string Text;
    TTextEncoding Encoding;
};

// Cyrillic letters in the text select Windows-1251, otherwise it is Windows-1252. Characters the
// chosen page lacks become decimal references: U+2192 is &#8594;, and the surrogates D83D DE00
// join to U+1F600, &#128512;. What cannot be decoded becomes U+FFFD, &#65533;. UTF-16 cases give
// their length because they hold zero bytes, and literals are split where a following letter would
// be read into a hex escape.
const TUnicodeCase kUnicodeCases[] = {
    { "UTF-8 mark, Latin", "\xEF\xBB\xBF" "caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve", "caf\xE9 \x97 na\xEFve", encLatin },
    { "UTF-8 without mark, Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD1\x91\xD0\xB6!", Cp1251("Привет, ёж!"), encWin1251 },
    { "character Windows-1252 lacks", "x \xE2\x86\x92 y \xC3\xA9", "x &#8594; y \xE9", encLatin },
    { "character Windows-1251 lacks", "\xD0\x94\xD0\xB0 caf\xC3\xA9", Cp1251("Да") + " caf&#233;", encWin1251 },
    { "character beyond the basic plane", "smile \xF0\x9F\x98\x80", "smile &#128512;", encLatin },
    { "UTF-16LE mark", std::string("\xFF\xFE" "A\0\x14\x04\r\0\n\0", 10), "A\xC4\r\n", encWin1251 },
    { "UTF-16BE mark with a surrogate pair", std::string("\xFE\xFF\0a\xD8\x3D\xDE\x00", 8), "a&#128512;", encLatin },
    { "UTF-16 lone surrogate and odd last byte", std::string("\xFF\xFE\x00\xDC" "b\0c", 7), "&#65533;b&#65533;", encLatin },
    { "malformed byte after a UTF-8 mark", "\xEF\xBB\xBF" "a\xFF" "b", "a&#65533;b", encLatin },
    { "mark alone", "\xEF\xBB\xBF", "", encLatin },
};

TEST(ConvertUnicodeText, TurnsUnicodeIntoTheWindowsCodePageOfItsLetters)
{
    for (const auto& c : kUnicodeCases) {
        SCOPED_TRACE(c.Name);
        // Neither start value is expected by a case in the table, so a call that left one unset
        // would fail.
        std::string text = "untouched";
        TTextEncoding encoding = encKOI8R;
        ASSERT_TRUE(ConvertUnicodeText(c.Bytes, text, encoding));
        EXPECT_EQ(text, c.Text);
        EXPECT_EQ(encoding, c.Encoding);
    }
}

TEST(ConvertUnicodeText, LeavesTextsThatAreNoUnicodeAlone)
{
    // The fourth case begins with D0 A0, a valid UTF-8 pair, but E0 E1 after it is not valid, so
    // the whole text counts as single-byte. C0 AF would be a two-byte form of "/", and ED A0 80
    // would be the surrogate D800; UTF-8 allows neither.
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        { "ASCII only", "plain text\r\nof two lines" },
        { "empty", "" },
        { "Windows-1251 letters", Cp1251("Привет") },
        { "Windows-1251 letter before a no-break space, like one UTF-8 pair", "\xD0\xA0 \xE0\xE1" },
        { "overlong form", "a\xC0\xAF" },
        { "surrogate written in UTF-8", "a\xED\xA0\x80" },
        { "sequence cut at the end", "abc\xD0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string text = "untouched";
        TTextEncoding encoding = encKOI8R;
        EXPECT_FALSE(ConvertUnicodeText(c.Bytes, text, encoding));
        EXPECT_EQ(text, "untouched");
    }
}

TEST(ConvertUnicodeText, UnicodeCopiesOfTheRussianCorpusBecomeTheirWindows1251Copies)
{
    // iconv dropped the one combining accent of Boris Godunov from its Windows-1251 copy.
    const struct {
        // The common stem of the corpus file names, and the reference that has to be removed from
        // the converted text before comparing. &#769; is U+0301, the combining acute accent.
        const char* Text;
        const char* Dropped;
    } texts[] = {
        { "anyuta", "" },
        { "boris-godunov", "&#769;" },
        { "evgeniy-onegin", "" },
        { "geroy-nashego-vremeni", "" },
        { "kapitanskaya-dochka", "" },
        { "voina-i-mir-tom1", "" },
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.Text);
        const std::string name = std::string("russian/") + t.Text;
        std::string text;
        TTextEncoding encoding = encLatin;
        ASSERT_TRUE(ConvertUnicodeText(ReadWholeFile(CorpusPath(name + ".utf8.txt")), text, encoding));
        EXPECT_EQ(encoding, encWin1251);
        const std::string dropped = t.Dropped;
        if (!dropped.empty())
            text = ReplaceAll(text, dropped, "");
        // Compared as a bool, so that a difference does not print two whole books, as EXPECT_EQ
        // would.
        EXPECT_TRUE(text == ReadWholeFile(CorpusPath(name + ".cp1251.txt")));
        // The same books in single-byte Cyrillic pages must be refused, or an import would take
        // them for UTF-8.
        for (const char* single : { ".cp1251.txt", ".koi8r.txt", ".cp866.txt" })
            EXPECT_FALSE(ConvertUnicodeText(ReadWholeFile(CorpusPath(name + single)), text, encoding)) << single;
    }
}

TEST(ConvertUnicodeText, GutenbergTextsLoseTheirMarkAndKeepTheirQuotes)
{
    std::string text;
    // Starts as the wrong answer, so that encLatin can only come from the call.
    TTextEncoding encoding = encWin1251;
    ASSERT_TRUE(ConvertUnicodeText(ReadWholeFile(CorpusPath("gutenberg/pg2701-moby-dick.txt")), text, encoding));
    EXPECT_EQ(encoding, encLatin);
    EXPECT_NE(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
    // E2 80 begins the UTF-8 form of curly quotes and dashes. In Windows-1252 the double quotes
    // are 93 and 94, which must be there instead.
    EXPECT_EQ(text.find("\xE2\x80"), std::string::npos);
    EXPECT_NE(text.find("\x93"), std::string::npos);
    EXPECT_NE(text.find("\x94"), std::string::npos);
    EXPECT_FALSE(ConvertUnicodeText(ReadWholeFile(CorpusPath("gutenberg/pg84-frankenstein.cp1252.txt")), text, encoding));
}

class UnicodeImportTest : public ::testing::Test {
protected:
    TImportSandbox Sandbox;
    TRecordingImportUi Ui;
    // Declared after Ui because it refers to it. It is therefore destroyed first and puts the
    // former interface back while Ui still exists.
    TImportUiScope UiScope { Ui };

    TBookObject* Import(const std::string& Name, const std::string& Bytes)
    {
        TBookObject* book = ImportFile(Sandbox.Library, Sandbox.Source(Name, Bytes), kImportPlainText);
        // ASSERT_NE needs a function returning void, so this only records the failure; callers
        // must check the pointer themselves before using it.
        EXPECT_NE(book, nullptr);
        return book;
    }
    // Opens the file of the book in a second object, so the tests see what was saved and not what
    // the import still holds in memory.
    std::string BodyOf(TBookObject& Book)
    {
        TBookObject saved;
        saved.FileName = Book.FileName;
        EXPECT_EQ(saved.Open(), 0);
        return saved.Body.Text();
    }
};

// Lines 300 to 500 are what both detection rules sample of a text this long.
std::string TextWithSampledStretch(const std::string& Ordinary, const std::string& Sampled)
{
    std::string text;
    // 520 lines, of which the 201 with i from 300 to 500 carry Sampled. The detection thus judges
    // the text by Sampled alone, while Ordinary fills the rest.
    for (int i = 0; i < 520; ++i)
        text += (i >= 300 && i <= 500 ? Sampled : Ordinary) + "\n";
    return text;
}

TEST_F(UnicodeImportTest, EncodingOfAUnicodeTextIsItsCodePageWhateverTheSamplingSays)
{
    const std::string capitals = "\xC3\x89T\xC3\x89 \xC3\x80 L'\xC3\x89" "COLE D\xC3\x89J\xC3\x80 FERM\xC3\x89" "E";
    TBookObject* book = Import("ete.txt", TextWithSampledStretch("an ordinary English line of text \xE2\x80\x94 no more", capitals));
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->CurrentState()->GetValue("Encoding"), "Windows-1252");
    EXPECT_NE(BodyOf(*book).find("\xC9T\xC9 \xC0 L'\xC9" "COLE"), std::string::npos);

    // The same text in Windows-1252 is taken for Cyrillic by the letter statistics.
    std::string singleByte;
    TTextEncoding encoding;
    ASSERT_TRUE(ConvertUnicodeText(TextWithSampledStretch("an ordinary English line of text \xE2\x80\x94 no more", capitals), singleByte, encoding));
    // Already single-byte, so ConvertUnicodeText refuses it and the encoding is left to the
    // statistics. That shows the capitals do mislead them, and that the first import was right
    // only because its encoding came from the conversion.
    TBookObject* legacy = Import("ete-1252.txt", singleByte);
    ASSERT_NE(legacy, nullptr);
    EXPECT_NE(legacy->CurrentState()->GetValue("Encoding"), "Windows-1252");
}

TEST_F(UnicodeImportTest, CyrillicUnicodeTextIsNotConvertedAgainByTheImportDetection)
{
    // Capitals of Windows-1251 are the KOI8-R lower case the statistics count.
    TBookObject* book = Import("glava.txt", TextWithSampledStretch("ГЛАВА ПЕРВАЯ. СЕРЖАНТ ГВАРДИИ. Был он", "СЕРЖАНТ ГВАРДИИ"));
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->CurrentState()->GetValue("Encoding"), "Windows-1251");
    // A second conversion from KOI8-R would have changed these letters, so finding them unchanged
    // in Windows-1251 rules it out.
    EXPECT_NE(BodyOf(*book).find(Cp1251("ГЛАВА ПЕРВАЯ. СЕРЖАНТ ГВАРДИИ. Был он")), std::string::npos);
}

TEST_F(UnicodeImportTest, Utf16TextImportsAsReadableText)
{
    const std::string utf8 = "Антон Чехов\r\n\r\nАНЮТА\r\n\r\nВ самом дешевом номерке меблированных комнат «Лиссабон» ходил студент.\r\n";
    std::string utf16 = "\xFF\xFE";
    // Low byte first, as the mark FF FE announces. Two bytes a character are enough because the
    // text has none beyond the basic plane.
    for (const wchar_t c : Utf8ToWide(utf8)) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>((c >> 8) & 0xFF);
    }
    TBookObject* book = Import("anyuta-utf16.txt", utf16);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->CurrentState()->GetValue("Encoding"), "Windows-1251");
    EXPECT_NE(BodyOf(*book).find(Cp1251("номерке меблированных комнат «Лиссабон»")), std::string::npos);
}

TEST_F(UnicodeImportTest, CorpusTextsInUtf8GetTheirCodePage)
{
    TBookObject* russian = Import("anyuta.utf8.txt", ReadWholeFile(CorpusPath("russian/anyuta.utf8.txt")));
    ASSERT_NE(russian, nullptr);
    EXPECT_EQ(russian->CurrentState()->GetValue("Encoding"), "Windows-1251");
    EXPECT_NE(BodyOf(*russian).find(Cp1251("Степан Клочков")), std::string::npos);

    TBookObject* english = Import("earnest.txt", ReadWholeFile(CorpusPath("gutenberg/pg844-importance-of-being-earnest.txt")));
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->CurrentState()->GetValue("Encoding"), "Windows-1252");
    const std::string body = BodyOf(*english);
    EXPECT_EQ(body.find("\xEF\xBB\xBF"), std::string::npos);
    // E2 80 99 is the UTF-8 apostrophe; the saved text has the single byte 92 of Windows-1252 in
    // its place.
    EXPECT_EQ(body.find("\xE2\x80\x99"), std::string::npos);
    EXPECT_NE(body.find("Moncrieff\x92s"), std::string::npos);
}

} // namespace
