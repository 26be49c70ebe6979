// Shared by the import tests: a recording stand-in for the person's side of an import, and a
// sandbox with a data folder (default cover included), a books folder and a working folder.
#pragma once

#include "app/unitSettings.h"
#include "persist/unitLibrary.h"
#include "text/unitImportFromArc.h"
#include "text/unitJobInfo.h"

#include "TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

// Answers the questions as set up and records everything it was told.
class TRecordingImportUi : public IImportUi {
public:
    // Answer of the type question for a file the person gave and for an archive member.
    int TypeAnswer = kImportByExtension;
    int MemberTypeAnswer = kImportByExtension;
    // The candidate taken when several are offered: MemberName when set, else the one at
    // MemberChoice (-1 takes none).
    std::string MemberName;
    int MemberChoice = 0;
    TJobInfo* Job = nullptr;
    // Answers of the download stand-in: Status, and the bytes written on status 0.
    int DownloadStatus = 0;
    std::string DownloadContent;

    std::vector<std::string> TypeQuestions;
    std::vector<std::vector<std::string>> MemberChoices;
    std::vector<std::string> Errors;
    std::vector<std::string> Messages;
    std::vector<std::string> Downloads;

    int ExecuteImportType(const std::string& FileName, bool InsideArchive) override
    {
        TypeQuestions.push_back(FileName);
        return InsideArchive ? MemberTypeAnswer : TypeAnswer;
    }
    void ChooseArchiveMember(const TStringList& Names, std::string& Selected) override
    {
        MemberChoices.push_back(Names.Lines());
        if (!MemberName.empty())
            Selected = Names.IndexOf(MemberName) >= 0 ? MemberName : "";
        else
            Selected = MemberChoice >= 0 && MemberChoice < Names.Count() ? Names[MemberChoice] : "";
    }
    void ShowError(const std::string& Text) override { Errors.push_back(Text); }
    void ShowMessage(const std::string& Text) override { Messages.push_back(Text); }
    TJobInfo* ConversionJob() override { return Job; }
    int Download(const std::string& URL, const std::string& FileName) override
    {
        Downloads.push_back(URL + " -> " + FileName);
        if (DownloadStatus == 0)
            WriteWholeFile(FileName, DownloadContent);
        return DownloadStatus;
    }
    std::string DownloadErrorText(int Status) override
    {
        return Status == 8 ? "File not found" : Status == 5 ? "Cannot save" : "";
    }
    bool Told() const { return !Errors.empty() || !Messages.empty(); }
};

// Makes Ui the import's interface for the scope.
class TImportUiScope {
public:
    explicit TImportUiScope(IImportUi& Ui)
        : FPrevious(SetImportUi(&Ui))
    {
    }
    ~TImportUiScope() { SetImportUi(FPrevious); }
    TImportUiScope(const TImportUiScope&) = delete;
    TImportUiScope& operator=(const TImportUiScope&) = delete;

private:
    IImportUi* FPrevious;
};

// DataFolder points into a fresh folder for the sandbox's lifetime.
class TImportSandbox {
public:
    TImportSandbox()
        : FSavedDataFolder(DataFolder)
    {
        DataFolder = Dir.Path();
        std::filesystem::create_directories(Dir.Path() + "data");
        std::filesystem::copy_file(ShippedDataPath(kCoverFileName), DefaultCoverPath());
        Library.Folder = Dir.Path() + "MyBooks/";
        Library.TempFolder = Dir.Path() + "temp/";
        std::filesystem::create_directories(Library.Folder);
        std::filesystem::create_directories(Library.TempFolder);
    }
    ~TImportSandbox() { DataFolder = FSavedDataFolder; }
    TImportSandbox(const TImportSandbox&) = delete;
    TImportSandbox& operator=(const TImportSandbox&) = delete;

    std::string DefaultCoverPath() const { return Dir.Path() + "data/" + kCoverFileName; }
    // A file outside the library's folders, for sources of imports.
    std::string Source(const std::string& Name, const std::string& Content) const
    {
        std::filesystem::create_directories(Dir.Path() + "sources");
        const std::string path = Dir.Path() + "sources/" + Name;
        WriteWholeFile(path, Content);
        return path;
    }
    static std::vector<std::string> FilesIn(const std::string& Folder)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(Folder, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Books() const { return FilesIn(Library.Folder); }
    std::vector<std::string> WorkingFiles() const { return FilesIn(Library.TempFolder); }

    TTempDir Dir;
    TLibrary Library;

private:
    std::string FSavedDataFolder;
};
