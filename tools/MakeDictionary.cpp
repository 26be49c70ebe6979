// Makes the reader's dictionary from a dict-server dictionary; the build runs it:
//   velmora-make-dictionary SOURCE.index SOURCE.dict[.dz] OUTPUT-FOLDER
// writes OUTPUT-FOLDER/talmerk7gpl.koi and talmerk7gpl.koi.hash (each replaced only when whole)
// and prints the number of headwords.
#include "unitMakeDictionary.h"

#include <cstdio>
#include <string>

namespace {

bool WriteFileWhole(const std::string& Path, const std::string& Content)
{
    const std::string temporary = Path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(Content.data(), 1, Content.size(), file) == Content.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), Path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE.index SOURCE.dict[.dz] OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<TDictdEntry> entries;
    std::string error;
    if (!ReadDictdDictionary(argv[1], argv[2], entries, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::vector<TDictionaryLine> lines = MakeDictionaryLines(entries);
    std::string text;
    std::string index;
    WriteDictionary(lines, text, index);
    const std::string folder = std::string(argv[3]) + "/";
    // The index last: a dictionary whose index stands is whole.
    if (!WriteFileWhole(folder + "talmerk7gpl.koi", text)
        || !WriteFileWhole(folder + "talmerk7gpl.koi.hash", index)) {
        std::fprintf(stderr, "Cannot write the dictionary into \"%s\"\n", argv[3]);
        return 1;
    }
    std::printf("%zu headwords, %zu bytes\n", lines.size(), text.size());
    return 0;
}
