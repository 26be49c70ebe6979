// A paragraph's spoken text is the page's text of it, and a word the engine reports becomes the
// whole word on the page: tags dropped, character references read, bytes in the book's code page,
// the places counted in UTF-16 units as the page's script counts them.
#include "speech/unitSpokenText.h"

#include <gtest/gtest.h>

namespace {

struct TSpokenCase {
    const char* Name;
    std::string Markup;
    TCodePage CodePage;
    std::u16string Text;
    // The number of UTF-16 units of Text that stand before the paragraph's own element: "tail " in
    // front of the tag gives 5, and a paragraph that begins with its tag gives 0.
    int PageStart;
};

// A reference needs its semicolon and a known name, or it stays as typed. Number 150 is read as
// the Windows-1252 dash, 0 becomes the replacement character, and 128512 takes two UTF-16 units,
// which moves every later offset by one more.
const TSpokenCase kSpokenCases[] = {
    { "tags dropped, the blank after each line kept", "<P id=\"par3\" class=\"pnorm\">Some <i>text</i> ",
        TCodePage::cp1252, u"Some text ", 0 },
    { "references read as their characters", "<P id=\"par1\">a &lt;b&gt; &amp; c&#8212;d&#x2014;&nbsp;e ",
        TCodePage::cp1252, u"a <b> & c\u2014d\u2014\u00A0e ", 0 },
    { "unknown and unfinished references stay text", "<P id=\"par1\">AT&T &foo; &amp ",
        TCodePage::cp1252, u"AT&T &foo; &amp ", 0 },
    { "numeric references as the browser reads them", "<P>&#150;&#0;&#128512;.",
        TCodePage::cp1252, u"\u2013\uFFFD\U0001F600.", 0 },
    { "a stray bracket is text", "<P id=\"par2\">1 < 2 > 0 ", TCodePage::cp1252, u"1 < 2 > 0 ", 0 },
    { "Windows-1251 letters", "<P id=\"par2\">\xCF\xF0\xE8\xE2\xE5\xF2, \xB8\xEB\xEA\xE0 ",
        TCodePage::cp1251, u"\u041F\u0440\u0438\u0432\u0435\u0442, \u0451\u043B\u043A\u0430 ", 0 },
    { "Windows-1252 letters", "<P>caf\xE9 \x93quoted\x94", TCodePage::cp1252,
        u"caf\u00E9 \u201Cquoted\u201D", 0 },
    { "the chapter tag in front is no text", "<VPAGE id=\"page2\"><P id=\"par9\" class=\"ptitl\">II ",
        TCodePage::cp1252, u"II ", 0 },
    { "text in front of the paragraph's tag stands before its element",
        "tail <P id=\"par4\">head ", TCodePage::cp1252, u"tail head ", 5 },
    { "a comment is no text", "<P>a<!-- <b> -->b", TCodePage::cp1252, u"ab", 0 },
    { "a tag left open ends the text", "<P>before <b class=", TCodePage::cp1252, u"before ", 0 },
    { "control bytes are heard as blanks", "<P>a\x04" "b", TCodePage::cp1251, u"a b", 0 },
};

TEST(SpokenText, IsThePageTextOfTheParagraph)
{
    for (const TSpokenCase& c : kSpokenCases) {
        SCOPED_TRACE(c.Name);
        const TSpokenText spoken = MakeSpokenText(c.Markup, c.CodePage);
        // Compared inside EXPECT_TRUE so that a failure prints the text as readable UTF-8.
        EXPECT_TRUE(spoken.Text == c.Text) << Utf16ToUtf8(spoken.Text);
        EXPECT_EQ(spoken.PageStart, c.PageStart);
    }
}

struct TWordCase {
    const char* Name;
    std::u16string Text;
    // The place as the engine reports it, in UTF-16 units; a Length of 0 means that it gave none.
    int Offset, Length;
    std::u16string Word;
};

// The report is widened to whole words and trimmed of what is not part of them. In "in 1984 it" a
// report of 4 units from offset 4 covers "984 " and must become "1984". An apostrophe holds a word
// together while a hyphen parts it, and a sign with no letters near it is kept as it is.
const TWordCase kWordCases[] = {
    { "a word as reported", u"Hello wonderful world", 6, 9, u"wonderful" },
    { "a short report takes the whole word", u"so it's late", 3, 2, u"it's" },
    { "no length takes the word", u"\u00AB\u0434\u0435\u0440\u0435\u0432\u043E\u00BB", 1, 0,
        u"\u0434\u0435\u0440\u0435\u0432\u043E" },
    { "a quote in front is passed over", u"say \u201Cyes\u201D", 4, 0, u"yes" },
    { "inside a number takes the number", u"in 1984 it", 4, 4, u"1984" },
    { "a sign is marked as reported", u"A & B", 2, 1, u"&" },
    { "Cyrillic with its accents", u"\u0435\u0449\u0451 \u0431\u0443\u043B\u043E\u043A", 4, 5,
        u"\u0431\u0443\u043B\u043E\u043A" },
    { "hyphens part words", u"well-known", 5, 5, u"known" },
    { "a report running past the end is cut", u"end", 0, 10, u"end" },
};

TEST(SpokenText, WordReportedBecomesTheWholeWord)
{
    for (const TWordCase& c : kWordCases) {
        SCOPED_TRACE(c.Name);
        const TWordSpan span = SpokenWordSpan(c.Text, c.Offset, c.Length);
        // These two checks must stop the test before substr: a negative start would turn into a
        // huge size_t, and a start past the end makes substr throw.
        ASSERT_GE(span.Start, 0);
        ASSERT_LE(span.Start + span.Length, static_cast<int>(c.Text.size()));
        EXPECT_TRUE(c.Text.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length))
            == c.Word)
            << span.Start << "+" << span.Length;
    }
    // An empty span means nothing to mark: an offset at the end of the text, a negative one, or a
    // report that covers blanks alone. In the last case the "b" at offset 4 lies beyond the
    // reported units 1 and 2 and is not reached for.
    EXPECT_EQ(SpokenWordSpan(u"abc", 3, 1).Length, 0);
    EXPECT_EQ(SpokenWordSpan(u"abc", -1, 1).Length, 0);
    EXPECT_EQ(SpokenWordSpan(u"a   b", 1, 2).Length, 0);
}

TEST(SpokenText, Utf8OfUtf16)
{
    // Covers UTF-8 lengths of one to four bytes; the last character is a surrogate pair that must
    // be joined before it is written as four bytes.
    EXPECT_EQ(Utf16ToUtf8(u"a\u00E9\u0451\u2014\U0001F600"),
        "a\xC3\xA9\xD1\x91\xE2\x80\x94\xF0\x9F\x98\x80");
    // A lone surrogate is no character.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(0xD800))), "\xEF\xBF\xBD");
}

} // namespace
