// Feeds arbitrary bytes to the HTML book reader and the book builder: the HTML parser, the walk
// of headings, blocks, verse and ids, and the markup and index making.
#include "persist/unitBookObject.h"
#include "text/unitHtmlBook.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TBookBuilder builder;
    std::string error;
    if (ReadHtmlBook(std::string_view(reinterpret_cast<const char*>(Data), Size), builder, error))
        builder.Build(error);
    return 0;
}
