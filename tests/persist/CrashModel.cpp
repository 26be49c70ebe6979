/*
 * Carries out file operations for real and mirrors them in a model of inodes, current names and
 * durable names. Each override asks Admit first, then runs the base operation; new data and name
 * changes stay volatile until Fsync moves them to the durable side. PowerLossOutcomes replays the
 * pending name changes over the durable names. A file that exists beforehand has to go through
 * Track, or Open takes its name for a newly created one.
 */
#include "CrashModel.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

void TCrashModelOps::Track(const std::string& Path)
{
    FInodes.push_back({ ReadWholeFile(Path), ReadWholeFile(Path) });
    FNames[Path] = FDurableNames[Path] = static_cast<int>(FInodes.size()) - 1;
}

std::vector<TCrashModelOps::TOutcome> TCrashModelOps::PowerLossOutcomes(
    const std::string& Path) const
{
    std::vector<TOutcome> outcomes;
    // Starts from the names of the last folder fsync and applies one more change per pass, so n
    // pending changes give n + 1 outcomes.
    std::map<std::string, int> names = FDurableNames;
    for (size_t applied = 0;; ++applied) {
        TOutcome outcome;
        const auto it = names.find(Path);
        if (it != names.end()) {
            const TInode& inode = FInodes[static_cast<size_t>(it->second)];
            outcome.Exists = true;
            outcome.Certain = inode.Current == inode.Synced;
            outcome.Content = inode.Synced;
        }
        outcomes.push_back(outcome);
        if (applied == FPending.size())
            break;
        const TEntryChange& change = FPending[applied];
        // Only a rename fills in Removed; it is empty for a create or an unlink.
        if (!change.Removed.empty())
            names.erase(change.Removed);
        if (change.Inode < 0)
            names.erase(change.Name);
        else
            names[change.Name] = change.Inode;
    }
    return outcomes;
}

void TCrashModelOps::CloseLeftovers()
{
    // Calls the system directly, since Admit would refuse these closes after a stop and the
    // descriptors would leak.
    for (const auto& [fd, inode] : FFds)
        ::close(fd);
    FFds.clear();
}

bool TCrashModelOps::Admit()
{
    // Counts refused calls too. With StopAfter = 3, calls 0, 1 and 2 pass and call 3 is the first
    // refused.
    const int call = Calls++;
    if ((StopAfter >= 0 && call >= StopAfter) || call == FailAt) {
        errno = call == FailAt ? FailErrno : EIO;
        return false;
    }
    return true;
}

int TCrashModelOps::Open(const std::string& Path, int Flags, mode_t Mode)
{
    if (!Admit())
        return -1;
    const int fd = TSafeFileOps::Open(Path, Flags, Mode);
    if (fd < 0)
        return fd;
    if (Flags & O_DIRECTORY) {
        Log.push_back("open folder");
        // The -1 is how Fsync and Close later recognize a folder.
        FFds[fd] = -1;
        return fd;
    }
    Log.push_back("open");
    if (!FNames.count(Path)) {
        FInodes.push_back({});
        FNames[Path] = static_cast<int>(FInodes.size()) - 1;
        FPending.push_back({ Path, FNames[Path], {} });
    } else if (Flags & O_TRUNC) {
        // Only Current is emptied; Synced keeps the old data, so the file is uncertain until its
        // next fsync.
        FInodes[static_cast<size_t>(FNames[Path])].Current.clear();
    }
    FFds[fd] = FNames[Path];
    return fd;
}

ssize_t TCrashModelOps::Write(int Fd, const void* Buffer, size_t Count)
{
    if (!Admit())
        return -1;
    // A short write is a success with a smaller count: with MaxWrite 4, a request for 10 bytes
    // moves 4 and the caller has to continue.
    const ssize_t n = TSafeFileOps::Write(Fd, Buffer, MaxWrite ? std::min(Count, MaxWrite) : Count);
    if (n > 0) {
        Log.push_back("write");
        FInodes[static_cast<size_t>(FFds.at(Fd))].Current.append(
            static_cast<const char*>(Buffer), static_cast<size_t>(n));
    }
    return n;
}

int TCrashModelOps::Fsync(int Fd)
{
    if (!Admit())
        return -1;
    const int rc = TSafeFileOps::Fsync(Fd);
    if (rc != 0)
        return rc;
    const int inode = FFds.at(Fd);
    if (inode < 0) {
        Log.push_back("fsync folder");
        // The model treats all names as living in one folder, so any folder fsync makes every one
        // of them durable.
        FDurableNames = FNames;
        FPending.clear();
    } else {
        Log.push_back("fsync");
        FInodes[static_cast<size_t>(inode)].Synced = FInodes[static_cast<size_t>(inode)].Current;
    }
    return rc;
}

int TCrashModelOps::Close(int Fd)
{
    if (!Admit())
        return -1;
    const int rc = TSafeFileOps::Close(Fd);
    Log.push_back(FFds.at(Fd) < 0 ? "close folder" : "close");
    FFds.erase(Fd);
    return rc;
}

int TCrashModelOps::Rename(const std::string& From, const std::string& To)
{
    if (!Admit())
        return -1;
    const int rc = TSafeFileOps::Rename(From, To);
    if (rc != 0)
        return rc;
    Log.push_back("rename");
    const int inode = FNames.at(From);
    // The inode that To referred to stays in FInodes, because FDurableNames may still point at it.
    FNames.erase(From);
    FNames[To] = inode;
    FPending.push_back({ To, inode, From });
    return rc;
}

int TCrashModelOps::Unlink(const std::string& Path)
{
    if (!Admit())
        return -1;
    const int rc = TSafeFileOps::Unlink(Path);
    if (rc != 0)
        return rc;
    Log.push_back("unlink");
    FNames.erase(Path);
    FPending.push_back({ Path, -1, {} });
    return rc;
}
