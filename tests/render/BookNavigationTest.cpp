// Contents entries, bookmark rules and the search over every paragraph, on real converted books.
#include "render/unitBookNavigation.h"

#include "common/unitAnsi.h"
#include "persist/unitBookObject.h"
#include "text/unitImportFromArc.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A book converted from a real text with its body loaded; with AsCp866 its body is turned back
// into cp866 and marked so, as a book file of that code page holds it.
std::unique_ptr<TBookObject> ConvertedBook(const std::string& CorpusName, bool AsCp866 = false)
{
    std::unique_ptr<TBookObject> book = ImportPlainText(CorpusPath(CorpusName));
    // Gives null when the import fails or yields no embedded text, so callers must check the
    // pointer before they use the book.
    if (!book || book->Embeds.Count() == 0)
        return nullptr;
    book->Body.SetText(book->Embeds.GetItem(0)->Data);
    if (AsCp866) {
        // Each line is replaced by its own conversion and the number of lines stays the same, so
        // the paragraph index, which holds line numbers, still fits the body.
        for (std::string& line : book->Body.Lines())
            line = WideToAnsi(AnsiToWide(line, TCodePage::cp1251), TCodePage::cp866);
        book->CurrentState()->SetValue("Encoding", "cp866");
    }
    return book;
}

// The search as the paragraph reader defines it, one GetParagraphText after the other.
std::vector<TSearchHit> SearchByParagraphText(TBookObject& Book, const std::string& Needle)
{
    // A slow reference for SearchParagraphs: it fetches each paragraph's text, lowers text and
    // needle with the same table and looks for one in the other. The hits carry the trimmed text
    // in its original case.
    std::vector<TSearchHit> hits;
    const unsigned char* lower = LowerCaseTable(Book.ParagraphCodePage());
    auto lowered = [lower](std::string S) {
        // The cast matters: letters above 0x7F would be negative as plain char and index in front
        // of the table.
        for (char& c : S)
            c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
        return S;
    };
    const TOptionsList* index = Book.Info.FindSection("Paragraph First Line");
    // Paragraphs count from 1 and index entries from 0, hence n - 1. The walk ends at the first
    // empty entry, and a book without the section gives no hits.
    for (int n = 1; index && n - 1 < index->Count() && !index->GetValueAt(n - 1).empty(); ++n) {
        const std::string text = Book.GetParagraphText(n, true);
        // An empty needle would be found at the start of every text, so it is ruled out first.
        if (!Needle.empty() && lowered(text).find(lowered(Needle)) != std::string::npos)
            hits.push_back({ n, TrimBlanks(text) });
    }
    return hits;
}

void ExpectSameHits(const std::vector<TSearchHit>& Got, const std::vector<TSearchHit>& Wanted)
{
    // Guards Wanted[i] in the loop. A failure here leaves only this helper; the calling test goes
    // on.
    ASSERT_EQ(Got.size(), Wanted.size());
    for (size_t i = 0; i < Got.size(); ++i) {
        EXPECT_EQ(Got[i].Paragraph, Wanted[i].Paragraph);
        EXPECT_EQ(Got[i].Text, Wanted[i].Text);
    }
}

// Needles are UTF-8; the books hold them in capitals and in lower case.
struct TSearchCase {
    const char* name;
    const char* corpus;
    bool asCp866;
    // Converted to the code page of the book's paragraph texts before the search.
    const char* needle;
};

// The cases pair differences in case, and once a line end inside the phrase, with the code pages.
// Capital yo has a case of its own because it lies outside the run of the other capitals: it goes
// from 0x0401 to 0x0451, 0x50 up, where the others move by 0x20.
const TSearchCase kSearchCases[] = {
    { "English word in capitals", "gutenberg/pg27761-hamlet.txt", false, "HORATIO" },
    { "English words across a line end", "gutenberg/pg27761-hamlet.txt", false, "to be, or not" },
    { "Windows-1252 letters", "gutenberg/pg84-frankenstein.cp1252.txt", false, "CLERVAL" },
    { "Russian word in capitals, Windows-1251", "russian/kapitanskaya-dochka.cp1251.txt", false,
        "ГРИНЕВ" },
    { "Russian word in lower case, Windows-1251", "russian/kapitanskaya-dochka.cp1251.txt", false,
        "глава" },
    { "Russian word in capitals, cp866", "russian/kapitanskaya-dochka.cp1251.txt", true,
        "САВЕЛЬИЧ" },
    { "Russian capital yo, cp866", "russian/anyuta.cp1251.txt", true, "ВСЁ" },
};

