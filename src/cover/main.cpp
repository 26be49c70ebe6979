// velmora-cover PAGE OUT: photographs a cover page that velmora-cli wrote (vpage.html and its
// style sheet) in an offscreen browser and writes the 160 x 120 cover to OUT as a binary portable
// pixmap. A program of its own so that velmora-cli needs no Qt; the browser and its memory are
// gone with it once the cover is made.
#include "common/unitSafeFile.h"
#include "platform/unitOffscreenCover.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-cover PAGE OUT\n");
        return 2;
    }
    TImage cover;
    if (!PhotographOffscreenCover(argv[1], cover)) {
        std::fprintf(stderr, "velmora-cover: the cover page \"%s\" did not draw\n", argv[1]);
        return 1;
    }
    if (!SafeWriteFile(argv[2], cover.SaveToPpm())) {
        std::fprintf(stderr, "velmora-cover: cannot write \"%s\"\n", argv[2]);
        return 1;
    }
    return 0;
}
