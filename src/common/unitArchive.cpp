/*
 * Lists, extracts and reads the plain files in zip and RAR archives through libarchive, and
 * separately walks the raw headers of a RAR file for facts about volumes, encryption and links.
 * The libarchive functions share one path: a UTF-8 locale scope, a reader opened on the archive,
 * NextPlainFile to step through entries, MemberNameOf to name them and ReadMemberData to pass
 * their bytes on in blocks. Each call opens the archive anew and walks it from the start, so
 * nothing is kept between calls. The header scan uses its own file descriptor and bounded byte
 * reader, and simply stops at data it cannot follow.
 */
#include "common/unitArchive.h"

#include "common/unitAnsi.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <locale.h>
#include <set>
#include <string_view>
#include <unistd.h>

namespace {

constexpr size_t kIoBufferSize = size_t(1) << 16;

// libarchive turns member names into the thread's locale charset; with the C locale of a plain
// start every non-ASCII UTF-8 name would be lost. Names are read under UTF-8 for the time of one
// archive, on this thread only.
class TUtf8NamesScope {
public:
    // The locale object is created once and kept for the life of the process, as every scope uses
    // it. If it cannot be created, FOld stays null and the scope changes nothing.
    TUtf8NamesScope()
    {
        static const locale_t utf8
            = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8 != static_cast<locale_t>(nullptr))
            FOld = uselocale(utf8);
    }
    ~TUtf8NamesScope()
    {
        if (FOld != static_cast<locale_t>(nullptr))
            uselocale(FOld);
    }
    TUtf8NamesScope(const TUtf8NamesScope&) = delete;
    TUtf8NamesScope& operator=(const TUtf8NamesScope&) = delete;

private:
    locale_t FOld = static_cast<locale_t>(nullptr);
};

// Owns the libarchive handle. A failed open keeps the handle until destruction, because ErrorText
// takes the reason from it; Open must be asked before entries are read.
class TArchiveReader {
public:
    TArchiveReader(const std::string& FileName, TArchiveFormat Format)
        : FArchive(archive_read_new())
    {
        if (FArchive == nullptr)
            return;
        // Only the formats of the requested kind are enabled, so a file of another kind is not
        // read under the wrong name. RAR needs two readers, since RAR 5 is a separate format to
        // libarchive.
        if (Format == TArchiveFormat::Rar) {
            archive_read_support_format_rar(FArchive);
            archive_read_support_format_rar5(FArchive);
        } else {
            archive_read_support_format_zip(FArchive);
        }
        FOpen = archive_read_open_filename(FArchive, FileName.c_str(), kIoBufferSize) == ARCHIVE_OK;
    }
    ~TArchiveReader()
    {
        if (FArchive != nullptr)
            archive_read_free(FArchive);
    }
    TArchiveReader(const TArchiveReader&) = delete;
    TArchiveReader& operator=(const TArchiveReader&) = delete;

    bool Open() const { return FOpen; }
    archive* Handle() const { return FArchive; }
    std::string ErrorText() const
    {
        const char* text = FArchive != nullptr ? archive_error_string(FArchive) : nullptr;
        return text != nullptr ? text : "unknown error";
    }

private:
    archive* FArchive;
    bool FOpen = false;
};

// Names without the UTF-8 mark come from DOS-era zip and RAR tools, which wrote the OEM code
// page; for the Cyrillic users of this program that is cp866.
std::string MemberNameOf(archive_entry* Entry)
{
    // The plain call gives null when the name cannot be converted to the thread's locale, hence
    // the second attempt. Callers must hold a TUtf8NamesScope. An entry with no name at all gives
    // an empty string.
    const char* name = archive_entry_pathname(Entry);
    if (name == nullptr)
        name = archive_entry_pathname_utf8(Entry);
    if (name == nullptr)
        return std::string();
    const std::string raw(name);
    return IsValidUtf8(raw) ? raw : ToUtf8(raw, TCodePage::cp866);
}

// Only plain files are candidates: links and folders never become members.
bool IsPlainFile(archive_entry* Entry)
{
    return archive_entry_filetype(Entry) == AE_IFREG && archive_entry_hardlink(Entry) == nullptr
        && archive_entry_symlink(Entry) == nullptr;
}

