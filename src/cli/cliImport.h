// cliImport: the "import" command -- files into the library as the import of the core takes them,
// with the questions of the import answered from the command line instead of dialogs.
#pragma once

#include <string>
#include <vector>

// Args: the words after "import": FILE... [--type N] [--member NAME] [--member-type N]
// [--preformatted] [--no-cover]. The caller has loaded the settings and saves them afterwards.
// Prints the path of every new book file on standard output; answers the exit code.
int RunImport(const std::vector<std::string>& Args);
