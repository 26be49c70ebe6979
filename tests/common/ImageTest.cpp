// The picture of the core and its JPEG form: real files, hostile bytes, resizing.
#include "TestSupport.h"

#include "common/unitImage.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Four unlike colours, so mirrored sides or swapped channels show up. Top left with red and blue
// exchanged would be 30, 30, 200: close to bottom left, but far outside the tolerances used here.
const TRgb kTopLeft { 200, 30, 30 }, kTopRight { 30, 160, 60 }, kBottomLeft { 20, 40, 210 },
    kBottomRight { 255, 255, 255 };

// Each channel is held to the tolerance by itself, the bound included.
bool Near(TRgb A, TRgb B, int Tolerance)
{
    return std::abs(A.R - B.R) <= Tolerance && std::abs(A.G - B.G) <= Tolerance
        && std::abs(A.B - B.B) <= Tolerance;
}

// Weights in thousandths that add up to 1000, with 500 added to round to nearest. White stays 255,
// and kTopLeft gives (59800 + 17610 + 3420 + 500) / 1000 = 81.
uint8_t Luma(TRgb C)
{
    return static_cast<uint8_t>((299 * C.R + 587 * C.G + 114 * C.B + 500) / 1000);
}

// The colours change at column 24 and row 16. Pixels beside these borders blur in a JPEG, so the
// lossy tests look near the corners only.
TImage Quadrants()
{
    TImage image;
    image.Allocate(48, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            image.SetPixel(x, y,
                y < 16 ? (x < 24 ? kTopLeft : kTopRight) : (x < 24 ? kBottomLeft : kBottomRight));
    return image;
}

} // namespace

TEST(TImage, RealJpegFilesDecodeToTheirPixels)
{
    struct TCase {
        const char* Fixture;
        bool Gray;
    };
    for (const TCase c : { TCase { "cover-rgb.jpg", false },
             TCase { "cover-progressive.jpg", false }, TCase { "cover-gray.jpg", true } }) {
        SCOPED_TRACE(c.Fixture);
        TImage image;
        ASSERT_TRUE(image.LoadFromJpeg(ReadWholeFile(FixturePath(c.Fixture))));
        ASSERT_EQ(image.Width(), 48);
        ASSERT_EQ(image.Height(), 32);
        const TImage expected = Quadrants();
        // Pixels away from the quadrant edges, where flat colour survives the compression.
        for (const auto& [x, y] : { std::pair { 4, 4 }, std::pair { 40, 4 }, std::pair { 4, 28 },
                 std::pair { 40, 28 } }) {
            TRgb want = expected.Pixel(x, y);
            // A gray file still fills all three channels, each with the brightness.
            if (c.Gray)
                want = { Luma(want), Luma(want), Luma(want) };
            EXPECT_TRUE(Near(image.Pixel(x, y), want, 6)) << x << "," << y;
        }
    }
}

TEST(TImage, SavedJpegReadsBackClose)
{
    const TImage original = Quadrants();
    const std::string jpeg = original.SaveToJpeg(95);
    ASSERT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    TImage decoded;
    ASSERT_TRUE(decoded.LoadFromJpeg(jpeg));
    ASSERT_EQ(decoded.Width(), 48);
    ASSERT_EQ(decoded.Height(), 32);
    EXPECT_TRUE(Near(decoded.Pixel(4, 4), kTopLeft, 6));
    EXPECT_TRUE(Near(decoded.Pixel(44, 28), kBottomRight, 6));
    EXPECT_EQ(TImage().SaveToJpeg(), "");
}

TEST(TImage, JpegForABoxIsDecodedAtTheSmallestScaleThatStillCoversIt)
{
    // 1920 x 1280 quadrants: libjpeg's scales give 960 x 640, 480 x 320 and 240 x 160.
    TImage big;
    big.Allocate(1920, 1280);
    const TImage small = Quadrants();
    // Each small pixel becomes a 40 x 40 block: 1920 / 40 = 48 and 1280 / 40 = 32.
    for (int y = 0; y < 1280; ++y)
        for (int x = 0; x < 1920; ++x)
            big.SetPixel(x, y, small.Pixel(x / 40, y / 40));
    const std::string jpeg = big.SaveToJpeg(90);
    // A box of 0 x 0 means full size. One side reaching the box is enough: 480 x 320 serves a box
    // of 480 x 360, since a 3:2 picture fitted into it is no larger. For 481 x 321 both sides fall
    // one short, so the next scale up is taken. A box larger than the picture never enlarges it.
    struct TCase {
        int BoxWidth, BoxHeight, Width, Height;
    };
    for (const TCase c : { TCase { 0, 0, 1920, 1280 }, TCase { 480, 360, 480, 320 },
             TCase { 481, 321, 960, 640 }, TCase { 100, 100, 240, 160 },
             TCase { 4000, 4000, 1920, 1280 } }) {
        SCOPED_TRACE(std::to_string(c.BoxWidth) + "x" + std::to_string(c.BoxHeight));
        TImage image;
        ASSERT_TRUE(image.LoadFromPicture(jpeg, c.BoxWidth, c.BoxHeight));
        ASSERT_EQ(image.Width(), c.Width);
        ASSERT_EQ(image.Height(), c.Height);
        // The points move with the decoded size, an eighth in from each side; at 240 x 160 the
        // first is 30, 20.
        const int w = c.Width, h = c.Height;
        EXPECT_TRUE(Near(image.Pixel(w / 8, h / 8), kTopLeft, 8));
        EXPECT_TRUE(Near(image.Pixel(w - w / 8, h / 8), kTopRight, 8));
        EXPECT_TRUE(Near(image.Pixel(w / 8, h - h / 8), kBottomLeft, 8));
        EXPECT_TRUE(Near(image.Pixel(w - w / 8, h - h / 8), kBottomRight, 8));
    }
    // A PNG is always read whole.
    TImage png;
    ASSERT_TRUE(png.LoadFromPicture(ReadWholeFile(FixturePath("cover-rgb.png")), 8, 8));
    EXPECT_EQ(png.Width(), 48);
}

