// The download worker against the tests' own server: every kind of answer gives its status, the
// progress reaches the caller's thread, cancelling detaches at once, and a failed file download
// leaves the old file as it was.
#include "TestServer.h"
#include "TestSupport.h"

#include "common/unitStreams.h"
#include "common/unitStringList.h"
#include "net/unitDownloadThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// One row of the table: the path asked for, the status the download has to return and the size its
// stream has to have afterwards.
struct TAnswerCase {
    const char* Name;
    const char* Path;
    int Status;
    // Bytes that reach the stream; -1 when not checked.
    int64_t Bytes;
};

// Rows with a failing status mostly expect 0 bytes, so the body of an error answer must not reach
// the caller's stream. The cut answer differs: its 1024 bytes had already been delivered when the
// connection broke off, and they stay.
const TAnswerCase kAnswerCases[] = {
    { "200 with a length", "/ok", dsNoError, 1500 },
    { "200 without a length, read to the end", "/nolength", dsNoError, 1500 },
    { "206 partial content", "/partial", dsConnectionFailed, 0 },
    { "304 not modified", "/notmodified", dsConnectionFailed, 0 },
    { "400 bad request", "/code/400", dsFileNotFound, 0 },
    { "401 without a login", "/auth", dsAuthorizationRequired, 0 },
    { "403 forbidden", "/code/403", dsAccessDenied, 0 },
    { "404 not found", "/code/404", dsFileNotFound, 0 },
    { "407 proxy login", "/code/407", dsAuthorizationRequired, 0 },
    { "408 request timeout", "/code/408", dsServerTimeout, 0 },
    { "410 gone", "/code/410", dsFileNotFound, 0 },
    { "500 internal error", "/code/500", dsServerError, 0 },
    { "503 unavailable", "/code/503", dsServerError, 0 },
    { "504 gateway timeout", "/code/504", dsServerTimeout, 0 },
    { "505 version not supported", "/code/505", dsServerError, 0 },
    { "418, a code of no class of its own", "/code/418", dsConnectionFailed, 0 },
    { "a redirect chain to a mirror", "/redirect/chain", dsNoError, 1500 },
    { "a redirect to a local file", "/redirect/file", dsConnectionFailed, 0 },
    { "10 redirects are followed", "/hops/10", dsNoError, 1500 },
    { "11 redirects are too many", "/hops/11", dsConnectionFailed, 0 },
    { "cut after 1024 of 1500 bytes", "/cut", dsServerTimeout, 1024 },
    { "2 GB announced, over the limit", "/huge", dsCannotSave, 0 },
};

// Everything the progress handler saw, and on which thread.
struct TProgressLog {
    std::vector<int> Stages;
    // -1 is a real total, given when the length is unknown, so the start value has to be another
    // number to show that no call came.
    int64_t LastTotal = -2;
    int64_t LastRead = -1;
    bool OtherThread = false;
    // Taken when the log is built, so the log must be created on the thread that starts the
    // download.
    std::thread::id Caller = std::this_thread::get_id();

    // The returned handler keeps a pointer to this log, so the log must stay in place until the
    // download has returned.
    TDownloadProgress Handler()
    {
        return [this](int64_t Read, int64_t Total, int Stage) {
            // Idle calls are left out of the list so that checks on the first, last and counted
            // stages do not depend on them. Their byte counts are still taken.
            if (Stage != dstIdle)
                Stages.push_back(Stage);
            LastRead = Read;
            LastTotal = Total;
            // The flag sticks: one call from a foreign thread is enough, and later calls from the
            // right one cannot clear it.
            OtherThread = OtherThread || std::this_thread::get_id() != Caller;
        };
    }
};

