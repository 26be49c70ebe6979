// The reader window's speed, offscreen on real corpus books: turning to the next chapter until the
// status tick has found the paragraph, the whole program start on a 5,000-book library until the
// remembered page is shown, and auto-scroll at speed 100 against its one pixel a millisecond.
// The start runs this program again as a child, once per iteration, so every start is a new
// process as the person's would be; the child reports its moments on the shared monotonic clock.
#include "gui/WindowBenchMain.h"
#include "app/unitProgram.h"
#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "platform/unitThreadTimer.h"
#include "reader/unitMain.h"
#include "reader/unitMainLogic.h"
#include "reader/unitOptionsPanel.h"
#include "reader/unitPaging.h"
#include "text/unitImportFromArc.h"
#include "text/unitImportUi.h"
#include "text/unitParagraphLines.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kBookCount = 5000;
constexpr int kTurns = 20;
constexpr int kStarts = 5;
constexpr int kScrollMs = 4000;
constexpr int kWaitMs = 30000;
const char* const kLongBook = "gutenberg/pg2701-moby-dick.txt";
const char* const kSmallBook = "gutenberg/pg844-importance-of-being-earnest.txt";

std::string GExecutable;

double MsBetween(TClock::time_point From, TClock::time_point To)
{
    return std::chrono::duration<double, std::milli>(To - From).count();
}

long long NowNs()
{
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count());
}

std::string CorpusPath(const char* Name) { return std::string(VELMORA_CORPUS_DIR) + "/" + Name; }

double Median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const size_t middle = Values.size() / 2;
    return Values.size() % 2 ? Values[middle] : (Values[middle - 1] + Values[middle]) / 2;
}

double Worst(const std::vector<double>& Values)
{
    return Values.empty() ? 0 : *std::max_element(Values.begin(), Values.end());
}

// Lets the interface thread's events run until Done answers true or the time is up; Done is asked
// after every event source that Kick connects fires, and once at the start.
bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs,
    const std::function<void(QEventLoop&, const std::function<void()>&)>& Kick)
{
    if (Done())
        return true;
    QEventLoop loop;
    bool met = false;
    const std::function<void()> check = [&] {
        if (!met && Done()) {
            met = true;
            loop.quit();
        }
    };
    Kick(loop, check);
    QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return met;
}

// Waits for a status tick after which Done holds; the connection is made after the paging
// controller's own, so it runs once tmStatusTimer has handled the tick.
bool WaitStatusTick(TfrmMain& Form, const std::function<bool()>& Done)
{
    return WaitUntil(Done, kWaitMs, [&](QEventLoop& Loop, const std::function<void()>& Check) {
        QObject::connect(Form.Paging()->tmStatus(), &TThreadTimer::Timer, &Loop, Check);
    });
}

bool WaitOneStatusTick(TfrmMain& Form)
{
    bool ticked = false;
    return WaitUntil([&] { return ticked; }, kWaitMs, [&](QEventLoop& Loop, const std::function<void()>& Check) {
        QObject::connect(Form.Paging()->tmStatus(), &TThreadTimer::Timer, &Loop, [&ticked, Check] {
            ticked = true;
            Check();
        });
    });
}

int CurrentParagraphOf(TBookObject& Book) { return Book.CurrentParagraph(); }

size_t PageBytes(TBookObject& Book, int Page)
{
    TStringList lines;
    if (!Book.GetPage(Page, &lines))
        return 0;
    size_t bytes = 0;
    for (int i = 0; i < lines.Count(); ++i)
        bytes += lines.Strings(i).size() + 1;
    return bytes;
}

// The corpus text without its chapter headings, so that the import cuts it into chapters at its
// page limit: every chapter then holds about 32 KB, the size the turning goal is given for.
bool WriteWithoutHeadings(const std::string& Source, const std::string& Target)
{
    std::ifstream in(Source, std::ios::binary);
    std::ofstream out(Target, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!IsChapterHeading(line))
            out << line << '\n';
    }
    return in.eof() && static_cast<bool>(out.flush());
}

