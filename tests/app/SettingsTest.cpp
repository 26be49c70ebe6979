/*
 * Checks how a start finds its program and data folders, seeds an empty data folder and reads the
 * settings, and how SaveSettings writes them back; the tests at the end cover the file helpers and
 * the opening of documents. LoadSettings publishes its results in globals such as Options, Library
 * and VoiceSets, and SaveSettings leaves these three null. A test therefore reads the globals
 * between the two calls and looks at the files on disk after the save. Environment variables and
 * the code page belong to the whole process, so the fixture records them before each test and puts
 * them back after it.
 */
#include "app/unitSettings.h"
#include "render/unitViewerFuncs.h"
#include "common/unitAnsi.h"
#include "common/unitSafeFile.h"
#include "common/unitStreams.h"
#include "persist/unitDataStreaming.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sstream>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// "Не удалось загрузить библиотеку" in Windows-1251.
const std::string kRussianCannotLoad = "\xCD\xE5 \xF3\xE4\xE0\xEB\xEE\xF1\xFC \xE7\xE0\xE3\xF0\xF3"
                                       "\xE7\xE8\xF2\xFC \xE1\xE8\xE1\xEB\xE8\xEE\xF2\xE5\xEA\xF3";

// SetUp records these variables and TearDown restores them. A test that changes another variable
// must add it here, or the change leaks into the tests that run after it in the same process.
const char* const kEnvironment[] = { "LC_ALL", "LC_MESSAGES", "LANG", "XDG_DATA_HOME", "HOME" };

// Creates the missing parent folders first: the path is cut just after its last slash, so
// "/t/data/config.dat" makes "/t/data/". A path without a slash gives an empty folder name, since
// npos + 1 wraps to 0.
void WriteFileIn(const std::string& Path, const std::string& Content)
{
    ForceDirectories(Path.substr(0, Path.rfind('/') + 1));
    WriteWholeFile(Path, Content);
}

// Reads a saved file into a list of its own, independent of the global Options, which is null once
// SaveSettings has run.
TOptionsList LoadFlat(const std::string& Path)
{
    TOptionsList list;
    list.LoadFromFile(Path);
    return list;
}

// Sets all three variables at once; null removes a variable instead of leaving it as it was.
// Without the removal an LC_ALL inherited from the shell would win over the LANG a test asks for.
void SetLocale(const char* LcAll, const char* LcMessages, const char* Lang)
{
    const std::pair<const char*, const char*> values[]
        = { { "LC_ALL", LcAll }, { "LC_MESSAGES", LcMessages }, { "LANG", Lang } };
    for (const auto& [name, value] : values) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
}

// Fails every write of the files whose names contain Part.
class TFailingWrites : public TSafeFileOps {
public:
    explicit TFailingWrites(std::string Part, int Error)
        : FPart(std::move(Part))
        , FError(Error)
    {
    }
    // The open itself goes through, so the failure comes at the first write, as on a full disk.
    // The name is matched as a substring, so a temporary file whose name contains Part fails as
    // well.
    int Open(const std::string& Path, int Flags, mode_t Mode) override
    {
        const int fd = TSafeFileOps::Open(Path, Flags, Mode);
        // A failed open is not remembered; FFailing keeps the descriptor of the latest matching
        // file.
        if (fd >= 0 && Path.find(FPart) != std::string::npos)
            FFailing = fd;
        return fd;
    }
    ssize_t Write(int Fd, const void* Buffer, size_t Count) override
    {
        // Descriptors of other files pass through, so one file can fail while the rest of the save
        // works. The errno set here is the reason the caller reports.
        if (Fd == FFailing) {
            errno = FError;
            return -1;
        }
        return TSafeFileOps::Write(Fd, Buffer, Count);
    }

private:
    std::string FPart;
    int FError;
    int FFailing = -1;
};

// Installs Ops for the length of a scope and then puts the previous operations back, also when the
// scope is left early. It does not own Ops, which must be declared before the guard so that it is
// destroyed after it.
class TSafeFileOpsGuard {
public:
    explicit TSafeFileOpsGuard(TSafeFileOps* Ops)
        : FPrevious(SetSafeFileOps(Ops))
    {
    }
    ~TSafeFileOpsGuard() { SetSafeFileOps(FPrevious); }

private:
    TSafeFileOps* FPrevious;
};

} // namespace

