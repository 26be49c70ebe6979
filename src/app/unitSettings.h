// unitSettings: start-up and exit of the whole system -- the folders, the settings file, the
// display charsets, the interface translations, the voice sets, the catalogue -- and the
// translation of single texts and the file helpers every module uses.
#pragma once

#include "persist/unitDataStreaming.h"
#include "persist/unitLibrary.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

// Folders end with "/".
extern std::string ProgramFolder;
extern std::string DataFolder;
extern std::unique_ptr<TOptionsList> Options;
extern std::unique_ptr<TOptionsList> Encodings;
extern std::unique_ptr<TMultiOptions> Messages;
// A section of Messages, or nullptr.
extern TOptionsList* CurrentMessages;
extern std::unique_ptr<TMultiOptions> VoiceSets;
// A section of VoiceSets, or nullptr.
extern TOptionsList* CurrentVoiceSet;
extern std::unique_ptr<TLibrary> Library;
extern bool DictionaryPresent;
extern const char* const AppVersion;

extern const char* const kConfigFileName;
extern const char* const kEncodingsFileName;
extern const char* const kMessagesFileName;
extern const char* const kVoiceSetFileName;
extern const char* const kCoverFileName;

// Where the folders come from; empty DataDir means the rule of the installation.
struct TStartupOptions {
    std::string ExecutablePath;
    std::string DataDir;
};

// Fixes the folders (seeding a fresh data folder from the shipped files) and loads everything, in
// the order of start-up. Raises EFOpenError naming the file when the settings file or the charset
// list cannot be read.
void LoadSettings(const TStartupOptions& Startup);
// Writes the settings and the voice sets crash-safe, then releases the globals. False (with
// ErrorText) when a file could not be written.
bool SaveSettings(std::string* ErrorText = nullptr);

std::string Translate(const std::string& S);
// "Russian" for a Russian or Ukrainian locale, else "English".
std::string DetectSystemLanguage();

// Raises EFOpenError naming Source / EFCreateError naming Target.
void CopyFileTo(const std::string& Source, const std::string& Target);
// -1 when no file matches.
int64_t FileSizeOf(const std::string& Path);
std::time_t FileDateOf(const std::string& Path);
bool FileExists(const std::string& Path);
bool DirectoryExists(const std::string& Path);
// Creates the folder with all missing parents; false on failure.
bool ForceDirectories(const std::string& Path);
