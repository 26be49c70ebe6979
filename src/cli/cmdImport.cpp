#include "cli/cliCommands.h"

#include "app/unitCommandLine.h"
#include "app/unitSettings.h"
#include "cli/cliCover.h"
#include "cli/cliDownload.h"
#include "common/unitFileNames.h"
#include "persist/unitBookObject.h"
#include "render/unitBookNavigation.h"
#include "text/unitImportFromArc.h"
#include "text/unitJobInfo.h"

#include <cstdio>
#include <unistd.h>

namespace {

struct TImportOptions {
    std::vector<std::string> Files;
    int Type = kImportByExtension;
    // -1: answer the member's type question by its extension.
    int MemberType = -1;
    std::string Member;
    bool Preformatted = false;
    // Keep the default cover: no browser is started, which saves about half a second a book.
    bool NoCover = false;
    // Print each contents entry with the rule that made it.
    bool Explain = false;
};

// Step names and per cents on one line of standard error.
class TTerminalJob : public TJobInfo {
protected:
    void ProgressShown() override { FLast = -1; }
    void ProgressHidden() override
    {
        if (FLast >= 0)
            std::fputs("\n", stderr);
    }
    void StepStarted() override { FStepShown = false; }
    void ProgressChanged(int Current, int /*Overall*/) override
    {
        if (FStepShown && Current == FLast)
            return;
        FStepShown = true;
        FLast = Current;
        std::fprintf(stderr, "\r%-40.40s %3d%%", StepName.c_str(), Current);
        std::fflush(stderr);
    }

private:
    int FLast = -1;
    bool FStepShown = false;
};

// Far more than a cover takes once the browser has started (a tenth of a second).
constexpr int kCoverTimeoutMs = 60'000;

// Texts of the system are in the ANSI code page; names of files and members are UTF-8 already.
void PrintNameMessage(const std::string& Utf8Text)
{
    std::fprintf(stderr, "velmora-cli: %s\n", Utf8Text.c_str());
}

class TCliImportUi : public IImportUi {
public:
    explicit TCliImportUi(const TImportOptions& Given)
        : FOptions(Given)
    {
    }

    // Set whenever something was told, so that a silent failure still gets a line.
    bool Reported = false;

    int ExecuteImportType(const std::string& FileName, bool InsideArchive) override
    {
        if (InsideArchive) {
            if (FOptions.MemberType >= 0)
                return FOptions.MemberType;
            if (FOptions.Preformatted && ImportTypeOfExtension(FileName) == kImportPlainText)
                return kImportPreformattedText;
            return kImportByExtension;
        }
        PrintNameMessage("cannot tell the type of \"" + BareName(FileName)
            + "\" by its extension: give --type N (--member-type N for an archive member)");
        Reported = true;
        return kImportByExtension;
    }

    void ChooseArchiveMember(const TStringList& Names, std::string& Selected) override
    {
        Selected.clear();
        if (!FOptions.Member.empty()) {
            int byBareName = -1, bareMatches = 0;
            for (int i = 0; i < Names.Count(); ++i) {
                if (Names[i] == FOptions.Member) {
                    Selected = Names[i];
                    return;
                }
                if (BareName(Names[i]) == FOptions.Member) {
                    byBareName = i;
                    ++bareMatches;
                }
            }
            if (bareMatches == 1) {
                Selected = Names[byBareName];
                return;
            }
            PrintNameMessage("the archive has no single text member \"" + FOptions.Member + "\"; its text members:");
        } else {
            PrintNameMessage("the archive holds several text members; choose one with --member NAME:");
        }
        for (const std::string& name : Names.Lines())
            std::fprintf(stderr, "  %s\n", name.c_str());
        Reported = true;
    }

    void ShowError(const std::string& Text) override
    {
        Fail(Text);
        Reported = true;
    }
    void ShowMessage(const std::string& Text) override
    {
        Fail(Text);
        Reported = true;
    }
    int Download(const std::string& URL, const std::string& FileName) override
    {
        std::string address = URL;
        return CliDownload(address, FileName, FDownloadMessage);
    }
    // The status text with the reason the download library or the file system gave.
    std::string DownloadErrorText(int /*Status*/) override { return FDownloadMessage; }
    TJobInfo* ConversionJob() override { return ::isatty(STDERR_FILENO) ? &FJob : nullptr; }
    TOptionsList* ContentsRules() override { return FOptions.Explain ? &Rules : nullptr; }
    // The rules of the book being imported.
    TOptionsList Rules;
    // Covers are made as the reader makes them, in a browser without a screen. The browser is a
    // program of its own (velmora-cover), so that this one needs no Qt: its libraries alone
    // would cost every command a tenth of a second and about 45 MB. It is started before the
    // first conversion, and gets ready meanwhile.
    // The browser starts while the book is converted, so that the cover costs little more than
    // its photograph; an e-book with its own picture never starts it.
    void CoverWanted() override
    {
        if (!FCoversTried)
            StartCovers();
    }
    bool MakeCover(TBookObject& Book) override
    {
        if (!FCoversTried)
            StartCovers();
        return FCovers.Running() && FCovers.MakeCover(Book, Book.Picture, kCoverTimeoutMs);
    }

private:
    void StartCovers()
    {
        FCoversTried = true;
        if (!FOptions.NoCover && !FCovers.Start())
            PrintNameMessage("velmora-cover cannot be started from beside velmora-cli; books keep the default cover");
    }