// Every test starts the program from a program folder of its own (an executable path with data/
// beside it) with a fresh data folder given as --data-dir, on an English locale.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kEnvironment) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty string, so that
            // TearDown can unset it again.
            FSavedEnvironment[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        FSavedCodePage = AnsiCodePage();
        SetLocale(nullptr, nullptr, "en_GB.UTF-8");
        Ship("config.dat", "Font Name=Arial\r\nFont Size=22\r\n");
        Ship("encodings.dat", "Cyrillic (Windows-1251)=Windows-1251\r\n");
        Ship("CoverDef.jpg", "cover bytes");
        Ship("templates/pagehead.tml", "<html>|Font Name|");
        // Catalogue lines for the translation cases: an escaped Russian text, a value that holds
        // "=" itself, and a key with an empty value. The blank line closes the section.
        Ship("messages.dat",
            "[Russian]\r\nCannot load library=" + EncodeValue(kRussianCannotLoad)
                + "\r\na=b=c\r\nEmpty=\r\n\r\n");
    }

    // Runs before the fixture's members are destroyed, so the two temporary folders still exist
    // here; their own destructors remove them.
    void TearDown() override
    {
        for (const auto& [name, value] : FSavedEnvironment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        SetAnsiCodePage(FSavedCodePage);
    }

    // Puts a file into the program folder, as if it came with the program.
    void Ship(const std::string& Name, const std::string& Content)
    {
        WriteFileIn(Program.File("data/" + Name), Content);
    }
    // Puts a file into the user's data folder. A config.dat written this way also turns seeding
    // off, so tests that do it write encodings.dat too.
    void Own(const std::string& Name, const std::string& Content)
    {
        WriteFileIn(Data.File("data/" + Name), Content);
    }
    std::string OwnPath(const std::string& Name) const { return Data.File("data/" + Name); }
    // The executable path only names a place: no file called velmora is created there, since the
    // program folder is worked out from the path.
    TStartupOptions Startup() const { return { Program.File("velmora"), Data.Path() }; }

    // Test framework objects are built anew for each test, so both folders start empty and nothing
    // carries over from one test to the next.
    TTempDir Program;
    TTempDir Data;

private:
    std::map<std::string, std::optional<std::string>> FSavedEnvironment;
    TCodePage FSavedCodePage = TCodePage::cp1252;
};

TEST_F(SettingsTest, FirstStartSeedsTheDataFolderFromTheProgramFolder)
{
    // The folder does not exist yet, so the start has to create it together with data/, MyBooks/
    // and the templates folder.
    const std::string fresh = Data.File("not yet there/");
    LoadSettings({ Program.File("velmora"), fresh });

    EXPECT_EQ(ProgramFolder, Program.Path());
    EXPECT_EQ(DataFolder, fresh);
    for (const char* name :
        { "config.dat", "encodings.dat", "CoverDef.jpg", "templates/pagehead.tml" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadWholeFile(fresh + "data/" + name),
            ReadWholeFile(Program.File(std::string("data/") + name)));
    }
    EXPECT_EQ(Options->GetValue("Font Name"), "Arial");
    EXPECT_EQ(Encodings->GetValue("Cyrillic (Windows-1251)"), "Windows-1251");
    EXPECT_TRUE(DirectoryExists(fresh + "MyBooks/"));
    EXPECT_EQ(Library->Folder, fresh + "MyBooks/");
    EXPECT_EQ(Library->TempFolder, fresh + "temp/");
}

// There is no config.dat of the user's here, so seeding does run; it must then skip the two files
// that exist and still copy the missing config.dat.
TEST_F(SettingsTest, SeedingNeverReplacesAUsersFile)
{
    Own("templates/pagehead.tml", "mine");
    Own("encodings.dat", "Mine=KOI8-R\r\n");
    LoadSettings(Startup());

    EXPECT_EQ(ReadWholeFile(OwnPath("templates/pagehead.tml")), "mine");
    EXPECT_EQ(Encodings->GetValue("Mine"), "KOI8-R");
    EXPECT_EQ(ReadWholeFile(OwnPath("config.dat")), ReadWholeFile(Program.File("data/config.dat")));
}

// The user's config.dat alone decides: once it exists nothing is copied, not even files that are
// missing, such as the cover and the page template.
TEST_F(SettingsTest, ADataFolderWithSettingsIsNotSeeded)
{
    Own("config.dat", "Font Name=Serif\r\n");
    Own("encodings.dat", "Western (Windows-1252)=Windows-1252\r\n");
    LoadSettings(Startup());

    EXPECT_EQ(Options->GetValue("Font Name"), "Serif");
    EXPECT_FALSE(FileExists(OwnPath("CoverDef.jpg")));
    EXPECT_FALSE(FileExists(OwnPath("templates/pagehead.tml")));
}

// With the executable in bin/, the program folder is share/velmora/ next to bin/. The data/ folder
// that SetUp made lies directly under the prefix, and the font name "Installed" instead of "Arial"
// shows that it was not used.
TEST_F(SettingsTest, ProgramFolderIsTheSharedFolderOfAnInstallation)
{
    const std::string share = Program.File("share/velmora/");
    WriteFileIn(share + "data/config.dat", "Font Name=Installed\r\n");
    WriteFileIn(share + "data/encodings.dat", "Unicode=UTF-8\r\n");
    LoadSettings({ Program.File("bin/velmora"), Data.Path() });

    EXPECT_EQ(ProgramFolder, share);
    EXPECT_EQ(Options->GetValue("Font Name"), "Installed");
}

// An empty data folder in the startup options stands for a start without --data-dir.
TEST_F(SettingsTest, WithoutDataDirAWritableProgramFolderWithSettingsIsUsedInPlace)
{
    LoadSettings({ Program.File("velmora"), "" });
    EXPECT_EQ(DataFolder, Program.Path());
    EXPECT_TRUE(DirectoryExists(Program.File("MyBooks/")));
}

