// The commands that read one book file: info, page, paragraph.
#include "cli/cliCommands.h"

#include "persist/unitBookObject.h"

namespace {

// N may be changed even when the answer is false: "12x" stores 12 and is then refused, because
// only 2 of its 3 characters were used. An empty word, a word without digits or a number too large
// for int makes stoi throw, which also answers false. A sign is accepted, so "-1" passes and the
// caller has to deal with it.
bool ParseNumber(const std::string& S, int& N)
{
    try {
        size_t used = 0;
        N = std::stoi(S, &used);
        return used == S.size();
    } catch (...) {
        return false;
    }
}

} // namespace

int RunInfo(TCliContext& Context)
{
    if (Context.Args.size() != 1)
        return Usage("info needs one book file");
    TBookObject book;
    book.FileName = Context.Args[0];
    // Only the header is loaded, without the Open that page and paragraph need, as no body text is
    // printed.
    if (!book.Info.LoadFromBookFile())
        return Fail(NamedFailure("Cannot read the book", book.FileName));
    const TCodePage codePage = book.CodePage();
    for (const auto& line : SplitLines(book.Info.SaveToText()))
        PrintLine(Context, line, codePage);
    return kExitOk;
}

int RunPage(TCliContext& Context)
{
    int number = 0;
    if (Context.Args.size() != 2 || !ParseNumber(Context.Args[1], number))
        return Usage("page needs a book file and a page number");
    TBookObject book;
    book.FileName = Context.Args[0];
    const int code = book.Open();
    if (code != kOpenOk)
        return Fail(BookOpenFailure(code, book.FileName));
    TStringList lines;
    // The range of the number is not checked beforehand; GetPage's false is what reports a page
    // that does not exist.
    if (!book.GetPage(number, &lines))
        return Fail("No page " + Context.Args[1] + " in the book");
    const TCodePage codePage = book.CodePage();
    for (const auto& line : lines.Lines())
        PrintLine(Context, line, codePage);
    return kExitOk;
}

int RunParagraph(TCliContext& Context)
{
    bool strip = false;
    std::vector<std::string> words;
    // --strip may stand before, between or after the two other words. A mistyped option is kept as
    // an ordinary word and normally shows up as a wrong word count.
    for (const auto& arg : Context.Args) {
        if (arg == "--strip")
            strip = true;
        else
            words.push_back(arg);
    }
    int number = 0;
    if (words.size() != 2 || !ParseNumber(words[1], number))
        return Usage("paragraph needs a book file and a paragraph number");
    TBookObject book;
    book.FileName = words[0];
    const int code = book.Open();
    if (code != kOpenOk)
        return Fail(BookOpenFailure(code, book.FileName));
    const std::string text = book.GetParagraphText(number, strip);
    // The paragraph reader has already turned cp866 text into Windows-1251.
    TCodePage codePage = book.CodePage();
    // Converting from cp866 here would decode the text a second time with the wrong table and
    // garble its letters.
    if (codePage == TCodePage::cp866)
        codePage = TCodePage::cp1251;
    PrintLine(Context, text, codePage);
    return kExitOk;
}
