// The converter of dict-server dictionaries: phonetic symbols to the reader's bytes, sense
// markers, headwords, order, the prefix index, and the lookup over what it wrote.
#include "TestSupport.h"

#include "common/unitAnsi.h"
#include "translate/unitTranslate.h"
#include "unitMakeDictionary.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

std::string Koi8(const std::string& Utf8) { return FromUtf8(Utf8, TCodePage::koi8r); }

// A dict-server index number: base 64 with the index's alphabet.
std::string DictdNumber(size_t Value)
{
    // The position of a character is its value, with the most significant digit first: 0 is "A",
    // 25 is "Z" and 64 is "BA".
    static const char kDigits[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string digits;
    // The test comes last so that zero still gives one digit.
    do {
        digits.insert(digits.begin(), kDigits[Value % 64]);
        Value /= 64;
    } while (Value > 0);
    return digits;
}

} // namespace

TEST(ConvertTranscription, WritesPhoneticSymbolsAsTheReadersBytes)
{
    struct TCase {
        const char* Name;
        std::string Source;
        std::string Bytes;
    };
    // Some expected strings are split because a letter such as "a" or "b" right after a hex escape
    // would be read as part of it. Long a is recognised with both the ASCII colon and the phonetic
    // length mark. In the last case the brackets that could end a transcription or a marker are
    // dropped, and another unknown symbol becomes "?".
    const TCase cases[] = {
        { "theta and eth", "θɪŋ ðɪs", "TIN DIs" },
        { "sh and zh", "ʃʒ", "SZ" },
        { "open o, schwa, ash, wedge", "ɔɒəæʌ", "\x8D\x8D\xABQ\xC3" },
        { "the source's o and schwa", "hɘt ɜbaʊt",
            "h\x8Dt \xAB"
            "baut" },
        { "stress marks, standard and the source's arrows", "ˈaˌb↗c↘d",
            "\xC8"
            "a\xC7"
            "b\xC8"
            "c\xC7"
            "d" },
        { "long a is one byte, short a a letter", "fɑ:ðɜ fɑːr kɑt",
            "f\xF9"
            "D\xAB f\xF9r kat" },
        { "length mark becomes a colon", "bɜːd", "b\xAB:d" },
        { "no byte of its own keeps a close letter", "ɛʊ", "eu" },
        { "unknown symbols cannot become markup", "a]b>c€", "abc?" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ConvertTranscription(c.Source), c.Bytes);
    }
}

TEST(ConvertBody, JoinsLinesAndRewritesSenseMarkers)
{
    struct TCase {
        const char* Name;
        std::string Source;
        std::string Koi8Utf8;
    };
    // A closing parenthesis becomes ">" only after a number or Cyrillic letter that stands alone,
    // behind a blank or "(". So "a1)" and the Latin "b)" stay as they are. Since ">" then marks a
    // sense, one already in the source is turned into ")".
    const TCase cases[] = {
        { "lines joined by one blank", "   a\n      b  \n\n c\n", "a b c" },
        { "numbered senses", "1. _n. x\n 1) дом\n 2) семья\n2. _v.",
            "1. _n. x 1> дом 2> семья 2. _v." },
        { "lettered senses", "а) этот б) тот", "А> этот Б> тот" },
        { "bracket after an opening parenthesis", "(1) x)", "(1> x)" },
        { "a parenthesis inside a word stays", "вмещать(ся) a1) b)", "вмещать(ся) a1) b)" },
        { "stray greater-than sign", "a > b", "a ) b" },
        { "transcription converted", "[ðɪs] это", "[DIs] это" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ConvertBody(c.Source), Koi8(c.Koi8Utf8));
    }
}

TEST(MakeDictionaryLines, LowersHeadwordsSortsByBytesAndJoinsEqualOnes)
{
    // Six entries make four lines: "March" and "march" fall together, and the one with a blank
    // body is left out. Blanks in a headword are reduced to one and trimmed at the end.
    const std::vector<TDictdEntry> entries = {
        { "March", "[mɑ:tʃ] март" },
        { "house", "[haʊs] дом" },
        { "A  Priori ", "априори" },
        { "march", "[mɑ:tʃ]\n марш" },
        { "Дом", "house" },
        { "empty", "  \n" },
    };
    const std::vector<TDictionaryLine> lines = MakeDictionaryLines(entries);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].Headword, "a priori");
    EXPECT_EQ(lines[1].Headword, "house");
    EXPECT_EQ(lines[2].Headword, "march");
    // Joined bodies keep the order of the entries.
    EXPECT_EQ(lines[2].Body, "[m\xF9tS] " + Koi8("март") + " [m\xF9tS] " + Koi8("марш"));
    // Last, because Cyrillic letters in KOI8-R lie above ASCII.
    EXPECT_EQ(lines[3].Headword, Koi8("дом"));
}

