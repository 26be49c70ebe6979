/*
 * Turns the command line into a TProgramArguments, decides whether windows can be shown, and maps
 * a file to the identifier of a library book. Parsing stops at the first mistake and reports it in
 * Error, keeping what was read before it. BookIdForFile then checks that the file can be read,
 * looks for it among the catalogue's own files, and imports it when it is not there. File problems
 * come back as text rather than as exceptions raised here.
 */
#include "app/unitCommandLine.h"

#include "app/unitSettings.h"
#include "persist/unitLibrary.h"
#include "text/unitImportFromArc.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt's own options that take a value; they go to Qt with it.
bool IsQtOptionWithValue(const std::string& Name)
{
    // Names stand without dashes, as the parser strips them before asking. A name listed here
    // makes the parser skip the following word as its value.
    static const char* const kNames[] = { "platform", "platformpluginpath", "platformtheme", "plugin",
        "qwindowgeometry", "qwindowicon", "qwindowtitle", "style", "stylesheet", "session", "display",
        "name", "title", "qmljsdebugger", "widgetcount" };
    for (const char* name : kNames)
        if (Name == name)
            return true;
    return false;
}

// These take no value, so the word after one is still parsed on its own.
bool IsQtSwitch(const std::string& Name)
{
    return Name == "reverse" || Name == "nograb" || Name == "dograb" || Name == "sync";
}

std::string SameFile(const std::string& Path)
{
    // Resolving links and ".." lets two spellings of one file compare equal: "/a/b/../c.txt"
    // becomes "/a/c.txt". The weak form also accepts a path whose last parts do not exist, as may
    // happen with a book whose file is gone. On an error the path is compared as written.
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(Path, ec);
    return ec ? Path : canonical.string();
}

} // namespace

TProgramArguments ParseProgramArguments(const std::vector<std::string>& Arguments)
{
    TProgramArguments parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < Arguments.size(); ++i) {
        const std::string& word = Arguments[i];
        // After "--" each word is a file name, so "-- -notes.txt" names a file that begins with a
        // dash. A lone "-" is taken as a file name as well.
        if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
            if (!parsed.BookFile.empty()) {
                parsed.Error = "only one book file can be opened";
                return parsed;
            }
            parsed.BookFile = word;
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            parsed.Help = true;
        } else if (word == "--version" || word == "-v") {
            parsed.Version = true;
        } else if (word == "--data-dir") {
            if (i + 1 >= Arguments.size() || Arguments[i + 1].empty()) {
                parsed.Error = "--data-dir needs a folder";
                return parsed;
            }
            parsed.DataDir = Arguments[++i];
        } else if (word.rfind("--data-dir=", 0) == 0) {
            parsed.DataDir = word.substr(std::strlen("--data-dir="));
        } else {
            // All leading dashes go, so "-platform" and "--platform" are the same option. A word
            // of dashes alone, such as "---", leaves an empty name and ends as an unknown option.
            const size_t start = word.find_first_not_of('-');
            const std::string name = start == std::string::npos ? std::string() : word.substr(start);
            if (IsQtOptionWithValue(name)) {
                parsed.PlatformGiven = parsed.PlatformGiven || name == "platform";
                // Steps over the value, or "xcb" in "-platform xcb" would be taken for the book
                // file. When the value is missing the index merely passes the end and the loop
                // stops.
                ++i;
            }
            else if (!IsQtSwitch(name)) {
                parsed.Error = "unknown option \"" + word + "\"";
                return parsed;
            }
        }
    }
    return parsed;
}

std::string ProgramUsage()
{
    return "usage: velmora [--data-dir DIR] [FILE]\n"
           "Reads the books of the library; FILE is a book file or a text to open (a file that is\n"
           "not a book of the library is imported into it first).\n"
           "options:\n"
           "  --data-dir DIR   the data folder (settings, MyBooks/, temp/) instead of\n"
           "                   $XDG_DATA_HOME/velmora/ or ~/.local/share/velmora/\n"
           "  --help, -h       this text\n"
           "  --version, -v    the program's version\n"
           "Qt's own options (-platform NAME, -style NAME, -reverse) are passed on to Qt.\n"
           "Without a screen: QT_QPA_PLATFORM=offscreen velmora\n";
}

std::string ProgramVersion() { return std::string("velmora ") + AppVersion; }

std::string NoDisplayMessage(const char* QtPlatform, const char* X11Display, const char* WaylandDisplay,
    bool PlatformArgument)
{
    // A variable that is set but empty counts as not given.
    const auto given = [](const char* S) { return S != nullptr && *S != '\0'; };
    if (PlatformArgument || given(QtPlatform) || given(X11Display) || given(WaylandDisplay))
        return std::string();
    return "velmora: no display to show windows on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           "to run without a screen: QT_QPA_PLATFORM=offscreen velmora";
}

std::string BookIdForFile(TLibrary& Catalogue, const std::string& FileName, std::string& Error)
{
    // Checked before the import so that a missing file or a folder is reported with the system's
    // reason, not just as "not imported".
    Error = WhyUnreadable(FileName);
    if (!Error.empty()) {
        Error = "\"" + FileName + "\" cannot be opened: " + Error;
        return std::string();
    }
    const std::string wanted = SameFile(FileName);
    // Each comparison resolves the book's path on disk, so the search costs file system calls for
    // each book passed. Null entries are skipped.
    for (int i = 0; i < Catalogue.Count(); ++i) {
        TBookObject* book = Catalogue.GetBook(i);
        if (book && SameFile(book->FileName) == wanted)
            return book->GeneralInfo()->GetValue("Uniquie Identifier");
    }
    TBookObject* imported = ImportFile(Catalogue, FileName, kImportByExtension);
    if (!imported) {
        Error = "\"" + FileName + "\" was not imported";
        return std::string();
    }
    return imported->GeneralInfo()->GetValue("Uniquie Identifier");
}

std::string WhyUnreadable(const std::string& Path)
{
    // Really opening the file lets the system apply all its permission rules. A folder also opens
    // for reading, which is why the type is checked afterwards.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    struct stat info;
    std::string reason;
    if (::fstat(fd, &info) != 0)
        reason = std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        reason = std::strerror(EISDIR);
    ::close(fd);
    return reason;
}