// The next plain-file entry; MemberMissing at the end of the archive.
TArchiveError NextPlainFile(TArchiveReader& Reader, archive_entry*& Entry, std::string& Detail)
{
    if (!Reader.Open()) {
        Detail = Reader.ErrorText();
        return TArchiveError::CannotRead;
    }
    for (;;) {
        // Asking for the next header skips whatever data of the previous entry was left unread, so
        // callers may pass over a member freely. Entry belongs to the archive handle and holds its
        // values only until the next call.
        const int r = archive_read_next_header(Reader.Handle(), &Entry);
        if (r == ARCHIVE_EOF)
            return TArchiveError::MemberMissing;
        // Warnings still deliver a usable entry; only results below ARCHIVE_WARN, which are
        // failures, end the walk.
        if (r < ARCHIVE_WARN) {
            Detail = Reader.ErrorText();
            return TArchiveError::CannotRead;
        }
        if (IsPlainFile(Entry))
            return TArchiveError::Ok;
    }
}

// Hands the current member's data to Sink in blocks; the first answer of Sink that is not Ok
// ends the reading with it.
template <typename TSink>
TArchiveError ReadMemberData(TArchiveReader& Reader, std::string& Detail, TSink&& Sink)
{
    std::vector<char> buffer(kIoBufferSize);
    for (;;) {
        // Reads from the entry NextPlainFile stopped at. Zero means the end of its data, so an
        // empty member gives Ok without a call of Sink.
        const la_ssize_t n = archive_read_data(Reader.Handle(), buffer.data(), buffer.size());
        if (n == 0)
            return TArchiveError::Ok;
        if (n < 0) {
            Detail = Reader.ErrorText();
            return TArchiveError::CannotRead;
        }
        const TArchiveError taken = Sink(buffer.data(), static_cast<size_t>(n));
        if (taken != TArchiveError::Ok)
            return taken;
    }
}

