// Bodies longer than one bzip2 block: compressed block by block side by side, they must still come
// out as the one stream libbz2 writes in a single run, byte for byte.
#include "TestSupport.h"

#include "common/unitBzip2.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string OneRunOfLibbz2(const std::string& Data)
{
    std::string out(Data.size() + Data.size() / 100 + 600, '\0');
    auto size = static_cast<unsigned>(out.size());
    const int rc = BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(Data.data()),
        static_cast<unsigned>(Data.size()), 9, 0, 0);
    EXPECT_EQ(rc, BZ_OK);
    out.resize(size);
    return out;
}

// Text with runs of equal bytes of every length near the ends of the blocks, where libbz2's run
// coding decides which block a byte goes to.
std::string TextWithRuns(size_t Size, unsigned Seed)
{
    std::mt19937 random(Seed);
    std::string text;
    text.reserve(Size + 300);
    while (text.size() < Size) {
        const unsigned pick = random() % 16;
        if (pick == 0)
            text.append(random() % 300, ' ');
        else if (pick == 1)
            text.append(4, '-');
        else
            text += static_cast<char>('a' + random() % 26);
    }
    return text;
}

struct TBlocksCase {
    const char* Name;
    std::string Data;
};

} // namespace

TEST(Bzip2Blocks, LongDataGivesTheStreamOfOneLibbz2Run)
{
    const std::string shakespeare
        = ReadWholeFile(CorpusPath("gutenberg/pg100-complete-shakespeare-2018.txt"));
    const TBlocksCase cases[] = {
        { "the largest corpus text", shakespeare },
        { "runs of blanks and dashes", TextWithRuns(3000000, 1) },
        { "other runs", TextWithRuns(2000000, 7) },
        { "one byte repeated", std::string(5000000, 'x') },
        { "just over one block", shakespeare.substr(0, 900000) },
        { "one block of runs and a byte", std::string(899981 / 5 * 4, 'y') + "z" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string packed = Bzip2Compress(c.Data);
        EXPECT_TRUE(packed == OneRunOfLibbz2(c.Data));
        std::string out;
        ASSERT_EQ(Bzip2Decompress(packed, out, c.Data.size()), TBzip2Result::Ok);
        EXPECT_TRUE(out == c.Data);
    }
}
