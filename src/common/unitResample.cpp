/*
 * Scales pictures in two ways: a separable Lanczos filter for arbitrary sizes and a block average
 * for integer shrinking. The filter first works out, per axis, which source pixels feed each
 * output pixel and with what weight, then applies the column weights to the source rows and the
 * row weights to that intermediate result. Tap positions may lie outside the picture, so each
 * lookup goes through Clamp. Colours stay in double until the last step, where ToByte rounds them.
 */
#include "common/unitResample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSupport = 3.0;

// The taps of one output pixel: source indexes First.. and their weights, summing to 1.
struct TContribution {
    // May be negative near the left or top edge; the reader clamps it.
    int First = 0;
    std::vector<double> Weights;
};

std::vector<TContribution> Contributions(int SourceSize, int TargetSize)
{
    const double scale = static_cast<double>(TargetSize) / SourceSize;
    // Shrinking stretches the kernel over 1/scale source pixels per output pixel.
    const double stretch = scale < 1.0 ? 1.0 / scale : 1.0;
    const double support = kSupport * stretch;
    std::vector<TContribution> result(static_cast<size_t>(TargetSize));
    for (int i = 0; i < TargetSize; ++i) {
        // The centre of output pixel i in source coordinates, pixel centres at k + 0.5.
        const double centre = (i + 0.5) / scale;
        // Shrinking 400 pixels to 100 gives stretch 4 and support 12. Output pixel 0 has centre 2,
        // so the taps run from -10 to 14, and tap 14 gets weight 0 because (14.5 - 2) / 4 is past
        // 3.
        const int first = static_cast<int>(std::floor(centre - support));
        const int last = static_cast<int>(std::ceil(centre + support));
        TContribution& c = result[static_cast<size_t>(i)];
        c.First = first;
        double sum = 0.0;
        for (int k = first; k <= last; ++k) {
            const double w = Lanczos3((k + 0.5 - centre) / stretch);
            c.Weights.push_back(w);
            sum += w;
        }
        // The sampled weights do not add up to exactly 1; without this division flat areas would
        // change brightness from pixel to pixel.
        if (sum != 0.0)
            for (double& w : c.Weights)
                w /= sum;
    }
    return result;
}

// Size must be at least 1. With Size 400, index -10 becomes 0 and 403 becomes 399.
int Clamp(int Index, int Size) { return std::min(std::max(Index, 0), Size - 1); }

uint8_t ToByte(double V)
{
    // The limits come before the cast, since converting an out-of-range double to uint8_t is
    // undefined: 259.6 gives 255 and -3.2 gives 0.
    return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::round(V))));
}

struct TColorSum {
    double R = 0, G = 0, B = 0;
};

} // namespace

double Lanczos3(double X)
{
    const double a = std::fabs(X);
    // The formula below would divide zero by zero here; 1 is its limit.
    if (a < 1e-12)
        return 1.0;
    if (a >= kSupport)
        return 0.0;
    const double px = kPi * a;
    // The two sinc factors multiplied out. At 1.5 the sines are -1 and 1, giving -3 / 22.2, about
    // -0.135: a negative lobe.
    return kSupport * std::sin(px) * std::sin(px / kSupport) / (px * px);
}

TImage LanczosResample(const TImage& Source, int Width, int Height)
{
    TImage target;
    if (Source.Empty() || Width < 1 || Height < 1)
        return target;
    const int sw = Source.Width(), sh = Source.Height();
    const std::vector<TContribution> columns = Contributions(sw, Width);
    const std::vector<TContribution> rows = Contributions(sh, Height);

    // Rows first, into a buffer of Width x source height kept unrounded.
    std::vector<TColorSum> across(static_cast<size_t>(Width) * static_cast<size_t>(sh));
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < Width; ++x) {
            const TContribution& c = columns[static_cast<size_t>(x)];
            TColorSum s;
            for (size_t k = 0; k < c.Weights.size(); ++k) {
                const TRgb p = Source.Pixel(Clamp(c.First + static_cast<int>(k), sw), y);
                s.R += c.Weights[k] * p.R;
                s.G += c.Weights[k] * p.G;
                s.B += c.Weights[k] * p.B;
            }
            across[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)]
                = s;
        }
    }

    target.Allocate(Width, Height);
    for (int y = 0; y < Height; ++y) {
        const TContribution& c = rows[static_cast<size_t>(y)];
        for (int x = 0; x < Width; ++x) {
            TColorSum s;
            for (size_t k = 0; k < c.Weights.size(); ++k) {
                const int sy = Clamp(c.First + static_cast<int>(k), sh);
                const TColorSum& p = across[static_cast<size_t>(sy) * static_cast<size_t>(Width)
                    + static_cast<size_t>(x)];
                s.R += c.Weights[k] * p.R;
                s.G += c.Weights[k] * p.G;
                s.B += c.Weights[k] * p.B;
            }
            target.SetPixel(x, y, TRgb { ToByte(s.R), ToByte(s.G), ToByte(s.B) });
        }
    }
    return target;
}

TImage BoxShrink(const TImage& Source, int Factor)
{
    if (Factor <= 1 || Source.Empty())
        return Source;
    const int sw = Source.Width(), sh = Source.Height();
    // A larger Factor gives the same single block, and the cap keeps the sums below small: 10 x 4
    // with Factor 100 uses 10 and yields 1 x 1.
    Factor = std::min(Factor, std::max(sw, sh));
    const int w = (sw + Factor - 1) / Factor, h = (sh + Factor - 1) / Factor;
    TImage target;
    target.Allocate(w, h);
    // Three channel sums per block, for one row of blocks at a time, so memory does not grow with
    // the height.
    std::vector<uint64_t> sums(static_cast<size_t>(w) * 3);
    for (int ty = 0; ty < h; ++ty) {
        std::fill(sums.begin(), sums.end(), uint64_t(0));
        const int y0 = ty * Factor, y1 = std::min(sh, y0 + Factor);
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < sw; ++x) {
                const TRgb p = Source.Pixel(x, y);
                uint64_t* s = &sums[static_cast<size_t>(x / Factor) * 3];
                s[0] += p.R;
                s[1] += p.G;
                s[2] += p.B;
            }
        for (int tx = 0; tx < w; ++tx) {
            const int x0 = tx * Factor, x1 = std::min(sw, x0 + Factor);
            // Cut blocks divide by the pixels they really hold. With width 10 and Factor 4 the
            // third block spans columns 8 and 9 only. Rounding up w and h guarantees that n is
            // never 0.
            const uint64_t n = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
            const uint64_t* s = &sums[static_cast<size_t>(tx) * 3];
            // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2.
            target.SetPixel(tx, ty,
                TRgb { static_cast<uint8_t>((s[0] + n / 2) / n),
                    static_cast<uint8_t>((s[1] + n / 2) / n), static_cast<uint8_t>((s[2] + n / 2) / n) });
        }
    }
    return target;
}
