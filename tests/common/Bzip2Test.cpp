// The bzip2 wrapper: streams of our own and of the bzip2 tool, limits, damaged data.
#include "TestSupport.h"

#include "common/unitBzip2.h"
#include "common/unitStringList.h"

#include <gtest/gtest.h>

namespace {

// The fixtures "hamlet-head.*" must unpack to exactly these 3000 bytes, so a change to the corpus
// text or to this length calls for new fixtures.
std::string HamletHead()
{
    return ReadWholeFile(CorpusPath("gutenberg/pg27761-hamlet.txt")).substr(0, 3000);
}

} // namespace

TEST(Bzip2, OwnStreamsUseBlockSize9AndRoundTripARealText)
{
    const std::string text = ReadWholeFile(CorpusPath("gutenberg/pg27761-hamlet.txt"));
    const std::string packed = Bzip2Compress(text);
    // The digit in the signature is the block size in units of 100,000 bytes.
    EXPECT_EQ(packed.substr(0, 4), "BZh9");
    EXPECT_LT(packed.size(), text.size() / 3);
    std::string out;
    // The limit equals the true length, so reaching it exactly must not count as too long.
    ASSERT_EQ(Bzip2Decompress(packed, out, text.size()), TBzip2Result::Ok);
    EXPECT_EQ(out, text);

    // The four bytes already present do not count against the limit, or a limit of 0 could not
    // succeed here.
    std::string empty = "kept";
    ASSERT_EQ(Bzip2Decompress(Bzip2Compress(""), empty, 0), TBzip2Result::Ok);
    EXPECT_EQ(empty, "kept") << "output is appended";
}

TEST(Bzip2, StreamsOfTheBzip2ToolAreRead)
{
    for (const char* fixture : { "hamlet-head.bs1.bz2", "hamlet-head.two-streams.bz2" }) {
        SCOPED_TRACE(fixture);
        std::string out;
        ASSERT_EQ(
            Bzip2Decompress(ReadWholeFile(FixturePath(fixture)), out, 3000), TBzip2Result::Ok);
        EXPECT_EQ(out, HamletHead());
    }
}

TEST(Bzip2, OutputStopsAtTheLimit)
{
    const std::string packed = Bzip2Compress("abc");
    std::string out;
    EXPECT_EQ(Bzip2Decompress(packed, out, 3), TBzip2Result::Ok);
    // Output is appended, so without this the next result would be "abcab".
    out.clear();
    EXPECT_EQ(Bzip2Decompress(packed, out, 2), TBzip2Result::TooLong);
    // What fits under the limit is still delivered along with the error.
    EXPECT_EQ(out, "ab");

    // 1,426 bytes that hold 2 GB: reading stops after the limit, with memory to match.
    const std::string zeros = ReadWholeFile(FixturePath("zeros-2e9.bz2"));
    out.clear();
    // Gives back memory from the earlier calls, so that the capacity checked below reflects this
    // call.
    out.shrink_to_fit();
    EXPECT_EQ(Bzip2Decompress(zeros, out, 10 << 20), TBzip2Result::TooLong);
    EXPECT_EQ(out.size(), size_t(10 << 20));
    // Leaves room for a string that doubles as it grows, twice 10 MiB, plus 1 MiB of slack.
    EXPECT_LE(out.capacity(), size_t(21 << 20));
}

