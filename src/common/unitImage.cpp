#include "common/unitImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>
#include <new>
#include <png.h>

namespace {

// Far beyond any cover or scan (a 600 dpi A4 page has 35 megapixels), and small enough that a
// hostile header cannot make the reader set aside gigabytes for a picture of a few bytes.
constexpr long long kMaxJpegPixels = 50'000'000;
// Huffman-coded JPEG needs at least one bit per 8 x 8 block and component even for flat colour,
// so no real picture has more than a few hundred pixels per byte of file; beyond this ratio (and
// a floor of one megapixel for tiny files) the header lies about the size.
constexpr long long kMaxPixelsPerByte = 1024;
constexpr long long kPixelFloor = 1'000'000;
// Deflate packs at most about 1032 bytes into one, and a pixel takes at least one bit; a header
// claiming more pixels than that for the file's size lies, and nothing is set aside for it.
constexpr long long kMaxPngPixelsPerByte = 1032LL * 8;
// What libjpeg may use for its own buffers (a progressive picture keeps all coefficients).
constexpr long kMaxJpegMemory = 512L << 20;

// libjpeg reports errors through this manager; error_exit must not return, so it jumps back to
// the call that started the work. Everything that lives across the jump is kept outside the
// function that calls setjmp, so no C++ object's destructor is skipped.
struct TJpegErrorManager {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr Info)
{
    std::longjmp(reinterpret_cast<TJpegErrorManager*>(Info->err)->Jump, 1);
}

// A picture whose data ends early would otherwise be completed with grey rows, for as many rows
// as its header claims; it is refused instead. Other warnings (stray bytes between markers) are
// common in real files and harmless.
void JpegEmitMessage(j_common_ptr Info, int Level)
{
    if (Level < 0
        && (Info->err->msg_code == JWRN_JPEG_EOF || Info->err->msg_code == JWRN_HIT_MARKER))
        JpegErrorExit(Info);
}

void JpegOutputMessage(j_common_ptr) { }

void InitErrorManager(TJpegErrorManager& Errors)
{
    jpeg_std_error(&Errors.Manager);
    Errors.Manager.error_exit = JpegErrorExit;
    Errors.Manager.emit_message = JpegEmitMessage;
    Errors.Manager.output_message = JpegOutputMessage;
}

struct TDecodeState {
    jpeg_decompress_struct Info;
    TJpegErrorManager Errors;
    std::vector<TRgb>* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    // The decoded picture is to cover this box at least; 0 x 0 decodes the full size.
    int BoxWidth = 0;
    int BoxHeight = 0;
};

// libjpeg's largest scale-down (of 1/2, 1/4, 1/8) whose picture still does not fit inside the box.
unsigned int ScaleDenominator(const jpeg_decompress_struct& Info, int BoxWidth, int BoxHeight)
{
    if (BoxWidth <= 0 || BoxHeight <= 0)
        return 1;
    unsigned int denom = 1;
    for (unsigned int d = 2; d <= 8; d *= 2) {
        const long long w = (static_cast<long long>(Info.image_width) + d - 1) / d;
        const long long h = (static_cast<long long>(Info.image_height) + d - 1) / d;
        if (w < BoxWidth && h < BoxHeight)
            break;
        denom = d;
    }
    return denom;
}

TRgb FromCmyk(const JSAMPLE* P)
{
    // Adobe writes CMYK inverted, as nearly every CMYK JPEG in the wild is.
    const int k = P[3];
    return { static_cast<uint8_t>(P[0] * k / 255), static_cast<uint8_t>(P[1] * k / 255),
        static_cast<uint8_t>(P[2] * k / 255) };
}

bool Decode(TDecodeState& S, const unsigned char* Bytes, unsigned long Size)
{
    S.Info.err = &S.Errors.Manager;
    InitErrorManager(S.Errors);
    if (setjmp(S.Errors.Jump)) {
        jpeg_destroy_decompress(&S.Info);
        return false;
    }
    jpeg_create_decompress(&S.Info);
    S.Info.mem->max_memory_to_use = kMaxJpegMemory;
    jpeg_mem_src(&S.Info, Bytes, Size);
    jpeg_read_header(&S.Info, TRUE);
    const long long pixels = static_cast<long long>(S.Info.image_width) * S.Info.image_height;
    if (pixels > kMaxJpegPixels
        || pixels > kPixelFloor + kMaxPixelsPerByte * static_cast<long long>(Size)) {
        jpeg_destroy_decompress(&S.Info);
        return false;
    }
    const bool cmyk = S.Info.jpeg_color_space == JCS_CMYK || S.Info.jpeg_color_space == JCS_YCCK;
    S.Info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // Scaled in the DCT, a photograph meant for a thumbnail costs a fraction of its full decoding.
    S.Info.scale_num = 1;
    S.Info.scale_denom = ScaleDenominator(S.Info, S.BoxWidth, S.BoxHeight);
    jpeg_start_decompress(&S.Info);
    S.Width = static_cast<int>(S.Info.output_width);
    S.Height = static_cast<int>(S.Info.output_height);
    const auto width = static_cast<size_t>(S.Width);
    JSAMPARRAY row = (*S.Info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&S.Info),
        JPOOL_IMAGE, S.Info.output_width * static_cast<JDIMENSION>(S.Info.output_components), 1);
    bool stored = true;
    while (stored && S.Info.output_scanline < S.Info.output_height) {
        jpeg_read_scanlines(&S.Info, row, 1);
        // Rows are added as they are decoded, so memory follows the data actually present.
        const size_t start = S.Pixels->size();
        try {
            S.Pixels->resize(start + width);
        } catch (const std::bad_alloc&) {
            stored = false;
            break;
        }
        TRgb* out = S.Pixels->data() + start;
        const JSAMPLE* in = row[0];
        for (size_t x = 0; x < width; ++x)
            out[x] = cmyk ? FromCmyk(in + 4 * x) : TRgb { in[3 * x], in[3 * x + 1], in[3 * x + 2] };
    }
    if (stored)
        jpeg_finish_decompress(&S.Info);
    jpeg_destroy_decompress(&S.Info);
    return stored;
}

