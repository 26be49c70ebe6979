// The commands of speech: the voices, and a book spoken into a WAV file.
#include "cli/cliCommands.h"

#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "platform/unitEspeak.h"
#include "speech/unitSpokenText.h"

namespace {

// S counts only when stoi consumes all of it: "12" gives 12, while "12x" stops after two of three
// characters and is refused. An empty word or a number beyond int makes stoi throw, which also
// answers false. N may already have changed by then, so it is only meaningful after true.
bool ParseCount(const std::string& S, int& N)
{
    try {
        size_t used = 0;
        N = std::stoi(S, &used);
        return used == S.size() && N >= 0;
    } catch (...) {
        return false;
    }
}

// Without a data folder the answer is empty rather than the bare folder name, which would be a
// path relative to the current folder.
std::string OwnVoiceFolder()
{
    return DataFolder.empty() ? std::string() : DataFolder + kVoiceFolderName;
}

} // namespace

int RunVoices(TCliContext& Context)
{
    if (!Context.Args.empty())
        return Usage("voices takes no arguments");
    if (!EspeakAvailable())
        return Fail("The speech engine's data cannot be found");
    for (const TSpeechVoice& voice : EspeakVoices(OwnVoiceFolder()))
        std::printf("%s\t%s\n", voice.Name.c_str(), voice.Language.c_str());
    return kExitOk;
}

int RunSpeak(TCliContext& Context)
{
    std::string bookFile, wavFile, voiceName;
    // -1 marks a bound that was not given; ParseCount refuses negative numbers, so the command
    // line cannot produce it.
    int from = -1, to = -1;
    for (size_t i = 0; i < Context.Args.size(); ++i) {
        const std::string& arg = Context.Args[i];
        const bool hasValue = i + 1 < Context.Args.size();
        // An option standing as the last word has no value and ends in the usage error of the last
        // branch, as does a second book file.
        if ((arg == "--from" || arg == "--to") && hasValue) {
            if (!ParseCount(Context.Args[++i], arg == "--from" ? from : to))
                return Usage(arg + " needs a paragraph number");
        } else if (arg == "--wav" && hasValue) {
            wavFile = Context.Args[++i];
        } else if (arg == "--voice" && hasValue) {
            voiceName = Context.Args[++i];
        } else if (bookFile.empty() && arg.rfind("--", 0) != 0) {
            bookFile = arg;
        } else {
            return Usage("speak needs a book file and --wav FILE");
        }
    }
    if (bookFile.empty() || wavFile.empty())
        return Usage("speak needs a book file and --wav FILE");
    if (!EspeakAvailable())
        return Fail("The speech engine's data cannot be found");

    const std::vector<TSpeechVoice> voices = EspeakVoices(OwnVoiceFolder());
    int chosen = -1;
    // The first voice whose name or identifier matches is taken. An unknown name ends the command
    // instead of falling back to the default voice.
    if (!voiceName.empty()) {
        for (size_t i = 0; i < voices.size() && chosen < 0; ++i)
            if (voices[i].Name == voiceName || voices[i].Identifier == voiceName)
                chosen = static_cast<int>(i);
        if (chosen < 0)
            return Fail("No voice \"" + voiceName + "\"; velmora-cli voices lists them");
    } else {
        chosen = SelectDefaultVoiceIndex(
            voices, Options->GetValue("Voice Name"),
            Options->GetValue("Current Language"), Options->GetValue("System Language"));
        if (chosen < 0)
            return Fail("No voice is installed");
    }
    const TSpeechVoice& voice = voices[static_cast<size_t>(chosen)];
    TSpeechParams params;
    params.Identifier = voice.Identifier;
    params.Own = voice.Own;
    if (const TOptionsList* set = VoiceSets ? VoiceSets->FindSection(voice.Name) : nullptr) {
        const int temp = set->GetInt("Temp");
        const int pitch = set->GetInt("Pitch");
        // A stored value outside the allowed range is ignored, and params keeps its initial one.
        if (temp >= kSpeechSpeedMin && temp <= kSpeechSpeedMax)
            params.Speed = temp;
        if (pitch >= kSpeechPitchMin && pitch <= kSpeechPitchMax)
            params.Pitch = pitch;
    }

    TBookObject book;
    book.FileName = bookFile;
    const int code = book.Open();
    if (code != kOpenOk)
        return Fail(BookOpenFailure(code, book.FileName));
    const TOptionsList* firstLines = book.Info.FindSection("Paragraph First Line");
    const int count = firstLines ? firstLines->Count() : 0;
    if (from < 0)
        from = std::max(1, book.CurrentState()->GetInt("Current Paragraph"));
    // Paragraphs count from 1, so --from 0 becomes 1. An end that is left out or too large becomes
    // count: with 40 paragraphs, --to 100 stops at 40. When from lies beyond to, the loop below
    // makes no pass.
    from = std::max(from, 1);
    if (to < 0 || to > count)
        to = count;

    TWavWriter wav;
    if (!wav.Open(wavFile, EspeakSampleRate()))
        return Fail(NamedFailure("Cannot write", wavFile));
    bool written = true;
    // The sink carries the result of Append out of the callback in written, which ends the
    // paragraph loop and lets a failed write be reported as such after it.
    const TSampleSink sink = [&](const int16_t* Samples, size_t Count) {
        written = wav.Append(Samples, Count);
        return written;
    };
    for (int p = from; p <= to && written; ++p) {
        // As the reader speaks it: the page's text of the paragraph.
        const std::string text = Utf16ToUtf8(
            MakeSpokenText(book.GetParagraphText(p, false), book.ParagraphCodePage()).Text);
        if (!EspeakSpeak(text, params, sink))
            return Fail("The speech engine refused paragraph " + std::to_string(p));
    }
    if (!written || !wav.Flush())
        return Fail(NamedFailure("Cannot write", wavFile));
    wav.Close();
    return kExitOk;
}
