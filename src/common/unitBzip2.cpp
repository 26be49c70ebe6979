#include "common/unitBzip2.h"

#include <algorithm>
#include <bzlib.h>
#include <climits>
#include <new>

namespace {

constexpr int kBlockSize = 9;
constexpr size_t kFirstChunk = 1 << 16;
constexpr size_t kMaxChunk = size_t(1) << 24;
constexpr unsigned kMaxCall = UINT_MAX;

bool StartsStream(std::string_view Data)
{
    return Data.size() >= 4 && Data.substr(0, 3) == "BZh" && Data[3] >= '1' && Data[3] <= '9';
}

} // namespace

std::string Bzip2Compress(std::string_view Data)
{
    bz_stream stream {};
    if (BZ2_bzCompressInit(&stream, kBlockSize, 0, 0) != BZ_OK)
        throw std::bad_alloc();
    // The documented bound: 1% more than the input, plus 600 bytes.
    std::string out(Data.size() + Data.size() / 100 + 600, '\0');
    size_t inDone = 0;
    size_t outDone = 0;
    int rc = BZ_RUN_OK;
    for (;;) {
        const size_t inLeft = Data.size() - inDone;
        stream.next_in = const_cast<char*>(Data.data() + inDone);
        stream.avail_in = static_cast<unsigned>(std::min<size_t>(inLeft, kMaxCall));
        if (outDone == out.size())
            out.resize(out.size() + kFirstChunk);
        stream.next_out = out.data() + outDone;
        stream.avail_out = static_cast<unsigned>(std::min<size_t>(out.size() - outDone, kMaxCall));
        const unsigned inBefore = stream.avail_in;
        const unsigned outBefore = stream.avail_out;
        const bool last = inLeft <= kMaxCall;
        rc = BZ2_bzCompress(&stream, last ? BZ_FINISH : BZ_RUN);
        inDone += inBefore - stream.avail_in;
        outDone += outBefore - stream.avail_out;
        if (rc == BZ_STREAM_END || (rc != BZ_RUN_OK && rc != BZ_FINISH_OK))
            break;
    }
    BZ2_bzCompressEnd(&stream);
    if (rc != BZ_STREAM_END)
        throw std::bad_alloc();
    out.resize(outDone);
    return out;
}

TBzip2Result Bzip2Decompress(std::string_view Data, std::string& Out, size_t Limit, size_t Reserve)
{
    const size_t base = Out.size();
    // The extra byte is the probe past the limit; without it a stream of exactly Reserve bytes
    // would make Out grow once more at its very end.
    Out.reserve(base + std::min(Reserve, Limit) + 1);
    size_t produced = 0;
    size_t chunk = kFirstChunk;
    TBzip2Result result = TBzip2Result::BadData;
    while (StartsStream(Data)) {
        bz_stream stream {};
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
            throw std::bad_alloc();
        int rc = BZ_OK;
        for (;;) {
            // One byte past the limit tells a stream that is too long from one that fits exactly.
            size_t room = Out.size() - base - produced;
            if (room == 0) {
                const size_t allowed = Limit + 1 - produced;
                size_t grow = std::max(chunk, Out.capacity() - Out.size());
                grow = std::min({ grow, allowed, kMaxChunk });
                Out.resize(Out.size() + grow);
                room = grow;
                chunk = std::min(chunk * 2, kMaxChunk);
            }
            stream.next_in = const_cast<char*>(Data.data());
            stream.avail_in = static_cast<unsigned>(std::min<size_t>(Data.size(), kMaxCall));
            stream.next_out = Out.data() + base + produced;
            stream.avail_out = static_cast<unsigned>(std::min<size_t>(room, kMaxCall));
            const unsigned inBefore = stream.avail_in;
            const unsigned outBefore = stream.avail_out;
            rc = BZ2_bzDecompress(&stream);
            Data.remove_prefix(inBefore - stream.avail_in);
            produced += outBefore - stream.avail_out;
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
    Out.resize(base + std::min(produced, Limit));
    return result;
}
