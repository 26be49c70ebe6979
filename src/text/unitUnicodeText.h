// unitUnicodeText: texts in UTF-8 or UTF-16 -- recognised by their byte-order mark or as valid
// UTF-8, and turned into the Windows code page of their letters, as the converter reads only
// single-byte texts.
#pragma once

#include "text/unitEncodings.h"

#include <string>
#include <string_view>

// Text that starts with a UTF-8 or UTF-16 byte-order mark, or that is valid UTF-8 holding
// non-ASCII characters, becomes Text in Windows-1251 (when it holds Cyrillic letters, Encoding
// encWin1251) or Windows-1252 (encLatin), mark dropped; characters the code page lacks become
// decimal references such as "&#8212;". False, with Text untouched, for any other bytes.
bool ConvertUnicodeText(std::string_view Bytes, std::string& Text, TTextEncoding& Encoding);

// Whether the UTF-8 text holds a Cyrillic letter (malformed parts are passed over).
bool Utf8HasCyrillic(std::string_view Utf8);
// UTF-8 in Windows-1251 (Encoding encWin1251) or else Windows-1252, with decimal references for
// characters the code page lacks and U+FFFD's reference for malformed sequences.
std::string Utf8ToBookText(std::string_view Utf8, TTextEncoding Encoding);
