// The contents, bookmarks and search windows offscreen on real corpus books: a search over the
// Complete Shakespeare until the result list is filled and drawn (beside the time of grep -ci for
// the same word on the same text, as a whole process), the contents window of War and Peace until
// its page has loaded, and the bookmarks pop-up with 1,000 bookmarks filled and shown.
#include "WindowBenchMain.h"
#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "reader/unitBookmarks.h"
#include "reader/unitSearch.h"
#include "reader/unitTOC.h"
#include "render/unitBookNavigation.h"
#include "render/unitViewerFuncs.h"
#include "text/unitImportFromArc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Handed to posix_spawnp in RunMs, so the child inherits this process's environment, locale
// variables included; these bear on how grep -i matches case.
extern char** environ;

namespace {

constexpr int kWaitMs = 30000;
constexpr int kBookmarkCount = 1000;
// Odd, so that the median is a real run: 21 / 2 gives index 10, with ten sorted times on either
// side.
constexpr int kGrepRuns = 21;
const char* const kShakespeare = "gutenberg/pg100-complete-shakespeare-2018.txt";
const char* const kWarAndPeace = "gutenberg/pg2600-war-and-peace.txt";

std::string CorpusPath(const char* Name) { return std::string(VELMORA_CORPUS_DIR) + "/" + Name; }

// The settings in a data folder of their own and the two books imported into it, made once.
struct TFixture {
    // The folder is removed when the fixture is destroyed, which for the static in Fixture() is at
    // program exit.
    QTemporaryDir Data;
    TBookObject* Shakespeare = nullptr;
    TBookObject* WarAndPeace = nullptr;

    TFixture()
    {
        LoadSettings(
            TStartupOptions { VELMORA_BINARY_DIR "/velmora", Data.path().toStdString() + "/" });
        Shakespeare = ImportFile(*Library, CorpusPath(kShakespeare), kImportPlainText);
        WarAndPeace = ImportFile(*Library, CorpusPath(kWarAndPeace), kImportPlainText);
        // The tests run left to right and stop at the first failure, so Open is not reached
        // through a null pointer.
        if (!Shakespeare || !WarAndPeace || Shakespeare->Open() != 0 || WarAndPeace->Open() != 0)
            std::abort();
    }
};

// Built at the first call, which comes from inside a benchmark, when the application already
// exists. The callers fetch it before their loops, so the imports stay out of the measured times.
// Changes made to its books last into later benchmarks.
TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

// Wall time of one whole run of a program, in milliseconds.
double RunMs(const std::vector<std::string>& Args)
{
    // The pointers borrow the strings of Args, which must stay alive and unchanged until the
    // spawn; the list has to end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& arg : Args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    // A failed start gives -1, which GrepMedianMs sorts in with the real times.
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // The time runs until the child has exited, so process start and end are part of it; the exit
    // status is not looked at.
    waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double GrepMedianMs(const std::string& Word)
{
    std::vector<double> runs;
    for (int i = 0; i < kGrepRuns; ++i)
        runs.push_back(RunMs({ "grep", "-ci", Word, CorpusPath(kShakespeare) }));
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Done is tested before any event is handled, so a condition that already holds returns at once.
// Events are then handled in passes of about 5 ms, with Done and the time limit tested between
// them.
bool WaitFor(const std::function<bool()>& Done)
{
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > kWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void BM_SearchShakespeare(benchmark::State& State, const char* Word)
{
    TFixture& fixture = Fixture();
    TdlgSearch dialog;
    dialog.Book = fixture.Shakespeare;
    dialog.show();
    WaitFor([&] { return dialog.isVisible(); });
    int hits = 0;
    for (auto _ : State) {
        dialog.editSearch->setText(QString::fromLatin1(Word));
        QElapsedTimer clock;
        clock.start();
        dialog.btnSearch->click();
        // repaint draws at once, whereas update would leave the drawing to a later event, outside
        // the clock.
        dialog.lvSearchResults->viewport()->repaint();
        State.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        hits = dialog.Results()->rowCount();
    }
    dialog.hide();
    // Run after the loop, so that the grep processes do not disturb the search times.
    const double grep = GrepMedianMs(Word);
    State.counters["hits"] = hits;
    State.counters["grep_ci_ms"] = grep;
}
// The second argument names the case and the third becomes Word: the case "rare" searches for
// "zounds".
BENCHMARK_CAPTURE(BM_SearchShakespeare, rare, "zounds")
    ->UseManualTime()
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchShakespeare, name, "Hamlet")
    ->UseManualTime()
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchShakespeare, common, "love")
    ->UseManualTime()
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);

void BM_ContentsWarAndPeace(benchmark::State& State)
{
    TFixture& fixture = Fixture();
    TfrmTOC contents;
    bool loaded = false;
    // A signal carrying false leaves loaded false, so a failed page ends in the time limit and the
    // error below.
    QObject::connect(&contents, &TfrmTOC::ContentsShown, [&](bool Ok) { loaded = Ok; });
    for (auto _ : State) {
        // Without this reset, the true left by the round before would end the wait at once.
        loaded = false;
        QElapsedTimer clock;
        clock.start();
        BuildContentsPage(*fixture.WarAndPeace);
        contents.ShowContents();
        if (!WaitFor([&] { return loaded; })) {
            State.SkipWithError("the contents page never loaded");
            return;
        }
        State.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // Closing and the events it causes come after the time is set, so they are not measured.
        contents.close();
        QCoreApplication::processEvents();
    }
    State.counters["entries"] = static_cast<double>(ContentsEntries(*fixture.WarAndPeace).size());
}
BENCHMARK(BM_ContentsWarAndPeace)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

void BM_BookmarksPopup1000(benchmark::State& State)
{
    TFixture& fixture = Fixture();
    TBookObject& book = *fixture.Shakespeare;
    // Sets bookmarks at 20, 40 and so on up to 20,000, once before the loop, on the same book that
    // the search benchmarks use.
    for (int i = 1; i <= kBookmarkCount; ++i)
        AddBookmark(book, i * 20);
    TfrmBookmarks bookmarks;
    bookmarks.Book = &book;
    QMenu menu;
    menu.addAction(QStringLiteral("&Add Bookmark"));
    menu.addAction(QStringLiteral("&Organize Bookmarks"));
    menu.addSeparator();
    for (auto _ : State) {
        QElapsedTimer clock;
        clock.start();
        bookmarks.FillBookmarksMenu(&menu);
        // popup returns without waiting for a choice, unlike exec, so the loop can go on to draw
        // and time the menu.
        menu.popup(QPoint(0, 0));
        menu.repaint();
        State.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!menu.isVisible()) {
            State.SkipWithError("the pop-up was not shown");
            return;
        }
        menu.hide();
        QCoreApplication::processEvents();
    }
    // The 3 stands for the two actions and the separator added before the loop: 1,003 entries
    // would be reported as 1,000.
    State.counters["items"] = static_cast<double>(menu.actions().size() - 3);
}
BENCHMARK(BM_BookmarksPopup1000)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

} // namespace

// No Done is passed: the windows here are locals of the benchmark functions and are gone before
// the application is.
int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
