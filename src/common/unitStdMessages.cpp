// unitStdMessages: forwards the standard messages to the installed boxes, or to stderr.
#include "common/unitStdMessages.h"

#include <iostream>

namespace {

IStdMessages* GMessages = nullptr;

void ToStderr(const char* Kind, const std::string& Text) { std::cerr << Kind << Text << '\n'; }

} // namespace

IStdMessages* SetStdMessages(IStdMessages* Sink)
{
    IStdMessages* const previous = GMessages;
    GMessages = Sink;
    return previous;
}

bool ShowConfirmation(const std::string& Text)
{
    if (GMessages)
        return GMessages->Confirmation(Text);
    // Nobody can answer: No, the answer that changes nothing.
    ToStderr("", Text);
    return false;
}

void ShowError(const std::string& Text)
{
    if (GMessages)
        GMessages->Error(Text);
    else
        ToStderr("error: ", Text);
}

void ShowWarning(const std::string& Text)
{
    if (GMessages)
        GMessages->Warning(Text);
    else
        ToStderr("warning: ", Text);
}

void ShowInformation(const std::string& Text)
{
    if (GMessages)
        GMessages->Information(Text);
    else
        ToStderr("", Text);
}
