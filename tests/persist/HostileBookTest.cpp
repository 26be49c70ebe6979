// Damaged and hostile book files: no field makes the reader crash, hang or set aside memory far
// beyond the file's size, and each gives the failure its reader answers.
#include "BookTestSupport.h"
#include "TestSupport.h"

#include "common/unitBzip2.h"
#include "persist/unitBookObject.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <new>

// Every C++ allocation of this test program is counted, so that a test can see the most memory
// an operation held at once.
namespace {

// The size of each block is kept in front of it. That space is one full alignment unit, so the
// pointer handed out stays as well aligned as malloc's: with a unit of 16, a block at 0x1000 is
// given out as 0x1010.
constexpr size_t kAllocHeader = alignof(std::max_align_t);
// Atomic, so that allocations made on several threads add up. Both start as constants and are
// therefore ready before any static constructor allocates.
std::atomic<int64_t> GLiveBytes { 0 };
std::atomic<int64_t> GPeakBytes { 0 };

void* CountedAlloc(size_t Size) noexcept
{
    // Without this check the sum below could wrap round, and malloc would return a tiny block
    // recorded as a huge one.
    if (Size > SIZE_MAX - kAllocHeader)
        return nullptr;
    void* block = std::malloc(Size + kAllocHeader);
    if (!block)
        return nullptr;
    *static_cast<size_t*>(block) = Size;
    const int64_t live = GLiveBytes += static_cast<int64_t>(Size);
    int64_t peak = GPeakBytes.load();
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has recorded one at least as high.
    while (live > peak && !GPeakBytes.compare_exchange_weak(peak, live)) { }
    return static_cast<char*>(block) + kAllocHeader;
}

void CountedFree(void* Pointer) noexcept
{
    // Deleting null is legal, and there is no header in front of it to step back to.
    if (!Pointer)
        return;
    char* block = static_cast<char*>(Pointer) - kAllocHeader;
    GLiveBytes -= static_cast<int64_t>(*reinterpret_cast<size_t*>(block));
    std::free(block);
}

void* CountedNew(size_t Size)
{
    if (void* p = CountedAlloc(Size))
        return p;
    throw std::bad_alloc();
}

} // namespace

// These operators must be replaced together: CountedFree steps back to the header that
// CountedAlloc wrote, so a block allocated one way and released the other would corrupt the heap.
// Memory that a C library takes with malloc directly is not counted.
void* operator new(size_t Size) { return CountedNew(Size); }
void* operator new[](size_t Size) { return CountedNew(Size); }
void* operator new(size_t Size, const std::nothrow_t&) noexcept { return CountedAlloc(Size); }
void* operator new[](size_t Size, const std::nothrow_t&) noexcept { return CountedAlloc(Size); }
void operator delete(void* Pointer) noexcept { CountedFree(Pointer); }
void operator delete[](void* Pointer) noexcept { CountedFree(Pointer); }
void operator delete(void* Pointer, size_t) noexcept { CountedFree(Pointer); }
void operator delete[](void* Pointer, size_t) noexcept { CountedFree(Pointer); }
void operator delete(void* Pointer, const std::nothrow_t&) noexcept { CountedFree(Pointer); }
void operator delete[](void* Pointer, const std::nothrow_t&) noexcept { CountedFree(Pointer); }

