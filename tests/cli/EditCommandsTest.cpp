// The commands that change a book file: set (one header value) and rebuild (the text editor's
// reading and saving), and a rebuild killed while it writes a 10 MB book.
#include "TestSupport.h"

#include "persist/unitBookObject.h"
#include "text/unitBodyRebuild.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Changes book files through the command-line program and then reads them back with the book
// classes, so what counts is the file and not what the program says. A test imports a text, keeps
// the editor's paragraphs as they were, runs set or rebuild, and compares. The last test kills a
// rebuild after various delays and expects a readable book each time. Cli answers the exit status,
// or -1 when there was none, and hands over the output only if asked.
int Cli(const std::string& Args, std::string* Out = nullptr)
{
    std::string out;
    const int status = RunShellCommand(
        std::string(VELMORA_BINARY_DIR) + "/velmora-cli " + Args + " 2>/dev/null", out);
    if (Out)
        *Out = out;
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& S) { return "'" + S + "'"; }

class EditCommandsTest : public ::testing::Test {
protected:
    TTempDir Dir;
    // Imports Source without making a cover and answers the path on the first output line. A
    // failed import may leave it empty, so callers assert on it before going on.
    std::string Import(const std::string& Source)
    {
        std::string out;
        EXPECT_EQ(
            Cli("--data-dir " + Quoted(Dir.File("data")) + " import --no-cover " + Quoted(Source),
                &out),
            0);
        return out.substr(0, out.find('\n'));
    }
};

// Opens the book afresh on each call, so the answer shows the file as it is now. Unreadable
// receives the count of paragraphs that could not be read.
std::vector<TEditorParagraph> ParagraphsOf(const std::string& FileName, int* Unreadable = nullptr)
{
    TBookObject book;
    book.FileName = FileName;
    EXPECT_EQ(book.Open(), 0);
    const TEditorBody body = ReadEditorParagraphs(book);
    if (Unreadable)
        *Unreadable = body.Unreadable;
    return body.Paragraphs;
}

TEST_F(EditCommandsTest, SetWritesOneHeaderValueAndAnEmptyValueRemovesIt)
{
    const std::string book = Import(CorpusPath("russian/anyuta.cp1251.txt"));
    ASSERT_FALSE(book.empty());
    // Taken before the first set, to compare with the body after all header changes.
    const std::vector<TEditorParagraph> body = ParagraphsOf(book);
    // The value is typed in UTF-8 and stored in the book's code page.
    ASSERT_EQ(Cli("set " + Quoted(book)
                  + " 'General Info' Title '\xD0\x90\xD0\xBD\xD1\x8E\xD1\x82\xD0\xB0'"),
        0);
    ASSERT_EQ(Cli("set " + Quoted(book) + " 'My Notes' Remark 'read twice'"), 0);
    TBookObject read;
    read.FileName = book;
    ASSERT_TRUE(read.Info.LoadFromBookFile());
    // The pair D0 90 typed above is the single byte C0 in Windows-1251, and so on for each letter:
    // twelve bytes became six.
    EXPECT_EQ(read.GeneralInfo()->GetValue("Title"), "\xC0\xED\xFE\xF2\xE0");
    EXPECT_EQ(read.Info.Section("My Notes")->GetValue("Remark"), "read twice");
    ASSERT_EQ(Cli("set " + Quoted(book) + " 'My Notes' Remark ''"), 0);
    ASSERT_TRUE(read.Info.LoadFromBookFile());
    // The index -1 shows that the name itself is gone, not just that its value is empty.
    EXPECT_EQ(read.Info.Section("My Notes")->IndexOfName("Remark"), -1);
    // The body is untouched by a header change.
    EXPECT_EQ(ParagraphsOf(book), body);

    // Four arguments with no such book are a failure, status 1; three arguments are a usage error,
    // status 2.
    EXPECT_EQ(Cli("set " + Quoted(Dir.File("missing.delf")) + " a b c"), 1);
    EXPECT_EQ(Cli("set " + Quoted(book) + " 'General Info' Title"), 2);
}

