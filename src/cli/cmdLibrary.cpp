// The commands on the library and the settings: list, config.
#include "cli/cliCommands.h"

#include "app/unitSettings.h"
#include "common/unitFileNames.h"

// Prints one tab-separated line for each book, in the library's own order, and then saves the
// settings. The lines are already out by the time the save is tried, so a failed save gives a
// failure code after complete output.
int RunList(TCliContext& Context)
{
    if (!Context.Args.empty())
        return Usage("list takes no arguments");
    if (!LoadSettingsFor(Context))
        return kExitFailure;
    for (int i = 0; i < Library->Count(); ++i) {
        TBookObject* book = Library->GetBook(i);
        TOptionsList* general = book->GeneralInfo();
        // The charset is both the last column and the choice of code page for the whole line, so
        // each book is converted by its own setting. A name that is not a known Cyrillic charset
        // is printed as Windows-1252.
        const std::string charset = book->CurrentState()->GetValue("Encoding");
        const std::string fileName = BareName(book->FileName);
        const std::string line = general->GetValue("Uniquie Identifier") + "\t" + fileName + "\t"
            + general->GetValue("Title") + "\t" + general->GetValue("Author") + "\t" + charset;
        PrintLine(Context, line, CodePageOfCharset(charset));
    }
    std::string error;
    if (!SaveSettings(&error))
        return Fail(error);
    return kExitOk;
}

int RunConfig(TCliContext& Context)
{
    const auto& args = Context.Args;
    // The count is part of each test, so args[2] is read further down only for set.
    const bool get = args.size() == 2 && args[0] == "get";
    const bool set = args.size() == 3 && args[0] == "set";
    if (!get && !set)
        return Usage("config get KEY | config set KEY VALUE");
    if (!LoadSettingsFor(Context))
        return kExitFailure;
    // Keys and values arrive in UTF-8 and are stored in the ANSI code page.
    const std::string key = Context.Raw ? args[1] : FromUtf8(args[1], AnsiCodePage());
    if (get)
        PrintLine(Context, Options->GetValue(key), AnsiCodePage());
    else
        Options->SetValue(key, Context.Raw ? args[2] : FromUtf8(args[2], AnsiCodePage()));
    std::string error;
    if (!SaveSettings(&error))
        return Fail(error);
    return kExitOk;
}