TEST(SearchParagraphs, FindsWhatThePlainTextOfEachParagraphHoldsInAnyCase)
{
    for (const auto& c : kSearchCases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TBookObject> book = ConvertedBook(c.corpus, c.asCp866);
        ASSERT_TRUE(book);
        std::string needle;
        ASSERT_TRUE(NeedleFromUtf8(c.needle, book->ParagraphCodePage(), needle));
        const std::vector<TSearchHit> hits = SearchParagraphs(*book, needle);
        // Without this, two empty lists would agree below and the case would prove nothing.
        EXPECT_FALSE(hits.empty());
        ExpectSameHits(hits, SearchByParagraphText(*book, needle));
    }
}

TEST(SearchParagraphs, AWordInCapitalsFindsItWrittenInLowerCase)
{
    for (const bool cp866 : { false, true }) {
        SCOPED_TRACE(cp866 ? "cp866" : "Windows-1251");
        const std::unique_ptr<TBookObject> book
            = ConvertedBook("russian/kapitanskaya-dochka.cp1251.txt", cp866);
        ASSERT_TRUE(book);
        const TCodePage texts = book->ParagraphCodePage();
        // Texts come out in Windows-1251 even when the body is cp866, so the needle must be made
        // for the page of the texts and not for that of the body.
        EXPECT_EQ(texts, TCodePage::cp1251);
        std::string capitals;
        std::string lower;
        ASSERT_TRUE(NeedleFromUtf8("ПУГАЧЕВ", texts, capitals));
        ASSERT_TRUE(NeedleFromUtf8("пугачев", texts, lower));
        const std::vector<TSearchHit> hits = SearchParagraphs(*book, capitals);
        // Becomes true when a hit holds the word in small letters and not in capitals, which the
        // needle in capitals can reach only by ignoring case.
        bool lowerCaseOnly = false;
        for (const TSearchHit& hit : hits)
            lowerCaseOnly = lowerCaseOnly
                || (hit.Text.find(lower) != std::string::npos
                    && hit.Text.find(capitals) == std::string::npos);
        EXPECT_TRUE(lowerCaseOnly);
        ExpectSameHits(SearchParagraphs(*book, lower), hits);
    }
}

// A small book whose paragraph index is given line by line.
struct TIndexCase {
    const char* name;
    // Entries as they are stored: the body line, counted from 0, on which each paragraph starts.
    std::vector<std::string> index;
    // Numbers of the paragraphs expected to match, counted from 1.
    std::vector<int> hits;
};

const TIndexCase kIndexCases[] = {
    { "every paragraph", { "0", "1", "2", "3" }, { 1, 3, 4 } },
    { "stops at an empty entry, the last paragraph running on", { "0", "1", "", "3" }, { 1, 2 } },
    { "an entry that is no number has no text", { "0", "x", "2", "3" }, { 1, 3, 4 } },
    { "a start beyond the body", { "0", "1", "2", "90" }, { 1, 3 } },
};

TEST(SearchParagraphs, WalksTheParagraphIndexAsTheParagraphReaderDoes)
{
    for (const auto& c : kIndexCases) {
        SCOPED_TRACE(c.name);
        TBookObject book;
        book.Body.SetText("<P id=\"par1\" class=\"pnorm\">Cat one\r\n<P id=\"par2\">no\r\n"
                          "<P id=\"par3\">CAT three\r\n<P id=\"par4\"><b>c</b>at four\r\n");
        TOptionsList* index = book.Info.Section("Paragraph First Line");
        for (const std::string& line : c.index)
            index->Add(line);
        std::vector<int> got;
        for (const TSearchHit& hit : SearchParagraphs(book, "cAt"))
            got.push_back(hit.Paragraph);
        // The numbers are written out by hand, so a mistake shared by the search and the reference
        // below would still show.
        EXPECT_EQ(got, c.hits);
        ExpectSameHits(SearchParagraphs(book, "cAt"), SearchByParagraphText(book, "cAt"));
    }
}

TEST(SearchParagraphs, FindsANeedleThatMarkupOrALineEndSplitsInTheBody)
{
    TBookObject book;
    // Paragraph 1 has a line end inside a tag, which vanishes with the tag and leaves "a cat". In
    // paragraph 4 the line end stands in the text and separates like a blank, so it reads "ca t".
    // Paragraph 5 has a blank between all three letters and matches neither needle.
    book.Body.SetText(
        "<P id=\"par1\">a ca<i\r\nx>t\r\n<P id=\"par2\">c<b>a</b>t\r\n"
        "<P id=\"par3\">xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxCAT\r\n<P id=\"par4\">ca\r\nt\r\n"
        "<P id=\"par5\">one more c a t\r\n");
    // Paragraphs 1 and 4 take two body lines each, so the starts skip 1 and 5.
    for (const char* start : { "0", "2", "3", "4", "6" })
        book.Info.Section("Paragraph First Line")->Add(start);
    std::vector<int> got;
    for (const TSearchHit& hit : SearchParagraphs(book, "cat"))
        got.push_back(hit.Paragraph);
    EXPECT_EQ(got, std::vector<int>({ 1, 2, 3 }));
    ExpectSameHits(SearchParagraphs(book, "ca t"), SearchByParagraphText(book, "ca t"));
    // Paragraph 4 alone.
    EXPECT_EQ(SearchParagraphs(book, "ca t").size(), 1u);
}

