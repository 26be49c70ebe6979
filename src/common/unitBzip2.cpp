#include "common/unitBzip2.h"

#include <algorithm>
#include <atomic>
#include <bzlib.h>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kBlockSize = 9;
constexpr size_t kFirstChunk = 1 << 16;
constexpr size_t kMaxChunk = size_t(1) << 24;
constexpr unsigned kMaxCall = UINT_MAX;
// What libbz2 fills a block with before it compresses it, counted after its run-length coding.
constexpr size_t kBlockFill = 100000 * kBlockSize - 19;
// Each block being compressed holds about 7.5 MB of sorting arrays, which bounds how many run at
// once: four keep an import within a few times its text and already make compression, once the
// slowest part of an import, quicker than the rest of it.
constexpr unsigned kMaxThreads = 4;
constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr size_t kHeaderBytes = 4;
constexpr size_t kTrailerBits = 48 + 32;

// The sorting arrays of a compression come straight from the system and go back to it when the
// block is done: through malloc, each thread's arena would keep its blocks' arrays after them.
void* MapArray(void* /*Opaque*/, int Items, int Size)
{
    const size_t bytes
        = static_cast<size_t>(Items) * static_cast<size_t>(Size) + sizeof(size_t) * 2;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    *static_cast<size_t*>(p) = bytes;
    return static_cast<char*>(p) + sizeof(size_t) * 2;
}

void UnmapArray(void* /*Opaque*/, void* Array)
{
    if (Array == nullptr)
        return;
    void* p = static_cast<char*>(Array) - sizeof(size_t) * 2;
    ::munmap(p, *static_cast<size_t*>(p));
}

bool StartsStream(std::string_view Data)
{
    return Data.size() >= 4 && Data.substr(0, 3) == "BZh" && Data[3] >= '1' && Data[3] <= '9';
}

// One whole stream in one libbz2 run; the output grows as it comes, since text shrinks to a
// quarter or less and a buffer of the worst case would cost as much memory as the input.
std::string CompressStream(std::string_view Data)
{
    bz_stream stream {};
    stream.bzalloc = MapArray;
    stream.bzfree = UnmapArray;
    if (BZ2_bzCompressInit(&stream, kBlockSize, 0, 0) != BZ_OK)
        throw std::bad_alloc();
    std::string out;
    size_t inDone = 0;
    size_t outDone = 0;
    int rc = BZ_RUN_OK;
    try {
        out.resize(Data.size() / 4 + 600);
        for (;;) {
            const size_t inLeft = Data.size() - inDone;
            stream.next_in = const_cast<char*>(Data.data() + inDone);
            stream.avail_in = static_cast<unsigned>(std::min<size_t>(inLeft, kMaxCall));
            if (outDone == out.size())
                out.resize(out.size() + std::max(kFirstChunk, out.size() / 2));
            stream.next_out = out.data() + outDone;
            stream.avail_out
                = static_cast<unsigned>(std::min<size_t>(out.size() - outDone, kMaxCall));
            const unsigned inBefore = stream.avail_in;
            const unsigned outBefore = stream.avail_out;
            const bool last = inLeft <= kMaxCall;
            rc = BZ2_bzCompress(&stream, last ? BZ_FINISH : BZ_RUN);
            inDone += inBefore - stream.avail_in;
            outDone += outBefore - stream.avail_out;
            if (rc == BZ_STREAM_END || (rc != BZ_RUN_OK && rc != BZ_FINISH_OK))
                break;
        }
    } catch (...) {
        BZ2_bzCompressEnd(&stream);
        throw;
    }
    BZ2_bzCompressEnd(&stream);
    if (rc != BZ_STREAM_END)
        throw std::bad_alloc();
    out.resize(outDone);
    return out;
}

