// The book object and its file: creation, open and save, the page and paragraph lookups.
#include "BookTestSupport.h"
#include "TestSupport.h"

#include "common/unitBzip2.h"
#include "common/unitSafeFile.h"
#include "persist/unitBookObject.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace {

// Returns the bytes on disk. The book that wrote them is gone by then, so callers start from the
// file alone.
std::string SaveSmallBook(const std::string& Path)
{
    TBookObject book;
    FillSmallBook(book);
    book.FileName = Path;
    EXPECT_TRUE(book.Save());
    return ReadWholeFile(Path);
}

// Names come in stored order, so comparing the list checks the order of the sections as well.
std::vector<std::string> SectionNames(TBookInfo& Info)
{
    std::vector<std::string> names;
    for (int i = 0; i < Info.Count(); ++i)
        names.push_back(Info.GetSection(i)->Name);
    return names;
}

// Puts a space after the last line too, because GetParagraphText does the same: two lines give
// "line0 line1 ".
std::string Joined(const std::vector<std::string>& Lines)
{
    std::string text;
    for (const auto& line : Lines)
        text += line + " ";
    return text;
}

// A body of ten lines on three pages (lines 0-3, 4-6, 7-9), paragraphs starting at 0, 2, 4, 7, 8.
void FillTenLineBook(TBookObject& Book, bool LastPageIndexed = true)
{
    for (int i = 0; i < 10; ++i)
        Book.Body.Add("line" + std::to_string(i));
    TOptionsList* firsts = Book.Info.Section("Page First Line");
    TOptionsList* lasts = Book.Info.Section("Page Last Line");
    firsts->SetInt("1", 0);
    lasts->SetInt("1", 3);
    firsts->SetInt("2", 4);
    lasts->SetInt("2", 6);
    firsts->SetInt("3", 7);
    if (LastPageIndexed)
        lasts->SetInt("3", 9);
    for (const char* line : { "0", "2", "4", "7", "8" })
        Book.Info.Section("Paragraph First Line")->Add(line);
}

// Both ends are included, as in the page index, so the bounds of a page can be passed unchanged.
std::vector<std::string> BodyLines(int First, int Last)
{
    std::vector<std::string> lines;
    for (int i = First; i <= Last; ++i)
        lines.push_back("line" + std::to_string(i));
    return lines;
}

} // namespace

TEST(TBookObject, NewBookHasTheNineSectionsEmptyButTheIdentifier)
{
    TBookObject book;
    EXPECT_EQ(SectionNames(book.Info),
        (std::vector<std::string> { "General Info", "Current State", "License Text",
            "User Bookmarks", "Contents Names", "Contents Index", "Page First Line",
            "Page Last Line", "Paragraph First Line" }));
    // Starts at 1 because section 0, the general information, already holds the identifier.
    for (int i = 1; i < book.Info.Count(); ++i)
        EXPECT_EQ(book.Info.GetSection(i)->Count(), 0) << book.Info.GetSection(i)->Name;
    ASSERT_EQ(book.GeneralInfo()->Count(), 1);
    EXPECT_EQ(book.GeneralInfo()->Names(0), "Uniquie Identifier");
    EXPECT_EQ(book.ListIndex, -1);
    EXPECT_EQ(book.Embeds.Count(), 0);
    EXPECT_TRUE(book.Header.HasSignature());
    // The offset stays 0 until a save has placed the info text in a file.
    EXPECT_EQ(book.Header.InfoOffset(), 0);
}

TEST(MakeBookIdentifier, HasTheFormAndStaysDistinctWhenMadeInATightLoop)
{
    const std::regex form("DELF-[0-9A-F]{4,5}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = MakeBookIdentifier();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        // The digits start at position 5, behind "DELF-". The upper bound is FFFFE in hexadecimal,
        // one below the largest number five digits can hold.
        EXPECT_LE(std::stoi(id.substr(5), nullptr, 16), 1048574);
        seen.insert(id);
    }
    // 1,000 draws from about a million values collide once or twice at most; a generator
    // re-seeded from the clock for every call would repeat itself for the whole tick.
    EXPECT_GE(seen.size(), 990u);
}

struct TBadHeaderCase {
    const char* Name;
    std::string Bytes;
};

