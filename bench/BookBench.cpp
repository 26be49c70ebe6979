// The book file against the bzip2 work it cannot avoid: Open of a book with a 10 MB body next to
// decompressing its body stream alone, Save next to compressing the body alone, and the peak
// memory of Open. Goals: Open within 1.2 times the decompression, Save within 1.1 times the
// compression, Open's peak memory within 3 times the body.
#include "common/unitBzip2.h"
#include "common/unitStringList.h"
#include "persist/unitBookObject.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kBodyBytes = 10'000'000;

std::string ReadCorpus(const std::string& Name)
{
    std::ifstream in(std::string(VELMORA_CORPUS_DIR) + "/" + Name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// One book with a 10 MB body of real English text in paragraph markup, saved once.
struct TBenchBook {
    std::string Folder;
    std::string Path;
    std::string BodyText;
    std::string Compressed;

    TBenchBook()
    {
        std::string text;
        for (const char* name :
            { "gutenberg/pg100-complete-shakespeare-2018.txt", "gutenberg/pg2600-war-and-peace.txt",
                "gutenberg/pg2701-moby-dick.txt", "gutenberg/pg1342-pride-and-prejudice.txt" })
            text += ReadCorpus(name);
        TBookObject book;
        int paragraph = 0;
        bool open = false;
        size_t size = 0;
        for (std::string& line : SplitLines(text)) {
            if (line.empty()) {
                open = false;
                continue;
            }
            if (!open) {
                book.Info.Section("Paragraph First Line")->Add(std::to_string(book.Body.Count()));
                line = "<P id=\"par" + std::to_string(++paragraph) + "\" class=\"pnorm\">" + line;
                open = true;
            }
            size += line.size() + 2;
            if (size > kBodyBytes)
                break;
            book.Body.Add(std::move(line));
        }
        char pattern[] = "/tmp/velmora-bench-XXXXXX";
        Folder = std::string(mkdtemp(pattern)) + "/";
        Path = Folder + "book.delf";
        TEmbeddedItem* item = book.Embeds.AddItem();
        item->Name = "body.txt";
        item->Compression = 1;
        book.FileName = Path;
        if (!book.Save())
            std::abort();
        BodyText = book.Body.Text();
        Compressed = Bzip2Compress(BodyText);
    }
    ~TBenchBook()
    {
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
};

TBenchBook& Book()
{
    static TBenchBook book;
    return book;
}

double Seconds(const std::function<void()>& Run)
{
    const auto start = std::chrono::steady_clock::now();
    Run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void OpenBook()
{
    TBookObject book;
    book.FileName = Book().Path;
    if (book.Open() != 0)
        std::abort();
    benchmark::DoNotOptimize(book.Body.Count());
}

void DecompressAlone()
{
    std::string out;
    if (Bzip2Decompress(Book().Compressed, out, Book().BodyText.size(), Book().BodyText.size())
        != TBzip2Result::Ok)
        std::abort();
    benchmark::DoNotOptimize(out.data());
}

void BM_Open(benchmark::State& State)
{
    Book();
    for (auto _ : State)
        OpenBook();
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Book().BodyText.size()));
}

void BM_Bzip2DecompressAlone(benchmark::State& State)
{
    Book();
    for (auto _ : State)
        DecompressAlone();
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Book().BodyText.size()));
}

void BM_Save(benchmark::State& State)
{
    TBookObject book;
    book.FileName = Book().Path;
    if (book.Open() != 0)
        std::abort();
    for (auto _ : State)
        if (!book.Save())
            State.SkipWithError("Save failed");
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Book().BodyText.size()));
}

void BM_Bzip2CompressAlone(benchmark::State& State)
{
    Book();
    for (auto _ : State)
        benchmark::DoNotOptimize(Bzip2Compress(Book().BodyText).size());
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Book().BodyText.size()));
}

// The median of the ratios of pairs: each iteration times both sides, taking turns at going
// first, so that a busy machine slows both sides of a pair alike and a spike moves one pair only.
double MedianRatio(std::vector<double> Ratios)
{
    std::sort(Ratios.begin(), Ratios.end());
    const size_t n = Ratios.size();
    return n == 0 ? 0 : n % 2 ? Ratios[n / 2] : (Ratios[n / 2 - 1] + Ratios[n / 2]) / 2;
}

void RatioOfPairs(benchmark::State& State, const std::function<void()>& Measured,
    const std::function<void()>& Reference)
{
    std::vector<double> ratios;
    bool measuredFirst = true;
    for (auto _ : State) {
        double measured = 0, reference = 0;
        if (measuredFirst)
            measured = Seconds(Measured);
        reference = Seconds(Reference);
        if (!measuredFirst)
            measured = Seconds(Measured);
        ratios.push_back(measured / reference);
        measuredFirst = !measuredFirst;
    }
    State.counters["Ratio"] = MedianRatio(ratios);
    State.counters["WorstPair"] = *std::max_element(ratios.begin(), ratios.end());
}

void BM_OpenToDecompressRatio(benchmark::State& State)
{
    Book();
    RatioOfPairs(State, OpenBook, DecompressAlone);
}

void BM_SaveToCompressRatio(benchmark::State& State)
{
    TBookObject book;
    book.FileName = Book().Path;
    if (book.Open() != 0)
        std::abort();
    RatioOfPairs(
        State,
        [&] {
            if (!book.Save())
                std::abort();
        },
        [] { benchmark::DoNotOptimize(Bzip2Compress(Book().BodyText).size()); });
}

// Where Save's time goes beyond compression: the same compressor fed from the lines, against it
// fed the whole text.
void BM_LinesToTextCompressRatio(benchmark::State& State)
{
    TBookObject book;
    book.FileName = Book().Path;
    if (book.Open() != 0)
        std::abort();
    RatioOfPairs(
        State, [&] { benchmark::DoNotOptimize(Bzip2CompressLines(book.Body.Lines()).size()); },
        [] { benchmark::DoNotOptimize(Bzip2Compress(Book().BodyText).size()); });
}

long MaxRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long CurrentRssKb()
{
    std::ifstream status("/proc/self/statm");
    long pages = 0, resident = 0;
    status >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Open in a child process: the growth of its peak resident memory over what it held before. The
// child first hands back the heap its parent freed and resets its peak, so that Open's memory
// shows as new pages and not as pages the parent had already touched.
void BM_OpenPeakMemory(benchmark::State& State)
{
    Book();
    long growthKb = -1;
    for (auto _ : State) {
        int fds[2];
        if (pipe(fds) != 0)
            std::abort();
        const pid_t child = fork();
        if (child == 0) {
            malloc_trim(0);
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = CurrentRssKb();
            OpenBook();
            const long growth = MaxRssKb() - before;
            if (write(fds[1], &growth, sizeof growth) != sizeof growth)
                _exit(1);
            _exit(0);
        }
        if (read(fds[0], &growthKb, sizeof growthKb) != sizeof growthKb)
            State.SkipWithError("child failed");
        waitpid(child, nullptr, 0);
        close(fds[0]);
        close(fds[1]);
    }
    const double body = static_cast<double>(Book().BodyText.size());
    State.counters["PeakMB"] = static_cast<double>(growthKb) * 1024 / 1e6;
    State.counters["BodyMB"] = body / 1e6;
    State.counters["PeakToBody"] = static_cast<double>(growthKb) * 1024 / body;
}

} // namespace

BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bzip2DecompressAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToDecompressRatio)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bzip2CompressAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToCompressRatio)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_LinesToTextCompressRatio)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_OpenPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
