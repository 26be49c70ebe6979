// Feeds arbitrary bytes to the import of texts as a ".txt" file: Unicode detection, code-page
// detection and conversion, and the whole converter, plain and pre-formatted by turns.
#include "text/unitImportFromArc.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const std::string path = "/tmp/velmora-fuzz-text-" + std::to_string(::getpid()) + ".txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(Data, 1, Size, file);
    std::fclose(file);
    if (Size > 0 && (Data[0] & 1) != 0)
        ImportPreformattedText(path);
    else
        ImportPlainText(path);
    return 0;
}