// Polls up to 500 times with 10 ms between, about 5 seconds in all. The count is read once more at
// the end, so a worker that finishes during the last sleep still counts as gone.
bool WaitForNoWorkers()
{
    for (int i = 0; i < 500 && TDownloadThread::RunningWorkers() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TDownloadThread::RunningWorkers() == 0;
}

class DownloadThreadTest : public ::testing::Test {
protected:
    TTestServer Server;
    TTempDir Dir;
    // Nothing sets this back to false, so a cancelled download has to be the last one in its test.
    // The next test gets a new fixture and with it a new flag.
    std::atomic<bool> Cancel { false };
};

TEST_F(DownloadThreadTest, EveryAnswerOfTheServerGivesItsStatus)
{
    ASSERT_NE(Server.Port(), 0);
    for (const auto& c : kAnswerCases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream stream;
        TProgressLog log;
        // The download takes the address by reference and replaces it after redirects, so a row
        // needs its own string.
        std::string url = Server.Url(c.Path);
        EXPECT_EQ(DownloadToStream(url, &stream, Cancel, log.Handler(), true, nullptr), c.Status);
        EXPECT_EQ(stream.Size(), c.Bytes);
        EXPECT_FALSE(log.OtherThread);
        // Must stop here on an empty list, because front() and back() have no defined result on
        // one.
        ASSERT_FALSE(log.Stages.empty());
        EXPECT_EQ(log.Stages.front(), dstStart);
        // Failed downloads end with dstFinished too; a cancelled one ends with dstDisconnecting
        // instead.
        EXPECT_EQ(log.Stages.back(), dstFinished);
    }
}

TEST(DownloadStatus, StatusesHaveTheirMessages)
{
    EXPECT_EQ(DownloadStatusText(dsNoError), "No error");
    EXPECT_EQ(DownloadStatusText(dsServerTimeout), "Server timeout");
    EXPECT_EQ(DownloadStatusText(dsAborted), "Aborted");
    EXPECT_EQ(DownloadStatusText(12), "");
    EXPECT_EQ(DownloadStatusText(-1), "");
}

TEST_F(DownloadThreadTest, AddressAfterRedirectsAndTheAgentAreReported)
{
    ASSERT_NE(Server.Port(), 0);
    std::string url = Server.Url("/redirect/chain");
    // Without a stream the body is dropped, yet the status is the same as for a stored one.
    EXPECT_EQ(DownloadToStream(url, nullptr, Cancel, nullptr, true, nullptr), dsNoError);
    EXPECT_EQ(url, Server.Url("/mirror/book.txt"));

    TMemoryStream agent;
    url = Server.Url("/agent");
    EXPECT_EQ(DownloadToStream(url, &agent, Cancel, nullptr, true, nullptr), dsNoError);
    EXPECT_EQ(agent.Data(), "Velmora/4.6");
}

TEST_F(DownloadThreadTest, LengthsBeyond32BitsAreCounted)
{
    ASSERT_NE(Server.Port(), 0);
    // The cast comes before the shift because 4 << 30 does not fit a 32-bit int. The limit is
    // shared by the whole process, so the old value is kept and put back at the end.
    const int64_t saved = DownloadSizeLimit.exchange(int64_t(4) << 30);
    TProgressLog log;
    std::string url = Server.Url("/huge");
    // The body ends after 1500 of the announced bytes.
    EXPECT_EQ(DownloadToStream(url, nullptr, Cancel, log.Handler(), true, nullptr), dsServerTimeout);
    // 2147483748, just above 2147483647, the largest signed 32-bit number; a narrower counter
    // would show a wrong total here.
    EXPECT_EQ(log.LastTotal, int64_t(2) * 1024 * 1024 * 1024 + 100);
    EXPECT_EQ(log.LastRead, 1500);
    DownloadSizeLimit = saved;
}

TEST_F(DownloadThreadTest, ABodyBeyondTheLimitIsNotSaved)
{
    ASSERT_NE(Server.Port(), 0);
    const int64_t saved = DownloadSizeLimit.exchange(1000);
    TDownloadExtras extras;
    // Both bodies have 1500 bytes against a limit of 1000. The first answer announces its length,
    // while the second can be found too long only as its bytes arrive.
    for (const char* path : { "/ok", "/nolength" }) {
        SCOPED_TRACE(path);
        std::string url = Server.Url(path);
        EXPECT_EQ(DownloadToFile(url, Dir.File("book.txt"), Cancel, nullptr, true, nullptr, &extras), dsCannotSave);
        EXPECT_NE(extras.Detail.find("larger than"), std::string::npos);
        // Neither the target nor a partly written helper file may stay behind.
        EXPECT_TRUE(FilesIn(Dir.Path()).empty());
    }
    DownloadSizeLimit = saved;
}

TEST_F(DownloadThreadTest, LoginIsAskedAndTheRequestRetriedFromConnecting)
{
    ASSERT_NE(Server.Port(), 0);
    int asked = 0;
    TDownloadExtras extras;
    // Returning false ends the asking, and the server's refusal then becomes the result of the
    // download.
    extras.OnLogin = [&asked](const std::string&, bool Proxy, std::string& User, std::string& Password) {
        EXPECT_FALSE(Proxy);
        ++asked;
        // A wrong password first: the user may try again as often as they like.
        User = "reader";
        Password = asked == 1 ? "wrong" : "s3cret";
        return asked <= 2;
    };
    TMemoryStream stream;
    TProgressLog log;
    std::string url = Server.Url("/auth");
    EXPECT_EQ(DownloadToStream(url, &stream, Cancel, log.Handler(), true, nullptr, &extras), dsNoError);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(stream.Size(), 1500);
    // Three connections for two questions: one without a login, one with the wrong password and
    // one with the right one.
    EXPECT_EQ(std::count(log.Stages.begin(), log.Stages.end(), int(dstConnecting)), 3);

    // The next question makes this 11, so the handler declines at once. The status also shows that
    // the login accepted before is not reused.
    asked = 10;
    url = Server.Url("/auth");
    EXPECT_EQ(DownloadToStream(url, nullptr, Cancel, log.Handler(), true, nullptr, &extras), dsAuthorizationRequired);

    // Digest logins too; the password never crosses the wire.
    asked = 1;
    TMemoryStream digest;
    url = Server.Url("/digest");
    EXPECT_EQ(DownloadToStream(url, &digest, Cancel, log.Handler(), true, nullptr, &extras), dsNoError);
    // The count began at 1, so a single question, answered with the right password, brings it to
    // 2.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(digest.Size(), 1500);
}

TEST_F(DownloadThreadTest, PostSendsTheLinesAsAForm)
{
    ASSERT_NE(Server.Port(), 0);
    TStringList form;
    form.Add("name=value");
    form.Add("b=2");
    TMemoryStream stream;
    TProgressLog log;
    std::string url = Server.Url("/post");
    EXPECT_EQ(DownloadToStream(url, &stream, Cancel, log.Handler(), false, &form), dsNoError);
    // The answer repeats the content type and the body received. The lines are sent as they stand,
    // with a line break after the last one too and no ampersand between them.
    EXPECT_EQ(stream.Data(), "application/x-www-form-urlencoded\nname=value\r\nb=2\r\n");
    EXPECT_NE(std::find(log.Stages.begin(), log.Stages.end(), int(dstUploading)), log.Stages.end());
}

TEST_F(DownloadThreadTest, LocalFileIsReadToTheEndWithoutALength)
{
    WriteWholeFile(Dir.File("source.txt"), std::string(5000, 'a'));
    TMemoryStream stream;
    TProgressLog log;
    std::string url = "file://" + Dir.File("source.txt");
    EXPECT_EQ(DownloadToStream(url, &stream, Cancel, log.Handler(), true, nullptr), dsNoError);
    EXPECT_EQ(stream.Size(), 5000);
    EXPECT_EQ(log.LastTotal, -1);

    url = "file://" + Dir.File("missing.txt");
    // A missing local file counts as a failed connection, unlike a 404 from a server, which gives
    // dsFileNotFound.
    EXPECT_EQ(DownloadToStream(url, &stream, Cancel, nullptr, true, nullptr), dsConnectionFailed);
}

TEST_F(DownloadThreadTest, CancelReturnsAtOnceAndNothingComesAfterward)
{
    ASSERT_NE(Server.Port(), 0);
    // On the heap so that it can be freed right after the return, while a detached worker may
    // still be running. A worker that wrote to it then would touch freed memory.
    auto stream = std::make_unique<TMemoryStream>();
    std::vector<int> stages;
    bool afterReturn = false;
    bool calledAfterReturn = false;
    int64_t readAtCancel = -1;
    TDownloadProgress handler = [&](int64_t Read, int64_t, int Stage) {
        calledAfterReturn = calledAfterReturn || afterReturn;
        if (Stage != dstIdle)
            stages.push_back(Stage);
        if (Stage == dstReceiving && Read >= 3)
            Cancel = true;
        if (Stage == dstDisconnecting)
            readAtCancel = Read;
    };
    std::string url = Server.Url("/slow");
    EXPECT_EQ(DownloadToStream(url, stream.get(), Cancel, handler, true, nullptr), dsAborted);
    afterReturn = true;
    const int64_t size = stream->Size();
    stream.reset();
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.back(), dstDisconnecting);
    EXPECT_GE(readAtCancel, 3);
    // The stream may hold fewer bytes than were reported as read, but not more.
    EXPECT_LE(size, readAtCancel);
    // Has to come before the next check: until the workers are gone, a late call could still
    // arrive.
    EXPECT_TRUE(WaitForNoWorkers());
    EXPECT_FALSE(calledAfterReturn);
}

