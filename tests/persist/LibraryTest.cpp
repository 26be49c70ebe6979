/*
 * Checks how TLibrary turns a folder of book files into a list of books and thumbnails, and how it
 * then names, finds, deletes and sorts them. The fixture gives each test a temporary folder of its
 * own, and books reach it through the real TBookObject::Save. Tests that save books call Refresh
 * first to create the folder and again to read the files; after that, a book and its thumbnail
 * share one index. The sorting test needs no files and fills the list through AddNew.
 */
#include "persist/unitLibrary.h"

#include "TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// A cover whose every pixel tells where it was, so a cut, an extension or a scaling shows.
TImage PatternCover(int Width, int Height)
{
    TImage image;
    image.Allocate(Width, Height);
    // Red marks the left half and green the top half. In a 320 by 60 cover, red is 250 for x below
    // 160 and green is 250 for y below 30; the other halves have 10.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.SetPixel(x, y, { static_cast<uint8_t>(x < Width / 2 ? 250 : 10), static_cast<uint8_t>(y < Height / 2 ? 250 : 10), 128 });
    return image;
}

// Writes a small book with a body and, when Cover is given, a cover item.
std::string MakeBook(const std::string& Path, const std::string& Author, const std::string& Encoding,
    const TImage* Cover = nullptr, const std::string& Id = "")
{
    TBookObject book;
    book.FileName = Path;
    book.GeneralInfo()->SetValue("Title", "T " + Author);
    book.GeneralInfo()->SetValue("Author", Author);
    // Without an Id the identifier is left unset, and the caller gets whatever the book holds
    // after Save.
    if (!Id.empty())
        book.GeneralInfo()->SetValue("Uniquie Identifier", Id);
    book.CurrentState()->SetValue("Encoding", Encoding);
    book.Body.Add("<VPAGE id=\"page1\"><P id=\"par1\" class=\"pnorm\">Text");
    TEmbeddedItem* body = book.Embeds.AddItem();
    // The item gets no data here, since the text itself is in Body.
    body->Name = "text.txt";
    body->Compression = 1;
    if (Cover) {
        TEmbeddedItem* cover = book.Embeds.AddItem();
        cover->Name = "CoverDef.jpg";
        // Quality 100 keeps the JPEG loss small enough for the colour limits the tests compare
        // with.
        cover->Data = Cover->SaveToJpeg(100);
        cover->Size = static_cast<int32_t>(cover->Data.size());
    }
    EXPECT_TRUE(book.Save());
    return book.GeneralInfo()->GetValue("Uniquie Identifier");
}

class LibraryTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TLibrary Library;
    void SetUp() override
    {
        // The folders are only named here, not created. The closing slash is needed because the
        // tests append file names directly.
        Library.Folder = Dir.Path() + "MyBooks/";
        Library.TempFolder = Dir.Path() + "temp/";
    }
};

TEST_F(LibraryTest, RefreshCreatesAMissingFolderAndKeepsTheListWhenNoBookIsThere)
{
    ASSERT_TRUE(Library.Refresh());
    EXPECT_TRUE(std::filesystem::is_directory(Library.Folder));
    // One entry and one thumbnail are planted by hand. A Refresh that cleared the lists before
    // finding the folder empty would leave none.
    Library.AddNew();
    Library.Thumbnails.emplace_back();
    ASSERT_TRUE(Library.Refresh());
    EXPECT_EQ(Library.Count(), 1);
    EXPECT_EQ(Library.Thumbnails.size(), 1u);
}

TEST_F(LibraryTest, RefreshFailsWhenTheFolderCannotBeMade)
{
    // A plain file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the user has.
    WriteWholeFile(Dir.File("file"), "not a folder");
    Library.Folder = Dir.Path() + "file/MyBooks/";
    Library.AddNew();
    EXPECT_FALSE(Library.Refresh());
    EXPECT_EQ(Library.Count(), 1);
}

