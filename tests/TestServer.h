// The tests' own web server (tests/net/download_server.py) on 127.0.0.1: started by the test that
// needs it, on a free port, and stopped when the object goes. Header-only, so that the core tests
// and the window tests share it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

class TTestServer {
public:
    // Extra: "--tls CERT KEY", "--root DIR". Port() is 0 when the server did not start.
    explicit TTestServer(const std::vector<std::string>& Extra = {})
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        const std::string script = std::string(VELMORA_SOURCE_DIR) + "/tests/net/download_server.py";
        std::vector<std::string> words { "python3", script };
        words.insert(words.end(), Extra.begin(), Extra.end());
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (std::string& w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            ::execvp("python3", argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        pollfd wait { out[0], POLLIN, 0 };
        while (FPid > 0 && line.find('\n') == std::string::npos && ::poll(&wait, 1, 20000) > 0) {
            char buffer[64];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, static_cast<size_t>(n));
        }
        ::close(out[0]);
        FPort = std::atoi(line.c_str());
    }
    ~TTestServer()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            int status = 0;
            ::waitpid(FPid, &status, 0);
        }
    }
    TTestServer(const TTestServer&) = delete;
    TTestServer& operator=(const TTestServer&) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:PORT" + Path (or https with Tls).
    std::string Url(const std::string& Path, bool Tls = false) const
    {
        return std::string(Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort) + Path;
    }

private:
    pid_t FPid = -1;
    int FPort = 0;
};

// Writes a self-signed certificate for 127.0.0.1 and its key into Folder (cert.pem, key.pem);
// false when openssl failed.
inline bool MakeSelfSignedCertificate(const std::string& Folder)
{
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -keyout '" + Folder + "key.pem' -out '" + Folder + "cert.pem' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}
