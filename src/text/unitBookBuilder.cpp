/*
 * Gathers paragraphs and contents entries as UTF-8, then writes them out as the body lines,
 * indexes and general information of a new book. AddParagraph normalises the text and decides
 * where pages open, while contents entries hold paragraph numbers from 1 that may still lie ahead.
 * Build picks one code page for the whole book, finishes the body, and only then runs the index
 * steps over its lines. It uses up the stored paragraphs, so a builder gives one book: a second
 * Build without new paragraphs reports that there is no text.
 */
#include "text/unitBookBuilder.h"

#include "persist/unitBookObject.h"
#include "text/unitEncodings.h"
#include "text/unitParagraphFormat.h"
#include "text/unitUnicodeText.h"

#include <algorithm>
#include <utility>

namespace {

// Blank and the controls from tab to carriage return, whatever the locale. A UTF-8 non-breaking
// space is not matched and stays in the text.
bool IsSpace(char C) { return C == ' ' || (C >= '\t' && C <= '\r'); }

// Must run before any tag is added, or the markup itself would be escaped. The text a<b becomes
// a&lt;b.
void AppendEscaped(std::string& Out, const std::string& Text)
{
    for (const char c : Text) {
        if (c == '<')
            Out += "&lt;";
        else if (c == '>')
            Out += "&gt;";
        else if (c == '&')
            Out += "&amp;";
        else
            Out += c;
    }
}

std::string JoinAuthors(const std::vector<std::string>& Authors)
{
    std::string joined;
    for (const std::string& a : Authors) {
        // Authors that are blank after collapsing are skipped, so "A", " ", "B" give "A, B"
        // without a stray comma.
        const std::string name = CollapseSpaces(a);
        if (name.empty())
            continue;
        if (!joined.empty())
            joined += ", ";
        joined += name;
    }
    return joined;
}

} // namespace

std::string CollapseSpaces(const std::string& Text)
{
    // Written in place into a buffer of the text's size: this runs over every paragraph.
    std::string out(Text.size(), '\0');
    char* const first = out.data();
    char* n = first;
    bool space = false;
    for (const char c : Text) {
        if (IsSpace(c)) {
            // The blank is only noted here and written before the next visible character. Leading
            // whitespace is therefore dropped, trailing whitespace is never written, and the
            // output cannot outgrow the buffer.
            space = n != first;
            continue;
        }
        if (space)
            *n++ = ' ';
        space = false;
        *n++ = c;
    }
    out.resize(static_cast<size_t>(n - first));
    return out;
}

void TBookBuilder::AddParagraph(const std::string& Utf8Text, TParagraphKind Kind)
{
    // Tested before adding, so the paragraph that crosses the limit is still taken whole and later
    // ones are ignored.
    if (Full())
        return;
    std::string text;
    if (Kind == pkPoem) {
        // Verse lines stay lines.
        size_t start = 0;
        while (start <= Utf8Text.size()) {
            size_t end = Utf8Text.find('\n', start);
            if (end == std::string::npos)
                end = Utf8Text.size();
            const std::string line = CollapseSpaces(Utf8Text.substr(start, end - start));
            // Empty verse lines are dropped, so "a\n\nb" is stored as "a\nb". Build relies on
            // this: no stored text has an empty piece or ends in a line break.
            if (!line.empty()) {
                if (!text.empty())
                    text += '\n';
                text += line;
            }
            start = end + 1;
        }
    } else {
        text = CollapseSpaces(Utf8Text);
    }
    if (text.empty())
        return;
    // A long page is cut where the converter cuts plain texts, so no chapter is too long to show.
    bool opens
        = FPageWanted || FParagraphs.empty() || FPageBytes > static_cast<size_t>(kPageCharLimit);
    // The request is used up only after empty texts have returned, so a StartPage followed by a
    // blank paragraph still applies to the next real one.
    FPageWanted = false;
    if (opens)
        FPageBytes = 0;
    // Counted in UTF-8 bytes, and compared with the limit before the next paragraph is added, so a
    // page can pass the limit by its last paragraph.
    FPageBytes += text.size();
    FBytes += text.size();
    FParagraphs.push_back({ std::move(text), Kind, opens });
}

void TBookBuilder::AddContentsEntryAt(const std::string& Utf8Name, int Paragraph, int Level)
{
    const std::string name = CollapseSpaces(Utf8Name);
    if (name.empty() || Paragraph < 1)
        return;
    const int next = Paragraph;
    // A book's title straight above a chapter of the same name is one entry.
    if (!FContents.empty() && FContents.back().Paragraph == next - 1
        && FContents.back().Name == name)
        return;
    // "Part One" and "Chapter 1", both leading to paragraph 5, become "Part One. Chapter 1" at the
    // first one's level. Only the latest entry is compared, hence the need for calls in paragraph
    // order.
    if (!FContents.empty() && FContents.back().Paragraph == next) {
        // A caption stays readable: a long joined one takes no more.
        if (FContents.back().Name.size() < 200)
            FContents.back().Name += ". " + name;
        return;
    }
    FContents.push_back({ name, next, std::min(std::max(Level, 0), kMaxContentsLevel) });
}