TEST_F(SettingsTest, WithoutDataDirOrPortableSettingsTheUserDataFolderIsUsed)
{
    // Points the user's data folder into the test's temporary folder, so the start does not touch
    // the real one of whoever runs the test.
    setenv("XDG_DATA_HOME", Data.File("xdg").c_str(), 1);
    const std::string share = Program.File("share/velmora/");
    WriteFileIn(share + "data/config.dat", "Font Name=Shipped\r\n");
    WriteFileIn(share + "data/encodings.dat", "Unicode=UTF-8\r\n");
    if (geteuid() == 0) {
        // Permissions do not stop root, so the program folder gets no settings to use in place;
        // the start then fails on the user folder's missing settings file.
        ::unlink((share + "data/config.dat").c_str());
        try {
            LoadSettings({ Program.File("bin/velmora"), "" });
            FAIL() << "LoadSettings without a settings file succeeded";
        } catch (const EFOpenError& e) {
            // The path in the message shows which folder was chosen, even though the start did not
            // succeed.
            EXPECT_NE(std::string(e.what()).find(Data.File("xdg/velmora/data/config.dat")),
                std::string::npos)
                << e.what();
        }
        return;
    }
    // Takes the write permission from the shared folder. It is given back right after the start,
    // before the checks, because TTempDir needs it to delete the folder's contents.
    ASSERT_EQ(::chmod(share.c_str(), 0555), 0);
    LoadSettings({ Program.File("bin/velmora"), "" });
    ::chmod(share.c_str(), 0755);
    EXPECT_EQ(DataFolder, Data.File("xdg/velmora/"));
    EXPECT_EQ(Options->GetValue("Font Name"), "Shipped");
}

TEST_F(SettingsTest, AnInstallationUnderAWritablePrefixKeepsTheUsersDataApart)
{
    // A prefix the user owns (~/.local, a test prefix): share/velmora/ is writable and holds the
    // shipped settings, yet it is the program's folder, not a portable data folder.
    setenv("XDG_DATA_HOME", Data.File("xdg").c_str(), 1);
    const std::string share = Program.File("share/velmora/");
    WriteFileIn(share + "data/config.dat", "Font Name=Shipped\r\n");
    WriteFileIn(share + "data/encodings.dat", "Unicode=UTF-8\r\n");
    LoadSettings({ Program.File("bin/velmora"), "" });
    EXPECT_EQ(ProgramFolder, share);
    EXPECT_EQ(DataFolder, Data.File("xdg/velmora/"));
    EXPECT_EQ(Options->GetValue("Font Name"), "Shipped");
    // A books folder here would mean that the start had taken the installation for the data
    // folder.
    EXPECT_FALSE(DirectoryExists(share + "MyBooks/"));
}

// The interface language of a first start, and the system language of every start.
struct TLanguageCase {
    const char* name;
    // Null in this and the next two fields means that the variable is unset.
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    // Expected from DetectSystemLanguage and, on a first start, in both "Current Language" and
    // "System Language".
    const char* language;
};

// LC_ALL is looked at first, then LC_MESSAGES, then LANG. In the last row LC_ALL=en_US beats
// LC_MESSAGES=ru_RU, so the answer is English. Russian and Ukrainian locales give Russian, and the
// others listed here fall back to English.
const TLanguageCase kLanguageCases[] = {
    { "Russian locale", nullptr, nullptr, "ru_RU.UTF-8", "Russian" },
    { "Ukrainian locale", nullptr, nullptr, "uk_UA.UTF-8", "Russian" },
    { "English locale", nullptr, nullptr, "en_US.UTF-8", "English" },
    { "German locale", nullptr, nullptr, "de_DE.UTF-8", "English" },
    { "C locale", nullptr, nullptr, "C", "English" },
    { "no locale at all", nullptr, nullptr, nullptr, "English" },
    { "LC_ALL before LANG", "ru_RU.KOI8-R", nullptr, "en_US.UTF-8", "Russian" },
    { "LC_MESSAGES before LANG", nullptr, "uk_UA", "en_US.UTF-8", "Russian" },
    { "LC_ALL before LC_MESSAGES", "en_US", "ru_RU", nullptr, "English" },
};

