/*
 * Finds the program and data folders, loads the settings and related lists into global objects,
 * and writes settings and voice sets back at the end. LoadSettings must run first: it fixes
 * ProgramFolder, derives DataFolder from it, seeds a new data folder, then fills the globals and
 * the library. SaveSettings writes and then releases those globals, so pointers and references
 * into them end there. Translation and file helpers used along the way complete the unit;
 * Translate and Settings also work while nothing is loaded.
 */
#include "app/unitSettings.h"

#include "common/unitAnsi.h"
#include "common/unitSafeFile.h"
#include "common/unitStreams.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Both folders end in a slash once loaded, so paths are made by plain joining.
std::string ProgramFolder;
std::string DataFolder;
std::unique_ptr<TOptionsList> Options;
std::unique_ptr<TOptionsList> Encodings;
std::unique_ptr<TMultiOptions> Messages;
// Points into Messages and owns nothing; null means that texts stay untranslated.
TOptionsList* CurrentMessages = nullptr;
std::unique_ptr<TMultiOptions> VoiceSets;
// Points into VoiceSets and owns nothing; null when no voice is chosen.
TOptionsList* CurrentVoiceSet = nullptr;
std::unique_ptr<TLibrary> Library;
bool DictionaryPresent = false;
const char* const AppVersion = "4.6";

const char* const kConfigFileName = "config.dat";
const char* const kEncodingsFileName = "encodings.dat";
const char* const kMessagesFileName = "messages.dat";
const char* const kVoiceSetFileName = "voice_set.dat";
const char* const kCoverFileName = "CoverDef.jpg";
const char* const kDictionaryFileName = "talmerk7gpl.koi";
const char* const kDictionaryIndexFileName = "talmerk7gpl.koi.hash";

