// The render command: one page of a book as the reader would show it, in a folder of its own.
#include "cli/cliCommands.h"

#include "app/unitSettings.h"
#include "cli/cliSupport.h"
#include "persist/unitBookObject.h"
#include "render/unitViewerFuncs.h"

#include <cstdio>
#include <filesystem>

namespace {

const char* const kRenderUsage = "render BOOK (--page N | --paragraph N) --out DIR";

// Nine digits at most keep std::stoi from throwing, since 999999999 still fits an int. A sign or a
// space is refused by the digit test, and "0" parses but fails the last check.
bool ParsePositive(const std::string& S, int& N)
{
    if (S.empty() || S.size() > 9 || S.find_first_not_of("0123456789") != std::string::npos)
        return false;
    N = std::stoi(S);
    return N > 0;
}

} // namespace

int RunRender(TCliContext& Context)
{
    const std::vector<std::string>& Args = Context.Args;
    std::string bookFile;
    std::string folder;
    int number = 0;
    int modes = 0;
    bool byParagraph = false;
    for (size_t i = 0; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        if (arg == "--page" || arg == "--paragraph" || arg == "--out") {
            if (i + 1 >= Args.size())
                return Usage(arg + " needs a value; " + kRenderUsage);
            // The value is taken whatever it looks like, so "--out --page" names a folder
            // "--page".
            const std::string& value = Args[++i];
            if (arg == "--out") {
                folder = value;
                continue;
            }
            if (!ParsePositive(value, number))
                return Usage(arg + " needs a number from 1; " + kRenderUsage);
            byParagraph = arg == "--paragraph";
            // Counts uses and not kinds: "--page 3 --page 5" gives 2 and is refused below, just
            // like --page together with --paragraph. A repeated --out simply replaces the folder.
            ++modes;
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            return Usage("unknown option " + arg + "; " + kRenderUsage);
        } else if (bookFile.empty()) {
            bookFile = arg;
        } else {
            return Usage(std::string("render takes one book; ") + kRenderUsage);
        }
    }
    if (bookFile.empty() || folder.empty() || modes != 1)
        return Usage(std::string("render needs a book, one of --page and --paragraph, and --out; ")
            + kRenderUsage);

    // The book is opened before the folder is created, so a book that cannot be read leaves no
    // empty folder behind.
    TBookObject book;
    book.FileName = bookFile;
    const int code = book.Open();
    if (code != kOpenOk)
        return Fail(BookOpenFailure(code, bookFile));

    // The pages name their style sheet and script by this folder, so it must not depend on where
    // they are opened from.
    std::error_code error;
    // Normalising folds "." and ".." by text alone: "a/../b" under /tmp becomes "/tmp/b". A
    // trailing slash survives it, which is why the slash is added below only when absent.
    std::string target = std::filesystem::absolute(folder, error).lexically_normal().string();
    if (error)
        return Fail("Cannot find the folder " + folder);
    if (target.empty() || target.back() != '/')
        target += '/';
    if (!ForceDirectories(target))
        return Fail("Cannot create the folder " + target);

    std::string errorText;
    if (!RenderBookPageTo(book, number, byParagraph, target, errorText))
        return Fail(errorText);
    // The file name is appended directly, relying on the slash that target now ends with. The
    // printed path lets a script open the page.
    std::printf("%s%s\n", target.c_str(), kPageFileName);
    return kExitOk;
}
