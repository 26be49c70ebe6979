// The "File download" window against the tests' own server: its texts while a transfer runs with
// and without a length and through a batch, the overwrite question, a close request that only
// cancels, the other windows disabled meanwhile, and the path shortening.
#include "GuiTestSupport.h"
#include "../TestServer.h"

#include "net/unitDownload.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Samples the window's texts while a download runs (timers fire in its progress handling).
struct TWatch {
    QStringList Times;
    QStringList Counters;
    bool GlobalBarShown = false;
    bool OtherWindowEnabled = false;
    // Both start at -1, below what a bar in use reports, so a later 0 shows that at least one
    // sample was taken.
    int BarMaximum = -1;
    int BarValue = -1;
    QTimer Timer;

    // Form, and Other when given, must outlive the watch: the lambda keeps a reference and a
    // pointer to them, and the connection ends only when Timer is destroyed. Sampling starts at
    // once, but a tick comes only when events are processed, here from inside Download.
    TWatch(TfrmDownload& Form, QWidget* Other = nullptr)
    {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [this, &Form, Other] {
            const QString time = Form.findChild<QLabel*>("stTime")->text();
            // Only a change from the previous text is stored, so the list holds the sequence of
            // texts rather than one entry per tick; a text that comes back later is stored again.
            if (Times.isEmpty() || Times.last() != time)
                Times << time;
            const QString counter = Form.findChild<QLabel*>("stCounter")->text();
            if (Counters.isEmpty() || Counters.last() != counter)
                Counters << counter;
            // This flag and OtherWindowEnabled are sticky: one sample is enough to set them for
            // the rest of the run. isHidden() asks about the bar's own state, whereas isVisible()
            // would also depend on its window being shown.
            GlobalBarShown = GlobalBarShown || !Form.findChild<QProgressBar*>("pbGlobal")->isHidden();
            const auto* bar = Form.findChild<QProgressBar*>("pbMain");
            BarMaximum = std::max(BarMaximum, bar->maximum());
            BarValue = std::max(BarValue, bar->value());
            if (Other != nullptr)
                OtherWindowEnabled = OtherWindowEnabled || Other->isEnabled();
        });
        Timer.start();
    }
};

} // namespace

// Each test that downloads builds its own server, temporary folder and form, in that order, so the
// form is destroyed first and nothing carries over from one test to the next.
class DownloadWindowTest : public QObject {
    Q_OBJECT

private slots:
    void ShortenPathKeepsTheLastElement()
    {
        struct TCase { const char* Name; std::string Path; std::string Short; };
        // The limit is 40 characters, kept by cutting the folder part and leaving the last element
        // whole. In the backslash case 16 characters of folder, 3 dots and the 21 of
        // "\a_long_book_name.zip" make exactly 40. Without a separator the text keeps its first 37
        // characters plus the dots.
        const TCase cases[] = {
            { "short stays", "/home/a/book.txt", "/home/a/book.txt" },
            { "backslashes", "C:\\Books\\Library\\Downloads\\archive\\a_long_book_name.zip",
                "C:\\Books\\Library...\\a_long_book_name.zip" },
            { "slashes", "/home/reader/.local/share/velmora/temp/a_long_book_name.zip",
                "/home/reader/.lo.../a_long_book_name.zip" },
            { "a tail that leaves no room", "/x/" + std::string(45, 'n') + ".txt", ".../" + std::string(45, 'n') + ".txt" },
            { "no separator", std::string(50, 'q'), std::string(37, 'q') + "..." },
        };
        for (const TCase& c : cases) {
            QCOMPARE(QString::fromStdString(ShortenPath(c.Path)), QString::fromStdString(c.Short));
            // Only the case with the 45-letter name may pass the limit: its last element with the
            // separator is already 50 characters, so the result is 53.
            QVERIFY2(ShortenPath(c.Path).size() <= 40 || c.Short.size() > 40, c.Name);
        }
    }

