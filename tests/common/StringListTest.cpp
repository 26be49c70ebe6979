// Line splitting: the whole text at once and the same text arriving in pieces give the same lines.
#include "common/unitStringList.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::string>;

// Cuts are offsets from the start of Text, not piece lengths, and must ascend up to Text.size().
// With "one\r\n" and the cut 4 the splitter gets "one\r" and then "\n", which must still count as
// one line end.
TLines SplitInPieces(const std::string& Text, const std::vector<size_t>& Cuts)
{
    TLines lines;
    TLineSplitter splitter(lines);
    size_t from = 0;
    for (const size_t cut : Cuts) {
        splitter.Feed(std::string_view(Text).substr(from, cut - from));
        from = cut;
    }
    // The rest goes in even when it is empty; Finish then hands over a last line that had no line
    // end.
    splitter.Feed(std::string_view(Text).substr(from));
    splitter.Finish();
    return lines;
}

} // namespace

TEST(SplitLines, LineEndsPiecesAndTheEndOfText)
{
    struct TCase {
        const char* Name;
        std::string Text;
        TLines Expected;
    };
    // The two NUL cases pass their length, since a string built from the bare literal would stop
    // at the NUL.
    const TCase cases[] = {
        { "empty", "", {} },
        { "CR LF", "one\r\ntwo\r\n", { "one", "two" } },
        { "no last line end", "one\r\ntwo", { "one", "two" } },
        { "LF alone", "one\ntwo\n", { "one", "two" } },
        { "CR alone", "one\rtwo\r", { "one", "two" } },
        { "CR CR LF", "one\r\r\ntwo", { "one", "", "two" } },
        { "LF CR", "one\n\rtwo", { "one", "", "two" } },
        { "empty lines", "\r\n\r\nx\r\n\r\n", { "", "", "x", "" } },
        { "NUL ends the text", std::string("one\r\ntw\0o\r\nthree", 16), { "one", "tw" } },
        { "NUL right after a CR", std::string("one\r\0\ntwo", 9), { "one" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SplitLines(c.Text), c.Expected);
        // Every cut into two pieces, then one byte a piece.
        for (size_t cut = 0; cut <= c.Text.size(); ++cut)
            EXPECT_EQ(SplitInPieces(c.Text, { cut }), c.Expected) << "cut at " << cut;
        // A text of n bytes has n - 1 inner cuts; an empty text has none and goes in whole.
        std::vector<size_t> bytes;
        for (size_t i = 1; i < c.Text.size(); ++i)
            bytes.push_back(i);
        EXPECT_EQ(SplitInPieces(c.Text, bytes), c.Expected);
    }
}

TEST(TStringList, SetTextAndTextRoundTripWithCrLf)
{
    TStringList list;
    list.SetText("a\nb\r\nc");
    EXPECT_EQ(list.Lines(), (TLines { "a", "b", "c" }));
    // The last line had no end in the input and gets one here.
    EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\n");
}
