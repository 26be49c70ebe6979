/*
 * Moves bytes between callers and either a string in memory or a file descriptor, behind one
 * interface. The base class builds its helpers on the virtual Read, Write, Seek and Size, so both
 * streams share the exact-count checks and the copy loop. Each stream keeps its own position and
 * moves it forward by the bytes that a finished transfer handled. Whole files come in through
 * ReadFileBytes, which the memory stream uses as well.
 */
#include "common/unitStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int64_t TStream::Size()
{
    // Measures by seeking to the end and back. A stream whose soEnd seek asks Size() must override
    // this, or the two would call each other without end.
    const int64_t pos = Position();
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count)
{
    if (Count > 0 && Read(Buffer, Count) != Count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count)
{
    if (Count > 0 && Write(Buffer, Count) != Count)
        throw EWriteError("Stream write error");
}

std::string TStream::ReadRest()
{
    std::string result;
    // A position past the end gives a negative count and an empty result. The second resize cuts
    // the string to what was really read.
    const int64_t left = Size() - Position();
    if (left > 0) {
        result.resize(static_cast<size_t>(left));
        result.resize(static_cast<size_t>(Read(result.data(), left)));
    }
    return result;
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count)
{
    // An empty Source leaves Count at 0, so the loop is skipped. A Count of 150000 moves in chunks
    // of 65536, 65536 and 18928 bytes.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    char buffer[65536];
    int64_t done = 0;
    while (done < Count) {
        const int64_t chunk = std::min<int64_t>(Count - done, sizeof buffer);
        Source.ReadBuffer(buffer, chunk);
        WriteBuffer(buffer, chunk);
        done += chunk;
    }
    return done;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count)
{
    const int64_t size = Size();
    if (Count <= 0 || FPosition >= size)
        return 0;
    const int64_t n = std::min(Count, size - FPosition);
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    // A write past the end fills the gap with NUL bytes: 3 bytes held, position 5 and Count 2 give
    // 7 bytes, of which the fourth and fifth are NUL.
    const auto end = static_cast<size_t>(FPosition + Count);
    if (end > FData.size())
        FData.resize(end);
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition += Count;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = 0;
    if (Origin == TSeekOrigin::soCurrent)
        base = FPosition;
    else if (Origin == TSeekOrigin::soEnd)
        base = Size();
    // A target before the start becomes 0; TFileStream keeps its old position instead.
    FPosition = std::max<int64_t>(0, base + Offset);
    return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    FData.resize(static_cast<size_t>(std::max<int64_t>(0, NewSize)));
    FPosition = std::min(FPosition, Size());
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName)
{
    // An exception from the read leaves the old content and position as they were.
    FData = ReadFileBytes(FileName);
    FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& FileName) const
{
    TFileStream file(FileName, TFileStream::fmCreate);
    file.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

TFileStream::TFileStream(const std::string& FileName, TMode Mode)
    : FFileName(FileName)
{
    int flags = O_RDONLY;
    if (Mode == fmOpenReadWrite)
        flags = O_RDWR;
    else if (Mode == fmCreate)
        flags = O_RDWR | O_CREAT | O_TRUNC;
    FHandle = ::open(FileName.c_str(), flags | O_CLOEXEC, 0644);
    if (FHandle < 0) {
        const std::string reason = std::strerror(errno);
        if (Mode == fmCreate)
            throw EFCreateError("Cannot create file \"" + FileName + "\". " + reason);
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + reason);
    }
    struct stat st {};
    // A read-only open of a directory succeeds, so it is refused here. The destructor does not run
    // when a constructor throws, hence the explicit close.
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError("Cannot open file \"" + FileName + "\". Is a directory");
    }
    if (Mode == fmOpenRead && S_ISREG(st.st_mode))
        FReadOnlySize = st.st_size;
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count)
{
    int64_t done = 0;
    auto* out = static_cast<char*>(Buffer);
    while (done < Count) {
        // pread takes its offset from FPosition and leaves the kernel's own position alone. Short
        // reads are continued until Count is reached or the file ends.
        const ssize_t n = ::pread(FHandle, out + done, static_cast<size_t>(Count - done), FPosition + done);
        if (n < 0 && errno == EINTR)
            continue;
        // A failing disk must not look like a short file.
        if (n < 0)
            throw EReadError("Cannot read file \"" + FFileName + "\". " + std::strerror(errno));
        if (n == 0)
            break;
        done += n;
    }
    FPosition += done;
    return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count)
{
    int64_t done = 0;
    const auto* in = static_cast<const char*>(Buffer);
    while (done < Count) {
        const ssize_t n = ::pwrite(FHandle, in + done, static_cast<size_t>(Count - done), FPosition + done);
        if (n < 0 && errno == EINTR)
            continue;
        // An error ends in a short count rather than an exception; WriteBuffer turns that into
        // EWriteError.
        if (n <= 0)
            break;
        done += n;
    }
    FPosition += done;
    return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = 0;
    if (Origin == TSeekOrigin::soCurrent)
        base = FPosition;
    else if (Origin == TSeekOrigin::soEnd)
        base = Size();
    if (base + Offset >= 0)
        FPosition = base + Offset;
    return FPosition;
}

int64_t TFileStream::Size()
{
    // Writable files are asked anew each time, since Write and SetSize change their length.
    if (FReadOnlySize >= 0)
        return FReadOnlySize;
    struct stat st {};
    if (::fstat(FHandle, &st) != 0)
        return -1;
    return st.st_size;
}

void TFileStream::SetSize(int64_t NewSize)
{
    if (::ftruncate(FHandle, NewSize) != 0)
        throw EWriteError("Cannot resize file \"" + FFileName + "\". " + std::strerror(errno));
}

std::string ReadFileBytes(const std::string& FileName)
{
    TFileStream file(FileName, TFileStream::fmOpenRead);
    std::string data;
    const int64_t size = file.Size();
    if (size > 0) {
        data.resize(static_cast<size_t>(size));
        data.resize(static_cast<size_t>(file.Read(data.data(), size)));
    }
    // Files that report no size (pipes, /proc) are read to their end.
    char buffer[65536];
    for (;;) {
        const int64_t n = file.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}
