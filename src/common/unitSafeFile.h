// unitSafeFile: crash-safe replacement of a whole file. The new content goes to a temporary file
// in the same folder, which is fsynced and renamed over the old file, and the folder is fsynced:
// a crash or a full disk at any moment leaves either the old file or the new one.
#pragma once

#include <string>
#include <string_view>

// False on any failure; the old file is then untouched and no temporary file is left behind.
bool SafeWriteFile(const std::string& Path, std::string_view Content);
