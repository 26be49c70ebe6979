// One download through the "File download" window, offscreen, as the person would start it:
// prints the seconds it took, the speed, the longest gap between two ticks of a 1 ms interface
// timer during the transfer (how long the interface could not react), and the resident memory
// before the download and at its peak.
//
// Usage: velmora_download_bench URL FILE
#include "net/unitDownload.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A "VmRSS" or "VmHWM" line of /proc/self/status, in kilobytes.
long StatusKb(const char* Key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(Key) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

// The peak counter starts again from the present size.
void ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora_download_bench URL FILE\n");
        return 2;
    }
    TfrmDownload form;
    form.SetConfirm([](const QString&) { return true; });
    std::string url = argv[1];
    // The window has drawn once and the libraries are loaded: the idle program.
    form.show();
    app.processEvents();
    form.hide();
    app.processEvents();
    ResetPeak();
    const long idleKb = StatusKb("VmRSS");

    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (lastTick >= 0)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    clock.start();
    tick.start();
    const int status = form.Download(url, argv[2], true, true, nullptr);
    const qint64 elapsedMs = clock.elapsed();
    tick.stop();
    const long peakKb = StatusKb("VmHWM");

    std::ifstream file(argv[2], std::ios::binary | std::ios::ate);
    const double bytes = static_cast<double>(file.tellg());
    const double seconds = static_cast<double>(elapsedMs) / 1000.0;
    auto megabytes = [](long Kb) { return static_cast<double>(Kb) / 1024.0; };
    std::printf("status %d\nseconds %.3f\nMB/s %.1f\nlongest interface gap ms %lld\nidle RSS MB %.1f\n"
                "peak RSS MB %.1f\nabove idle MB %.1f\n",
        status, seconds, bytes / 1e6 / seconds, static_cast<long long>(longestGap), megabytes(idleKb),
        megabytes(peakKb), megabytes(peakKb - idleKb));
    return status == dsNoError ? 0 : 1;
}
