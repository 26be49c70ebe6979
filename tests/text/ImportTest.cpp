/*
 * Runs ordinary files and addresses through ImportFile and ImportFromURL and checks the book that
 * results, along with the two name rules behind them, ImportTypeOfExtension and DownloadFileName.
 * A fixture test writes its source into a sandbox, imports it into the sandbox's library and lets
 * a recording interface stand in for the user, giving prepared answers and noting questions,
 * messages and downloads. What was saved is mostly judged through Reopen, which reads the book
 * file again instead of relying on the object the import returned. The interface lives as long as
 * the test, so its notes add up over several imports unless a test clears them.
 */
#include "text/unitImportFromArc.h"

#include "ConversionHarness.h"
#include "ImportTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Tests depend on the shape of this text: a title and three paragraphs, five lines with text in
// all, pure ASCII, with "closes the book" at the end.
const char* const kStory = "A Short Story\r\n"
                           "\r\n"
                           "The first paragraph of a short story runs over two lines of text, as\r\n"
                           "prose in a plain text file usually does when it was typed by hand.\r\n"
                           "\r\n"
                           "The second paragraph is shorter and says only that the story goes on.\r\n"
                           "\r\n"
                           "And the third one ends it, with a last line that closes the book.\r\n";

class ImportTest : public ::testing::Test {
protected:
    TImportSandbox Sandbox;
    TRecordingImportUi Ui;
    // Declared after Ui, so it is destroyed first, while the interface it refers to still exists.
    TImportUiScope UiScope { Ui };

    // The extension in Name decides how the same text is imported when no type is given.
    std::string Story(const std::string& Name = "story.txt") const { return Sandbox.Source(Name, kStory); }
    TBookObject* Import(const std::string& Path, int Type = kImportByExtension)
    {
        return ImportFile(Sandbox.Library, Path, Type);
    }
};

// The book file as the reader would open it.
std::unique_ptr<TBookObject> Reopen(const TBookObject& Book)
{
    // Only the file name is taken over, so all that a test reads from the copy comes from disk.
    // ASSERT_EQ cannot be used in a function that returns a value, so after a failed Open the test
    // goes on with whatever was read.
    auto copy = std::make_unique<TBookObject>();
    copy->FileName = Book.FileName;
    EXPECT_EQ(copy->Open(), 0);
    return copy;
}

bool EndsWith(const std::string& S, const std::string& Tail)
{
    // The size check has to come first: the sizes are unsigned, and for a shorter S the
    // subtraction would wrap around and compare would throw.
    return S.size() >= Tail.size() && S.compare(S.size() - Tail.size(), Tail.size(), Tail) == 0;
}

// Only the last extension of the last path part counts: story.txt.gz is an archive, and
// folder.txt/README has no extension. An unlisted extension gives kImportByExtension, the value
// with which ImportFile turns to the user.
TEST(ImportTypeOfExtension, FollowsTheTableOfImportTypesWithoutRegardToCase)
{
    struct TCase {
        const char* FileName;
        int Type;
    };
    const TCase cases[] = {
        { "/books/story.txt", kImportPlainText },
        { "STORY.TXT", kImportPlainText },
        { "notes.text", kImportPlainText },
        { "Copy.Delf", kImportBook },
        { "letter.doc", kImportDocument },
        { "page.htm", kImportHtml },
        { "page.HTML", kImportHtml },
        { "index.php", kImportHtml },
        { "index.php3", kImportHtml },
        { "index.phtml", kImportHtml },
        { "default.asp", kImportHtml },
        { "page.shtml", kImportHtml },
        { "books.zip", kImportArchive },
        { "story.txt.gz", kImportArchive },
        { "books.RAR", kImportArchive },
        { "manual.pdf", kImportByExtension },
        { "README", kImportByExtension },
        { "folder.txt/README", kImportByExtension },
        { "archive.tar", kImportByExtension },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.FileName);
        EXPECT_EQ(ImportTypeOfExtension(c.FileName), c.Type);
    }
}

