// unitFileNames: the rules of file names that imports, archives and the catalogue share. Names
// from archives and other systems may separate folders with "\" as well as "/".
#pragma once

#include <string>

// Name without its folders.
std::string BareName(const std::string& Name);
// The bare name's last extension with its dot, lower-cased in the ANSI code page; "" for none.
std::string LowerExtension(const std::string& Name);
// Whether a bare name can name a file of its own: not empty, not "." or "..", and no longer than
// the 255 bytes the desktop's file systems take.
bool UsableFileName(const std::string& Name);
