// The expand command: a template tried against a flat option file.
#include "cli/cliCommands.h"

#include "cli/cliSupport.h"
#include "persist/unitDataStreaming.h"
#include "render/unitSubstitutions.h"

#include <cstdio>
#include <exception>

namespace {

const char* const kExpandUsage
    = "expand TEMPLATE [--data FILE] [--prefix P] [--delimiter C] [--raw]";

} // namespace

// Checks all words before touching anything, then expands the template into a list of lines and
// prints it only if the expansion succeeded, so a failure leaves no partial output.
int RunExpand(TCliContext& Context)
{
    const std::vector<std::string>& Args = Context.Args;
    std::string templateFile;
    std::string dataFile;
    std::string prefix;
    char delimiter = '|';
    const bool raw = Context.Raw;
    for (size_t i = 0; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        // The word after an option is taken as its value whatever it looks like, even if it starts
        // with "--".
        const bool hasValue = i + 1 < Args.size();
        if (arg == "--data" || arg == "--prefix" || arg == "--delimiter") {
            if (!hasValue)
                return Usage(arg + " needs a value; " + kExpandUsage);
            const std::string& value = Args[++i];
            if (arg == "--data") {
                dataFile = value;
            } else if (arg == "--prefix") {
                prefix = value;
            } else {
                // One byte is meant: a character that takes two bytes in UTF-8 is refused.
                if (value.size() != 1)
                    return Usage("--delimiter needs one character; " + std::string(kExpandUsage));
                delimiter = value[0];
            }
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            return Usage("unknown option " + arg + "; " + kExpandUsage);
        } else if (templateFile.empty()) {
            templateFile = arg;
        } else {
            return Usage(std::string("expand takes one template; ") + kExpandUsage);
        }
    }
    if (templateFile.empty())
        return Usage(std::string("expand needs a template file; ") + kExpandUsage);

    // No save dialog in a terminal: MAKEFILE( is answered as cancelled.
    ISaveDialog* const previousDialog = SaveDialog();
    // The dialog is shared by the whole program, so both ways out below put the previous one back.
    SetSaveDialog(nullptr);
    TOptionsList data;
    TStringList lines;
    try {
        // Without --data the template is expanded against an empty option list.
        if (!dataFile.empty())
            data.LoadFromFile(dataFile);
        ExpandTemplate(lines, templateFile, data, prefix, delimiter);
    } catch (const std::exception& e) {
        SetSaveDialog(previousDialog);
        return Fail(e.what());
    }
    SetSaveDialog(previousDialog);

    // Raw output writes the joined text in one piece, while the other branch converts line by line
    // from the ANSI code page and adds each line end itself.
    if (raw) {
        const std::string text = lines.Text();
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        for (const std::string& line : lines.Lines()) {
            const std::string text = ToUtf8(line, AnsiCodePage());
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputc('\n', stdout);
        }
    }
    // Output may still sit in the buffer, so a write error such as a full disk may show only at
    // this flush; it then gives exit code 1.
    return std::fflush(stdout) == 0 ? kExitOk : Fail("Cannot write the output");
}