namespace {

// The most heap Run held at once beyond what was held before it.
int64_t PeakHeapGrowth(const std::function<void()>& Run)
{
    const int64_t base = GLiveBytes.load();
    // The peak restarts at the present level, so earlier peaks do not count and the result cannot
    // be negative. If Run takes 3 MB, frees it and then takes 2 MB, the answer is 3 MB. Calls must
    // not be nested, because the inner one would reset the outer one's peak.
    GPeakBytes = base;
    Run();
    return GPeakBytes.load() - base;
}

// Far below any of the sizes the hostile fields declare, far above what a small book needs.
constexpr int64_t kSmallBookHeapLimit = 8 << 20;
constexpr int32_t kTwoGigabytes = 2'000'000'000;

// Overwrites four bytes in place, lowest byte first, so the file keeps its length: 2,000,000,000
// is 0x77359400 and goes in as 00 94 35 77. The caller must make sure that At + 4 lies within
// Bytes.
void PutInt32(std::string& Bytes, int64_t At, int32_t Value)
{
    const auto v = static_cast<uint32_t>(Value);
    for (int i = 0; i < 4; ++i)
        Bytes[static_cast<size_t>(At + i)] = static_cast<char>(v >> (8 * i));
}

// Where the fields of item Index of a book file lie.
struct TItemFields {
    int64_t Block, NameLength, Compression, SizeValue, Data;
};

// Walks one item from its block start: four bytes of block length, two of name length, the name,
// two of compression, two that precede the size value, four of size, then the data. With Block at
// 86 and a name of 8 bytes, NameLength is 90, Compression 100, SizeValue 104 and Data 108.
TItemFields FieldsOf(const std::string& Bytes, size_t Index)
{
    TItemFields f {};
    f.Block = ItemBlockOffsets(Bytes).at(Index);
    f.NameLength = f.Block + 4;
    // Each byte is made unsigned first; a signed char of 0x80 or more would otherwise spread its
    // sign over the higher bits.
    const int nameLength = static_cast<uint8_t>(Bytes[static_cast<size_t>(f.NameLength)])
        | (static_cast<uint8_t>(Bytes[static_cast<size_t>(f.NameLength + 1)]) << 8);
    f.Compression = f.NameLength + 2 + nameLength;
    f.SizeValue = f.Compression + 4;
    f.Data = f.SizeValue + 4;
    return f;
}

// Size is written as it stands and is not derived from Data, which is how an item can claim more
// or less than it holds.
struct TRawItem {
    std::string Name;
    uint8_t Compression;
    int32_t Size;
    std::string Data;
};

// A book file written field by field, so that its items may claim anything.
std::string RawBookFile(const std::vector<TRawItem>& Items)
{
    TMemoryStream file;
    // The header goes in first to reserve its place. The info offset is known only after the last
    // item, so the finished header is copied over the start at the end.
    TBookHeader header = TBookHeader::Fresh();
    file.WriteBuffer(header.Bytes.data(), kBookHeaderSize);
    WriteIntField(file, static_cast<int32_t>(Items.size()));
    std::string offsets;
    for (const TRawItem& item : Items) {
        // The position is taken before the block is written, so each line points at the block's
        // length field, where a reader must start.
        offsets += item.Name + "=" + std::to_string(file.Position()) + "\r\n";
        // The block is put together apart from the file because its length has to stand in front
        // of it.
        TMemoryStream block;
        WriteStrField(block, item.Name);
        const uint8_t bytes[2] = { item.Compression, 0 };
        block.WriteBuffer(bytes, 2);
        WriteIntField(block, item.Size);
        block.WriteString(item.Data);
        WriteBlock(file, block);
    }
    header.SetInfoOffset(static_cast<int32_t>(file.Position()));
    file.WriteString("[General Info]\r\nUniquie Identifier=DELF-0001\r\n\r\n[Embedded Objects]\r\n"
        + offsets + "\r\n");
    std::memcpy(file.Data().data(), header.Bytes.data(), kBookHeaderSize);
    return file.Data();
}

std::string SmallBookBytes(const std::string& Path)
{
    TBookObject book;
    FillSmallBook(book);
    book.FileName = Path;
    // A non-fatal check, since the fatal ones need a function returning void.
    EXPECT_TRUE(book.Save());
    return ReadWholeFile(Path);
}

// Everything a reader does with a book it has opened, on whatever the file held.
void UseEverything(TBookObject& Book)
{
    // No result is looked at: the calls only have to return, even when Open failed and when the
    // page, paragraph or picture does not exist.
    TStringList lines;
    Book.GetPage(1, &lines);
    Book.GetPage(2, &lines);
    int no = 3;
    Book.GetPageOfParagraph(no, &lines);
    Book.GetParagraphText(1, true);
    Book.GetParagraphText(2, false);
    Book.IsContentsLine(1);
    Book.LoadPictureByIndex(1);
    Book.LoadPictureByIndex(0);
}

// Make receives the bytes of a valid book and returns the bytes to write; it may ignore its
// argument and build a file afresh. The table expects 1 for a cut inside the header, 2 for damage
// after it and 0 for a good file.
struct THostileCase {
    const char* Name;
    std::function<std::string(const std::string& Good)> Make;
    int OpenResult;
};

} // namespace

