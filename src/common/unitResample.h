// unitResample: scaling of a picture with a Lanczos filter of support 3 (the windowed sinc
// sin(pi x)/(pi x) * sin(pi x/3)/(pi x/3) for |x| < 3), separable: rows first, then columns.
#pragma once

#include "common/unitImage.h"

// The value of the Lanczos-3 kernel at X; 1 at 0, 0 from |X| >= 3 on.
double Lanczos3(double X);

// Source scaled to Width x Height. When shrinking, the filter is widened by the scale factor so
// that every source pixel counts; pixels beyond the edges repeat the edge. Every channel is
// rounded and kept to 0..255 (the kernel's negative lobes would overshoot at hard edges). An
// empty source or a size below 1 gives an empty image.
TImage LanczosResample(const TImage& Source, int Width, int Height);

// Source shrunk by an integer Factor in each direction, every target pixel the mean of its
// Factor x Factor block (blocks cut by the right and bottom edges average what they hold). A
// cheap first step before the filter, for a picture many times the size it is shrunk to.
// Factor 1 or less answers the source itself.
TImage BoxShrink(const TImage& Source, int Factor);