TEST_F(ImportTest, PlainTextBecomesABookWithBodyIndexesCoversAndItsFileNameAsTitle)
{
    TBookObject* book = Import(Story());
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(Sandbox.Library.Count(), 1);
    EXPECT_EQ(Sandbox.Library.GetBook(0), book);
    EXPECT_EQ(book->FileName, Sandbox.Library.Folder + "story.delf");
    EXPECT_EQ(book->GeneralInfo()->GetValue("Title"), "story.txt");
    // The story holds nothing but ASCII, and Windows-1252 is the encoding expected for it.
    EXPECT_EQ(book->CurrentState()->GetValue("Encoding"), "Windows-1252");
    EXPECT_TRUE(Ui.TypeQuestions.empty());
    EXPECT_FALSE(Ui.Told());

    const auto saved = Reopen(*book);
    // The order is fixed: the source text first, stored with Compression 1, then two covers with
    // Compression 0. With no cover maker at work both covers are the default picture.
    ASSERT_EQ(saved->Embeds.Count(), 3);
    EXPECT_EQ(saved->Embeds.GetItem(0)->Name, "story.txt");
    EXPECT_EQ(saved->Embeds.GetItem(0)->Compression, 1);
    const std::string defaultCover = ReadWholeFile(Sandbox.DefaultCoverPath());
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(saved->Embeds.GetItem(i)->Name, "CoverDef.jpg");
        EXPECT_EQ(saved->Embeds.GetItem(i)->Compression, 0);
        EXPECT_EQ(saved->Embeds.GetItem(i)->Reserved, 0);
        EXPECT_EQ(saved->Embeds.GetItem(i)->Data, defaultCover);
    }

    // Every paragraph index line points at the body line that opens that paragraph.
    const TOptionsList* parFirst = saved->Info.FindSection("Paragraph First Line");
    ASSERT_NE(parFirst, nullptr);
    ASSERT_GE(parFirst->Count(), 3);
    // Paragraph ids count from 1 and the list from 0, so Strings(0) has to give the line that
    // starts with <P id="par1". The closing quote in the compared text keeps par1 from matching
    // par10.
    for (int n = 1; n <= parFirst->Count(); ++n) {
        const int line = std::stoi(parFirst->Strings(n - 1));
        // Stops the test before a wrong index is used on the body.
        ASSERT_LT(line, saved->Body.Count());
        EXPECT_EQ(saved->Body[line].rfind("<P id=\"par" + std::to_string(n) + "\"", 0), 0u) << saved->Body[line];
    }
    const TOptionsList* pageLast = saved->Info.FindSection("Page Last Line");
    ASSERT_NE(pageLast, nullptr);
    ASSERT_GT(pageLast->Count(), 0);
    // The last page has to end on the last body line, whose index is Count() - 1; otherwise the
    // end of the book would belong to no page.
    EXPECT_EQ(std::stoi(pageLast->GetValueAt(pageLast->Count() - 1)), saved->Body.Count() - 1);
    ASSERT_NE(saved->Info.FindSection("Page First Line"), nullptr);
    EXPECT_GT(saved->Info.FindSection("Page First Line")->Count(), 0);
    EXPECT_NE(saved->Body.Text().find("closes the book"), std::string::npos);
}

TEST_F(ImportTest, PreformattedTextKeepsItsLineBreaks)
{
    // Both sources end in .txt, so the type is passed explicitly; by extension both would be plain
    // text.
    TBookObject* plain = Import(Story("plain.txt"), kImportPlainText);
    TBookObject* preformatted = Import(Story("pre.txt"), kImportPreformattedText);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(preformatted, nullptr);
    // Counts the lines of the saved body that end in <br>. Plain text must have none, as its lines
    // are joined into paragraphs, while preformatted text needs at least one for each of the
    // story's five lines with text.
    auto countBreaks = [](const TBookObject& Book) {
        const auto saved = Reopen(Book);
        int breaks = 0;
        for (const std::string& line : saved->Body.Lines())
            breaks += EndsWith(line, "<br>") ? 1 : 0;
        return breaks;
    };
    EXPECT_EQ(countBreaks(*plain), 0);
    EXPECT_GE(countBreaks(*preformatted), 5);
}

// 128 + kImportPlainText and 256 + kImportPreformattedText must act like the bare types. The body
// shows which one was used, as only preformatted text brings <br>.
TEST_F(ImportTest, TypeIsTakenModulo128AndUnknownTypesImportNothing)
{
    TBookObject* plain = Import(Story("a.txt"), 128 + kImportPlainText);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Reopen(*plain)->Body.Text().find("<br>"), std::string::npos);
    TBookObject* preformatted = Import(Story("b.txt"), 256 + kImportPreformattedText);
    ASSERT_NE(preformatted, nullptr);
    EXPECT_NE(Reopen(*preformatted)->Body.Text().find("<br>"), std::string::npos);

    // Neither 7 nor -1 is a known type, and in C++ -1 % 128 is still -1. Both end without a book
    // and without asking for a type, so the two book files are those imported above.
    EXPECT_EQ(Import(Story("c.txt"), 7), nullptr);
    EXPECT_EQ(Import(Story("d.txt"), -1), nullptr);
    EXPECT_EQ(Sandbox.Books().size(), 2u);
    EXPECT_TRUE(Ui.TypeQuestions.empty());
}