// Where libbz2 would end each block of one stream over Data: it counts the block's bytes after
// its run-length coding (runs of 4 to 255 equal bytes take 5), stops taking input once a block is
// full, and carries the run it has not yet written over into the next block. Each stretch, given
// to a stream of its own, therefore becomes exactly the block it would be in the whole stream.
std::vector<size_t> BlockEnds(std::string_view Data)
{
    std::vector<size_t> ends;
    size_t fill = 0;
    int current = 256;
    int runLength = 0;
    size_t runStart = 0;
    for (size_t i = 0; i < Data.size(); ++i) {
        if (fill >= kBlockFill) {
            ends.push_back(runStart);
            fill = 0;
        }
        const int c = static_cast<unsigned char>(Data[i]);
        if (c != current && runLength == 1) {
            ++fill;
            current = c;
            runStart = i;
        } else if (c != current || runLength == 255) {
            if (current < 256)
                fill += runLength <= 3 ? static_cast<size_t>(runLength) : 5;
            current = c;
            runLength = 1;
            runStart = i;
        } else {
            ++runLength;
        }
    }
    ends.push_back(Data.size());
    return ends;
}

uint64_t BitsAt(std::string_view S, size_t Bit, int Count)
{
    uint64_t value = 0;
    for (int k = 0; k < Count; ++k) {
        const size_t b = Bit + static_cast<size_t>(k);
        value = (value << 1) | ((static_cast<unsigned char>(S[b / 8]) >> (7 - b % 8)) & 1u);
    }
    return value;
}

// The block of a stream that holds exactly one: its bits run from the end of the header to the
// end-of-stream mark, which is followed by the stream's checksum (then that block's checksum)
// and at most seven zero bits.
struct TSingleBlock {
    size_t Bits = 0;
    uint32_t Crc = 0;
};

bool FindSingleBlock(std::string_view Stream, TSingleBlock& Block)
{
    if (Stream.size() < kHeaderBytes + 10 || !StartsStream(Stream)
        || BitsAt(Stream, kHeaderBytes * 8, 48) != kBlockMagic)
        return false;
    const auto crc = static_cast<uint32_t>(BitsAt(Stream, kHeaderBytes * 8 + 48, 32));
    const size_t total = Stream.size() * 8;
    for (size_t pad = 0; pad < 8; ++pad) {
        const size_t end = total - pad - kTrailerBits;
        if (BitsAt(Stream, total - pad, static_cast<int>(pad)) == 0
            && BitsAt(Stream, end, 48) == kEndMagic && BitsAt(Stream, end + 48, 32) == crc) {
            Block.Bits = end - kHeaderBytes * 8;
            Block.Crc = crc;
            return true;
        }
    }
    return false;
}

class TBitWriter {
public:
    explicit TBitWriter(std::string& Out)
        : FOut(Out)
    {
    }
    void Put(uint64_t Value, int Count)
    {
        for (int k = Count - 1; k >= 0; --k)
            PutBit(static_cast<unsigned>((Value >> k) & 1u));
    }
    // Count bits of S from its first byte on.
    void PutBits(std::string_view S, size_t Count)
    {
        const size_t whole = Count / 8;
        for (size_t i = 0; i < whole; ++i) {
            const auto b = static_cast<unsigned char>(S[i]);
            if (FUsed == 0) {
                FOut += static_cast<char>(b);
                continue;
            }
            FAcc = static_cast<unsigned>((FAcc << 8) | b);
            FOut += static_cast<char>((FAcc >> FUsed) & 0xFFu);
        }
        const auto rest = static_cast<unsigned char>(whole < S.size() ? S[whole] : 0);
        for (size_t k = 0; k < Count % 8; ++k)
            PutBit((rest >> (7 - k)) & 1u);
    }
    void Flush()
    {
        while (FUsed != 0)
            PutBit(0);
    }

private:
    void PutBit(unsigned Bit)
    {
        FAcc = (FAcc << 1) | Bit;
        if (++FUsed == 8) {
            FOut += static_cast<char>(FAcc & 0xFFu);
            FUsed = 0;
        }
    }

    std::string& FOut;
    // The last FUsed bits are written to no byte yet.
    unsigned FAcc = 0;
    unsigned FUsed = 0;
};

