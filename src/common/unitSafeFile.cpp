#include "common/unitSafeFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

TSafeFileOps GSystemOps;
TSafeFileOps* GOps = &GSystemOps;
unsigned GTempCounter = 0;

// Keeps the temporary name within the 255 bytes a folder entry may have.
constexpr size_t kMaxBaseInTempName = 200;
constexpr int kTempNameAttempts = 100;

void SplitPath(const std::string& Path, std::string& Folder, std::string& Base)
{
    const size_t slash = Path.rfind('/');
    if (slash == std::string::npos) {
        Folder = "./";
        Base = Path;
    } else {
        Folder = Path.substr(0, slash + 1);
        Base = Path.substr(slash + 1);
    }
}

// A hidden name that no book or settings file pattern matches, unique within this process and
// against other processes through O_EXCL.
std::string TempName(const std::string& Folder, const std::string& Base)
{
    return Folder + "." + Base.substr(0, kMaxBaseInTempName) + "." + std::to_string(getpid()) + "."
        + std::to_string(++GTempCounter) + ".tmp";
}

// A save killed midway leaves its temporary file, a whole copy of the file; the next save of the
// same file removes those whose process is gone.
void RemoveStaleTemps(const std::string& Folder, const std::string& Base)
{
    const std::string prefix = "." + Base.substr(0, kMaxBaseInTempName) + ".";
    DIR* dir = ::opendir(Folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0
            || name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || !end || *end != '.' || pid == ::getpid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlink((Folder + name).c_str());
    }
    ::closedir(dir);
}

bool WriteAll(TSafeFileOps& Ops, int Fd, std::string_view Content)
{
    size_t done = 0;
    while (done < Content.size()) {
        const ssize_t n = Ops.Write(Fd, Content.data() + done, Content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool SyncFolder(TSafeFileOps& Ops, const std::string& Folder)
{
    const int fd = Ops.Open(Folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool synced = Ops.Fsync(fd) == 0;
    const bool closed = Ops.Close(fd) == 0;
    return synced && closed;
}

} // namespace

int TSafeFileOps::Open(const std::string& Path, int Flags, mode_t Mode)
{
    return ::open(Path.c_str(), Flags, Mode);
}

ssize_t TSafeFileOps::Write(int Fd, const void* Buffer, size_t Count)
{
    return ::write(Fd, Buffer, Count);
}

int TSafeFileOps::Fsync(int Fd) { return ::fsync(Fd); }

int TSafeFileOps::Close(int Fd) { return ::close(Fd); }

int TSafeFileOps::Rename(const std::string& From, const std::string& To)
{
    return std::rename(From.c_str(), To.c_str());
}

int TSafeFileOps::Unlink(const std::string& Path) { return ::unlink(Path.c_str()); }

TSafeFileOps* SetSafeFileOps(TSafeFileOps* Ops)
{
    TSafeFileOps* previous = GOps == &GSystemOps ? nullptr : GOps;
    GOps = Ops ? Ops : &GSystemOps;
    return previous;
}

bool SafeWriteFile(const std::string& Path, std::string_view Content)
{
    TSafeFileOps& ops = *GOps;
    std::string folder, base;
    SplitPath(Path, folder, base);
    if (base.empty())
        return false;

    RemoveStaleTemps(folder, base);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
        temp = TempName(folder, base);
        fd = ops.Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // An fsync that failed once is never retried: the kernel may already have dropped the dirty
    // pages, so a second fsync could succeed over lost data.
    const bool written = WriteAll(ops, fd, Content) && ops.Fsync(fd) == 0;
    const bool closed = ops.Close(fd) == 0;
    if (!written || !closed || ops.Rename(temp, Path) != 0) {
        ops.Unlink(temp);
        return false;
    }
    return SyncFolder(ops, folder);
}