TEST(TBookObject, FileWithoutTheSignatureIsRefusedByEveryReader)
{
    TTempDir dir;
    const std::string good = SaveSmallBook(dir.File("good.delf"));
    std::string otherSignature = good;
    // Byte 0 holds the length of the signature and its eight characters follow from byte 1, so
    // replacing those eight leaves the length and the rest of the file as they were.
    otherSignature.replace(1, 8, "DELF 2.0");
    std::string lowerCase = good;
    lowerCase.replace(1, 8, "delf 1.0");
    std::string wrongLength = good;
    wrongLength[0] = 7;
    // The 79-byte row still starts with the right signature and must be refused for its length
    // alone. The others fail on the signature or on its length byte.
    const TBadHeaderCase cases[] = {
        { "empty file", "" },
        { "79 bytes of a real book", good.substr(0, 79) },
        { "another signature", otherSignature },
        { "lower-case signature", lowerCase },
        { "signature length 7", wrongLength },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.File("bad.delf");
        WriteWholeFile(path, c.Bytes);
        TBookObject book;
        book.FileName = path;
        // Open answers with a number: 0 for success, 1 for a bad header, 2 for a file cut off
        // behind its header and 4 for a missing file.
        EXPECT_EQ(book.Open(), 1);
        EXPECT_FALSE(book.Info.LoadFromBookFile());
        EXPECT_FALSE(book.SaveInfo());
        // SaveInfo must not have written to a file that it does not recognise as a book.
        EXPECT_EQ(ReadWholeFile(path), c.Bytes);
        // Written out instead of using EXPECT_THROW because the message is checked too. An
        // exception of another type leaves the test and fails it.
        try {
            TBookObject loaded;
            loaded.LoadFromFile(path);
            ADD_FAILURE() << "LoadFromFile accepted the file";
        } catch (const EBadHeader& e) {
            EXPECT_STREQ(e.what(), "Bad header.");
        }
    }
}

TEST(TBookObject, OpenOfAMissingFileAnswers4)
{
    TTempDir dir;
    TBookObject book;
    book.FileName = dir.File("missing.delf");
    EXPECT_EQ(book.Open(), 4);
    EXPECT_FALSE(book.Info.LoadFromBookFile());
    EXPECT_FALSE(book.SaveInfo());
    // The refused SaveInfo must not have created the file either.
    EXPECT_FALSE(std::filesystem::exists(book.FileName));
    EXPECT_THROW(book.LoadFromFile(book.FileName), EFOpenError);
}

struct TRoundTripCase {
    const char* Name;
    const char* Corpus;
    // 1 packs the body with bzip2, 0 stores it as it is.
    uint8_t Compression;
};