// The reader on the long corpus book in a fresh data folder, made once for the turning and the
// scrolling measurements.
struct TReaderFixture {
    QTemporaryDir Data;
    std::unique_ptr<TfrmMain> Form;
    std::string Error;
    bool Shown = false;

    TReaderFixture()
    {
        LoadSettings(TStartupOptions { GExecutable, Data.path().toStdString() + "/" });
        const std::string text = Data.path().toStdString() + "/long-chapters.txt";
        if (!WriteWithoutHeadings(CorpusPath(kLongBook), text)) {
            Error = "the corpus book could not be copied";
            return;
        }
        TBookObject* book = ImportFile(*Library, text, kImportPlainText);
        if (!book) {
            Error = "the corpus book was not imported";
            return;
        }
        Options->SetValue("SelectedBook", book->GeneralInfo()->GetValue("Uniquie Identifier"));
        Form = std::make_unique<TfrmMain>();
        Form->SetMessageSink([](const QString&) {});
        Form->resize(1000, 700);
        QObject::connect(Form.get(), &TfrmMain::FormShown, Form.get(), [this] { Shown = true; });
        Form->show();
        if (!WaitUntil([this] { return Shown; }, kWaitMs, [&](QEventLoop& Loop, const std::function<void()>& Check) {
                QObject::connect(Form.get(), &TfrmMain::FormShown, &Loop, Check);
            }))
            Error = "the reader never finished its first show";
        else if (!Form->Book())
            Error = "the reader opened no book";
    }

    QAction* Action(const char* Name) const { return Form->findChild<QAction*>(QLatin1String(Name)); }
};

// Made on first use, released before the application object is.
std::unique_ptr<TReaderFixture> GReader;

TReaderFixture& Reader()
{
    if (!GReader)
        GReader = std::make_unique<TReaderFixture>();
    return *GReader;
}

// actNext from the trigger until the page is shown (ShowPage returns: loaded, navigation on, trail
// placed) and until the status tick has set "Current Paragraph" to a paragraph of the new chapter.
void BM_NextChapter(benchmark::State& State)
{
    TReaderFixture& reader = Reader();
    if (!reader.Error.empty()) {
        State.SkipWithError(reader.Error.c_str());
        return;
    }
    TfrmMain& form = *reader.Form;
    TBookObject& book = *form.Book();
    QAction* next = reader.Action("actNext");
    const int pages = book.PageCount();
    if (pages < 3) {
        State.SkipWithError("the book has too few chapters");
        return;
    }
    // Each turn goes to a chapter of about 32 KB from the one before; the last is shorter.
    std::vector<int> targets;
    for (int p = 2; p <= pages; ++p) {
        const size_t bytes = PageBytes(book, p);
        if (bytes >= 28 * 1024 && bytes <= 36 * 1024)
            targets.push_back(p);
    }
    if (targets.empty()) {
        State.SkipWithError("the book has no chapter of about 32 KB");
        return;
    }
    const auto tickFound = [&] {
        const int first = book.FirstParagraphOfPage(form.CurrentPage());
        const int last = book.LastParagraphOfPage(form.CurrentPage());
        const int p = CurrentParagraphOf(book);
        return p >= first && p <= last;
    };
    std::vector<double> shown, found, probe;
    std::vector<double> sizes;
    size_t turn = 0;
    for (auto _ : State) {
        const int target = targets[turn++ % targets.size()];
        form.ShowPage(target - 1, true, false);
        WaitOneStatusTick(form);
        const auto t0 = TClock::now();
        next->trigger();
        const auto t1 = TClock::now();
        const bool ok = form.CurrentPage() == target && WaitStatusTick(form, tickFound);
        const auto t2 = TClock::now();
        if (!ok) {
            State.SkipWithError("the chapter or its paragraph never came");
            return;
        }
        State.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
        const auto p0 = TClock::now();
        benchmark::DoNotOptimize(form.Paging()->ParagraphAtReadingLine());
        const auto p1 = TClock::now();
        // The first turn also warms the engine's caches; it is timed but not counted.
        if (turn == 1)
            continue;
        shown.push_back(MsBetween(t0, t1));
        found.push_back(MsBetween(t0, t2));
        probe.push_back(MsBetween(p0, p1));
        sizes.push_back(static_cast<double>(PageBytes(book, target)) / 1024.0);
    }
    State.counters["shown_median_ms"] = Median(shown);
    State.counters["shown_worst_ms"] = Worst(shown);
    State.counters["found_median_ms"] = Median(found);
    State.counters["found_worst_ms"] = Worst(found);
    State.counters["tick_probe_median_ms"] = Median(probe);
    State.counters["chapters"] = static_cast<double>(targets.size());
    State.counters["chapter_kb_min"] = sizes.empty() ? 0 : *std::min_element(sizes.begin(), sizes.end());
    State.counters["chapter_kb_max"] = Worst(sizes);
    State.counters["status_interval_ms"] = kStatusInterval;
}
BENCHMARK(BM_NextChapter)->UseManualTime()->Iterations(kTurns + 1)->Unit(benchmark::kMillisecond);