TEST_F(ImportTest, UnknownExtensionAsksForTheTypeOnceAndTakesTheAnswer)
{
    const std::string text = Story("story.dat");
    // Answering with kImportByExtension amounts to making no choice: the import ends with no book
    // and no message, and must not ask again.
    Ui.TypeAnswer = kImportByExtension;
    EXPECT_EQ(Import(text), nullptr);
    EXPECT_EQ(Ui.TypeQuestions, std::vector<std::string> { text });
    EXPECT_TRUE(Sandbox.Books().empty());
    EXPECT_FALSE(Ui.Told());

    Ui.TypeAnswer = kImportPlainText;
    TBookObject* book = Import(text);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GeneralInfo()->GetValue("Title"), "story.dat");
    // The list still holds the question of the first import, so two entries mean one question each
    // time.
    EXPECT_EQ(Ui.TypeQuestions.size(), 2u);

    // Choosing "Book" for a book file without its extension copies it.
    const std::string bookFile = Sandbox.Source("copy-of-book", ReadWholeFile(book->FileName));
    Ui.TypeAnswer = kImportBook;
    TBookObject* copy = Import(bookFile);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FileName, Sandbox.Library.Folder + "copy-of-book.delf");
    EXPECT_EQ(Reopen(*copy)->Body.Lines(), Reopen(*book)->Body.Lines());
}

TEST_F(ImportTest, SameTextTwiceGivesTwoBookFiles)
{
    const std::string text = Story();
    ASSERT_NE(Import(text), nullptr);
    ASSERT_NE(Import(text), nullptr);
    // The second file gets a number instead of replacing the first. It is listed first because "("
    // sorts before ".".
    EXPECT_EQ(Sandbox.Books(), (std::vector<std::string> { "story(1).delf", "story.delf" }));
    EXPECT_EQ(Sandbox.Library.Count(), 2);
}

TEST_F(ImportTest, BookFileIsCopiedIntoTheLibraryAndTheOriginalLeftAlone)
{
    TBookObject* first = Import(Story());
    ASSERT_NE(first, nullptr);
    const std::string original = Sandbox.Source("Copy.Delf", ReadWholeFile(first->FileName));
    const std::string before = ReadWholeFile(original);

    TBookObject* copy = Import(original);
    ASSERT_NE(copy, nullptr);
    // The name is kept, but the extension is written anew in lower case: Copy.Delf becomes
    // Copy.delf.
    EXPECT_EQ(copy->FileName, Sandbox.Library.Folder + "Copy.delf");
    EXPECT_EQ(ReadWholeFile(original), before);
    // A book file is copied, not converted again, so both books in the library end up with the
    // same identifier.
    EXPECT_EQ(copy->GeneralInfo()->GetValue("Uniquie Identifier"), first->GeneralInfo()->GetValue("Uniquie Identifier"));
    const auto saved = Reopen(*copy);
    EXPECT_EQ(saved->Body.Lines(), Reopen(*first)->Body.Lines());
    EXPECT_EQ(saved->Embeds.Count(), 3);
}

// Covers content that cannot be read as a book, a file too short for one, and two paths where no
// file exists. The result is the same for all: null, no message, and nothing added to the library
// or its folder.
TEST_F(ImportTest, UnreadableBookFileImportsNothingAndSaysNothing)
{
    EXPECT_EQ(Import(Sandbox.Source("broken.delf", "DELF 1.1 and then nothing of a book")), nullptr);
    EXPECT_EQ(Import(Sandbox.Source("short.delf", "DELF")), nullptr);
    EXPECT_EQ(Import(Sandbox.Dir.Path() + "missing.delf"), nullptr);
    EXPECT_EQ(Import(Sandbox.Dir.Path() + "missing.txt"), nullptr);
    EXPECT_FALSE(Ui.Told());
    EXPECT_TRUE(Sandbox.Books().empty());
    EXPECT_EQ(Sandbox.Library.Count(), 0);
}