TEST(Bzip2, DamagedStreamsAreRefused)
{
    const std::string packed = Bzip2Compress(HamletHead());
    struct TCase {
        const char* Name;
        std::string Data;
        TBzip2Result Result;
    };
    std::string flipped = packed;
    // XOR with a nonzero value is sure to change the byte, whatever it was.
    flipped[packed.size() / 2] = static_cast<char>(flipped[packed.size() / 2] ^ 0x55);
    // Input that ends too early is `Truncated`, but no input at all is `BadData`. A bzip2 stream
    // ends with a 6-byte marker and a 4-byte checksum, so cutting 6 bytes leaves all the text in
    // place and must still be refused.
    const TCase cases[] = {
        { "no data", "", TBzip2Result::BadData },
        { "not bzip2", "PK\x03\x04 a zip, not a bzip2 stream", TBzip2Result::BadData },
        { "header only", "BZh9", TBzip2Result::Truncated },
        { "cut in the middle", packed.substr(0, packed.size() / 2), TBzip2Result::Truncated },
        { "cut before the end marker", packed.substr(0, packed.size() - 6),
            TBzip2Result::Truncated },
        { "a flipped byte", flipped, TBzip2Result::BadData },
        { "zero padding behind the stream is ignored", packed + std::string(100, '\0'),
            TBzip2Result::Ok },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string out;
        EXPECT_EQ(Bzip2Decompress(c.Data, out, 1 << 20), c.Result);
        EXPECT_LE(out.size(), size_t(1 << 20));
    }
}

// The sink form gives the same bytes in pieces of at most 1 MiB, and nothing past the limit.
TEST(Bzip2, SinkReceivesTheOutputInPieces)
{
    std::string text;
    // At least 3 MiB in pieces of at most 1 MiB needs three calls or more, which the check on
    // `pieces` relies on.
    while (text.size() < (3u << 20))
        text += ReadWholeFile(CorpusPath("gutenberg/pg27761-hamlet.txt"));
    const std::string packed = Bzip2Compress(text);
    std::string joined;
    size_t pieces = 0;
    size_t largest = 0;
    const auto sink = [&](std::string_view Piece) {
        joined.append(Piece);
        ++pieces;
        largest = std::max(largest, Piece.size());
    };
    ASSERT_EQ(Bzip2DecompressTo(packed, sink, text.size()), TBzip2Result::Ok);
    EXPECT_EQ(joined, text);
    EXPECT_GT(pieces, 2u);
    EXPECT_LE(largest, size_t(1) << 20);

    joined.clear();
    EXPECT_EQ(Bzip2DecompressTo(packed, sink, 1000), TBzip2Result::TooLong);
    EXPECT_EQ(joined, text.substr(0, 1000));
    joined.clear();
    // Blocks before the cut may already have reached the sink, so a caller can hold partial output
    // when the error arrives. It must be a correct beginning of the text; how long it is, or
    // whether there is any, is left open.
    EXPECT_EQ(Bzip2DecompressTo(packed.substr(0, packed.size() / 2), sink, text.size()),
        TBzip2Result::Truncated);
    EXPECT_EQ(text.compare(0, joined.size(), joined), 0);
}

// Compressing lines a few blocks at a time gives the very stream of their whole text: small texts,
// a real text over several windows, and runs long enough that one block outgrows a window.
TEST(Bzip2, LinesCompressToTheStreamOfTheirText)
{
    const std::string hamlet = ReadWholeFile(CorpusPath("gutenberg/pg27761-hamlet.txt"));
    std::vector<std::string> real;
    while (real.size() < 300 * 1000)
        for (const auto& line : SplitLines(hamlet))
            real.push_back(line);
    std::vector<std::string> runs;
    // About 25 bytes to one after the run-length coding: a block spans over 20 MB of lines.
    for (int i = 0; i < 160 * 1000; ++i)
        runs.push_back(std::string(250, 'a') + "b" + std::string(static_cast<size_t>(i % 7), 'c'));
    struct TCase {
        const char* Name;
        std::vector<std::string> Lines;
    };
    const TCase cases[] = {
        { "no lines", {} },
        { "one empty line", { "" } },
        { "a few lines", { "one", "two", "" } },
        { "many windows of a real text", real },
        { "long runs", runs },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string text;
        // Every line gets a line end, the last one too. That keeps "no lines", an empty text,
        // apart from "one empty line", which is two bytes.
        for (const auto& line : c.Lines)
            text += line + "\r\n";
        // Compared inside `EXPECT_TRUE` because `EXPECT_EQ` would print both binary streams on
        // failure.
        EXPECT_TRUE(Bzip2CompressLines(c.Lines) == Bzip2Compress(text));
    }
}
