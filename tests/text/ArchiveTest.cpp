/*
 * Checks how one text, page or book member is taken out of a zip, gzip or RAR archive, and how
 * importing the archive makes a library book of it. The fixture pairs a sandbox library with a
 * recording user interface: a test sets the answers first, runs the extraction or the import, then
 * reads back the choices offered, the questions asked and the errors shown. Tests that loop over
 * cases replace the interface's records before each one, so nothing carries over. Failed
 * extractions and finished imports are also checked for files left in the working folder.
 */
#include "text/unitImportFromArc.h"

#include "common/unitAnsi.h"

#include "common/ArchiveBuilder.h"
#include "ConversionHarness.h"
#include "ImportTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class ArchiveTest : public ::testing::Test {
protected:
    TImportSandbox Sandbox;
    TRecordingImportUi Ui;
    // The scope refers to Ui, so it has to be declared after it: members are built in this order
    // and destroyed in reverse, and the scope ends while Ui still exists.
    TImportUiScope UiScope { Ui };

    // ExtractFromArchive into the working folder; the extracted path, or "" on failure.
    std::string Extract(const std::string& Archive)
    {
        // The path works in both directions. It goes in as the folder to extract to and comes back
        // as the full path of the extracted file.
        std::string path = Sandbox.Library.TempFolder;
        return ExtractFromArchive(Archive, path) ? path : std::string();
    }
    // Runs the whole import, with the kind of book decided by the file's extension. The result is
    // null when the import fails or is cancelled.
    TBookObject* Import(const std::string& Archive)
    {
        return ImportFile(Sandbox.Library, Archive, kImportByExtension);
    }
};

struct TMemberCase {
    const char* Archive;
    // The name the person picks when asked; "" when no question is expected.
    const char* Chosen;
    // The member's name in the working folder.
    const char* Member;
    // A corpus file holding the member's bytes, or the bytes themselves.
    const char* CorpusContent;
    // Used when CorpusContent is null, so one of the two has to be set.
    const char* Content;
};

// A member in a folder loses that folder: "Чехов/Анюта (koi8-r).txt" arrives as "Анюта
// (koi8-r).txt". A gzip file gives its stored name if it has one, otherwise its own name without
// ".gz". In the gzip file of two members the parts come out joined as one text. A plain member
// beside encrypted ones can still be taken.
const TMemberCase kMemberCases[] = {
    { "archives/100-0.zip", "", "100-0.txt", "gutenberg/pg100-complete-shakespeare-2018.txt", nullptr },
    { "archives/hamlet-bzip2-method.zip", "", "pg27761-hamlet.txt", "gutenberg/pg27761-hamlet.txt", nullptr },
    { "archives/russian-cp866-filenames.zip", "Капитанская дочка.txt", "Капитанская дочка.txt", "russian/kapitanskaya-dochka.cp866.txt", nullptr },
    { "archives/russian-cp866-filenames.zip", "Евгений Онегин.txt", "Евгений Онегин.txt", "russian/evgeniy-onegin.cp1251.txt", nullptr },
    { "archives/russian-utf8-filenames-mixed-methods.zip", "Чехов/Анюта (koi8-r).txt", "Анюта (koi8-r).txt", "russian/anyuta.koi8r.txt", nullptr },
    { "archives/russian-utf8-filenames-mixed-methods.zip", "Пушкин/Борис Годунов.txt", "Борис Годунов.txt", "russian/boris-godunov.utf8.txt", nullptr },
    { "archives/pg84-frankenstein.cp1252.txt.gz", "", "pg84-frankenstein.cp1252.txt", "gutenberg/pg84-frankenstein.cp1252.txt", nullptr },
    { "archives/frankenstein-noname.gz", "", "frankenstein-noname", "gutenberg/pg84-frankenstein.cp1252.txt", nullptr },
    { "archives/geroy-nashego-vremeni.koi8r.txt.gz", "", "Герой нашего времени.koi8r.txt", "russian/geroy-nashego-vremeni.koi8r.txt", nullptr },
    { "archives/anyuta.cp1251.two-members.txt.gz", "", "anyuta.cp1251.two-members.txt", "russian/anyuta.cp1251.txt", nullptr },
    { "archives/rar/test_read_format_rar.rar", "testdir/test.txt", "test.txt", nullptr, "test text document\r\n" },
    // Beside it HTML pages, candidates too.
    { "archives/rar/test_read_format_rar_compress_normal.rar", "testdir/test.txt", "test.txt", nullptr, "test text document\r\n" },
    { "archives/rar/test_read_format_rar_unicode.rar", "表だよ/漢字長いファイル名long-filename-in-漢字.txt", "漢字長いファイル名long-filename-in-漢字.txt", nullptr, "kanji" },
    { "archives/rar/test_read_format_rar4_encrypted.rar", "c.txt", "c.txt", nullptr, "This is from c.txt" },
    { "archives/rar/test_read_format_rar5_stored.rar", "", "helloworld.txt", nullptr, "hello libarchive test suite!\n" },
    // The other ".txt" entry is a hard link, which is no candidate.
    { "archives/rar/test_read_format_rar5_unicode.rar", "", "👋🌎.txt", nullptr, "Hello, world!" },
};