TEST(WriteDictionary, IndexesBlockEndsAndPutsOneLetterWordsWithTheBlank)
{
    const std::vector<TDictionaryLine> lines
        = { { "a", "x" }, { "a priori", "y" }, { "ab", "z" }, { "abc", "w" }, { "b", "v" } };
    std::string text;
    std::string index;
    WriteDictionary(lines, text, index);
    EXPECT_EQ(text, "a  x\na priori  y\nab  z\nabc  w\nb  v\n");
    // Two characters of prefix, then the offset where that block ends. The lines are 5, 12, 6, 7
    // and 5 bytes long, so "a " ends at 5 + 12 = 17, "ab" at 17 + 6 + 7 = 30 and "b " at 35. A
    // one-letter word is filled up with a blank and so shares the block of "a priori".
    EXPECT_EQ(index, "a 17\nab30\nb 35\n");
}

// The whole road: dict-server files (the text dictzip-compressed) to the reader's files, then
// lookups through them.
TEST(MakeDictionary, ConvertedDictionaryAnswersLookups)
{
    TTempDir dir;
    const std::vector<std::pair<std::string, std::string>> source = {
        { "house",
            "house\n   1. _n. [haʊs]\n      1) дом\n      2) семья\n   2. _v. [haʊz] поселить\n" },
        { "houseboat", "houseboat\n   [↗haʊsbɜʊt] плавучий дом\n" },
        { "this", "this\n   [ðɪs] этот\n   а) близкий\n   б) данный\n" },
        { "00-database-short", "00-database-short\n   test\n" },
    };
    std::string text;
    std::string index;
    for (const auto& [head, article] : source) {
        // Headword, offset and length, separated by tabs. The size of text is the offset only as
        // long as the article has not been added yet.
        index += head + "\t" + DictdNumber(text.size()) + "\t" + DictdNumber(article.size()) + "\n";
        text += article;
    }
    WriteWholeFile(dir.File("src.index"), index);
    gzFile gz = gzopen(dir.File("src.dict.dz").c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
    gzclose(gz);

    std::vector<TDictdEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadDictdDictionary(dir.File("src.index"), dir.File("src.dict.dz"), entries, error))
        << error;
    // The 00-database entry describes the dictionary itself and is not read as a word.
    ASSERT_EQ(entries.size(), 3u);
    std::string koi;
    std::string hash;
    // Both files come from one call, because the offsets in the index hold for exactly this text.
    WriteDictionary(MakeDictionaryLines(entries), koi, hash);
    WriteWholeFile(dir.File("d.koi"), koi);
    WriteWholeFile(dir.File("d.koi.hash"), hash);

    TDictionaryIndex dictionaryIndex;
    ASSERT_TRUE(dictionaryIndex.LoadFromFile(dir.File("d.koi.hash")));
    std::string word = "Houses";
    std::string transcription;
    std::vector<std::string> article;
    // The word goes in as typed and comes back as the headword found, here without capital and
    // plural ending.
    TranslateWord(dictionaryIndex, dir.File("d.koi"), word, transcription, article);
    EXPECT_EQ(word, "house");
    EXPECT_EQ(transcription, "[haus]");
    // The article is cut before each marker, so a piece keeps the blank that stood in front of the
    // next one. The file is KOI8-R, but the lookup answers in Windows-1251.
    const std::vector<std::string> expected = { "1. _n. [haus] ",
        FromUtf8("1> дом ", TCodePage::cp1251), FromUtf8("2> семья ", TCodePage::cp1251),
        FromUtf8("2. _v. [hauz] поселить", TCodePage::cp1251) };
    EXPECT_EQ(article, expected);

    word = "this";
    TranslateWord(dictionaryIndex, dir.File("d.koi"), word, transcription, article);
    EXPECT_EQ(transcription, "[thIs]");
    // The opening line and two lettered senses. The four pieces of "house" were still in the
    // vector, so this also shows that a lookup replaces it.
    EXPECT_EQ(article.size(), 3u);
}

TEST(ReadDictdDictionary, RefusesEntriesOutsideTheText)
{
    TTempDir dir;
    WriteWholeFile(dir.File("src.dict"), "abc\n");
    // Offset 0 and length 25, in a text of only 4 bytes.
    WriteWholeFile(dir.File("src.index"), "abc\tA\tZ\n");
    std::vector<TDictdEntry> entries;
    std::string error;
    EXPECT_FALSE(ReadDictdDictionary(dir.File("src.index"), dir.File("src.dict"), entries, error));
    // The message names the index file and the line of the bad entry.
    EXPECT_NE(error.find("src.index:1"), std::string::npos);
    EXPECT_FALSE(ReadDictdDictionary(dir.File("none.index"), dir.File("src.dict"), entries, error));
}
