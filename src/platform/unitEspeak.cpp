/*
 * Turns text into speech samples through the eSpeak NG library, lists its voices together with
 * voices described by files in a folder, chooses a default voice, parses speech control tags, and
 * writes and reads mono 16-bit WAV files. The library is started once, on first use, and has state
 * shared by the whole process, so the functions that call it hold one lock. During a synthesis the
 * file-level Current variables carry the caller's sinks to the library's callback, which hands
 * over samples and word positions before EspeakSpeak returns. Voices from files name a library
 * voice as their base and are read again for each synthesis.
 */
#include "platform/unitEspeak.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>

namespace {

// The mutex is not recursive. Code that already holds it, the callback and the sinks it calls
// included, must not call EspeakSampleRate, EspeakVoices or EspeakSpeak, or it would lock up;
// inside this code SampleRateUnlocked serves instead.
std::mutex& LibraryLock()
{
    static std::mutex lock;
    return lock;
}

// Set by the one synthesis running (under the library lock).
const TSampleSink* CurrentSink = nullptr;
// May point to an empty function when the caller wants no words, so the callback tests both the
// pointer and the function.
const TWordSink* CurrentWords = nullptr;
// UTF-16 offset of each character of the text being spoken, with the total length as one extra
// entry at the end.
const std::vector<int>* CurrentOffsets = nullptr;
// Text position of the last word reported, counted from 1; 0 before the first word.
int CurrentLastWord = 0;
// Set when the sample sink answers false. It makes later callbacks refuse at once and lets
// EspeakSpeak tell a wanted stop from a failure.
bool CurrentCut = false;

// Declared ahead because the callback needs the rate while the function that starts the library
// needs the callback.
int SampleRateUnlocked();

// Called by the library on the thread inside espeak_Synth; 0 lets the synthesis go on, 1 stops it.
// The samples of a block go out before its words, so a block that the sink refuses reports no
// words.
int SynthCallback(short* Wav, int Count, espeak_EVENT* Events)
{
    if (CurrentCut || CurrentSink == nullptr)
        return 1;
    // The library also calls without samples, as at the end of the synthesis; the sink is skipped
    // then, but the events are still read.
    if (Wav != nullptr && Count > 0
        && !(*CurrentSink)(reinterpret_cast<const int16_t*>(Wav), static_cast<size_t>(Count))) {
        CurrentCut = true;
        return 1;
    }
    if (CurrentWords == nullptr || !*CurrentWords || CurrentOffsets == nullptr)
        return 0;
    const std::vector<int>& offsets = *CurrentOffsets;
    const int characters = static_cast<int>(offsets.size()) - 1;
    for (espeak_EVENT* e = Events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        // After a cut the library may report a stray word of the text again, behind the last one.
        if (e->type != espeakEVENT_WORD || e->text_position < std::max(1, CurrentLastWord)
            || e->text_position > characters)
            continue;
        CurrentLastWord = e->text_position;
        // Library positions count characters from 1, the offsets table from 0. For an emoji
        // followed by " ok" the offsets are 0, 2, 3, 4, 5; the word at position 3 with length 2
        // gives first 2 and last 4, hence Offset 3 and Length 2. Clamping last keeps the lookup
        // inside the table.
        const int first = e->text_position - 1;
        const int last = std::min(characters, first + std::max(0, e->length));
        TSpeechWord word;
        word.Offset = offsets[static_cast<size_t>(first)];
        word.Length = offsets[static_cast<size_t>(last)] - word.Offset;
        // Without a sample number the time in milliseconds is converted: 500 ms at 22050 samples a
        // second is sample 11025. The product is formed in 64 bits, since long texts would
        // overflow 32.
        word.Sample = e->sample > 0 ? static_cast<uint64_t>(e->sample)
                                    : static_cast<uint64_t>(std::max(0, e->audio_position))
                * static_cast<uint64_t>(SampleRateUnlocked()) / 1000;
        (*CurrentWords)(word);
    }
    return 0;
}

// The caller must hold the library lock. The static runs the start once, so a failed start is
// remembered and not tried again in this process.
int SampleRateUnlocked()
{
    // -1 when the library could not start; the rate otherwise. Blocks of 50 ms let a cut act
    // within one block.
    static const int rate = [] {
        // Synchronous output hands the samples to the callback instead of a sound device, and
        // espeak_Synth returns only when it is done. The last flag keeps the library from ending
        // the process when its data cannot be found.
        const int r
            = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 50, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (r > 0)
            espeak_SetSynthCallback(SynthCallback);
        return r;
    }();
    return rate;
}

// The first language of a voice record: a priority byte, then the name, then a zero, repeated.
std::string FirstLanguage(const char* Languages)
{
    if (Languages == nullptr || Languages[0] == 0)
        return {};
    // Skips the priority byte; the copy stops at the zero that ends the first name.
    return std::string(Languages + 1);
}

// The casts matter: isspace is undefined for negative char values, which bytes of UTF-8 text can
// be. Trimming also drops the carriage return of files with Windows line ends.
std::string Trim(const std::string& S)
{
    size_t b = 0, e = S.size();
    while (b < e && std::isspace(static_cast<unsigned char>(S[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(S[e - 1])))
        --e;
    return S.substr(b, e - b);
}

// Writes the low byte first whatever the machine's byte order, as WAV files need: 22050 (0x5622)
// becomes 22 56. Bytes is at most 4, the width of Value.
void PutLe(unsigned char* At, uint32_t Value, int Bytes)
{
    for (int i = 0; i < Bytes; ++i)
        At[i] = static_cast<unsigned char>((Value >> (8 * i)) & 0xFF);
}

uint32_t GetLe(const unsigned char* At, int Bytes)
{
    uint32_t v = 0;
    for (int i = Bytes - 1; i >= 0; --i)
        v = (v << 8) | At[i];
    return v;
}

} // namespace

// The first call starts the library, so it can take longer than later ones.
bool EspeakAvailable() { return EspeakSampleRate() > 0; }

int EspeakSampleRate()
{
    std::lock_guard<std::mutex> guard(LibraryLock());
    return SampleRateUnlocked();
}

// Reads lines of a key, blanks and a value, and ignores unknown keys. The first name, language,
// voice and variant count, while for the numbers the last line does. Voice is written only after
// all checks have passed, so it is unchanged on false.
bool ReadVoiceFile(const std::string& Path, TSpeechVoice& Voice)
{
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        return false;
    std::string line, name, language, base, variant;
    int speed = -1, pitch = -1, range = -1, wordGap = -1;
    const auto plain = [](const std::string& S, const char* Extra) {
        return !S.empty() && S.size() < 40 && std::all_of(S.begin(), S.end(), [&](unsigned char c) {
            return std::isalnum(c) != 0 || std::strchr(Extra, c) != nullptr;
        });
    };
    // The empty text is refused by plain, since all_of would accept it and stoi would throw. At
    // most four digits pass, so stoi cannot overflow; other values give -1, the same as a missing
    // line.
    const auto number = [&](const std::string& S) {
        return plain(S, "") && S.size() < 5
                && std::all_of(
                    S.begin(), S.end(), [](unsigned char c) { return std::isdigit(c) != 0; })
            ? std::stoi(S)
            : -1;
    };
    // A voice file is a few short lines; anything longer is not one.
    for (int n = 0; n < 100 && std::getline(in, line); ++n) {
        line = Trim(line);
        // A line without a blank gives npos, which makes the whole line the key and leaves the
        // value empty.
        const size_t space = line.find_first_of(" \t");
        const std::string key = line.substr(0, space);
        const std::string value
            = space == std::string::npos ? std::string() : Trim(line.substr(space));
        if (key == "name" && name.empty())
            name = value.substr(0, 60);
        else if (key == "language" && language.empty())
            language = value.substr(0, value.find_first_of(" \t"));
        else if (key == "voice" && base.empty())
            base = value;
        else if (key == "variant" && variant.empty())
            variant = value;
        else if (key == "speed")
            speed = number(value);
        else if (key == "pitch")
            pitch = number(value);
        else if (key == "range")
            range = number(value);
        else if (key == "wordgap")
            wordGap = number(value);
    }
    // The variant may be missing; name, language and base may not. The base may hold a slash
    // because library identifiers can include a folder.
    if (name.empty() || !plain(language, "-_") || !plain(base, "/-_")
        || (!variant.empty() && !plain(variant, "-_")))
        return false;
    Voice.Name = name;
    Voice.Language = language;
    // The path serves as identifier, so that EspeakSpeak can read the file again.
    Voice.Identifier = Path;
    Voice.Own = true;
    // The library takes a variant after a plus sign: base "en" with variant "f2" becomes "en+f2".
    Voice.Base = variant.empty() ? base : base + "+" + variant;
    // -1 stays -1, meaning that the file gives no value; clamping it would turn it into a real
    // setting.
    Voice.Speed = speed >= 0 ? ClampSpeed(speed) : -1;
    Voice.Pitch = pitch >= 0 ? ClampPitch(pitch) : -1;
    Voice.Range = range >= 0 ? std::min(range, kSpeechRangeMax) : -1;
    Voice.WordGap = wordGap >= 0 ? std::min(wordGap, kSpeechWordGapMax) : -1;
    return true;
}

// Library voices come first and voices from OwnFolder after them, each group sorted by name. When
// the library cannot start the list is empty, even if the folder holds voice files, as those build
// on library voices.
std::vector<TSpeechVoice> EspeakVoices(const std::string& OwnFolder)
{
    std::vector<TSpeechVoice> voices;
    {
        std::lock_guard<std::mutex> guard(LibraryLock());
        if (SampleRateUnlocked() <= 0)
            return voices;
        // The list ends with a null pointer and belongs to the library, so the strings are copied
        // while the lock is still held.
        const espeak_VOICE** list = espeak_ListVoices(nullptr);
        for (; list != nullptr && *list != nullptr; ++list) {
            const espeak_VOICE* v = *list;
            if (v->name == nullptr || v->identifier == nullptr)
                continue;
            // MBROLA voices need a program that is not installed with the library.
            if (std::strncmp(v->identifier, "mb/", 3) == 0)
                continue;
            TSpeechVoice voice;
            voice.Name = v->name;
            voice.Language = FirstLanguage(v->languages);
            voice.Identifier = v->identifier;
            voices.push_back(voice);
        }
    }
    std::sort(voices.begin(), voices.end(),
        [](const TSpeechVoice& A, const TSpeechVoice& B) { return A.Name < B.Name; });
    if (OwnFolder.empty())
        return voices;
    std::vector<TSpeechVoice> own;
    if (DIR* dir = ::opendir(OwnFolder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Seven is the length of the ending plus one character, so a file called just ".voice"
            // is passed over.
            if (name.size() < 7 || name.compare(name.size() - 6, 6, ".voice") != 0)
                continue;
            std::string path = OwnFolder;
            if (path.back() != '/')
                path += '/';
            path += name;
            struct stat st { };
            TSpeechVoice voice;
            // Only regular files under 64 KiB are read; one that does not parse is left out
            // without an error.
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 65536
                && ReadVoiceFile(path, voice))
                own.push_back(voice);
        }
        ::closedir(dir);
    }
    std::sort(own.begin(), own.end(),
        [](const TSpeechVoice& A, const TSpeechVoice& B) { return A.Name < B.Name; });
    voices.insert(voices.end(), own.begin(), own.end());
    return voices;
}

namespace {

// The language code of an interface language's name; "" for one without voices of its own.
std::string LanguageCodeOf(const std::string& LanguageName)
{
    if (LanguageName == "English")
        return "en";
    if (LanguageName == "Russian")
        return "ru";
    return {};
}

// "en" is spoken by "en", "en-gb" and "en-gb-x-rp", not by "enm".
bool SpeaksLanguage(const TSpeechVoice& Voice, const std::string& Code)
{
    // A language shorter than Code already fails the comparison, so the character after the prefix
    // is looked at only when there is one.
    const std::string& language = Voice.Language;
    return language.compare(0, Code.size(), Code) == 0
        && (language.size() == Code.size() || language[Code.size()] == '-');
}

int FirstSpeaking(const std::vector<TSpeechVoice>& Voices, const std::string& LanguageName)
{
    const std::string code = LanguageCodeOf(LanguageName);
    if (code.empty())
        return -1;
    // Two passes, so a voice from a file wins over a library voice for the same language wherever
    // it stands in the list.
    for (const bool own : { true, false })
        for (size_t i = 0; i < Voices.size(); ++i)
            if (Voices[i].Own == own && SpeaksLanguage(Voices[i], code))
                return static_cast<int>(i);
    return -1;
}

} // namespace

// Tries the saved name, then the interface language, then the system language, and falls back to
// the first voice. The answer is -1 only for an empty list; a saved voice that no longer exists
// just moves on to the next rule.
int SelectDefaultVoiceIndex(const std::vector<TSpeechVoice>& Voices, const std::string& VoiceName,
    const std::string& InterfaceLanguage, const std::string& SystemLanguage)
{
    if (Voices.empty())
        return -1;
    if (!VoiceName.empty())
        for (size_t i = 0; i < Voices.size(); ++i)
            if (Voices[i].Name == VoiceName)
                return static_cast<int>(i);
    for (const std::string* language : { &InterfaceLanguage, &SystemLanguage })
        if (const int index = FirstSpeaking(Voices, *language); index >= 0)
            return index;
    // Reaches languages that LanguageCodeOf has no code for, by looking for the language's name
    // inside the voice names.
    if (!SystemLanguage.empty())
        for (size_t i = 0; i < Voices.size(); ++i)
            if (Voices[i].Name.find(SystemLanguage) != std::string::npos)
                return static_cast<int>(i);
    return 0;
}

int ClampSpeed(int Speed) { return std::clamp(Speed, kSpeechSpeedMin, kSpeechSpeedMax); }

int ClampPitch(int Pitch) { return std::clamp(Pitch, kSpeechPitchMin, kSpeechPitchMax); }

// Maps each character to its UTF-16 offset: an "a", a two-byte letter and an emoji give 0, 1, 2
// and 4. A byte that starts no valid sequence counts as one character of one unit, so broken text
// still yields a usable table.
std::vector<int> Utf16OffsetsOfCharacters(const std::string& Utf8)
{
    std::vector<int> offsets;
    offsets.reserve(Utf8.size() + 1);
    int unit = 0;
    for (size_t i = 0; i < Utf8.size();) {
        const auto lead = static_cast<unsigned char>(Utf8[i]);
        size_t size = 1;
        if (lead >= 0xF0 && lead < 0xF8)
            size = 4;
        else if (lead >= 0xE0)
            size = lead < 0xF0 ? 3 : 1;
        else if (lead >= 0xC2)
            size = 2;
        // A sequence cut short by the end or by a byte that does not continue it is one byte.
        for (size_t k = 1; k < size; ++k)
            if (i + k >= Utf8.size() || (static_cast<unsigned char>(Utf8[i + k]) & 0xC0) != 0x80)
                size = 1;
        offsets.push_back(unit);
        unit += size == 4 ? 2 : 1;
        i += size;
    }
    // The closing entry lets the end of the last word be looked up like any other position.
    offsets.push_back(unit);
    return offsets;
}

// Holds the library lock for the whole synthesis, so calls from other threads wait their turn.
// True means that the text was spoken to its end or that Sink stopped it.
bool EspeakSpeak(const std::string& Utf8Text, const TSpeechParams& Params, const TSampleSink& Sink,
    const TWordSink& Words)
{
    std::lock_guard<std::mutex> guard(LibraryLock());
    if (SampleRateUnlocked() <= 0)
        return false;
    // Our voices name the library's voice they build on; their file is read again, as it may have
    // changed since it was listed.
    std::string identifier = Params.Identifier;
    TSpeechVoice own;
    if (Params.Own) {
        if (!ReadVoiceFile(Params.Identifier, own))
            return false;
        identifier = own.Base;
    }
    const espeak_ERROR voiceResult = espeak_SetVoiceByName(identifier.c_str());
    if (voiceResult != EE_OK)
        return false;
    // Speed and pitch come from Params even for a voice from a file; only range and word gap are
    // taken from the file read above.
    espeak_SetParameter(espeakRATE, ClampSpeed(Params.Speed), 0);
    espeak_SetParameter(espeakPITCH, ClampPitch(Params.Pitch), 0);
    // The library keeps these between voices: every voice sets its own or the library's.
    espeak_SetParameter(espeakRANGE, own.Range >= 0 ? own.Range : kSpeechRangeNormal, 0);
    espeak_SetParameter(espeakWORDGAP, own.WordGap >= 0 ? own.WordGap : 0, 0);
    // Empty text succeeds without calling a sink, but an unknown voice has already failed by now.
    if (Utf8Text.empty())
        return true;
    // Left empty when no words are wanted; the callback returns before using it then.
    const std::vector<int> offsets
        = Words ? Utf16OffsetsOfCharacters(Utf8Text) : std::vector<int>();
    // These point at the caller's objects and a local, which is valid only because espeak_Synth
    // returns after its last callback. They are cleared right after it.
    CurrentSink = &Sink;
    CurrentWords = &Words;
    CurrentOffsets = &offsets;
    CurrentLastWord = 0;
    CurrentCut = false;
    const espeak_ERROR result = espeak_Synth(Utf8Text.c_str(), Utf8Text.size() + 1, 0,
        POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    CurrentSink = nullptr;
    CurrentWords = nullptr;
    CurrentOffsets = nullptr;
    const bool cut = CurrentCut;
    CurrentCut = false;
    // A cut counts as success whatever the library reports for the stopped synthesis.
    return result == EE_OK || cut;
}

bool ReadControlTags(const std::string& Text, TSpeechTags& Tags)
{
    // Work goes on in a copy: tags not mentioned keep the caller's values, and a failure halfway
    // leaves Tags as it was.
    TSpeechTags read = Tags;
    size_t i = 0;
    while (i < Text.size()) {
        if (Text[i] == ' ' || Text[i] == '\t' || Text[i] == '\r' || Text[i] == '\n') {
            ++i;
            continue;
        }
        if (Text[i] != '\\')
            return false;
        const size_t eq = Text.find('=', i + 1);
        if (eq == std::string::npos)
            return false;
        std::string name = Text.substr(i + 1, eq - i - 1);
        std::transform(name.begin(), name.end(), name.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        size_t end;
        std::string value;
        // A quoted value may contain backslashes. It ends at the next quote, which must be
        // followed directly by the closing backslash.
        if (eq + 1 < Text.size() && Text[eq + 1] == '"') {
            const size_t quote = Text.find('"', eq + 2);
            if (quote == std::string::npos || quote + 1 >= Text.size() || Text[quote + 1] != '\\')
                return false;
            value = Text.substr(eq + 2, quote - eq - 2);
            end = quote + 1;
        } else {
            end = Text.find('\\', eq + 1);
            if (end == std::string::npos)
                return false;
            value = Text.substr(eq + 1, end - eq - 1);
        }
        if (name == "ctx") {
            read.Context = value;
        } else if (name == "spd" || name == "pit") {
            // Nine digits always fit a 32-bit int, so stoi cannot throw. The range is not checked
            // here; EspeakSpeak clamps the speed and pitch it is given.
            if (value.empty() || value.size() > 9
                || !std::all_of(value.begin(), value.end(),
                    [](unsigned char c) { return std::isdigit(c) != 0; }))
                return false;
            const int n = std::stoi(value);
            (name == "spd" ? read.Speed : read.Pitch) = n;
        } else {
            return false;
        }
        i = end + 1;
    }
    Tags = read;
    return true;
}

TWavWriter::~TWavWriter() { Close(); }

// Closes a file still open, then replaces whatever is at Path. The 44-byte header is written with
// zero samples; the sizes are filled in later by Flush.
bool TWavWriter::Open(const std::string& Path, int SampleRate)
{
    Close();
    FFile = std::fopen(Path.c_str(), "w+b");
    if (FFile == nullptr)
        return false;
    FPath = Path;
    FSamples = 0;
    unsigned char header[44] = {};
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: 44 - 8 = 36 while there is no data.
    PutLe(header + 4, 36, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe(header + 16, 16, 4);
    // Format 1 is plain PCM, followed by one channel. The byte rate below is the sample rate times
    // 2, as a mono 16-bit sample takes two bytes.
    PutLe(header + 20, 1, 2);
    PutLe(header + 22, 1, 2);
    PutLe(header + 24, static_cast<uint32_t>(SampleRate), 4);
    PutLe(header + 28, static_cast<uint32_t>(SampleRate) * 2, 4);
    PutLe(header + 32, 2, 2);
    PutLe(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    PutLe(header + 40, 0, 4);
    if (std::fwrite(header, 1, sizeof header, FFile) != sizeof header) {
        Close();
        return false;
    }
    return Flush();
}

bool TWavWriter::Append(const int16_t* Samples, size_t Count)
{
    if (FFile == nullptr)
        return false;
    // The data chunk's size is 32 bits; stop before it would overflow.
    if ((FSamples + Count) * 2 > 0xFFFFFFF0ULL)
        return false;
    // Flush leaves the file position just behind the header, so without this seek new samples
    // would overwrite the first ones.
    if (std::fseek(FFile, 0, SEEK_END) != 0)
        return false;
    unsigned char buffer[4096];
    size_t done = 0;
    while (done < Count) {
        const size_t n = std::min(Count - done, sizeof buffer / 2);
        for (size_t i = 0; i < n; ++i)
            PutLe(buffer + 2 * i, static_cast<uint16_t>(Samples[done + i]), 2);
        if (std::fwrite(buffer, 2, n, FFile) != n)
            return false;
        done += n;
    }
    // Counted only once everything is written; the header learns of the new samples at the next
    // Flush or Close.
    FSamples += Count;
    return true;
}

// Brings both sizes in the header up to date, so the file can be read while it is still growing.
// After 1000 samples the data size at byte 40 is 2000 and the RIFF size at byte 4 is 2036.
bool TWavWriter::Flush()
{
    if (FFile == nullptr)
        return false;
    unsigned char sizes[4];
    const uint32_t data = static_cast<uint32_t>(FSamples * 2);
    PutLe(sizes, 36 + data, 4);
    if (std::fseek(FFile, 4, SEEK_SET) != 0 || std::fwrite(sizes, 1, 4, FFile) != 4)
        return false;
    PutLe(sizes, data, 4);
    if (std::fseek(FFile, 40, SEEK_SET) != 0 || std::fwrite(sizes, 1, 4, FFile) != 4)
        return false;
    return std::fflush(FFile) == 0;
}

// Does nothing when no file is open. Errors are not reported here, so a caller that must know
// calls Flush first.
void TWavWriter::Close()
{
    if (FFile == nullptr)
        return;
    Flush();
    std::fclose(FFile);
    FFile = nullptr;
}

// Accepts the layout TWavWriter produces, with the data chunk directly after a 16-byte format
// chunk; files with other chunks between are refused. On false Samples is untouched, but
// SampleRate may already be set.
bool ReadWavFile(const std::string& Path, std::vector<int16_t>& Samples, int& SampleRate)
{
    std::ifstream in(Path, std::ios::binary);
    unsigned char header[44];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header))
        return false;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVEfmt ", 8) != 0
        || std::memcmp(header + 36, "data", 4) != 0)
        return false;
    if (GetLe(header + 20, 2) != 1 || GetLe(header + 22, 2) != 1 || GetLe(header + 34, 2) != 16)
        return false;
    SampleRate = static_cast<int>(GetLe(header + 24, 4));
    const uint32_t bytes = GetLe(header + 40, 4);
    std::vector<unsigned char> data(bytes);
    if (bytes > 0 && !in.read(reinterpret_cast<char*>(data.data()), bytes))
        return false;
    // An odd last byte is dropped: 5 bytes give 2 samples.
    Samples.resize(bytes / 2);
    for (size_t i = 0; i < Samples.size(); ++i)
        Samples[i] = static_cast<int16_t>(GetLe(data.data() + 2 * i, 2));
    return true;
}
