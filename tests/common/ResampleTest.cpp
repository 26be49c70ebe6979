// The Lanczos-3 resampler: the kernel, sizes, flat areas, edges in place, no overshoot, and
// shrinking that averages fine detail instead of picking pixels.
#include "common/unitResample.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

const TRgb kBlack { 0, 0, 0 }, kWhite { 255, 255, 255 };

TImage Flat(int Width, int Height, TRgb Color)
{
    TImage image;
    image.Allocate(Width, Height, Color);
    return image;
}

// Dark left of column Edge, light from it on.
TImage VerticalEdge(int Width, int Height, int Edge, TRgb Dark, TRgb Light)
{
    TImage image;
    image.Allocate(Width, Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.SetPixel(x, y, x < Edge ? Dark : Light);
    return image;
}

} // namespace

TEST(Lanczos3, IsTheWindowedSincOfSupportThree)
{
    EXPECT_DOUBLE_EQ(Lanczos3(0.0), 1.0);
    for (double zero : { 1.0, 2.0, -1.0, -2.0 })
        EXPECT_NEAR(Lanczos3(zero), 0.0, 1e-12) << zero;
    for (double outside : { 3.0, -3.0, 3.5, 100.0 })
        EXPECT_EQ(Lanczos3(outside), 0.0) << outside;
    // 3 sin(pi/2) sin(pi/6) / (pi/2)^2
    EXPECT_NEAR(Lanczos3(0.5), 6.0 / (3.14159265358979323846 * 3.14159265358979323846), 1e-12);
    EXPECT_DOUBLE_EQ(Lanczos3(-1.7), Lanczos3(1.7));
    EXPECT_LT(Lanczos3(1.5), 0.0);
}

struct TSizeCase {
    const char* Name;
    int SourceWidth, SourceHeight, Width, Height;
};

const TSizeCase kSizeCases[] = {
    { "cover from browser picture", 640, 480, 160, 120 },
    { "upscale", 20, 15, 160, 120 },
    { "wider but lower", 40, 300, 160, 120 },
    { "same size", 33, 21, 33, 21 },
    { "to a single pixel", 50, 40, 1, 1 },
    { "from a single pixel", 1, 1, 7, 5 },
};

TEST(LanczosResample, FlatPictureStaysFlatAtEverySize)
{
    const TRgb color { 192, 63, 7 };
    for (const auto& c : kSizeCases) {
        SCOPED_TRACE(c.Name);
        const TImage out
            = LanczosResample(Flat(c.SourceWidth, c.SourceHeight, color), c.Width, c.Height);
        ASSERT_EQ(out.Width(), c.Width);
        ASSERT_EQ(out.Height(), c.Height);
        for (const TRgb& p : out.Pixels())
            ASSERT_EQ(p, color);
    }
}

