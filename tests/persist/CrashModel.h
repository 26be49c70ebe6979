// A stand-in for the file operations of SafeWriteFile that performs them for real and also keeps
// a model of what a disk would still hold after a power loss: file data survives only up to its
// last fsync, and a change of folder entries (create, rename, unlink) only once the folder is
// fsynced -- or, for the changes since then, any prefix of them, since a journal may have committed
// some of them on its own.
#pragma once

#include "common/unitSafeFile.h"

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TCrashModelOps : public TSafeFileOps {
public:
    // Only the first StopAfter operations happen; every later one does nothing and fails, as if
    // the process had been killed or the power had failed right there. -1 never stops.
    int StopAfter = -1;
    // The operation with this number (from 0) fails with FailErrno and does nothing; the ones
    // after it run normally. -1 fails none.
    int FailAt = -1;
    int FailErrno = EIO;
    // Writes move at most this many bytes per call; 0 moves all.
    size_t MaxWrite = 0;
    // Calls made, whether they happened or not.
    int Calls = 0;
    // The operations that happened: "open", "write", "fsync", "close", "rename", "unlink",
    // "open folder", "fsync folder", "close folder".
    std::vector<std::string> Log;

    // Registers a file that exists before the save, as durable with its present content.
    void Track(const std::string& Path);

    struct TOutcome {
        bool Exists = false;
        // False when the data of the file was not all fsynced: it could then hold anything.
        bool Certain = true;
        std::string Content;
    };
    // Every state Path could be found in after a power loss at this moment.
    std::vector<TOutcome> PowerLossOutcomes(const std::string& Path) const;
    // Closes what a stopped save left open, as the kernel does when a process ends.
    void CloseLeftovers();

    int Open(const std::string& Path, int Flags, mode_t Mode) override;
    ssize_t Write(int Fd, const void* Buffer, size_t Count) override;
    int Fsync(int Fd) override;
    int Close(int Fd) override;
    int Rename(const std::string& From, const std::string& To) override;
    int Unlink(const std::string& Path) override;

private:
    struct TInode {
        std::string Current, Synced;
    };
    // One change of folder entries, applied as a whole (a rename removes one name and sets
    // another).
    struct TEntryChange {
        std::string Name;
        // The inode the name then refers to; -1 removes the name.
        int Inode;
        std::string Removed;
    };
    // False when the call must not happen (stopped, or the failure to inject); errno is set.
    bool Admit();
    std::vector<TInode> FInodes;
    std::map<std::string, int> FNames, FDurableNames;
    std::vector<TEntryChange> FPending;
    // Open descriptors: the inode, or -1 for a folder.
    std::map<int, int> FFds;
};