TEST_F(SettingsTest, FirstStartTakesTheLanguageOfTheLocaleAndWritesItAtExit)
{
    for (const auto& c : kLanguageCases) {
        SCOPED_TRACE(c.name);
        // Each case needs a data folder without settings: a config.dat saved by the round before
        // would keep its "Current Language" and hide the result of the new locale.
        TTempDir fresh;
        SetLocale(c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(DetectSystemLanguage(), c.language);

        LoadSettings({ Program.File("velmora"), fresh.Path() });
        EXPECT_EQ(Options->GetValue("Current Language"), c.language);
        EXPECT_EQ(Options->GetValue("System Language"), c.language);
        ASSERT_TRUE(SaveSettings());

        const TOptionsList saved = LoadFlat(fresh.File("data/config.dat"));
        EXPECT_EQ(saved.GetValue("Current Language"), c.language);
        EXPECT_EQ(saved.GetValue("System Language"), c.language);
    }
}

TEST_F(SettingsTest, SystemLanguageIsRewrittenAtEveryStartButCurrentLanguageIsKept)
{
    // The locale is English from SetUp, so the two entries must part: the system language is
    // overwritten with English while the user's choice stays Russian.
    Own("config.dat", "System Language=Russian\r\nCurrent Language=Russian\r\n");
    Own("encodings.dat", "");
    LoadSettings(Startup());
    EXPECT_EQ(Options->GetValue("System Language"), "English");
    EXPECT_EQ(Options->GetValue("Current Language"), "Russian");
    // The data folder has no messages.dat and is not seeded, so this text comes from the catalogue
    // in the program folder.
    EXPECT_EQ(Translate("Cannot load library"), kRussianCannotLoad);
}

TEST_F(SettingsTest, VoiceUpgradeAddressFollowsTheSystemLanguage)
{
    // The entry without a suffix is derived at each start from the one for the system language, so
    // the value "stale" must disappear. The Russian address is left out on purpose to see the
    // default filled in.
    Own("config.dat",
        "UpgradeVoiceURL_Eng=https://example.org/eng.html\r\nUpgradeVoiceURL=stale\r\n");
    Own("encodings.dat", "");

    LoadSettings(Startup());
    EXPECT_EQ(Options->GetValue("UpgradeVoiceURL_Eng"), "https://example.org/eng.html");
    EXPECT_EQ(Options->GetValue("UpgradeVoiceURL"), "https://example.org/eng.html");
    const std::string russian = Options->GetValue("UpgradeVoiceURL_Rus");
    EXPECT_EQ(russian.substr(0, 8), "https://");
    EXPECT_EQ(russian.substr(russian.size() - 21), "/ebook/voice_rus.html");
    ASSERT_TRUE(SaveSettings());

    // The second start reads the file just saved. Only the locale has changed, so the derived
    // address must switch from the English to the Russian one.
    SetLocale(nullptr, nullptr, "ru_RU.UTF-8");
    LoadSettings(Startup());
    EXPECT_EQ(Options->GetValue("UpgradeVoiceURL_Rus"), russian);
    EXPECT_EQ(Options->GetValue("UpgradeVoiceURL"), russian);
}

TEST_F(SettingsTest, DefaultVoiceUpgradeAddressesPointToTheTwoVoicePages)
{
    LoadSettings(Startup());
    const std::string english = Options->GetValue("UpgradeVoiceURL_Eng");
    // Stops the test before size() - 21 could wrap around on a short or empty address and make
    // substr throw.
    ASSERT_GT(english.size(), 21u);
    EXPECT_EQ(english.substr(english.size() - 21), "/ebook/voice_eng.html");
    // Both page names have the same length, so cutting 21 characters leaves the common part, which
    // must be equal in the two addresses.
    EXPECT_EQ(english.substr(0, english.size() - 21),
        Options->GetValue("UpgradeVoiceURL_Rus").substr(0, english.size() - 21));
}

// Translations with "Current Language" set to Russian.
struct TTranslateCase {
    const char* name;
    std::string text;
    std::string expected;
};

// The catalogue line "a=b=c" is split at its first "=", giving the key "a" and the value "b=c".
// The text "a=b" can therefore never be a key and comes back unchanged, as does "Empty", whose
// translation is empty.
const TTranslateCase kTranslateCases[] = {
    { "exact text", "Cannot load library", kRussianCannotLoad },
    { "blanks around the text are ignored", "  Cannot load library\t", kRussianCannotLoad },
    { "keys ignore letter case", "cannot LOAD library", kRussianCannotLoad },
    { "a text with \"=\" never matches", "a=b", "a=b" },
    { "the key ends at the first \"=\"", "a", "b=c" },
    { "an empty translation keeps the text", "Empty", "Empty" },
    { "an unknown text stays as it is", "Cannot delete book", "Cannot delete book" },
};

TEST_F(SettingsTest, TranslatesThroughTheSectionOfTheCurrentLanguage)
{
    Own("config.dat", "Current Language=Russian\r\n");
    Own("encodings.dat", "");
    LoadSettings(Startup());
    ASSERT_NE(CurrentMessages, nullptr);
    for (const auto& c : kTranslateCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Translate(c.text), c.expected);
    }
}

TEST_F(SettingsTest, ALanguageWithoutASectionLeavesTextsUntranslated)
{
    // Section names are compared with letter case, unlike the keys inside a section: "russian"
    // does not find [Russian]. "English" has no section either, because the texts in the program
    // are already English.
    for (const char* language : { "Klingon", "English", "russian" }) {
        SCOPED_TRACE(language);
        Own("config.dat", std::string("Current Language=") + language + "\r\n");
        Own("encodings.dat", "");
        LoadSettings(Startup());
        EXPECT_EQ(CurrentMessages, nullptr);
        EXPECT_EQ(Translate("Cannot load library"), "Cannot load library");
    }
}

TEST_F(SettingsTest, TheUsersMessageCatalogueWinsOverTheShippedOne)
{
    Own("config.dat", "Current Language=Russian\r\n");
    Own("encodings.dat", "");
    Own("messages.dat", "[Russian]\r\nCannot load library=mine\r\n\r\n");
    LoadSettings(Startup());
    EXPECT_EQ(Translate("Cannot load library"), "mine");
}