TEST_F(ArchiveTest, TakesTheChosenMemberIntoTheWorkingFolderUnderItsBareName)
{
    for (const TMemberCase& c : kMemberCases) {
        SCOPED_TRACE(std::string(c.Archive) + " " + c.Member);
        // Assigning a fresh value clears the records but keeps the same object, which the scope
        // goes on using.
        Ui = TRecordingImportUi();
        Ui.MemberName = c.Chosen;
        const std::string path = Extract(CorpusPath(c.Archive));
        EXPECT_EQ(path, Sandbox.Library.TempFolder + c.Member);
        // The question must come exactly when the case names a choice; a lone candidate is taken
        // without asking.
        EXPECT_EQ(Ui.MemberChoices.empty(), std::string(c.Chosen).empty());
        EXPECT_FALSE(Ui.Told());
        // The bytes are compared unconverted, as extraction leaves the text's encoding alone.
        const std::string expected = c.CorpusContent != nullptr ? ReadWholeFile(CorpusPath(c.CorpusContent)) : c.Content;
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole books.
        EXPECT_TRUE(ReadWholeFile(path) == expected);
        // Two of the RAR cases both extract "test.txt", so the file is removed before the next
        // case runs.
        std::filesystem::remove(path);
    }
}

TEST_F(ArchiveTest, OffersOnlyTextAndBookMembersInArchiveOrder)
{
    using TNames = std::vector<std::string>;
    // Names come out as UTF-8 whatever the archive stored them in. Encrypted members are offered
    // too; they are refused when one is picked.
    const struct {
        const char* Archive;
        TNames Names;
    } cases[] = {
        { "archives/russian-cp866-filenames.zip", { "Евгений Онегин.txt", "Капитанская дочка.txt" } },
        { "archives/russian-utf8-filenames-mixed-methods.zip", { "Пушкин/Борис Годунов.txt", "Чехов/Анюта (koi8-r).txt", "readme-first.txt" } },
        { "archives/rar/test_read_format_rar.rar", { "test.txt", "testdir/test.txt" } },
        { "archives/rar/test_read_format_rar_unicode.rar", { "表だよ/新しいフォルダ/新規テキスト ドキュメント.txt", "表だよ/漢字長いファイル名long-filename-in-漢字.txt", "abcdefghijklmnopqrsテスト.txt" } },
        { "archives/rar/test_read_format_rar4_encrypted.rar", { "a.txt", "b.txt", "c.txt", "d.txt" } },
        { "archives/rar/test_read_format_rar5_encrypted.rar", { "a.txt", "b.txt", "c.txt", "d.txt" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Archive);
        Ui = TRecordingImportUi();
        // -1 stands for closing the question without a choice. That is no error: nothing is
        // extracted and no message is shown.
        Ui.MemberChoice = -1;
        EXPECT_EQ(Extract(CorpusPath(c.Archive)), "");
        ASSERT_EQ(Ui.MemberChoices.size(), 1u);
        EXPECT_EQ(Ui.MemberChoices[0], c.Names);
        EXPECT_FALSE(Ui.Told());
        EXPECT_TRUE(Sandbox.WorkingFiles().empty());
    }
}

TEST_F(ArchiveTest, ZipOfTwoTextsAndAPictureOffersTheTwoTexts)
{
    // The 8 is the zip method number for deflate.
    const std::string zip = MakeZip({ ZipMember("one.txt", "first", 8), ZipMember("cover.jpg", "\xFF\xD8\xFF"), ZipMember("two.TXT", "second") });
    // The index counts the offered names, not the archive's members. The picture is not offered,
    // so 1 means "two.TXT", whose capital extension is accepted.
    Ui.MemberChoice = 1;
    EXPECT_EQ(Extract(Sandbox.Source("books.zip", zip)), Sandbox.Library.TempFolder + "two.TXT");
    ASSERT_EQ(Ui.MemberChoices.size(), 1u);
    EXPECT_EQ(Ui.MemberChoices[0], (std::vector<std::string> { "one.txt", "two.TXT" }));
}

TEST_F(ArchiveTest, GzipWithoutStoredNameIsNamedAfterTheArchiveWithoutItsLastExtension)
{
    // Null leaves the name out of the gzip header. Only the last extension is dropped, so
    // "story.txt.gz" gives "story.txt".
    const std::string path = Extract(Sandbox.Source("story.txt.gz", Gzip("Once upon a time.\n", nullptr)));
    EXPECT_EQ(path, Sandbox.Library.TempFolder + "story.txt");
    EXPECT_EQ(ReadWholeFile(path), "Once upon a time.\n");
}

TEST_F(ArchiveTest, RefusesWhatItCannotTakeWithAClearMessage)
{
    // An empty choice marks archives refused before a member is asked for. Encryption is judged by
    // member: "b.txt" and "d.txt" fail here, while "c.txt" of the same RAR4 archive is extracted
    // in the first table.
    const struct {
        const char* Archive;
        const char* Chosen;
        const char* Error;
    } cases[] = {
        { "archives/rar/test_read_format_rar4_encrypted.rar", "b.txt", "Archive member is encrypted" },
        { "archives/rar/test_read_format_rar4_encrypted.rar", "d.txt", "Archive member is encrypted" },
        { "archives/rar/test_read_format_rar5_encrypted.rar", "b.txt", "Archive member is encrypted" },
        { "archives/rar/test_rar_multivolume_single_file.part1.rar", "", "Multi-volume archives are not supported" },
        { "archives/rar/test_rar_multivolume_single_file.part2.rar", "", "Multi-volume archives are not supported" },
        { "archives/rar/test_read_format_rar5_multiarchive.part01.rar", "", "Multi-volume archives are not supported" },
        { "archives/rar/test_read_format_rar5_solid.rar", "", "Archive does not contain text files" },
        { "archives/rar/test_read_format_rar5_compressed.rar", "", "Archive does not contain text files" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Archive) + " " + c.Chosen);
        Ui = TRecordingImportUi();
        Ui.MemberName = c.Chosen;
        EXPECT_EQ(Extract(CorpusPath(c.Archive)), "");
        // Comparing the whole list also rules out a second message.
        EXPECT_EQ(Ui.Errors, std::vector<std::string> { c.Error });
        EXPECT_TRUE(Sandbox.WorkingFiles().empty());
    }
}

