/*
 * Fetches an address with libcurl on a worker thread and hands the bytes to a stream or a file.
 * DownloadToFile opens a temporary file and calls DownloadToStream, which starts the worker and
 * loops, passing on the reports and login questions left in a shared TChannel; the callbacks
 * therefore run on the caller's thread. The worker's Run sets up curl, whose write callback checks
 * the answer and stores the blocks. On cancel the caller detaches without waiting for the network,
 * and the worker, kept alive by FSelf, ends by itself. The stream may be released only after
 * Detach or Join.
 */
#include "net/unitDownloadThread.h"

#include "app/unitSettings.h"
#include "common/unitStreams.h"
#include "common/unitStringList.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The ceiling in bytes for one transfer, checked against the announced length and again at each
// block, so it also holds for answers without a length.
std::atomic<int64_t> DownloadSizeLimit { kMaxDownloadSize };

namespace {

std::atomic<int> RunningWorkerCount { 0 };

// libcurl copies out of this buffer; 512 KB blocks keep a fast local transfer cheap.
constexpr long kReceiveBufferSize = 512 * 1024;
constexpr long kConnectTimeoutSeconds = 30;
// A transfer that moves no byte for this long is given up.
constexpr long kStallSeconds = 120;

// curl_global_init has to be done once before the first handle; call_once makes a second Start
// that arrives meanwhile wait for it.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Keeps the slash: "/a/b.zip" gives "/a/" and a bare "b.zip" gives "", so a name can be appended
// as it is.
std::string FolderOf(const std::string& Path)
{
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

std::string NameOf(const std::string& Path)
{
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Overwrites the characters before the string lets them go, so a password leaves no copy behind.
void Wipe(std::string& S)
{
    volatile char* p = S.data();
    for (size_t i = 0; i < S.size(); ++i)
        p[i] = 0;
    S.clear();
}

} // namespace

// The status is the index into the table, so the order of the texts must follow the values of the
// status constants.
std::string DownloadStatusText(int Status)
{
    static const char* const kTexts[] = {
        "No error",
        "Bad header",
        "Authorization required",
        "Access denied",
        "Cannot load",
        "Cannot save",
        "WinInet error",
        "Connection failed",
        "File not found",
        "Server error",
        "Server timeout",
        "Aborted",
    };
    if (Status < 0 || Status >= static_cast<int>(std::size(kTexts)))
        return std::string();
    return kTexts[Status];
}

// WriteBlock calls it for HTTP answers other than 200. 504 is taken out as a timeout before the
// 5xx ranges, so 503 is a server error and 504 is not; codes without a case of their own, such as
// 206, end as a failed connection.
TDownloadStatus StatusOfHttpCode(long Code)
{
    switch (Code) {
    case 401:
    case 407:
        return dsAuthorizationRequired;
    case 403:
        return dsAccessDenied;
    case 400:
    case 402:
    case 404:
    case 410:
        return dsFileNotFound;
    case 408:
    case 504:
        return dsServerTimeout;
    default:
        break;
    }
    if ((Code >= 500 && Code <= 503) || (Code >= 505 && Code <= 599))
        return dsServerError;
    return dsConnectionFailed;
}

// State shared by the worker and the caller. Lock guards the plain fields and Changed announces
// their changes in both directions; the atomics are also read without the lock, on the path taken
// for each block.
struct TDownloadThread::TChannel {
    struct TReport {
        int Stage;
        int64_t Read;
        int64_t Total;
    };
    std::mutex Lock;
    std::condition_variable Changed;
    bool Detached = false;
    // The worker is writing a block into the destination stream.
    bool Writing = false;
    // A report of received blocks waits in Queue.
    std::atomic<bool> ReceivingQueued { false };
    std::atomic<bool> Stop { false };
    std::deque<TReport> Queue;
    // Posted counts the reports queued, Handled those delivered. Delivery is in order, so report
    // number n is done once Handled reaches n.
    uint64_t Posted = 0;
    uint64_t Handled = 0;
    // One login question at a time: the worker sets LoginAsked and waits, the caller fills in the
    // answer and sets LoginAnswered last. LoginGiven is false when the login was declined.
    bool LoginAsked = false;
    bool LoginAnswered = false;
    bool LoginGiven = false;
    bool LoginProxy = false;
    std::string User;
    std::string Password;
};

struct TDownloadThread::TThreadHolder {
    std::thread Thread;
};

TDownloadThread::TDownloadThread()
    : FChannel(std::make_unique<TChannel>())
    , FThread(std::make_unique<TThreadHolder>())
{
}

TDownloadThread::~TDownloadThread()
{
    // The last owner may be the worker itself, after a detach.
    if (FThread->Thread.joinable())
        FThread->Thread.detach();
}

std::shared_ptr<TDownloadThread> TDownloadThread::Start(const std::string& URL, TStream* Dest,
    bool HasProgress, bool Passive, const TStringList* PostData, bool HasLogin)
{
    InitCurlOnce();
    std::shared_ptr<TDownloadThread> worker(new TDownloadThread());
    worker->URL = URL;
    worker->FDest = Dest;
    worker->FHasProgress = HasProgress;
    worker->FHasLogin = HasLogin;
    worker->FPassive = Passive;
    if (PostData != nullptr) {
        worker->FHasPost = true;
        worker->FPostBody = PostData->Text();
    }
    // The worker holds a reference to itself until Execute is over, so a caller that cancels may
    // drop its own. This and the fields above must be set before the thread starts, as it reads
    // them without a lock.
    worker->FSelf = worker;
    // Counted before the start, so a worker that finishes at once cannot take the count below
    // zero.
    ++RunningWorkerCount;
    worker->FThread->Thread = std::thread([raw = worker.get()] { raw->Execute(); });
    return worker;
}

int TDownloadThread::RunningWorkers() { return RunningWorkerCount.load(); }

void TDownloadThread::Execute()
{
    Run();
    // Moving the self reference to a local breaks the cycle and keeps the object and its channel
    // alive to the end of this function, even if the caller lets go as soon as it sees
    // FTerminated.
    std::shared_ptr<TDownloadThread> keep = std::move(FSelf);
    {
        std::lock_guard<std::mutex> lock(FChannel->Lock);
        FTerminated = true;
    }
    FChannel->Changed.notify_all();
    --RunningWorkerCount;
}

bool TDownloadThread::Stopped() const { return FChannel->Stop.load(); }

// False tells the worker to stop. A stage other than receiving is handed over like a call: the
// worker waits until the caller has handled the report or detached.
bool TDownloadThread::Report(int Stage)
{
    if (!FHasProgress)
        return !Stopped();
    // Blocks come faster than a window repaints: one report of them waits in the queue at a
    // time, and the caller reads the latest counts when it takes it (it looks every millisecond);
    // no block takes the lock or wakes the caller while one waits.
    if (Stage == dstReceiving && FChannel->ReceivingQueued.load())
        return !Stopped();
    std::unique_lock<std::mutex> lock(FChannel->Lock);
    if (FChannel->Detached)
        return false;
    TChannel::TReport report { Stage, BytesRead.load(), TotalSize.load() };
    // Queued without a notification or a wait, so the transfer runs on; DeliverReports finds it
    // when its short sleep ends.
    if (Stage == dstReceiving) {
        FChannel->ReceivingQueued = true;
        FChannel->Queue.push_back(report);
        ++FChannel->Posted;
        return true;
    }
    FChannel->Queue.push_back(report);
    const uint64_t mine = ++FChannel->Posted;
    FChannel->Changed.notify_all();
    // Detached is part of the condition because Detach empties the queue, after which Handled
    // would not reach this number.
    FChannel->Changed.wait(lock, [this, mine] { return FChannel->Detached || FChannel->Handled >= mine; });
    return !FChannel->Detached;
}

bool TDownloadThread::AskLogin(bool Proxy, std::string& User, std::string& Password)
{
    std::unique_lock<std::mutex> lock(FChannel->Lock);
    if (FChannel->Detached)
        return false;
    FChannel->LoginAsked = true;
    FChannel->LoginAnswered = false;
    FChannel->LoginProxy = Proxy;
    FChannel->Changed.notify_all();
    FChannel->Changed.wait(lock, [this] { return FChannel->Detached || FChannel->LoginAnswered; });
    FChannel->LoginAsked = false;
    if (FChannel->Detached || !FChannel->LoginGiven)
        return false;
    User = std::move(FChannel->User);
    Password = std::move(FChannel->Password);
    FChannel->User.clear();
    FChannel->Password.clear();
    return true;
}

void TDownloadThread::DeliverReports(const TDownloadProgress& OnProgress, const TDownloadLogin& OnLogin, int TimeoutMs)
{
    std::unique_lock<std::mutex> lock(FChannel->Lock);
    auto deliverAll = [&] {
        while (!FChannel->Queue.empty() && !FChannel->Detached) {
            TChannel::TReport report = FChannel->Queue.front();
            FChannel->Queue.pop_front();
            if (report.Stage == dstReceiving) {
                // The flag falls before the counts are read, so a block that arrives in between
                // can queue a new report and its bytes do not go unreported.
                FChannel->ReceivingQueued = false;
                report.Read = BytesRead.load();
                report.Total = TotalSize.load();
            }
            // The callback runs without the lock: it may process window events or wait for a
            // person, and the worker needs the lock for its next block.
            lock.unlock();
            if (OnProgress)
                OnProgress(report.Read, report.Total, report.Stage);
            lock.lock();
            ++FChannel->Handled;
            FChannel->Changed.notify_all();
        }
        if (FChannel->LoginAsked && !FChannel->LoginAnswered && !FChannel->Detached) {
            const bool proxy = FChannel->LoginProxy;
            const std::string address = URL;
            lock.unlock();
            std::string user, password;
            const bool given = OnLogin && OnLogin(address, proxy, user, password);
            lock.lock();
            FChannel->LoginGiven = given;
            FChannel->User = std::move(user);
            FChannel->Password = std::move(password);
            Wipe(password);
            FChannel->LoginAnswered = true;
            FChannel->Changed.notify_all();
        }
    };
    deliverAll();
    if (TimeoutMs <= 0 || FTerminated)
        return;
    FChannel->Changed.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [this] {
        return FTerminated || !FChannel->Queue.empty() || (FChannel->LoginAsked && !FChannel->LoginAnswered);
    });
    deliverAll();
}

// Once this returns, the worker writes no further block to the destination stream, so the caller
// may destroy the stream.
void TDownloadThread::Detach()
{
    {
        std::unique_lock<std::mutex> lock(FChannel->Lock);
        FChannel->Detached = true;
        // Stop makes curl's progress callback break off a transfer that is waiting for the server;
        // the notification below frees a worker waiting in Report or AskLogin.
        FChannel->Stop = true;
        FChannel->Queue.clear();
        FChannel->Changed.notify_all();
        FChannel->Changed.wait(lock, [this] { return !FChannel->Writing; });
    }
    FChannel->Changed.notify_all();
    if (FThread->Thread.joinable())
        FThread->Thread.detach();
}

void TDownloadThread::Join()
{
    if (FThread->Thread.joinable())
        FThread->Thread.join();
}

// curl takes any return value other than the number of bytes offered as an error and ends the
// transfer; WriteBlock answers 0 for that.
size_t TDownloadThread::WriteCallback(char* Data, size_t Size, size_t Count, void* Self)
{
    return static_cast<TDownloadThread*>(Self)->WriteBlock(Data, Size * Count);
}

int TDownloadThread::ProgressCallback(void* Self, int64_t, int64_t, int64_t, int64_t)
{
    return static_cast<TDownloadThread*>(Self)->Stopped() ? 1 : 0;
}

namespace {

struct TAnswer {
    long Code = -1;
    int64_t Length = -1;
    std::string FinalURL;
};

// The answer as the transfer has it now: HTTP code and length (-1 for other schemes) and the
// address after redirects.
TAnswer ReadAnswer(CURL* Curl)
{
    TAnswer answer;
    const char* scheme = nullptr;
    curl_easy_getinfo(Curl, CURLINFO_SCHEME, &scheme);
    // Only HTTP has a code to judge here. For ftp and file the code and the length stay -1, which
    // WriteBlock accepts as an answer of unknown size.
    const bool http = scheme != nullptr && (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0);
    if (http) {
        long code = 0;
        curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &code);
        answer.Code = code > 0 ? code : -1;
        curl_off_t length = -1;
        if (curl_easy_getinfo(Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            answer.Length = length;
    }
    const char* final = nullptr;
    if (curl_easy_getinfo(Curl, CURLINFO_EFFECTIVE_URL, &final) == CURLE_OK && final != nullptr)
        answer.FinalURL = final;
    return answer;
}

std::string LimitText()
{
    return "The file is larger than " + std::to_string(DownloadSizeLimit.load() / (1024 * 1024))
        + " MB, more than one download may bring.";
}

} // namespace

size_t TDownloadThread::WriteBlock(const char* Data, size_t Size)
{
    CURL* curl = static_cast<CURL*>(FCurl);
    // The first block decides about the whole answer, as headers and redirects are done by then:
    // code, announced length and final address are looked at before a byte is stored.
    if (!FAccepted) {
        const TAnswer answer = ReadAnswer(curl);
        if (answer.Code != 200 && answer.Code != -1) {
            FAcceptFailed = true;
            Status = StatusOfHttpCode(answer.Code);
            return 0;
        }
        if (answer.Length > DownloadSizeLimit.load()) {
            FWriteFailed = true;
            Detail = LimitText();
            return 0;
        }
        TotalSize = answer.Length;
        if (!answer.FinalURL.empty())
            URL = answer.FinalURL;
        FAccepted = true;
        if (!Report(dstReceiving))
            return 0;
    }
    const int64_t count = static_cast<int64_t>(Size);
    {
        std::lock_guard<std::mutex> lock(FChannel->Lock);
        if (FChannel->Detached || FChannel->Stop)
            return 0;
        // With a limit of 1000, 900 bytes read and a block of 200, the sum of 1100 is too much:
        // the block is refused whole and the count stays at 900.
        if (BytesRead.load() + count > DownloadSizeLimit.load()) {
            FWriteFailed = true;
            Detail = LimitText();
            return 0;
        }
        // Detach waits for the end of this write, so the caller's thread never waits on the disk
        // except when it lets the stream go.
        FChannel->Writing = true;
    }
    bool written = true;
    if (FDest != nullptr) {
        // A stream's exception must not pass through curl's C code, so it becomes a flag, a text
        // and a return of 0.
        try {
            FDest->WriteBuffer(Data, count);
        } catch (const std::exception& E) {
            written = false;
            FWriteFailed = true;
            Detail = E.what();
        }
    }
    bool detaching = false;
    {
        std::lock_guard<std::mutex> lock(FChannel->Lock);
        FChannel->Writing = false;
        detaching = FChannel->Detached;
        if (written)
            BytesRead += count;
    }
    // Detach is what waits for Writing to fall, so other blocks need not wake anyone.
    if (detaching)
        FChannel->Changed.notify_all();
    if (!written)
        return 0;
    return Report(dstReceiving) ? Size : 0;
}

void TDownloadThread::Run()
{
    Report(dstStart);
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        Status = dsInternetError;
        return;
    }
    FCurl = curl;
    char errorBuffer[CURL_ERROR_SIZE] = { 0 };
    curl_easy_setopt(curl, CURLOPT_URL, URL.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kDownloadUserAgent);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,file");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // A page's address may send us on only to other web addresses, never to a local file.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Less than 1 byte per second over 120 seconds ends the transfer; a slow but moving one may
    // take as long as it needs.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TDownloadThread::WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TDownloadThread::ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    if (!FPassive)
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    curl_slist* headers = nullptr;
    if (FHasPost) {
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // With the size given, a zero byte in the body does not end it. curl keeps a pointer to
        // the body and no copy, so FPostBody must stay unchanged through the loop.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(FPostBody.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, FPostBody.c_str());
    }