    void OneDownloadWithALengthShowsTimeAndKilobytes()
    {
        TTestServer server;
        QVERIFY(server.Port() != 0);
        QTemporaryDir dir;
        QWidget other;
        other.show();
        TfrmDownload form;
        TWatch watch(form, &other);
        std::string url = server.Url("/paced?size=20480&ms=40");
        const std::string file = dir.filePath("book.txt").toStdString();
        // Download returns only when the transfer has ended, so everything the watch knows was
        // collected during this call.
        QCOMPARE(form.Download(url, file, false, true, nullptr), int(dsNoError));
        watch.Timer.stop();
        QCOMPARE(ReadFile(QString::fromStdString(file)).size(), 20480);
        // The anchors demand the whole text, with both an estimate in seconds and the total. A
        // match also proves that the timer ticked, without which the two negative checks on the
        // flags below would pass on no samples at all.
        static const QRegularExpression kEstimate(QStringLiteral("^\\d+ sec \\(opened \\d+ of 20 Kb\\)$"));
        QVERIFY2(watch.Times.filter(kEstimate).size() >= 1, qPrintable(watch.Times.join(" | ")));
        // 20480 bytes / 1024 = 20, so the bar counts in kilobytes. As the watch keeps the largest
        // maximum, a single sample with a bigger range would fail this.
        QCOMPARE(watch.BarMaximum, 20);
        QVERIFY(watch.BarValue > 0);
        QVERIFY(!watch.GlobalBarShown);
        QVERIFY(!watch.OtherWindowEnabled);
        // The other window was disabled in every sample, so being enabled here means that Download
        // gave it back before returning.
        QVERIFY(other.isEnabled());
        QVERIFY(form.isHidden());
    }

    void ADownloadWithoutALengthShowsOnlyTheKilobytes()
    {
        TTestServer server;
        QVERIFY(server.Port() != 0);
        QTemporaryDir dir;
        TfrmDownload form;
        TWatch watch(form);
        std::string url = server.Url("/paced?size=20480&ms=40&length=0");
        QCOMPARE(form.Download(url, dir.filePath("book.txt").toStdString(), false, true, nullptr), int(dsNoError));
        // The leading [1-9] rejects "opened 0 Kb", so at least one sample must show data that has
        // really arrived.
        static const QRegularExpression kOpened(QStringLiteral("^unknown \\(opened [1-9]\\d* Kb\\)$"));
        QVERIFY2(watch.Times.filter(kOpened).size() >= 1, qPrintable(watch.Times.join(" | ")));
        // Exactly 0 means that the bar was sampled and did not move in any sample; -1 would mean
        // that no sample was taken.
        QCOMPARE(watch.BarValue, 0);
    }

    void ABatchOfThreeCountsItsFiles()
    {
        TTestServer server;
        QVERIFY(server.Port() != 0);
        QTemporaryDir dir;
        TfrmDownload form;
        // The count is set before the first transfer. It brings up the global bar and keeps the
        // window open from one file to the next, whereas a form without a count hides after its
        // single download.
        form.SetFileCount(3);
        TWatch watch(form);
        bool visibleBetween = true;
        for (int i = 0; i < 3; ++i) {
            std::string url = server.Url("/paced?size=4096&ms=40");
            QCOMPARE(form.Download(url, dir.filePath(QStringLiteral("b%1.txt").arg(i)).toStdString(), false, true, nullptr),
                int(dsNoError));
            // Checked after the first and second files only, because the third completes the batch
            // and hides the window.
            if (i < 2)
                visibleBetween = visibleBetween && form.isVisible();
        }
        QVERIFY(visibleBetween);
        QVERIFY(form.isHidden());
        QVERIFY(watch.GlobalBarShown);
        // The counter tells how many files are finished while the next one is running, so the
        // third transfer shows "2 of 3". A "3 of 3" is not expected from the samples.
        for (const char* counter : { "0 of 3 files downloaded.", "1 of 3 files downloaded.", "2 of 3 files downloaded." })
            QVERIFY2(watch.Counters.contains(QString::fromLatin1(counter)), qPrintable(watch.Counters.join(" | ")));
    }