namespace {

const char* const kDefaultUpgradeVoiceUrlRus = "https://velmora.example/ebook/voice_rus.html";
const char* const kDefaultUpgradeVoiceUrlEng = "https://velmora.example/ebook/voice_eng.html";
constexpr size_t kCopyChunkSize = 8192;

TOpenDocumentHandler GOpenDocumentHandler;

std::string WithSlash(std::string Folder)
{
    if (Folder.empty() || Folder.back() != '/')
        Folder += '/';
    return Folder;
}

std::string WithoutSlash(std::string Path)
{
    // The size check keeps the root folder "/" from becoming empty.
    while (Path.size() > 1 && Path.back() == '/')
        Path.pop_back();
    return Path;
}

std::string FileNameOf(const std::string& Path)
{
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string Trim(const std::string& S)
{
    // Spaces and control characters are cut. The casts to unsigned matter: Cyrillic letters in a
    // one-byte code page are above 127, would be negative as signed char, and would be trimmed
    // away as if they were blanks.
    size_t first = 0;
    size_t last = S.size();
    while (first < last && static_cast<unsigned char>(S[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(S[last - 1]) <= ' ')
        --last;
    return S.substr(first, last - first);
}

std::string ErrnoText(int Error) { return Error != 0 ? std::strerror(Error) : "Unknown error"; }

bool IsCyrillicLocale(const std::string& Name)
{
    // Compares the start of the name, so "ru_RU.UTF-8" and plain "uk" both match.
    return Name.rfind("ru", 0) == 0 || Name.rfind("uk", 0) == 0;
}

std::string RunningExecutable()
{
    char buffer[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure gives an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string AbsoluteFolder(const std::string& Folder)
{
    // Makes the folder independent of later changes of the working directory and removes "." and
    // ".." parts by text alone, without resolving links.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(Folder, ec);
    return WithSlash(ec ? Folder : absolute.lexically_normal().string());
}

// Whether the program folder is the executable's own (data/ beside the program).
bool GProgramBesideData = false;

// The build tree and an unpacked archive keep data/ beside the program; an installation keeps it
// in <prefix>/share/velmora/ beside <prefix>/bin/.
std::string FindProgramFolder(const std::string& Executable)
{
    const std::string exe = Executable.empty() ? RunningExecutable() : Executable;
    const size_t slash = exe.rfind('/');
    const std::string exeFolder
        = AbsoluteFolder(slash == std::string::npos ? "." : exe.substr(0, slash + 1));
    // ChooseDataFolder reads this flag, so this function must run before it.
    GProgramBesideData = DirectoryExists(exeFolder + "data/");
    if (GProgramBesideData)
        return exeFolder;
    // For /usr/bin/velmora the executable's folder is /usr/bin/, and /usr/bin/../share/velmora
    // normalizes to /usr/share/velmora/.
    return WithSlash((std::filesystem::path(exeFolder) / ".." / "share" / "velmora")
                         .lexically_normal()
                         .string());
}

std::string UserDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG convention calls for absolute paths; a relative value is ignored and the home folder
    // is used.
    if (xdg && xdg[0] == '/')
        return WithSlash(xdg) + "velmora/";
    const char* home = std::getenv("HOME");
    // Without HOME the account database is asked, and the current folder is the last resort.
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : ".";
    }
    return AbsoluteFolder(WithSlash(home) + ".local/share/velmora/");
}

std::string ChooseDataFolder(const TStartupOptions& Startup)
{
    // A folder named at startup wins over all else, even over a writable program folder with data
    // beside it.
    if (!Startup.DataDir.empty())
        return AbsoluteFolder(Startup.DataDir);
    // Only a folder that holds the program itself is used in place (a build tree, an unpacked
    // archive); an installation keeps the user's data apart, even under a prefix the user owns.
    if (GProgramBesideData && ::access(ProgramFolder.c_str(), W_OK) == 0
        && FileExists(ProgramFolder + "data/" + kConfigFileName))
        return ProgramFolder;
    return UserDataFolder();
}

bool PathExists(const std::string& Path)
{
    // True for a folder as well as a file, unlike FileExists. The callers use it to leave alone
    // whatever already occupies a path.
    struct stat st { };
    return ::stat(Path.c_str(), &st) == 0;
}

void CopyIfMissing(const std::string& Source, const std::string& Target)
{
    if (FileExists(Source) && !PathExists(Target))
        CopyFileTo(Source, Target);
}

void CopyTreeIfMissing(const std::string& SourceFolder, const std::string& TargetFolder)
{
    if (!DirectoryExists(SourceFolder))
        return;
    namespace fs = std::filesystem;
    std::error_code ec;
    // The walk reaches a folder before its contents, so each target folder is made before files
    // are copied into it. An error while walking ends the loop quietly, leaving the rest uncopied;
    // failures inside CopyFileTo still throw.
    for (fs::recursive_directory_iterator it(SourceFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // The path below the source is kept: "templates/a/b.txt" under "templates/" gives
        // "a/b.txt", which is appended to the target.
        const std::string relative = fs::relative(it->path(), SourceFolder, ec).string();
        if (ec)
            break;
        if (it->is_directory(ec))
            ForceDirectories(TargetFolder + relative + "/");
        else if (it->is_regular_file(ec))
            CopyIfMissing(it->path().string(), TargetFolder + relative);
    }
}

// Fills a fresh data folder with the shipped settings, charset list, default cover and
// templates; a user's file is never replaced. The settings file comes last, so that a start cut
// short here seeds again the next time.
void SeedDataFolder(const std::string& Folder)
{
    const std::string shipped = ProgramFolder + "data/";
    // Nothing to seed from: loading the settings then names the missing file.
    if (!FileExists(shipped + kConfigFileName))
        return;
    const std::string target = Folder + "data/";
    if (!ForceDirectories(target + "templates/"))
        throw EFCreateError(
            "Cannot create folder \"" + target + "templates/\". " + ErrnoText(errno));
    CopyIfMissing(shipped + kEncodingsFileName, target + kEncodingsFileName);
    CopyIfMissing(shipped + kCoverFileName, target + kCoverFileName);
    CopyTreeIfMissing(shipped + "templates/", target + "templates/");
    const std::string config = target + kConfigFileName;
    // Cleared so that a failure that sets no errno reads "Unknown error" instead of repeating the
    // reason of an earlier call.
    errno = 0;
    if (!SafeWriteFile(config, ReadFileBytes(shipped + kConfigFileName)))
        throw EFCreateError("Cannot create file \"" + config + "\". " + ErrnoText(errno));
}

// Files shipped in the program folder that the user may also keep: the user's copy wins.
std::string UserCopyOrShipped(const char* FileName)
{
    const std::string own = DataFolder + "data/" + FileName;
    return FileExists(own) ? own : ProgramFolder + "data/" + FileName;
}

void ReleaseGlobals()
{
    // The two Current pointers are cleared before the lists they point into are freed. Safe to
    // call when nothing is loaded, since reset on an empty pointer does nothing.
    Library.reset();
    CurrentMessages = nullptr;
    CurrentVoiceSet = nullptr;
    Options.reset();
    Encodings.reset();
    Messages.reset();
    VoiceSets.reset();
    DictionaryPresent = false;
}

bool SaveWholeFile(const std::string& Path, const std::string& Content, std::string& Error)
{
    errno = 0;
    if (SafeWriteFile(Path, Content))
        return true;
    Error = "Cannot create file \"" + Path + "\". " + ErrnoText(errno);
    return false;
}

} // namespace

void LoadSettings(const TStartupOptions& Startup)
{
    SetAnsiCodePage(CodePageOfLocale());
    // Settings, templates and colour values are written with "." whatever the locale says.
    std::setlocale(LC_NUMERIC, "C");
    // Lets settings be loaded a second time; everything from the earlier load is dropped, so no
    // pointer into it may be kept.
    ReleaseGlobals();

    // The order is fixed: the choice of data folder needs ProgramFolder and the flag set while
    // finding it.
    ProgramFolder = FindProgramFolder(Startup.ExecutablePath);
    DataFolder = ChooseDataFolder(Startup);
    // Whatever stands at the settings path is the user's, even when it cannot be read.
    if (DataFolder != ProgramFolder && !PathExists(DataFolder + "data/" + kConfigFileName))
        SeedDataFolder(DataFolder);

    Options = std::make_unique<TOptionsList>();
    Encodings = std::make_unique<TOptionsList>();
    Messages = std::make_unique<TMultiOptions>();
    // Settings and encodings are required. If either fails to load, the globals are released and
    // the exception goes on to the caller, so no half-loaded state remains. Messages and voices
    // below are optional, and a failure there just leaves them empty.
    try {
        Options->LoadFromFile(DataFolder + "data/" + kConfigFileName);
        // Detected anew at each start, replacing the saved value, whereas "Current Language" is
        // filled in only when empty and so keeps the user's choice.
        Options->SetValue("System Language", DetectSystemLanguage());
        if (Options->GetValue("UpgradeVoiceURL_Rus").empty())
            Options->SetValue("UpgradeVoiceURL_Rus", kDefaultUpgradeVoiceUrlRus);
        if (Options->GetValue("UpgradeVoiceURL_Eng").empty())
            Options->SetValue("UpgradeVoiceURL_Eng", kDefaultUpgradeVoiceUrlEng);
        // Derived from the system language and not from the interface language: a Russian system
        // gets the "_Rus" address even with an English interface. It must follow the defaults
        // above, or it could copy an empty value.
        Options->SetValue("UpgradeVoiceURL",
            Options->GetValue(Options->GetValue("System Language") == "Russian"
                    ? "UpgradeVoiceURL_Rus"
                    : "UpgradeVoiceURL_Eng"));
        if (Options->GetValue("Current Language").empty())
            Options->SetValue("Current Language", DetectSystemLanguage());
        Encodings->LoadFromFile(DataFolder + "data/" + kEncodingsFileName);
    } catch (...) {
        ReleaseGlobals();
        throw;
    }

    const std::string messagesPath = UserCopyOrShipped(kMessagesFileName);
    if (FileExists(messagesPath)) {
        try {
            Messages->LoadFromFile(messagesPath);
            // Needs "Current Language", which the settings step has filled in by now.
            CurrentMessages = Messages->FindSection(Options->GetValue("Current Language"));
        } catch (const std::exception&) {
            // Clearing drops whatever was read before the error, and the pointer is nulled so that
            // it cannot refer to a removed section.
            Messages->Clear();
            CurrentMessages = nullptr;
        }
    }

    VoiceSets = std::make_unique<TMultiOptions>();
    const std::string voicesPath = UserCopyOrShipped(kVoiceSetFileName);
    if (FileExists(voicesPath)) {
        try {
            VoiceSets->LoadFromFile(voicesPath);
            const std::string voice = Options->GetValue("Voice Name");
            CurrentVoiceSet = voice.empty() ? nullptr : VoiceSets->Section(voice);
        } catch (const std::exception&) {
            VoiceSets->Clear();
            CurrentVoiceSet = nullptr;
        }
    }

    Library = std::make_unique<TLibrary>();
    // Both folders must be set before Refresh.
    Library->Folder = DataFolder + "MyBooks/";
    Library->TempFolder = DataFolder + "temp/";
    Library->Refresh();

    // The index is of no use without the text and the other way round, so both files must exist.
    // They are looked for in the program folder alone.
    DictionaryPresent = FileExists(ProgramFolder + "dict/" + kDictionaryIndexFileName)
        && FileExists(ProgramFolder + "dict/" + kDictionaryFileName);
}

bool SaveSettings(std::string* ErrorText)
{
    // Both files are tried even if the first fails, and the first error is the one reported. The
    // globals are released either way, so a failed save cannot be repeated: a second call finds
    // nothing to write and returns true. ErrorText is left untouched on success.
    std::string error;
    bool saved = true;
    if (Options)
        saved = SaveWholeFile(DataFolder + "data/" + kConfigFileName, Options->Text(), error);
    if (VoiceSets) {
        std::string voiceError;
        if (!SaveWholeFile(
                DataFolder + "data/" + kVoiceSetFileName, VoiceSets->SaveToText(), voiceError)) {
            if (saved)
                error = voiceError;
            saved = false;
        }
    }
    ReleaseGlobals();
    if (!saved && ErrorText)
        *ErrorText = error;
    return saved;
}

std::string Translate(const std::string& S)
{
    if (!CurrentMessages)
        return S;
    // The lookup ignores blanks around the text, but without a translation the text is returned
    // with its blanks. " Open " is looked up as "Open" and comes back as " Open " when not found.
    const std::string translated = CurrentMessages->GetValue(Trim(S));
    return translated.empty() ? S : translated;
}

TCodePage MessagesCodePage()
{
    const std::string language = Options ? Options->GetValue("Current Language") : std::string();
    // These translations are decoded as cp1251 whatever the system's code page is; other languages
    // use the system's.
    if (language == "Russian" || language == "Ukrainian")
        return TCodePage::cp1251;
    return AnsiCodePage();
}

std::string TranslateUtf8(const std::string& S)
{
    if (!CurrentMessages)
        return S;
    // The table is searched in the ANSI code page, so the text is converted for the lookup and the
    // result converted back.
    const std::string key = FromUtf8(S, AnsiCodePage());
    const std::string value = Translate(key);
    // An unchanged value means that nothing was translated. The original is returned then, since
    // characters without a place in the code page may not survive the conversion there and back.
    return value == key ? S : ToUtf8(value, MessagesCodePage());
}

std::string DetectSystemLanguage()
{
    // The first variable that is not empty decides, in the usual POSIX order. With LC_ALL=C and
    // LANG=ru_RU.UTF-8 the answer is English, and LANG is not looked at.
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return IsCyrillicLocale(value) ? "Russian" : "English";
    }
    return "English";
}

void CopyFileTo(const std::string& Source, const std::string& Target)
{
    // A folder as target receives the file under its own name: "/a/x.jpg" copied to "/b" becomes
    // "/b/x.jpg".
    const std::string target
        = DirectoryExists(Target) ? WithSlash(Target) + FileNameOf(Source) : Target;
    TFileStream source(Source, TFileStream::fmOpenRead);
    // Creating the target would empty the source before a single byte was read.
    struct stat from {
    }, to {};
    // Equal device and inode numbers mean one file, even when reached through a link or another
    // spelling. A target that does not exist fails stat, and the copy goes ahead.
    if (::fstat(source.Handle(), &from) == 0 && ::stat(target.c_str(), &to) == 0
        && from.st_dev == to.st_dev && from.st_ino == to.st_ino)
        return;
    TFileStream copy(target, TFileStream::fmCreate);
    char buffer[kCopyChunkSize];
    for (;;) {
        // Reads may be short, so exactly the n bytes received are written; zero or less ends the
        // copy.
        const int64_t n = source.Read(buffer, static_cast<int64_t>(sizeof buffer));
        if (n <= 0)
            break;
        copy.WriteBuffer(buffer, n);
    }
}

int64_t FileSizeOf(const std::string& Path)
{
    // The literal name is tried before any pattern, so an existing "a[1].txt" is measured itself
    // and not read as a pattern for "a1.txt".
    struct stat st { };
    if (::stat(Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return static_cast<int64_t>(st.st_size);
    int64_t size = -1;
    glob_t matches {};
    // Otherwise Path is taken as a pattern, and the first match that is not a folder gives the
    // size. The result is -1 when there is none, which differs from 0 for an empty file.
    if (::glob(Path.c_str(), 0, nullptr, &matches) == 0) {
        for (size_t i = 0; i < matches.gl_pathc && size < 0; ++i)
            if (::stat(matches.gl_pathv[i], &st) == 0 && !S_ISDIR(st.st_mode))
                size = static_cast<int64_t>(st.st_size);
    }
    ::globfree(&matches);
    return size;
}

std::time_t FileDateOf(const std::string& Path)
{
    struct stat st { };
    // The time of last change, or -1 when the path cannot be examined. Links are followed.
    return ::stat(Path.c_str(), &st) == 0 ? st.st_mtime : static_cast<std::time_t>(-1);
}

bool FileExists(const std::string& Path)
{
    struct stat st { };
    // Anything that is not a folder counts, devices and pipes included. A link whose target is
    // missing does not exist here.
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& Path)
{
    struct stat st { };
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& Path)
{
    if (Path.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(WithoutSlash(Path), ec);
    // Success is judged by the folder being there afterwards, so one that already existed counts,
    // and the error code is not consulted.
    return DirectoryExists(Path);
}

bool HasAttr(const std::string& Path, int Attributes)
{
    int has = 0;
    struct stat st { };
    if (::stat(Path.c_str(), &st) == 0) {
        // Read-only means that nobody has a write bit: mode 0444 qualifies, 0644 does not. It says
        // nothing about whether the current user may write.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            has |= kAttrReadOnly;
        if (S_ISDIR(st.st_mode))
            has |= kAttrDirectory;
        const std::string name = FileNameOf(WithoutSlash(Path));
        // A leading dot hides a name, except for "." and "..", which are folder references.
        if (name.size() > 1 && name[0] == '.' && name != "..")
            has |= kAttrHidden;
    }
    // All the requested attributes must be present, not just one of them. A path that cannot be
    // examined has none, so it matches only a request for zero.
    return (has & Attributes) == Attributes;
}

void SetOpenDocumentHandler(TOpenDocumentHandler Handler)
{
    GOpenDocumentHandler = std::move(Handler);
}

bool OpenDocument(const std::string& Path, const std::string& Parameters, const std::string& Folder,
    int ShowCommand)
{
    // Returns false when no handler is installed, without calling anything.
    return GOpenDocumentHandler && GOpenDocumentHandler(Path, Parameters, Folder, ShowCommand);
}

const TOptionsList& Settings()
{
    // An empty list stands in while no settings are loaded, so callers need no null check. A
    // reference to the real list ends when the settings are saved or reloaded.
    static const TOptionsList kEmpty;
    return Options ? *Options : kEmpty;
}
