// The commands that change one book file: set (one header value) and rebuild (the body through the
// text editor's reading and saving, kinds unchanged).
#include "cli/cliCommands.h"

#include "persist/unitBookObject.h"
#include "text/unitBodyRebuild.h"

#include <cerrno>
#include <cstring>

namespace {

// Error is an errno value; 0 means that no reason is known, and the message then ends after the
// file name.
std::string SaveFailure(const std::string& FileName, int Error)
{
    std::string message = "Cannot save the book \"" + FileName + "\"";
    if (Error != 0)
        message += std::string(": ") + std::strerror(Error);
    return message;
}

} // namespace

int RunSet(TCliContext& Context)
{
    if (Context.Args.size() != 4)
        return Usage("set needs a book file, a section, a key and a value");
    TBookObject book;
    book.FileName = Context.Args[0];
    if (!book.Info.LoadFromBookFile())
        return Fail(NamedFailure("Cannot read the book", book.FileName));
    // Taken before the change, so that section, key and value are all encoded alike, even when the
    // value being set concerns the charset itself.
    const TCodePage codePage = book.CodePage();
    // Words from the terminal are taken as UTF-8 and turned into the book's code page, to match
    // the bytes the header stores; --raw passes them on untouched.
    const auto typed
        = [&](const std::string& S) { return Context.Raw ? S : FromUtf8(S, codePage); };
    book.Info.Section(typed(Context.Args[1]))
        ->SetValue(typed(Context.Args[2]), typed(Context.Args[3]));
    // Successful calls do not reset errno, so without this an old error could be named as the
    // reason for a failed save.
    errno = 0;
    if (!book.Info.SaveToBookFile())
        return Fail(SaveFailure(book.FileName, errno));
    return kExitOk;
}

int RunRebuild(TCliContext& Context)
{
    if (Context.Args.size() != 1)
        return Usage("rebuild needs one book file");
    TBookObject book;
    book.FileName = Context.Args[0];
    const int code = book.Open();
    if (code != 0)
        return Fail(BookOpenFailure(code, book.FileName));
    // The paragraphs are read completely before the body is rebuilt from them, and the file is
    // written only by the Save that follows.
    const TEditorBody read = ReadEditorParagraphs(book);
    RebuildBookBody(book, read.Paragraphs);
    errno = 0;
    if (!book.Save())
        return Fail(SaveFailure(book.FileName, errno));
    // Counts the entries of a header section after the rebuild, so the printed figures describe
    // the new body, not the one that was opened.
    const auto count
        = [&](const char* Name) { return std::to_string(book.Info.Section(Name)->Count()); };
    PrintLine(Context,
        "paragraphs " + count("Paragraph First Line") + ", pages " + count("Page First Line")
            + ", contents " + count("Contents Names") + ", unreadable "
            + std::to_string(read.Unreadable),
        TCodePage::cp1252);
    return kExitOk;
}
