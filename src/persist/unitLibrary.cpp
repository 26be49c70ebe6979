/*
 * Fills a list of books from the book files of one folder and keeps their covers as thumbnails.
 * Refresh gathers the file names, has ReadBookHeader read the books, on several threads when there
 * are many, and then passes the readable ones to AppendReadBook in order; AddBook takes a single
 * book through the same two steps. ReadBookHeader changes only its two arguments, while
 * AppendReadBook changes the list, Thumbnails and HasCyrillicBooks, so it must stay on one thread.
 * Folder is joined to file names as it stands, so it has to end in a slash.
 */
#include "persist/unitLibrary.h"

#include "common/unitAnsi.h"
#include "common/unitFileNames.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

// Books made by the program itself for its help are not taken for the user's Cyrillic books.
constexpr const char* kHelpBookId = "DELF-95E41";
// Below this many books one thread reads them faster than starting more would.
constexpr size_t kParallelReadFrom = 64;
constexpr size_t kMaxReadThreads = 4;
// The library windows' background, so a small cover blends into the list.
constexpr TRgb kThumbnailFill { 0, 62, 86 };

// Only the characters of Name are lowered, so kBookExtension itself must be lower case. A name
// that is nothing but the extension is refused.
bool IsBookFileName(const std::string& Name)
{
    const std::string ext = std::string(".") + kBookExtension;
    if (Name.size() <= ext.size())
        return false;
    for (size_t i = 0; i < ext.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(Name[Name.size() - ext.size() + i])) != ext[i])
            return false;
    return true;
}

bool PathExists(const std::string& Path)
{
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone counts as missing.
    return ::stat(Path.c_str(), &st) == 0;
}

std::string WithoutTrailingSlash(const std::string& Folder)
{
    // The length test keeps the root folder "/" from becoming an empty string.
    if (Folder.size() > 1 && Folder.back() == '/')
        return Folder.substr(0, Folder.size() - 1);
    return Folder;
}

long long IntegerOrZero(const std::string& S)
{
    try {
        size_t used = 0;
        // stoll stops quietly at the first character that does not fit: "12abc" gives 12 with used
        // = 2 of 5, which counts as 0. Empty or overflowing text throws and ends as 0 too.
        const long long n = std::stoll(S, &used);
        return used == S.size() ? n : 0;
    } catch (...) {
        return 0;
    }
}

// Date-and-time values as the regional settings write them; unreadable ones count as 0.
std::time_t DateTimeOrZero(const std::string& S)
{
    // The first format that fits wins, and text left over after it is ignored, so longer forms
    // stand before their shorter ones. "05.03.2020 10:20" fails the form with seconds and matches
    // the next; with "%d.%m.%Y" ahead of it, the time would be lost.
    static const char* const kFormats[] = { "%x %X", "%d.%m.%Y %H:%M:%S", "%d.%m.%Y %H:%M",
        "%d.%m.%Y", "%m/%d/%Y %H:%M:%S", "%m/%d/%Y", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d" };
    for (const char* format : kFormats) {
        std::tm tm {};
        std::istringstream in(S);
        in.imbue(std::locale::classic());
        in >> std::get_time(&tm, format);
        if (!in.fail()) {
            // A negative value lets mktime work out whether daylight saving time applied on that
            // local date.
            tm.tm_isdst = -1;
            return std::mktime(&tm);
        }
    }
    return 0;
}

} // namespace

void TThumbnailList::PushJpeg(std::string Jpeg)
{
    FItems.push_back({ std::move(Jpeg), false, TImage() });
}

const TImage& TThumbnailList::operator[](size_t i) const
{
    // The first access changes the item even though the method is const: it decodes the picture,
    // then drops the JPEG bytes. Later calls return the kept image.
    TItem& item = FItems[i];
    if (!item.Decoded) {
        if (!item.Image.LoadFromJpeg(item.Jpeg))
            item.Image.Clear();
        item.Image.SetSizeKeepingPixels(kThumbnailWidth, kThumbnailHeight, kThumbnailFill);
        item.Jpeg.clear();
        item.Jpeg.shrink_to_fit();
        item.Decoded = true;
    }
    return item.Image;
}

