// The dictionary lookup on small dictionaries written by the tests: the block by prefix, the
// nearest headword, the article's display lines and transcriptions, and damaged files.
#include "TestSupport.h"

#include "common/unitAnsi.h"
#include "translate/unitTranslate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Koi8(const std::string& Utf8) { return FromUtf8(Utf8, TCodePage::koi8r); }

// A dictionary line written here in UTF-8 with its transcriptions already in the file's bytes.
std::string Koi8Line(const std::string& Line)
{
    // Conversion switches at the brackets. Text outside them goes through Koi8, while a bracketed
    // part, brackets included, is copied byte for byte, because phonetic bytes such as \x8D are
    // not valid UTF-8 and would not survive the conversion.
    std::string out;
    size_t start = 0;
    while (start < Line.size()) {
        const size_t open = Line.find('[', start);
        // substr with npos as its length takes the rest of the line, so the text after the last
        // bracket needs no branch of its own.
        out += Koi8(Line.substr(start, open == std::string::npos ? open : open - start));
        if (open == std::string::npos)
            break;
        // A bracket that never closes copies the rest of the line raw and ends the loop.
        const size_t close = Line.find(']', open);
        out += Line.substr(open, close == std::string::npos ? close : close - open + 1);
        start = close == std::string::npos ? Line.size() : close + 1;
    }
    return out;
}
std::string Win1251(const std::string& Utf8) { return FromUtf8(Utf8, TCodePage::cp1251); }

// Dictionary lines (UTF-8 here, KOI8-R in the file), sorted as the file must be.
const std::vector<std::string> kLines = {
    "a  [Qi] неопределённый артикль",
    "a priori  [eI prQI'o:raI] априори",
    "hot  [h\x8Dt] горячий",
    "house  1. _n. [haus], _pl. [\xC8hauzIz] 1> дом 2> семья 2. _v. [hauz] поселить",
    "house-agent  [\xC8haus\xC7"
    "eIdZ\xABnt] агент по продаже домов",
    "houseboat  [\xC8hausbout] плавучий дом",
    "housewife  [\xC8hauswaIf] домохозяйка",
    "this  [DIs] _pron. этот А> близкий Б> данный, [Dis] вот",
    "thistle  [\xC8TIsl] чертополох",
};

// Writes the lines and their prefix index into Dir; one-letter headwords go with the blank.
void WriteDictionary(const TTempDir& Dir, const std::vector<std::string>& Lines)
{
    // The text grows line by line, and its size at each change of prefix is the offset the index
    // needs, so no second pass is made.
    std::string text;
    std::string index;
    std::string prefix;
    for (const std::string& line : Lines) {
        const std::string koi = Koi8Line(line);
        // Two blanks end the headword. "a priori" has a single blank inside and therefore stays
        // whole.
        const std::string head = koi.substr(0, koi.find("  "));
        // The headword "a" yields the prefix "a ", the same as "a priori", so both lines fall into
        // one block.
        const std::string p = head.size() >= 2 ? head.substr(0, 2) : head + " ";
        // The size is taken before the new line is added. The number stored beside a prefix is
        // thus where its block ends, and also where the next block begins.
        if (!prefix.empty() && p != prefix)
            index += prefix + std::to_string(text.size()) + "\n";
        prefix = p;
        text += koi + "\n";
    }
    // No later prefix closes the last block, so it is closed here with the size of the whole text.
    index += prefix + std::to_string(text.size()) + "\n";
    WriteWholeFile(Dir.File("dict.koi"), text);
    WriteWholeFile(Dir.File("dict.koi.hash"), index);
}

// What one lookup hands back; Word holds the headword found, or is empty when nothing matched.
struct TLookup {
    std::string Word;
    std::string Transcription;
    std::vector<std::string> Article;
};

// Loads the index afresh for each query, so no case depends on the one before. Word goes in as the
// query and is rewritten in place by TranslateWord.
TLookup Lookup(const TTempDir& Dir, const std::string& Query)
{
    TDictionaryIndex index;
    index.LoadFromFile(Dir.File("dict.koi.hash"));
    TLookup result;
    result.Word = Query;
    TranslateWord(index, Dir.File("dict.koi"), result.Word, result.Transcription, result.Article);
    return result;
}

// One query and its expected outcome. An empty Found stands for no match, and the test then
// expects an empty article as well.
struct TWordCase {
    const char* Name;
    std::string Query;
    std::string Found;
    std::string Transcription;
};