TEST_F(SettingsTest, AVoiceWithoutASectionGetsAnEmptyOneSavedAtExit)
{
    // The user has a config.dat, so this file is not seeded; it is read from the program folder,
    // while the save writes to the data folder.
    Ship("voice_set.dat", "[Voice A]\r\nPitch=5\r\nTemp=120\r\n\r\n");
    Own("config.dat", "Voice Name=Voice B\r\n");
    Own("encodings.dat", "");
    LoadSettings(Startup());

    ASSERT_NE(CurrentVoiceSet, nullptr);
    EXPECT_EQ(CurrentVoiceSet->Name, "Voice B");
    EXPECT_EQ(CurrentVoiceSet->Count(), 0);
    ASSERT_TRUE(SaveSettings());
    // The shipped section is carried over unchanged and the new one follows as a bare header with
    // its blank line. The check below makes sure that the shipped file was not the one written.
    EXPECT_EQ(ReadWholeFile(OwnPath("voice_set.dat")),
        "[Voice A]\r\nPitch=5\r\nTemp=120\r\n\r\n[Voice B]\r\n\r\n");
    EXPECT_EQ(ReadWholeFile(Program.File("data/voice_set.dat")),
        "[Voice A]\r\nPitch=5\r\nTemp=120\r\n\r\n");
}

TEST_F(SettingsTest, TheUsersVoiceSetsAreReadBackAtTheNextStart)
{
    Ship("voice_set.dat", "[Voice A]\r\nPitch=5\r\n\r\n");
    Own("config.dat", "Voice Name=Voice A\r\n");
    Own("encodings.dat", "");
    LoadSettings(Startup());
    ASSERT_NE(CurrentVoiceSet, nullptr);
    // The shipped file keeps Pitch=5, so reading 9 after the second start proves that the user's
    // copy is preferred.
    CurrentVoiceSet->SetInt("Pitch", 9);
    ASSERT_TRUE(SaveSettings());

    LoadSettings(Startup());
    ASSERT_NE(CurrentVoiceSet, nullptr);
    EXPECT_EQ(CurrentVoiceSet->GetInt("Pitch"), 9);
}

TEST_F(SettingsTest, MissingCatalogueAndVoiceSetsDoNotStopTheStart)
{
    ::unlink(Program.File("data/messages.dat").c_str());
    Own("config.dat", "Current Language=Russian\r\nVoice Name=Voice A\r\n");
    Own("encodings.dat", "");
    LoadSettings(Startup());

    EXPECT_EQ(Messages->Count(), 0);
    EXPECT_EQ(CurrentMessages, nullptr);
    EXPECT_EQ(Translate("Cannot load library"), "Cannot load library");
    EXPECT_EQ(VoiceSets->Count(), 0);
    // A voice is named in the settings, yet no section is made for it when there is no
    // voice_set.dat at all; compare the test above where the file exists and only the section is
    // missing.
    EXPECT_EQ(CurrentVoiceSet, nullptr);
    EXPECT_TRUE(SaveSettings());
}

// The start stops with the file-open error naming the file, and nothing is left on disk.
TEST_F(SettingsTest, AnUnreadableSettingsFileOrCharsetListStopsTheStart)
{
    struct TCase {
        const char* name;
        const char* unreadable;
    };
    for (const TCase& c :
        { TCase { "settings file", "config.dat" }, TCase { "charset list", "encodings.dat" } }) {
        SCOPED_TRACE(c.name);
        TTempDir fresh;
        WriteFileIn(fresh.File("data/config.dat"), "Font Name=Arial\r\n");
        WriteFileIn(fresh.File("data/encodings.dat"), "Unicode=UTF-8\r\n");
        // A folder in place of the file cannot be read, whoever runs the test.
        const std::string path = fresh.File(std::string("data/") + c.unreadable);
        ::unlink(path.c_str());
        // The trailing slash makes the last part of the path a folder too, so "data/config.dat"
        // becomes a directory.
        ASSERT_TRUE(ForceDirectories(path + "/"));
        try {
            LoadSettings({ Program.File("velmora"), fresh.Path() });
            ADD_FAILURE() << "LoadSettings succeeded";
        } catch (const EFOpenError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos)
                << e.what();
        }
        // A failed start leaves no half-filled globals behind. The next two checks show that it
        // stops before the books folder is made and before files are copied.
        EXPECT_EQ(Options, nullptr);
        EXPECT_FALSE(DirectoryExists(fresh.File("MyBooks/")));
        EXPECT_FALSE(FileExists(fresh.File("data/CoverDef.jpg")));
    }
}

TEST_F(SettingsTest, NoShippedSettingsStopsTheStartWithoutTouchingTheDataFolder)
{
    ::unlink(Program.File("data/config.dat").c_str());
    const std::string fresh = Data.File("fresh/");
    EXPECT_THROW(LoadSettings({ Program.File("velmora"), fresh }), EFOpenError);
    // The shipped settings must be found before the data folder is created, otherwise an empty
    // folder would remain after the error.
    EXPECT_FALSE(DirectoryExists(fresh));
}