TEST_F(ImportTest, DocumentsAreRefusedWithTheMessage)
{
    // The file holds the plain story text, so the refusal rests on the extension alone.
    for (const char* name : { "letter.doc" }) {
        SCOPED_TRACE(name);
        // Leaves only the message of the current name for the comparison below.
        Ui.Messages.clear();
        EXPECT_EQ(Import(Sandbox.Source(name, kStory)), nullptr);
        EXPECT_EQ(Ui.Messages, std::vector<std::string> {
            "The format is not supported. Try to convert the file to text format first." });
    }
    EXPECT_TRUE(Ui.Errors.empty());
    EXPECT_TRUE(Sandbox.Books().empty());
}

TEST_F(ImportTest, ConverterFailureShowsItsMessageAndMakesNoBook)
{
    TRecordingJob job;
    // The job cancels once the conversion reaches this step, which makes the converter fail
    // partway.
    job.CancelInStep = "Calculating the text statistics";
    Ui.Job = &job;
    EXPECT_EQ(Import(Story()), nullptr);
    EXPECT_EQ(Ui.Errors, std::vector<std::string> { "Cannot obtain text statistics" });
    EXPECT_TRUE(Sandbox.Books().empty());
    // The job has to be hidden as often as it was shown, also when the conversion fails.
    EXPECT_EQ(job.Shown, 1);
    EXPECT_EQ(job.Hidden, 1);
    // The conversion context is global, so it must not keep pointing at the book that was given
    // up.
    EXPECT_EQ(ConversionContext.TargetBook, nullptr);
}

TEST_F(ImportTest, ConversionReportsToTheJobOfTheInterface)
{
    TRecordingJob job;
    Ui.Job = &job;
    ASSERT_NE(Import(Story()), nullptr);
    EXPECT_EQ(job.Shown, 1);
    EXPECT_FALSE(job.Steps.empty());
    // The job is a local variable of this test; a pointer left in the global context would outlive
    // it.
    EXPECT_EQ(ConversionContext.Job, nullptr);
}

TEST_F(ImportTest, MissingDefaultCoverStillImportsTheText)
{
    // Without the file both covers are left out, so one embed remains instead of three, and the
    // import still counts as a success.
    std::filesystem::remove(Sandbox.DefaultCoverPath());
    TBookObject* book = Import(Story());
    ASSERT_NE(book, nullptr);
    const auto saved = Reopen(*book);
    ASSERT_EQ(saved->Embeds.Count(), 1);
    EXPECT_EQ(saved->Embeds.GetItem(0)->Name, "story.txt");
    EXPECT_EQ(saved->GeneralInfo()->GetValue("Title"), "story.txt");
}

// A cover maker that paints a small picture and notes what the book held when it was asked.
class TCoverMakingUi : public TRecordingImportUi {
public:
    // -1 stands for "not asked yet", which differs from 0, a body without lines.
    int BodyLinesSeen = -1;
    bool MakeCover(TBookObject& Book) override
    {
        BodyLinesSeen = Book.Body.Count();
        Book.Picture.Allocate(16, 12, { 200, 30, 30 });
        return true;
    }
};

TEST_F(ImportTest, MadeCoverComesFromTheCoverMakerWhenThereIsOne)
{
    TCoverMakingUi coverUi;
    // Takes the place of the fixture's own interface and, being local, is gone before the
    // fixture's scope ends.
    TImportUiScope scope(coverUi);
    TBookObject* book = Import(Story());
    ASSERT_NE(book, nullptr);
    // The body has to be filled before the cover is asked for, so that a cover maker can use the
    // book's content.
    EXPECT_GT(coverUi.BodyLinesSeen, 0);
    const auto saved = Reopen(*book);
    ASSERT_EQ(saved->Embeds.Count(), 3);
    // Only the second cover, item 2, is the made one; item 1 stays the default picture.
    EXPECT_EQ(saved->Embeds.GetItem(1)->Data, ReadWholeFile(Sandbox.DefaultCoverPath()));
    TImage made;
    ASSERT_TRUE(made.LoadFromJpeg(saved->Embeds.GetItem(2)->Data));
    // JPEG is lossy, so the picture is recognised by its size of 16 by 12 and not by its colour.
    EXPECT_EQ(made.Width(), 16);
    EXPECT_EQ(made.Height(), 12);
}