TEST(TBookObject, RealTextsComeBackWholeAfterSaveAndOpen)
{
    const TRoundTripCase cases[] = {
        { "English novel, bzip2", "gutenberg/pg1342-pride-and-prejudice.txt", 1 },
        { "Russian Windows-1251 text, stored", "russian/kapitanskaya-dochka.cp1251.txt", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const TMarkedBody marked = MarkUpBody(CorpusLines(c.Corpus), 20);
        // The page checks below pick indexes 0, 2 and the last one; more than three pages keeps
        // these three distinct.
        ASSERT_GT(marked.PageFirst.size(), 3u);
        std::string savedInfo;
        {
            TBookObject book;
            FillBook(book, marked, "source.txt", c.Compression);
            // Bytes above 127 and a percent sign, which have to come back unchanged, without
            // conversion or escaping.
            book.GeneralInfo()->SetValue("Title", "\xC8\xEC\xFF 100%");
            book.FileName = dir.File("book.delf");
            ASSERT_TRUE(book.Save());
            // Must be taken after Save, which enters the offsets of the embedded objects into the
            // info; text taken earlier would lack them.
            savedInfo = book.Info.SaveToText();
            // The body is held once, as the lines item 0 stands for.
            EXPECT_EQ(book.Embeds.GetItem(0)->Lines, &book.Body);
            EXPECT_TRUE(book.Embeds.GetItem(0)->Data.empty());
            // Size counts the unpacked text even when the body is written compressed.
            EXPECT_EQ(static_cast<size_t>(book.Embeds.GetItem(0)->Size), book.Body.Text().size());
        }
        const std::string bytes = ReadWholeFile(dir.File("book.delf"));
        // The info text starts directly behind the header and the embedded list, and the next
        // check shows that it runs to the end of the file.
        ASSERT_EQ(InfoOffsetOf(bytes), kBookHeaderSize + EmbeddedListSize(bytes));
        EXPECT_EQ(bytes.substr(static_cast<size_t>(InfoOffsetOf(bytes))), savedInfo);

        TBookObject opened;
        opened.FileName = dir.File("book.delf");
        ASSERT_EQ(opened.Open(), 0);
        EXPECT_EQ(opened.Body.Lines(), marked.Lines);
        EXPECT_EQ(opened.Info.SaveToText(), savedInfo);
        EXPECT_EQ(opened.GeneralInfo()->GetValue("Title"), "\xC8\xEC\xFF 100%");
        ASSERT_EQ(opened.Embeds.Count(), 1);
        EXPECT_TRUE(opened.Embeds.GetItem(0)->Data.empty());
        EXPECT_EQ(opened.Embeds.GetItem(0)->Lines, &opened.Body);
        EXPECT_EQ(opened.Embeds.GetItem(0)->Name, "source.txt");
        EXPECT_EQ(opened.Embeds.GetItem(0)->Compression, c.Compression);
        // The first item's block starts at byte 86 whatever its name or compression, because
        // nothing of variable length comes before it. The small book has the same number for its
        // body.
        EXPECT_EQ(opened.Info.FindSection("Embedded Objects")->Strings(0), "source.txt=86");
        EXPECT_EQ(opened.Header.InfoOffset(), InfoOffsetOf(bytes));

        // These indexes count from 0, while GetPage counts from 1. PageLast names a line that
        // belongs to the page, hence the extra 1 for the end of the range.
        for (const size_t page : { size_t(0), size_t(2), marked.PageFirst.size() - 1 }) {
            TStringList lines;
            ASSERT_TRUE(opened.GetPage(static_cast<int>(page + 1), &lines));
            EXPECT_EQ(lines.Lines(),
                std::vector<std::string>(marked.Lines.begin() + marked.PageFirst[page],
                    marked.Lines.begin() + marked.PageLast[page] + 1));
        }
        // Index 41 is paragraph 42, so the corpus text needs at least 42 paragraphs.
        for (const size_t paragraph : { size_t(0), size_t(41), marked.Paragraphs.size() - 1 })
            EXPECT_EQ(opened.GetParagraphText(static_cast<int>(paragraph + 1), false),
                Joined(marked.Paragraphs[paragraph]));

        // The second way to read a book, which throws on failure instead of giving a number, has
        // to produce the same body.
        TBookObject loaded;
        loaded.LoadFromFile(dir.File("book.delf"));
        EXPECT_EQ(loaded.Body.Lines(), marked.Lines);
    }
}

TEST(TBookObject, SaveOfABookWithoutEmbeddedObjectsFailsAndCreatesNoFile)
{
    TTempDir dir;
    TBookObject book;
    book.Body.Add("text");
    book.FileName = dir.File("book.delf");
    // A book needs at least one item to be saved, even when its body has lines.
    EXPECT_FALSE(book.Save());
    EXPECT_FALSE(std::filesystem::exists(book.FileName));
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
    // The failed save must not leave an offset section behind, as it would describe a file that
    // does not exist.
    EXPECT_EQ(book.Info.FindSection("Embedded Objects"), nullptr);
}

TEST(TBookObject, TwoItemsOfOneNameKeepOneLineWithTheLaterOffset)
{
    TTempDir dir;
    TBookObject book;
    FillSmallBook(book);
    // The small book already has its text as item 0 and CoverDef.jpg as item 1, so this becomes
    // item 2 and the next one, with the repeated name, item 3.
    TEmbeddedItem* other = book.Embeds.AddItem();
    other->Name = "Other.jpg";
    other->Data = ReadWholeFile(FixturePath("cover-progressive.jpg"));
    TEmbeddedItem* second = book.Embeds.AddItem();
    second->Name = "CoverDef.jpg";
    second->Data = ReadWholeFile(FixturePath("cover-gray.jpg"));
    book.FileName = dir.File("book.delf");
    ASSERT_TRUE(book.Save());

    const std::vector<int64_t> blocks = ItemBlockOffsets(ReadWholeFile(book.FileName));
    ASSERT_EQ(blocks.size(), 4u);
    const TOptionsList* offsets = book.Info.FindSection("Embedded Objects");
    ASSERT_NE(offsets, nullptr);
    // The offsets are stored by name. The second CoverDef.jpg overwrites the value of the first
    // but keeps its place, so the line stands before Other.jpg although its block comes last in
    // the file.
    EXPECT_EQ(offsets->Lines(),
        (std::vector<std::string> { "pg27761-hamlet.txt=86",
            "CoverDef.jpg=" + std::to_string(blocks[3]),
            "Other.jpg=" + std::to_string(blocks[2]) }));

    TBookObject reader;
    reader.FileName = book.FileName;
    ASSERT_TRUE(reader.Info.LoadFromBookFile());
    ASSERT_TRUE(reader.LoadPictureByIndex(1));
    TImage gray;
    ASSERT_TRUE(gray.LoadFromJpeg(second->Data));
    EXPECT_EQ(reader.Picture.Pixels(), gray.Pixels());
}

TEST(TBookObject, SaveInfoLeavesEveryByteBeforeTheInfoTextAsItWas)
{
    struct TCase {
        const char* Name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*Change)(TBookObject&);
    };
    // The info text is the last part of the file, so it can change its length without moving the
    // blocks before it. The rows try a small change, a longer text and a shorter one.
    const TCase cases[] = {
        { "reading position only",
            [](TBookObject& B) { B.CurrentState()->SetInt("Current Paragraph", 7); } },
        { "info text grows",
            [](TBookObject& B) {
                for (int i = 1; i <= 300; ++i)
                    B.Info.Section("User Bookmarks")
                        ->SetValue(std::to_string(i), "A bookmarked paragraph");
            } },
        { "info text shrinks",
            [](TBookObject& B) { B.Info.Section("Paragraph First Line")->Clear(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const std::string before = SaveSmallBook(dir.File("book.delf"));
        const auto infoOffset = static_cast<size_t>(InfoOffsetOf(before));

        TBookObject book;
        book.FileName = dir.File("book.delf");
        // Only the info is read, so SaveInfo has to work without the body or the objects in
        // memory.
        ASSERT_TRUE(book.Info.LoadFromBookFile());
        c.Change(book);
        ASSERT_TRUE(book.SaveInfo());

        const std::string after = ReadWholeFile(book.FileName);
        EXPECT_EQ(after.substr(0, infoOffset), before.substr(0, infoOffset));
        // Compares up to the end of the file, so a shorter text must not leave the tail of the old
        // one behind it.
        EXPECT_EQ(after.substr(infoOffset), book.Info.SaveToText());
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string> { "book.delf" });

        TBookObject opened;
        opened.FileName = book.FileName;
        ASSERT_EQ(opened.Open(), 0);
        EXPECT_EQ(opened.Info.SaveToText(), book.Info.SaveToText());
        // The cover is found through its stored offset, which must still be right after the
        // rewrite.
        EXPECT_TRUE(opened.LoadPictureByIndex(1));
    }
}

TEST(TBookObject, CloseWritesTheInfoBackAndDropsBodyAndObjects)
{
    TTempDir dir;
    SaveSmallBook(dir.File("book.delf"));
    TBookObject book;
    book.FileName = dir.File("book.delf");
    ASSERT_EQ(book.Open(), 0);
    ASSERT_GT(book.Body.Count(), 0);
    // Changed in memory only; Close has to bring it to the disk without a call of SaveInfo.
    book.CurrentState()->SetInt("Current Page", 3);
    book.Close();
    EXPECT_EQ(book.Body.Count(), 0);
    EXPECT_EQ(book.Embeds.Count(), 0);
    // Close drops the body and the objects but leaves the info readable.
    EXPECT_EQ(book.CurrentState()->GetInt("Current Page"), 3);

    TBookObject reader;
    reader.FileName = book.FileName;
    ASSERT_TRUE(reader.Info.LoadFromBookFile());
    EXPECT_EQ(reader.CurrentState()->GetInt("Current Page"), 3);
}

TEST(TBookObject, DeleteBookFileRemovesTheFileOnce)
{
    TTempDir dir;
    SaveSmallBook(dir.File("book.delf"));
    TBookObject book;
    book.FileName = dir.File("book.delf");
    EXPECT_TRUE(book.DeleteBookFile());
    EXPECT_FALSE(std::filesystem::exists(book.FileName));
    // The file is already gone, and deleting it again is reported as a failure.
    EXPECT_FALSE(book.DeleteBookFile());
}

TEST(TBookObject, CoverPictureComesBackFromTheFile)
{
    TTempDir dir;
    SaveSmallBook(dir.File("book.delf"));
    TBookObject book;
    book.FileName = dir.File("book.delf");
    // Pictures are read from the file through the offsets in the info, so the book need not be
    // opened in full.
    ASSERT_TRUE(book.Info.LoadFromBookFile());
    ASSERT_TRUE(book.LoadPictureByIndex(1));
    TImage expected;
    // Decoded by the same class from the original fixture, so the pixels must match exactly
    // despite the lossy format.
    ASSERT_TRUE(expected.LoadFromJpeg(ReadWholeFile(FixturePath("cover-rgb.jpg"))));
    EXPECT_EQ(book.Picture.Width(), 48);
    EXPECT_EQ(book.Picture.Height(), 32);
    EXPECT_EQ(book.Picture.Pixels(), expected.Pixels());
    EXPECT_TRUE(book.LoadPictureByName("CoverDef.jpg"));

    EXPECT_FALSE(book.LoadPictureByIndex(0)) << "the body is no picture";
    // The small book has items 0 and 1, so 2 is the first index past the end.
    EXPECT_FALSE(book.LoadPictureByIndex(2));
    EXPECT_FALSE(book.LoadPictureByName("Missing.jpg"));
    EXPECT_EQ(book.Embeds.LoadItemByIndex(-1), nullptr);
    // The body cannot be shown as a picture, but it can be loaded as an item like the others.
    const auto body = book.Embeds.LoadItemByIndex(0);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Name, "pg27761-hamlet.txt");
    EXPECT_EQ(body->Compression, 1);
}

TEST(TBookObject, BookWithoutPagesShowsTheWholeBody)
{
    TBookObject book;
    FillTenLineBook(book);
    book.Info.Section("Page First Line")->Clear();
    book.Info.Section("Page Last Line")->Clear();
    // A book without pages has its last line under key 0, with no first line beside it.
    book.Info.Section("Page Last Line")->SetInt("0", 9);
    TStringList lines;
    ASSERT_TRUE(book.GetPage(1, &lines));
    EXPECT_EQ(lines.Lines(), BodyLines(0, 9));
    int no = 4;
    // The number goes in as a paragraph and comes back as a page. Here 4 becomes 0, which stands
    // for the book as a whole.
    ASSERT_TRUE(book.GetPageOfParagraph(no, &lines));
    EXPECT_EQ(no, 0);
    EXPECT_EQ(lines.Lines(), BodyLines(0, 9));
}

TEST(TBookObject, GetPageFollowsThePageIndex)
{
    struct TCase {
        const char* Name;
        int Page;
        bool LastPageIndexed;
        bool Found;
        int First, Last;
    };
    const TCase cases[] = {
        { "first page", 1, true, true, 0, 3 },
        { "middle page", 2, true, true, 4, 6 },
        { "last page without a last line runs to the end", 3, false, true, 7, 9 },
        { "page beyond the index", 4, true, false, 0, 0 },
        { "page 0", 0, true, false, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBookObject book;
        FillTenLineBook(book, c.LastPageIndexed);
        TStringList lines;
        // Left in the list to show that GetPage replaces the contents instead of adding to them.
        lines.Add("stale");
        ASSERT_EQ(book.GetPage(c.Page, &lines), c.Found);
        if (c.Found) {
            EXPECT_EQ(lines.Lines(), BodyLines(c.First, c.Last));
        }
    }
    TBookObject book;
    FillTenLineBook(book);
    // Page 1 exists, so the missing target list alone makes the call fail.
    EXPECT_FALSE(book.GetPage(1, nullptr));
}

TEST(TBookObject, GetPageOfParagraphFindsThePageHoldingTheParagraph)
{
    struct TCase {
        const char* Name;
        int Paragraph;
        bool Found;
        int Page, First, Last;
    };
    const TCase cases[] = {
        { "paragraph on the first page", 2, true, 1, 0, 3 },
        { "paragraph opening the second page", 3, true, 2, 4, 6 },
        { "last paragraph", 5, true, 3, 7, 9 },
        { "paragraph beyond the index", 6, false, 0, 0, 0 },
        { "paragraph 0", 0, false, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBookObject book;
        FillTenLineBook(book);
        TStringList lines;
        // A copy, because the call overwrites the paragraph number with the page number.
        int no = c.Paragraph;
        ASSERT_EQ(book.GetPageOfParagraph(no, &lines), c.Found);
        if (c.Found) {
            EXPECT_EQ(no, c.Page);
            EXPECT_EQ(lines.Lines(), BodyLines(c.First, c.Last));
        }
    }
}

TEST(TBookObject, ParagraphBehindTheLastIndexedPageGivesTheWholeBody)
{
    TBookObject book;
    FillTenLineBook(book);
    book.Info.Section("Page First Line")->SetValue("3", "");
    book.Info.Section("Page Last Line")->SetValue("3", "");
    int no = 5;
    TStringList lines;
    ASSERT_TRUE(book.GetPageOfParagraph(no, &lines));
    // The number is that of the last indexed page, although the lines returned are the whole body.
    EXPECT_EQ(no, 2);
    EXPECT_EQ(lines.Lines(), BodyLines(0, 9));
}

TEST(TBookObject, PageParagraphsFollowTheIndexes)
{
    TBookObject book;
    FillBook(book, MarkUpBody(CorpusLines("gutenberg/pg1342-pride-and-prejudice.txt", 600), 7),
        "source.txt", 0);
    const std::vector<long long> lines = book.ParagraphFirstLines();
    ASSERT_GT(book.PageCount(), 3);
    for (int page = 1; page <= book.PageCount(); ++page) {
        SCOPED_TRACE(page);
        const int first = book.FirstParagraphOfPage(page);
        const int last = book.LastParagraphOfPage(page);
        // A page without paragraphs would give 0, so both ends have to be real numbers before they
        // are compared.
        ASSERT_GE(first, 1);
        ASSERT_GE(last, first);
        if (page > 1) {
            // Neighbouring pages must join without a gap or an overlap: if one ends with paragraph
            // 12, the next starts with 13.
            EXPECT_EQ(first, book.LastParagraphOfPage(page - 1) + 1);
        }
        TStringList text;
        // The loop variable is a copy that the call turns from a paragraph number into a page
        // number, which is then compared with the page it came from.
        for (int number : { first, last }) {
            ASSERT_TRUE(book.GetPageOfParagraph(number, &text));
            EXPECT_EQ(number, page);
        }
    }
    // Together with the joined pages this shows that no paragraph is left out at the end.
    EXPECT_EQ(book.LastParagraphOfPage(book.PageCount()), static_cast<int>(lines.size()));
    EXPECT_EQ(book.FirstParagraphOfPage(book.PageCount() + 1), 0);

    // Without a page index the book is one page starting at line 0.
    TBookObject unpaged;
    // The body has no lines here, so the answers come from the paragraph index alone: two entries
    // make paragraphs 1 and 2 of the single page.
    unpaged.Info.Section("Paragraph First Line")->Add("0");
    unpaged.Info.Section("Paragraph First Line")->Add("4");
    EXPECT_EQ(unpaged.PageCount(), 1);
    EXPECT_EQ(unpaged.FirstParagraphOfPage(1), 1);
    EXPECT_EQ(unpaged.LastParagraphOfPage(1), 2);
    EXPECT_EQ(unpaged.FirstParagraphOfPage(2), 0);
}

TEST(TBookObject, CurrentStateIsReadTypedWithItsDefaults)
{
    struct TCase {
        const char* Name;
        const char* Encoding;
        const char* Page;
        const char* Paragraph;
        TCodePage CodePage;
        int CurrentPage, CurrentParagraph;
    };
    // Unusable text counts as missing: "x" gives page 1, "4.5" is no whole number and gives
    // paragraph -1, and an unknown or empty encoding gives cp1252.
    const TCase cases[] = {
        { "values as written", "Windows-1251", "3", "41", TCodePage::cp1251, 3, 41 },
        { "charset names ignore case", "KOI8-R", "1", "1", TCodePage::koi8r, 1, 1 },
        { "missing values", "", "", "", TCodePage::cp1252, 1, -1 },
        { "no numbers", "unknown", "x", "4.5", TCodePage::cp1252, 1, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBookObject book;
        book.CurrentState()->SetValue("Encoding", c.Encoding);
        book.CurrentState()->SetValue("Current Page", c.Page);
        book.CurrentState()->SetValue("Current Paragraph", c.Paragraph);
        EXPECT_EQ(book.CodePage(), c.CodePage);
        EXPECT_EQ(book.CurrentPage(), c.CurrentPage);
        EXPECT_EQ(book.CurrentParagraph(), c.CurrentParagraph);
    }
    TBookObject book;
    book.SetCurrentPage(7);
    book.SetCurrentParagraph(120);
    EXPECT_EQ(book.CurrentState()->GetValue("Current Page"), "7");
    EXPECT_EQ(book.CurrentState()->GetValue("Current Paragraph"), "120");
    // A book being loaded has no sections yet: it reads as a fresh one.
    const TBookObject loading { TBookObject::TForLoading {} };
    EXPECT_EQ(loading.CodePage(), TCodePage::cp1252);
    EXPECT_EQ(loading.CurrentPage(), 1);
    EXPECT_EQ(loading.CurrentParagraph(), -1);
}

TEST(TBookObject, GetParagraphTextJoinsTheParagraphLines)
{
    struct TCase {
        const char* Name;
        int Paragraph;
        std::string Text;
    };
    const TCase cases[] = {
        { "first paragraph", 1, "line0 line1 " },
        { "last paragraph runs to the end of the body", 5, "line8 line9 " },
        { "beyond the last paragraph", 6, "" },
        { "paragraph 0", 0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBookObject book;
        FillTenLineBook(book);
        EXPECT_EQ(book.GetParagraphText(c.Paragraph, false), c.Text);
    }
    TBookObject unindexed;
    unindexed.Body.Add("a");
    unindexed.Body.Add("b");
    // Without a paragraph index the whole body counts as paragraph 1.
    EXPECT_EQ(unindexed.GetParagraphText(1, false), "a b ");
}

TEST(TBookObject, GetParagraphTextStripsMarkupOnRequest)
{
    struct TCase {
        const char* Name;
        std::string Line, Stripped;
    };
    // Text between a pair of brackets goes with them, even when it is no real tag. A bracket
    // without a partner is dropped alone, and the spaces on both sides stay, which gives the
    // double spaces.
    const TCase cases[] = {
        { "paragraph tag and closing tag", "<P id=par3>Text</P>", "Text " },
        { "converter's paragraph tag", "<P id=\"par1\" class=\"pnorm\">It was", "It was " },
        { "lone brackets are dropped, text kept", "a > b < c", "a  b  c " },
        { "editorial insertion in angle brackets", "\xE8<\xF1>", "\xE8 " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBookObject book;
        book.Body.Add(c.Line);
        book.Info.Section("Paragraph First Line")->Add("0");
        EXPECT_EQ(book.GetParagraphText(1, true), c.Stripped);
        EXPECT_EQ(book.GetParagraphText(1, false), c.Line + " ");
    }
}

TEST(TBookObject, GetParagraphTextOfACp866BookComesInWindows1251)
{
    // This text uses only letters that both code pages have, so its two copies hold the same words.
    const std::vector<std::string> dos = CorpusLines("russian/geroy-nashego-vremeni.cp866.txt", 60);
    const std::vector<std::string> windows
        = CorpusLines("russian/geroy-nashego-vremeni.cp1251.txt", 60);
    // If both copies had the same bytes, the checks below would pass without a conversion.
    ASSERT_NE(dos, windows);
    for (const char* encoding : { "cp866", "CP866", "Windows-1251" }) {
        SCOPED_TRACE(encoding);
        TBookObject book;
        book.Body.Lines() = dos;
        book.CurrentState()->SetValue("Encoding", encoding);
        // Only the name written exactly as "cp866" leads to a conversion here. With "CP866" the
        // text is expected back as stored, so letter case matters to this method.
        const bool converted = std::string(encoding) == "cp866";
        // The book has no paragraph index, so paragraph 1 is the whole text and all its lines are
        // compared.
        EXPECT_EQ(book.GetParagraphText(1, false), Joined(converted ? windows : dos));
    }
}

TEST(TBookObject, IsContentsLineLooksAtTheContentsIndexValues)
{
    TBookObject book;
    TOptionsList* contents = book.Info.Section("Contents Index");
    // The key is the position in the contents and the value is the paragraph number. The values 1
    // and 14 are found; 0 exists only as a key, and 4 is merely a part of 14.
    contents->SetInt("0", 1);
    contents->SetInt("1", 14);
    EXPECT_TRUE(book.IsContentsLine(14));
    EXPECT_TRUE(book.IsContentsLine(1));
    EXPECT_FALSE(book.IsContentsLine(0)) << "keys are no paragraph numbers";
    EXPECT_FALSE(book.IsContentsLine(4));
}

// An opened book holds its body once, as lines; its stream form still carries that body, and a
// damaged file leaves the lines of the book read before.
TEST(TBookObject, OpenedBodyLivesInTheLinesOnly)
{
    TTempDir dir;
    TBookObject book;
    FillSmallBook(book);
    book.FileName = dir.File("small.delf");
    ASSERT_TRUE(book.Save());

    TBookObject opened;
    opened.FileName = book.FileName;
    ASSERT_EQ(opened.Open(), 0);
    EXPECT_EQ(opened.Body.Lines(), book.Body.Lines());
    TMemoryStream stream;
    opened.SaveToStream(stream);
    // Writing leaves the position at the end, so without the rewind there would be nothing to
    // read.
    stream.SetPosition(0);
    TBookObject copy;
    copy.LoadFromStream(stream);
    EXPECT_EQ(copy.Body.Lines(), book.Body.Lines());

    std::string damaged = ReadWholeFile(book.FileName);
    // Keeps the whole header and 12 bytes behind it, so the signature passes and the reading
    // breaks off inside the embedded items. That is why Open answers 2 and not 1.
    damaged.resize(kBookHeaderSize + 12);
    WriteWholeFile(book.FileName, damaged);
    EXPECT_EQ(opened.Open(), 2);
    EXPECT_EQ(opened.Body.Lines(), book.Body.Lines());
}

// A body compressed ahead of the save is written as it is, once.
TEST(TBookObject, BodyPackedAheadIsWrittenByTheNextSave)
{
    TTempDir dir;
    TBookObject book;
    FillSmallBook(book);
    book.FileName = dir.File("small.delf");
    TEmbeddedItem* body = book.Embeds.GetItem(0);
    // Packed data suits only an item that is marked as compressed; with 0 the file would declare
    // these bytes to be plain text.
    ASSERT_EQ(body->Compression, 1);
    body->Packed = Bzip2CompressLines(book.Body.Lines());
    // A copy for the search in the file, because Save empties the item's own string.
    const std::string packed = body->Packed;
    ASSERT_TRUE(book.Save());
    EXPECT_TRUE(body->Packed.empty());
    // Finding the same bytes in the file shows that the prepared block was used as it was.
    EXPECT_NE(ReadWholeFile(book.FileName).find(packed), std::string::npos);

    TBookObject opened;
    opened.FileName = book.FileName;
    ASSERT_EQ(opened.Open(), 0);
    EXPECT_EQ(opened.Body.Lines(), book.Body.Lines());
}

TEST(TBookObject, StreamFormNeitherRefreshesTheBodyItemNorTheInfoOffset)
{
    TBookObject book;
    FillSmallBook(book);
    // Differs from the lines in Body on purpose. Save would write those lines and a computed
    // offset, while the stream form has to carry this text and the number set below as they stand.
    book.Embeds.GetItem(0)->Data = "old body\r\n";
    book.Header.SetInfoOffset(12345);
    TMemoryStream stream;
    book.SaveToStream(stream);
    EXPECT_EQ(stream.Data().substr(0, kBookHeaderSize),
        std::string(reinterpret_cast<const char*>(book.Header.Bytes.data()), kBookHeaderSize));

    stream.SetPosition(0);
    TBookObject copy;
    copy.LoadFromStream(stream);
    EXPECT_EQ(copy.Header.InfoOffset(), 12345);
    // The body of the copy comes from the data of item 0, not from the lines the first book had in
    // memory.
    EXPECT_EQ(copy.Body.Lines(), std::vector<std::string> { "old body" });
    EXPECT_EQ(copy.Info.SaveToText(), book.Info.SaveToText());
}

TEST(TBookObject, FailedSaveKeepsTheOldFileAndTheOffsetsInMemory)
{
    // Only the renaming is replaced. It reports an input/output error, so the save fails at that
    // step and the other file operations keep their normal behaviour.
    struct TFailingRename : TSafeFileOps {
        int Rename(const std::string&, const std::string&) override
        {
            errno = EIO;
            return -1;
        }
    } failing;
    TTempDir dir;
    const std::string before = SaveSmallBook(dir.File("book.delf"));
    TBookObject book;
    book.FileName = dir.File("book.delf");
    ASSERT_EQ(book.Open(), 0);
    const std::string infoBefore = book.Info.SaveToText();
    book.Embeds.GetItem(1)->Data = ReadWholeFile(FixturePath("cover-gray.jpg"));
    // The longer body and the other cover would shift the blocks, so offsets taken over from the
    // failed save would differ from those of the old file.
    book.Body.Insert(0, "A new first line that moves every offset");

    SetSafeFileOps(&failing);
    const bool saved = book.Save();
    // The replacement is process-wide and points to a local object, so it is removed before the
    // checks and before that object goes out of scope.
    SetSafeFileOps(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadWholeFile(book.FileName), before);
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string> { "book.delf" });
    EXPECT_EQ(book.Info.SaveToText(), infoBefore);
    EXPECT_EQ(book.Header.InfoOffset(), InfoOffsetOf(before));
    EXPECT_TRUE(book.LoadPictureByIndex(1)) << "the offsets still describe the file on disk";

    // This book has no earlier file, so after the failure it must be without an offset section, as
    // it was before the attempt.
    TBookObject fresh;
    FillSmallBook(fresh);
    fresh.FileName = dir.File("new.delf");
    SetSafeFileOps(&failing);
    EXPECT_FALSE(fresh.Save());
    SetSafeFileOps(nullptr);
    EXPECT_EQ(fresh.Info.FindSection("Embedded Objects"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(fresh.FileName));
}

TEST(TEmbeddedItem, LoadDataFromTakesCountBytesAndKeepsNameAndCompression)
{
    TEmbeddedItem item;
    item.Name = "a.txt";
    item.Compression = 1;
    TMemoryStream source;
    source.WriteString("abcdef");
    source.SetPosition(1);
    // Reads from the current position, not from the start: 3 bytes from position 1 of "abcdef" are
    // "bcd".
    item.LoadDataFrom(source, 3);
    EXPECT_EQ(item.Data, "bcd");
    EXPECT_EQ(item.Size, 3);
    EXPECT_EQ(item.Name, "a.txt");
    EXPECT_EQ(item.Compression, 1);
    TMemoryStream target;
    item.SaveDataTo(target);
    // SaveDataTo writes the bare data, without the name and size that SaveToStream puts before it.
    EXPECT_EQ(target.Data(), "bcd");
    source.SetPosition(4);
    // From position 4 only "ef" is left, 2 bytes instead of 5. A short read is an error, not a
    // shorter item.
    EXPECT_THROW(item.LoadDataFrom(source, 5), EReadError);
}

TEST(TEmbeddedItem, BlockLayoutIsNameCompressionReservedSizeThenData)
{
    TEmbeddedItem item;
    item.Name = "n";
    item.Data = "xyz";
    TMemoryStream stream;
    item.SaveToStream(stream);
    // Numbers have their low byte first: 01 00 is the length of the name and 03 00 00 00 the size
    // of the data. The length 14 is passed because the text contains zero bytes, at the first of
    // which the string would otherwise end.
    EXPECT_EQ(stream.Data(), std::string("\x01\x00n\x00\x00\x04\x00\x03\x00\x00\x00xyz", 14));

    stream.SetPosition(0);
    TEmbeddedItem copy;
    copy.LoadFromStream(stream);
    EXPECT_EQ(copy.Name, "n");
    EXPECT_EQ(copy.Data, "xyz");
    // Size is set from the block when it is read, and it has to agree with the data.
    EXPECT_EQ(copy.Size, 3);
}