// Records the longest time between two runs of a 0 ms timer: how long the interface thread stayed
// away from its event loop (nested loops of the browser waits count as running it).
class TStallProbe {
public:
    TStallProbe()
    {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
            const auto now = TClock::now();
            if (FRunning) {
                const double gap = MsBetween(FLast, now);
                FLongest = std::max(FLongest, gap);
                if (gap > 16.0)
                    ++FOverFrame;
            }
            FRunning = true;
            FLast = now;
        });
        FTimer.start();
    }
    double Longest() const { return FLongest; }
    int OverFrame() const { return FOverFrame; }

private:
    QTimer FTimer;
    TClock::time_point FLast;
    bool FRunning = false;
    double FLongest = 0;
    int FOverFrame = 0;
};

// Speed 100 (a tick a millisecond, a pixel a tick) for a few seconds from the top of a long chapter.
void BM_AutoScrollSpeed100(benchmark::State& State)
{
    TReaderFixture& reader = Reader();
    if (!reader.Error.empty()) {
        State.SkipWithError(reader.Error.c_str());
        return;
    }
    TfrmMain& form = *reader.Form;
    TPagingController& paging = *form.Paging();
    for (auto _ : State) {
        form.ShowPage(2, false, false);
        const int page = form.CurrentPage();
        const auto y0 = form.Display->ScrollPosition();
        int delivered = 0;
        const auto connection = QObject::connect(paging.tmScroll(), &TThreadTimer::Timer, &form, [&] { ++delivered; });
        // The speed control starts auto-scrolling when navigation is on, as the person's change does.
        if (form.panOptions->edScrollSpeed->value() != 100)
            form.panOptions->edScrollSpeed->setValue(100);
        else
            reader.Action("actAutoScroll")->trigger();
        const auto t0 = TClock::now();
        TStallProbe stall;
        WaitUntil([] { return false; }, kScrollMs, [](QEventLoop&, const std::function<void()>&) {});
        const int ticks = paging.tmScroll()->Count();
        const int dropped = paging.tmScroll()->Dropped();
        const auto y1 = form.Display->ScrollPosition();
        const auto t1 = TClock::now();
        const bool scrolling = paging.AutoScrolling();
        if (scrolling)
            reader.Action("actAutoScroll")->trigger();
        QObject::disconnect(connection);
        if (!y0 || !y1 || !scrolling || form.CurrentPage() != page) {
            State.SkipWithError("auto-scroll did not run on the chapter for the whole measurement");
            return;
        }
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        State.SetIterationTime(seconds);
        State.counters["interval_ms"] = paging.tmScroll()->Interval();
        State.counters["pixels_per_s"] = (y1->y() - y0->y()) / seconds;
        State.counters["ticks_counted"] = ticks;
        State.counters["ticks_delivered"] = delivered;
        State.counters["ticks_dropped"] = dropped;
        State.counters["longest_gap_ms"] = stall.Longest();
        State.counters["gaps_over_16ms"] = stall.OverFrame();
    }
}
BENCHMARK(BM_AutoScrollSpeed100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

std::string StartLibraryFolder()
{
    return (std::filesystem::temp_directory_path() / "velmora-bench-reader-start-5000").string() + "/";
}

// Runs this program as a child with Arguments; its standard output, or "" when it failed.
QString RunChild(const QStringList& Arguments, int TimeoutMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromStdString(GExecutable), Arguments);
    if (!child.waitForFinished(TimeoutMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return QString();
    }
    return QString::fromLocal8Bit(child.readAllStandardOutput());
}

long long ReportedNs(const QString& Output, const QString& Key)
{
    for (const QString& line : Output.split(QLatin1Char('\n'))) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() == 2 && words[0] == Key)
            return words[1].toLongLong();
    }
    return -1;
}

