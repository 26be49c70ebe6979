// The crash proof of every save: stopped after each single file operation, as a killed process
// (what was done stays) and as a power loss (what was not fsynced is gone), the file reads back as
// the whole old one or the whole new one, never anything else.
#include "BookTestSupport.h"
#include "CrashModel.h"
#include "TestSupport.h"

#include "common/unitSafeFile.h"
#include "persist/unitBookObject.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

using TContent = std::optional<std::string>;

// A missing file gives nullopt, which differs from an empty file and equals the old state of a
// scenario that starts with none.
TContent ContentOf(const std::string& Path)
{
    if (!std::filesystem::exists(Path))
        return std::nullopt;
    return ReadWholeFile(Path);
}

// Save takes no path, so the name has to be set on the book first.
bool SaveBook(TBookObject& Book, const std::string& Path)
{
    Book.FileName = Path;
    return Book.Save();
}

// Makes the file as it stands before the save; false when there is none.
using TMakeOld = std::function<bool(const std::string& Path)>;
using TSave = std::function<bool(const std::string& Path)>;

// One kind of save with the file it starts from. Both functions must produce the same bytes on
// every run, because each stop rebuilds the scenario and compares it with the results of the first
// run.
struct TScenario {
    const char* Name;
    TMakeOld MakeOld;
    TSave Save;
};

// The false answer keeps the test from calling Track, so the old content stays nullopt.
bool NoFile(const std::string&) { return false; }

bool SmallBookFile(const std::string& Path)
{
    TBookObject book;
    FillSmallBook(book);
    return SaveBook(book, Path);
}

// The 300 bookmarks lengthen the info text, so that a save which clears them has something to
// shrink.
bool BookWithBookmarks(const std::string& Path)
{
    TBookObject book;
    FillSmallBook(book);
    for (int i = 1; i <= 300; ++i)
        book.Info.Section("User Bookmarks")->SetValue(std::to_string(i), "A bookmarked paragraph");
    return SaveBook(book, Path);
}

// Only the font size varies. The values 22 and 24 give texts of equal length that still differ in
// content.
TOptionsList Settings(int FontSize)
{
    TOptionsList list;
    list.SetInt("Font Size", FontSize);
    list.SetValue("Font Name", "Times New Roman");
    list.SetValue("SelectedBook", "/home/reader/MyBooks/Shakespeare.delf");
    return list;
}

bool SettingsFile(const std::string& Path) { return SafeWriteFile(Path, Settings(22).Text()); }

// Runs Save with the stand-in in place.
bool Watched(TCrashModelOps& Ops, const TSave& Save, const std::string& Path)
{
    // Set only around the save, so the file operations of MakeOld are neither counted nor stopped.
    SetSafeFileOps(&Ops);
    const bool saved = Save(Path);
    SetSafeFileOps(nullptr);
    // A stopped save cannot close its own descriptors, as its Close calls are refused too. Without
    // this, the many stopped runs would pile up open files.
    Ops.CloseLeftovers();
    return saved;
}

// The scenarios cover a whole book save, an info-only save and a plain SafeWriteFile. Each save
// has to change the bytes of the file, which the stop test asserts before it relies on the
// difference.
const TScenario kScenarios[] = {
    { "first save of a new book", NoFile,
        [](const std::string& Path) {
            TBookObject book;
            FillSmallBook(book);
            return SaveBook(book, Path);
        } },
    { "whole save of a book with a longer body", SmallBookFile,
        [](const std::string& Path) {
            TBookObject book;
            book.FileName = Path;
            if (book.Open() != 0)
                return false;
            for (int i = 0; i < 50; ++i)
                book.Body.Add("An added line of the edited text.");
            return book.Save();
        } },
    { "info text grows (SaveInfo)", SmallBookFile,
        [](const std::string& Path) {
            TBookObject book;
            book.FileName = Path;
            // Only the info is loaded before SaveInfo, so the body and the embedded items must
            // come through from the file itself. The readability test opens the book in full
            // afterwards to check that.
            if (!book.Info.LoadFromBookFile())
                return false;
            for (int i = 1; i <= 300; ++i)
                book.Info.Section("User Bookmarks")
                    ->SetValue(std::to_string(i), "A bookmarked paragraph");
            return book.SaveInfo();
        } },
    { "info text shrinks (SaveInfo)", BookWithBookmarks,
        [](const std::string& Path) {
            TBookObject book;
            book.FileName = Path;
            if (!book.Info.LoadFromBookFile())
                return false;
            book.Info.Section("User Bookmarks")->Clear();
            return book.SaveInfo();
        } },
    { "reading position only (SaveInfo)", SmallBookFile,
        [](const std::string& Path) {
            TBookObject book;
            book.FileName = Path;
            if (!book.Info.LoadFromBookFile())
                return false;
            // Goes from page 1 and paragraph 1 to 2 and 9, still one digit each, so these values
            // change without changing the length of the text.
            book.CurrentState()->SetInt("Current Page", 2);
            book.CurrentState()->SetInt("Current Paragraph", 9);
            return book.SaveInfo();
        } },
    { "settings file", SettingsFile,
        [](const std::string& Path) { return SafeWriteFile(Path, Settings(24).Text()); } },
};

} // namespace

