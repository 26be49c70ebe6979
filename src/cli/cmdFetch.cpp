/*
 * Downloads web addresses from the command line, with a progress line when standard error is a
 * terminal. The fetch command checks its words first, then either hands all addresses to the
 * import or downloads them one after another, where a failed address is reported and counted but
 * does not stop the rest. The download call itself is shared with the import, and gives back a
 * status together with a readable message.
 */
#include "cli/cliDownload.h"

#include "app/unitSettings.h"
#include "cli/cliCommands.h"
#include "net/unitDownloadThread.h"
#include "text/unitImportFromArc.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

// "BOOK.TXT  1234 of 5678 KB" on one line of standard error, at most five times a second.
class TTerminalProgress {
public:
    explicit TTerminalProgress(std::string Name)
        : FName(std::move(Name))
        , FShown(::isatty(STDERR_FILENO) != 0)
    {
    }
    // Ends the progress line, so that later messages start on a line of their own; if nothing was
    // drawn, nothing is written.
    ~TTerminalProgress()
    {
        if (FShown && FDrawn)
            std::fputs("\n", stderr);
    }
    TDownloadProgress Handler()
    {
        if (!FShown)
            return nullptr;
        // The handler keeps a pointer to this object, which therefore has to outlive the download.
        return [this](int64_t Read, int64_t Total, int Stage) {
            const auto now = std::chrono::steady_clock::now();
            // The first call and the finishing one are drawn at once; others are dropped until 200
            // ms have passed since the last drawing.
            if (Stage != dstFinished && FDrawn && now - FLast < std::chrono::milliseconds(200))
                return;
            FLast = now;
            FDrawn = true;
            // A negative Total means the size is unknown. Kilobytes are rounded down, so 2047
            // bytes show as 1 KB, and the fixed widths let each drawing cover the one before.
            if (Total >= 0)
                std::fprintf(stderr, "\r%-30.30s %10lld of %lld KB", FName.c_str(), static_cast<long long>(Read / 1024),
                    static_cast<long long>(Total / 1024));
            else
                std::fprintf(stderr, "\r%-30.30s %10lld KB", FName.c_str(), static_cast<long long>(Read / 1024));
            std::fflush(stderr);
        };
    }

private:
    std::string FName;
    bool FShown;
    bool FDrawn = false;
    std::chrono::steady_clock::time_point FLast;
};

bool IsWebAddress(const std::string& S)
{
    const std::string lower = S.substr(0, 8);
    auto startsWith = [&lower](const char* Prefix) { return lower.rfind(Prefix, 0) == 0; };
    return startsWith("http://") || startsWith("https://") || startsWith("ftp://") || startsWith("file://");
}

} // namespace

int CliDownload(std::string& URL, const std::string& FileName, std::string& Message)
{
    const std::atomic<bool> never { false };
    TDownloadExtras extras;
    int status;
    {
        TTerminalProgress progress(DownloadFileName(URL));
        status = DownloadToFile(URL, FileName, never, progress.Handler(), true, nullptr, &extras);
    }
    // Cleared on success too, since the import passes the same string for each download and must
    // not see an old error.
    Message.clear();
    if (status != dsNoError) {
        Message = Translate(DownloadStatusText(status));
        if (!extras.Detail.empty())
            Message += ": " + extras.Detail;
    }
    return status;
}

bool IsImportAddress(const std::string& S) { return S.size() > 8 && IsWebAddress(S) && S.compare(0, 7, "file://") != 0; }

int RunFetch(TCliContext& Context)
{
    const std::vector<std::string>& Args = Context.Args;
    std::vector<std::string> urls;
    bool import = false;
    for (const std::string& word : Args) {
        if (word == "--import")
            import = true;
        else if (word.compare(0, 2, "--") == 0)
            return Usage("unknown option \"" + word + "\" of fetch");
        else
            urls.push_back(word);
    }
    if (urls.empty())
        return Usage("fetch needs at least one URL");
    if (import) {
        // The copy keeps the other settings of the call, but its words are the addresses alone,
        // because --import is no option of the import.
        TCliContext importContext = Context;
        importContext.Args = urls;
        return RunImport(importContext);
    }
    int failures = 0;
    // Each address is copied, as CliDownload takes it by non-const reference.
    for (std::string url : urls) {
        if (!IsWebAddress(url)) {
            ++failures;
            Fail("\"" + url + "\" is no http, https, ftp or file address");
            continue;
        }
        const std::string name = DownloadFileName(url);
        if (name.empty()) {
            ++failures;
            Fail("no file name can be made from \"" + url + "\"");
            continue;
        }
        std::string message;
        if (CliDownload(url, name, message) != dsNoError) {
            ++failures;
            Fail(url + ": " + message);
            continue;
        }
        std::fprintf(stdout, "%s\n", name.c_str());
        // Flushed per file, so that a program reading the names through a pipe gets each one as
        // soon as its download is done.
        std::fflush(stdout);
    }
    return failures == 0 ? kExitOk : kExitFailure;
}