TEST_F(LibraryTest, RefreshReadsEveryBookAndSkipsWhatIsNoBook)
{
    ASSERT_TRUE(Library.Refresh());
    const std::string first = MakeBook(Library.Folder + "a.delf", "Austen", "Windows-1252");
    MakeBook(Library.Folder + "b.DELF", "Bronte", "Windows-1252");
    // Four things to pass over: a file longer than a header but with wrong content, one too short
    // for a header, one with another extension, and a folder named like a book. The upper-case
    // extension above still counts as a book.
    WriteWholeFile(Library.Folder + "broken.delf", std::string(100, 'x'));
    WriteWholeFile(Library.Folder + "short.delf", "DELF");
    WriteWholeFile(Library.Folder + "notes.txt", "not a book");
    std::filesystem::create_directory(Library.Folder + "folder.delf");

    ASSERT_TRUE(Library.Refresh());
    ASSERT_EQ(Library.Count(), 2);
    EXPECT_EQ(Library.Thumbnails.size(), 2u);
    EXPECT_EQ(Library.GetBook(0)->GeneralInfo()->GetValue("Author"), "Austen");
    EXPECT_EQ(Library.GetBook(0)->FileName, Library.Folder + "a.delf");
    EXPECT_EQ(Library.FindBookById(first), Library.GetBook(0));
    // The catalogue reads headers only.
    EXPECT_EQ(Library.GetBook(0)->Body.Count(), 0);
}

TEST_F(LibraryTest, ALargeFolderKeepsTheOrderOfItsFilesAndEachBookItsCover)
{
    ASSERT_TRUE(Library.Refresh());
    const TImage light = PatternCover(160, 120);
    constexpr int kBooks = 150;
    for (int i = 0; i < kBooks; ++i) {
        char name[16];
        // Padding with zeros makes the order of the names the order of the numbers: b009 comes
        // before b010.
        std::snprintf(name, sizeof name, "b%03d", i);
        TBookObject book;
        book.FileName = Library.Folder + name + ".delf";
        book.GeneralInfo()->SetValue("Author", name);
        // A single Cyrillic book deep in the list must be enough to set the flag.
        book.CurrentState()->SetValue("Encoding", i == 120 ? "cp866" : "Windows-1252");
        book.Body.Add("text");
        book.Embeds.AddItem()->Name = "text.txt";
        // Gives covers to books 0, 7, 14 and so on up to 147, which is 22 of the 150. A thumbnail
        // stored under the wrong index breaks this pattern.
        if (i % 7 == 0) {
            TEmbeddedItem* cover = book.Embeds.AddItem();
            cover->Name = "CoverDef.jpg";
            cover->Data = light.SaveToJpeg(100);
            cover->Size = static_cast<int32_t>(cover->Data.size());
        }
        ASSERT_TRUE(book.Save());
    }
    // Sorts between b075 and b076. If it took up a place, the books after it would move away from
    // their expected index.
    WriteWholeFile(Library.Folder + "b075x.delf", "no book");

    ASSERT_TRUE(Library.Refresh());
    ASSERT_EQ(Library.Count(), kBooks);
    ASSERT_EQ(Library.Thumbnails.size(), static_cast<size_t>(kBooks));
    EXPECT_TRUE(Library.HasCyrillicBooks);
    for (int i = 0; i < kBooks; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "b%03d", i);
        SCOPED_TRACE(name);
        EXPECT_EQ(Library.GetBook(i)->GeneralInfo()->GetValue("Author"), name);
        // Covers are bright red in their top-left quarter; the blank thumbnail is one dark colour.
        EXPECT_EQ(Library.Thumbnails[static_cast<size_t>(i)].Pixel(10, 10).R > 200, i % 7 == 0);
    }
}

