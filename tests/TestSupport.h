// Shared helpers of the core tests: fixture paths and fresh temporary folders.
#pragma once

#include <string>
#include <vector>

// A path under tests/data/ of the source tree.
std::string FixturePath(const std::string& Name);
// A path under the shared corpus of real texts.
std::string CorpusPath(const std::string& Name);
// The shipped data/ folder of the source tree.
std::string ShippedDataPath(const std::string& Name);

// A fresh folder removed with everything in it at the end of the scope. Path() ends with "/".
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& Name) const { return FPath + Name; }

private:
    std::string FPath;
};

std::string ReadWholeFile(const std::string& Path);
void WriteWholeFile(const std::string& Path, const std::string& Content);
// The names in Folder, sorted.
std::vector<std::string> FilesIn(const std::string& Folder);
// Runs the shell command, collects its standard output into Out and answers pclose's status
// (-1 when it could not be started).
int RunShellCommand(const std::string& Command, std::string& Out);
