// cliImport: the "import" command -- files into the library as the import of the core takes them,
// with the questions of the import answered from the command line instead of dialogs.
#pragma once

#include <string>
#include <vector>

// Args: the words after "import": FILE... [--type N] [--member NAME] [--member-type N]
// [--preformatted] [--no-cover]. The caller has loaded the settings and saves them afterwards.
// Prints the path of every new book file on standard output; answers the exit code.
int RunImport(const std::vector<std::string>& Args);

// fetch URL... [--import]: each address downloaded into the current folder under the name the
// import would give it (printed on standard output), a progress line on a terminal; with --import
// the downloads go into the library as "import" takes them. Failures name the status and exit 1.
int RunFetch(const std::vector<std::string>& Args);
// True for an http, https or ftp address, which "import" downloads before importing.
bool IsImportAddress(const std::string& S);
// DownloadToFile with a progress line on a terminal; Message: the status text and its detail.
int CliDownload(std::string& URL, const std::string& FileName, std::string& Message);
