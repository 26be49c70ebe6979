// detect: the code page of a text file by the import's rule and by the converter's rule.
#include "cli/cliCommands.h"

#include "common/unitStreams.h"
#include "text/unitEncodings.h"

#include <cstdio>

int RunDetect(TCliContext& Context)
{
    if (Context.Args.size() != 1)
        return Usage("detect needs one text file");
    TStringList lines;
    try {
        lines.LoadFromFile(Context.Args[0]);
    } catch (const EStreamError& e) {
        return Fail(e.what());
    }
    std::printf("%s %s\n", CharsetName(DetectEncoding(lines)).c_str(),
        CharsetName(DetectCharset(lines)).c_str());
    return kExitOk;
}
