// unitEspeak: the speech library (libespeak-ng) without any window -- its voices and ours, one
// text spoken into samples with a speed, a pitch and a voice, the control tags the engine takes
// in its text ("\Spd=N\", "\Pit=N\", the context tag), and a WAV file that grows paragraph by
// paragraph. The library keeps one global state, so every call here takes one lock; the window
// engine above runs the speaking on its own thread, the command line on its only one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The engine's ranges: speed in words per minute, pitch 0..100.
constexpr int kSpeechSpeedMin = 80;
constexpr int kSpeechSpeedMax = 450;
constexpr int kSpeechSpeedNormal = 175;
constexpr int kSpeechPitchMin = 0;
constexpr int kSpeechPitchMax = 100;
constexpr int kSpeechPitchNormal = 50;
constexpr int kSpeechRangeNormal = 50;
constexpr int kSpeechRangeMax = 100;
constexpr int kSpeechWordGapMax = 50;

struct TSpeechVoice {
    // The mode name shown in the voice list and stored as "Voice Name".
    std::string Name;
    // The language code ("en-gb", "ru").
    std::string Language;
    // The library's identifier of the voice, or the path of a voice file of ours.
    std::string Identifier;
    // A voice file of the voice folder rather than one of the library's.
    bool Own = false;
    // Our voices: the library's voice they build on ("gmw/en", with "+variant"), and their own
    // speed and pitch (-1: the library's).
    std::string Base;
    int Speed = -1;
    int Pitch = -1;
    // Our voices: how far the pitch moves in a sentence (0..100, the library's 50 when -1) and
    // the pause between words in 10 ms units (0..50, none when -1).
    int Range = -1;
    int WordGap = -1;
};

// The folder below the data folder that holds our own voice files ("*.voice") and the voice
// packages downloaded.
constexpr const char* kVoiceFolderName = "Voices/";

// Starts the library once; false when its data cannot be found (then there are no voices).
bool EspeakAvailable();
// Samples per second of what EspeakSpeak hands out (16-bit mono).
int EspeakSampleRate();
// Every voice of the library, then the voice files of OwnFolder (may be empty), by name.
std::vector<TSpeechVoice> EspeakVoices(const std::string& OwnFolder);
// The voice of a voice file of ours: lines "name", "language", "voice" (the library's voice it
// builds on), optionally "variant", "speed", "pitch", "range" and "wordgap"; false when it is not
// one. Only these are
// read, so a voice file can do nothing but choose among the library's voices.
bool ReadVoiceFile(const std::string& Path, TSpeechVoice& Voice);

// The voice chosen when none is asked for: VoiceName when it is listed; else one speaking the
// interface language ("English", "Russian"), ours before the library's; else one speaking
// SystemLanguage; else the first whose name contains SystemLanguage; else the first; -1 for an
// empty list. The language comes before the name because names mislead: "Chinese (Mandarin,
// latin as English)" contains "English".
int SelectDefaultVoiceIndex(const std::vector<TSpeechVoice>& Voices, const std::string& VoiceName,
    const std::string& InterfaceLanguage, const std::string& SystemLanguage);

struct TSpeechParams {
    std::string Identifier;
    bool Own = false;
    int Speed = kSpeechSpeedNormal;
    int Pitch = kSpeechPitchNormal;
};

// Each block of samples; answering false cuts the speaking there.
using TSampleSink = std::function<bool(const int16_t* Samples, size_t Count)>;

// A word the library reports: where it stands in the text spoken, in UTF-16 units from 0 (the
// library counts characters from 1; a character beyond the basic plane takes two units), and the
// sample of the text's audio at which it is heard. The library's length may fall short of the
// word ("it's" gives 2, quoted words 0); several reports may name one word (a number read as
// several). Words are told in the order of the text; a report behind the last is dropped.
struct TSpeechWord {
    int Offset = 0;
    int Length = 0;
    uint64_t Sample = 0;
};
// Told of each word right after the block of samples that holds its start was handed to the
// sample sink.
using TWordSink = std::function<void(const TSpeechWord& Word)>;

// Speaks the UTF-8 text (plain: backslashes in it are text) with Params. False when the library
// is missing or refuses the voice or the text; a cut by Sink is not a failure. Words may be empty.
bool EspeakSpeak(const std::string& Utf8Text, const TSpeechParams& Params, const TSampleSink& Sink,
    const TWordSink& Words = {});

// The UTF-16 offset of each character of Utf8 (a malformed byte counts as one character), and
// the length in UTF-16 units as the last entry.
std::vector<int> Utf16OffsetsOfCharacters(const std::string& Utf8);

// Clamps a speed or pitch into the engine's range.
int ClampSpeed(int Speed);
int ClampPitch(int Pitch);

// The control tags of an injected text: "\Spd=N\", "\Pit=N\", "\ctx="..."\", any case, nothing
// else between them but spaces. -1 where a tag was not given.
struct TSpeechTags {
    int Speed = -1;
    int Pitch = -1;
    std::string Context;
};
// False when Text holds anything but well-formed tags (then Tags is left as it was).
bool ReadControlTags(const std::string& Text, TSpeechTags& Tags);

// A 16-bit mono WAV file; the header's sizes are written after every Append, so that a reader
// of the file (or a crash) always sees a whole file of what was spoken so far.
class TWavWriter {
public:
    TWavWriter() = default;
    ~TWavWriter();
    TWavWriter(const TWavWriter&) = delete;
    TWavWriter& operator=(const TWavWriter&) = delete;

    // Creates (empties) the file.
    bool Open(const std::string& Path, int SampleRate);
    bool IsOpen() const { return FFile != nullptr; }
    bool Append(const int16_t* Samples, size_t Count);
    // Writes the sizes into the header and flushes.
    bool Flush();
    void Close();
    uint64_t Samples() const { return FSamples; }
    const std::string& Path() const { return FPath; }

private:
    FILE* FFile = nullptr;
    std::string FPath;
    uint64_t FSamples = 0;
};

// The samples of a 16-bit mono WAV file written by TWavWriter; false when it is not one.
bool ReadWavFile(const std::string& Path, std::vector<int16_t>& Samples, int& SampleRate);
