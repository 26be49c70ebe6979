// velmora-cover: photographs cover pages that velmora-cli wrote (vpage.html and its style sheet)
// in an offscreen browser, and writes each 160 x 120 cover as a binary portable pixmap. A program
// of its own so that velmora-cli needs no Qt; the browser and its memory are gone with it.
//
//   velmora-cover PAGE OUT     one cover
//   velmora-cover --serve FD   covers on request: jobs "PAGE\0OUT\0" are read from descriptor FD
//                              and each is answered there with "1" (made) or "0"; ends at the
//                              end of its input
#include "common/unitSafeFile.h"
#include "text/unitOffscreenCover.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool MakeOne(const std::string& Page, const std::string& Out)
{
    TImage cover;
    return PhotographOffscreenCover(Page, cover) && SafeWriteFile(Out, cover.SaveToPpm());
}

// The next NUL-ended field from Fd into Field; false at the end of the input.
bool ReadField(int Fd, std::string& Buffer, std::string& Field)
{
    for (;;) {
        const size_t nul = Buffer.find('\0');
        if (nul != std::string::npos) {
            Field = Buffer.substr(0, nul);
            Buffer.erase(0, nul + 1);
            return true;
        }
        char chunk[4096];
        const ssize_t n = ::read(Fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Buffer.append(chunk, static_cast<size_t>(n));
    }
}

int Serve(int Fd)
{
    // The browser starts at once, while the text of the first book is still being converted.
    if (!StartOffscreenCovers())
        std::fprintf(stderr, "velmora-cover: the offscreen browser did not start\n");
    std::string buffer, page, out;
    while (ReadField(Fd, buffer, page) && ReadField(Fd, buffer, out)) {
        const char answer = MakeOne(page, out) ? '1' : '0';
        if (::send(Fd, &answer, 1, MSG_NOSIGNAL) != 1)
            break;
    }
    // Every cover is on disk by now. Taking the engine down piece by piece would only keep the
    // import waiting (and the engine does not always go down cleanly once it is idle); its own
    // processes end with this one.
    std::fflush(stderr);
    ::_exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--serve")
        return Serve(std::atoi(argv[2]));
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-cover PAGE OUT | velmora-cover --serve FD\n");
        return 2;
    }
    if (!MakeOne(argv[1], argv[2])) {
        std::fprintf(stderr, "velmora-cover: no cover was made of \"%s\"\n", argv[1]);
        return 1;
    }
    return 0;
}
