// Building the catalogue of a 5,000-book folder, against a bare loop that only reads what the
// catalogue must read of each file: the header, the info text and the cover item.
#include "persist/unitLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBookCount = 5000;

const std::string& LibraryFolder()
{
    // The static initialiser runs the lambda once per process, so whichever benchmark asks first
    // builds the folder and the other reuses it. Both ask before their timing loop, which keeps
    // the building out of the measured time.
    static const std::string folder = [] {
        // Kept between runs: making 5,000 books takes longer than measuring them.
        const std::string dir = (std::filesystem::temp_directory_path() / "velmora-bench-library-5000").string() + "/";
        // Books are saved in order from book0 to book4999 and a failed save aborts, so the last
        // file stands for the whole set. An interrupted run leaves it absent and the next run
        // writes all of them again. A change to the book contents below takes effect only once the
        // old folder is deleted.
        if (std::filesystem::exists(dir + "book" + std::to_string(kBookCount - 1) + ".delf"))
            return dir;
        std::filesystem::create_directories(dir);
        TImage cover;
        cover.Allocate(kThumbnailWidth, kThumbnailHeight, { 200, 180, 150 });
        for (int y = 20; y < 40; ++y)
            for (int x = 10; x < 150; ++x)
                cover.SetPixel(x, y, { 40, 30, 20 });
        const std::string jpeg = cover.SaveToJpeg(90);
        for (int i = 0; i < kBookCount; ++i) {
            TBookObject book;
            book.FileName = dir + "book" + std::to_string(i) + ".delf";
            book.GeneralInfo()->SetValue("Title", "Title of book " + std::to_string(i));
            // 97 authors share the books: book 0, book 97 and book 194 all get "Author 0".
            book.GeneralInfo()->SetValue("Author", "Author " + std::to_string(i % 97));
            book.CurrentState()->SetValue("Encoding", "Windows-1252");
            for (int p = 0; p < 200; ++p)
                book.Body.Add("<P id=\"par" + std::to_string(p + 1) + "\" class=\"pnorm\">A line of the body text, long enough to be a paragraph.");
            // Each paragraph above is a single body line, so paragraph p starts at line p, counted
            // from 0.
            for (int p = 0; p < 200; ++p)
                book.Info.Section("Paragraph First Line")->Add(std::to_string(p));
            TEmbeddedItem* body = book.Embeds.AddItem();
            body->Name = "book.txt";
            body->Compression = 1;
            TEmbeddedItem* picture = book.Embeds.AddItem();
            picture->Name = "CoverDef.jpg";
            picture->Data = jpeg;
            picture->Size = static_cast<int32_t>(jpeg.size());
            if (!book.Save())
                std::abort();
        }
        return dir;
    }();
    return folder;
}

void BM_Refresh(benchmark::State& State)
{
    const std::string& folder = LibraryFolder();
    for (auto _ : State) {
        auto library = std::make_unique<TLibrary>();
        library->Folder = folder;
        library->Refresh();
        // The count also catches a kept folder that has since lost or gained books.
        if (library->Count() != kBookCount)
            State.SkipWithError("books missing");
        // Releasing the catalogue is exit's work, not the refresh's.
        State.PauseTiming();
        library.reset();
        State.ResumeTiming();
    }
}

// Reads at an absolute offset without moving the descriptor's position. The result shrinks to the
// bytes really read: shorter at the end of the file, empty when pread returns 0 or -1.
std::string ReadAt(int Fd, off_t Offset, size_t Count)
{
    std::string bytes(Count, '\0');
    const ssize_t n = ::pread(Fd, bytes.data(), Count, Offset);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

// Opens each file and reads its 80-byte header, its info text and its cover block, nothing more.
void BM_BareReadLoop(benchmark::State& State)
{
    const std::string& folder = LibraryFolder();
    for (auto _ : State) {
        size_t total = 0;
        DIR* dir = ::opendir(folder.c_str());
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const int fd = ::open((folder + entry->d_name).c_str(), O_RDONLY);
            const std::string header = ReadAt(fd, 0, 80);
            // The header holds the info text's offset as a 32-bit integer at byte 12, read in the
            // machine's own byte order. The info text runs from there to the end of the file.
            const auto infoOffset = static_cast<off_t>(*reinterpret_cast<const int32_t*>(header.data() + 12));
            const off_t size = ::lseek(fd, 0, SEEK_END);
            const std::string info = ReadAt(fd, infoOffset, static_cast<size_t>(size - infoOffset));
            const size_t at = info.find("CoverDef.jpg=");
            // "CoverDef.jpg=" is 13 characters long, so the number starts at at + 13, and atoll
            // stops at the first character that is not a digit.
            const off_t coverOffset = std::atoll(info.c_str() + at + 13);
            // The cover block starts with its length in 4 bytes, and the picture's bytes follow
            // directly, hence the + 4 below.
            const std::string length = ReadAt(fd, coverOffset, 4);
            const std::string cover = ReadAt(fd, coverOffset + 4, *reinterpret_cast<const uint32_t*>(length.data()));
            total += header.size() + info.size() + cover.size();
            ::close(fd);
        }
        ::closedir(dir);
        // Using the sum keeps the compiler from discarding the work that produced it.
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadLoop)->Unit(benchmark::kMillisecond);
