// unitEpubImport: EPUB 2 and 3 books -- the container's rootfile, the package's metadata,
// manifest and spine, the spine's documents in reading order (each opening a page), the
// contents from the navigation document or the NCX, and the cover image. Only members of the
// container are ever read: a reference leading out of it is dropped.
#pragma once

#include "text/unitBookBuilder.h"

#include <cstdint>
#include <string>

// All members read from one book come to no more than this many bytes, however small the
// container; the limit beyond that grows with the container's size.
constexpr int64_t kEpubBaseUnpackLimit = int64_t(64) << 20;
constexpr int64_t kEpubUnpackRatio = 40;

// False with ErrorText (an untranslated message) when no book can be made; with ErrorText empty
// when the person stopped the import (each spine document is a part of Builder's reading step).
bool ReadEpubBook(const std::string& FileName, TBookBuilder& Builder, std::string& ErrorText);

// Href (percent-encoded, relative to the folder of From, a member name) as a member name;
// "" when it leads outside the container, is absolute or names another scheme. The fragment
// is cut off into Fragment.
std::string ResolveMemberPath(
    const std::string& From, const std::string& Href, std::string* Fragment = nullptr);
