// velmora-make-voices: our voice files packed as the voice wizard downloads them -- one zip per
// voice file, with the catalogue lines of each package (size, address, SHA-256).
//
//   velmora-make-voices DATA-FOLDER BASE-URL VOICE-FILE...
//
// writes DATA-FOLDER/voices/<stem>.zip, DATA-FOLDER/voice_size.dat, voice_url.dat and
// voice_sha256.dat. The zips store their member uncompressed with a fixed date and fixed
// attributes, so the same voice file always makes the same bytes and the shipped digest holds.
#include "common/unitStreams.h"
#include "speech/unitVoicePackages.h"

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

void Put(std::string& Out, uint32_t Value, int Bytes)
{
    for (int i = 0; i < Bytes; ++i)
        Out += static_cast<char>((Value >> (8 * i)) & 0xFF);
}

// 2026-01-01 00:00 in the zip's DOS form.
constexpr uint32_t kDosTime = 0;
constexpr uint32_t kDosDate = ((2026 - 1980) << 9) | (1 << 5) | 1;

// The fields a stored member's local header and its central directory entry share, from the
// version needed to the name's length.
void PutMemberFields(std::string& Out, uint32_t Crc, uint32_t Size, uint32_t NameLength)
{
    Put(Out, 20, 2);
    Put(Out, 0, 2);
    Put(Out, 0, 2);
    Put(Out, kDosTime, 2);
    Put(Out, kDosDate, 2);
    Put(Out, Crc, 4);
    Put(Out, Size, 4);
    Put(Out, Size, 4);
    Put(Out, NameLength, 2);
    Put(Out, 0, 2);
}

std::string StoredZip(const std::string& Name, const std::string& Data)
{
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(Data.data()), static_cast<uInt>(Data.size())));
    const uint32_t size = static_cast<uint32_t>(Data.size());
    const uint32_t nameLength = static_cast<uint32_t>(Name.size());
    std::string zip;
    Put(zip, 0x04034b50, 4);
    PutMemberFields(zip, crc, size, nameLength);
    zip += Name;
    zip += Data;
    const uint32_t directoryAt = static_cast<uint32_t>(zip.size());
    Put(zip, 0x02014b50, 4);
    Put(zip, 20, 2);
    PutMemberFields(zip, crc, size, nameLength);
    // Comment length, disk, internal and external attributes, the local header's offset.
    Put(zip, 0, 2);
    Put(zip, 0, 2);
    Put(zip, 0, 2);
    Put(zip, 0, 4);
    Put(zip, 0, 4);
    zip += Name;
    const uint32_t directorySize = static_cast<uint32_t>(zip.size()) - directoryAt;
    Put(zip, 0x06054b50, 4);
    Put(zip, 0, 2);
    Put(zip, 0, 2);
    Put(zip, 1, 2);
    Put(zip, 1, 2);
    Put(zip, directorySize, 4);
    Put(zip, directoryAt, 4);
    Put(zip, 0, 2);
    return zip;
}

bool WriteAll(const std::string& Path, const std::string& Data)
{
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out << Data;
    return static_cast<bool>(out.flush());
}

std::string BaseName(const std::string& Path)
{
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Megabytes rounded up to hundredths, so that a small package never shows as nothing.
std::string SizeText(size_t Bytes)
{
    const long long hundredths
        = static_cast<long long>(std::ceil(static_cast<double>(Bytes) * 100.0 / (1024.0 * 1024.0)));
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: velmora-make-voices DATA-FOLDER BASE-URL VOICE-FILE...\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const std::string base = argv[2];
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "voices").c_str(), 0755);
    std::string sizes, urls, digests;
    for (int i = 3; i < argc; ++i) {
        std::string voice;
        try {
            voice = ReadFileBytes(argv[i]);
        } catch (const std::exception&) {
            std::fprintf(stderr, "velmora-make-voices: cannot read %s\n", argv[i]);
            return 1;
        }
        const std::string member = BaseName(argv[i]);
        const std::string package = member.substr(0, member.rfind('.')) + ".zip";
        const std::string zip = StoredZip(member, voice);
        const std::string path = folder + "voices/" + package;
        if (!WriteAll(path, zip)) {
            std::fprintf(stderr, "velmora-make-voices: cannot write %s\n", package.c_str());
            return 1;
        }
        sizes += package + "=" + SizeText(zip.size()) + "\r\n";
        urls += package + "=" + base + package + "\r\n";
        digests += package + "=" + Sha256OfFile(path) + "\r\n";
    }
    if (!WriteAll(folder + "voice_size.dat", sizes) || !WriteAll(folder + "voice_url.dat", urls)
        || !WriteAll(folder + "voice_sha256.dat", digests)) {
        std::fprintf(stderr, "velmora-make-voices: cannot write the catalogue\n");
        return 1;
    }
    return 0;
}
