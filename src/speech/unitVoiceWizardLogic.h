// unitVoiceWizardLogic: what the voice setup wizard computes, without a window -- the check list's
// entries from the catalogue, the sizes in the user's number format, the totals, the list of
// files to download, the overwrite question, and the count of the voices the engine lists.
#pragma once

#include "speech/unitVoicePackages.h"

#include <string>
#include <vector>

// The catalogue files of the program folder's data/.
constexpr const char* kVoiceDescriptionRussian = "voice_upd_r.dat";
constexpr const char* kVoiceDescriptionEnglish = "voice_upd_e.dat";
constexpr const char* kVoiceNamesFile = "voice_name.dat";
constexpr const char* kVoiceSizesFile = "voice_size.dat";
constexpr const char* kVoiceUrlsFile = "voice_url.dat";
// Package file name = the SHA-256 it must have to be installed.
constexpr const char* kVoiceDigestsFile = "voice_sha256.dat";
// The speech engine's own data, offered first when the engine cannot start.
constexpr const char* kEngineDataPackage = "espeak-ng-data.zip";

// A package the wizard may fetch: a bare file name ending in ".zip" (so never a program).
bool IsVoicePackageFileName(const std::string& FileName);

// The description file for the interface language ("Russian" or another).
std::string VoiceDescriptionFile(const std::string& CurrentLanguage);

// The size of a package in megabytes as the catalogue gives it, -1 when it has none. The size is
// read with the user's decimal separator, else with "." (the program's own, in which the shipped
// catalogue is written).
double VoicePackageSize(const TVoiceList& Sizes, const std::string& Package, char DecimalSeparator);

// "12,50 Mb": two decimals with DecimalSeparator ("Mb" translated).
std::string VoiceSizeText(double Megabytes, char DecimalSeparator);

struct TVoiceEntry {
    // What the check list shows.
    std::string Text;
    // Empty for a heading line.
    std::string Package;
    // -1 when the catalogue gives none; the entry is then disabled.
    double Size = -1;
    bool Enabled = false;
};

// One entry per line of voice_name.dat, in its order: name and size as
// Format("%-35s ( %5.2f Mb )") (the "Mb" translated) when the package has a size above 0, else the
// name alone, disabled.
std::vector<TVoiceEntry> BuildVoiceEntries(
    const TVoiceList& Names, const TVoiceList& Sizes, char DecimalSeparator);

// The sum of the sizes of the checked entries (Checked runs beside Entries); sizes that do not
// read add nothing.
double SelectedVoiceSize(const std::vector<TVoiceEntry>& Entries, const std::vector<bool>& Checked);

// The package file names to download, in list order: the engine's data first when the speech
// system is not present and the catalogue has an address for it, then each checked entry's package
// (a package of two checked entries comes twice).
std::vector<std::string> BuildDownloadList(const std::vector<TVoiceEntry>& Entries,
    const std::vector<bool>& Checked, bool SpeechSystemPresent, const TVoiceList& Urls);

// The sum of the catalogue sizes of the files of a download list.
double DownloadListSize(
    const std::vector<std::string>& Files, const TVoiceList& Sizes, char DecimalSeparator);

// "File "N" already downloaded.\r\nOverwrite it?", translated piece by piece.
std::string OverwriteVoiceQuestion(const std::string& FileName);

// The names of the voices a package installed into VoiceFolder (its voice files as they stand
// there), in the package's order.
std::vector<std::string> InstalledVoiceNames(
    const std::string& Package, const std::string& VoiceFolder);

// The voices the engine lists -- the library's and those of OwnFolder (the data folder's voice
// folder when empty) -- whose name starts with Prefix, without regard to case; 0 when the engine
// cannot start.
int CountInstalledVoices(const std::string& Prefix, const std::string& OwnFolder = {});
