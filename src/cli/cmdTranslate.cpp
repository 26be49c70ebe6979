// translate: words looked up in the English-Russian dictionary, as the reader's dialog shows them.
#include "cli/cliCommands.h"

#include "app/unitSettings.h"
#include "translate/unitTranslate.h"

#include <cstdio>

int RunTranslate(TCliContext& Context)
{
    if (Context.Args.empty())
        return Usage("translate needs at least one word");
    if (!LoadSettingsFor(Context))
        return kExitFailure;
    if (!DictionaryPresent)
        return Fail("Dictionary not found");
    TDictionaryIndex index;
    index.LoadFromFile(DictionaryIndexPath(ProgramFolder));
    const std::string text = DictionaryTextPath(ProgramFolder);
    for (size_t i = 0; i < Context.Args.size(); ++i) {
        std::string word
            = Context.Raw ? Context.Args[i] : FromUtf8(Context.Args[i], AnsiCodePage());
        std::string transcription;
        std::vector<std::string> article;
        TranslateWord(index, text, word, transcription, article);
        if (i > 0)
            std::fputc('\n', stdout);
        // Headwords and transcriptions are the dictionary's own KOI8-R bytes; the article is
        // Windows-1251 by now.
        PrintLine(Context, word, TCodePage::koi8r);
        PrintLine(Context, transcription, TCodePage::koi8r);
        for (const std::string& line : article)
            PrintLine(Context, line, TCodePage::cp1251);
    }
    return kExitOk;
}
