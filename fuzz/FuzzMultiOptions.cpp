// The text form of section lists: any bytes load, and what is saved loads back to the same text.
#include "persist/unitDataStreaming.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string_view text(reinterpret_cast<const char*>(Data), Size);
    TMultiOptions options;
    options.LoadFromText(text);
    for (int i = 0; i < options.Count(); ++i) {
        TOptionsList* section = options.GetSection(i);
        for (int k = 0; k < section->Count(); ++k)
            section->GetValueAt(k);
    }
    const std::string saved = options.SaveToText();
    TMultiOptions again;
    again.LoadFromText(saved);
    if (again.SaveToText() != saved)
        std::abort();
    DecodeValue(text);
    if (DecodeValue(EncodeValue(text)) != text)
        std::abort();
    return 0;
}
