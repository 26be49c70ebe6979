/*
 * Reads the wizard's catalogue files and installs a downloaded voice package once its name, size,
 * digest and members have passed. A catalogue is split into lines that Value searches from the
 * top, and ParseVoiceSize turns a size text into a number. Installation unpacks the members into a
 * staging folder inside the voice folder and then renames them into place. Failures come back as
 * false, -1 or an empty string, which callers have to test.
 */
#include "speech/unitVoicePackages.h"

#include "common/unitAnsi.h"
#include "common/unitArchive.h"
#include "persist/unitDataStreaming.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Letter case does not count, so "A.VOICE" ends with ".voice". The size test comes first because a
// longer Tail would make the subtraction wrap round.
bool EndsWith(const std::string& S, const std::string& Tail)
{
    return S.size() >= Tail.size() && AnsiSameText(S.substr(S.size() - Tail.size()), Tail);
}

// A member name that is a plain file name: no folder, no parent, nothing hidden.
bool IsBareVoiceName(const std::string& Name)
{
    // The leading dot rules out a bare ".voice", which would otherwise pass the ending test below.
    if (Name.empty() || Name.size() > 100 || Name[0] == '.')
        return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // refused as control characters.
    for (const char c : Name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return EndsWith(Name, ".voice");
}

} // namespace

bool TVoiceList::Load(const std::string& Path)
{
    Lines.clear();
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    std::string line;
    // Empty lines are skipped, which also lets CR LF pass as one line end. Only the first "="
    // splits, so "a=b=c" gives the name "a" and the text "b=c" to decode.
    const auto flush = [&] {
        if (line.empty())
            return;
        TVoiceListLine entry;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            entry.Name = line;
        } else {
            entry.Name = line.substr(0, eq);
            entry.Value = DecodeValue(line.substr(eq + 1));
            entry.HasValue = true;
        }
        Lines.push_back(entry);
        line.clear();
    };
    for (const char c : text) {
        if (c == '\r' || c == '\n')
            flush();
        else
            line += c;
    }
    flush();
    return true;
}

std::string TVoiceList::Value(const std::string& Name) const
{
    for (const TVoiceListLine& line : Lines)
        if (line.HasValue && AnsiSameText(line.Name, Name))
            return line.Value;
    return {};
}

// Takes digits with at most one separator, so a sign, a blank or a second separator gives -1. With
// "." as separator, "2.5" gives whole 2 and fraction 5 * 0.1, together 2.5; "5." is 5, while "."
// alone has no digit and gives -1.
double ParseVoiceSize(const std::string& Text, char DecimalSeparator)
{
    if (Text.empty())
        return -1;
    double whole = 0, fraction = 0, scale = 1;
    bool seenSeparator = false, digits = false;
    for (const char c : Text) {
        if (c >= '0' && c <= '9') {
            digits = true;
            if (seenSeparator) {
                scale /= 10;
                fraction += (c - '0') * scale;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else if (c == DecimalSeparator && !seenSeparator) {
            seenSeparator = true;
        } else {
            return -1;
        }
    }
    return digits ? whole + fraction : -1;
}

std::string Sha256OfFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        return {};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return {};
    }
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the fail state, yet its bytes still count,
        // so the hash goes by gcount.
        if (in.gcount() > 0)
            EVP_DigestUpdate(context, buffer, static_cast<size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // A read error ends the loop too; bad() tells it from the plain end of the file, so half a
    // file gives no digest.
    const bool ok = !in.bad() && EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok)
        return {};
    static const char* const kHex = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

bool InstallVoicePackage(const std::string& Path, const std::string& FileName,
    const std::string& Digest, const std::string& VoiceFolder, std::string& Error)
{
    if (EndsWith(FileName, ".exe")) {
        Error = "Programs are never installed: \"" + FileName + "\"";
        return false;
    }
    if (!EndsWith(FileName, ".zip")) {
        Error = "Not a voice package: \"" + FileName + "\"";
        return false;
    }
    struct stat st { };
    if (::stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Error = "Cannot read \"" + FileName + "\"";
        return false;
    }
    // Tested before hashing, so an oversized file is not read through.
    if (st.st_size > kVoicePackageMaxBytes) {
        Error = "The voice package \"" + FileName + "\" is too large";
        return false;
    }
    const std::string digest = Sha256OfFile(Path);
    // An empty string on either side is refused outright, so a missing digest and a file that
    // could not be hashed cannot match each other.
    if (Digest.empty() || digest.empty() || !AnsiSameText(digest, Digest)) {
        Error = "The voice package \"" + FileName
            + "\" is not the one the program knows (its SHA-256 differs)";
        return false;
    }
    std::vector<TArchiveMember> members;
    std::string detail;
    if (ListArchiveMembers(Path, TArchiveFormat::Zip, members, detail) != TArchiveError::Ok) {
        Error = "The voice package \"" + FileName + "\" cannot be read: " + detail;
        return false;
    }
    if (members.empty() || static_cast<int>(members.size()) > kVoicePackageMaxMembers) {
        Error = "The voice package \"" + FileName + "\" holds no voices";
        return false;
    }
    for (const TArchiveMember& member : members) {
        if (!IsBareVoiceName(member.Name) || member.Encrypted) {
            Error = "The voice package \"" + FileName + "\" holds a file it may not: \""
                + member.Name + "\"";
            return false;
        }
        if (member.Size > kVoiceFileMaxBytes) {
            Error = "The voice package \"" + FileName + "\" holds a file too large: \""
                + member.Name + "\"";
            return false;
        }
    }
    // Everything is taken out into a folder of its own first, so that a refusal halfway leaves
    // the voice folder as it was.
    std::string folder = VoiceFolder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    ::mkdir(folder.c_str(), 0755);
    // Lying inside the voice folder, the staging folder normally shares its file system, which
    // rename needs. The process id keeps two running programs apart.
    const std::string staging = folder + ".install-" + std::to_string(::getpid()) + "/";
    ::mkdir(staging.c_str(), 0700);
    std::vector<std::string> taken;
    const auto cleanUp = [&] {
        for (const std::string& name : taken)
            std::remove((staging + name).c_str());
        ::rmdir(staging.c_str());
    };
    for (const TArchiveMember& member : members) {
        const TArchiveError result = ExtractArchiveMember(Path, TArchiveFormat::Zip, member.Name,
            staging + member.Name, kVoiceFileMaxBytes, detail);
        if (result != TArchiveError::Ok) {
            cleanUp();
            Error = "The voice package \"" + FileName + "\" cannot be unpacked: \"" + member.Name
                + "\"";
            return false;
        }
        taken.push_back(member.Name);
    }
    for (const std::string& name : taken) {
        if (std::rename((staging + name).c_str(), (folder + name).c_str()) != 0) {
            cleanUp();
            Error = "Cannot write into the voice folder \"" + folder + "\"";
            return false;
        }
    }
    // The files have moved by now; with the list emptied, cleanUp just removes the staging folder.
    taken.clear();
    cleanUp();
    return true;
}