TEST_F(SettingsTest, SavesTheSettingsInTheFlatFormWithEscapedValues)
{
    // The key contains the byte 0xF1 in the place of a Latin "c". It has to be looked up and saved
    // with exactly this byte, so do not retype the name.
    Own("config.dat", "Font Name=Arial\r\nShow_Audio_CD_\xF1ontrols=TRUE\r\n");
    Own("encodings.dat", "");
    LoadSettings(Startup());
    EXPECT_TRUE(Options->GetBool("Show_Audio_CD_\xF1ontrols"));
    Options->SetValue("Filter Author", "100% \xA8\xEB\xEA\xE0");
    ASSERT_TRUE(SaveSettings());

    EXPECT_EQ(Options, nullptr);
    EXPECT_EQ(Library, nullptr);
    const std::string saved = ReadWholeFile(OwnPath("config.dat"));
    // rfind with position 0 tests for a prefix: the user's entries keep their order and their
    // place at the top, and added ones come after them.
    EXPECT_EQ(saved.rfind("Font Name=Arial\r\nShow_Audio_CD_\xF1ontrols=TRUE\r\n", 0), 0u) << saved;
    // A percent sign becomes %25 and each byte above 127 becomes % with two hex digits, so 0xA8
    // turns into %A8. Blanks stay as they are.
    EXPECT_NE(saved.find("\r\nFilter Author=100%25 %A8%EB%EA%E0\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find('['), std::string::npos) << saved;
    EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
}

// A failed save answers false with the file-create message and leaves the old file whole.
TEST_F(SettingsTest, AFailedSaveKeepsTheOldFileAndReportsIt)
{
    struct TCase {
        const char* name;
        const char* failing;
    };
    for (const TCase& c :
        { TCase { "settings", "config.dat" }, TCase { "voice sets", "voice_set.dat" } }) {
        SCOPED_TRACE(c.name);
        // All three files are written again in each round, so both cases start from the same old
        // contents.
        Own("config.dat", "Font Name=Arial\r\n");
        Own("encodings.dat", "");
        Own("voice_set.dat", "[Voice A]\r\nPitch=5\r\n\r\n");
        const std::string failingPath = OwnPath(c.failing);
        const std::string old = ReadWholeFile(failingPath);
        LoadSettings(Startup());
        // Both lists are changed, so a file that was replaced in spite of the error would differ
        // from its old contents.
        Options->SetValue("Font Name", "Serif");
        VoiceSets->Section("Voice B");

        // Created after LoadSettings, so the failure can hit only the save, and before the guard,
        // which holds a pointer to it.
        TFailingWrites ops(c.failing, ENOSPC);
        TSafeFileOpsGuard guard(&ops);
        std::string error;
        EXPECT_FALSE(SaveSettings(&error));
        EXPECT_EQ(error, "Cannot create file \"" + failingPath + "\". " + std::strerror(ENOSPC));
        EXPECT_EQ(ReadWholeFile(failingPath), old);
        // The lists are released after a failed save as well, so the caller cannot simply repeat
        // SaveSettings with them.
        EXPECT_EQ(Options, nullptr);
        EXPECT_EQ(VoiceSets, nullptr);
    }
}

TEST_F(SettingsTest, SavingIntoAReadOnlyFolderAnswersFalse)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    LoadSettings(Startup());
    const std::string old = ReadWholeFile(OwnPath("config.dat"));
    Options->SetValue("Font Name", "Serif");
    // Without write permission no entry can be created or renamed in the folder. The mode is
    // restored below, before the checks, so that TTempDir can empty the folder.
    ASSERT_EQ(::chmod(Data.File("data").c_str(), 0555), 0);
    std::string error;
    EXPECT_FALSE(SaveSettings(&error));
    ::chmod(Data.File("data").c_str(), 0755);
    // Only the start of the message is compared; the system's reason follows it.
    EXPECT_EQ(error.rfind("Cannot create file \"" + OwnPath("config.dat") + "\". ", 0), 0u)
        << error;
    EXPECT_EQ(ReadWholeFile(OwnPath("config.dat")), old);
}

TEST_F(SettingsTest, TheDictionaryIsPresentOnlyWithBothFiles)
{
    struct TCase {
        const char* name;
        bool text;
        bool index;
        bool present;
    };
    const TCase cases[] = {
        { "neither", false, false, false },
        { "text only", true, false, false },
        { "index only", false, true, false },
        { "both", true, true, true },
    };
    // The files are removed at the top of each round because those of the round before would still
    // be there. One byte is enough as content, since only the presence of the files is checked at
    // the start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(Program.File("dict/talmerk7gpl.koi").c_str());
        ::unlink(Program.File("dict/talmerk7gpl.koi.hash").c_str());
        if (c.text)
            WriteFileIn(Program.File("dict/talmerk7gpl.koi"), "x");
        if (c.index)
            WriteFileIn(Program.File("dict/talmerk7gpl.koi.hash"), "x");
        LoadSettings(Startup());
        EXPECT_EQ(DictionaryPresent, c.present);
    }
}