TEST_F(ArchiveTest, HugelyExpandingRarMemberStreamsToDiskAndItsDamageIsReported)
{
    // The member inflates 176 KB to 241 MB; libarchive finds its checksum wrong at the end.
    EXPECT_EQ(Extract(CorpusPath("archives/rar/test_read_format_rar_ppmd_lzss_conversion.rar")), "");
    ASSERT_EQ(Ui.Errors.size(), 1u);
    EXPECT_EQ(Ui.Errors[0], "Cannot read the archive: File CRC error");
    // The checksum is known only after the last byte, so whatever was written until then has to be
    // removed again.
    EXPECT_TRUE(Sandbox.WorkingFiles().empty());
}

TEST_F(ArchiveTest, OtherExtensionsAreNoArchives)
{
    EXPECT_EQ(Extract(CorpusPath("russian/anyuta.cp1251.txt")), "");
    // The bytes are a proper zip, but the extension decides, so they are not looked into.
    EXPECT_EQ(Extract(Sandbox.Source("books.tar", MakeZip({ ZipMember("a.txt", "a") }))), "");
    // Extraction also needs a folder to write to; an empty path makes it return false without a
    // message.
    std::string noFolder;
    EXPECT_FALSE(ExtractFromArchive(CorpusPath("archives/frankenstein-noname.gz"), noFolder));
    EXPECT_FALSE(Ui.Told());
    EXPECT_TRUE(Sandbox.WorkingFiles().empty());
}