TEST(TImage, BytesThatAreNoWholeJpegGiveAnEmptyImage)
{
    const std::string real = ReadWholeFile(FixturePath("cover-rgb.jpg"));
    std::string huge = real;
    // The frame header (FFC0) holds the height and width, 16 bits each, from its fifth byte.
    const size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // 0xFDE8 is 65000, written over height and width at once. The file keeps its length, so only
    // the claim is wrong.
    huge.replace(sof + 5, 4, "\xFD\xE8\xFD\xE8");
    std::string wider = real;
    // Two bytes further on lies the width alone: 0x03E8 is 1000, and the height stays 32. libjpeg
    // by itself only warns when data run out and fills in the rest, so the loader has to turn that
    // into a failure.
    wider.replace(sof + 7, 2, "\x03\xE8");
    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    const TCase cases[] = {
        { "no bytes", "" },
        { "text", "This is not a picture." },
        { "start marker only", "\xFF\xD8" },
        { "cut in half", real.substr(0, real.size() / 2) },
        { "claims 65000 x 65000 pixels", huge },
        { "claims 1000 pixels of width over data for 48", wider },
        { "progressive cut short",
            ReadWholeFile(FixturePath("cover-progressive.jpg")).substr(0, 300) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TImage image;
        // Starts with a picture in place, so the checks below prove that a failed load clears the
        // old one.
        image.Allocate(2, 2);
        EXPECT_FALSE(image.LoadFromJpeg(c.Bytes));
        EXPECT_TRUE(image.Empty());
        EXPECT_TRUE(image.Pixels().empty());
    }
}

TEST(TImage, PngFilesDecodeToTheirPixelsTransparencyOnWhite)
{
    for (const char* fixture : { "cover-rgb.png", "cover-alpha.png", "cover-palette.png" }) {
        SCOPED_TRACE(fixture);
        const std::string bytes = ReadWholeFile(FixturePath(fixture));
        TImage image;
        ASSERT_TRUE(image.LoadFromPng(bytes));
        ASSERT_EQ(image.Width(), 48);
        ASSERT_EQ(image.Height(), 32);
        // PNG is lossless, so the pixels must match exactly, with no tolerance.
        EXPECT_EQ(image.Pixels(), Quadrants().Pixels());
        // LoadFromPicture is told no format and must find it from the bytes.
        TImage picked;
        ASSERT_TRUE(picked.LoadFromPicture(bytes));
        EXPECT_EQ(picked.Pixels(), image.Pixels());
    }
    TImage jpeg;
    EXPECT_TRUE(jpeg.LoadFromPicture(ReadWholeFile(FixturePath("cover-rgb.jpg"))));
    EXPECT_EQ(jpeg.Width(), 48);
}

TEST(TImage, BytesThatAreNoWholePngGiveAnEmptyImage)
{
    const std::string real = ReadWholeFile(FixturePath("cover-rgb.png"));
    // The header chunk follows the 8-byte signature: length, "IHDR", width and height (32 bits
    // each), five more bytes, then its CRC, which is made right so only the size is wrong.
    auto claiming = [&](uint32_t Width, uint32_t Height) {
        // Numbers in a PNG are big-endian: 10001 is 0x2711 and becomes 00 00 27 11. The CRC covers
        // the 4 type bytes and 13 data bytes from offset 12, 17 in all, and stands at 29.
        std::string out = real;
        for (int i = 0; i < 4; ++i) {
            out[16 + static_cast<size_t>(i)] = static_cast<char>(Width >> (24 - 8 * i));
            out[20 + static_cast<size_t>(i)] = static_cast<char>(Height >> (24 - 8 * i));
        }
        const auto crc
            = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data() + 12), 17));
        for (int i = 0; i < 4; ++i)
            out[29 + static_cast<size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
        return out;
    };
    ASSERT_EQ(real.substr(12, 4), "IHDR");
    // Claiming the true size must still load. Otherwise a mistake in the helper would make the
    // size cases below fail to load for the wrong reason.
    TImage same;
    ASSERT_TRUE(same.LoadFromPng(claiming(48, 32)));
    std::string badCrc = real;
    // The header chunk ends at offset 33, so the size stays readable and the damage lies in what
    // follows.
    badCrc[45] = static_cast<char>(badCrc[45] ^ 0x55);
    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    // The false sizes differ in kind: 10001 x 32 is only 320032 pixels but has a long side, while
    // 5000 x 5000 has 25 million with moderate sides. 48 x 1000 is small and keeps the true row
    // length, so only the missing rows give it away.
    const TCase cases[] = {
        { "no bytes", "" },
        { "text", "This is not a picture." },
        { "signature only", real.substr(0, 8) },
        { "cut in the header", real.substr(0, 20) },
        { "cut in the data", real.substr(0, real.size() - 30) },
        { "damaged data", badCrc },
        { "a JPEG", ReadWholeFile(FixturePath("cover-rgb.jpg")) },
        { "claims 100000 x 100000 pixels", claiming(100'000, 100'000) },
        { "claims 10001 pixels of width", claiming(10'001, 32) },
        { "claims 5000 x 5000 pixels", claiming(5'000, 5'000) },
        { "claims 1000 rows over data for 32", claiming(48, 1'000) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TImage image;
        image.Allocate(2, 2);
        EXPECT_FALSE(image.LoadFromPng(c.Bytes));
        EXPECT_TRUE(image.Empty());
        EXPECT_TRUE(image.Pixels().empty());
    }
}

TEST(TImage, PixmapFormIsLosslessAndTakesOnlyItsOwnForm)
{
    const TImage original = Quadrants();
    const std::string ppm = original.SaveToPpm();
    // The header takes 13 bytes; 48 * 32 * 3 = 4608 bytes of pixels follow.
    EXPECT_EQ(ppm.substr(0, 13), "P6\n48 32\n255\n");
    TImage copy;
    ASSERT_TRUE(copy.LoadFromPpm(ppm));
    EXPECT_EQ(copy.Width(), 48);
    EXPECT_EQ(copy.Height(), 32);
    EXPECT_EQ(copy.Pixels(), original.Pixels());

    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    // The length must fit exactly, so one byte less or more fails. The 16-bit row is a well-formed
    // pixmap with two bytes per level, refused for its 65535. The last row would need 30 billion
    // bytes, more than 32 bits can count.
    const TCase cases[] = {
        { "no bytes", "" },
        { "cut short by a byte", ppm.substr(0, ppm.size() - 1) },
        { "a byte too many", ppm + "x" },
        { "other magic", "P5" + ppm.substr(2) },
        { "no width", "P6\n 32\n255\n" },
        { "16-bit levels", "P6\n1 1\n65535\n\1\2\3\4\5\6" },
        { "claims 100000 x 100000 pixels", "P6\n100000 100000\n255\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TImage image;
        image.Allocate(2, 2);
        EXPECT_FALSE(image.LoadFromPpm(c.Bytes));
        EXPECT_TRUE(image.Empty());
    }
    EXPECT_EQ(TImage().SaveToPpm(), "");
}

TEST(TImage, SetSizeKeepingPixelsCutsOrExtendsAtRightAndBottom)
{
    const TRgb fill { 1, 2, 3 };
    TImage image = Quadrants();
    // Wider and lower in one call: rows grow from 48 to 60 pixels, so old pixels must keep their
    // column and row, not their index. Column 47 is the last old one, 48 the first filled.
    image.SetSizeKeepingPixels(60, 20, fill);
    ASSERT_EQ(image.Width(), 60);
    ASSERT_EQ(image.Height(), 20);
    EXPECT_EQ(image.Pixel(0, 0), kTopLeft);
    EXPECT_EQ(image.Pixel(47, 0), kTopRight);
    EXPECT_EQ(image.Pixel(10, 19), kBottomLeft);
    EXPECT_EQ(image.Pixel(48, 0), fill);
    EXPECT_EQ(image.Pixel(59, 19), fill);

    image.SetSizeKeepingPixels(10, 30, fill);
    EXPECT_EQ(image.Pixel(9, 0), kTopLeft);
    EXPECT_EQ(image.Pixel(9, 19), kBottomLeft);
    // Row 20 was bottom left in the original but was cut by the first call; growing again brings
    // back the fill, not the old pixels.
    EXPECT_EQ(image.Pixel(0, 20), fill);

    // One side of 0 is enough to make the picture empty.
    image.SetSizeKeepingPixels(0, 5, fill);
    EXPECT_TRUE(image.Empty());
}
