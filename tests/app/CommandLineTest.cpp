// The windowed program's command line, word by word.
#include "app/unitCommandLine.h"

#include <gtest/gtest.h>

namespace {

// One command line and what parsing it must give. When error is true the other expectations are
// not compared, so their values in such a row have no effect.
struct TArgumentsCase {
    const char* name;
    std::vector<std::string> words;
    std::string dataDir;
    std::string bookFile;
    bool help;
    bool platform;
    bool error;
};

TEST(CommandLineTest, WordsBecomeOptionsAFileOrAnError)
{
    // Whether an option takes a value decides what becomes the book: "-platform" uses up
    // "offscreen", but "-reverse" takes nothing, so "b.delf" after it is the file. After "--" even
    // "-odd.delf" is a file.
    const TArgumentsCase cases[] = {
        { "nothing", {}, "", "", false, false, false },
        { "data folder", { "--data-dir", "/d" }, "/d", "", false, false, false },
        { "data folder with =", { "--data-dir=/d", "book.delf" }, "/d", "book.delf", false, false, false },
        { "file after --", { "--", "-odd.delf" }, "", "-odd.delf", false, false, false },
        { "help among others", { "x.txt", "-h" }, "", "x.txt", true, false, false },
        { "Qt's options pass", { "-platform", "offscreen", "-reverse", "b.delf" }, "", "b.delf", false, true, false },
        { "Qt's options with two dashes", { "--style", "Fusion" }, "", "", false, false, false },
        { "data folder without a value", { "--data-dir" }, "", "", false, false, true },
        { "unknown option", { "--frobnicate" }, "", "", false, false, true },
        { "two files", { "a.delf", "b.delf" }, "", "a.delf", false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TProgramArguments parsed = ParseProgramArguments(c.words);
        EXPECT_EQ(!parsed.Error.empty(), c.error) << parsed.Error;
        // The "two files" row stops here, so its "a.delf" is not checked.
        if (c.error)
            continue;
        EXPECT_EQ(parsed.DataDir, c.dataDir);
        EXPECT_EQ(parsed.BookFile, c.bookFile);
        EXPECT_EQ(parsed.Help, c.help);
        EXPECT_EQ(parsed.PlatformGiven, c.platform);
    }
}

TEST(CommandLineTest, ADisplayOrAChosenPlatformIsEnough)
{
    // An empty answer means the program can start; a text is the reason it cannot. Null and ""
    // both count as unset, and one usable value among the three, or the final true, is enough.
    EXPECT_FALSE(NoDisplayMessage(nullptr, nullptr, nullptr, false).empty());
    EXPECT_FALSE(NoDisplayMessage("", "", "", false).empty());
    EXPECT_TRUE(NoDisplayMessage(nullptr, ":0", nullptr, false).empty());
    EXPECT_TRUE(NoDisplayMessage(nullptr, nullptr, "wayland-0", false).empty());
    EXPECT_TRUE(NoDisplayMessage("offscreen", nullptr, nullptr, false).empty());
    EXPECT_TRUE(NoDisplayMessage(nullptr, nullptr, nullptr, true).empty());
}

} // namespace
