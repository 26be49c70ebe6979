// unitSafeFile: crash-safe replacement of a whole file. The new content goes to a temporary file
// in the same folder, which is fsynced and renamed over the old file, and the folder is fsynced:
// a crash or a full disk at any moment leaves either the old file or the new one.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// False on any failure; no temporary file is left behind. The old file is then untouched, except
// when only the final fsync of the folder fails: the new file is already in place (whole), but
// may not survive a power loss, so the save still answers false.
bool SafeWriteFile(const std::string& Path, std::string_view Content);

// Every file operation SafeWriteFile makes, so that a test can fail or stop a save after any one
// of them. Each answers what the system call of the same name answers (-1 and errno on failure).
// The folder is fsynced by Open with O_DIRECTORY, Fsync and Close.
struct TSafeFileOps {
    virtual ~TSafeFileOps() = default;
    virtual int Open(const std::string& Path, int Flags, mode_t Mode);
    virtual ssize_t Write(int Fd, const void* Buffer, size_t Count);
    virtual int Fsync(int Fd);
    virtual int Close(int Fd);
    virtual int Rename(const std::string& From, const std::string& To);
    virtual int Unlink(const std::string& Path);
};

// Makes SafeWriteFile use Ops (not owned; nullptr restores the system calls) and answers the
// previous one (nullptr for the system calls). Not thread-safe: tests set it around the saves they
// watch.
TSafeFileOps* SetSafeFileOps(TSafeFileOps* Ops);
