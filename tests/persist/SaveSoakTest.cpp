// A soak of the crash-safe saves: a child process saves a book over and over and is killed with
// SIGKILL at random moments inside a save, a thousand times; after every kill the book must open
// and hold the reading position of the last finished save or of the one that was under way.
#include "BookTestSupport.h"
#include "TestSupport.h"

#include "common/unitSafeFile.h"
#include "persist/unitBookObject.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum TMessageKind : int32_t { kSaveStarted = 1, kSaveFinished = 2, kOperation = 3 };

struct TMessage {
    int32_t Kind;
    int32_t Value;
};

void Send(int Fd, TMessageKind Kind, int32_t Value)
{
    const TMessage message { Kind, Value };
    // Eight bytes to a pipe arrive whole or not at all.
    if (::write(Fd, &message, sizeof message) != sizeof message)
        _exit(5);
}

// Tells the parent about every file operation before it runs, so that the parent can aim its kill.
struct TReportingOps : TSafeFileOps {
    int Fd = -1;
    int Open(const std::string& Path, int Flags, mode_t Mode) override
    {
        Send(Fd, kOperation, 0);
        return TSafeFileOps::Open(Path, Flags, Mode);
    }
    ssize_t Write(int F, const void* Buffer, size_t Count) override
    {
        Send(Fd, kOperation, 0);
        return TSafeFileOps::Write(F, Buffer, Count);
    }
    int Fsync(int F) override
    {
        Send(Fd, kOperation, 0);
        return TSafeFileOps::Fsync(F);
    }
    int Close(int F) override
    {
        Send(Fd, kOperation, 0);
        return TSafeFileOps::Close(F);
    }
    int Rename(const std::string& From, const std::string& To) override
    {
        Send(Fd, kOperation, 0);
        return TSafeFileOps::Rename(From, To);
    }
};

// The child: saves the position again and again, mostly with SaveInfo, every fifth time the whole
// book with Save. Never returns.
[[noreturn]] void SaveForever(const std::string& Path, int Fd)
{
    TBookObject book;
    book.FileName = Path;
    if (book.Open() != 0)
        _exit(3);
    int32_t position = book.CurrentState()->GetInt("Current Paragraph");
    Send(Fd, kSaveFinished, position);
    TReportingOps ops;
    ops.Fd = Fd;
    SetSafeFileOps(&ops);
    for (;;) {
        ++position;
        book.CurrentState()->SetInt("Current Paragraph", position);
        book.CurrentState()->SetInt("Current Page", position % 3 + 1);
        Send(Fd, kSaveStarted, position);
        if (!(position % 5 == 0 ? book.Save() : book.SaveInfo()))
            _exit(4);
        Send(Fd, kSaveFinished, position);
    }
}

bool ReadMessage(int Fd, TMessage& Message)
{
    return ::read(Fd, &Message, sizeof Message) == sizeof Message;
}

} // namespace

TEST(SaveSoak, ThousandKillsInsideSavesLoseNeitherTheBookNorItsPosition)
{
    constexpr int kKills = 1000;
    TTempDir dir;
    const std::string path = dir.File("soak.delf");
    {
        TBookObject book;
        FillSmallBook(book);
        book.CurrentState()->SetInt("Current Paragraph", 0);
        book.FileName = path;
        ASSERT_TRUE(book.Save());
    }
    std::mt19937 random(std::random_device {}());
    // About three saves' worth of operations: the kill lands in the first, second or third save.
    std::uniform_int_distribution<int> operationToKillAt(1, 30);
    int unreadable = 0, lost = 0, insideSave = 0, exitedEarly = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            SaveForever(path, pipeFds[1]);
        }
        ::close(pipeFds[1]);

        const int target = operationToKillAt(random);
        int operations = 0;
        int32_t lastFinished = -1, lastStarted = -1;
        TMessage message {};
        auto account = [&](const TMessage& M) {
            if (M.Kind == kOperation)
                ++operations;
            else if (M.Kind == kSaveStarted)
                lastStarted = M.Value;
            else
                lastFinished = M.Value;
        };
        while (operations < target && ReadMessage(pipeFds[0], message))
            account(message);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        while (ReadMessage(pipeFds[0], message))
            account(message);
        ::close(pipeFds[0]);
        if (!WIFSIGNALED(status)) {
            ++exitedEarly;
            continue;
        }
        if (lastStarted > lastFinished)
            ++insideSave;

        TBookObject book;
        book.FileName = path;
        if (book.Open() != 0) {
            ++unreadable;
            continue;
        }
        const int position = book.CurrentState()->GetInt("Current Paragraph");
        if (position != lastFinished && position != lastStarted)
            ++lost;
        TBookObject infoOnly;
        infoOnly.FileName = path;
        if (!infoOnly.Info.LoadFromBookFile()
            || infoOnly.CurrentState()->GetInt("Current Paragraph") != position)
            ++unreadable;
    }
    EXPECT_EQ(exitedEarly, 0);
    EXPECT_EQ(unreadable, 0);
    EXPECT_EQ(lost, 0);
    // Most kills must really land inside a save, or the soak proves little.
    EXPECT_GT(insideSave, kKills / 2);
    RecordProperty("KillsInsideASave", insideSave);
    // A killed save leaves its temporary file behind; it never takes the book's name.
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename() != "soak.delf")
            ++leftovers;
    std::printf("%d kills, %d inside a save, %d books unreadable, %d positions lost, %d temporary "
                "files left\n",
        kKills, insideSave, unreadable, lost, leftovers);
}
