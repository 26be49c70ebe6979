// Feeds arbitrary bytes to UnrarOne as a ".rar" file.
#include "ArchiveFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    return FuzzArchive(Data, Size, ".rar", UnrarOne);
}
