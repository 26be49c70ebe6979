/*
 * Turns what the commands have to say into terminal output and exit codes. Results go to standard
 * output, converted from the book's code page to UTF-8 unless raw bytes are asked for, and errors
 * go to standard error. The reporting calls answer the exit code they stand for, so a command can
 * end by returning one of them directly. Texts about a file that failed are built first, with the
 * reason added where there is one, and then handed on for printing. Nothing is remembered between
 * calls.
 */
#include "cli/cliSupport.h"

#include "app/unitCommandLine.h"
#include "app/unitSettings.h"
#include "persist/unitBookObject.h"

#include <cstdio>
#include <exception>

void PrintLine(const TCliContext& Context, const std::string& S, TCodePage CodePage)
{
    // With Raw the code page plays no part and the bytes go out as stored.
    const std::string out = Context.Raw ? S : ToUtf8(S, CodePage);
    // The length is passed along, so a zero byte inside the text is written like any other instead
    // of ending the line early.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputc('\n', stdout);
}

// The fixed result lets a command end with "return Fail(...)". Callers that carry on, such as the
// loop in RunFetch, ignore it and count the failure themselves.
int Fail(const std::string& Message)
{
    const std::string text = ToUtf8(Message, AnsiCodePage());
    std::fprintf(stderr, "velmora-cli: %s\n", text.c_str());
    return kExitFailure;
}

void PrintUsage(std::FILE* Stream)
{
    // fputs takes the text literally, so a per cent sign needs no doubling here. The lines are
    // kept by hand: a command that gains an option needs its entry changed too.
    std::fputs("usage: velmora-cli [--data-dir DIR] [--raw] COMMAND ...\n"
               "       velmora-cli --help | --version\n"
               "options:\n"
               "  --data-dir DIR                 the data folder instead of $XDG_DATA_HOME/velmora/\n"
               "  --raw                          print stored bytes instead of UTF-8\n"
               "commands:\n"
               "  info BOOK                      the book's header sections\n"
               "  page BOOK N                    the body lines of page N\n"
               "  paragraph BOOK N [--strip]     the text of paragraph N, markup removed with --strip\n"
               "  list                           the books of the library\n"
               "  config get KEY                 one setting\n"
               "  config set KEY VALUE           change one setting\n"
               "  detect FILE                    the code page of a text, by both rules\n"
               "  expand TEMPLATE [--data FILE] [--prefix P] [--delimiter C]\n"
               "                                 a template expanded against an option file\n"
               "  contents BOOK                  the contents: entry, paragraph, caption\n"
               "  bookmarks BOOK                 the bookmarks: paragraph, text\n"
               "  bookmark BOOK (add|remove) N   a bookmark of paragraph N added or removed\n"
               "  search BOOK TEXT               the paragraphs holding TEXT, in any case\n"
               "  render BOOK (--page N | --paragraph N) --out DIR\n"
               "                                 the page files of a chapter, as the reader shows it\n"
               "  import FILE... [--type N] [--member NAME] [--member-type N] [--preformatted] [--no-cover]\n"
               "         [--explain]\n"
               "                                 files into the library; prints the new book files\n"
               "                                 (types: 0 book file, 1 plain text, 2 pre-formatted text,\n"
               "                                 4 HTML page, 5 archive, 6 by extension, 7 FB2 book,\n"
               "                                 8 EPUB book; --no-cover keeps the default or the book's\n"
               "                                 own cover; --explain lists each contents entry with the rule\n"
               "                                 that made it: heading, capitals, indent, shortness, size\n"
               "                                 break); an http, https or ftp address is downloaded first\n"
               "  fetch URL... [--import]        downloads into the current folder, or into the library\n"
               "  translate WORD...              headword, transcription and article of each word\n"
               "  voices                         every voice: name TAB language\n"
               "  speak BOOK [--from N] [--to M] --wav FILE [--voice NAME]\n"
               "                                 the paragraphs spoken one after another into a WAV file\n"
               "  set BOOK SECTION KEY VALUE     one header value; an empty value removes the key\n"
               "  rebuild BOOK                   the body saved again as the text editor saves it\n",
        Stream);
}

// Unlike Fail, this prints Message byte for byte, so words quoted from the command line come out
// as they were typed. Exit code 2 tells a wrong call from a command that failed with 1.
int Usage(const std::string& Message)
{
    std::fprintf(stderr, "velmora-cli: %s\n", Message.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

std::string NamedFailure(const std::string& What, const std::string& FileName)
{
    // An empty reason drops the colon as well, so the text then ends with the quoted file name.
    const std::string reason = WhyUnreadable(FileName);
    return What + " \"" + FileName + "\"" + (reason.empty() ? std::string() : ": " + reason);
}

std::string BookOpenFailure(int Code, const std::string& FileName)
{
    switch (Code) {
    case kOpenBadHeader:
        return NamedFailure("Bad header in the book", FileName);
    case kOpenBadEmbeds:
        return NamedFailure("Cannot read the embedded objects of the book", FileName);
    // Every code without a case of its own lands here, even kOpenOk, so callers must rule out
    // success before asking for a text.
    default:
        return NamedFailure("Cannot read the book", FileName);
    }
}

bool LoadSettingsFor(const TCliContext& Context)
{
    // Exceptions derived from std::exception become a printed message and false; others pass
    // through to the caller.
    try {
        LoadSettings({ Context.ExecutablePath, Context.DataDir });
        return true;
    } catch (const std::exception& e) {
        Fail(e.what());
        return false;
    }
}
