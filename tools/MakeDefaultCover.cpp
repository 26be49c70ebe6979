// Writes the default cover of imported books, data/CoverDef.jpg: a 160 x 120 plain book cover in
// the colours of the library windows, with a spine, a framed panel and the program's name.
// Build and run by hand when the picture is to change:
//   g++ -std=c++17 -O2 tools/MakeDefaultCover.cpp -ljpeg -o /tmp/MakeDefaultCover
//   /tmp/MakeDefaultCover data/CoverDef.jpg
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct TColor {
    int R, G, B;
};

// Components must stay within 0 to 255, since Set narrows them to a byte without clamping.
const TColor kSpine = { 0, 30, 44 };
const TColor kSpineEdge = { 0, 116, 125 };
const TColor kFrame = { 0, 116, 125 };
const TColor kLettering = { 176, 232, 176 };

// 5 x 7 capitals, one string per row, '#' for a lit pixel.
struct TGlyph {
    char Letter;
    const char* Rows[7];
};

// Holds just the letters of the name drawn in main. A character without a glyph draws nothing but
// still takes up its width, so a new text may need new entries here.
const TGlyph kGlyphs[] = {
    { 'V', { "#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.." } },
    { 'E', { "#####", "#....", "#....", "####.", "#....", "#....", "#####" } },
    { 'L', { "#....", "#....", "#....", "#....", "#....", "#....", "#####" } },
    { 'M', { "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#" } },
    { 'O', { ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." } },
    { 'R', { "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#" } },
    { 'A', { ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" } },
};

// Pixels are stored row by row from the top, three bytes each in the order R, G, B, which is the
// layout WriteJpeg hands to libjpeg.
class TCanvas {
public:
    TCanvas()
        : FPixels(kWidth * kHeight * 3)
    {
    }
    // Points outside the picture are ignored, so the shapes built on this method are clipped at
    // the edges.
    void Set(int X, int Y, TColor C)
    {
        if (X < 0 || Y < 0 || X >= kWidth || Y >= kHeight)
            return;
        unsigned char* p = &FPixels[static_cast<size_t>((Y * kWidth + X) * 3)];
        p[0] = static_cast<unsigned char>(C.R);
        p[1] = static_cast<unsigned char>(C.G);
        p[2] = static_cast<unsigned char>(C.B);
    }
    // Both corners are inclusive: equal coordinates give a line one pixel thick, and reversed ones
    // draw nothing.
    void Fill(int X0, int Y0, int X1, int Y1, TColor C)
    {
        for (int y = Y0; y <= Y1; ++y)
            for (int x = X0; x <= X1; ++x)
                Set(x, y, C);
    }
    void Frame(int X0, int Y0, int X1, int Y1, TColor C)
    {
        Fill(X0, Y0, X1, Y0, C);
        Fill(X0, Y1, X1, Y1, C);
        Fill(X0, Y0, X0, Y1, C);
        Fill(X1, Y0, X1, Y1, C);
    }
    // X and Y are the top left corner of the first letter, and each lit pixel becomes a square of
    // Scale by Scale.
    void Text(const char* S, int X, int Y, int Scale, int Gap, TColor C)
    {
        for (; *S; ++S) {
            for (const TGlyph& g : kGlyphs) {
                if (g.Letter != *S)
                    continue;
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if (g.Rows[row][col] == '#')
                            Fill(X + col * Scale, Y + row * Scale, X + col * Scale + Scale - 1,
                                Y + row * Scale + Scale - 1, C);
            }
            X += 5 * Scale + Gap;
        }
    }
    const std::vector<unsigned char>& Pixels() const { return FPixels; }

private:
    std::vector<unsigned char> FPixels;
};

bool WriteJpeg(const char* FileName, const TCanvas& Canvas)
{
    FILE* out = std::fopen(FileName, "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it. The standard handler ends the program on a fatal error, so false is returned
    // only for a failed open or close.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality follows because the
    // defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row
            = const_cast<unsigned char*>(&Canvas.Pixels()[cinfo.next_scanline * kWidth * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing may flush buffered bytes, so a failure here counts as a failed write.
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeDefaultCover OUTPUT.jpg\n");
        return 2;
    }
    // Later shapes paint over earlier ones, so the background comes first. Its rows run from (0,
    // 62, 86) at the top to (0, 43, 61) at the bottom.
    TCanvas canvas;
    // The cover darkens slightly towards the bottom, as if lit from above.
    for (int y = 0; y < kHeight; ++y)
        canvas.Fill(0, y, kWidth - 1, y, { 0, 62 - y * 20 / kHeight, 86 - y * 26 / kHeight });
    canvas.Fill(0, 0, 13, kHeight - 1, kSpine);
    canvas.Fill(14, 0, 14, kHeight - 1, kSpineEdge);
    canvas.Frame(24, 10, 151, 109, kFrame);
    canvas.Frame(27, 13, 148, 106, kFrame);
    const int scale = 2, gap = 3;
    // Seven letters of 10 pixels and six gaps of 3 make 88.
    const int textWidth = 7 * 5 * scale + 6 * gap;
    // Centres the name in the 128 pixels of the outer frame: 24 + (128 - 88) / 2 = 44, which
    // leaves 20 on either side.
    const int textX = 24 + (151 - 24 + 1 - textWidth) / 2;
    const int textY = 60 - 7 * scale / 2 - 6;
    canvas.Text("VELMORA", textX, textY, scale, gap, kLettering);
    // A rule under the name, 10 pixels shorter at each end: the letters span 44 to 131, the rule
    // 54 to 121, at row 69.
    canvas.Fill(
        textX + 10, textY + 7 * scale + 8, textX + textWidth - 11, textY + 7 * scale + 8, kFrame);
    if (!WriteJpeg(argv[1], canvas)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
