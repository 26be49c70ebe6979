// unitViewerFuncs: page generation -- the reader page, its style sheet, the cover style and the
// contents page, each expanded from the templates folder -- and the small conversions the reader
// uses around the shown page.
#pragma once

#include "common/unitStringList.h"

#include <cstdint>
#include <string>
#include <string_view>

class TBookObject;

// A colour as the window holds it: red in the low byte, then green, then blue.
using TColor = uint32_t;

constexpr const char* kPageHeadTemplate = "pagehead.tml";
constexpr const char* kPageFootTemplate = "pagefoot.tml";
constexpr const char* kPageStyleTemplate = "pagestyle.tml";
constexpr const char* kCoverStyleTemplate = "cover.css";
constexpr const char* kContentsTemplate = "contents.tml";
constexpr const char* kContentsRowTemplate = "toctable.tml";
constexpr const char* kContentsFootTemplate = "tocfooter.tml";
constexpr const char* kPageFileName = "vpage.html";
constexpr const char* kPageStyleFileName = "vpage.css";
constexpr const char* kContentsFileName = "contents.html";
constexpr const char* kFrontPageFileName = "frontpage.html";
// The pages' own script; the page head lets no other script run.
constexpr const char* kPageScriptFileName = "vpage.js";
// Longer contents names are cut to this many characters and "...".
constexpr size_t kContentsNameLimit = 160;

// DataFolder + "data/templates/".
std::string TemplatesFolder();

// Every operation below raises EFOpenError / EFCreateError naming the file when a template cannot
// be read or a page cannot be written.

// Surrounds the page lines with the expanded page head and the page foot, declaring Book's charset.
void WrapPage(TStringList& Lines, TBookObject& Book, bool AutoScroll);
// The same for Book, never with the top margin (cover rendering).
void WrapBookPage(TStringList& Lines, TBookObject& Book);
// Writes "vpage.css" from "pagestyle.tml" and the settings.
void MakePageStyle();
// Writes "vpage.css" from "cover.css" and the settings with the fixed cover font and colours.
void MakeCoverStyle();
// Writes "contents.html" for Book.
void BuildContentsPage(TBookObject& Book);

// The same steps with the folders named: templates are read from TemplatesDir, the page head's
// BaseDir is BaseDir, and pages are written to Target.
void WrapPageWith(const std::string& TemplatesDir, const std::string& BaseDir, TStringList& Lines,
    TBookObject* Book, bool AutoScroll);
void MakePageStyleTo(const std::string& TemplatesDir, const std::string& Target);
void MakeCoverStyleTo(const std::string& TemplatesDir, const std::string& Target);
void BuildContentsPageTo(
    const std::string& TemplatesDir, const std::string& Target, TBookObject& Book);

// Writes "vpage.html", "vpage.css", "contents.html" and the page script into Folder (ending with
// "/") for one page of Book -- page Number, or the page of paragraph Number -- with BaseDir =
// Folder, so that Folder/vpage.html opens on its own in a browser. False with ErrorText when the
// page does not exist or a file cannot be read or written.
bool RenderBookPageTo(TBookObject& Book, int Number, bool ByParagraph, const std::string& Folder,
    std::string& ErrorText);
// Writes the cover page of Book -- its page 1 under the cover style -- as "vpage.html" and
// "vpage.css" into Folder (ending with "/"). False when page 1 cannot be read or a file cannot be
// read or written.
bool WriteCoverPageTo(TBookObject& Book, const std::string& Folder);

// Utf8Text as 7-bit HTML text, the same in every charset a page declares: markup characters and
// every non-ASCII character become character references.
std::string HtmlCharacters(const std::string& Utf8Text);
// The lines of a static page (UTF-8) in the interface language: the content of each line that is
// one whole element (a paragraph, list item or heading) is replaced by its translation.
void TranslatePageLines(TStringList& Lines);
// The same for the labels of the book information page (its "dt" lines), written as character
// references so that they read right in the book's code page.
void TranslateLabelLines(TStringList& Lines);
// The page Name of the templates folder, or, in a language with translations, its translated
// copy written beside it (Name with ".translated" before its extension).
std::string TranslatedPageFile(const std::string& Name);
// The front page to show: TranslatedPageFile of "frontpage.html".
std::string FrontPageFile();

// Six upper-case hexadecimal digits, red first.
std::string ColorToHex(TColor Color);
// Reads the hexadecimal digits of Text (everything else is skipped) as one number whose low 24 bits
// are red, green, blue; black when there is no digit.
TColor HexToColor(std::string_view Text);
// Milliseconds between auto-scroll ticks for a speed of 0 to 100; speeds outside count as the
// nearer end.
int SpeedToInterval(int Speed);
