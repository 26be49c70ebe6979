// unitSubstitutions: the template language. A template line holds expressions between two
// delimiter characters; each is evaluated against a data list of name=value entries and replaced
// by its value. Values are strings; names, quoted literals, string and address functions,
// comparisons, logical operators, conditional blocks and MAKEFILE( make up the language.
#pragma once

#include "common/unitStringList.h"
#include "persist/unitDataStreaming.h"

#include <string>

// Expressions nest at most this deep; a deeper one ends as at a missing closing character, so no
// template can exhaust the stack.
constexpr int kMaxTemplateNesting = 64;

// What MAKEFILE( asks of the save-file dialog.
struct TSaveDialogRequest {
    std::string FileName;
    // Without the dot.
    std::string DefaultExt;
    // "*.ext|*.ext".
    std::string Filter;
    bool OverwritePrompt = true;
    bool PathMustExist = true;
};

// The save-file dialog of MAKEFILE(. The windowed program installs one; without one every request
// counts as cancelled (the command-line tool).
class ISaveDialog {
public:
    virtual ~ISaveDialog() = default;
    // The chosen file's path, or empty when the user cancelled.
    virtual std::string Execute(const TSaveDialogRequest& Request) = 0;
};

// Not owned; nullptr cancels every request.
void SetSaveDialog(ISaveDialog* Dialog);
ISaveDialog* SaveDialog();

// Expands one line in place. Nothing in an expression raises.
void ExpandLine(
    const TOptionsList& Data, char Delimiter, std::string& Line, const std::string& Prefix);
// Expands every line in order, in place.
void ExpandLines(
    const TOptionsList& Data, char Delimiter, TStringList& Lines, const std::string& Prefix);
// Replaces Lines by those of the file, expanded. Raises EFOpenError when the file cannot be read.
void ExpandTemplate(TStringList& Lines, const std::string& FileName, const TOptionsList& Data,
    const std::string& Prefix, char Delimiter);
// Expands Source into Target, which is replaced. Raises EFOpenError naming Source or
// EFCreateError naming Target.
void ExpandTemplateFile(const std::string& Source, const std::string& Target,
    const TOptionsList& Data, const std::string& Prefix, char Delimiter);
