// unitBodyRebuild: a book's body as the text editor works on it -- one (text, kind) pair per
// paragraph -- and the rebuild of the body, pages, contents and paragraph index from such pairs.
// Plain functions, so that both the editor window and velmora-cli use them.
#pragma once

#include "common/unitAnsi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TBookObject;

// The order of the editor's kind list.
enum TEditorKind { ekNormal = 0, ekTitle = 1, ekEpigraph = 2, ekPoem = 3 };

struct TEditorParagraph {
    // Bytes in the book's ParagraphCodePage (a cp866 book is read and written back as
    // Windows-1251); no CR or LF.
    std::string Text;
    TEditorKind Kind = ekNormal;
    bool operator==(const TEditorParagraph& Other) const
    {
        return Kind == Other.Kind && Text == Other.Text;
    }
};

// Called with (position, maximum) as the work goes on.
using TRebuildProgress = std::function<void(int64_t Position, int64_t Max)>;

// A title opens a page after this many characters of the page, any other kind after the second.
constexpr int kEditorTitlePageChars = 2048;
constexpr int kEditorPageChars = 32000;


// One paragraph as the paragraph reader gives it (its lines, each followed by a blank) turned into
// the editor's line: the page and paragraph tags in front are taken away, the tag's class gives the
// kind ("ppre" and no class are normal). The blank the reader puts after the last line is dropped
// too, so that a save and a new opening give back the same text.
TEditorParagraph ParseEditorParagraph(std::string_view Text);

struct TEditorBody {
    std::vector<TEditorParagraph> Paragraphs;
    // Entries of "Paragraph First Line" that are no number or point outside the body.
    int Unreadable = 0;
};

// Every readable paragraph of an opened book, in order; a book without "Paragraph First Line"
// entries gives none.
TEditorBody ReadEditorParagraphs(TBookObject& Book, const TRebuildProgress& Progress = {});

// Replaces the body and the sections "Contents Names", "Contents Index", "Page First Line", "Page
// Last Line" and "Paragraph First Line" of Book by those made from Paragraphs: one body line per
// paragraph, pages opened by the character limits above (and at the first paragraph), every title
// and every paragraph that opens a page in the contents. Empty texts make no paragraph. A cp866
// book gets its body and contents back in cp866, so its "Encoding" stays true.
void RebuildBookBody(TBookObject& Book, const std::vector<TEditorParagraph>& Paragraphs,
    const TRebuildProgress& Progress = {});
