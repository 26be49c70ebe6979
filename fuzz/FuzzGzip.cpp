// Feeds arbitrary bytes to UngzOne as a ".gz" file.
#include "ArchiveFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    return FuzzArchive(Data, Size, ".gz", UngzOne);
}