struct TEncodeState {
    jpeg_compress_struct Info;
    TJpegErrorManager Errors;
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
};

bool Encode(TEncodeState& S, const std::vector<TRgb>& Pixels, int Width, int Height, int Quality)
{
    S.Info.err = &S.Errors.Manager;
    InitErrorManager(S.Errors);
    if (setjmp(S.Errors.Jump)) {
        jpeg_destroy_compress(&S.Info);
        return false;
    }
    jpeg_create_compress(&S.Info);
    jpeg_mem_dest(&S.Info, &S.Buffer, &S.Size);
    S.Info.image_width = static_cast<JDIMENSION>(Width);
    S.Info.image_height = static_cast<JDIMENSION>(Height);
    S.Info.input_components = 3;
    S.Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&S.Info);
    jpeg_set_quality(&S.Info, std::clamp(Quality, 1, 100), TRUE);
    jpeg_start_compress(&S.Info, TRUE);
    static_assert(sizeof(TRgb) == 3, "rows are handed to libjpeg as packed RGB");
    while (S.Info.next_scanline < S.Info.image_height) {
        const size_t offset
            = static_cast<size_t>(S.Info.next_scanline) * static_cast<size_t>(Width);
        JSAMPROW row
            = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(Pixels.data() + offset));
        jpeg_write_scanlines(&S.Info, &row, 1);
    }
    jpeg_finish_compress(&S.Info);
    jpeg_destroy_compress(&S.Info);
    return true;
}

// Bytes handed to libpng as they are asked for; reading past the end is a libpng error.
struct TPngSource {
    const unsigned char* Bytes = nullptr;
    size_t Size = 0;
    size_t At = 0;
};

void PngRead(png_structp Png, png_bytep Out, png_size_t Count)
{
    auto* source = static_cast<TPngSource*>(png_get_io_ptr(Png));
    if (Count > source->Size - source->At)
        png_error(Png, "truncated");
    std::copy_n(source->Bytes + source->At, Count, Out);
    source->At += Count;
}

[[noreturn]] void PngError(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }

void PngWarning(png_structp, png_const_charp) { }

// As for JPEG, nothing with a destructor lives in the function that calls setjmp: the row buffer
// and the pixels are reached through the state.
struct TPngState {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TPngSource Source;
    std::vector<unsigned char>* Row = nullptr;
    std::vector<TRgb>* Pixels = nullptr;
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
};