// The shipped data folder of the build tree, as a fresh installation starts with it.
TEST_F(SettingsTest, ShippedFilesGiveTheFirstPageItsLookAndRussianTexts)
{
    SetLocale(nullptr, nullptr, "ru_RU.UTF-8");
    LoadSettings({ std::string(VELMORA_BINARY_DIR) + "/velmora", Data.Path() });

    EXPECT_EQ(Options->GetValue("Font Name"), "Arial");
    EXPECT_EQ(Options->GetInt("Font Size"), 22);
    EXPECT_EQ(Options->GetValue("Background Color"), "C0CBCA");
    for (const char* key :
        { "Normal Font Color", "Title Font Color", "Epigraph Font Color", "Poem Font Color" })
        EXPECT_EQ(Options->GetValue(key), "375060") << key;
    EXPECT_EQ(Options->GetInt("Page Margin"), 10);
    EXPECT_GT(Options->GetInt("Page Width"), 0);
    EXPECT_GT(Options->GetInt("Page Height"), 0);
    EXPECT_GE(Options->GetInt("Scroll Speed"), 0);
    EXPECT_NE(Options->IndexOfName("Show_Audio_CD_\xF1ontrols"), -1);

    // The list maps display names to charset names, so the charsets are searched among the values
    // and may stand under any name.
    for (const char* charset : { "Windows-1251", "Windows-1252", "KOI8-R", "UTF-8" }) {
        bool found = false;
        for (int i = 0; i < Encodings->Count(); ++i)
            found = found || Encodings->GetValueAt(i) == charset;
        EXPECT_TRUE(found) << charset;
    }

    ASSERT_NE(CurrentMessages, nullptr);
    EXPECT_EQ(Translate("Cannot load library"), kRussianCannotLoad);
    // Translate ignores blanks around the text it is given and returns the text itself when the
    // translation is empty, so the shipped catalogue must have neither padded keys nor empty
    // values.
    for (int i = 0; i < CurrentMessages->Count(); ++i) {
        const std::string key = CurrentMessages->Names(i);
        EXPECT_FALSE(key.empty() || key.front() == ' ' || key.back() == ' ') << key;
        EXPECT_FALSE(CurrentMessages->GetValueAt(i).empty()) << key;
    }
    EXPECT_TRUE(FileExists(OwnPath("CoverDef.jpg")));

    // The front page and the library's help page come in Russian, every text line of them.
    for (const char* page : { kFrontPageFileName, "MyBooks.html" }) {
        SCOPED_TRACE(page);
        const std::string translated = TranslatedPageFile(page);
        // The path of the untranslated template as the answer would mean that no Russian page was
        // found.
        EXPECT_NE(translated, TemplatesFolder() + page);
        std::istringstream lines(ReadWholeFile(translated));
        int texts = 0;
        for (std::string line; std::getline(lines, line);) {
            const size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos)
                continue;
            // A view into line without its indent; it stays valid because line does not change
            // until the next round. For "  <p>Text", first is 2 and the view starts with "<p>".
            const std::string_view start = std::string_view(line).substr(first);
            const bool text = start.rfind("<p>", 0) == 0 || start.rfind("<p ", 0) == 0
                || start.rfind("<li>", 0) == 0 || start.rfind("<h1>", 0) == 0;
            // The product's name stays as it is.
            if (!text || line.find(">Velmora<") != std::string::npos)
                continue;
            ++texts;
            // Cyrillic letters in UTF-8 start with 0xD0 or 0xD1.
            EXPECT_NE(line.find_first_of("\xD0\xD1"), std::string::npos) << line;
        }
        // Keeps the loop from passing without having checked anything, for example on an empty
        // page or one whose tags have changed.
        EXPECT_GE(texts, 3);
    }
}

TEST(CopyFileTo, CopiesEveryByteAcrossChunks)
{
    TTempDir dir;
    std::string content;
    // 7 and 256 have no common factor, so the pattern goes through all 256 byte values, zero and
    // line ends included, before it repeats. At 20000 bytes an error in text handling or at a
    // chunk border shows up.
    for (int i = 0; i < 20000; ++i)
        content += static_cast<char>(i * 7 % 256);
    WriteWholeFile(dir.File("source.bin"), content);

    CopyFileTo(dir.File("source.bin"), dir.File("copy.bin"));
    EXPECT_EQ(ReadWholeFile(dir.File("copy.bin")), content);

    ASSERT_TRUE(ForceDirectories(dir.File("folder/")));
    // The target is an existing folder, given without a slash, so the copy goes into it under the
    // source's own name.
    CopyFileTo(dir.File("source.bin"), dir.File("folder"));
    EXPECT_EQ(ReadWholeFile(dir.File("folder/source.bin")), content);
}

TEST(CopyFileTo, RaisesTheErrorOfTheFileThatFails)
{
    TTempDir dir;
    WriteWholeFile(dir.File("source.txt"), "text");
    try {
        CopyFileTo(dir.File("missing.txt"), dir.File("copy.txt"));
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.File("missing.txt")), std::string::npos);
    }
    // The source has to be opened before the target is created, otherwise an empty copy would be
    // left behind.
    EXPECT_FALSE(FileExists(dir.File("copy.txt")));
    try {
        CopyFileTo(dir.File("source.txt"), dir.File("no folder/copy.txt"));
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.File("no folder/copy.txt")), std::string::npos);
    }
}

TEST(CopyFileTo, CopyingAFileOntoItselfKeepsIt)
{
    TTempDir dir;
    WriteWholeFile(dir.File("book.txt"), "keep me");
    // Creating the target would cut the source to zero length before it is read. The next call
    // reaches the same file by way of its folder.
    CopyFileTo(dir.File("book.txt"), dir.File("book.txt"));
    CopyFileTo(dir.File("book.txt"), dir.Path());
    EXPECT_EQ(ReadWholeFile(dir.File("book.txt")), "keep me");
}