// The expectations depend on the order of kLines. "housem" shares five letters with "house",
// "house-agent", "houseboat" and "housewife", and the first of them wins; "housew" shares six with
// "housewife" alone. The lines form three blocks, "a ", "ho" and "th": "hq" falls between two of
// them, and "zebra" lies past the last, whose headwords share no beginning with it.
const TWordCase kWordCases[] = {
    { "exact headword", "house", "house", "[haus]" },
    { "query in capitals is lowered", "HOT", "hot", "[hot]" },
    { "missing plural finds the longest shared beginning", "Houses", "house", "[haus]" },
    { "ties keep the earlier line", "housem", "house", "[haus]" },
    { "a later headword sharing more wins", "housew", "housewife", "['hauswaIf]" },
    { "one-letter headword", "a", "a", "[ai]" },
    { "headword with a blank", "a priori", "a priori", "[eI praI'o:raI]" },
    { "empty query finds nothing", "", "", "" },
    { "prefix between blocks finds nothing", "hq", "", "" },
    { "prefix beyond every block takes the last", "zebra", "", "" },
    { "stress and phonetic bytes rendered", "house-agent", "house-agent", "['haus,eIdzent]" },
};

} // namespace

TEST(TranslateWord, FindsTheNearestHeadwordOfThePrefixBlock)
{
    TTempDir dir;
    WriteDictionary(dir, kLines);
    for (const TWordCase& c : kWordCases) {
        SCOPED_TRACE(c.Name);
        const TLookup found = Lookup(dir, c.Query);
        EXPECT_EQ(found.Word, c.Found);
        EXPECT_EQ(found.Transcription, c.Transcription);
        EXPECT_EQ(found.Article.empty(), c.Found.empty());
    }
}

TEST(TranslateWord, SplitsTheArticleAtSenseMarkersAndConvertsItToWindows1251)
{
    TTempDir dir;
    WriteDictionary(dir, kLines);
    const TLookup house = Lookup(dir, "house");
    // A new display line starts at each marker, and the blank before the marker stays at the end
    // of the previous line. The leading "1." opens the first line without an empty one before it.
    const std::vector<std::string> houseLines = {
        "1. _n. [haus], _pl. ['hauzIz] ",
        Win1251("1> дом "),
        Win1251("2> семья "),
        Win1251("2. _v. [hauz] поселить"),
    };
    EXPECT_EQ(house.Article, houseLines);

    // Lettered senses split at the capital; every transcription is rendered, the first one alone
    // goes to the label.
    const TLookup thisWord = Lookup(dir, "this");
    EXPECT_EQ(thisWord.Transcription, "[thIs]");
    const std::vector<std::string> thisLines = {
        Win1251("[thIs] _pron. этот "),
        Win1251("А> близкий "),
        Win1251("Б> данный, [this] вот"),
    };
    EXPECT_EQ(thisWord.Article, thisLines);
}

// Feeds TranslateInBlock a block of one line directly, so the splitting rules are tested without
// an index or a file.
TEST(TranslateInBlock, FormatsBodiesByTheMarkerRules)
{
    struct TBodyCase {
        const char* Name;
        std::string Body;
        std::vector<std::string> Lines;
    };
    // A marker splits only when text precedes it, as "2." does in "1. one 2. two". In "in 1961
    // year." the blank after the digits ends the candidate, so the later point starts nothing.
    const TBodyCase cases[] = {
        { "two numbered senses", "1. one 2. two", { "1. one ", "2. two" } },
        { "marker at the very start is not split off", "12. x", { "12. x" } },
        { "multi-digit marker", "a 10> b", { "a ", "10> b" } },
        { "point after a capital does not split", Koi8("Н. ст"), { Koi8("Н. ст") } },
        { "capital with bracket marker", Koi8("a Д> b"), { "a ", Koi8("Д> b") } },
        { "digits then a blank clear the marker", "in 1961 year.", { "in 1961 year." } },
        { "digits inside brackets are no marker", "x [1.] y", { "x [1.] y" } },
        { "unclosed bracket renders the rest", "x [DS", { "x [thsh" } },
        { "marker at the second character", "a1.b", { "a1.b" } },
    };
    for (const TBodyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string word = "w";
        // What an earlier lookup left goes.
        std::string transcription = "[old]";
        std::vector<std::string> article = { "old" };
        // The body is wrapped as a dictionary line: the headword, two blanks, the article and a
        // newline.
        TranslateInBlock("w  " + c.Body + "\n", word, transcription, article);
        EXPECT_EQ(word, "w");
        EXPECT_EQ(article, c.Lines);
    }
}

TEST(PhoneticRendering, ShowsEveryPhoneticByteAndCopiesTheRest)
{
    const std::pair<char, const char*> table[]
        = { { 'D', "th" }, { 'H', "k" }, { 'N', "ng" }, { 'Q', "a" }, { 'S', "sh" }, { 'T', "th" },
              { 'Z', "z" }, { '\x8D', "o" }, { '\xAB', "e" }, { '\xC3', "a" }, { '\xC7', "," },
              { '\xC8', "'" }, { '\xF9', "a:" }, { ']', "]" }, { 'I', "I" }, { 'a', "a" } };
    // Casting through unsigned char prints a failing high byte as, say, 141 for \x8D, where a
    // signed char would give -115.
    for (const auto& [byte, shown] : table)
        EXPECT_EQ(PhoneticRendering(byte), shown)
            << static_cast<int>(static_cast<unsigned char>(byte));
}