TPersistObj* TLibrary::AddNew()
{
    return TPersistObjList::AddNew();
}

std::unique_ptr<TPersistObj> TLibrary::CreateItem()
{
    return std::make_unique<TBookObject>();
}

TBookObject* TLibrary::GetBook(int i) const
{
    return static_cast<TBookObject*>(Items(i));
}

TBookObject* TLibrary::AddBookFromFile(const std::string& FileName)
{
    try {
        auto book = std::make_unique<TBookObject>(TBookObject::TForLoading {});
        book->FileName = FileName;
        // Taken before the call, since AddBook moves the book into the list and leaves this
        // pointer empty.
        TBookObject* added = book.get();
        return AddBook(book) ? added : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// On failure the caller still owns Book; on success Book is empty and the list owns the object.
bool TLibrary::AddBook(std::unique_ptr<TBookObject>& Book)
{
    std::string cover;
    if (!Book || !ReadBookHeader(*Book, cover))
        return false;
    return AppendReadBook(Book, std::move(cover));
}

// A missing or unreadable cover is no failure: CoverJpeg is then empty and the result still true.
bool TLibrary::ReadBookHeader(TBookObject& Book, std::string& CoverJpeg)
{
    try {
        TFileStream file(Book.FileName, TFileStream::fmOpenRead);
        if (!Book.Info.LoadFromBookFile(file))
            return false;
        // The cover item (position 1 of "Embedded Objects"); its picture is decoded on first use.
        std::unique_ptr<TEmbeddedItem> cover = Book.Embeds.LoadItemByIndex(1, &file);
        CoverJpeg = cover ? std::move(cover->Data) : std::string();
        return true;
    } catch (...) {
        return false;
    }
}

bool TLibrary::AppendReadBook(std::unique_ptr<TBookObject>& Book, std::string CoverJpeg)
{
    Thumbnails.PushJpeg(std::move(CoverJpeg));

    // Once true, the flag stays so and later books are not examined until Refresh resets it. This
    // has to come before Append, which empties Book.
    if (!HasCyrillicBooks && Book->GeneralInfo()->GetValue("Uniquie Identifier") != kHelpBookId)
        HasCyrillicBooks = IsCyrillicCharset(Book->CurrentState()->GetValue("Encoding"));

    Append(std::move(Book));
    return true;
}

bool TLibrary::Refresh()
{
    const std::string folder = WithoutTrailingSlash(Folder);
    std::error_code ec;
    if (!PathExists(folder)) {
        std::filesystem::create_directories(folder, ec);
        if (ec || !std::filesystem::is_directory(folder, ec))
            return false;
    }

    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (!IsBookFileName(name))
                continue;
            struct stat st {};
            // Symbolic links and file systems without entry types need a look at the file itself.
            if (entry->d_type == DT_REG
                || ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
                    && ::stat((Folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)))
                names.push_back(name);
        }
        ::closedir(dir);
    }
    if (names.empty())
        return true;
    // The order a Windows folder lists its files in, so that the list order is stable.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Names that compare equal as text, such as those differing only in case, are ordered by
        // their bytes, so the result never depends on the order readdir gives.
        const int byText = AnsiCompareText(a, b);
        return byText != 0 ? byText < 0 : a < b;
    });

    // Reading the files is spread over a few threads; the books join the list in order here.
    struct TRead {
        std::unique_ptr<TBookObject> Book;
        std::string Cover;
        bool Ok = false;
    };
    // Sized before any thread starts and never resized, so each thread can fill its own elements
    // without a lock.
    std::vector<TRead> read(names.size());
    const auto readRange = [&](size_t From, size_t Step) {
        // With 4 threads, thread 1 takes books 1, 5, 9 and so on, so no two threads share an
        // index.
        for (size_t i = From; i < names.size(); i += Step) {
            read[i].Book = std::make_unique<TBookObject>(TBookObject::TForLoading {});
            read[i].Book->FileName = Folder + names[i];
            read[i].Ok = ReadBookHeader(*read[i].Book, read[i].Cover);
        }
    };
    // hardware_concurrency may return 0 when unknown; the clamp makes that 1. With 8 cores, 63
    // books use one thread and 64 use four.
    const size_t threads = names.size() < kParallelReadFrom
        ? 1
        : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxReadThreads);
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread reads share 0 itself.
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(readRange, t, threads);
    readRange(0, threads);
    for (auto& worker : workers)
        worker.join();

    // The old books are destroyed here, so pointers obtained from the list earlier become invalid.
    Clear();
    HasCyrillicBooks = false;
    Thumbnails.clear();
    Thumbnails.reserve(names.size());
    for (auto& book : read)
        if (book.Ok)
            AppendReadBook(book.Book, std::move(book.Cover));
    return true;
}