// Each stretch Data[Ends[k-1] .. Ends[k]) (from 0 for the first) compressed as a stream of its
// own, side by side on up to kMaxThreads threads.
std::vector<std::string> CompressStretches(std::string_view Data, const std::vector<size_t>& Ends)
{
    const size_t count = Ends.size();
    std::vector<std::string> streams(count);
    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };
    auto work = [&] {
        for (size_t k = next++; k < count && !failed; k = next++) {
            const size_t from = k == 0 ? 0 : Ends[k - 1];
            try {
                streams[k] = CompressStream(Data.substr(from, Ends[k] - from));
            } catch (...) {
                failed = true;
            }
        }
    };
    const unsigned threads = std::min<unsigned>({ kMaxThreads,
        std::max(1u, std::thread::hardware_concurrency()), static_cast<unsigned>(count) });
    std::vector<std::thread> workers;
    workers.reserve(threads);
    // A thread the system refuses only leaves more blocks to the others.
    try {
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back(work);
    } catch (const std::system_error&) {
    }
    work();
    for (auto& worker : workers)
        worker.join();
    if (failed)
        throw std::bad_alloc();
    return streams;
}

// Single-block streams joined into the one stream libbz2 would have written over their data in a
// row, bit for bit.
class TStreamJoiner {
public:
    TStreamJoiner()
        : FWriter(FOut)
    {
    }
    size_t Blocks() const { return FBlocks; }
    // False when a stream does not hold exactly one block.
    bool Add(std::vector<std::string>& Streams)
    {
        size_t more = 0;
        for (const auto& s : Streams)
            more += s.size();
        FOut.reserve(FOut.size() + more + kHeaderBytes + 11);
        for (auto& s : Streams) {
            TSingleBlock block;
            if (!FindSingleBlock(s, block))
                return false;
            if (FBlocks++ == 0)
                FOut.append(s, 0, kHeaderBytes);
            FWriter.PutBits(std::string_view(s).substr(kHeaderBytes), block.Bits);
            FCombined = ((FCombined << 1) | (FCombined >> 31)) ^ block.Crc;
            std::string().swap(s);
        }
        return true;
    }
    std::string Finish()
    {
        FWriter.Put(kEndMagic, 48);
        FWriter.Put(FCombined, 32);
        FWriter.Flush();
        return std::move(FOut);
    }

private:
    std::string FOut;
    TBitWriter FWriter;
    uint32_t FCombined = 0;
    size_t FBlocks = 0;
};

// The blocks of a long text compressed side by side and joined into the one stream libbz2 would
// have written, bit for bit. Empty when a stretch did not come out as a single block.
std::string CompressBlocksAtOnce(std::string_view Data, const std::vector<size_t>& Ends)
{
    std::vector<std::string> streams = CompressStretches(Data, Ends);
    TStreamJoiner joiner;
    return joiner.Add(streams) ? joiner.Finish() : std::string();
}

// What the line compressor gathers at a time: a block for every thread, and half a block more for
// the stretch a block ends before.
constexpr size_t kLinesWindow = kMaxThreads * kBlockFill + kBlockFill / 2;
// Stretches given to the threads and not yet joined, at the most: two more than the threads, so
// that none waits for the next window, and the text held stays at about two windows.
constexpr size_t kStretchesInFlight = kMaxThreads + 2;

// Threads that compress stretches of text in the order they are given, for the line compressor.
class TStretchPool {
public:
    ~TStretchPool()
    {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        for (auto& worker : FWorkers)
            worker.join();
    }
    // Text[From .. To) as a stream of its own, to be taken by Next in the order given.
    void Give(const std::shared_ptr<const std::string>& Text, size_t From, size_t To)
    {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FJobs.push_back(TJob { Text, From, To, std::string(), false });
            ++FGiven;
        }
        FChanged.notify_all();
        // A thread the system refuses only leaves more stretches to the others.
        const unsigned wanted
            = std::min<unsigned>(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
        if (FWorkers.size() < wanted) {
            try {
                FWorkers.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                if (FWorkers.empty())
                    throw std::bad_alloc();
            }
        }
    }
    size_t InFlight()
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FJobs.size();
    }
    // The stream of the oldest stretch not yet taken, once it is done.
    std::string Next()
    {
        std::unique_lock<std::mutex> guard(FLock);
        FChanged.wait(guard, [this] { return FFailed || (!FJobs.empty() && FJobs.front().Done); });
        if (FFailed)
            throw std::bad_alloc();
        std::string stream = std::move(FJobs.front().Stream);
        FJobs.pop_front();
        ++FTaken;
        return stream;
    }

