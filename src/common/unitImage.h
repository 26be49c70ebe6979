// unitImage: an 8-bit RGB picture of the core (covers, thumbnails), its JPEG form through
// libjpeg-turbo and PNG reading through libpng. No window system is involved.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TRgb {
    uint8_t R = 0, G = 0, B = 0;
    bool operator==(const TRgb& O) const { return R == O.R && G == O.G && B == O.B; }
};

class TImage {
public:
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    void Clear();
    // Every new pixel gets Fill.
    void Allocate(int Width, int Height, TRgb Fill = {});
    TRgb Pixel(int X, int Y) const { return FPixels[Index(X, Y)]; }
    void SetPixel(int X, int Y, TRgb C) { FPixels[Index(X, Y)] = C; }
    const std::vector<TRgb>& Pixels() const { return FPixels; }
    std::vector<TRgb>& Pixels() { return FPixels; }
    // Cuts or extends at the right and bottom edges; never scales. New area gets Fill.
    void SetSizeKeepingPixels(int Width, int Height, TRgb Fill);

    // False when the bytes are no JPEG libjpeg can decode; the image is then empty. With a box,
    // the picture is decoded at the smallest of 1/1, 1/2, 1/4 and 1/8 of its size at which it
    // does not yet fit inside BoxWidth x BoxHeight (for pictures that are shrunk anyway).
    bool LoadFromJpeg(std::string_view Bytes, int BoxWidth = 0, int BoxHeight = 0);
    // False when the bytes are no PNG libpng can decode, or one larger than kMaxPngSide pixels a
    // side or kMaxPngPixels in all; the image is then empty. Transparency is laid on white.
    bool LoadFromPng(std::string_view Bytes);
    static constexpr long long kMaxPngSide = 10'000;
    // 64 MB of pixels at four bytes each, as RGBA rows take.
    static constexpr long long kMaxPngPixels = (64LL << 20) / 4;
    // By the bytes' own signature: PNG (always its full size), else JPEG.
    bool LoadFromPicture(std::string_view Bytes, int BoxWidth = 0, int BoxHeight = 0);
    static bool IsPng(std::string_view Bytes);
    // Baseline JPEG; empty on failure.
    std::string SaveToJpeg(int Quality = 90) const;
    // The binary portable pixmap ("P6", 255 levels): lossless, for handing a picture to another
    // process. Load takes only the form Save writes and answers false for anything else.
    std::string SaveToPpm() const;
    bool LoadFromPpm(std::string_view Bytes);

private:
    size_t Index(int X, int Y) const
    {
        return static_cast<size_t>(Y) * static_cast<size_t>(FWidth) + static_cast<size_t>(X);
    }
    int FWidth = 0;
    int FHeight = 0;
    std::vector<TRgb> FPixels;
};
