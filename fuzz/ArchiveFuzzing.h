// Shared by the archive harnesses: arbitrary bytes as an archive file, one member taken out into a
// working folder of its own and removed again. Nothing may crash, hang, grow without bound or be
// written outside that folder.
#pragma once

#include "text/unitImportFromArc.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

// Takes the first of several candidates, as a person pressing "Process" would.
class TFuzzImportUi : public IImportUi {
public:
    int ExecuteImportType(const std::string&, bool) override { return kImportByExtension; }
    void ChooseArchiveMember(const TStringList& Names, std::string& Selected) override { Selected = Names[0]; }
    void ShowError(const std::string&) override { }
    void ShowMessage(const std::string&) override { }
};

inline int FuzzArchive(const uint8_t* Data, size_t Size, const char* Extension,
    bool (*Reader)(const std::string&, std::string&))
{
    static TFuzzImportUi ui;
    static const std::string base = "/tmp/velmora-fuzz-archive-" + std::to_string(::getpid()) + "/";
    static const std::string archive = base + "input" + Extension;
    static const std::string folder = base + "work/";
    static const bool ready = [] {
        SetImportUi(&ui);
        // Bombs are refused at the real limit too; a lower one keeps every run short.
        ArchiveMemberLimit = int64_t(16) << 20;
        std::filesystem::create_directories(folder);
        return true;
    }();
    (void)ready;
    FILE* file = std::fopen(archive.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(Data, 1, Size, file);
    std::fclose(file);
    std::string path = folder;
    if (Reader(archive, path)) {
        if (path.compare(0, folder.size(), folder) != 0 || path.find('/', folder.size()) != std::string::npos)
            __builtin_trap();
        std::remove(path.c_str());
    }
    return 0;
}