// The whole program start, as a new process each time: from the start of the process until the
// remembered page is shown (ShowPage's last step, the trail, is placed) and until the first show
// is over (the window's own wait of four status ticks, then the splash goes).
void BM_StartWith5000Books(benchmark::State& State)
{
    // A reader of the other measurements left open would share the machine with the child; its
    // page is deleted later and its browser process ends a moment after.
    if (GReader) {
        GReader.reset();
        WaitUntil([] { return false; }, 2000, [](QEventLoop&, const std::function<void()>&) {});
    }
    const std::string folder = StartLibraryFolder();
    // Kept between runs: making 5,000 books takes longer than starting on them.
    if (!std::filesystem::exists(folder + "ready")
        && ReportedNs(RunChild({ QStringLiteral("--make-library"), QString::fromStdString(folder) }, 1800000),
               QStringLiteral("made")) != kBookCount) {
        State.SkipWithError("the library was not made");
        return;
    }
    std::vector<double> entered, settings, page, shown;
    for (auto _ : State) {
        const long long started = NowNs();
        const QString output = RunChild({ QStringLiteral("--start-once"), QString::fromStdString(folder) }, 120000);
        const long long pageNs = ReportedNs(output, QStringLiteral("page"));
        const long long shownNs = ReportedNs(output, QStringLiteral("shown"));
        if (pageNs < 0 || shownNs < 0 || ReportedNs(output, QStringLiteral("books")) != kBookCount) {
            State.SkipWithError("the child did not show the remembered page of a 5,000-book library");
            return;
        }
        if (ReportedNs(output, QStringLiteral("remembered")) != ReportedNs(output, QStringLiteral("reading"))) {
            State.SkipWithError("the remembered paragraph was not at the reading line");
            return;
        }
        entered.push_back(static_cast<double>(ReportedNs(output, QStringLiteral("entered")) - started) / 1e6);
        settings.push_back(static_cast<double>(ReportedNs(output, QStringLiteral("settings")) - started) / 1e6);
        page.push_back(static_cast<double>(pageNs - started) / 1e6);
        shown.push_back(static_cast<double>(shownNs - started) / 1e6);
        State.SetIterationTime(page.back() / 1000.0);
    }
    State.counters["main_entered_median_ms"] = Median(entered);
    State.counters["settings_median_ms"] = Median(settings);
    State.counters["page_median_ms"] = Median(page);
    State.counters["page_worst_ms"] = Worst(page);
    State.counters["first_show_over_median_ms"] = Median(shown);
    State.counters["first_show_over_worst_ms"] = Worst(shown);
}
BENCHMARK(BM_StartWith5000Books)->UseManualTime()->Iterations(kStarts)->Unit(benchmark::kMillisecond);

