// unitDownloadThread: one resource (http, https, ftp or file address) fetched into a stream or a
// file by a worker thread over libcurl, while the calling thread waits, reports progress and may
// cancel. Needs no window: the windowed program and velmora-cli both download through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TStream;
class TStringList;

// Status codes of a download; the numbers are those every caller and message table uses.
enum TDownloadStatus : uint8_t {
    dsNoError = 0,
    dsBadHeader = 1,
    dsAuthorizationRequired = 2,
    dsAccessDenied = 3,
    dsCannotLoad = 4,
    dsCannotSave = 5,
    dsInternetError = 6,
    dsConnectionFailed = 7,
    dsFileNotFound = 8,
    dsServerError = 9,
    dsServerTimeout = 10,
    dsAborted = 11,
};

// Stages passed to the progress handler.
enum TDownloadStage : uint8_t {
    dstStart = 0,
    dstConnecting = 1,
    dstReceiving = 2,
    dstUploading = 3,
    dstDisconnecting = 4,
    dstFinished = 5,
    dstIdle = 6,
};

// The untranslated message of a status ("No error" .. "Aborted"); "" for any other code.
std::string DownloadStatusText(int Status);
// The status of an HTTP answer code that is not 200.
TDownloadStatus StatusOfHttpCode(long Code);

constexpr const char* kDownloadUserAgent = "Velmora/4.6";
// More than this many bytes for one file is refused with dsCannotSave.
constexpr int64_t kMaxDownloadSize = int64_t(1) << 30;
// The limit downloads apply; kMaxDownloadSize unless a test lowers it.
extern std::atomic<int64_t> DownloadSizeLimit;
// Redirects followed at most; only to http, https and ftp addresses.
constexpr long kMaxRedirects = 10;

// BytesRead, TotalSize (-1 when not announced), Stage. Always called on the thread that called
// DownloadToStream; it is expected to let that thread's pending events run.
using TDownloadProgress = std::function<void(int64_t BytesRead, int64_t TotalSize, int Stage)>;
// Asked on the caller's thread when the server (Proxy false, HTTP 401) or the proxy (Proxy true,
// HTTP 407) wants a login for URL. True with User and Password filled retries the request on the
// same session; false ends the download with dsAuthorizationRequired. The credentials live only
// for this transfer.
using TDownloadLogin = std::function<bool(const std::string& URL, bool Proxy, std::string& User, std::string& Password)>;

// What a caller may add to a download beyond the common arguments.
struct TDownloadExtras {
    TDownloadLogin OnLogin;
    // Filled with a line that says more than the status: the library's or the file system's
    // reason, or the size limit. Empty on success.
    std::string Detail;
};

// The worker of one transfer. It runs on a thread of its own, talks to the caller only through
// its report channel and never touches what the caller owns once it has been detached: the
// destination stream is written under the channel's lock, and the cancel request is the worker's
// own flag, copied from the caller's by the waiting loop.
class TDownloadThread : public std::enable_shared_from_this<TDownloadThread> {
public:
    struct TChannel;

    // Starts the worker at once. HasProgress false: it reports nothing and never waits for the
    // caller; HasLogin false: a login request ends the transfer.
    static std::shared_ptr<TDownloadThread> Start(const std::string& URL, TStream* Dest,
        bool HasProgress, bool Passive, const TStringList* PostData, bool HasLogin);
    ~TDownloadThread();
    TDownloadThread(const TDownloadThread&) = delete;
    TDownloadThread& operator=(const TDownloadThread&) = delete;

    // Read by the caller only after Terminated() is true.
    std::string URL;
    std::atomic<int64_t> BytesRead { 0 };
    std::atomic<int64_t> TotalSize { -1 };
    std::atomic<int> Status { dsNoError };
    std::string Detail;

    bool Terminated() const { return FTerminated.load(); }
    // Delivers the worker's waiting reports and login requests on the calling thread, then waits
    // at most TimeoutMs for more or for the end.
    void DeliverReports(const TDownloadProgress& OnProgress, const TDownloadLogin& OnLogin, int TimeoutMs);
    // After this the worker calls nothing of the caller's and writes nothing more to the stream;
    // it stops as soon as it can and releases itself.
    void Detach();
    // Waits for the thread's end; only after Terminated().
    void Join();

    // Workers still running anywhere in the process (detached ones included).
    static int RunningWorkers();

private:
    TDownloadThread();
    void Execute();
    void Run();
    // Hands one report to the caller and waits until it was handled (stage 2 reports are merged
    // and not waited for). False once detached.
    bool Report(int Stage);
    bool AskLogin(bool Proxy, std::string& User, std::string& Password);
    size_t WriteBlock(const char* Data, size_t Size);
    bool Stopped() const;

    static size_t WriteCallback(char* Data, size_t Size, size_t Count, void* Self);
    static int ProgressCallback(void* Self, int64_t, int64_t, int64_t, int64_t);

    TStream* FDest = nullptr;
    std::string FPostBody;
    bool FHasPost = false;
    bool FHasProgress = false;
    bool FHasLogin = false;
    bool FPassive = false;
    bool FAccepted = false;
    bool FAcceptFailed = false;
    bool FWriteFailed = false;
    std::atomic<bool> FTerminated { false };
    std::unique_ptr<TChannel> FChannel;
    std::shared_ptr<TDownloadThread> FSelf;
    void* FCurl = nullptr;
    struct TThreadHolder;
    std::unique_ptr<TThreadHolder> FThread;
};

// Fetches URL into Dest (none: counted and dropped) and answers the status. Cancel is watched
// while waiting: once set, the handler gets stage 4 and the call returns dsAborted at once, and
// nothing of this transfer reaches the handler or Dest afterwards. URL is replaced by the address
// after redirects. PostData: none for GET, else its text is sent as a form POST.
int DownloadToStream(std::string& URL, TStream* Dest, const std::atomic<bool>& Cancel,
    const TDownloadProgress& OnProgress, bool Passive, const TStringList* PostData,
    TDownloadExtras* Extras = nullptr);
// The same into FileName: the data goes to a temporary file beside it, which replaces FileName
// only on success, so a failed or cancelled download leaves the old file as it was and no part
// of the new one. dsCannotSave when the file cannot be written.
int DownloadToFile(std::string& URL, const std::string& FileName, const std::atomic<bool>& Cancel,
    const TDownloadProgress& OnProgress, bool Passive, const TStringList* PostData,
    TDownloadExtras* Extras = nullptr);
