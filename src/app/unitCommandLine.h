// unitCommandLine: the windowed program's command line -- its options, its usage text, whether
// there is a display to show windows on, and the book a file named on the command line stands for.
// Needs no Qt, so that it answers before Qt is started.
#pragma once

#include <string>
#include <vector>

class TLibrary;

struct TProgramArguments {
    std::string DataDir;
    // A book file or a text to read: the desktop opens files with "velmora FILE".
    std::string BookFile;
    bool Help = false;
    bool Version = false;
    // -platform NAME was given for Qt.
    bool PlatformGiven = false;
    // What is wrong with the command line; empty when nothing is.
    std::string Error;
};

// Qt's own options (-platform NAME, -style NAME, -reverse ...) are let through for Qt.
TProgramArguments ParseProgramArguments(const std::vector<std::string>& Arguments);
std::string ProgramUsage();
// "velmora 4.6".
std::string ProgramVersion();

// Empty when Qt has a display to use (or a platform was chosen), else one line saying that there
// is none and how to run without one. The three texts are the environment's values (or null).
std::string NoDisplayMessage(const char* QtPlatform, const char* X11Display, const char* WaylandDisplay,
    bool PlatformArgument);

// The identifier of the book that FileName stands for: a book of the catalogue when it is one
// of its files, else the book imported from it. Empty when it is neither, with the reason in Error.
std::string BookIdForFile(TLibrary& Catalogue, const std::string& FileName, std::string& Error);

// The system's reason why Path cannot be read as a file ("No such file or directory", "Is a
// directory", "Permission denied"); empty when it can be.
std::string WhyUnreadable(const std::string& Path);