TEST(SearchParagraphs, AnEmptyNeedleOrABookWithoutIndexFindsNothing)
{
    const std::unique_ptr<TBookObject> book = ConvertedBook("gutenberg/pg27761-hamlet.txt");
    ASSERT_TRUE(book);
    EXPECT_TRUE(SearchParagraphs(*book, "").empty());
    // The section remains but has no entries; the body still holds the name, so the empty result
    // comes from the index.
    book->Info.Section("Paragraph First Line")->Clear();
    EXPECT_TRUE(SearchParagraphs(*book, "Hamlet").empty());
}

TEST(SearchParagraphs, ANeedleTheCodePageLacksIsRefused)
{
    std::string needle;
    // A letter missing from the page makes the conversion fail instead of being replaced by a
    // substitute.
    EXPECT_FALSE(NeedleFromUtf8("Гамлет", TCodePage::cp1252, needle));
    EXPECT_TRUE(NeedleFromUtf8("Ёж", TCodePage::cp866, needle));
    // The capital stays a capital (0xF0): the conversion does not lower the needle, the search
    // does.
    EXPECT_EQ(needle, "\xF0\xA6");
}

TEST(LowerCaseTable, EveryCyrillicPageLowersItsCapitals)
{
    for (const TCodePage page : { TCodePage::cp1251, TCodePage::cp866, TCodePage::koi8r }) {
        const unsigned char* lower = LowerCaseTable(page);
        // The 32 capitals from 0x0410 to 0x042F have their small letters 0x20 higher as code
        // points. The check goes through code points because the bytes of the pages are ordered
        // differently; in KOI8-R the capitals even come after the small letters.
        for (char32_t capital = 0x0410; capital <= 0x042F; ++capital) {
            const int b = ByteOf(capital, page);
            // A negative result means the page lacks the letter and must not be used as an index.
            ASSERT_GE(b, 0);
            EXPECT_EQ(CodePointOf(lower[b], page), capital + 0x20)
                << static_cast<int>(page) << " " << b;
        }
        // Yo lies outside the run above and needs its own check.
        EXPECT_EQ(CodePointOf(lower[ByteOf(0x0401, page)], page), char32_t(0x0451));
        EXPECT_EQ(lower[static_cast<unsigned char>('Q')], 'q');
    }
}

TEST(SearchParagraphs, ReadsCp866TextAsTheParagraphReaderConvertsIt)
{
    TBookObject book;
    book.CurrentState()->SetValue("Encoding", "cp866");
    std::string all;
    // All 128 bytes of the upper half, so that everything the conversion changes or leaves alone
    // passes through the search.
    for (int b = 0x80; b < 0x100; ++b)
        all += static_cast<char>(b);
    book.Body.Add("<P id=\"par1\">" + all);
    book.Info.Section("Paragraph First Line")->Add("0");
    std::string converted = all;
    RussianLettersToWin1251(TCodePage::cp866, converted);
    // The first 32 bytes, 0x80 to 0x9F, are the capitals of cp866. The conversion is byte for
    // byte, so the same 32 positions hold them afterwards.
    const std::vector<TSearchHit> hits = SearchParagraphs(book, converted.substr(0, 32));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].Text, TrimBlanks(book.GetParagraphText(1, true)));
}

TEST(Bookmarks, AreListedInSectionOrderWithTheirTextAfterTheFirstAngleBracket)
{
    TBookObject book;
    TOptionsList* section = book.Info.Section(kBookmarksSection);
    // The key 12 stands before 3, so sorting the entries would show. The text starts after the
    // angle bracket, or at the beginning when there is none, and loses the blanks and tabs around
    // it.
    section->Add("12=Hello > world ");
    section->Add("3=  plain text\t");
    section->Add("abc=a key that is no number");
    section->Add("0=paragraph zero");
    const std::vector<TBookmarkEntry> entries = BookmarkEntries(book);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Key, "12");
    EXPECT_EQ(entries[0].Text, "world");
    EXPECT_EQ(entries[0].Paragraph, 12);
    EXPECT_EQ(entries[1].Text, "plain text");
    // A key that is no number gives -1, and so does 0 in the next entry, since paragraphs count
    // from 1.
    EXPECT_EQ(entries[2].Paragraph, -1);
    EXPECT_EQ(entries[3].Paragraph, -1);
}