TEST_F(DownloadThreadTest, AFailedOrCancelledFileDownloadKeepsTheOldFile)
{
    ASSERT_NE(Server.Port(), 0);
    // The folder does not exist yet; the first download has to create it.
    const std::string target = Dir.File("sub/book.txt");
    std::string url = Server.Url("/ok");
    ASSERT_EQ(DownloadToFile(url, target, Cancel, nullptr, true, nullptr), dsNoError);
    EXPECT_EQ(ReadWholeFile(target).size(), 1500u);

    WriteWholeFile(target, "old text");
    url = Server.Url("/cut");
    EXPECT_EQ(DownloadToFile(url, target, Cancel, nullptr, true, nullptr), dsServerTimeout);
    url = Server.Url("/code/404");
    EXPECT_EQ(DownloadToFile(url, target, Cancel, nullptr, true, nullptr), dsFileNotFound);
    url = Server.Url("/slow");
    TDownloadProgress cancelAtData = [this](int64_t Read, int64_t, int) {
        if (Read > 0)
            Cancel = true;
    };
    EXPECT_EQ(DownloadToFile(url, target, Cancel, cancelAtData, true, nullptr), dsAborted);
    EXPECT_EQ(ReadWholeFile(target), "old text");
    // The listing would show a temporary file left by one of the three failures.
    EXPECT_EQ(FilesIn(Dir.File("sub/")), std::vector<std::string> { "book.txt" });
    EXPECT_TRUE(WaitForNoWorkers());
}

