// unitVoicePackages: the voice packages the voice wizard installs -- the catalogue files shipped in
// data/ (display name = package file name; package file name = size in megabytes, = address, =
// SHA-256 digest), and the checked installation of a downloaded package into the voice folder. A
// package is a zip archive of voice files ("*.voice") taken out under their bare names only;
// nothing of it is ever run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One line of a catalogue file: the text before the first "=" and the value after it (decoded by
// the value rules of the option lists); a line without "=" has no value.
struct TVoiceListLine {
    std::string Name;
    std::string Value;
    bool HasValue = false;
};

struct TVoiceList {
    std::vector<TVoiceListLine> Lines;
    // False when the file cannot be read (the list is then empty).
    bool Load(const std::string& Path);
    // The value of the first line named Name, without regard to case; empty when none.
    std::string Value(const std::string& Name) const;
};

// A size in megabytes written with DecimalSeparator; -1 when it does not read so.
double ParseVoiceSize(const std::string& Text, char DecimalSeparator);

// The hexadecimal SHA-256 of a file, lower case; empty when it cannot be read.
std::string Sha256OfFile(const std::string& Path);

// Limits of a package: its own size, its members, the bytes of one voice file.
constexpr int64_t kVoicePackageMaxBytes = 4 * 1024 * 1024;
constexpr int kVoicePackageMaxMembers = 64;
constexpr int64_t kVoiceFileMaxBytes = 64 * 1024;

// Checks the package at Path against Digest (the digest shipped for its file name FileName) and
// takes its voice files into VoiceFolder. On any refusal nothing is written into VoiceFolder and
// Error says why.
bool InstallVoicePackage(const std::string& Path, const std::string& FileName,
    const std::string& Digest, const std::string& VoiceFolder, std::string& Error);