void TLibrary::DeleteBook(int i)
{
    // The file goes first, because Delete destroys the book object that knows its name.
    GetBook(i)->DeleteBookFile();
    Delete(i);
}

std::string TLibrary::MakeBookFileName(TBookObject& Book, const std::string& SourceName)
{
    std::string name;
    // Only ASCII letters, digits, "-" and "_" survive: "A. Writer" gives "AWriter". An author
    // written wholly in Cyrillic leaves nothing, and the source's name without its last extension
    // serves instead.
    for (const char c : Book.GeneralInfo()->GetValue("Author"))
        if (c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            name += c;
    if (name.empty()) {
        name = BareName(SourceName);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.erase(dot);
    }
    const std::string ext = std::string(".") + kBookExtension;
    std::string candidate = Folder + name + ext;
    // Tries name(1), name(2) and so on until one is free. No file is created, so the name is not
    // reserved for the caller.
    for (int n = 1; PathExists(candidate); ++n)
        candidate = Folder + name + "(" + std::to_string(n) + ")" + ext;
    return candidate;
}

// Mode 0 compares bytes, 1 integers and 2 dates; another mode leaves the order alone. "10" comes
// before "9" in mode 0 but after it in mode 1.
void TLibrary::Sort(const std::string& SectionName, const std::string& Key, int Mode, bool Ascending)
{
    if (Mode < 0 || Mode > 2)
        return;
    const auto valueOf = [&](const std::unique_ptr<TPersistObj>& item) {
        const auto* book = static_cast<const TBookObject*>(item.get());
        const TOptionsList* section = book->Info.FindSection(SectionName);
        return section ? section->GetValue(Key) : std::string();
    };
    // Each value is looked up once and paired with its book's old position, instead of being
    // searched for in every comparison.
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(FItems.size());
    for (size_t i = 0; i < FItems.size(); ++i)
        keys.emplace_back(valueOf(FItems[i]), i);
    const auto before = [&](const std::string& a, const std::string& b) {
        if (Mode == 1)
            return IntegerOrZero(a) < IntegerOrZero(b);
        if (Mode == 2)
            return DateTimeOrZero(a) < DateTimeOrZero(b);
        return a < b;
    };
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
        // Descending order swaps the arguments rather than negating the result, which would call
        // equal keys "before" each other and break the sort. Equal books keep their order in both
        // directions.
        return Ascending ? before(x.first, y.first) : before(y.first, x.first);
    });
    std::vector<std::unique_ptr<TPersistObj>> sorted;
    sorted.reserve(FItems.size());
    // Each old position occurs exactly once in keys, so every book is moved once and none is left
    // behind.
    for (const auto& key : keys)
        sorted.push_back(std::move(FItems[key.second]));
    FItems = std::move(sorted);
}

TBookObject* TLibrary::FindBookById(const std::string& Id) const
{
    for (int i = 0; i < Count(); ++i) {
        TBookObject* book = GetBook(i);
        const TOptionsList* general = book->Info.FindSection("General Info");
        // GetValue gives "" for a missing key, so an empty Id matches the first book whose section
        // has no identifier.
        if (general && general->GetValue("Uniquie Identifier") == Id)
            return book;
    }
    return nullptr;
}