// The author in the text's header outranks the source name pg1.txt. Dots and spaces are dropped
// for the file name, so "A. N. Author" gives ANAuthor.delf, while the book's own fields keep the
// full text.
TEST_F(ImportTest, BookFileIsNamedAfterTheAuthorTheConverterFound)
{
    const std::string text = "The Project Gutenberg EBook of A Tale, by A. N. Author\r\n"
                             "\r\n"
                             "Title: A Tale\r\n"
                             "\r\n"
                             "Author: A. N. Author\r\n"
                             "\r\n"
                             "*** START OF THE PROJECT GUTENBERG EBOOK A TALE ***\r\n"
                             "\r\n"
                             "Once upon a time there was a tale that was told in a single line of text.\r\n"
                             "\r\n"
                             "*** END OF THE PROJECT GUTENBERG EBOOK A TALE ***\r\n"
                             "The licence follows here.\r\n";
    TBookObject* book = Import(Sandbox.Source("pg1.txt", text));
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GeneralInfo()->GetValue("Author"), "A. N. Author");
    EXPECT_EQ(book->GeneralInfo()->GetValue("Title"), "A Tale");
    EXPECT_EQ(book->FileName, Sandbox.Library.Folder + "ANAuthor.delf");
}

// An empty FileName means that the address yields no usable name, in which case ImportFromURL does
// not download at all.
struct TDownloadNameCase {
    const char* Name;
    const char* URL;
    const char* FileName;
};

const TDownloadNameCase kDownloadNameCases[] = {
    { "query keeps the extension of the whole name", "http://host/books/download?file=book.zip", "download.zip" },
    { "long name cut to 15 characters before the dot", "http://host/a_very_long_book_title.txt", "a_very_long_boo.txt" },
    { "15 characters before the dot kept", "http://host/abcdefghijklmno.txt", "abcdefghijklmno.txt" },
    { "escapes decoded before the folders go", "http://host/dir%2Fsub%2Fname.txt", "name.txt" },
    { "characters outside the set dropped", "http://host/my%20book%21%D0%AF.txt", "mybook.txt" },
    { "name without extension", "ftp://host/pub/README", "README" },
    { "address ending in a slash", "http://host/books/", "" },
    { "only characters outside the set", "http://host/%20%21", "" },
    { "parent folder", "http://host/books/..", "" },
    { "current folder", "http://host/.", "" },
    { "a plain text linked in UTF-8 is a .txt", "https://www.gutenberg.org/ebooks/1342.txt.utf-8", "1342.txt" },
};

TEST(DownloadFileName, FollowsTheNameRulesOfAddresses)
{
    for (const auto& c : kDownloadNameCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DownloadFileName(c.URL), c.FileName);
    }
}

TEST_F(ImportTest, DownloadedFileIsImportedAndDeleted)
{
    Ui.DownloadContent = kStory;
    TBookObject* book = ImportFromURL(Sandbox.Library, "http://host/texts/story.txt");
    ASSERT_NE(book, nullptr);
    // The download goes into the working folder under the name DownloadFileName gives, and the
    // import then works from that file.
    EXPECT_EQ(Ui.Downloads, std::vector<std::string> { "http://host/texts/story.txt -> " + Sandbox.Library.TempFolder + "story.txt" });
    EXPECT_EQ(book->GeneralInfo()->GetValue("Title"), "story.txt");
    // The downloaded file is only a stopover; once the book is made it has to be gone.
    EXPECT_TRUE(Sandbox.WorkingFiles().empty());
}

TEST_F(ImportTest, FailedDownloadShowsTheStatusTextAndLeavesNoFile)
{
    // The status stands for a failed download, and its text is what the user is shown.
    Ui.DownloadStatus = 8;
    EXPECT_EQ(ImportFromURL(Sandbox.Library, "http://host/texts/story.txt"), nullptr);
    EXPECT_EQ(Ui.Messages, std::vector<std::string> { "File not found" });
    EXPECT_TRUE(Sandbox.WorkingFiles().empty());

    // Clears the notes of the first download, so that the checks below see only the second
    // address.
    Ui.Messages.clear();
    Ui.Downloads.clear();
    // The address ends in a slash and gives an empty name, so the import stops before any download
    // starts.
    EXPECT_EQ(ImportFromURL(Sandbox.Library, "http://host/texts/"), nullptr);
    EXPECT_TRUE(Ui.Downloads.empty());
    EXPECT_EQ(Ui.Messages, std::vector<std::string> { "Cannot save" });
    EXPECT_TRUE(Sandbox.Books().empty());
}

} // namespace
