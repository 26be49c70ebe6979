/*
 * Turns the catalogue's lists into check-list entries, size totals and a download list, and asks
 * the archive and the engine which voices are installed. BuildVoiceEntries makes the entries that
 * SelectedVoiceSize and BuildDownloadList later read beside a parallel vector of check marks,
 * matched by index. An unknown size travels as -1, so the totals add sizes above 0 only. Nothing
 * is kept between calls.
 */
#include "speech/unitVoiceWizardLogic.h"

#include "app/unitSettings.h"
#include "common/unitAnsi.h"
#include "common/unitArchive.h"
#include "platform/unitEspeak.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

bool IsVoicePackageFileName(const std::string& FileName)
{
    // The length test has to come before substr: under four characters, size() - 4 would wrap
    // round and substr would throw. Five is the least, one character before the extension.
    if (FileName.empty() || FileName.size() > 100 || FileName[0] == '.' || FileName.size() < 5
        || !AnsiSameText(FileName.substr(FileName.size() - 4), ".zip"))
        return false;
    // A separator or colon could lead out of the folder the name is joined to. The cast keeps
    // bytes from 0x80 up, negative where char is signed, from counting as control characters.
    for (const char c : FileName)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

std::string VoiceDescriptionFile(const std::string& CurrentLanguage)
{
    return CurrentLanguage == "Russian" ? kVoiceDescriptionRussian : kVoiceDescriptionEnglish;
}

double VoicePackageSize(const TVoiceList& Sizes, const std::string& Package, char DecimalSeparator)
{
    if (Package.empty())
        return -1;
    const std::string text = Sizes.Value(Package);
    const double size = ParseVoiceSize(text, DecimalSeparator);
    // A negative first result gets a second reading with '.', unless that was the separator
    // already tried.
    return size >= 0 || DecimalSeparator == '.' ? size : ParseVoiceSize(text, '.');
}

namespace {

// Two decimals in at least Width columns, right-aligned. Made by hand: the C library's own
// formatting follows LC_NUMERIC, which the windowed program takes from the user.
std::string FixedTwo(double Value, char DecimalSeparator, size_t Width)
{
    // Rounding to whole hundredths before splitting lets the carry reach the integer part: 1.999
    // becomes 200 and prints as 2.00, not 1.100. Negative values print as zero.
    const long long hundredths = std::llround(std::max(0.0, Value) * 100.0);
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%02lld", hundredths % 100);
    std::string text = std::to_string(hundredths / 100) + DecimalSeparator + fraction;
    if (text.size() < Width)
        text.insert(0, Width - text.size(), ' ');
    return text;
}

} // namespace

std::string VoiceSizeText(double Megabytes, char DecimalSeparator)
{
    return FixedTwo(Megabytes, DecimalSeparator, 0) + " " + Translate("Mb");
}

std::vector<TVoiceEntry> BuildVoiceEntries(
    const TVoiceList& Names, const TVoiceList& Sizes, char DecimalSeparator)
{
    std::vector<TVoiceEntry> entries;
    for (const TVoiceListLine& line : Names.Lines) {
        TVoiceEntry entry;
        // A line without a value is a heading: its empty package gives size -1 below, which leaves
        // the entry disabled.
        entry.Package = line.HasValue ? Names.Value(line.Name) : std::string();
        entry.Size = VoicePackageSize(Sizes, entry.Package, DecimalSeparator);
        entry.Enabled = entry.Size > 0;
        entry.Text = line.Name;
        if (entry.Enabled) {
            // Pads to 35 bytes so that the sizes line up; a longer name is kept whole and pushes
            // its size to the right.
            if (entry.Text.size() < 35)
                entry.Text.append(35 - entry.Text.size(), ' ');
            entry.Text
                += " ( " + FixedTwo(entry.Size, DecimalSeparator, 5) + " " + Translate("Mb") + " )";
        }
        entries.push_back(entry);
    }
    return entries;
}

double SelectedVoiceSize(const std::vector<TVoiceEntry>& Entries, const std::vector<bool>& Checked)
{
    double total = 0;
    // Stops at the shorter of the two vectors, so entries without a check mark count as unchecked.
    for (size_t i = 0; i < Entries.size() && i < Checked.size(); ++i)
        if (Checked[i] && Entries[i].Size > 0)
            total += Entries[i].Size;
    return total;
}

std::vector<std::string> BuildDownloadList(const std::vector<TVoiceEntry>& Entries,
    const std::vector<bool>& Checked, bool SpeechSystemPresent, const TVoiceList& Urls)
{
    std::vector<std::string> files;
    // Goes in first, so that the engine's data is fetched ahead of the voices.
    if (!SpeechSystemPresent && !Urls.Value(kEngineDataPackage).empty())
        files.emplace_back(kEngineDataPackage);
    for (size_t i = 0; i < Entries.size() && i < Checked.size(); ++i)
        if (Checked[i] && !Entries[i].Package.empty())
            files.push_back(Entries[i].Package);
    return files;
}

double DownloadListSize(
    const std::vector<std::string>& Files, const TVoiceList& Sizes, char DecimalSeparator)
{
    double total = 0;
    // Works per list item, so a file listed twice is counted twice.
    for (const std::string& file : Files) {
        const double size = VoicePackageSize(Sizes, file, DecimalSeparator);
        if (size > 0)
            total += size;
    }
    return total;
}

std::string OverwriteVoiceQuestion(const std::string& FileName)
{
    return Translate("File") + " \"" + FileName + "\" " + Translate("already downloaded.") + "\r\n"
        + Translate("Overwrite it?");
}

std::vector<std::string> InstalledVoiceNames(
    const std::string& Package, const std::string& VoiceFolder)
{
    std::vector<TArchiveMember> members;
    std::string detail;
    std::vector<std::string> names;
    if (ListArchiveMembers(Package, TArchiveFormat::Zip, members, detail) != TArchiveError::Ok)
        return names;
    for (const TArchiveMember& member : members) {
        TSpeechVoice voice;
        // Only members at the archive's top level are looked up, and the name is read from the
        // file in VoiceFolder, not from the archive. VoiceFolder must end with a separator, since
        // the name is simply appended.
        if (member.Name.find('/') == std::string::npos
            && ReadVoiceFile(VoiceFolder + member.Name, voice))
            names.push_back(voice.Name);
    }
    return names;
}

int CountInstalledVoices(const std::string& Prefix, const std::string& OwnFolder)
{
    if (!EspeakAvailable())
        return 0;
    const std::string folder
        = OwnFolder.empty() && !DataFolder.empty() ? DataFolder + kVoiceFolderName : OwnFolder;
    const std::string prefix = AnsiLowerCase(Prefix);
    int count = 0;
    // A voice name shorter than the prefix cannot match; an empty prefix counts every voice.
    for (const TSpeechVoice& voice : EspeakVoices(folder))
        if (AnsiLowerCase(voice.Name.substr(0, prefix.size())) == prefix)
            ++count;
    return count;
}