private:
    struct TJob {
        std::shared_ptr<const std::string> Text;
        size_t From, To;
        std::string Stream;
        bool Done;
    };

    void Work()
    {
        std::unique_lock<std::mutex> guard(FLock);
        for (;;) {
            FChanged.wait(guard, [this] { return FStop || FStarted < FGiven; });
            if (FStop)
                return;
            // Jobs stay where they are while others are added behind them or taken before them.
            TJob& job = FJobs[FStarted++ - FTaken];
            guard.unlock();
            std::string stream;
            bool failed = false;
            try {
                stream = CompressStream(std::string_view(*job.Text).substr(job.From, job.To - job.From));
            } catch (...) {
                failed = true;
            }
            guard.lock();
            job.Stream = std::move(stream);
            job.Text.reset();
            job.Done = true;
            FFailed = FFailed || failed;
            FChanged.notify_all();
        }
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TJob> FJobs;
    std::vector<std::thread> FWorkers;
    // Counted from the first job: given, started by a thread, taken by Next.
    size_t FGiven = 0, FStarted = 0, FTaken = 0;
    bool FStop = false;
    bool FFailed = false;
};

// The compressed form of Lines, each ended by CR LF, gathered a window at a time while the
// threads compress the stretches of the windows before; empty when a stretch did not come out as
// a single block.
std::string CompressLinesInWindows(const std::vector<std::string>& Lines)
{
    std::string window;
    size_t wanted = kLinesWindow;
    size_t nextLine = 0;
    TStreamJoiner joiner;
    TStretchPool pool;
    size_t given = 0;
    // Joins the oldest stream; false when it is no single block.
    auto joinNext = [&] {
        std::vector<std::string> one { pool.Next() };
        return joiner.Add(one);
    };
    for (;;) {
        window.reserve(wanted + 2);
        while (nextLine < Lines.size() && window.size() < wanted) {
            window += Lines[nextLine++];
            window += "\r\n";
        }
        const bool more = nextLine < Lines.size();
        std::vector<size_t> ends = BlockEnds(window);
        // Unless the text is at its end, the last stretch may still grow: it waits for the next
        // window, which starts at a block boundary exactly as the whole stream's next block does.
        if (more)
            ends.pop_back();
        if (ends.empty()) {
            // A block longer than the window (long runs of one byte): gather more.
            wanted *= 2;
            continue;
        }
        if (!more && given == 0 && ends.size() == 1)
            return CompressStream(window);
        std::string rest = window.substr(ends.back());
        window.resize(ends.back());
        const auto text = std::make_shared<const std::string>(std::move(window));
        size_t from = 0;
        for (const size_t end : ends) {
            while (pool.InFlight() >= kStretchesInFlight)
                if (!joinNext())
                    return std::string();
            pool.Give(text, from, end);
            ++given;
            from = end;
        }
        window = std::move(rest);
        if (!more)
            break;
    }
    while (pool.InFlight() > 0)
        if (!joinNext())
            return std::string();
    return joiner.Finish();
}

} // namespace

std::string Bzip2Compress(std::string_view Data)
{
    if (Data.size() > kBlockFill && Data.size() <= kMaxCall) {
        const std::vector<size_t> ends = BlockEnds(Data);
        if (ends.size() > 1) {
            std::string joined = CompressBlocksAtOnce(Data, ends);
            if (!joined.empty())
                return joined;
        }
    }
    return CompressStream(Data);
}

std::string Bzip2CompressLines(const std::vector<std::string>& Lines)
{
    std::string packed = CompressLinesInWindows(Lines);
    if (!packed.empty())
        return packed;
    std::string text;
    for (const auto& line : Lines) {
        text += line;
        text += "\r\n";
    }
    return Bzip2Compress(text);
}

