#include "cli/cliCover.h"

#include "common/unitStreams.h"
#include "render/unitViewerFuncs.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The program's descriptor for the socket it serves on.
constexpr int kServeDescriptor = 3;
// An ended program is waited for this long before it is killed.
constexpr int kEndTimeoutMs = 5000;

// A private folder for one cover page, removed with everything in it.
class TCoverFolder {
public:
    TCoverFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velmora-cover-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            Path = pattern + "/";
    }
    ~TCoverFolder()
    {
        std::error_code ignored;
        if (!Path.empty())
            std::filesystem::remove_all(Path, ignored);
    }
    TCoverFolder(const TCoverFolder&) = delete;
    TCoverFolder& operator=(const TCoverFolder&) = delete;

    std::string Path;
};

// Waits until Fd is readable or TimeoutMs have passed; true when readable.
bool WaitReadable(int Fd, int TimeoutMs)
{
    pollfd wait { Fd, POLLIN, 0 };
    int ready;
    while ((ready = ::poll(&wait, 1, TimeoutMs)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

bool SendAll(int Fd, const std::string& Bytes)
{
    size_t sent = 0;
    while (sent < Bytes.size()) {
        // No SIGPIPE when the program has gone: the send just fails.
        const ssize_t n = ::send(Fd, Bytes.data() + sent, Bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string CoverProgramPath()
{
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed)
        return std::string();
    const std::filesystem::path program = self.parent_path() / "velmora-cover";
    return ::access(program.c_str(), X_OK) == 0 ? program.string() : std::string();
}

TCoverProgram::~TCoverProgram() { Stop(false); }

bool TCoverProgram::Start()
{
    const std::string program = CoverProgramPath();
    int sockets[2];
    if (program.empty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return false;
    const std::string descriptor = std::to_string(kServeDescriptor);
    char* argv[] = { const_cast<char*>(program.c_str()), const_cast<char*>("--serve"),
        const_cast<char*>(descriptor.c_str()), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on the copy, so only the program's end reaches it.
    posix_spawn_file_actions_adddup2(&actions, sockets[1], kServeDescriptor);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sockets[1]);
    if (spawned != 0) {
        ::close(sockets[0]);
        return false;
    }
    FPid = child;
    FSocket = sockets[0];
    return true;
}

bool TCoverProgram::MakeCover(TBookObject& Book, TImage& Target, int TimeoutMs)
{
    if (!Running())
        return false;
    TCoverFolder folder;
    if (folder.Path.empty() || !WriteCoverPageTo(Book, folder.Path))
        return false;
    const std::string picture = folder.Path + "cover.ppm";
    // A job is the page and the picture file, each ended by NUL; the answer is one byte.
    const std::string job = folder.Path + kPageFileName + '\0' + picture + '\0';
    char answer = 0;
    if (!SendAll(FSocket, job) || !WaitReadable(FSocket, TimeoutMs)
        || ::recv(FSocket, &answer, 1, 0) != 1) {
        Stop(true);
        return false;
    }
    if (answer != '1')
        return false;
    TImage cover;
    try {
        if (!cover.LoadFromPpm(ReadFileBytes(picture)))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    Target = std::move(cover);
    return true;
}

void TCoverProgram::Stop(bool Kill)
{
    if (FSocket >= 0)
        ::close(FSocket);
    FSocket = -1;
    if (FPid <= 0)
        return;
    // Called directly: this C library declares pidfd_open without C linkage for C++.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, FPid, 0));
    const bool ended = !Kill && handle >= 0 && WaitReadable(handle, kEndTimeoutMs);
    if (handle >= 0)
        ::close(handle);
    if (!ended)
        ::kill(FPid, SIGKILL);
    int status = 0;
    while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
}