TEST_F(EditCommandsTest, RebuildKeepsEveryParagraphAndMakesPagesByTheEditorsRules)
{
    const std::string book = Import(CorpusPath("gutenberg/pg1342-pride-and-prejudice.txt"));
    ASSERT_FALSE(book.empty());
    const std::vector<TEditorParagraph> before = ParagraphsOf(book);
    std::string out;
    ASSERT_EQ(Cli("rebuild " + Quoted(book), &out), 0);
    EXPECT_NE(out.find("unreadable 0"), std::string::npos) << out;
    int unreadable = -1;
    EXPECT_EQ(ParagraphsOf(book, &unreadable), before);
    EXPECT_EQ(unreadable, 0);
    // A second rebuild changes nothing.
    const std::string once = ReadWholeFile(book);
    ASSERT_EQ(Cli("rebuild " + Quoted(book)), 0);
    TBookObject a, b;
    EXPECT_EQ(ParagraphsOf(book), before);
    // The earlier state goes into a file of its own so that both can be opened as books and
    // compared by body lines and header text.
    WriteWholeFile(Dir.File("once.delf"), once);
    a.FileName = Dir.File("once.delf");
    b.FileName = book;
    ASSERT_EQ(a.Open(), 0);
    ASSERT_EQ(b.Open(), 0);
    EXPECT_EQ(a.Body.Lines(), b.Body.Lines());
    EXPECT_EQ(a.Info.SaveToText(), b.Info.SaveToText());
}

// Killed at any moment of its save, a rebuild leaves the old book or the new one, each whole.
TEST_F(EditCommandsTest, AKilledRebuildLeavesAWholeBook)
{
    // The text has to be large so that writing the book takes long enough for a kill to fall into
    // it; the size check below guards that.
    std::string text;
    for (const char* name : { "gutenberg/pg100-complete-shakespeare-2018.txt",
             "gutenberg/pg2600-war-and-peace.txt", "gutenberg/pg2701-moby-dick.txt" })
        for (const std::string& line : SplitLines(ReadWholeFile(CorpusPath(name))))
            // Without the source markers the three texts make one book.
            if (line.find("***") == std::string::npos
                && line.find("Gutenberg") == std::string::npos)
                text += line + "\r\n";
    ASSERT_GT(text.size(), 10'000'000u);
    WriteWholeFile(Dir.File("big.txt"), text);
    const std::string book = Import(Dir.File("big.txt"));
    ASSERT_FALSE(book.empty());
    const std::vector<TEditorParagraph> before = ParagraphsOf(book);
    ASSERT_GT(before.size(), 40000u);
    // The rebuilt book has no empty paragraphs.
    const auto nonEmpty = static_cast<size_t>(std::count_if(
        before.begin(), before.end(), [](const TEditorParagraph& P) { return !P.Text.empty(); }));

    const std::string program = std::string(VELMORA_BINARY_DIR) + "/velmora-cli";
    // The delays are spread so that kills can fall before, during and after the write. Each round
    // starts from the book the last one left, which may already be the rebuilt one.
    for (const int delayMs : { 10, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 600 }) {
        SCOPED_TRACE(delayMs);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl(program.c_str(), program.c_str(), "rebuild", book.c_str(),
                static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // A child that has already finished keeps its process number until waitpid, so the kill
        // cannot hit another process.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(child, SIGKILL);
        // The child must be gone before the book is read, or it might still be changing the file.
        int status = 0;
        ::waitpid(child, &status, 0);
        int unreadable = -1;
        const size_t count = ParagraphsOf(book, &unreadable).size();
        EXPECT_TRUE(count == before.size() || count == nonEmpty) << count;
        // The right count is not enough: each paragraph must also be readable.
        EXPECT_EQ(unreadable, 0);
    }
}

} // namespace