TEST_F(ArchiveTest, ArchiveMemberImportsAsABookAndLeavesNoWorkingFile)
{
    TBookObject* book = Import(CorpusPath("archives/geroy-nashego-vremeni.koi8r.txt.gz"));
    ASSERT_NE(book, nullptr);
    // The member is KOI8-R, but the book is kept in Windows-1251. That is why the expected strings
    // are converted before they are compared.
    EXPECT_EQ(book->CurrentState()->GetValue("Encoding"), "Windows-1251");
    const std::string title = FromUtf8("Герой нашего времени.koi8r.txt", TCodePage::cp1251);
    EXPECT_EQ(book->GeneralInfo()->GetValue("Title"), title);
    EXPECT_EQ(Ui.TypeQuestions, std::vector<std::string> { Sandbox.Library.TempFolder + "Герой нашего времени.koi8r.txt" });
    EXPECT_TRUE(Sandbox.WorkingFiles().empty());
    EXPECT_EQ(Sandbox.Books(), std::vector<std::string> { "Герой нашего времени.koi8r.delf" });

    // The book is opened again from its file, so the checks see what was saved and not the object
    // left in memory.
    TBookObject saved;
    saved.FileName = book->FileName;
    ASSERT_EQ(saved.Open(), 0);
    EXPECT_EQ(saved.Embeds.GetItem(0)->Name, title);
    EXPECT_NE(saved.Body.Text().find(FromUtf8("Максим Максимыч", TCodePage::cp1251)), std::string::npos);
}

TEST_F(ArchiveTest, MemberTypeAnswerDecidesHowTheMemberIsImported)
{
    Ui.MemberName = "Чехов/Анюта (koi8-r).txt";
    // This answer keeps the member's line ends, which show up as break tags in the body below.
    Ui.MemberTypeAnswer = kImportPreformattedText;
    TBookObject* book = Import(CorpusPath("archives/russian-utf8-filenames-mixed-methods.zip"));
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GeneralInfo()->GetValue("Title"), FromUtf8("Анюта (koi8-r).txt", TCodePage::cp1251));
    EXPECT_EQ(book->CurrentState()->GetValue("Encoding"), "Windows-1251");
    TBookObject saved;
    saved.FileName = book->FileName;
    ASSERT_EQ(saved.Open(), 0);
    EXPECT_NE(saved.Body.Text().find("<br>"), std::string::npos);
    EXPECT_NE(saved.Body.Text().find(FromUtf8("Клочков", TCodePage::cp1251)), std::string::npos);
    EXPECT_TRUE(Sandbox.WorkingFiles().empty());
}

TEST_F(ArchiveTest, BookFileInsideAnArchiveIsCopiedIntoTheLibrary)
{
    // This first import only provides a finished book file to pack into the zip.
    TBookObject* first = Import(CorpusPath("archives/rar/test_read_format_rar5_stored.rar"));
    ASSERT_NE(first, nullptr);
    const std::string zip = MakeZip({ ZipMember("shelf/Kept.delf", ReadWholeFile(first->FileName), 8) });
    TBookObject* copy = Import(Sandbox.Source("kept.zip", zip));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FileName, Sandbox.Library.Folder + "Kept.delf");
    // The title is still the one from the first import, not "Kept.delf", so the file was copied
    // and not converted again.
    EXPECT_EQ(copy->GeneralInfo()->GetValue("Title"), "helloworld.txt");
    EXPECT_TRUE(Sandbox.WorkingFiles().empty());
}

TEST_F(ArchiveTest, FailedConversionOfAMemberLeavesNoWorkingFile)
{
    TRecordingJob job;
    // The cancel position stays 0, so the first progress report in this step cancels the job. A
    // text stopped here does give a message, unlike a stopped e-book import.
    job.CancelInStep = "Calculating the text statistics";
    Ui.Job = &job;
    EXPECT_EQ(Import(CorpusPath("archives/anyuta.cp1251.two-members.txt.gz")), nullptr);
    EXPECT_EQ(Ui.Errors, std::vector<std::string> { "Cannot obtain text statistics" });
    EXPECT_TRUE(Sandbox.WorkingFiles().empty());
    EXPECT_TRUE(Sandbox.Books().empty());
}

} // namespace
