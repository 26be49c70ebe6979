/*
 * Unpacks a gzip file by passing fixed-size blocks from a reader through zlib's inflate into one
 * output file. That file is created inside the loop, once inflate has read the first header,
 * because its name may come from there. After each member the loop looks for another gzip
 * signature and either resets inflate and goes on or stops. Keep is called only after the loop has
 * ended this way.
 */
#include "common/unitGzip.h"

#include "common/unitAnsi.h"
#include "common/unitArchive.h"
#include "common/unitFileNames.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kIoBufferSize = size_t(1) << 16;

bool MakeFolder(const std::string& Folder)
{
    if (Folder.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(Folder, ec);
    // create_directories also answers false for a folder that already exists, so its result is
    // ignored and the folder itself is checked.
    return std::filesystem::is_directory(Folder, ec);
}

// The member's name: the stored one without folders, else the archive's own name without its
// folder and last extension. Empty when neither can be a file name.
std::string GzipMemberName(
    const std::string& ArchiveName, const gz_header& Header, size_t NameCapacity)
{
    // zlib leaves a stored name that fills the whole buffer without its terminating zero.
    const size_t length = Header.name != nullptr
        ? strnlen(reinterpret_cast<const char*>(Header.name), NameCapacity)
        : 0;
    if (length > 0) {
        const std::string stored(reinterpret_cast<const char*>(Header.name), length);
        // A name of 4096 bytes or more fills the caller's buffer and may be cut, so the archive's
        // own name is used instead.
        if (length < NameCapacity) {
            std::string bare = BareName(stored);
            if (!IsValidUtf8(bare))
                bare = ToUtf8(bare, AnsiCodePage());
            if (UsableFileName(bare))
                return bare;
        }
    }
    std::string name = BareName(ArchiveName);
    const size_t dot = name.rfind('.');
    // "b.txt.gz" gives "b.txt", while ".gz" gives an empty name, which is refused.
    if (dot != std::string::npos)
        name.erase(dot);
    return UsableFileName(name) ? name : std::string();
}

class TGzipInput {
public:
    explicit TGzipInput(const std::string& FileName)
        : FHandle(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC))
        , FBuffer(kIoBufferSize)
    {
    }
    ~TGzipInput()
    {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TGzipInput(const TGzipInput&) = delete;
    TGzipInput& operator=(const TGzipInput&) = delete;

    bool Open() const { return FHandle >= 0; }
    // Keeps what inflate has not taken yet and appends more; false at the end or on an error.
    bool Refill(z_stream& Z)
    {
        const size_t kept = Z.avail_in;
        if (kept > 0 && Z.next_in != FBuffer.data())
            std::memmove(FBuffer.data(), Z.next_in, kept);
        ssize_t n;
        do
            n = ::read(FHandle, FBuffer.data() + kept, FBuffer.size() - kept);
        while (n < 0 && errno == EINTR);
        // Refill answers false at the end of the file too; this flag lets Gunzip tell the two
        // apart.
        if (n < 0)
            FFailed = true;
        Z.next_in = FBuffer.data();
        Z.avail_in = static_cast<uInt>(kept + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        return n > 0;
    }
    bool Failed() const { return FFailed; }

private:
    int FHandle;
    std::vector<Bytef> FBuffer;
    bool FFailed = false;
};

} // namespace

TGzipError Gunzip(
    const std::string& ArchiveName, const std::string& Folder, int64_t Limit, std::string& Target)
{
    TGzipInput input(ArchiveName);
    if (!input.Open())
        return TGzipError::FileError;
    z_stream z {};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return TGzipError::MemoryError;
    struct TInflateEnd {
        z_stream& Z;
        ~TInflateEnd() { inflateEnd(&Z); }
    } inflateEnd { z };
    std::vector<Bytef> name(4096);
    gz_header header {};
    header.name = name.data();
    header.name_max = static_cast<uInt>(name.size());
    // inflate fills header and name during later calls, so both must outlive the loop, and this
    // request must come before the first inflate.
    inflateGetHeader(&z, &header);

    std::unique_ptr<TMemberFile> file;
    std::vector<Bytef> out(kIoBufferSize);
    for (;;) {
        if (z.avail_in == 0 && !input.Refill(z))
            return input.Failed() ? TGzipError::FileError : TGzipError::Truncated;
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&z, Z_NO_FLUSH);
        // Z_NEED_DICT is 2, which the cast below would turn into CannotWrite.
        if (r == Z_NEED_DICT)
            return TGzipError::DataError;
        // Z_BUF_ERROR only means that no progress was possible this round. zlib's other errors
        // have the same numbers as the enum, so -3 becomes DataError.
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
            return static_cast<TGzipError>(r);
        // The call that completes the header may also deliver data, so the file has to exist
        // before the write below.
        if (!file && header.done == 1) {
            const std::string member = GzipMemberName(ArchiveName, header, name.size());
            if (member.empty())
                return TGzipError::BadMemberName;
            Target = Folder + member;
            if (!MakeFolder(Folder)
                || !(file = std::make_unique<TMemberFile>(Target, Limit))->Open())
                return TGzipError::CannotWrite;
        }
        const size_t produced = out.size() - z.avail_out;
        if (produced > 0
            && (!file || !file->Write(reinterpret_cast<const char*>(out.data()), produced))) {
            return file && file->TooLarge() ? TGzipError::TooLarge : TGzipError::FileError;
        }
        if (r == Z_STREAM_END) {
            // Concatenated gzip members continue the same file; other trailing bytes are ignored.
            if (z.avail_in < 2)
                input.Refill(z);
            // A lone 0x1f at the end of a block was moved to the front by Refill and the next
            // bytes read behind it, so a signature split between two reads is still found.
            if (z.avail_in < 2 || z.next_in[0] != 0x1f || z.next_in[1] != 0x8b)
                break;
            // Unread input stays in place for the next member, and file stays set, so no second
            // name is looked up.
            inflateReset(&z);
        }
    }
    if (!file)
        return TGzipError::DataError;
    return file->Keep() ? TGzipError::Ok : TGzipError::FileError;
}