TEST(TDictionaryIndex, LoadsTwoCharacterNamesAndLaterValuesReplaceEarlierOnes)
{
    TDictionaryIndex index;
    // Six lines make five entries: "AB20" is lowered to "ab" and replaces the value 10 in place.
    // The short line "x" and the empty line still count, and the last line needs no newline.
    index.LoadFromText("ab10\nAB20\ncd30\nx\n\nef40");
    ASSERT_EQ(index.Entries().size(), 5u);
    EXPECT_EQ(index.Entries()[0].Name, "ab");
    EXPECT_EQ(index.Entries()[0].Value, "20");
    EXPECT_EQ(index.Entries()[2].Name, "x");
    EXPECT_EQ(index.Entries()[2].Value, "");
    EXPECT_EQ(index.Entries()[3].Name, "");

    int64_t begin = -1;
    int64_t end = -1;
    // A block begins at the value of the entry before it, 20 from "ab", and ends at its own value,
    // 30.
    ASSERT_TRUE(index.FindBlock("cd", begin, end));
    EXPECT_EQ(begin, 20);
    EXPECT_EQ(end, 30);
    // "x" has no offset: a scan that reaches it fails.
    EXPECT_FALSE(index.FindBlock("ef", begin, end));

    // A failed load also drops the entries loaded above instead of keeping them.
    EXPECT_FALSE(index.LoadFromFile("/nonexistent/dict.hash"));
    EXPECT_TRUE(index.Empty());
}

TEST(TranslateWord, WithoutIndexLeavesTheQueryAndWithoutTextFindsNothing)
{
    TDictionaryIndex empty;
    std::string word = "House";
    std::string transcription = "old";
    std::vector<std::string> article = { "old" };
    // With an empty index the query keeps even its capital, but the old transcription and article
    // are cleared.
    TranslateWord(empty, "/nonexistent", word, transcription, article);
    EXPECT_EQ(word, "House");
    EXPECT_TRUE(transcription.empty());
    EXPECT_TRUE(article.empty());

    TDictionaryIndex index;
    index.LoadFromText("ho100\n");
    // With an index but no text file the query comes back lowered and the article stays empty.
    TranslateWord(index, "/nonexistent/dict.koi", word, transcription, article);
    EXPECT_EQ(word, "house");
    EXPECT_TRUE(article.empty());
}

// Damaged indexes and texts: the lookup ends quietly, reading only the bytes of the block that
// exist in the file.
TEST(TranslateWord, DamagedDictionariesEndQuietly)
{
    TTempDir dir;
    // The text is 16 bytes long, 7 for the "hot" line and 9 for "house"; the offsets in the cases
    // are chosen against that size.
    const std::string text = "hot  x\nhouse  y\n";
    const std::string bigLine = "house  " + std::string(1 << 20, 'z') + "\n";
    struct TDamageCase {
        const char* Name;
        std::string Text;
        std::string Index;
        std::string Found;
        // Bytes of the article; -1 leaves them unchecked.
        long ArticleBytes;
    };
    // The explicit length keeps the zero byte inside the string; without it the literal would end
    // after "ho".
    const std::string noText("ho\0\xFF\x01 \x80\n", 8);
    // "house" with 0 bytes is the query left as it was, not a match, while an empty Found means
    // the word was cleared. In the matching cases on the small text the single byte is the article
    // "y".
    const TDamageCase cases[] = {
        { "end beyond the file", text, "ho999999\n", "house", 1 },
        { "block of 100 MB", text, "ho104857600\n", "house", 1 },
        { "offsets out of order", text, "aa16\nho3\n", "", 0 },
        { "begin beyond the file", text, "aa999\nho1000\n", "", 0 },
        { "offset not a number", text, "aa1x\nho16\n", "house", 0 },
        { "negative offset", text, "ho-5\n", "house", 0 },
        { "line of 1 MB", bigLine, "ho0\n", "house", 1 << 20 },
        { "bytes that are not text", noText, "ho0\n", std::string("ho\0\xFF\x01", 5), -1 },
        { "end of 0 reads to the end", text, "ho0\n", "house", 1 },
    };
    for (const TDamageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteWholeFile(dir.File("d.koi"), c.Text);
        TDictionaryIndex index;
        index.LoadFromText(c.Index);
        std::string word = "house";
        std::string transcription;
        std::vector<std::string> article;
        TranslateWord(index, dir.File("d.koi"), word, transcription, article);
        EXPECT_EQ(word, c.Found);
        long bytes = 0;
        // Sums over all display lines, so the check does not depend on how the article was split.
        for (const std::string& line : article)
            bytes += static_cast<long>(line.size());
        if (c.ArticleBytes >= 0) {
            EXPECT_EQ(bytes, c.ArticleBytes);
        }
    }
}
