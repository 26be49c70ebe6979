// cliCommands: the page commands of velmora-cli. Args are the words after the command name; each
// answers 0, 1 for a failure (the message on standard error) or 2 for a usage error.
#pragma once

#include <string>
#include <vector>

// expand TEMPLATE [--data FILE] [--prefix P] [--delimiter C] [--raw]: the template's lines
// expanded against the flat option file FILE (none: an empty list), printed in UTF-8, or with
// --raw as the bytes the expanded file would hold. MAKEFILE( counts as cancelled. Needs no
// settings.
int RunExpand(const std::vector<std::string>& Args);
// render BOOK (--page N | --paragraph N) --out DIR: writes vpage.html, vpage.css, contents.html
// and the page script into DIR for that page of the book, with the settings already loaded, so
// that DIR/vpage.html opens in a browser as the reader shows it.
int RunRender(const std::vector<std::string>& Args);
