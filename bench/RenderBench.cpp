// Page generation with the shipped templates: WrapPage of a 32 KB chapter of real text plus saving
// it as "vpage.html", and BuildContentsPage of a book with 500 contents entries. Goal: each under
// 2 ms on one core.
#include "app/unitSettings.h"
#include "common/unitStringList.h"
#include "persist/unitBookObject.h"
#include "render/unitViewerFuncs.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The chapter loop compares this with the bytes gathered so far before it takes a line, so the
// page ends at the first line that reaches 32,768 and may pass it by part of that line.
constexpr size_t kChapterBytes = 32 * 1024;
constexpr int kContentsEntries = 500;

// Reads in binary mode, so line breaks arrive as they are stored. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The shipped data folder stands beside the programs of a build tree.
std::filesystem::path ShippedTemplates()
{
    // readlink writes no terminating zero, so the string below is built from the returned length.
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // If the link cannot be read, the path "." has an empty parent, and the result is
    // "data/templates" under the current directory.
    const std::filesystem::path exe(
        n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("."));
    return exe.parent_path() / "data" / "templates";
}

// A data folder of its own with the shipped templates and settings, used as DataFolder.
struct TBenchFolder {
    std::filesystem::path Root;

    TBenchFolder()
    {
        std::string pattern
            = (std::filesystem::temp_directory_path() / "velmora-render-bench-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so Root may be set from it only after
        // this call.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        Root = pattern;
        std::filesystem::create_directories(Root / "data" / "templates");
        std::filesystem::copy(ShippedTemplates(), Root / "data" / "templates",
            std::filesystem::copy_options::recursive);
        DataFolder = Root.string() + "/";
        // The settings are read from the shipped config.dat, while DataFolder already points to
        // the temporary copy.
        Options = std::make_unique<TOptionsList>();
        Options->LoadFromFile((ShippedTemplates().parent_path() / "config.dat").string());
    }
    ~TBenchFolder()
    {
        // The error_code form keeps a failed removal from throwing out of a destructor, which
        // would end the program.
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
};

// The first call makes the folder and sets DataFolder and Options. Later calls return the same
// one, which is removed at program exit.
TBenchFolder& Folder()
{
    static TBenchFolder folder;
    return folder;
}

// About 32 KB of Moby-Dick in paragraph markup, as one page of a book.
TStringList Chapter()
{
    const std::string text
        = ReadFile(std::string(VELMORA_CORPUS_DIR) + "/gutenberg/pg2701-moby-dick.txt");
    TStringList page;
    page.Add("<VPAGE id=\"page12\">");
    size_t bytes = 0;
    int paragraph = 400;
    bool open = false;
    // Starting at half the text skips its opening matter. The cut may fall inside a line, so the
    // first line can be a fragment.
    for (const std::string& line : SplitLines(text.substr(text.size() / 2))) {
        if (bytes >= kChapterBytes)
            break;
        if (line.empty()) {
            open = false;
            continue;
        }
        std::string marked = line;
        // Only the first line after a blank one gets the tag. The number is raised before use, so
        // the first paragraph is par401.
        if (!open)
            marked = "<P id=\"par" + std::to_string(++paragraph) + "\" class=\"pnorm\">" + line;
        open = true;
        // The 2 stands for a line break after each line. The VPAGE line is not counted.
        bytes += marked.size() + 2;
        page.Add(std::move(marked));
    }
    return page;
}

void BM_WrapPageAndSave(benchmark::State& State)
{
    TBenchFolder& folder = Folder();
    TBookObject book;
    book.CurrentState()->SetValue("Encoding", "Windows-1252");
    const TStringList chapter = Chapter();
    const std::string target = folder.Root.string() + "/data/templates/" + kPageFileName;
    for (auto _ : State) {
        // WrapPage works on the list it is given, so each iteration starts from a fresh copy. The
        // copying is part of the measured time.
        TStringList lines = chapter;
        WrapPage(lines, book, false);
        lines.SaveToFile(target);
        benchmark::DoNotOptimize(lines.Count());
    }
    // Throughput is counted on the unwrapped chapter, without what the template adds.
    State.SetBytesProcessed(
        static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(chapter.Text().size()));
}
BENCHMARK(BM_WrapPageAndSave)->Unit(benchmark::kMillisecond);

void BM_BuildContentsPage(benchmark::State& State)
{
    // Called for its effect: DataFolder and Options must be set before a page is built.
    Folder();
    TBookObject book;
    book.CurrentState()->SetValue("Encoding", "Windows-1252");
    book.GeneralInfo()->SetValue("Title", "Moby-Dick; or, The Whale");
    book.GeneralInfo()->SetValue("Author", "Herman Melville");
    TOptionsList* names = book.Info.Section("Contents Names");
    TOptionsList* index = book.Info.Section("Contents Index");
    for (int i = 0; i < kContentsEntries; ++i) {
        names->SetValue(std::to_string(i),
            "<b><center>CHAPTER " + std::to_string(i + 1)
                + ". The Whale and the Line\r\n\r\n</center></b>");
        // Both sections use the same key for an entry. The index values rise in steps of 37: entry
        // 0 gets 1, entry 499 gets 18464.
        index->SetInt(std::to_string(i), 1 + i * 37);
    }
    for (auto _ : State)
        BuildContentsPage(book);
}
BENCHMARK(BM_BuildContentsPage)->Unit(benchmark::kMillisecond);

void BM_MakePageStyle(benchmark::State& State)
{
    Folder();
    for (auto _ : State)
        MakePageStyle();
}
BENCHMARK(BM_MakePageStyle)->Unit(benchmark::kMillisecond);

} // namespace
