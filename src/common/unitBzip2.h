// unitBzip2: standard bzip2 streams through libbz2, for the embedded objects of book files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One complete stream at block size 9 (900,000-byte blocks). Raises std::bad_alloc only. Data
// longer than a block has its blocks compressed on up to eight threads at once (about 7.5 MB
// each), and the stream comes out byte for byte as one run of libbz2 writes it.
std::string Bzip2Compress(std::string_view Data);

enum class TBzip2Result {
    Ok,
    // Not a bzip2 stream, or a damaged one.
    BadData,
    // The data ends before the stream does.
    Truncated,
    // The stream holds more than the limit.
    TooLong,
};

// Appends the decompressed bytes to Out, growing it only as output really arrives, and stops as
// soon as the output would pass Limit. Further streams that follow the first one back to back are
// read too, as the bzip2 tool does; bytes after the last stream that are no stream are ignored.
// Reserve is how much Out may set aside up front (a size the caller already trusts).
TBzip2Result Bzip2Decompress(
    std::string_view Data, std::string& Out, size_t Limit, size_t Reserve = 0);