TEST(LanczosResample, SameSizeKeepsEveryPixel)
{
    TImage image;
    image.Allocate(9, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            image.SetPixel(x, y,
                TRgb { static_cast<uint8_t>(x * 28), static_cast<uint8_t>(y * 36),
                    static_cast<uint8_t>((x * y) % 256) });
    const TImage out = LanczosResample(image, 9, 7);
    EXPECT_EQ(out.Pixels(), image.Pixels());
}

TEST(LanczosResample, NothingToScaleGivesAnEmptyPicture)
{
    EXPECT_TRUE(LanczosResample(TImage(), 160, 120).Empty());
    EXPECT_TRUE(LanczosResample(Flat(10, 10, kWhite), 0, 120).Empty());
    EXPECT_TRUE(LanczosResample(Flat(10, 10, kWhite), 160, -1).Empty());
}

struct TEdgeCase {
    const char* Name;
    int SourceWidth, Edge, Width;
};

// The edge sits at the same fraction of the width before and after.
const TEdgeCase kEdgeCases[] = {
    { "shrink by four", 64, 32, 16 },
    { "shrink by four off centre", 640, 160, 160 },
    { "enlarge by four", 16, 8, 64 },
    { "enlarge by three off centre", 20, 5, 60 },
};

TEST(LanczosResample, EdgeKeepsItsPlace)
{
    for (const auto& c : kEdgeCases) {
        SCOPED_TRACE(c.Name);
        const TImage out
            = LanczosResample(VerticalEdge(c.SourceWidth, 6, c.Edge, kBlack, kWhite), c.Width, 6);
        const int edge = c.Edge * c.Width / c.SourceWidth;
        for (int y = 0; y < 6; ++y) {
            EXPECT_LT(out.Pixel(edge - 1, y).R, 128);
            EXPECT_GT(out.Pixel(edge, y).R, 128);
            // The two pixels beside the edge share it evenly.
            EXPECT_NEAR(out.Pixel(edge - 1, y).R + out.Pixel(edge, y).R, 255, 2);
            EXPECT_EQ(out.Pixel(0, y), kBlack);
            EXPECT_EQ(out.Pixel(c.Width - 1, y), kWhite);
        }
    }
}

TEST(LanczosResample, RingingAtHardEdgesStopsAtTheEndsOfTheRange)
{
    // The kernel's negative lobes push the sides of a black-white edge below 0 and above 255;
    // a value that wrapped around would show as a bright pixel on the black side and back.
    for (const auto& c : kEdgeCases) {
        SCOPED_TRACE(c.Name);
        const TImage out
            = LanczosResample(VerticalEdge(c.SourceWidth, 4, c.Edge, kBlack, kWhite), c.Width, 4);
        const int edge = c.Edge * c.Width / c.SourceWidth;
        for (int x = 0; x < edge - 1; ++x)
            EXPECT_LT(out.Pixel(x, 1).R, 40) << x;
        for (int x = edge + 1; x < c.Width; ++x)
            EXPECT_GT(out.Pixel(x, 1).R, 215) << x;
    }
    // Without clamping, the light side next to an edge of 10 and 250 overshoots 250.
    const TImage out = LanczosResample(
        VerticalEdge(16, 4, 8, TRgb { 10, 10, 10 }, TRgb { 250, 250, 250 }), 64, 4);
    int highest = 0, lowest = 255;
    for (const TRgb& p : out.Pixels()) {
        highest = std::max<int>(highest, p.G);
        lowest = std::min<int>(lowest, p.G);
    }
    EXPECT_GT(highest, 250);
    EXPECT_LT(lowest, 10);
}

TEST(LanczosResample, ShrinkingAveragesDetailFinerThanTheTargetPixels)
{
    // A one-pixel checkerboard shrunk by four: a filter that only sampled the source would
    // give black or white pixels, the widened kernel gives the mean grey.
    TImage board;
    board.Allocate(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            board.SetPixel(x, y, (x + y) % 2 ? kWhite : kBlack);
    const TImage out = LanczosResample(board, 16, 12);
    for (const TRgb& p : out.Pixels()) {
        ASSERT_NEAR(p.R, 128, 3);
        ASSERT_EQ(p.R, p.G);
        ASSERT_EQ(p.G, p.B);
    }
}

TEST(LanczosResample, ChannelsAreScaledApart)
{
    const TImage out
        = LanczosResample(VerticalEdge(40, 40, 20, TRgb { 255, 0, 0 }, TRgb { 0, 0, 255 }), 10, 10);
    EXPECT_EQ(out.Pixel(0, 5), (TRgb { 255, 0, 0 }));
    EXPECT_EQ(out.Pixel(9, 5), (TRgb { 0, 0, 255 }));
    for (const TRgb& p : out.Pixels())
        EXPECT_EQ(p.G, 0);
}

TEST(BoxShrink, EachPixelIsTheMeanOfItsBlockEdgeBlocksOfWhatTheyHold)
{
    // 5 x 3 shrunk by 2: blocks of 2 x 2, the last column and row only partly filled.
    TImage source;
    source.Allocate(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            source.SetPixel(x, y, TRgb { uint8_t(10 * x), uint8_t(100 * y), uint8_t(x == 4 ? 255 : 0) });
    const TImage out = BoxShrink(source, 2);
    ASSERT_EQ(out.Width(), 3);
    ASSERT_EQ(out.Height(), 2);
    struct TCase {
        int X, Y;
        TRgb Want;
    };
    for (const TCase c : { TCase { 0, 0, { 5, 50, 0 } }, TCase { 1, 0, { 25, 50, 0 } },
             TCase { 2, 0, { 40, 50, 255 } }, TCase { 0, 1, { 5, 200, 0 } },
             TCase { 2, 1, { 40, 200, 255 } } }) {
        SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
        EXPECT_EQ(out.Pixel(c.X, c.Y), c.Want);
    }
    // A factor of 1 or less, or one beyond the picture, is no shrinking / one pixel.
    EXPECT_EQ(BoxShrink(source, 1).Pixels(), source.Pixels());
    EXPECT_EQ(BoxShrink(source, 0).Pixels(), source.Pixels());
    const TImage one = BoxShrink(Flat(7, 3, kWhite), 1'000'000);
    EXPECT_EQ(one.Width(), 1);
    EXPECT_EQ(one.Height(), 1);
    EXPECT_EQ(one.Pixel(0, 0), kWhite);
}
