// Crash-safe replacement of a file: the order of its operations and what each failure leaves.
#include "CrashModel.h"
#include "TestSupport.h"

#include "common/unitSafeFile.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sets a stand-in for the length of a scope.
class TOpsScope {
public:
    explicit TOpsScope(TSafeFileOps& Ops) { SetSafeFileOps(&Ops); }
    ~TOpsScope() { SetSafeFileOps(nullptr); }
    TOpsScope(const TOpsScope&) = delete;
    TOpsScope& operator=(const TOpsScope&) = delete;
};

// The trace of one complete save. The position in this list is also the FailAt number of the
// failure test: 0 is open, 2 is fsync, 4 is rename. Adding or moving an operation shifts renameAt
// and the fsync limit there.
const std::vector<std::string> kSaveOperations = { "open", "write", "fsync", "close", "rename",
    "open folder", "fsync folder", "close folder" };

} // namespace

TEST(SafeWriteFile, ReplacesOrCreatesTheFileAndLeavesNothingElse)
{
    TTempDir dir;
    const std::string path = dir.File("config.dat");
    ASSERT_TRUE(SafeWriteFile(path, "First=1\r\n"));
    EXPECT_EQ(ReadWholeFile(path), "First=1\r\n");
    // The length is given because a constructor from a plain literal would stop at the zero byte:
    // 10 characters, the zero and 6 more make 17.
    ASSERT_TRUE(SafeWriteFile(path, std::string("Second=2\r\n\0binary", 17)));
    EXPECT_EQ(ReadWholeFile(path), std::string("Second=2\r\n\0binary", 17));
    ASSERT_TRUE(SafeWriteFile(path, ""));
    EXPECT_EQ(ReadWholeFile(path), "");
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string> { "config.dat" });
}

TEST(SafeWriteFile, SyncsTheDataBeforeTheRenameAndTheFolderAfterIt)
{
    TTempDir dir;
    TCrashModelOps ops;
    {
        TOpsScope scope(ops);
        ASSERT_TRUE(SafeWriteFile(dir.File("a.txt"), "text"));
    }
    // Renaming before the data is synced could leave the name on an incomplete file after a crash;
    // without the folder sync the rename itself could be lost.
    EXPECT_EQ(ops.Log, kSaveOperations);
}

TEST(SafeWriteFile, AnyFailedOperationFailsTheSaveWithoutRetryAndLeavesNoTemporaryFile)
{
    const size_t renameAt = 4;
    for (const int error : { EIO, ENOSPC }) {
        for (size_t failAt = 0; failAt < kSaveOperations.size(); ++failAt) {
            SCOPED_TRACE(kSaveOperations[failAt] + " fails with " + std::to_string(error));
            TTempDir dir;
            const std::string path = dir.File("book.delf");
            WriteWholeFile(path, "old content");
            TCrashModelOps ops;
            ops.FailAt = static_cast<int>(failAt);
            ops.FailErrno = error;
            bool saved = true;
            {
                TOpsScope scope(ops);
                saved = SafeWriteFile(path, "new content");
            }
            EXPECT_FALSE(saved);
            // A rename that fails (4) still leaves the old book. From 5 on the new content already
            // stands under the name, yet the save reports failure because the rename may not be
            // durable.
            EXPECT_EQ(ReadWholeFile(path), failAt <= renameAt ? "old content" : "new content");
            EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string> { "book.delf" });
            // A failed fsync is not tried again: a second one could report success over data the
            // kernel has already dropped.
            EXPECT_EQ(std::count(ops.Log.begin(), ops.Log.end(), "fsync"), failAt > 2 ? 1 : 0);
            // Fewer entries than failAt would send the iterator below past the end of the log.
            ASSERT_GE(ops.Log.size(), failAt);
            EXPECT_TRUE(std::equal(ops.Log.begin(),
                ops.Log.begin() + static_cast<ptrdiff_t>(failAt), kSaveOperations.begin()));
            // After the failure only the clean-up runs: closing what is open, removing the
            // temporary file.
            for (size_t i = failAt; i < ops.Log.size(); ++i)
                EXPECT_TRUE(
                    ops.Log[i] == "close" || ops.Log[i] == "close folder" || ops.Log[i] == "unlink")
                    << ops.Log[i];
        }
    }
}

TEST(SafeWriteFile, ShortWritesAreContinued)
{
    TTempDir dir;
    TCrashModelOps ops;
    ops.MaxWrite = 7;
    const std::string content(1000, 'x');
    {
        TOpsScope scope(ops);
        ASSERT_TRUE(SafeWriteFile(dir.File("a.txt"), content));
    }
    EXPECT_EQ(ReadWholeFile(dir.File("a.txt")), content);
    // 142 writes of 7 bytes carry 994 bytes and one more carries the last 6.
    EXPECT_EQ(std::count(ops.Log.begin(), ops.Log.end(), "write"), 143);
}

TEST(SafeWriteFile, FolderThatDoesNotExistFailsTheSave)
{
    TTempDir dir;
    EXPECT_FALSE(SafeWriteFile(dir.File("missing/book.delf"), "x"));
    EXPECT_FALSE(SafeWriteFile(dir.Path(), "x")) << "a path without a file name";
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

TEST(SafeWriteFile, RemovesWhatKilledSavesOfTheSameFileLeftBehind)
{
    TTempDir dir;
    const std::string path = dir.File("book.delf");
    // A process that has ended, so its temporary files belong to nobody.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    // Until it is reaped, the ended child remains a zombie and its process id still exists.
    waitpid(gone, nullptr, 0);
    const std::string stale = ".book.delf." + std::to_string(gone) + ".1.tmp";
    // Process 1 runs as long as the system does, so this temporary file counts as one in use.
    const std::string living = ".book.delf.1.1.tmp";
    const std::string otherFile = ".other.delf." + std::to_string(gone) + ".1.tmp";
    for (const auto& name : { stale, living, otherFile })
        WriteWholeFile(dir.File(name), "half a book");

    ASSERT_TRUE(SafeWriteFile(path, "new"));
    // Only the stale file goes: the others belong to a running process or to a different book.
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string> { living, otherFile, "book.delf" }));
}
