// unitFb2Import: FictionBook 2 documents as books -- the title info (title, authors, language,
// genre, annotation), the bodies with their sections as pages and section titles as contents,
// epigraphs, citations and poems, and the coverpage picture from the document's binaries.
#pragma once

#include "text/unitBookBuilder.h"

#include <string>
#include <string_view>

// False with ErrorText when the bytes are no FB2 document that holds a body; with ErrorText empty
// when the person stopped the import (the elements of the bodies are the parts of Builder's
// reading step).
bool ReadFb2Book(std::string_view Bytes, TBookBuilder& Builder, std::string& ErrorText);

// The nearest of the library's fixed categories to an FB2 genre code; "" when none is near.
std::string CategoryOfFb2Genre(const std::string& Genre);

// Standard base64 with blanks anywhere; false for any other byte or a wrong ending.
bool DecodeBase64(std::string_view Text, std::string& Out);