// Tests the model itself: if it never reported an uncertain file, the save tests below could pass
// for a save that skips fsync.
TEST(CrashModel, CatchesARenameBeforeTheDataIsSynced)
{
    TTempDir dir;
    const std::string path = dir.File("f");
    WriteWholeFile(path, "old");
    TCrashModelOps ops;
    ops.Track(path);
    const int fd = ops.Open(dir.File("t"), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ops.Write(fd, "new", 3);
    ops.Close(fd);
    ops.Rename(dir.File("t"), path);
    const auto outcomes = ops.PowerLossOutcomes(path);
    ASSERT_EQ(outcomes.size(), 3u)
        << "nothing, the new name, then the rename have reached the disk";
    EXPECT_TRUE(outcomes[0].Certain);
    EXPECT_EQ(outcomes[0].Content, "old");
    // In the last outcome the target name refers to the inode written as "t", whose Current is
    // "new" while its Synced is still empty.
    EXPECT_FALSE(outcomes.back().Certain) << "the renamed file may have lost its data";

    const int synced = ops.Open(dir.File("u"), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ops.Write(synced, "newer", 5);
    ops.Fsync(synced);
    ops.Close(synced);
    ops.Rename(dir.File("u"), path);
    // The folder is never fsynced, so four changes are pending by now and only the last of the
    // five outcomes shows the synced file.
    EXPECT_TRUE(ops.PowerLossOutcomes(path).back().Certain);
    EXPECT_EQ(ops.PowerLossOutcomes(path).back().Content, "newer");
}

// An undisturbed run first yields the old content, the new content and the number of operations.
// The scenario is then repeated once per operation, each time in a fresh folder and with a fresh
// model.
TEST(CrashSafeSave, EveryStopLeavesTheWholeOldOrTheWholeNewFile)
{
    for (const TScenario& s : kScenarios) {
        SCOPED_TRACE(s.Name);
        TContent old, fresh;
        int operations = 0;
        {
            TTempDir dir;
            const std::string path = dir.File("target");
            TCrashModelOps ops;
            if (s.MakeOld(path)) {
                old = ReadWholeFile(path);
                ops.Track(path);
            }
            ASSERT_TRUE(Watched(ops, s.Save, path));
            fresh = ReadWholeFile(path);
            // With equal contents the old-or-new checks below could not tell the two states apart.
            ASSERT_NE(fresh, old);
            operations = ops.Calls;
            // Once the save has answered true, a power loss keeps the new file.
            for (const auto& outcome : ops.PowerLossOutcomes(path)) {
                // This needs the folder fsync as well: with the rename still pending, the first
                // outcome would be the old file or none.
                EXPECT_TRUE(outcome.Exists && outcome.Certain);
                EXPECT_EQ(outcome.Content, *fresh);
            }
        }
        EXPECT_GE(operations, 8);

        // Stop 0 refuses even the first operation; the highest stop refuses only the last one.
        for (int stop = 0; stop < operations; ++stop) {
            SCOPED_TRACE("stopped after operation " + std::to_string(stop));
            TTempDir dir;
            const std::string path = dir.File("target");
            TCrashModelOps ops;
            ops.StopAfter = stop;
            if (s.MakeOld(path)) {
                ASSERT_EQ(ReadWholeFile(path), old);
                ops.Track(path);
            }
            // The save must answer false even when only a late operation was refused and the new
            // file is already in place.
            EXPECT_FALSE(Watched(ops, s.Save, path));

            // Reads the real file, where data that was written but not fsynced is visible, as it
            // is after a killed process.
            const TContent killed = ContentOf(path);
            EXPECT_TRUE(killed == old || killed == fresh) << "killed process";
            for (const auto& outcome : ops.PowerLossOutcomes(path)) {
                const TContent lost = outcome.Exists ? TContent(outcome.Content) : std::nullopt;
                EXPECT_TRUE(outcome.Certain) << "power loss: file data not synced";
                EXPECT_TRUE(lost == old || lost == fresh) << "power loss";
            }
        }
    }
}

TEST(CrashSafeSave, BothStatesOfEveryScenarioAreReadable)
{
    for (const TScenario& s : kScenarios) {
        SCOPED_TRACE(s.Name);
        TTempDir dir;
        const std::string path = dir.File("target");
        const bool hadOld = s.MakeOld(path);
        // State 0 is the old file and state 1 the saved one; without an old file only state 1 is
        // checked.
        for (int state = hadOld ? 0 : 1; state < 2; ++state) {
            if (state == 1) {
                ASSERT_TRUE(s.Save(path));
            }
            // This file is an option list and not a book. The comparison uses the scenario's name,
            // so a change of that name in the table must be made here too.
            if (std::string(s.Name) == "settings file") {
                TOptionsList settings;
                settings.LoadFromFile(path);
                EXPECT_EQ(settings.GetInt("Font Size"), state == 0 ? 22 : 24);
                continue;
            }
            TBookObject book;
            book.FileName = path;
            EXPECT_EQ(book.Open(), 0);
            // Index 1 is the cover, because FillBook adds the source text as item 0 before it.
            EXPECT_TRUE(book.LoadPictureByIndex(1));
        }
    }
}
