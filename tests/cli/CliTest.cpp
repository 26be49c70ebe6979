// The command-line tool as scripts use it: the built program, its output and its exit codes.
#include "TestServer.h"
#include "TestSupport.h"

#include "persist/unitBookObject.h"
#include "platform/unitEspeak.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives the built command-line program through a shell and judges it by exit status, standard
// output and the files it leaves. A test prepares inputs in its own temporary folder, runs Cli
// with a data folder inside it, and often imports a small book first, whose path the later
// commands take as an argument. State passes from one run to the next only through files, so the
// order of runs within a test matters. Some results are checked by opening the book, image or
// sound file directly with the program's own classes. The cover program is the exception: it is
// forked and spoken to over a socket.
struct TRun {
    int Status = -1;
    std::string Out;
};

// Runs velmora-cli (or another copy of it) with Args (already shell-quoted where needed) and the
// environment assignments of Env; standard error is dropped.
TRun Cli(const std::string& Args, const std::string& Env = "",
    const std::string& Program = std::string(VELMORA_BINARY_DIR) + "/velmora-cli")
{
    // Env comes first so that the shell reads it as assignments for this one command. With
    // standard error dropped, Out can be compared exactly with what a script would receive.
    const std::string command = Env + " " + Program + " " + Args + " 2>/dev/null";
    TRun run;
    const int status = RunShellCommand(command, run.Out);
    // A shell that could not be run, or one ended by a signal, gives -1, which no exit code
    // equals, so a crash cannot pass for an expected failure.
    run.Status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes keep the shell from expanding anything inside, so S must not contain a single
// quote itself.
std::string Quoted(const std::string& S) { return "'" + S + "'"; }

// The test framework builds a new fixture for each test, so the books and settings of one test do
// not reach another.
class CliTest : public ::testing::Test {
protected:
    TTempDir Dir;
    std::string Data() const { return "--data-dir " + Quoted(Dir.File("data")); }
    // Imports a small text with two chapters and answers the new book file.
    std::string ImportSample()
    {
        // The import makes four paragraphs of this: 1 is CHAPTER I, 2 its line, 3 CHAPTER II, 4
        // its line. The tests below rely on these numbers, so a change of the text changes them
        // too.
        WriteWholeFile(Dir.File("tale.txt"),
            "CHAPTER I\r\n\r\n    The first chapter holds one long line of text, long enough to be read as text.\r\n"
            "\r\nCHAPTER II\r\n\r\n    The second chapter has its own line of text, long enough to be text too.\r\n");
        const TRun run = Cli(Data() + " import --type 1 " + Quoted(Dir.File("tale.txt")));
        EXPECT_EQ(run.Status, 0) << run.Out;
        // The first output line is the path of the book. Output without a line feed is taken
        // whole, so empty output gives an empty path; the expectation above does not stop the
        // test, which is why callers assert that the path is not empty.
        return run.Out.substr(0, run.Out.find('\n'));
    }
};

TEST_F(CliTest, ImportedBookIsListedAndReadBack)
{
    const std::string book = ImportSample();
    ASSERT_FALSE(book.empty());

    const TRun list = Cli(Data() + " list");
    ASSERT_EQ(list.Status, 0);
    // The library lists the bare file name, while import printed the path. Without a slash, npos +
    // 1 wraps to 0 and the whole string is kept.
    const std::string fileName = book.substr(book.rfind('/') + 1);
    EXPECT_NE(list.Out.find("\t" + fileName + "\t"), std::string::npos) << list.Out;
    EXPECT_NE(list.Out.find("\tWindows-1252\n"), std::string::npos) << list.Out;
    // Searching backwards from position 0 can match only at 0, so this checks how the output
    // begins.
    EXPECT_EQ(list.Out.rfind("DELF-", 0), 0u);

    // The commands that read one book are given its path and need no data folder.
    const TRun info = Cli("info " + Quoted(book));
    ASSERT_EQ(info.Status, 0);
    EXPECT_EQ(info.Out.rfind("[General Info]\n", 0), 0u) << info.Out;
    EXPECT_NE(info.Out.find("[Paragraph First Line]\n"), std::string::npos);

    const TRun page = Cli("page " + Quoted(book) + " 1");
    ASSERT_EQ(page.Status, 0);
    EXPECT_NE(page.Out.find("<P id=\"par"), std::string::npos) << page.Out;

    // Paragraph 2 is the text line under the first title. With --strip no tag may remain, so a
    // single '<' is a failure.
    const TRun paragraph = Cli("paragraph " + Quoted(book) + " 2 --strip");
    ASSERT_EQ(paragraph.Status, 0);
    EXPECT_EQ(paragraph.Out.find('<'), std::string::npos) << paragraph.Out;
    EXPECT_NE(paragraph.Out.find("first chapter"), std::string::npos) << paragraph.Out;
}

// The browser that photographs the covers runs as a program of its own, one for all the books of
// an import; the pages it was given are gone with it.
TEST_F(CliTest, ImportMakesEachBooksOwnCover)
{
    // The import gets a temporary folder of its own, so whatever is left there afterwards can only
    // come from this run.
    const std::string temp = Dir.File("tmp");
    ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
    // The two titles differ so that the covers made from the books can be told apart.
    WriteWholeFile(Dir.File("first.txt"), "THE FIRST TALE\r\n\r\n    A line of text long enough to be read as the text of the tale.\r\n");
    WriteWholeFile(Dir.File("second.txt"), "ANOTHER STORY ALTOGETHER\r\n\r\n    Its own line of text, long enough to be read as the text.\r\n");
    const TRun run = Cli(Data() + " import --type 1 " + Quoted(Dir.File("first.txt")) + " " + Quoted(Dir.File("second.txt")),
        "TMPDIR=" + Quoted(temp));
    ASSERT_EQ(run.Status, 0);

    std::vector<std::string> covers;
    // One line per book, each ended by a line feed: for "a\nb\n" the names start at 0 and 2, and
    // at 4, the size of the output, the loop ends.
    for (size_t at = 0; at < run.Out.size();) {
        const size_t end = run.Out.find('\n', at);
        TBookObject book;
        book.FileName = run.Out.substr(at, end - at);
        at = end + 1;
        ASSERT_EQ(book.Open(), 0) << book.FileName;
        ASSERT_EQ(book.Embeds.Count(), 3);
        // Item 1 is the default cover, item 2 the one made.
        covers.push_back(book.Embeds.GetItem(2)->Data);
        // Decoding the picture shows that the stored bytes are a real JPEG of the cover's size,
        // not just some data that differs from the default.
        TImage cover;
        ASSERT_TRUE(cover.LoadFromJpeg(covers.back()));
        EXPECT_EQ(cover.Width(), 160);
        EXPECT_EQ(cover.Height(), 120);
    }
    ASSERT_EQ(covers.size(), 2u);
    // Both comparisons are needed: covers unlike the default could still be one picture used
    // twice, and two different covers could include the default.
    const std::string defaultCover = ReadWholeFile(ShippedDataPath("CoverDef.jpg"));
    EXPECT_TRUE(covers[0] != defaultCover && covers[1] != defaultCover);
    EXPECT_TRUE(covers[0] != covers[1]);
    for (const std::string& name : FilesIn(temp))
        EXPECT_NE(name.rfind("velmora-cover-", 0), 0u) << name;
}

// Under each book's line, the contents entries with the rule that made each of them.
TEST_F(CliTest, ImportExplainsEachContentsEntry)
{
    // The numbers expected below follow from this text: the title is paragraph 1, "Chapter 1" is
    // 2, its forty lines are 3 to 42, and so "Chapter 2" is 43.
    std::string text = "THE TALE\r\n\r\n";
    for (int chapter = 1; chapter <= 2; ++chapter) {
        text += "Chapter " + std::to_string(chapter) + "\r\n\r\n";
        for (int i = 0; i < 40; ++i)
            text += "A line of the chapter's text, long enough to be read as the text itself.\r\n\r\n";
    }
    WriteWholeFile(Dir.File("tale.txt"), text);
    const TRun run = Cli(Data() + " import --no-cover --explain --type 1 " + Quoted(Dir.File("tale.txt")));
    ASSERT_EQ(run.Status, 0);
    // The book's own line comes first; the rest, after skipping its line feed, must be exactly the
    // explanation.
    const std::string book = run.Out.substr(0, run.Out.find('\n'));
    EXPECT_NE(book.find(".delf"), std::string::npos) << run.Out;
    // The columns are a running number from 0, the paragraph, the rule and the entry's text. The
    // title stands twice because two rules each made an entry for paragraph 1.
    EXPECT_EQ(run.Out.substr(book.size() + 1),
        "  0\t1\tfirst paragraph\tTHE TALE\n"
        "  1\t1\tcapitals\tTHE TALE\n"
        "  2\t2\theading\tChapter 1\n"
        "  3\t43\theading\tChapter 2\n");
}

TEST_F(CliTest, SettingsAreWrittenAndReadThroughTheSettingsFile)
{
    ASSERT_EQ(Cli(Data() + " config set 'Font Size' 28").Status, 0);
    // The name is asked for in another case than it was set in, so the lookup must ignore case.
    const TRun get = Cli(Data() + " config get 'font size'");
    EXPECT_EQ(get.Status, 0);
    EXPECT_EQ(get.Out, "28\n");
    EXPECT_NE(ReadWholeFile(Dir.File("data/data/config.dat")).find("Font Size=28\r\n"), std::string::npos);
    // A Cyrillic value arrives in UTF-8 and is stored escaped in the ANSI code page of a Russian
    // locale, Windows-1251.
    const std::string russian = "LANG=ru_RU.UTF-8";
    // The letter sent as D0 81 becomes the single byte A8 and is stored as %A8. The percent sign
    // of the value is stored as %25, so that reading back cannot take it for the start of an
    // escape; the space stays as it is.
    ASSERT_EQ(Cli(Data() + " config set Note '\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 100%'", russian).Status, 0);
    EXPECT_NE(ReadWholeFile(Dir.File("data/data/config.dat")).find("Note=%A8%EB%EA%E0 100%25\r\n"),
        std::string::npos);
    EXPECT_EQ(Cli(Data() + " config get Note", russian).Out, "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 100%\n");
    // With --raw the escapes are still undone, but the value stays in Windows-1251 instead of
    // being turned into UTF-8.
    EXPECT_EQ(Cli("--raw " + Data() + " config get Note", russian).Out, "\xA8\xEB\xEA\xE0 100%\n");
}

TEST_F(CliTest, DetectNamesBothRules)
{
    struct TCase {
        const char* file;
        const char* expected;
    };
    // The output is one line with two names, one for each detection rule, and both rules must
    // agree on these files.
    const TCase cases[] = {
        { "russian/anyuta.koi8r.txt", "koi8-r koi8-r\n" },
        { "russian/anyuta.cp866.txt", "cp866 cp866\n" },
        { "russian/anyuta.cp1251.txt", "Windows-1251 Windows-1251\n" },
        { "gutenberg/pg84-frankenstein.cp1252.txt", "Windows-1252 Windows-1252\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const TRun run = Cli("detect " + Quoted(CorpusPath(c.file)));
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Out, c.expected);
    }
}

// The cover program as the import drives it: each job answered in turn, "0" for a page that does
// not draw, and an end of its own at the end of its input.
TEST_F(CliTest, CoverProgramAnswersEachJobAndEndsWithItsInput)
{
    WriteWholeFile(Dir.File("vpage.html"),
        "<html><body style=\"background:#fff\"><h1 style=\"color:#000\">A cover</h1></body></html>");
    // A socket pair carries both directions over one descriptor, so jobs and answers share the
    // number handed to the program.
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/velmora-cover";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child closes the parent's end, since a copy kept open there would hide the end of input
    // from it. Its own end becomes descriptor 3, the number named after --serve. If the program
    // cannot be started, _exit leaves at once without running the test framework's exit code in
    // the child.
    if (child == 0) {
        ::close(sockets[0]);
        ::dup2(sockets[1], 3);
        ::execl(program.c_str(), program.c_str(), "--serve", "3", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(sockets[1]);
    // A job is two strings, each ended by a zero byte, and its answer is one character. The read
    // waits for that answer, so jobs go one at a time. '?' stands for a failed or cut-off exchange
    // and equals neither real answer.
    const auto ask = [&](const std::string& Page, const std::string& Out) {
        const std::string job = Page + '\0' + Out + '\0';
        char answer = 0;
        if (::write(sockets[0], job.data(), job.size()) != static_cast<ssize_t>(job.size())
            || ::read(sockets[0], &answer, 1) != 1)
            return '?';
        return answer;
    };
    // The failing job sits between two good ones to show that the program goes on serving after a
    // page it could not draw.
    EXPECT_EQ(ask(Dir.File("vpage.html"), Dir.File("one.ppm")), '1');
    EXPECT_EQ(ask(Dir.File("missing.html"), Dir.File("two.ppm")), '0');
    EXPECT_EQ(ask(Dir.File("vpage.html"), Dir.File("three.ppm")), '1');
    ::close(sockets[0]);
    int status = -1;
    // The socket has to be closed before this wait: the program ends only when its input does, and
    // otherwise both sides would wait for each other.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    TImage picture;
    ASSERT_TRUE(picture.LoadFromPpm(ReadWholeFile(Dir.File("one.ppm"))));
    EXPECT_EQ(picture.Width(), 160);
    EXPECT_EQ(picture.Height(), 120);
    // The same page gives the same bytes, so the failed job between them left nothing behind that
    // alters a later picture.
    EXPECT_EQ(ReadWholeFile(Dir.File("three.ppm")), ReadWholeFile(Dir.File("one.ppm")));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("two.ppm")));
}

// Status 2 means that the command line itself is wrong, status 1 that a well-formed command could
// not do its work.
TEST_F(CliTest, FailuresAndUsageErrorsHaveTheirExitCodes)
{
    struct TCase {
        const char* name;
        std::string args;
        int status;
    };
    // The file exists but does not begin as a book does, so a status of 1 comes from its content
    // and not from a missing file.
    WriteWholeFile(Dir.File("not-a-book.delf"), std::string(200, 'x'));
    // The same file gives 2 without a page number and 1 with one: the arguments are checked before
    // the book is opened. The bookmark and search cases depend on that order as well.
    const TCase cases[] = {
        { "no command", "", 2 },
        { "unknown command", "frobnicate", 2 },
        { "page without number", "page " + Quoted(Dir.File("not-a-book.delf")), 2 },
        { "wrong signature", "page " + Quoted(Dir.File("not-a-book.delf")) + " 1", 1 },
        { "missing book", "info " + Quoted(Dir.File("missing.delf")), 1 },
        { "missing text", "detect " + Quoted(Dir.File("missing.txt")), 1 },
        { "config without key", Data() + " config get", 2 },
        { "bookmark without action", "bookmark " + Quoted(Dir.File("not-a-book.delf")) + " 3", 2 },
        { "bookmark of no number", "bookmark " + Quoted(Dir.File("not-a-book.delf")) + " add x", 2 },
        { "search without text", "search " + Quoted(Dir.File("not-a-book.delf")), 2 },
        { "contents of no book", "contents " + Quoted(Dir.File("not-a-book.delf")), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cli(c.args).Status, c.status);
    }
}

TEST_F(CliTest, ContentsBookmarksAndSearchWorkOnTheBookFile)
{
    const std::string book = ImportSample();
    ASSERT_FALSE(book.empty());
    const TRun contents = Cli("contents " + Quoted(book));
    ASSERT_EQ(contents.Status, 0);
    EXPECT_NE(contents.Out.find("\t3\tCHAPTER II\n"), std::string::npos) << contents.Out;
    EXPECT_EQ(contents.Out.find('<'), std::string::npos);

    // The text is typed in capitals and found in small letters, so the search ignores case. A hit
    // shows the paragraph number, the contents entry and the text around the match.
    const TRun search = Cli("search " + Quoted(book) + " 'SECOND CHAPTER'");
    ASSERT_EQ(search.Status, 0);
    EXPECT_EQ(search.Out.rfind("3\tCHAPTER II", 0), 0u) << search.Out;
    EXPECT_NE(search.Out.find("The second chapter has its own line"), std::string::npos);
    // The first line feed is also the last character, so there is exactly one hit.
    EXPECT_EQ(search.Out.find('\n'), search.Out.size() - 1);

    // A second add of the same paragraph replaces its bookmark; each change reaches the file.
    ASSERT_EQ(Cli("bookmark " + Quoted(book) + " add 3").Status, 0);
    ASSERT_EQ(Cli("bookmark " + Quoted(book) + " add 1").Status, 0);
    ASSERT_EQ(Cli("bookmark " + Quoted(book) + " add 3").Status, 0);
    // The sample has four paragraphs, so number 99 is a failure of the command, not a usage error.
    EXPECT_EQ(Cli("bookmark " + Quoted(book) + " add 99").Status, 1);
    const TRun listed = Cli("bookmarks " + Quoted(book));
    ASSERT_EQ(listed.Status, 0);
    EXPECT_EQ(listed.Out.rfind("3\tCHAPTER II", 0), 0u) << listed.Out;
    // If the excerpt were missing, find would answer npos, the largest value, and the comparison
    // would fail. A missing second bookmark would slip through here, which is why the next line
    // looks for it.
    EXPECT_LT(listed.Out.find("long enough to be text too.\n"), listed.Out.find("\n1\t"));
    EXPECT_NE(listed.Out.find("\n1\tCHAPTER I\n"), std::string::npos) << listed.Out;

    ASSERT_EQ(Cli("bookmark " + Quoted(book) + " remove 3").Status, 0);
    // One removal is enough although paragraph 3 was added twice; removing it again fails because
    // no bookmark is left there.
    EXPECT_EQ(Cli("bookmark " + Quoted(book) + " remove 3").Status, 1);
    EXPECT_EQ(Cli("bookmarks " + Quoted(book)).Out, "1\tCHAPTER I\n");
}

// A copy of the program beside the shipped data and a small dictionary of its own.
TEST_F(CliTest, TranslatePrintsHeadwordTranscriptionAndArticle)
{
    namespace fs = std::filesystem;
    // The program looks for its data and dictionary beside its own file, so a copy in this folder
    // finds the test's dictionary.
    const std::string program = Dir.File("prog/velmora-cli");
    fs::create_directories(Dir.File("prog/dict"));
    fs::copy(std::string(VELMORA_BINARY_DIR) + "/velmora-cli", program);
    fs::copy(std::string(VELMORA_SOURCE_DIR) + "/data", Dir.File("prog/data"), fs::copy_options::recursive);
    EXPECT_EQ(Cli(Data() + " translate house", "", program).Status, 1);  // no dictionary yet

    // KOI8-R: "дом", "семья".
    const std::string text = "hot  [h\x8Dt] x\n"
                             "house  [haus] 1> \xC4\xCF\xCD 2> \xD3\xC5\xCD\xD8\xD1\n"
                             "housewife  [\xC8hauswaIf] y\n";
    WriteWholeFile(Dir.File("prog/dict/talmerk7gpl.koi"), text);
    // The index line joins the two letters that all three headwords begin with to the dictionary's
    // length in bytes. The length is taken from the text, so the entries can be edited without
    // touching this line.
    WriteWholeFile(Dir.File("prog/dict/talmerk7gpl.koi.hash"), "ho" + std::to_string(text.size()) + "\n");
    const TRun run = Cli(Data() + " translate house Houses qq", "", program);
    EXPECT_EQ(run.Status, 0);
    // "Houses" leads to the entry "house", so case and the plural ending do not matter. An empty
    // line separates the answers. The unknown "qq" gives an empty headword and an empty
    // transcription, and the status stays 0.
    EXPECT_EQ(run.Out,
        "house\n[haus]\n[haus] \n1> дом \n2> семья\n"
        "\nhouse\n[haus]\n[haus] \n1> дом \n2> семья\n"
        "\n\n\n");
    EXPECT_EQ(Cli(Data() + " translate", "", program).Status, 2);
}

TEST_F(CliTest, ExpandPrintsATemplateAgainstAnOptionFile)
{
    WriteWholeFile(Dir.File("t.tml"), "Hello, |Name|!\r\n");
    WriteWholeFile(Dir.File("d.dat"), "Name=World\r\n");
    const TRun run = Cli("expand " + Quoted(Dir.File("t.tml")) + " --data " + Quoted(Dir.File("d.dat")));
    EXPECT_EQ(run.Status, 0);
    // The template's CRLF comes out as a plain line feed for the terminal; with --raw the line
    // ending is kept.
    EXPECT_EQ(run.Out, "Hello, World!\n");
    EXPECT_EQ(Cli("--raw expand " + Quoted(Dir.File("t.tml")) + " --data " + Quoted(Dir.File("d.dat"))).Out,
        "Hello, World!\r\n");
}

// Downloads from the tests' own server: fetch into the current folder, its failures named with
// the status text, and import of a web address straight into the library.
TEST_F(CliTest, FetchDownloadsIntoTheCurrentFolderAndImportTakesAddresses)
{
    ASSERT_EQ(::mkdir(Dir.File("site").c_str(), 0755), 0);
    WriteWholeFile(Dir.File("site/tale.txt"),
        "CHAPTER I\r\n\r\n    The first chapter holds one long line of text, long enough to be read as text.\r\n");
    TTestServer server({ "--root", Dir.File("site") });
    ASSERT_NE(server.Port(), 0);
    const std::string cli = std::string(VELMORA_BINARY_DIR) + "/velmora-cli ";
    ASSERT_EQ(::mkdir(Dir.File("here").c_str(), 0755), 0);

    std::string out;
    // The shell is called directly because fetch writes into the current folder, which needs a cd
    // first. Standard error is merged in, so the exact comparison below also shows that nothing
    // was complained about.
    int status = RunShellCommand("cd " + Quoted(Dir.File("here")) + " && " + cli + "fetch " + Quoted(server.Url("/tale.txt")) + " 2>&1", out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_EQ(out, "tale.txt\n");
    EXPECT_EQ(ReadWholeFile(Dir.File("here/tale.txt")), ReadWholeFile(Dir.File("site/tale.txt")));

    status = RunShellCommand("cd " + Quoted(Dir.File("here")) + " && " + cli + "fetch " + Quoted(server.Url("/code/404")) + " 2>&1", out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    EXPECT_NE(out.find("File not found"), std::string::npos) << out;
    // Only the earlier download is there: the failed one left no empty or partial file.
    EXPECT_EQ(FilesIn(Dir.File("here/")), std::vector<std::string> { "tale.txt" });

    const TRun imported = Cli(Data() + " import --no-cover " + Quoted(server.Url("/tale.txt")));
    EXPECT_EQ(imported.Status, 0) << imported.Out;
    const TRun list = Cli(Data() + " list");
    EXPECT_NE(list.Out.find("tale.txt"), std::string::npos) << list.Out;
    // The text downloaded for the import passes through the data folder's temp, which must be
    // empty again afterwards.
    EXPECT_EQ(FilesIn(Dir.File("data/temp/")), std::vector<std::string> {});
}

} // namespace

TEST_F(CliTest, VoicesAreNameTabLanguage)
{
    const TRun run = Cli(Data() + " voices");
    ASSERT_EQ(run.Status, 0);
    // The tab before and the line feed after the code show that the language is the last field of
    // its line.
    EXPECT_NE(run.Out.find("\ten-gb\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("Russian\tru\n"), std::string::npos);
    // Exactly one tab on a line lets a script split it into name and language without doubt.
    for (const std::string& line : SplitLines(run.Out)) {
        if (!line.empty()) {
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 1) << line;
        }
    }
}

TEST_F(CliTest, SpeakWritesTheParagraphsIntoAWavFile)
{
    const std::string book = ImportSample();
    ASSERT_FALSE(book.empty());
    // Speaks part of the book and answers the length of the sound in seconds: 44100 samples at a
    // rate of 22050 make 2.0. A file that cannot be read gives -1, which none of the checks below
    // accepts.
    const auto seconds = [&](const std::string& Args) {
        const std::string wav = Dir.File("out.wav");
        // The file of an earlier run must go, or a run that wrote nothing would be measured by the
        // old sound.
        std::remove(wav.c_str());
        const TRun run = Cli(Data() + " speak " + Quoted(book) + " --wav " + Quoted(wav) + " " + Args);
        EXPECT_EQ(run.Status, 0) << Args;
        std::vector<int16_t> samples;
        int rate = 0;
        if (!ReadWavFile(wav, samples, rate) || rate <= 0)
            return -1.0;
        return static_cast<double>(samples.size()) / rate;
    };
    const double whole = seconds("--voice 'English (Great Britain)'");
    // Two titles and two lines of some fifteen words each.
    EXPECT_GT(whole, 6.0);
    // The limits are wide because the exact length depends on the voice; they catch missing speech
    // and text read more than once.
    EXPECT_LT(whole, 30.0);
    // Paragraphs 1 and 2 are about half of the sample, so 0.8 of the whole leaves room for uneven
    // speech yet fails if the range is ignored.
    const double first = seconds("--from 1 --to 2");
    EXPECT_GT(first, 1.0);
    EXPECT_LT(first, whole * 0.8);
    // An empty range is no error: the run succeeds and writes a readable file without samples,
    // hence 0 and not -1.
    EXPECT_EQ(seconds("--from 3 --to 2"), 0.0);

    // A voice that does not exist and a missing book are failures of the work, status 1; no --wav
    // or a --from that is no number is a wrong command line, status 2.
    EXPECT_EQ(Cli(Data() + " speak " + Quoted(book) + " --wav " + Quoted(Dir.File("x.wav")) + " --voice 'No Such Voice'").Status, 1);
    EXPECT_EQ(Cli(Data() + " speak " + Quoted(book)).Status, 2);
    EXPECT_EQ(Cli(Data() + " speak " + Quoted(book) + " --wav " + Quoted(Dir.File("x.wav")) + " --from many").Status, 2);
    EXPECT_EQ(Cli(Data() + " speak " + Quoted(Dir.File("missing.delf")) + " --wav " + Quoted(Dir.File("x.wav"))).Status, 1);
}
