// unitAnsi: the single-byte code pages of the system and the user's ANSI code page.
// Book text and settings are bytes in these code pages; Unicode appears only at the edge
// (file names, terminal output, widgets), through the conversions here.
#pragma once

#include <string>
#include <string_view>

enum class TCodePage { cp1252, cp1251, cp866, koi8r };

// The user's ANSI code page: Windows-1251 for a Russian or Ukrainian locale, else Windows-1252.
// Set once at start-up; case-insensitive comparisons of keys follow it.
TCodePage AnsiCodePage();
void SetAnsiCodePage(TCodePage CodePage);
// Windows-1251 when the locale language (LC_ALL, LC_MESSAGES or LANG) is Russian or Ukrainian.
TCodePage CodePageOfLocale();

// True when Name equals, ignoring case, one of the Cyrillic charset names.
bool IsCyrillicCharset(std::string_view Name);
extern const char* const CyrillicCharsets[8];

// The code page of a charset name as books store it ("Windows-1251", "cp866", "koi8-r", and the
// other spellings of those); anything else is Windows-1252.
TCodePage CodePageOfCharset(std::string_view Charset);

// Lower / upper case of one byte or a string in the ANSI code page (Cyrillic included).
char AnsiLowerChar(char C);
char AnsiUpperChar(char C);
std::string AnsiLowerCase(std::string_view S);
std::string AnsiUpperCase(std::string_view S);
// Case-insensitive comparison in the ANSI code page: <0, 0 or >0.
int AnsiCompareText(std::string_view A, std::string_view B);
bool AnsiSameText(std::string_view A, std::string_view B);
// The lower case of every byte of a code page, Cyrillic included: 256 entries.
const unsigned char* LowerCaseTable(TCodePage CodePage);

// Unicode code point of byte B in the code page (bytes below 0x80 are ASCII).
char32_t CodePointOf(unsigned char B, TCodePage CodePage);
// The byte for a code point in the code page, or -1 when the code page lacks it.
int ByteOf(char32_t CodePoint, TCodePage CodePage);

std::wstring AnsiToWide(std::string_view S, TCodePage CodePage);
// Characters the code page lacks become Replacement.
std::string WideToAnsi(std::wstring_view S, TCodePage CodePage, char Replacement = '?');
std::string WideToUtf8(std::wstring_view S);
// Lenient: a malformed sequence gives U+FFFD.
std::wstring Utf8ToWide(std::string_view S);
bool IsValidUtf8(std::string_view S);

// In place: the Russian letters of cp866 or KOI8-R text become their Windows-1251 bytes and every
// other byte from 0x80 up becomes 0x04, so that box drawing and the like never turns into a wrong
// letter; the lengths stay. Other code pages leave S unchanged.
void RussianLettersToWin1251(TCodePage From, std::string& S);

std::string ToUtf8(std::string_view S, TCodePage CodePage);
// Characters the code page lacks become Replacement.
std::string FromUtf8(std::string_view S, TCodePage CodePage, char Replacement = '?');
