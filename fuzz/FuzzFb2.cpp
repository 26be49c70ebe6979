// Feeds arbitrary bytes to the FB2 reader and the book builder: XML parsing with its recovery and
// encoding fallback, the title info, sections, poems, binaries and base64.
#include "persist/unitBookObject.h"
#include "text/unitFb2Import.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TBookBuilder builder;
    std::string error;
    if (ReadFb2Book(std::string_view(reinterpret_cast<const char*>(Data), Size), builder, error))
        builder.Build(error);
    return 0;
}
