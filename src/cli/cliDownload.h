// cliDownload: the downloads that "import" and "fetch" share.
#pragma once

#include <string>

// True for an http, https or ftp address, which "import" downloads before importing.
bool IsImportAddress(const std::string& S);
// DownloadToFile with a progress line on a terminal; Message: the status text and its detail.
int CliDownload(std::string& URL, const std::string& FileName, std::string& Message);