// Child: one imported corpus book and 4,999 copies of it under other identifiers; the book is
// remembered on a paragraph of its second chapter.
int MakeLibrary(const std::string& Folder, int argc, char** argv)
{
    std::filesystem::remove_all(Folder);
    LoadSettings(TStartupOptions { GExecutable, Folder });
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TBookObject* book = ImportFile(*Library, CorpusPath(kSmallBook), kImportPlainText);
    if (!book || book->Open() != 0)
        return 1;
    const std::string id = book->GeneralInfo()->GetValue("Uniquie Identifier");
    const std::string original = book->FileName;
    const std::filesystem::path path(original);
    for (int i = 1; i < kBookCount; ++i) {
        book->GeneralInfo()->SetValue("Uniquie Identifier", id + "-" + std::to_string(i));
        book->FileName = (path.parent_path() / ("copy" + std::to_string(i) + path.extension().string())).string();
        if (!book->Save())
            return 1;
    }
    book->GeneralInfo()->SetValue("Uniquie Identifier", id);
    book->FileName = original;
    book->SetCurrentParagraph(book->FirstParagraphOfPage(2) + 5);
    const bool saved = book->Save();
    book->Close();
    Options->SetValue("SelectedBook", id);
    if (!saved || !SaveSettings())
        return 1;
    std::FILE* ready = std::fopen((Folder + "ready").c_str(), "w");
    if (!ready)
        return 1;
    std::fclose(ready);
    std::cout << "made " << kBookCount << "\n";
    return 0;
}

// Tells when the widget is first shown.
class TShowWatch : public QObject {
public:
    explicit TShowWatch(std::function<void()> OnShow)
        : FOnShow(std::move(OnShow))
    {
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Show && FOnShow) {
            FOnShow();
            FOnShow = nullptr;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FOnShow;
};

// Child: the program's start as velmora/main.cpp does it, with the windows unitProgram makes,
// reporting on standard output when the remembered page is shown and when the first show is over,
// then closing as Exit does.
int StartOnce(const std::string& Folder, int argc, char** argv)
{
    const long long enteredNs = NowNs();
    LoadSettings(TStartupOptions { GExecutable, Folder });
    const long long settingsNs = NowNs();
    PrepareBrowserEngine();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    std::setlocale(LC_NUMERIC, "C");
    const std::string books = std::to_string(Library->Count());

    long long pageNs = -1;
    int result = 0;
    {
        TProgramWindows windows;
        TfrmMain& main = windows.Main();
        main.SetMessageSink([](const QString& Text) { std::cerr << Text.toStdString() << "\n"; });

        QWidget* trail = main.findChild<QWidget*>(QStringLiteral("panPageTrail"));
        int remembered = -1;
        TShowWatch watch([&] {
            if (main.Book() && QFileInfo(main.Display->Url().toLocalFile()).fileName() == QLatin1String("vpage.html")) {
                pageNs = NowNs();
                remembered = CurrentParagraphOf(*main.Book());
            }
        });
        if (trail)
            trail->installEventFilter(&watch);
        QObject::connect(&main, &TfrmMain::FormShown, &main, [&] {
            std::cout << "books " << books << "\n";
            std::cout << "entered " << enteredNs << "\n";
            std::cout << "settings " << settingsNs << "\n";
            std::cout << "remembered " << remembered << "\n";
            std::cout << "reading " << main.Paging()->ParagraphAtReadingLine() << "\n";
            std::cout << "page " << pageNs << "\n";
            std::cout << "shown " << NowNs() << "\n";
            std::cout.flush();
            QTimer::singleShot(0, &main, [&main] {
                main.close();
                QApplication::quit();
            });
        });

        main.show();
        result = QApplication::exec();
        if (trail)
            trail->removeEventFilter(&watch);
    }
    return SaveSettings() ? result : 1;
}

} // namespace

int main(int argc, char** argv)
{
    GExecutable = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--make-library") == 0)
        return MakeLibrary(argv[2], 1, argv);
    if (argc == 3 && std::strcmp(argv[1], "--start-once") == 0)
        return StartOnce(argv[2], 1, argv);
    return RunWindowBenchmarks(argc, argv, [] { GReader.reset(); });
}
