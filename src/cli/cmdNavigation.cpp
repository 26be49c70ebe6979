// The commands on a book's contents, bookmarks and search: contents, bookmarks, bookmark, search.
#include "cli/cliCommands.h"

#include "persist/unitBookObject.h"
#include "render/unitBookNavigation.h"

namespace {

// Opens the whole book (body included) or only its header sections.
bool OpenBook(TBookObject& Book, const std::string& FileName, bool WithBody)
{
    // The name is stored first because neither Open nor LoadFromBookFile receives it as an
    // argument.
    Book.FileName = FileName;
    if (WithBody)
        return Book.Open() == 0;
    return Book.Info.LoadFromBookFile();
}

// Number is assigned only once ParseInt has accepted the text, so a refused argument leaves the
// caller's value as it was.
bool ParseParagraph(const std::string& Text, int& Number)
{
    int64_t value = 0;
    if (!ParseInt(Text, value))
        return false;
    Number = static_cast<int>(value);
    return true;
}

} // namespace

int RunContents(TCliContext& Context)
{
    if (Context.Args.size() != 1)
        return Usage("contents needs one book file");
    TBookObject book;
    if (!OpenBook(book, Context.Args[0], false))
        return Fail("Cannot read the book " + Context.Args[0]);
    // Captions are printed in the book's own code page, whereas bookmarks and search hits use the
    // code page of paragraph text. The two can differ, as for cp866 books.
    const TCodePage codePage = book.CodePage();
    for (const TContentsEntry& entry : ContentsEntries(book))
        PrintLine(Context,
            std::to_string(entry.Number) + "\t" + entry.Paragraph + "\t" + entry.Caption, codePage);
    return kExitOk;
}

int RunBookmarks(TCliContext& Context)
{
    if (Context.Args.size() != 1)
        return Usage("bookmarks needs one book file");
    TBookObject book;
    if (!OpenBook(book, Context.Args[0], false))
        return Fail("Cannot read the book " + Context.Args[0]);
    const TCodePage codePage = book.ParagraphCodePage();
    for (const TBookmarkEntry& entry : BookmarkEntries(book))
        PrintLine(Context, entry.Key + "\t" + entry.Text, codePage);
    return kExitOk;
}

int RunBookmark(TCliContext& Context)
{
    const std::vector<std::string>& args = Context.Args;
    int number = 0;
    // The order of the tests matters: args[1] and args[2] are read only after the count is known
    // to be three.
    if (args.size() != 3 || (args[1] != "add" && args[1] != "remove")
        || !ParseParagraph(args[2], number))
        return Usage("bookmark needs a book file, add or remove, and a paragraph number");
    const bool adding = args[1] == "add";
    TBookObject book;
    // Adding has to find the paragraph in the text, so it opens the body too. Removing needs only
    // the header sections, where the bookmark is looked up by its key.
    if (!OpenBook(book, args[0], adding))
        return Fail("Cannot read the book " + args[0]);
    if (adding && !AddBookmark(book, number))
        return Fail("No paragraph " + args[2] + " in the book");
    // The key is rebuilt from the parsed number and not taken from the argument as typed.
    if (!adding && !RemoveBookmark(book, std::to_string(number)))
        return Fail("No bookmark for paragraph " + args[2]);
    // Reached only after the bookmark list has changed. A refused add or remove returns earlier
    // and leaves the book file unwritten.
    if (!book.SaveInfo())
        return Fail("Cannot write the book " + args[0]);
    return kExitOk;
}

// Finding nothing is a success with no output, so a script has to look at the output and not at
// the exit code.
int RunSearch(TCliContext& Context)
{
    if (Context.Args.size() != 2)
        return Usage("search needs a book file and a text");
    TBookObject book;
    if (!OpenBook(book, Context.Args[0], true))
        return Fail("Cannot read the book " + Context.Args[0]);
    const TCodePage codePage = book.ParagraphCodePage();
    // With --raw these bytes are searched as they came. Otherwise NeedleFromUtf8 replaces them
    // with the text in the code page of the paragraphs.
    std::string needle = Context.Args[1];
    // A text the book's code page cannot hold is in no paragraph.
    if (!Context.Raw && !NeedleFromUtf8(Context.Args[1], codePage, needle))
        return kExitOk;
    for (const TSearchHit& hit : SearchParagraphs(book, needle))
        PrintLine(Context, std::to_string(hit.Paragraph) + "\t" + hit.Text, codePage);
    return kExitOk;
}