bool DecodePng(TPngState& S)
{
    S.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!S.Png)
        return false;
    S.Info = png_create_info_struct(S.Png);
    if (!S.Info) {
        png_destroy_read_struct(&S.Png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(S.Png))) {
        png_destroy_read_struct(&S.Png, &S.Info, nullptr);
        return false;
    }
    png_set_read_fn(S.Png, &S.Source, PngRead);
    // libpng's own guard against a header asking for more than the checks below allow.
    png_set_user_limits(S.Png, static_cast<png_uint_32>(TImage::kMaxPngSide),
        static_cast<png_uint_32>(TImage::kMaxPngSide));
    png_set_chunk_malloc_max(S.Png, 8U << 20);
    png_read_info(S.Png, S.Info);
    S.Width = png_get_image_width(S.Png, S.Info);
    S.Height = png_get_image_height(S.Png, S.Info);
    if (S.Width == 0 || S.Height == 0 || S.Width > TImage::kMaxPngSide
        || S.Height > TImage::kMaxPngSide
        || static_cast<long long>(S.Width) * S.Height > TImage::kMaxPngPixels
        || static_cast<long long>(S.Width) * S.Height
            > kPixelFloor + kMaxPngPixelsPerByte * static_cast<long long>(S.Source.Size)) {
        png_destroy_read_struct(&S.Png, &S.Info, nullptr);
        return false;
    }
    // Every colour type and depth becomes 8-bit RGB; alpha is laid on white, as a page shows it.
    png_set_expand(S.Png);
    png_set_strip_16(S.Png);
    png_set_gray_to_rgb(S.Png);
    png_color_16 white {};
    white.red = white.green = white.blue = white.gray = 255;
    png_set_background(S.Png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    const int passes = png_set_interlace_handling(S.Png);
    png_read_update_info(S.Png, S.Info);
    if (png_get_channels(S.Png, S.Info) != 3 || png_get_bit_depth(S.Png, S.Info) != 8) {
        png_destroy_read_struct(&S.Png, &S.Info, nullptr);
        return false;
    }
    const size_t width = S.Width;
    const size_t height = S.Height;
    S.Row->resize(width * 3);
    S.Pixels->resize(width * height);
    // Interlaced pictures are read whole pass after pass into the pixels, so each row goes
    // through the packed buffer and back.
    for (int pass = 0; pass < passes; ++pass)
        for (size_t y = 0; y < height; ++y) {
            TRgb* line = S.Pixels->data() + y * width;
            unsigned char* row = S.Row->data();
            if (pass > 0)
                for (size_t x = 0; x < width; ++x) {
                    row[3 * x] = line[x].R;
                    row[3 * x + 1] = line[x].G;
                    row[3 * x + 2] = line[x].B;
                }
            png_read_row(S.Png, row, nullptr);
            for (size_t x = 0; x < width; ++x)
                line[x] = { row[3 * x], row[3 * x + 1], row[3 * x + 2] };
        }
    png_read_end(S.Png, nullptr);
    png_destroy_read_struct(&S.Png, &S.Info, nullptr);
    return true;
}

} // namespace

void TImage::Clear()
{
    FWidth = 0;
    FHeight = 0;
    FPixels.clear();
    FPixels.shrink_to_fit();
}

void TImage::Allocate(int Width, int Height, TRgb Fill)
{
    if (Width <= 0 || Height <= 0) {
        Clear();
        return;
    }
    FPixels.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height), Fill);
    FWidth = Width;
    FHeight = Height;
}

void TImage::SetSizeKeepingPixels(int Width, int Height, TRgb Fill)
{
    if (Width <= 0 || Height <= 0) {
        Clear();
        return;
    }
    std::vector<TRgb> pixels(static_cast<size_t>(Width) * static_cast<size_t>(Height), Fill);
    const int keepWidth = std::min(Width, FWidth);
    const int keepHeight = std::min(Height, FHeight);
    for (int y = 0; y < keepHeight; ++y)
        std::copy_n(FPixels.begin() + static_cast<ptrdiff_t>(Index(0, y)), keepWidth,
            pixels.begin() + static_cast<ptrdiff_t>(y) * Width);
    FPixels = std::move(pixels);
    FWidth = Width;
    FHeight = Height;
}

