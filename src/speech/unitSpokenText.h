// unitSpokenText: what a paragraph is spoken as, and where a word the engine reports stands on the
// page. The paragraph is spoken as the page shows it -- its markup's tags dropped, its character
// references ("&lt;", "&#8212;") read as the characters they stand for, its bytes read in the
// book's code page -- so that a place in the spoken text is the same place in the page's text of
// the paragraph, counted in UTF-16 units as the page's script counts them.
#pragma once

#include "common/unitAnsi.h"

#include <string>
#include <string_view>

struct TSpokenText {
    // What the engine is given.
    std::u16string Text;
    // The units of Text before the paragraph's own element begins (text in front of its "<P"
    // tag, which the page shows in the paragraph before); a place in Text minus this is the place
    // in the element's text.
    int PageStart = 0;
};

// Markup: the paragraph's lines with their markup (GetParagraphText without stripping), in
// CodePage. A tag is "<" followed by a letter, "/", "!" or "?", up to the next ">"; any other "<"
// and every ">" outside a tag is text, as the browser reads them.
TSpokenText MakeSpokenText(std::string_view Markup, TCodePage CodePage);

// The character a reference stands for: "&amp;", "&nbsp;", "&laquo;" and the like, "&#8212;",
// "&#x2014;". 0 when Reference (from "&" to ";" inclusive) is none this unit knows.
char32_t CharacterOfReference(std::string_view Reference);

struct TWordSpan {
    int Start = 0;
    int Length = 0;
};
// The whole word of Text the engine reported at Offset with Length (both in units of Text): the
// run of letters and digits (with apostrophes and hyphens inside it) around Offset, at least as
// long as reported up to a blank; a report that names no letter is marked as reported. Length 0 when the report
// lies outside Text or names only blanks.
TWordSpan SpokenWordSpan(std::u16string_view Text, int Offset, int Length);

std::string Utf16ToUtf8(std::u16string_view Text);
