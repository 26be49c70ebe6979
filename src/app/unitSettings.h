// unitSettings: start-up and exit of the whole system -- the folders, the settings file, the
// display charsets, the interface translations, the voice sets, the catalogue -- and the
// translation of single texts and the file helpers every module uses.
#pragma once

#include "common/unitAnsi.h"
#include "persist/unitDataStreaming.h"
#include "persist/unitLibrary.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

// Folders end with "/".
extern std::string ProgramFolder;
extern std::string DataFolder;
extern std::unique_ptr<TOptionsList> Options;
// The settings to read: Options, or an empty list while there are none (before start-up, in
// tests), so a reader gets its default.
const TOptionsList& Settings();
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
extern const char* const kDictionaryFileName;
extern const char* const kDictionaryIndexFileName;

// Where the folders come from; empty DataDir means the rule of the installation.
struct TStartupOptions {
    std::string ExecutablePath;
    std::string DataDir;
};

// Fixes the folders (seeding a data folder without a settings file from the shipped files) and
// loads everything, in the order of start-up; the user's own message catalogue and voice sets win
// over the shipped ones. Raises EFOpenError naming the file when the settings file or the charset
// list cannot be read, EFCreateError when a fresh data folder cannot be filled.
void LoadSettings(const TStartupOptions& Startup);
// Writes the settings and the voice sets crash-safe, then releases the globals. False (with
// ErrorText) when a file could not be written.
bool SaveSettings(std::string* ErrorText = nullptr);

// The current language's translation of S without its surrounding blanks; S when there is none.
std::string Translate(const std::string& S);
// The code page of the current language's translations: Windows-1251 for Russian and Ukrainian,
// else the ANSI code page.
TCodePage MessagesCodePage();
// The translation of S (an English text in UTF-8, as pages and windows hold it) in UTF-8.
std::string TranslateUtf8(const std::string& S);
// "Russian" for a Russian or Ukrainian locale, else "English".
std::string DetectSystemLanguage();

// Raises EFOpenError naming Source / EFCreateError naming Target. When Target is an existing
// folder the copy gets Source's file name inside it. Copying a file onto itself does nothing.
void CopyFileTo(const std::string& Source, const std::string& Target);
// Size of Path, or of the first file (in name order) matching it as a shell pattern; -1 when no
// file matches.
int64_t FileSizeOf(const std::string& Path);
// Modification time; -1 when the file does not exist.
std::time_t FileDateOf(const std::string& Path);
// True for an existing file that is not a folder.
bool FileExists(const std::string& Path);
bool DirectoryExists(const std::string& Path);
// Creates the folder with all missing parents; false on failure.
bool ForceDirectories(const std::string& Path);

// Attribute bits of HasAttr. Read-only: nobody has write permission; hidden: the name starts
// with ".".
constexpr int kAttrReadOnly = 0x01;
constexpr int kAttrHidden = 0x02;
constexpr int kAttrDirectory = 0x10;
// True when the file has every bit of Attributes; a missing file has none.
bool HasAttr(const std::string& Path, int Attributes);

// Opening a document or web address with the desktop's associated program is a matter of the
// windowed program, which installs the handler; without one OpenDocument answers false.
using TOpenDocumentHandler = std::function<bool(const std::string& Path,
    const std::string& Parameters, const std::string& Folder, int ShowCommand)>;
void SetOpenDocumentHandler(TOpenDocumentHandler Handler);
constexpr int kShowNormal = 1;
bool OpenDocument(const std::string& Path, const std::string& Parameters = "",
    const std::string& Folder = "", int ShowCommand = kShowNormal);
