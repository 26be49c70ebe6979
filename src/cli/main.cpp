// velmora-cli: the core of Velmora as commands, for scripts, batch work and tests.
#include "cli/cliCommands.h"

#include "app/unitSettings.h"
#include "common/unitMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>

namespace {

std::string ExecutablePath(const char* Argv0)
{
    // readlink adds no terminating zero, so the string is built from the returned length. When the
    // link cannot be read, argv[0] is used as it stands.
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0)
        return std::string(buffer, static_cast<size_t>(n));
    return Argv0;
}

// Commands that work on the data folder: the settings are loaded first and saved afterwards.
template <int (*Run)(TCliContext&)> int WithSettings(TCliContext& Context)
{
    if (!LoadSettingsFor(Context))
        return kExitFailure;
    const int result = Run(Context);
    std::string error;
    // The save comes first in the condition, so it is tried even after a failed command. The
    // command's own failure code then takes precedence over a failed save.
    if (!SaveSettings(&error) && result == kExitOk)
        return Fail(error);
    return result;
}

// fetch works on the data folder only when it imports.
int RunFetchCommand(TCliContext& Context)
{
    const bool import = std::find(Context.Args.begin(), Context.Args.end(), "--import") != Context.Args.end();
    return import ? WithSettings<RunFetch>(Context) : RunFetch(Context);
}

} // namespace

int main(int argc, char** argv)
{
    ReturnLargeBlocksToTheSystem();
    // Set before any command runs, since keys, values and comparisons of text depend on this code
    // page.
    SetAnsiCodePage(CodePageOfLocale());
    TCliContext context;
    context.ExecutablePath = ExecutablePath(argv[0]);
    std::string command;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options tested with command.empty() count only before the command name. In "velmora-cli
        // list --help" the word goes to list as an argument, and list refuses it.
        if (command.empty() && arg == "--data-dir") {
            if (i + 1 >= argc)
                return Usage("--data-dir needs a folder");
            context.DataDir = argv[++i];
        } else if (command.empty() && (arg == "--help" || arg == "-h" || arg == "help")) {
            PrintUsage(stdout);
            return kExitOk;
        } else if (command.empty() && (arg == "--version" || arg == "-v")) {
            std::printf("velmora-cli %s\n", AppVersion);
            return kExitOk;
        } else if (arg == "--raw") {
            // Accepted before or after the command name, and not passed on, so commands see it
            // only as Context.Raw.
            context.Raw = true;
        } else if (command.empty()) {
            command = arg;
        } else {
            context.Args.push_back(arg);
        }
    }
    // File and folder names are appended to the data folder without a separator, so a given folder
    // must end in a slash. An empty one stays empty, as a lone slash would mean the root folder.
    if (!context.DataDir.empty() && context.DataDir.back() != '/')
        context.DataDir += '/';

    // WithSettings wraps commands such as render and speak, which use the settings but do not load
    // them. list, config and translate call LoadSettingsFor themselves, so wrapping them as well
    // would load the settings twice. A new command needs one way or the other if it touches the
    // settings.
    static const std::map<std::string, int (*)(TCliContext&)> kCommands = {
        { "info", RunInfo },
        { "page", RunPage },
        { "paragraph", RunParagraph },
        { "list", RunList },
        { "config", RunConfig },
        { "detect", RunDetect },
        { "translate", RunTranslate },
        { "expand", RunExpand },
        { "contents", RunContents },
        { "bookmarks", RunBookmarks },
        { "bookmark", RunBookmark },
        { "search", RunSearch },
        { "render", WithSettings<RunRender> },
        { "import", WithSettings<RunImport> },
        { "fetch", RunFetchCommand },
        { "voices", WithSettings<RunVoices> },
        { "speak", WithSettings<RunSpeak> },
        { "set", RunSet },
        { "rebuild", RunRebuild },
    };
    if (command.empty())
        return Usage("no command given");
    const auto it = kCommands.find(command);
    if (it == kCommands.end())
        return Usage("unknown command \"" + command + "\"");
    return it->second(context);
}