bool TImage::LoadFromJpeg(std::string_view Bytes, int BoxWidth, int BoxHeight)
{
    Clear();
    if (Bytes.empty())
        return false;
    std::vector<TRgb> pixels;
    TDecodeState state;
    state.Pixels = &pixels;
    state.BoxWidth = BoxWidth;
    state.BoxHeight = BoxHeight;
    if (!Decode(state, reinterpret_cast<const unsigned char*>(Bytes.data()),
            static_cast<unsigned long>(Bytes.size()))
        || state.Width <= 0 || state.Height <= 0
        || pixels.size() != static_cast<size_t>(state.Width) * static_cast<size_t>(state.Height))
        return false;
    FPixels = std::move(pixels);
    FWidth = state.Width;
    FHeight = state.Height;
    return true;
}

bool TImage::IsPng(std::string_view Bytes)
{
    return Bytes.size() >= 8
        && png_sig_cmp(reinterpret_cast<png_const_bytep>(Bytes.data()), 0, 8) == 0;
}

bool TImage::LoadFromPng(std::string_view Bytes)
{
    Clear();
    if (!IsPng(Bytes))
        return false;
    std::vector<unsigned char> row;
    std::vector<TRgb> pixels;
    TPngState state;
    state.Source.Bytes = reinterpret_cast<const unsigned char*>(Bytes.data());
    state.Source.Size = Bytes.size();
    state.Row = &row;
    state.Pixels = &pixels;
    try {
        if (!DecodePng(state))
            return false;
    } catch (const std::bad_alloc&) {
        png_destroy_read_struct(&state.Png, &state.Info, nullptr);
        return false;
    }
    FPixels = std::move(pixels);
    FWidth = static_cast<int>(state.Width);
    FHeight = static_cast<int>(state.Height);
    return true;
}

bool TImage::LoadFromPicture(std::string_view Bytes, int BoxWidth, int BoxHeight)
{
    return IsPng(Bytes) ? LoadFromPng(Bytes) : LoadFromJpeg(Bytes, BoxWidth, BoxHeight);
}

std::string TImage::SaveToJpeg(int Quality) const
{
    if (Empty())
        return std::string();
    TEncodeState state;
    const bool done = Encode(state, FPixels, FWidth, FHeight, Quality);
    std::string out;
    if (done && state.Buffer)
        out.assign(reinterpret_cast<const char*>(state.Buffer), state.Size);
    std::free(state.Buffer);
    return out;
}

std::string TImage::SaveToPpm() const
{
    if (Empty())
        return std::string();
    std::string out = "P6\n" + std::to_string(FWidth) + " " + std::to_string(FHeight) + "\n255\n";
    const size_t head = out.size();
    out.resize(head + FPixels.size() * 3);
    char* p = out.data() + head;
    for (const TRgb& c : FPixels) {
        *p++ = static_cast<char>(c.R);
        *p++ = static_cast<char>(c.G);
        *p++ = static_cast<char>(c.B);
    }
    return out;
}

bool TImage::LoadFromPpm(std::string_view Bytes)
{
    Clear();
    // Exactly the form SaveToPpm writes: one blank between the numbers, no comments.
    size_t at = 0;
    auto number = [&](char End) {
        long long value = 0;
        const size_t start = at;
        while (at < Bytes.size() && at - start < 6 && Bytes[at] >= '0' && Bytes[at] <= '9')
            value = value * 10 + (Bytes[at++] - '0');
        if (at == start || at >= Bytes.size() || Bytes[at] != End)
            return -1LL;
        ++at;
        return value;
    };
    if (Bytes.substr(0, 3) != "P6\n")
        return false;
    at = 3;
    const long long width = number(' ');
    const long long height = width > 0 ? number('\n') : -1;
    if (width <= 0 || height <= 0 || number('\n') != 255 || width * height > kMaxJpegPixels
        || Bytes.size() - at != static_cast<size_t>(width * height * 3))
        return false;
    FPixels.resize(static_cast<size_t>(width * height));
    const char* p = Bytes.data() + at;
    for (TRgb& c : FPixels) {
        c.R = static_cast<uint8_t>(*p++);
        c.G = static_cast<uint8_t>(*p++);
        c.B = static_cast<uint8_t>(*p++);
    }
    FWidth = static_cast<int>(width);
    FHeight = static_cast<int>(height);
    return true;
}
