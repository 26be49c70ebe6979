// cliSupport: what every command of velmora-cli shares -- the parsed command line, output in
// UTF-8 from a book's charset, and the exit codes.
#pragma once

#include "common/unitAnsi.h"

#include <cstdio>
#include <string>
#include <vector>

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct TCliContext {
    std::string ExecutablePath;
    std::string DataDir;
    // Print stored bytes unchanged instead of converting them to UTF-8.
    bool Raw = false;
    std::vector<std::string> Args;
};

// S in the code page, as UTF-8 on standard output (or unchanged with Raw), plus a line end.
void PrintLine(const TCliContext& Context, const std::string& S, TCodePage CodePage);
// A message of the system, in the ANSI code page, on standard error.
int Fail(const std::string& Message);
int Usage(const std::string& Message);
// The usage of every command and option.
void PrintUsage(std::FILE* Stream);
// What, the quoted file name and, when the file cannot be read, the system's reason.
std::string NamedFailure(const std::string& What, const std::string& FileName);
// The failure of TBookObject::Open's Code for the book file.
std::string BookOpenFailure(int Code, const std::string& FileName);
// Loads the settings of the data folder; prints the error and answers false when they cannot be.
bool LoadSettingsFor(const TCliContext& Context);
