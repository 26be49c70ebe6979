// Feeds arbitrary bytes to the book-file reader as a file: the full open, the info-only load the
// catalogue does, and the cover load. None of them may crash, hang or allocate beyond bounds.
#include "persist/unitBookObject.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const std::string path = "/tmp/velmora-fuzz-book-" + std::to_string(::getpid()) + ".delf";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(Data, 1, Size, file);
    std::fclose(file);

    TBookObject book;
    book.FileName = path;
    if (book.Open() == 0) {
        TStringList lines;
        book.GetPage(1, &lines);
        int no = 1;
        book.GetPageOfParagraph(no, &lines);
        book.GetParagraphText(1, true);
    }
    TBookObject infoOnly;
    infoOnly.FileName = path;
    if (infoOnly.Info.LoadFromBookFile())
        infoOnly.LoadPictureByIndex(1);
    try {
        TBookObject streamed;
        streamed.LoadFromFile(path);
    } catch (const std::exception&) {
    }
    return 0;
}