std::unique_ptr<TBookObject> TBookBuilder::Build(std::string& ErrorText)
{
    if (FParagraphs.empty()) {
        ErrorText = "The book holds no text";
        return nullptr;
    }
    // Entries past the last paragraph (a title closing the book) lead to it.
    for (TEntry& e : FContents)
        if (e.Paragraph > static_cast<int>(FParagraphs.size()))
            e.Paragraph = static_cast<int>(FParagraphs.size());

    const std::string author = JoinAuthors(Authors);
    const std::string title = CollapseSpaces(Title);
    // One Cyrillic letter in the title, the authors or a paragraph decides the code page of the
    // whole book; the scan stops at the first one found.
    bool cyrillic = Utf8HasCyrillic(title) || Utf8HasCyrillic(author);
    for (size_t i = 0; i < FParagraphs.size() && !cyrillic; ++i)
        cyrillic = Utf8HasCyrillic(FParagraphs[i].Text);
    const TTextEncoding encoding = cyrillic ? encWin1251 : encLatin;

    auto book = std::make_unique<TBookObject>();
    TStringList& lines = book->Body;
    int pageNo = 0;
    std::string line;
    for (size_t i = 0; i < FParagraphs.size(); ++i) {
        TParagraph& p = FParagraphs[i];
        line.clear();
        // The page tag shares a line with the paragraph tag that follows it, and pages are
        // numbered from 1.
        if (p.OpensPage)
            line = "<VPAGE id=\"page" + std::to_string(++pageNo) + "\">";
        std::string escaped;
        AppendEscaped(escaped, p.Text);
        std::string_view rest = escaped;
        bool first = true;
        // A stanza's lines each end in a line break but the last.
        while (first || !rest.empty()) {
            const size_t nl = rest.find('\n');
            const std::string_view piece = rest.substr(0, nl);
            std::string text = Utf8ToBookText(piece, encoding);
            if (nl != std::string_view::npos)
                text += "<br>";
            // Only a paragraph's first line carries the tag with its number. Paragraph 3 holding
            // "a\nb" gives a tagged line with a<br> and then a bare line b, so line numbers and
            // paragraph numbers drift apart and the indexes below are needed.
            if (first)
                line += MakeParagraphTag(text, p.Kind, static_cast<int>(i) + 1);
            else
                line = std::move(text);
            lines.Add(std::move(line));
            line.clear();
            first = false;
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        }
        // Swapping with an empty string frees the memory at once, which clear() need not do;
        // otherwise a large book would be held twice until the loop ends.
        std::string().swap(p.Text);
    }
    FParagraphs.clear();

    TConversionState state;
    state.Context.Job = Job;
    TOptionsList pageFirstLine, pageLastLine;
    TStringList parFirstLine;
    if (!MakeParagraphIndex(state, lines, parFirstLine)
        || !MakePageIndex(state, lines, pageFirstLine, pageLastLine)) {
        // The empty message tells the caller that the person stopped the job and nothing went
        // wrong.
        ErrorText = Cancelled() ? "" : "Error creating page index";
        return nullptr;
    }
    TOptionsList* names = book->Info.Section("Contents Names");
    TOptionsList* index = book->Info.Section("Contents Index");
    // The entries added below go straight into the book's own sections through these pointers.
    state.Context.ContentsNames = names;
    state.Context.ContentsIndex = index;
    // U+00A0, which both book code pages have, as 0xA0.
    static const std::string kIndentSpace = "\xC2\xA0";
    for (const TEntry& e : FContents) {
        std::string caption;
        // A level 2 entry gets 2 * 4 = 8 non-breaking spaces. They are added after the name was
        // collapsed and converted together with it.
        for (int i = 0; i < e.Level * kContentsIndent; ++i)
            caption += kIndentSpace;
        caption += e.Name;
        ::AddContentsEntry(state, Utf8ToBookText(caption, encoding), e.Paragraph, true);
    }
    auto append = [](TOptionsList* Target, TStringList& Source) {
        // Moves the strings out, so the local lists hold nothing usable afterwards.
        for (std::string& l : Source.Lines())
            Target->Add(std::move(l));
    };
    append(book->Info.Section("Page First Line"), pageFirstLine);
    append(book->Info.Section("Page Last Line"), pageLastLine);
    append(book->Info.Section("Paragraph First Line"), parFirstLine);

    TOptionsList* info = book->GeneralInfo();
    auto put = [&](const char* Key, const std::string& Utf8) {
        const std::string value = CollapseSpaces(Utf8);
        if (!value.empty())
            info->SetValue(Key, Utf8ToBookText(value, encoding));
    };
    put("Title", title);
    put("Author", author);
    put("Category", Category);
    put("Language", Language);
    put("Additional Info", Annotation);
    // Records the code page that the body, contents and information were written in, which a
    // reader needs to decode them.
    book->CurrentState()->SetValue("Encoding", CharsetName(encoding));
    return book;
}