    void AKeptFileIsASuccessAndUntouched()
    {
        TTestServer server;
        QTemporaryDir dir;
        const QString file = dir.filePath("book.txt");
        WriteFile(file, "old text");
        TfrmDownload form;
        QString asked;
        // Returning false declines the overwrite. Download then reports dsNoError, so a caller
        // cannot tell a kept file from a fetched one by the status.
        form.SetConfirm([&asked](const QString& Text) {
            asked = Text;
            return false;
        });
        std::string url = server.Url("/ok");
        QCOMPARE(form.Download(url, file.toStdString(), false, true, nullptr), int(dsNoError));
        QCOMPARE(ReadFile(file), QByteArray("old text"));
        // The size is that of the file on disk: "old text" has 8 bytes. What follows "Downloaded:
        // " is left unchecked, and only the closing question is compared after it.
        QVERIFY(asked.startsWith(QStringLiteral("File already exists!\n\nFile size: 8\nDownloaded: ")));
        QVERIFY(asked.endsWith(QStringLiteral("\n\nOverwrite it?")));
        QVERIFY(form.isHidden());

        form.SetConfirm([](const QString&) { return true; });
        QCOMPARE(form.Download(url, file.toStdString(), false, true, nullptr), int(dsNoError));
        // With the answer changed to yes, the 8 old bytes give way to the 1500 that the server
        // sends for /ok.
        QCOMPARE(ReadFile(file).size(), 1500);
    }

    void ACloseRequestCancelsAndTheWindowStays()
    {
        TTestServer server;
        QTemporaryDir dir;
        TfrmDownload form;
        // With two files announced, the batch is still unfinished after the abort, which is why
        // the window is expected to stay visible below.
        form.SetFileCount(2);
        QTimer closer;
        closer.setInterval(150);
        // The timer repeats every 150 ms until stopped, so a close request that came too early to
        // matter would be followed by another.
        QObject::connect(&closer, &QTimer::timeout, &form, [&form] { form.close(); });
        closer.start();
        std::string url = server.Url("/slow");
        QCOMPARE(form.Download(url, dir.filePath("slow.txt").toStdString(), false, true, nullptr), int(dsAborted));
        closer.stop();
        QVERIFY(form.isVisible());
        // An aborted transfer must leave no partial file under the target name.
        QVERIFY(!QFile::exists(dir.filePath("slow.txt")));
        QCOMPARE(QString::fromStdString(TfrmDownload::ErrorText(form.LastStatus)), QStringLiteral("Aborted"));
        // Setting the count to 0 ends the batch and hides the window without another download.
        form.SetFileCount(0);
        QVERIFY(form.isHidden());
    }

    void CancelEndsTheTransfer()
    {
        TTestServer server;
        QTemporaryDir dir;
        TfrmDownload form;
        QTimer clicker;
        clicker.setInterval(150);
        // No file count is set here, so unlike after the close request in the batch above, the
        // window is hidden once the transfer has been aborted.
        QObject::connect(&clicker, &QTimer::timeout, &form, [&form] { form.findChild<QPushButton*>("btnCancel")->click(); });
        clicker.start();
        std::string url = server.Url("/slow");
        QCOMPARE(form.Download(url, dir.filePath("slow.txt").toStdString(), false, true, nullptr), int(dsAborted));
        QVERIFY(form.isHidden());
    }
};

// The test class has Q_OBJECT inside a .cpp file, so the moc output has to be included at the end,
// after the class is complete.
VELMORA_GUI_TEST_MAIN(DownloadWindowTest)
#include "DownloadWindowTest.moc"