TEST(FileHelpers, SizeAndDateOfFilesAndPatterns)
{
    TTempDir dir;
    WriteWholeFile(dir.File("b.txt"), "12345");
    WriteWholeFile(dir.File("a.txt"), "123");
    // The brackets are also pattern characters: read as a pattern, "[1].dat" would match "1.dat"
    // and not this file. An existing file must therefore be found by its literal name.
    WriteWholeFile(dir.File("[1].dat"), "1234567");
    ASSERT_TRUE(ForceDirectories(dir.File("folder.txt/")));

    EXPECT_EQ(FileSizeOf(dir.File("b.txt")), 5);
    EXPECT_EQ(FileSizeOf(dir.File("[1].dat")), 7);
    // A pattern answers for the first matching file by name, here a.txt with 3 bytes, although
    // b.txt was written first. The folder that also ends in .txt has no size of its own, as the
    // check further down shows.
    EXPECT_EQ(FileSizeOf(dir.File("*.txt")), 3);
    EXPECT_EQ(FileSizeOf(dir.File("*.none")), -1);
    EXPECT_EQ(FileSizeOf(dir.File("folder.txt")), -1);
    EXPECT_EQ(FileSizeOf(dir.File("missing")), -1);

    // The access time comes first and the modification time second; the two differ so that the
    // check can tell which one is returned.
    utimbuf times { 1000000000, 1234567890 };
    ASSERT_EQ(::utime(dir.File("a.txt").c_str(), &times), 0);
    EXPECT_EQ(FileDateOf(dir.File("a.txt")), 1234567890);
    EXPECT_EQ(FileDateOf(dir.File("missing")), -1);
}

TEST(FileHelpers, AttributesOfFilesAndFolders)
{
    TTempDir dir;
    WriteWholeFile(dir.File("plain"), "x");
    WriteWholeFile(dir.File(".hidden"), "x");
    WriteWholeFile(dir.File("locked"), "x");
    ASSERT_EQ(::chmod(dir.File("locked").c_str(), 0444), 0);
    ASSERT_TRUE(ForceDirectories(dir.File("folder/")));

    struct TCase {
        const char* name;
        int attributes;
        bool expected;
    };
    // All the requested bits must be present, so read-only together with hidden fails for
    // "locked". A request for 0 asks for nothing and holds even for a missing file.
    const TCase cases[] = {
        { "plain", 0, true },
        { "plain", kAttrReadOnly, false },
        { "plain", kAttrDirectory, false },
        { "plain", kAttrHidden, false },
        { ".hidden", kAttrHidden, true },
        { "locked", kAttrReadOnly, true },
        { "locked", kAttrReadOnly | kAttrHidden, false },
        { "folder", kAttrDirectory, true },
        { "folder/", kAttrDirectory, true },
        { "missing", 0, true },
        { "missing", kAttrReadOnly, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.attributes));
        EXPECT_EQ(HasAttr(dir.File(c.name), c.attributes), c.expected);
    }
    EXPECT_TRUE(FileExists(dir.File("plain")));
    EXPECT_FALSE(FileExists(dir.File("folder")));
    EXPECT_TRUE(DirectoryExists(dir.File("folder")));
    EXPECT_FALSE(DirectoryExists(dir.File("plain")));
}

TEST(FileHelpers, ForceDirectoriesCreatesEveryMissingParent)
{
    TTempDir dir;
    EXPECT_TRUE(ForceDirectories(dir.File("a/b/c/")));
    EXPECT_TRUE(DirectoryExists(dir.File("a/b/c/")));
    // A folder that already exists counts as success, with or without the slash at the end.
    EXPECT_TRUE(ForceDirectories(dir.File("a/b")));
    WriteWholeFile(dir.File("file"), "x");
    // A plain file in the middle of the path cannot become a folder, so the answer is false.
    EXPECT_FALSE(ForceDirectories(dir.File("file/sub/")));
}

TEST(OpenDocument, GoesToTheHandlerOfTheWindowedProgram)
{
    // Without a handler nothing is opened and the answer is false.
    EXPECT_FALSE(OpenDocument("https://velmora.example/"));
    std::string opened;
    SetOpenDocumentHandler([&](const std::string& Path, const std::string& Parameters,
                               const std::string& Folder, int ShowCommand) {
        opened = Path + "|" + Parameters + "|" + Folder + "|" + std::to_string(ShowCommand);
        return true;
    });
    EXPECT_TRUE(OpenDocument("/tmp/setup.run"));
    // The arguments left out arrive as empty strings, which puts the three bars side by side, and
    // the show command defaults to kShowNormal.
    EXPECT_EQ(opened, "/tmp/setup.run|||" + std::to_string(kShowNormal));
    // The handler refers to the local variable opened, so it must be removed before the test ends;
    // a later call would otherwise write to a string that is gone.
    SetOpenDocumentHandler(nullptr);
    EXPECT_FALSE(OpenDocument("/tmp/setup.run"));
}
