/*
 * Unpacks small gzip files, built in memory by `Gzip`, into a "work/" folder under a fresh
 * temporary directory. `Gunzip` picks the output name itself and hands back the full path in
 * `target`, so the tests check the name, the content and the error together. The folder is passed
 * with its closing slash, since the member name is simply added to it.
 */
#include "common/unitGzip.h"

#include "TestSupport.h"
#include "common/ArchiveBuilder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(Gunzip, NamesTheMemberAfterItsHeaderElseAfterTheArchive)
{
    // Both kinds of slash end a folder part, so no stored path can choose a folder. A stored name
    // of ".." is dropped, and the archive's own name without ".gz" takes its place. With several
    // members the first name wins and the contents are joined.
    const struct {
        const char* Name;
        const char* Archive;
        std::string Bytes;
        const char* Member;
        const char* Content;
    } cases[] = {
        { "stored name", "a.gz", Gzip("text\n", "inner.txt"), "inner.txt", "text\n" },
        { "stored name without its folders", "a.gz", Gzip("text\n", "dir/sub\\inner.txt"),
            "inner.txt", "text\n" },
        { "no stored name", "story.txt.gz", Gzip("text\n", nullptr), "story.txt", "text\n" },
        { "unusable stored name", "story.txt.gz", Gzip("text\n", ".."), "story.txt", "text\n" },
        { "members back to back", "a.gz", Gzip("one\n", "both.txt") + Gzip("two\n", "ignored.txt"),
            "both.txt", "one\ntwo\n" },
        { "trailing bytes", "a.gz", Gzip("one\n", "one.txt") + "junk", "one.txt", "one\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        WriteWholeFile(dir.File(c.Archive), c.Bytes);
        std::string target;
        // "work/" does not exist yet; the call has to create it.
        ASSERT_EQ(Gunzip(dir.File(c.Archive), dir.File("work/"), 100, target), TGzipError::Ok);
        EXPECT_EQ(target, dir.File("work/") + c.Member);
        EXPECT_EQ(ReadWholeFile(target), c.Content);
    }
}

TEST(Gunzip, AnswersANamedErrorForEachFailureAndLeavesNothingBehind)
{
    const std::string whole = Gzip("a line of text\n", "inner.txt");
    // The trailer takes 8 bytes, so cutting 12 also removes the last 4 of the deflate data. The
    // text is 15 bytes long and the limit 10. An archive called ".gz" without a stored name leaves
    // nothing to name the output after.
    const struct {
        const char* Name;
        const char* Archive;
        std::string Bytes;
        int64_t Limit;
        TGzipError Error;
    } cases[] = {
        { "no gzip", "a.gz", "not a gzip file", 100, TGzipError::DataError },
        { "cut short", "a.gz", whole.substr(0, whole.size() - 12), 100, TGzipError::Truncated },
        { "beyond the limit", "a.gz", whole, 10, TGzipError::TooLarge },
        { "no name at all", ".gz", Gzip("text\n", nullptr), 100, TGzipError::BadMemberName },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        WriteWholeFile(dir.File(c.Archive), c.Bytes);
        std::string target;
        EXPECT_EQ(Gunzip(dir.File(c.Archive), dir.File("work/"), c.Limit, target), c.Error);
        // Whether the folder was created before the failure is left open, but it must hold no
        // file. The test for existence comes first so that a missing folder is not listed.
        EXPECT_TRUE(
            !std::filesystem::exists(dir.File("work")) || FilesIn(dir.File("work/")).empty());
    }
}

TEST(Gunzip, MissingFileAndUnwritableFolderAreTheirOwnErrors)
{
    TTempDir dir;
    std::string target;
    EXPECT_EQ(
        Gunzip(dir.File("missing.gz"), dir.File("work/"), 100, target), TGzipError::FileError);
    WriteWholeFile(dir.File("a.gz"), Gzip("text\n", "inner.txt"));
    // A plain file stands where the folder should be, so the output cannot be created below it.
    WriteWholeFile(dir.File("file"), "");
    EXPECT_EQ(Gunzip(dir.File("a.gz"), dir.File("file/"), 100, target), TGzipError::CannotWrite);
}

// The values of zlib's family are the codes the person is shown.
TEST(Gunzip, ZlibFamilyKeepsZlibsCodes)
{
    // Renumbering the enumeration would change what is displayed, so each value is tied to its
    // zlib constant.
    EXPECT_EQ(static_cast<int>(TGzipError::FileError), Z_ERRNO);
    EXPECT_EQ(static_cast<int>(TGzipError::StreamError), Z_STREAM_ERROR);
    EXPECT_EQ(static_cast<int>(TGzipError::DataError), Z_DATA_ERROR);
    EXPECT_EQ(static_cast<int>(TGzipError::MemoryError), Z_MEM_ERROR);
    EXPECT_EQ(static_cast<int>(TGzipError::Truncated), Z_BUF_ERROR);
}

} // namespace
