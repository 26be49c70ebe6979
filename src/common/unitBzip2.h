// unitBzip2: standard bzip2 streams through libbz2, for the embedded objects of book files.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One complete stream at block size 9 (900,000-byte blocks). Raises std::bad_alloc only. Data
// longer than a block has its blocks compressed on up to four threads at once (about 7.5 MB
// each), and the stream comes out byte for byte as one run of libbz2 writes it.
std::string Bzip2Compress(std::string_view Data);
// The same stream for the text of Lines, each ended by CR LF, without ever holding that whole
// text: it is gathered a few blocks at a time.
std::string Bzip2CompressLines(const std::vector<std::string>& Lines);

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
// The same, handing the output to Sink in pieces of up to 1 MiB instead of keeping it: a caller
// that splits or parses the text holds it only once. Bytes past Limit never reach Sink.
TBzip2Result Bzip2DecompressTo(
    std::string_view Data, const std::function<void(std::string_view)>& Sink, size_t Limit);
