// The two programs as a person first tries them in a terminal: --help and --version, errors that
// name the file and the system's reason, and the windowed program without a display.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the command-line program and the windowed reader as a user would from a terminal, keeping
// standard output and standard error apart. RunProgram goes through the shell and sends the error
// text to a file in the test's folder, which it reads back after the run. The tests then look at
// the status, at which stream a message went to and at its wording.
struct TProgramRun {
    int Status = -1;
    bool Signalled = false;
    std::string Out;
    std::string Err;
};

// Runs the program of the build tree with Args under the environment changes of Env.
TProgramRun RunProgram(const TTempDir& Dir, const std::string& Program, const std::string& Args,
    const std::string& Env = "")
{
    // One file serves all runs in a folder; the shell empties it at the start of each, so Err
    // holds the messages of the last run only.
    const std::string err = Dir.File("stderr.txt");
    // The env command is used because it can also remove variables with -u, which plain shell
    // assignments cannot; the display cases below need that.
    const std::string command = "env " + Env + " " + std::string(VELMORA_BINARY_DIR) + "/" + Program + " "
        + Args + " 2>'" + err + "'";
    TProgramRun run;
    const int status = RunShellCommand(command, run.Out);
    if (status == -1)
        return run;
    // The shell reports a child killed by a signal as 128 + the signal.
    run.Signalled = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 128);
    // When the shell reports a signal, its number stays in here: signal 11 gives Status 139 with
    // Signalled set. Without an exit status it is -1.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Err = ReadWholeFile(err);
    return run;
}

// Counts line feeds, so a last line without one is not counted.
int LineCount(const std::string& S)
{
    int lines = 0;
    for (char c : S)
        lines += c == '\n';
    return lines;
}

TEST(ProgramCommandLineTest, HelpAndVersionAnswerAndExitZero)
{
    TTempDir dir;
    // Both programs must answer alike, and the reader must do so without opening a window.
    for (const std::string program : { "velmora-cli", "velmora" }) {
        SCOPED_TRACE(program);
        for (const std::string word : { "--help", "-h" }) {
            const TProgramRun help = RunProgram(dir, program, word);
            EXPECT_EQ(help.Status, 0) << help.Err;
            EXPECT_NE(help.Out.find("usage: " + program), std::string::npos) << help.Out;
        }
        const TProgramRun version = RunProgram(dir, program, "--version");
        EXPECT_EQ(version.Status, 0) << version.Err;
        // The comparison is exact, so nothing else may be printed beside the name and version.
        EXPECT_EQ(version.Out, program + " 4.6\n");
    }
}

TEST(ProgramCommandLineTest, TheUsageListsEveryCommandAndOption)
{
    TTempDir dir;
    const std::string usage = RunProgram(dir, "velmora-cli", "--help").Out;
    // Only the presence of each word is checked, so the usage may be reworded or reordered freely.
    // A new command or option should be added here.
    for (const char* word : { "--data-dir", "--raw", "info", "page", "paragraph", "--strip", "list", "config get",
             "config set", "detect", "expand", "--data", "--prefix", "--delimiter", "render", "--page",
             "--paragraph", "--out", "import", "--type", "--member", "--member-type", "--preformatted",
             "--no-cover", "--version" }) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    const std::string programUsage = RunProgram(dir, "velmora", "--help").Out;
    for (const char* word : { "--data-dir", "FILE", "--version", "QT_QPA_PLATFORM=offscreen" })
        EXPECT_NE(programUsage.find(word), std::string::npos) << word;
    // A usage error still goes to standard error with status 2.
    const TProgramRun wrong = RunProgram(dir, "velmora", "--frobnicate");
    // Status 2 is shared with the command-line program's usage errors, and the message must repeat
    // the option that was not understood.
    EXPECT_EQ(wrong.Status, 2);
    EXPECT_NE(wrong.Err.find("--frobnicate"), std::string::npos) << wrong.Err;
}

TEST(ProgramCommandLineTest, FailuresNameTheFileAndTheSystemsReason)
{
    TTempDir dir;
    struct TCase {
        const char* name;
        std::string args;
        std::string file;
        const char* reason;
    };
    const std::string data = "--data-dir '" + dir.File("data") + "' ";
    // The reasons are the system's own error texts. The folder case shows that a path which exists
    // but is no file gets its own reason.
    const TCase cases[] = {
        { "import of a missing text", data + "import --no-cover /nonexistent.txt", "/nonexistent.txt",
            "No such file or directory" },
        { "page of a missing book", "page /nonexistent.delf 1", "/nonexistent.delf", "No such file or directory" },
        { "paragraph of a missing book", "paragraph /nonexistent.delf 1", "/nonexistent.delf",
            "No such file or directory" },
        { "info of a folder", "info '" + dir.Path() + "'", dir.Path(), "Is a directory" },
        { "render of a missing book", data + "render /nonexistent.delf --page 1 --out '" + dir.File("out") + "'",
            "/nonexistent.delf", "No such file or directory" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TProgramRun run = RunProgram(dir, "velmora-cli", c.args);
        EXPECT_EQ(run.Status, 1);
        // The file must stand in double quotes exactly as it was given on the command line.
        EXPECT_NE(run.Err.find("\"" + c.file + "\""), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find(c.reason), std::string::npos) << run.Err;
    }
}

TEST(ProgramCommandLineTest, WithoutADisplayTheReaderSaysSoInOneLine)
{
    TTempDir dir;
    const std::string data = "--data-dir '" + dir.File("data") + "'";
    struct TCase {
        const char* name;
        std::string env;
    };
    // The two cases fail at different points: with no display named there is nothing to try, while
    // the second names one that does not answer. QT_QPA_PLATFORM is removed in both, since a value
    // inherited from the test run could let the reader start without a display.
    const TCase cases[] = {
        { "no display at all", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" },
        { "a display nobody serves", "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:23917" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TProgramRun run = RunProgram(dir, "velmora", data, c.env);
        // The reader has to end by itself with status 1; being ended by a signal, as by an abort,
        // is a failure even if a message was printed.
        EXPECT_FALSE(run.Signalled) << run.Err;
        EXPECT_EQ(run.Status, 1) << run.Err;
        // Exactly one line is allowed, so messages of the window library must not appear beside
        // the reader's own.
        EXPECT_EQ(LineCount(run.Err), 1) << run.Err;
        EXPECT_NE(run.Err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << run.Err;
    }
}

} // namespace
