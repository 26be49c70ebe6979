// Feeds arbitrary bytes to the EPUB reader as a ".epub" file: the zip reading, container, package,
// spine, navigation and NCX, and the book builder.
#include "persist/unitBookObject.h"
#include "text/unitEpubImport.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const std::string path
        = "/tmp/velmora-fuzz-epub-" + std::to_string(::getpid()) + ".epub";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(Data, 1, Size, file);
    std::fclose(file);
    TBookBuilder builder;
    std::string error;
    if (ReadEpubBook(path, builder, error))
        builder.Build(error);
    return 0;
}
