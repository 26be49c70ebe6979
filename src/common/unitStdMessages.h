// unitStdMessages: the standard message boxes -- a Yes/No confirmation, an error box, a warning box
// and a plain information box, each with the text shown as passed (callers translate first).
// Modules call the functions here and never a window toolkit: the windowed program installs the
// boxes at start-up; without them the text goes to stderr and a confirmation answers No, so the
// command line and the core never wait on a person.
#pragma once

#include <string>

// Where the standard messages go. Texts are UTF-8 and plain text (never markup).
class IStdMessages {
public:
    virtual ~IStdMessages() = default;
    // True only for Yes.
    virtual bool Confirmation(const std::string& Text) = 0;
    virtual void Error(const std::string& Text) = 0;
    virtual void Warning(const std::string& Text) = 0;
    virtual void Information(const std::string& Text) = 0;
};

// Installs Sink (not owned; nullptr for stderr) and answers the previous one (nullptr for stderr).
// Set on the interface thread, at start-up or around a test.
IStdMessages* SetStdMessages(IStdMessages* Sink);

// The confirmation with Yes and No: true only for Yes.
bool ShowConfirmation(const std::string& Text);
// The error box with OK.
void ShowError(const std::string& Text);
// The warning box with OK.
void ShowWarning(const std::string& Text);
// The plain message box with OK.
void ShowInformation(const std::string& Text);