namespace {

// Output that grows a string as decompressed bytes arrive.
class TStringOutput {
public:
    TStringOutput(std::string& Out, size_t Limit, size_t Reserve)
        : FOut(Out)
        , FBase(Out.size())
        , FLimit(Limit)
    {
        // The extra byte is the probe past the limit; without it a stream of exactly Reserve
        // bytes would make Out grow once more at its very end.
        Out.reserve(FBase + std::min(Reserve, Limit) + 1);
    }
    // Room for at least one more byte; Produced is the output so far.
    char* Room(size_t Produced, size_t& Size)
    {
        size_t room = FOut.size() - FBase - Produced;
        if (room == 0) {
            const size_t allowed = FLimit + 1 - Produced;
            size_t grow = std::max(FChunk, FOut.capacity() - FOut.size());
            grow = std::min({ grow, allowed, kMaxChunk });
            FOut.resize(FOut.size() + grow);
            room = grow;
            FChunk = std::min(FChunk * 2, kMaxChunk);
        }
        Size = room;
        return FOut.data() + FBase + Produced;
    }
    void Wrote(size_t /*Count*/) {}
    void Finish(size_t Produced) { FOut.resize(FBase + std::min(Produced, FLimit)); }

private:
    std::string& FOut;
    const size_t FBase;
    const size_t FLimit;
    size_t FChunk = kFirstChunk;
};

// Output handed to a sink a buffer at a time.
class TSinkOutput {
public:
    static constexpr size_t kBuffer = size_t(1) << 20;

    TSinkOutput(const std::function<void(std::string_view)>& Sink, size_t Limit)
        : FSink(Sink)
        , FLimit(Limit)
        , FBuffer(kBuffer)
    {
    }
    char* Room(size_t /*Produced*/, size_t& Size)
    {
        if (FUsed == FBuffer.size())
            Flush();
        Size = FBuffer.size() - FUsed;
        return FBuffer.data() + FUsed;
    }
    void Wrote(size_t Count) { FUsed += Count; }
    // Bytes past the limit never reach the sink.
    void Finish(size_t Produced)
    {
        if (Produced > FLimit)
            FUsed -= std::min(FUsed, Produced - FLimit);
        Flush();
    }

private:
    void Flush()
    {
        if (FUsed > 0)
            FSink(std::string_view(FBuffer.data(), FUsed));
        FUsed = 0;
    }

    const std::function<void(std::string_view)>& FSink;
    const size_t FLimit;
    std::vector<char> FBuffer;
    size_t FUsed = 0;
};

template <typename TOutput>
TBzip2Result DecompressStreams(std::string_view Data, size_t Limit, TOutput& Output)
{
    size_t produced = 0;
    TBzip2Result result = TBzip2Result::BadData;
    while (StartsStream(Data)) {
        bz_stream stream {};
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
            throw std::bad_alloc();
        int rc = BZ_OK;
        for (;;) {
            size_t room = 0;
            char* out = Output.Room(produced, room);
            stream.next_in = const_cast<char*>(Data.data());
            stream.avail_in = static_cast<unsigned>(std::min<size_t>(Data.size(), kMaxCall));
            stream.next_out = out;
            stream.avail_out = static_cast<unsigned>(std::min<size_t>(room, kMaxCall));
            const unsigned inBefore = stream.avail_in;
            const unsigned outBefore = stream.avail_out;
            rc = BZ2_bzDecompress(&stream);
            Data.remove_prefix(inBefore - stream.avail_in);
            const size_t wrote = outBefore - stream.avail_out;
            Output.Wrote(wrote);
            produced += wrote;
            // One byte past the limit tells a stream that is too long from one that fits exactly.
            if (produced > Limit || rc != BZ_OK)
                break;
            if (inBefore == stream.avail_in && outBefore == stream.avail_out) {
                // No progress although there was room: the data ended inside the stream.
                rc = BZ_UNEXPECTED_EOF;
                break;
            }
        }
        BZ2_bzDecompressEnd(&stream);
        if (produced > Limit)
            result = TBzip2Result::TooLong;
        else if (rc == BZ_STREAM_END)
            result = TBzip2Result::Ok;
        else if (rc == BZ_UNEXPECTED_EOF)
            result = TBzip2Result::Truncated;
        else if (rc == BZ_MEM_ERROR)
            throw std::bad_alloc();
        else
            result = TBzip2Result::BadData;
        if (result != TBzip2Result::Ok)
            break;
    }
    Output.Finish(produced);
    return result;
}

} // namespace

TBzip2Result Bzip2Decompress(std::string_view Data, std::string& Out, size_t Limit, size_t Reserve)
{
    TStringOutput output(Out, Limit, Reserve);
    return DecompressStreams(Data, Limit, output);
}

TBzip2Result Bzip2DecompressTo(
    std::string_view Data, const std::function<void(std::string_view)>& Sink, size_t Limit)
{
    TSinkOutput output(Sink, Limit);
    return DecompressStreams(Data, Limit, output);
}