    const TImportOptions& FOptions;
    std::string FDownloadMessage;
    TTerminalJob FJob;
    TCoverProgram FCovers;
    bool FCoversTried = false;
};

// A caption on one line: its lines joined by " / ", blanks run together, cut after 100 bytes.
std::string OneLineCaption(const std::string& Caption)
{
    constexpr size_t kShown = 100;
    std::string line;
    bool lineBreak = false;
    bool blank = false;
    for (char c : Caption) {
        if (c == '\r' || c == '\n') {
            lineBreak = !line.empty();
            continue;
        }
        if (c == ' ' || c == '\t') {
            blank = !line.empty();
            continue;
        }
        if (lineBreak)
            line += " / ";
        else if (blank)
            line += ' ';
        lineBreak = blank = false;
        line += c;
        if (line.size() >= kShown) {
            line += "...";
            break;
        }
    }
    return line;
}

// Under the book's line, one line per contents entry: number, paragraph, the rule that made it
// and the caption, indented so that the book lines stay the only ones at the margin.
void ExplainContents(TCliContext& Context, TBookObject& Book, const TOptionsList& Rules)
{
    const TCodePage codePage = Book.CodePage();
    for (const TContentsEntry& entry : ContentsEntries(Book)) {
        std::string rule = Rules.GetValue(std::to_string(entry.Number));
        if (rule.empty())
            rule = "stored";
        PrintLine(Context,
            "  " + std::to_string(entry.Number) + "\t" + entry.Paragraph + "\t" + rule + "\t"
                + OneLineCaption(entry.Caption),
            codePage);
    }
}

bool ParseType(const std::string& Word, int& Type)
{
    if (Word.size() != 1 || Word[0] < '0' || Word[0] > '8')
        return false;
    Type = Word[0] - '0';
    return true;
}

// Empty when the words are good, else what is wrong with them.
std::string ParseOptions(const std::vector<std::string>& Args, TImportOptions& Parsed)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < Args.size(); ++i) {
        const std::string& word = Args[i];
        if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            Parsed.Files.push_back(word);
            continue;
        }
        const bool hasValue = i + 1 < Args.size();
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "--preformatted") {
            Parsed.Preformatted = true;
        } else if (word == "--no-cover") {
            Parsed.NoCover = true;
        } else if (word == "--explain") {
            Parsed.Explain = true;
        } else if (word == "--type") {
            if (!hasValue || !ParseType(Args[++i], Parsed.Type))
                return "--type needs an import type 0 to 8";
        } else if (word == "--member-type") {
            if (!hasValue || !ParseType(Args[++i], Parsed.MemberType))
                return "--member-type needs an import type 0 to 8";
        } else if (word == "--member") {
            if (!hasValue || Args[i + 1].empty())
                return "--member needs the name of an archive member";
            Parsed.Member = Args[++i];
        } else {
            return "unknown option \"" + word + "\" of import";
        }
    }
    if (Parsed.Files.empty())
        return "import needs at least one FILE";
    return std::string();
}

} // namespace

int RunImport(TCliContext& Context)
{
    TImportOptions options;
    const std::string wrong = ParseOptions(Context.Args, options);
    if (!wrong.empty())
        return Usage(wrong);
    if (!Library)
        return Fail("the library is not loaded");

    TCliImportUi ui(options);
    IImportUi* previous = SetImportUi(&ui);
    int failures = 0;
    for (const std::string& file : options.Files) {
        ui.Reported = false;
        ui.Rules.Clear();
        int type = options.Type;
        if (options.Preformatted && (type == kImportPlainText || (type == kImportByExtension && ImportTypeOfExtension(file) == kImportPlainText)))
            type = kImportPreformattedText;
        TBookObject* book = IsImportAddress(file) ? ImportFromURL(*Library, file) : ImportFile(*Library, file, type);
        if (book != nullptr) {
            std::fprintf(stdout, "%s\n", book->FileName.c_str());
            if (options.Explain)
                ExplainContents(Context, *book, ui.Rules);
            std::fflush(stdout);
            continue;
        }
        ++failures;
        if (!ui.Reported)
        {
            const std::string reason = WhyUnreadable(file);
            PrintNameMessage("\"" + file + "\" was not imported" + (reason.empty() ? "" : ": " + reason));
        }
    }
    SetImportUi(previous);
    return failures == 0 ? kExitOk : kExitFailure;
}