TEST_F(LibraryTest, ThumbnailsAreCutOrExtendedNeverScaled)
{
    ASSERT_TRUE(Library.Refresh());
    // Twice as wide as a thumbnail and half as high, so one cover shows both the cut and the
    // extension.
    const TImage wide = PatternCover(320, 60);
    MakeBook(Library.Folder + "a.delf", "A", "Windows-1252", &wide);
    MakeBook(Library.Folder + "b.delf", "B", "Windows-1252");
    ASSERT_TRUE(Library.Refresh());
    ASSERT_EQ(Library.Thumbnails.size(), 2u);
    for (size_t i = 0; i < Library.Thumbnails.size(); ++i) {
        EXPECT_EQ(Library.Thumbnails[i].Width(), kThumbnailWidth);
        EXPECT_EQ(Library.Thumbnails[i].Height(), kThumbnailHeight);
    }
    const TImage& cut = Library.Thumbnails[0];
    // The left half of a 320-pixel cover fills all 160 columns: bright red everywhere it was.
    EXPECT_GT(cut.Pixel(155, 5).R, 200);
    // Row 50 is in the dark lower half of the 60 rows. Stretched to 120 rows, it would show source
    // row 25, which is still bright green, and the second check would fail.
    EXPECT_GT(cut.Pixel(5, 5).G, 200);
    EXPECT_LT(cut.Pixel(5, 50).G, 60);
    // Below the cover's 60 rows the thumbnail is extended with one plain colour.
    EXPECT_EQ(cut.Pixel(5, 100), cut.Pixel(150, 119));
    // A book without a cover gets a thumbnail too; equal opposite corners suggest a single colour.
    EXPECT_EQ(Library.Thumbnails[1].Pixel(0, 0), Library.Thumbnails[1].Pixel(159, 119));
}

TEST_F(LibraryTest, CyrillicBooksAreNoticedExceptTheHelpBook)
{
    ASSERT_TRUE(Library.Refresh());
    // The encoding is Cyrillic, so the flag stays false only if this book is passed over. Its
    // identifier is set explicitly, unlike those of the other two.
    MakeBook(Library.Folder + "help.delf", "Help", "koi8-r", nullptr, "DELF-95E41");
    MakeBook(Library.Folder + "latin.delf", "Latin", "Windows-1252");
    ASSERT_TRUE(Library.Refresh());
    EXPECT_FALSE(Library.HasCyrillicBooks);

    // With the help book still in the folder, one more Cyrillic book must turn the flag on.
    MakeBook(Library.Folder + "russian.delf", "Russian", "KOI8-R");
    ASSERT_TRUE(Library.Refresh());
    EXPECT_TRUE(Library.HasCyrillicBooks);
}