TEST_F(DownloadThreadTest, AFileThatCannotBeCreatedGivesCannotSave)
{
    WriteWholeFile(Dir.File("plain"), "x");
    // The source can be read, so the failures below come from the targets: one lies under a plain
    // file, the other is a folder.
    std::string url = "file://" + Dir.File("plain");
    EXPECT_EQ(DownloadToFile(url, Dir.File("plain/inside.txt"), Cancel, nullptr, true, nullptr), dsCannotSave);
    EXPECT_EQ(DownloadToFile(url, Dir.Path(), Cancel, nullptr, true, nullptr), dsCannotSave);
}

TEST(DownloadTls, ASelfSignedCertificateIsRefused)
{
    TTempDir dir;
    ASSERT_TRUE(MakeSelfSignedCertificate(dir.Path()));
    TTestServer server({ "--tls", dir.File("cert.pem"), dir.File("key.pem") });
    ASSERT_NE(server.Port(), 0);
    std::atomic<bool> cancel { false };
    TDownloadExtras extras;
    std::string url = server.Url("/ok", true);
    EXPECT_EQ(DownloadToStream(url, nullptr, cancel, nullptr, true, nullptr, &extras), dsConnectionFailed);
    // Many failures share dsConnectionFailed, so the detail text has to show that the certificate
    // was the reason.
    EXPECT_NE(extras.Detail.find("certificate"), std::string::npos) << extras.Detail;
}

} // namespace
