/*
 * Joins fixture names to folders fixed at compile time, and gives tests scratch folders,
 * whole-file reads and writes, sorted listings and the output of shell commands.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string FixturePath(const std::string& Name)
{
    return std::string(VELMORA_SOURCE_DIR) + "/tests/data/" + Name;
}

std::string CorpusPath(const std::string& Name)
{
    return std::string(VELMORA_CORPUS_DIR) + "/" + Name;
}

std::string ShippedDataPath(const std::string& Name)
{
    return std::string(VELMORA_SOURCE_DIR) + "/data/" + Name;
}

TTempDir::TTempDir()
{
    // mkdtemp replaces the six X in place, so the pattern must be a writable string; afterwards it
    // holds the name of the folder made.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    FPath = pattern + "/";
}

TTempDir::~TTempDir()
{
    // With an error code remove_all reports a failure there instead of throwing out of a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::string ReadWholeFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteWholeFile(const std::string& Path, const std::string& Content)
{
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out << Content;
}

std::vector<std::string> FilesIn(const std::string& Folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so sorting is what lets a test compare the list with a
    // fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

int RunShellCommand(const std::string& Command, std::string& Out)
{
    Out.clear();
    FILE* pipe = popen(Command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    // Appending by count keeps zero bytes in the output.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        Out.append(buffer, n);
    return pclose(pipe);
}