TEST_F(LibraryTest, BookFileNamesComeFromTheAuthorOrTheSource)
{
    ASSERT_TRUE(Library.Refresh());
    struct TNameCase {
        const char* name;
        std::string author;
        std::string source;
        std::string expected;
    };
    // From the author, letters, digits, dash and underscore are kept, so "A. N. Author" becomes
    // ANAuthor. When nothing is left, the source's file name is used without its folder and last
    // extension, and there dots and bytes above 0x7F stay.
    const TNameCase cases[] = {
        { "author letters only", "A. N. Author", "/x/tale.txt", "ANAuthor.delf" },
        { "Cyrillic author falls back to the source", "\xCF\xF3\xF8\xEA\xE8\xED", "/x/\xD1\xEA\xE0\xE7\xEA\xE8.txt", "\xD1\xEA\xE0\xE7\xEA\xE8.delf" },
        { "source without a dot is used whole", "", "/x/README", "README.delf" },
        { "only the last extension goes", "", "/x/book.part1.txt", "book.part1.delf" },
        { "dash, underscore and digits stay", "Jean-Luc_2nd!", "/x/a.txt", "Jean-Luc_2nd.delf" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBookObject book;
        book.GeneralInfo()->SetValue("Author", c.author);
        EXPECT_EQ(Library.MakeBookFileName(book, c.source), Library.Folder + c.expected);
    }
    TBookObject book;
    book.GeneralInfo()->SetValue("Author", "A. N. Author");
    // A name already in use gets a number in brackets, which rises until the name is free: first
    // (1), then (2).
    WriteWholeFile(Library.Folder + "ANAuthor.delf", "taken");
    EXPECT_EQ(Library.MakeBookFileName(book, "x.txt"), Library.Folder + "ANAuthor(1).delf");
    WriteWholeFile(Library.Folder + "ANAuthor(1).delf", "taken");
    EXPECT_EQ(Library.MakeBookFileName(book, "x.txt"), Library.Folder + "ANAuthor(2).delf");
}

TEST_F(LibraryTest, FindBookByIdIsExact)
{
    ASSERT_TRUE(Library.Refresh());
    MakeBook(Library.Folder + "a.delf", "A", "Windows-1252", nullptr, "DELF-ABCD");
    ASSERT_TRUE(Library.Refresh());
    EXPECT_NE(Library.FindBookById("DELF-ABCD"), nullptr);
    // Upper and lower case count as different, and an empty identifier finds nothing.
    EXPECT_EQ(Library.FindBookById("delf-abcd"), nullptr);
    EXPECT_EQ(Library.FindBookById(""), nullptr);
}

TEST_F(LibraryTest, DeleteBookRemovesFileAndEntryButNotTheThumbnail)
{
    ASSERT_TRUE(Library.Refresh());
    MakeBook(Library.Folder + "a.delf", "A", "Windows-1252");
    MakeBook(Library.Folder + "b.delf", "B", "Windows-1252");
    ASSERT_TRUE(Library.Refresh());
    Library.DeleteBook(0);
    EXPECT_FALSE(std::filesystem::exists(Library.Folder + "a.delf"));
    ASSERT_EQ(Library.Count(), 1);
    EXPECT_EQ(Library.GetBook(0)->GeneralInfo()->GetValue("Author"), "B");
    // After a deletion the two lists differ in length, two thumbnails to one book, so an index
    // into one must not be used for the other.
    EXPECT_EQ(Library.Thumbnails.size(), 2u);
}

TEST_F(LibraryTest, SortOrdersByTextNumberOrDate)
{
    // Joins the one-letter authors, so that a whole order can be compared as one string.
    const auto authors = [&] {
        std::string s;
        for (int i = 0; i < Library.Count(); ++i)
            s += Library.GetBook(i)->GeneralInfo()->GetValue("Author");
        return s;
    };
    // As text "10" comes before "9", as a number after it, and "x" is no number at all. The dates
    // below follow the same plan, with one that cannot be read.
    const std::pair<const char*, const char*> books[] = { { "b", "10" }, { "a", "9" }, { "C", "x" } };
    for (const auto& [author, number] : books) {
        auto* book = static_cast<TBookObject*>(Library.AddNew());
        book->GeneralInfo()->SetValue("Author", author);
        book->GeneralInfo()->SetValue("Number", number);
        book->GeneralInfo()->SetValue("Added", std::string(number) == "10" ? "2020-01-02 10:00:00" : std::string(number) == "9" ? "2021-05-06 10:00:00" : "garbage");
    }
    // Text is compared by character code, so the capital C comes before a and b. The last argument
    // is true for ascending order.
    Library.Sort("General Info", "Author", 0, true);
    EXPECT_EQ(authors(), "Cab");
    Library.Sort("General Info", "Author", 0, false);
    EXPECT_EQ(authors(), "baC");
    // The value that is no number comes first, then 9, then 10. Comparing as text would give
    // "baC".
    Library.Sort("General Info", "Number", 1, true);
    EXPECT_EQ(authors(), "Cab");
    // Newest first: 2021, then 2020, with the unreadable date last.
    Library.Sort("General Info", "Added", 2, false);
    EXPECT_EQ(authors(), "abC");
    // An unknown kind of sorting leaves the order alone; sorting by text would have given "Cab".
    Library.Sort("General Info", "Author", 7, true);
    EXPECT_EQ(authors(), "abC");
    // With a missing section just the number of books is checked, not their order.
    Library.Sort("No Such Section", "Author", 0, true);
    EXPECT_EQ(Library.Count(), 3);
}

} // namespace
