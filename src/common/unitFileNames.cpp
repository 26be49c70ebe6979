/*
 * Takes names apart and checks them as text alone, never asking the disk.
 */
#include "common/unitFileNames.h"

#include "common/unitAnsi.h"

namespace {

constexpr size_t kMaxFileNameLength = 255;

} // namespace

std::string BareName(const std::string& Name)
{
    const size_t slash = Name.find_last_of("/\\");
    return slash == std::string::npos ? Name : Name.substr(slash + 1);
}

std::string LowerExtension(const std::string& Name)
{
    // Folders go first, so the dot in "a.b/c" starts no extension; "a/B.TXT" gives ".txt".
    const std::string bare = BareName(Name);
    const size_t dot = bare.rfind('.');
    return dot == std::string::npos ? std::string() : AnsiLowerCase(bare.substr(dot));
}

bool UsableFileName(const std::string& Name)
{
    // The length counts bytes, not characters.
    return !Name.empty() && Name != "." && Name != ".." && Name.size() <= kMaxFileNameLength;
}