    std::string user, password;
    CURLcode result = CURLE_OK;
    long refusedCode = -1;
    // One pass per attempt: a 401 or 407 asks for a login and goes round again with it, and a
    // wrong password is asked for again until the login is declined or the transfer stopped.
    for (;;) {
        if (!Report(dstConnecting))
            break;
        if (FHasPost && !Report(dstUploading))
            break;
        FAccepted = false;
        FAcceptFailed = false;
        Status = dsNoError;
        errorBuffer[0] = 0;
        result = curl_easy_perform(curl);
        // The direct call has the code and the length checked, so an empty 404 is not taken for a
        // success and an empty 401 still leads to the login.
        if (result == CURLE_OK && !FAccepted && !FAcceptFailed && !FWriteFailed) {
            // An answer without a body never reached the write callback.
            WriteBlock(nullptr, 0);
        }
        refusedCode = -1;
        if (FAcceptFailed) {
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &refusedCode);
        }
        const bool loginWanted = refusedCode == 401 || refusedCode == 407;
        if (!loginWanted || !FHasLogin || Stopped())
            break;
        const bool proxy = refusedCode == 407;
        if (!AskLogin(proxy, user, password))
            break;
        curl_easy_setopt(curl, proxy ? CURLOPT_PROXYUSERNAME : CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, proxy ? CURLOPT_PROXYPASSWORD : CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(curl, proxy ? CURLOPT_PROXYAUTH : CURLOPT_HTTPAUTH,
            static_cast<unsigned long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        // curl holds its own copies of these strings, so they can be erased before the next
        // attempt.
        Wipe(user);
        Wipe(password);
    }
    Wipe(user);
    Wipe(password);

    // The order matters: when a block is refused curl reports a write error, so the flags that
    // tell why come before curl's own result.
    if (FAcceptFailed) {
        // Status holds the code's status already.
    } else if (FWriteFailed) {
        Status = dsCannotSave;
    } else if (Stopped()) {
        Status = dsAborted;
    } else if (result == CURLE_OK && (TotalSize.load() < 0 || BytesRead.load() >= TotalSize.load())) {
        Status = dsNoError;
    } else {
        Status = dsConnectionFailed;
        Detail = errorBuffer[0] != 0 ? errorBuffer : curl_easy_strerror(result);
    }
    Report(dstDisconnecting);
    // The handle refers to the header list, so the list is freed after it.
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    FCurl = nullptr;
    Report(dstFinished);
}

int DownloadToStream(std::string& URL, TStream* Dest, const std::atomic<bool>& Cancel,
    const TDownloadProgress& OnProgress, bool Passive, const TStringList* PostData,
    TDownloadExtras* Extras)
{
    const TDownloadLogin noLogin;
    const TDownloadLogin& login = Extras != nullptr ? Extras->OnLogin : noLogin;
    std::shared_ptr<TDownloadThread> worker = TDownloadThread::Start(URL, Dest,
        static_cast<bool>(OnProgress), Passive, PostData, static_cast<bool>(login));
    if (Extras != nullptr)
        Extras->Detail.clear();
    // Each turn looks at Cancel first. With progress the loop sleeps up to 1 ms between looks,
    // without it up to 50 ms.
    while (!worker->Terminated()) {
        if (Cancel) {
            worker->Detach();
            if (OnProgress)
                OnProgress(worker->BytesRead, worker->TotalSize, dstDisconnecting);
            return dsAborted;
        }
        if (OnProgress) {
            worker->DeliverReports(OnProgress, login, 0);
            if (Cancel)
                continue;
            OnProgress(worker->BytesRead, worker->TotalSize, dstIdle);
            worker->DeliverReports(OnProgress, login, 1);
        } else {
            worker->DeliverReports(OnProgress, login, 50);
        }
    }
    worker->Join();
    int status = worker->Status;
    // A transfer that stops at 600 of 1000 bytes becomes a server timeout below; with an unknown
    // size, -1, the worker's status stands.
    const int64_t total = worker->TotalSize;
    const int64_t read = worker->BytesRead;
    // A transfer that ended short of its announced size was cut off.
    if ((status == dsNoError || status == dsConnectionFailed) && total >= 0 && total > read)
        status = dsServerTimeout;
    URL = worker->URL;
    if (Extras != nullptr)
        Extras->Detail = worker->Detail;
    worker.reset();
    if (OnProgress)
        OnProgress(read, total, dstFinished);
    return status;
}

// The target is touched only by the final rename, so an existing file survives a failed or
// cancelled transfer.
int DownloadToFile(std::string& URL, const std::string& FileName, const std::atomic<bool>& Cancel,
    const TDownloadProgress& OnProgress, bool Passive, const TStringList* PostData,
    TDownloadExtras* Extras)
{
    auto cannotSave = [Extras](const std::string& Why) {
        if (Extras != nullptr)
            Extras->Detail = Why;
        return dsCannotSave;
    };
    const std::string folder = FolderOf(FileName);
    if (NameOf(FileName).empty())
        return cannotSave("No file name.");
    if (!folder.empty() && !ForceDirectories(folder))
        return cannotSave("The folder " + folder + " cannot be created.");
    // Hidden beside the target, so the rename stays on one file system.
    std::string temp = folder + "." + NameOf(FileName) + ".XXXXXX";
    // mkstemp replaces the X's in temp to make a name not yet in use and creates the file for its
    // owner alone, hence the wider mode set afterwards.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return cannotSave(FileName + ": " + std::strerror(errno));
    ::fchmod(fd, 0644);
    ::close(fd);
    int status = dsCannotSave;
    try {
        // The stream lives inside the try block, so it is closed before the rename or the unlink,
        // also when an exception ends it.
        TFileStream stream(temp, TFileStream::fmCreate);
        status = DownloadToStream(URL, &stream, Cancel, OnProgress, Passive, PostData, Extras);
    } catch (const std::exception& E) {
        status = cannotSave(E.what());
    }
    if (status == dsNoError && ::rename(temp.c_str(), FileName.c_str()) != 0)
        status = cannotSave(FileName + ": " + std::strerror(errno));
    if (status != dsNoError)
        ::unlink(temp.c_str());
    return status;
}
