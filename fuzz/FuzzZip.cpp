// Feeds arbitrary bytes to UnzipOne as a ".zip" file.
#include "ArchiveFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    return FuzzArchive(Data, Size, ".zip", UnzipOne);
}