TEST(HostileBookFile, DamagedFieldsGiveTheFailureCodesWithoutHugeAllocations)
{
    const std::string zeros = ReadWholeFile(FixturePath("zeros-2e9.bz2"));
    const std::string text = "Just a few words of text.\r\n";
    const std::string packed = Bzip2Compress(text);
    // The text is 27 bytes long, so the last three cases claim 28, 26 and 27.
    const auto size = static_cast<int32_t>(text.size());
    const THostileCase cases[] = {
        { "file cut inside the header", [](const std::string& G) { return G.substr(0, 50); }, 1 },
        { "file cut right after the header", [](const std::string& G) { return G.substr(0, 80); },
            2 },
        { "item count of 2^31 - 1",
            [](const std::string& G) {
                std::string b = G;
                // The header ends at byte 80 and the value of the count follows two bytes later.
                PutInt32(b, 82, INT32_MAX);
                return b;
            },
            2 },
        { "negative item count",
            [](const std::string& G) {
                std::string b = G;
                PutInt32(b, 82, -1);
                return b;
            },
            2 },
        { "block length of 2 GB",
            [](const std::string& G) {
                std::string b = G;
                PutInt32(b, FieldsOf(G, 0).Block, kTwoGigabytes);
                return b;
            },
            2 },
        { "stored cover claiming 2 GB",
            [](const std::string& G) {
                std::string b = G;
                PutInt32(b, FieldsOf(G, 1).SizeValue, kTwoGigabytes);
                return b;
            },
            2 },
        { "negative item size",
            [](const std::string& G) {
                std::string b = G;
                PutInt32(b, FieldsOf(G, 1).SizeValue, -10);
                return b;
            },
            2 },
        { "compressed body claiming 2 GB",
            [](const std::string& G) {
                std::string b = G;
                PutInt32(b, FieldsOf(G, 0).SizeValue, kTwoGigabytes);
                return b;
            },
            2 },
        { "item name running past its block",
            [](const std::string& G) {
                std::string b = G;
                // Both bytes set make a name length of 65,535.
                b[static_cast<size_t>(FieldsOf(G, 1).NameLength)] = '\xFF';
                b[static_cast<size_t>(FieldsOf(G, 1).NameLength + 1)] = '\xFF';
                return b;
            },
            2 },
        { "damaged bzip2 data",
            [](const std::string& G) {
                std::string b = G;
                // An exclusive or with a nonzero value is certain to change the byte, whatever it
                // was.
                b[static_cast<size_t>(FieldsOf(G, 0).Data + 40)] ^= 0x5A;
                return b;
            },
            2 },
        { "file cut inside the compressed body",
            [](const std::string& G) { return G.substr(0, 300); }, 2 },
        { "2 GB of zeros really held by 1,426 bytes of bzip2",
            [&](const std::string&) {
                // The claimed size is true here, so a reader that merely compares the claim with
                // the unpacked length would have to unpack it all first.
                return RawBookFile({ { "zeros.txt", 1, kTwoGigabytes, zeros } });
            },
            2 },
        { "2 MB of zeros in a stream of a few dozen bytes",
            [&](const std::string&) {
                // The claim is true again, and 2 MB is below the heap limit, so the expected code
                // is what tests this case.
                return RawBookFile(
                    { { "zeros.txt", 1, 2 << 20, Bzip2Compress(std::string(2 << 20, '\0')) } });
            },
            2 },
        { "size one byte more than the stream holds",
            [&](const std::string&) {
                return RawBookFile({ { "a.txt", 1, size + 1, packed } });
            },
            2 },
        { "size one byte less than the stream holds",
            [&](const std::string&) {
                return RawBookFile({ { "a.txt", 1, size - 1, packed } });
            },
            2 },
        { "size exactly what the stream holds",
            [&](const std::string&) {
                // The control for the raw cases: it shows that RawBookFile builds a file that
                // opens, so the refusals above come from the altered fields.
                return RawBookFile({ { "a.txt", 1, size, packed } });
            },
            0 },
    };
    TTempDir dir;
    const std::string good = SmallBookBytes(dir.File("good.delf"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string bytes = c.Make(good);
        const std::string path = dir.File("hostile.delf");
        WriteWholeFile(path, bytes);
        TBookObject book;
        book.FileName = path;
        int result = -1;
        const int64_t peak = PeakHeapGrowth([&] {
            result = book.Open();
            UseEverything(book);
        });
        EXPECT_EQ(result, c.OpenResult);
        EXPECT_LT(peak, kSmallBookHeapLimit) << "file of " << bytes.size() << " bytes";
        // A failed Open must not leave the items read before the damage in the list.
        if (result != 0) {
            EXPECT_EQ(book.Embeds.Count(), 0);
        }
        // A second object goes in through the info text without calling Open. Whether that loads
        // depends on the damage, so just the heap is checked.
        TBookObject reader;
        reader.FileName = path;
        EXPECT_LT(PeakHeapGrowth([&] {
            if (reader.Info.LoadFromBookFile())
                UseEverything(reader);
        }),
            kSmallBookHeapLimit);
    }
}

TEST(HostileBookFile, InfoOffsetOutsideTheFileIsRefusedAndTheFileKept)
{
    struct TCase {
        const char* Name;
        int32_t Offset;
    };
    const TCase cases[] = {
        { "beyond the end", 2'000'000'000 },
        { "one past the end", -1 },
        { "negative", -86 },
        { "inside the header", 40 },
    };
    TTempDir dir;
    const std::string good = SmallBookBytes(dir.File("good.delf"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes = good;
        // The info offset is at byte 12 of the header. The table's -1 is a marker, because the
        // file's length is known only at run time: a file of 1,000 bytes gets 1,001. The other
        // negative value is written as it is.
        PutInt32(bytes, 12, c.Offset == -1 ? static_cast<int32_t>(good.size() + 1) : c.Offset);
        const std::string path = dir.File("hostile.delf");
        WriteWholeFile(path, bytes);
        TBookObject book;
        book.FileName = path;
        EXPECT_FALSE(book.Info.LoadFromBookFile());
        EXPECT_FALSE(book.SaveInfo());
        // SaveInfo must refuse before it writes anything, so the file has to match byte for byte.
        EXPECT_EQ(ReadWholeFile(path), bytes);
        EXPECT_EQ(book.Open(), 0) << "Open reads the info text where the object list ends";
    }
}

TEST(HostileBookFile, BadPictureOffsetsAndBytesGiveNoPicture)
{
    TTempDir dir;
    const std::string good = SmallBookBytes(dir.File("book.delf"));
    const int64_t bodyData = FieldsOf(good, 0).Data;
    // In order: negative, far past the end, not a number, inside the header, in the middle of the
    // body's compressed data, and so near the end that just two bytes remain for a four-byte block
    // length.
    for (const std::string& offset :
        { std::string("-5"), std::string("999999999"), std::string("abc"), std::string("50"),
            std::to_string(bodyData + 17), std::to_string(good.size() - 2) }) {
        SCOPED_TRACE("offset " + offset);
        TBookObject book;
        book.FileName = dir.File("book.delf");
        ASSERT_TRUE(book.Info.LoadFromBookFile());
        // Only the loaded info is changed. The file on disk stays good, so a failure can come from
        // nothing but the offset.
        book.Info.Section("Embedded Objects")->SetValue("CoverDef.jpg", offset);
        EXPECT_LT(PeakHeapGrowth([&] {
            EXPECT_EQ(book.Embeds.LoadItemByName("CoverDef.jpg"), nullptr);
            EXPECT_FALSE(book.LoadPictureByIndex(1));
        }),
            kSmallBookHeapLimit);
    }

    std::string huge = ReadWholeFile(FixturePath("cover-rgb.jpg"));
    // In a baseline JPEG the frame marker is followed by two bytes of length and one of precision,
    // which puts the height and then the width at +5. Each becomes 0xFDE8, or 65,000 pixels.
    huge.replace(huge.find("\xFF\xC0") + 5, 4, "\xFD\xE8\xFD\xE8");
    for (const std::string& cover : { std::string("not a picture"), huge,
             ReadWholeFile(FixturePath("cover-rgb.jpg")).substr(0, 400) }) {
        TBookObject book;
        FillSmallBook(book);
        book.Embeds.GetItem(1)->Data = cover;
        book.FileName = dir.File("bad-cover.delf");
        ASSERT_TRUE(book.Save());
        TBookObject reader;
        reader.FileName = book.FileName;
        ASSERT_TRUE(reader.Info.LoadFromBookFile());
        // The item itself loads, so the failure lies in decoding the picture, which must be left
        // empty.
        EXPECT_NE(reader.Embeds.LoadItemByIndex(1), nullptr);
        EXPECT_FALSE(reader.LoadPictureByIndex(1));
        EXPECT_TRUE(reader.Picture.Empty());
    }
}

TEST(HostileBookFile, EveryCutAndEveryFlippedByteOfASmallBookIsSurvived)
{
    TTempDir dir;
    const std::string good = SmallBookBytes(dir.File("good.delf"));
    const std::string path = dir.File("damaged.delf");
    std::vector<std::string> variants;
    // Starts with an empty file and stops one byte short of the whole, which would be undamaged.
    for (size_t length = 0; length < good.size(); ++length)
        variants.push_back(good.substr(0, length));
    for (size_t i = 0; i < good.size(); ++i) {
        std::string flipped = good;
        flipped[i] = static_cast<char>(~flipped[i]);
        variants.push_back(flipped);
    }
    int64_t worst = 0;
    for (size_t v = 0; v < variants.size(); ++v) {
        WriteWholeFile(path, variants[v]);
        TBookObject book;
        book.FileName = path;
        int result = -1;
        const int64_t peak = PeakHeapGrowth([&] {
            result = book.Open();
            UseEverything(book);
            // The same object is then loaded through its info text, so that way in is tried on top
            // of whatever Open left behind.
            book.Info.LoadFromBookFile();
            UseEverything(book);
        });
        worst = std::max(worst, peak);
        // Below good.size() the variant number is the length of the cut; from there on,
        // subtracting good.size() gives the flipped byte. The starting value of -1 would fail here
        // too.
        ASSERT_TRUE(result == 0 || result == 1 || result == 2 || result == 4) << "variant " << v;
    }
    EXPECT_LT(worst, kSmallBookHeapLimit);
}