TEST(Bookmarks, MenuCaptionsAreCutTo25Characters)
{
    TBookmarkEntry entry;
    entry.Key = "123456";
    entry.Text = "Abcdefghijklmnopqrstuvwxyz and more";
    // The limit covers the number too: "123456. " takes 8 characters, which leaves 17 for the
    // text, A to q.
    EXPECT_EQ(BookmarkMenuCaption(entry), "123456. Abcdefghijklmnopq");
    entry.Text = "Short";
    EXPECT_EQ(BookmarkMenuCaption(entry), "123456. Short");
}

TEST(Bookmarks, AddingStoresThePlainTextAndReplacesTheBookmarkOfTheSameParagraph)
{
    const std::unique_ptr<TBookObject> book = ConvertedBook("gutenberg/pg27761-hamlet.txt");
    ASSERT_TRUE(book);
    const int paragraphs = book->Info.FindSection("Paragraph First Line")->Count();
    ASSERT_TRUE(AddBookmark(*book, 40));
    ASSERT_TRUE(AddBookmark(*book, 7));
    // The second bookmark on paragraph 40 replaces the first, so two entries remain and 40 still
    // stands before 7.
    ASSERT_TRUE(AddBookmark(*book, 40));
    EXPECT_FALSE(AddBookmark(*book, 0));
    // The first number past the last paragraph.
    EXPECT_FALSE(AddBookmark(*book, paragraphs + 1));
    const std::vector<TBookmarkEntry> entries = BookmarkEntries(*book);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Key, "40");
    EXPECT_EQ(entries[0].Text, TrimBlanks(book->GetParagraphText(40, true)));
    EXPECT_EQ(entries[0].Text.find('<'), std::string::npos);

    EXPECT_TRUE(RemoveBookmark(*book, "40"));
    EXPECT_FALSE(RemoveBookmark(*book, "40"));
    // Position 0 now holds paragraph 7, since 40 has gone. After this the list is empty, and the
    // same call reports failure.
    EXPECT_TRUE(DeleteBookmarkAt(*book, 0));
    EXPECT_FALSE(DeleteBookmarkAt(*book, 0));
    EXPECT_TRUE(BookmarkEntries(*book).empty());
}

struct TCaptionCase {
    const char* name;
    const char* caption;
    const char* shown;
};

// Only the opening angle bracket of a refused tag is escaped; without it a browser sees no tag, so
// the closing bracket and the ampersand can stay. Tags are judged one at a time: in the case with
// onclick the opening tag is escaped while the bare closing tag is kept.
const TCaptionCase kCaptionCases[] = {
    { "the converter's markup", "<b><center>CHAPTER I</center></b>",
        "<b><center>CHAPTER I</center></b>" },
    { "formatting in capitals", "<B>Act</B><BR/>", "<B>Act</B><BR/>" },
    { "a script", "<script>alert(1)</script>", "&lt;script>alert(1)&lt;/script>" },
    { "an image with a handler", "<img src=x onerror=alert(1)>",
        "&lt;img src=x onerror=alert(1)>" },
    { "an allowed tag with an attribute", "<b onclick=\"go()\">x</b>",
        "&lt;b onclick=\"go()\">x</b>" },
    { "a lone angle bracket", "1 < 2 & 3", "1 &lt; 2 & 3" },
};

TEST(Contents, CaptionsKeepOnlyBareFormattingTags)
{
    for (const auto& c : kCaptionCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeContentsCaption(c.caption), c.shown);
    }
}

TEST(Contents, EntriesOfARealBookLeadToParagraphsAndLoseTheirMarkup)
{
    const std::unique_ptr<TBookObject> book
        = ConvertedBook("gutenberg/pg84-frankenstein.cp1252.txt");
    ASSERT_TRUE(book);
    const std::vector<TContentsEntry> entries = ContentsEntries(*book);
    // The novel has 4 letters and 24 chapters.
    ASSERT_GE(entries.size(), 28u);
    bool letter = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].Number, static_cast<int>(i));
        EXPECT_EQ(entries[i].Caption.find('<'), std::string::npos);
        // The entry holds its paragraph as text, so it must parse as a number before it can be
        // checked against the book.
        int64_t paragraph = 0;
        EXPECT_TRUE(ParseInt(entries[i].Paragraph, paragraph));
        EXPECT_TRUE(IsBookParagraph(*book, static_cast<int>(paragraph)));
        letter = letter || entries[i].Caption == "Letter 1";
    }
    EXPECT_TRUE(letter);
}

} // namespace