// write may take only part of the data, so the loop advances by what was taken until nothing is
// left. An interrupted call is repeated; a result of zero counts as failure, which keeps the loop
// from spinning.
bool WriteAll(int Handle, const char* Data, size_t Count)
{
    while (Count > 0) {
        const ssize_t n = ::write(Handle, Data, Count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Data += n;
        Count -= static_cast<size_t>(n);
    }
    return true;
}

// Whatever stands at Path is removed first, and O_EXCL then insists on a new file. An existing
// file or link is thus replaced, not written through. Answers -1 on failure.
int CreateMemberFile(const std::string& Path)
{
    ::unlink(Path.c_str());
    return ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// Reads fields in sequence from a header held in memory. FPos never passes the end of FBytes, so
// the remaining length FBytes.size() - FPos cannot wrap around. FBytes is only a view: the bytes
// must outlive the reader.
class TByteReader {
public:
    explicit TByteReader(std::string_view Bytes)
        : FBytes(Bytes)
    {
    }
    // Each byte gives seven bits, lowest first, and a set high bit announces another byte: 0x85
    // 0x02 is 5 + (2 << 7) = 261. False when the bytes run out or the tenth byte still announces
    // more.
    bool Vint(uint64_t& Value)
    {
        Value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (FPos >= FBytes.size())
                return false;
            const auto b = static_cast<unsigned char>(FBytes[FPos++]);
            Value |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }
    bool Skip(uint64_t Count)
    {
        // Compared with what remains instead of adding Count to FPos, because a huge Count from
        // the file could overflow the sum.
        if (Count > FBytes.size() - FPos)
            return false;
        FPos += static_cast<size_t>(Count);
        return true;
    }
    bool Bytes(uint64_t Count, std::string& Out)
    {
        if (Count > FBytes.size() - FPos)
            return false;
        Out.assign(FBytes.substr(FPos, static_cast<size_t>(Count)));
        FPos += static_cast<size_t>(Count);
        return true;
    }
    size_t Position() const { return FPos; }

private:
    std::string_view FBytes;
    size_t FPos = 0;
};

// False when fewer than Count bytes could be read, but Out then holds those that were. The callers
// that read a file's start or a block's start rely on this and check the size of Out instead.
bool ReadAt(int Handle, uint64_t Offset, size_t Count, std::string& Out)
{
    Out.resize(Count);
    size_t done = 0;
    while (done < Count) {
        const ssize_t n
            = ::pread(Handle, Out.data() + done, Count - done, static_cast<off_t>(Offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    Out.resize(done);
    return done == Count;
}

// Looks for the records of file encryption (type 1) and of links (type 5) in a RAR 5 file header.
void ScanRar5FileHeader(std::string_view Header, uint64_t HeaderFlags, TRarFacts& Facts)
{
    TByteReader r(Header);
    uint64_t value = 0, extraSize = 0, fileFlags = 0, nameLength = 0;
    // Header begins with the type and flags that ScanRar5 has already read, so they are passed
    // over again here. The fields after them must be read in exactly this order, since each one
    // starts where the last ended.
    if (!r.Vint(value) || !r.Vint(value))
        return;
    if ((HeaderFlags & 0x0001) != 0 && !r.Vint(extraSize))
        return;
    if ((HeaderFlags & 0x0002) != 0 && !r.Vint(value))
        return;
    if (!r.Vint(fileFlags) || !r.Vint(value) || !r.Vint(value))
        return;
    if ((fileFlags & 0x0002) != 0 && !r.Skip(4))
        return;
    if ((fileFlags & 0x0004) != 0 && !r.Skip(4))
        return;
    std::string name;
    if (!r.Vint(value) || !r.Vint(value) || !r.Vint(nameLength) || !r.Bytes(nameLength, name))
        return;
    // The extra area is the tail of the header. It may not be larger than what follows the name;
    // this also keeps the subtraction below from going under zero.
    if (extraSize > Header.size() - r.Position())
        return;
    TByteReader extra(Header.substr(Header.size() - static_cast<size_t>(extraSize)));
    uint64_t recordSize = 0, recordType = 0;
    while (extra.Vint(recordSize)) {
        const size_t start = extra.Position();
        if (!extra.Vint(recordType))
            return;
        if (recordType == 0x01)
            Facts.EncryptedNames.push_back(name);
        else if (recordType == 0x05)
            Facts.LinkNames.push_back(name);
        // A record's size counts its type field but not the size field itself: with size 10 and a
        // type of one byte, 9 bytes remain to skip. A size smaller than the type just read would
        // wrap the subtraction, so the scan ends there.
        if (recordSize < extra.Position() - start
            || !extra.Skip(recordSize - (extra.Position() - start)))
            return;
    }
}

void ScanRar5(int Handle, TRarFacts& Facts)
{
    // Bounds the walk over a hostile file; real archives have far fewer blocks.
    constexpr int kMaxBlocks = 1 << 20;
    constexpr uint64_t kMaxHeaderSize = 2 * 1024 * 1024;
    // The first block follows the 8-byte marker that ScanRarHeaders has matched.
    uint64_t pos = 8;
    for (int block = 0; block < kMaxBlocks; ++block) {
        std::string head;
        // Four bytes precede the size field, of which up to three bytes are read. A short read
        // near the end of the file is fine as long as one size byte is there. Three bytes can
        // state at most 2097151, which limits the header buffer allocated below.
        ReadAt(Handle, pos, 4 + 3, head);
        if (head.size() < 5)
            return;
        TByteReader sizeReader(std::string_view(head).substr(4));
        uint64_t headerSize = 0;
        if (!sizeReader.Vint(headerSize) || headerSize == 0 || headerSize > kMaxHeaderSize)
            return;
        const uint64_t headerStart = pos + 4 + sizeReader.Position();
        std::string header;
        if (!ReadAt(Handle, headerStart, static_cast<size_t>(headerSize), header))
            return;
        TByteReader r(header);
        uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
        if (!r.Vint(type) || !r.Vint(flags))
            return;
        if ((flags & 0x0001) != 0 && !r.Vint(extraSize))
            return;
        if ((flags & 0x0002) != 0 && !r.Vint(dataSize))
            return;
        if (type == 1) {
            uint64_t archiveFlags = 0;
            if (r.Vint(archiveFlags) && (archiveFlags & 0x0001) != 0)
                Facts.Volume = true;
        } else if (type == 2) {
            ScanRar5FileHeader(header, flags, Facts);
        } else if (type == 4) {
            // Once headers are encrypted, the blocks that follow cannot be parsed, so the walk
            // ends with this fact.
            Facts.HeadersEncrypted = true;
            return;
        } else if (type == 5) {
            return;
        }
        // For a block at 8 with a one-byte size field stating 20 and 100 bytes of data, the header
        // starts at 13 and the next block at 133. The test below demands progress, so a sum that
        // wrapped around cannot send the walk backwards or in circles.
        const uint64_t next = headerStart + headerSize + dataSize;
        if (next <= pos || dataSize > (uint64_t(1) << 62))
            return;
        pos = next;
    }
}

} // namespace

TMemberFile::TMemberFile(const std::string& Path, int64_t Limit)
    : FPath(Path)
    , FHandle(CreateMemberFile(Path))
    , FLimit(Limit)
{
}

// A file that was not kept is deleted, so every early return during extraction leaves no partial
// file behind.
TMemberFile::~TMemberFile()
{
    if (FHandle >= 0)
        ::close(FHandle);
    if (!FKept)
        ::unlink(FPath.c_str());
}

bool TMemberFile::Write(const char* Data, size_t Count)
{
    // The size is counted before writing, and a block that would cross the limit is not written at
    // all. With a limit of 100000 and blocks of 65536, the second block brings the count to 131072
    // and is refused. Exactly FLimit bytes are still allowed.
    FSize += static_cast<int64_t>(Count);
    if (FSize > FLimit) {
        FTooLarge = true;
        return false;
    }
    return WriteAll(FHandle, Data, Count);
}

bool TMemberFile::Keep()
{
    // close can report a write error that came late, so the file is kept only when it succeeds.
    // FHandle is reset either way, or the destructor would close the descriptor a second time.
    const bool closed = ::close(FHandle) == 0;
    FHandle = -1;
    FKept = closed;
    return closed;
}

// Found members are appended to Members without clearing it, and those found before an error stay
// there. Reaching the end of the archive is the normal finish here, so MemberMissing becomes Ok.
TArchiveError ListArchiveMembers(const std::string& ArchiveName, TArchiveFormat Format,
    std::vector<TArchiveMember>& Members, std::string& Detail)
{
    TUtf8NamesScope utf8Names;
    TArchiveReader reader(ArchiveName, Format);
    archive_entry* entry = nullptr;
    for (;;) {
        const TArchiveError error = NextPlainFile(reader, entry, Detail);
        if (error == TArchiveError::MemberMissing)
            return TArchiveError::Ok;
        if (error != TArchiveError::Ok)
            return error;
        TArchiveMember member;
        member.Name = MemberNameOf(entry);
        if (member.Name.empty())
            continue;
        member.Encrypted = archive_entry_is_encrypted(entry) != 0;
        // When the archive does not state a size, Size keeps its initial value.
        if (archive_entry_size_is_set(entry))
            member.Size = archive_entry_size(entry);
        Members.push_back(std::move(member));
    }
}

TArchiveError ExtractArchiveMember(const std::string& ArchiveName, TArchiveFormat Format,
    const std::string& MemberName, const std::string& Target, int64_t Limit, std::string& Detail)
{
    TUtf8NamesScope utf8Names;
    TArchiveReader reader(ArchiveName, Format);
    archive_entry* entry = nullptr;
    // The first member whose converted name matches is taken. Target is touched only after that,
    // so a missing member or an unreadable archive leaves an existing file there alone.
    do {
        const TArchiveError error = NextPlainFile(reader, entry, Detail);
        if (error != TArchiveError::Ok)
            return error;
    } while (MemberNameOf(entry) != MemberName);
    TMemberFile file(Target, Limit);
    if (!file.Open())
        return TArchiveError::CannotWrite;
    const TArchiveError copied
        = ReadMemberData(reader, Detail, [&file](const char* Data, size_t Count) {
              if (file.Write(Data, Count))
                  return TArchiveError::Ok;
              // Write answers false for two reasons; TooLarge tells the limit from a failed write.
              return file.TooLarge() ? TArchiveError::TooLarge : TArchiveError::CannotWrite;
          });
    if (copied != TArchiveError::Ok)
        return copied;
    return file.Keep() ? TArchiveError::Ok : TArchiveError::CannotWrite;
}

TArchiveError ReadArchiveMembers(const std::string& ArchiveName, TArchiveFormat Format,
    const std::vector<std::string>& Wanted, int64_t Limit, std::map<std::string, std::string>& Data,
    std::string& Detail)
{
    return ReadArchiveMembers(
        ArchiveName, Format, Wanted, Limit,
        [&Data](const std::string& Name, std::string&& Bytes) {
            // emplace does not overwrite: a name already in Data keeps its old bytes.
            Data.emplace(Name, std::move(Bytes));
            return true;
        },
        Detail);
}

// Hands members to Take in archive order, not in the order of Wanted. Names that are not found are
// no error: the answer is still Ok, and the caller learns of them only by their absence. Take ends
// the reading early, also with Ok, by answering false.
TArchiveError ReadArchiveMembers(const std::string& ArchiveName, TArchiveFormat Format,
    const std::vector<std::string>& Wanted, int64_t Limit,
    const std::function<bool(const std::string& Name, std::string&& Bytes)>& Take,
    std::string& Detail)
{
    TUtf8NamesScope utf8Names;
    TArchiveReader reader(ArchiveName, Format);
    archive_entry* entry = nullptr;
    int64_t total = 0;
    // Names still wanted: a name is read once, at its first member.
    std::set<std::string> left(Wanted.begin(), Wanted.end());
    while (!left.empty()) {
        const TArchiveError error = NextPlainFile(reader, entry, Detail);
        if (error == TArchiveError::MemberMissing)
            return TArchiveError::Ok;
        if (error != TArchiveError::Ok)
            return error;
        const auto wanted = left.find(MemberNameOf(entry));
        if (wanted == left.end())
            continue;
        std::string bytes;
        const TArchiveError read
            = ReadMemberData(reader, Detail, [&](const char* Chunk, size_t Count) {
                  // Limit applies to all wanted members together, not to each one. Members handed
                  // over before it was exceeded stay with the caller.
                  total += static_cast<int64_t>(Count);
                  if (total > Limit)
                      return TArchiveError::TooLarge;
                  bytes.append(Chunk, Count);
                  return TArchiveError::Ok;
              });
        if (read != TArchiveError::Ok)
            return read;
        // The name is copied first because erase destroys the string that wanted points to.
        const std::string name = *wanted;
        left.erase(wanted);
        if (!Take(name, std::move(bytes)))
            return TArchiveError::Ok;
    }
    return TArchiveError::Ok;
}

// A file that cannot be opened or has neither RAR marker gives the initial facts, with no error.
// The older format is examined for its volume and header encryption flags only; names of encrypted
// files and links are collected just for RAR 5.
TRarFacts ScanRarHeaders(const std::string& ArchiveName)
{
    TRarFacts facts;
    const int handle = ::open(ArchiveName.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return facts;
    std::string start;
    ReadAt(handle, 0, 14, start);
    // The length is given explicitly because the marker contains a zero byte, which would
    // otherwise end the string early.
    if (start.size() >= 12 && start.compare(0, 7, std::string("Rar!\x1a\x07\x00", 7)) == 0) {
        // The main header follows the 7-byte marker: CRC (2), type 0x73, flags (2).
        if (static_cast<unsigned char>(start[9]) == 0x73) {
            // The flags are stored low byte first: the bytes 0x81 0x00 give 0x0081, which sets
            // both facts below.
            const unsigned flags = static_cast<unsigned char>(start[10])
                | (static_cast<unsigned char>(start[11]) << 8);
            facts.Volume = (flags & 0x0001) != 0;
            facts.HeadersEncrypted = (flags & 0x0080) != 0;
        }
    } else if (start.size() >= 8
        && start.compare(0, 8, std::string("Rar!\x1a\x07\x01\x00", 8)) == 0) {
        ScanRar5(handle, facts);
    }
    ::close(handle);
    return facts;
}
