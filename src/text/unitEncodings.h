// unitEncodings: the Cyrillic code pages of imported texts -- detection from letter statistics
// (the import's rule and the converter's rule), conversion to Windows-1251, the charset names.
#pragma once

#include "common/unitAnsi.h"
#include "common/unitStringList.h"

#include <string>
#include <string_view>

class TJobInfo;

enum TTextEncoding { encLatin = 0, encWin1251 = 1, encCP866 = 2, encKOI8R = 3 };

// The charset name the converter writes: "Windows-1252", "Windows-1251", "cp866", "koi8-r".
std::string CharsetName(TTextEncoding Encoding);

// The import's rule.
TTextEncoding DetectEncoding(const TStringList& Lines);
// The converter's rule: a code page must beat all three others. Reports the step
// "Examining character set" to Job when there is one.
TTextEncoding DetectCharset(const TStringList& Lines, TJobInfo* Job = nullptr);

// In place, through the cp866 or KOI8-R table; Latin and Windows-1251 leave S unchanged.
void ConvertString(TTextEncoding Encoding, std::string& S);
void ConvertLines(TTextEncoding Encoding, TStringList& Lines);
