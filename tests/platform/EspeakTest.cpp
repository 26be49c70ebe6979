// The speech library's own part: voices, spoken length against speed, cuts, the control tags and
// the WAV file.
#include "platform/unitEspeak.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The length bounds below, 8 to 25 seconds and the 2 seconds added by word gaps, are set for a
// text of about this size, so a shorter or longer paragraph needs new bounds.
const char* const kParagraph
    = "It was a bright cold day in April, and the clocks were striking thirteen. The hallway smelt "
      "of boiled cabbage and old rag mats, and at one end of it a coloured poster had been tacked "
      "to the wall.";

// Adds up the sizes of the blocks handed to the sink and keeps no sound. A failed speaking is
// recorded without stopping the test, and the length then covers whatever arrived before it.
double SecondsOf(const std::string& Text, const TSpeechParams& Params)
{
    size_t samples = 0;
    EXPECT_TRUE(EspeakSpeak(Text, Params, [&](const int16_t*, size_t Count) {
        samples += Count;
        return true;
    }));
    // The cast comes before the division, which would otherwise drop the fraction: 33075 samples
    // at a rate of 22050 must give 1.5, not 1, for tolerances such as 0.05 to mean anything.
    return static_cast<double>(samples) / EspeakSampleRate();
}

TSpeechParams English(int Speed)
{
    TSpeechParams params;
    params.Identifier = "gmw/en";
    params.Speed = Speed;
    return params;
}

// The process number keeps two runs of the tests apart when they go on at once; within one run the
// callers must pick different names.
std::string TempPath(const char* Name)
{
    return "/tmp/velmora-espeak-" + std::to_string(::getpid()) + "-" + Name;
}

} // namespace

TEST(Espeak, VoicesHoldEnglishAndRussian)
{
    ASSERT_TRUE(EspeakAvailable());
    bool english = false, russian = false;
    for (const TSpeechVoice& v : EspeakVoices({})) {
        EXPECT_FALSE(v.Name.empty());
        // One of the two codes is enough, but a list with nothing closer than "en-us" would not
        // pass.
        english = english || v.Language == "en-gb" || v.Language == "en";
        russian = russian || v.Language == "ru";
    }
    EXPECT_TRUE(english);
    EXPECT_TRUE(russian);
}

TEST(Espeak, DefaultVoiceSpeaksTheInterfaceLanguage)
{
    // In the library's order, as it lists them: the Chinese voice's name contains "English".
    std::vector<TSpeechVoice> voices(6);
    const char* const names[][2] = { { "Chinese (Mandarin, latin as English)", "cmn" },
        { "Old English", "enm" }, { "English (America)", "en-us" }, { "Russian", "ru" },
        { "Velmora English Narrator", "en-gb" }, { "Velmora Russian Narrator", "ru" } };
    for (size_t i = 0; i < voices.size(); ++i) {
        voices[i].Name = names[i][0];
        voices[i].Language = names[i][1];
        // The last two entries, 4 and 5, stand for the user's own voices.
        voices[i].Own = i >= 4;
    }
    // Copies the first four entries, so an index means the same voice in both lists: 3 is
    // "Russian" with or without the own voices behind it.
    std::vector<TSpeechVoice> library(voices.begin(), voices.begin() + 4);
    // The rows set the order of choice. A voice name that matches exactly wins, even over an own
    // voice of the same language (3, not 5). A name that is gone falls back to the interface
    // language, and an empty interface language to the system's. Own voices go before the
    // library's: 4 instead of 2 for English. When nothing matches, the first voice is taken.
    const struct {
        const std::vector<TSpeechVoice>* Voices;
        const char* VoiceName;
        const char* Interface;
        const char* System;
        int Chosen;
    } cases[] = {
        { &library, "", "English", "English", 2 },
        { &library, "", "Russian", "English", 3 },
        { &library, "", "", "Russian", 3 },
        { &library, "", "Klingon", "Klingon", 0 },
        { &voices, "", "English", "Russian", 4 },
        { &voices, "", "Russian", "English", 5 },
        { &voices, "Russian", "English", "English", 3 },
        { &voices, "Gone Voice", "Russian", "Russian", 5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectDefaultVoiceIndex(*c.Voices, c.VoiceName, c.Interface, c.System), c.Chosen)
            << c.VoiceName << " / " << c.Interface << " / " << c.System;
    // With no voices even index 0 would point at nothing, hence -1.
    EXPECT_EQ(SelectDefaultVoiceIndex({}, "", "English", "English"), -1);
}

TEST(Espeak, ParagraphLengthFollowsSpeed)
{
    // 38 words: at 175 words a minute some 13 s; allow the library's pauses and its own pace.
    const double normal = SecondsOf(kParagraph, English(175));
    EXPECT_GT(normal, 8.0);
    EXPECT_LT(normal, 25.0);
    const double fast = SecondsOf(kParagraph, English(400));
    // By speed alone the length would shrink to 175 / 400, about 0.44 of the normal one. The
    // factor 0.7 leaves room for pauses that do not shrink in proportion.
    EXPECT_LT(fast, normal * 0.7);
    // Out of range asks for the limit.
    EXPECT_NEAR(SecondsOf(kParagraph, English(10000)),
        SecondsOf(kParagraph, English(kSpeechSpeedMax)), 0.05);
}

TEST(Espeak, RussianTextSpeaks)
{
    TSpeechParams params;
    params.Identifier = "zle/ru";
    EXPECT_GT(
        SecondsOf(
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80.", params),
        0.5);
}

TEST(Espeak, SinkCutsTheSpeaking)
{
    // The sink runs inside the library's lock: it must not call back into it.
    const size_t second = static_cast<size_t>(EspeakSampleRate());
    size_t samples = 0;
    // A sink that returns false ends the speaking early, yet the call still reports success: a cut
    // is a wish of the caller and not an error.
    EXPECT_TRUE(EspeakSpeak(kParagraph, English(175), [&](const int16_t*, size_t Count) {
        samples += Count;
        return samples < second;
    }));
    // Cut after about a second: at most one block more.
    EXPECT_LT(samples, second * 12 / 10);
}

TEST(Espeak, UnknownVoiceFails)
{
    TSpeechParams params;
    params.Identifier = "no/such-voice";
    // The sink accepts every block, so a false result cannot come from a cut and must come from
    // the voice.
    EXPECT_FALSE(EspeakSpeak("text", params, [](const int16_t*, size_t) { return true; }));
}

TEST(Espeak, ControlTags)
{
    // Speed and Pitch of -1 and an empty Context mean that the tag was not given. The rows show
    // that tag names are read in either case, that blanks may stand between tags, and that empty
    // text is valid. An unknown tag, a missing closing backslash or quote, a negative number or
    // plain words in front make the whole text fail.
    struct TCase {
        const char* Text;
        bool Ok;
        int Speed, Pitch;
        const char* Context;
    } cases[] = {
        { "\\Spd=200\\", true, 200, -1, "" },
        { "\\Pit=30\\", true, -1, 30, "" },
        { "\\spd=120\\ \\PIT=70\\", true, 120, 70, "" },
        { "\\ctx=\"Document\"\\", true, -1, -1, "Document" },
        { "", true, -1, -1, "" },
        { "\\Spd=\\", false, -1, -1, "" },
        { "\\Spd=-5\\", false, -1, -1, "" },
        { "\\Spd=12", false, -1, -1, "" },
        { "hello \\Spd=100\\", false, -1, -1, "" },
        { "\\Vce=x\\", false, -1, -1, "" },
        { "\\ctx=\"Doc\\", false, -1, -1, "" },
    };
    for (const TCase& c : cases) {
        // A fresh object for each row, or the speed of an earlier row would show up in one that
        // expects -1.
        TSpeechTags tags;
        EXPECT_EQ(ReadControlTags(c.Text, tags), c.Ok) << c.Text;
        // Checked for refused texts too: after "hello \\Spd=100\\" the speed must still be -1,
        // although the tag itself is well formed.
        EXPECT_EQ(tags.Speed, c.Speed) << c.Text;
        EXPECT_EQ(tags.Pitch, c.Pitch) << c.Text;
        EXPECT_EQ(tags.Context, c.Context) << c.Text;
    }
}

TEST(Espeak, WavFileGrowsWhole)
{
    const std::string path = TempPath("grow.wav");
    TWavWriter wav;
    ASSERT_TRUE(wav.Open(path, 22050));
    std::vector<int16_t> block(1000, 1234);
    // The lowest 16-bit value beside a positive one shows whether sign and byte order survive the
    // trip through the file.
    block[0] = -32768;
    ASSERT_TRUE(wav.Append(block.data(), block.size()));
    ASSERT_TRUE(wav.Flush());
    std::vector<int16_t> read;
    int rate = 0;
    // Readable while still open: the header is up to date after each flush.
    ASSERT_TRUE(ReadWavFile(path, read, rate));
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(read, block);
    // Appending after a flush must go on behind the samples already there and not over them.
    ASSERT_TRUE(wav.Append(block.data(), 10));
    wav.Close();
    // The vector still holds the 1000 samples of the first read. A size of 1010 therefore also
    // shows that reading replaces its content; adding to it would give 2010.
    ASSERT_TRUE(ReadWavFile(path, read, rate));
    EXPECT_EQ(read.size(), 1010u);
    std::remove(path.c_str());
}

TEST(Espeak, OwnVoiceFile)
{
    const std::string folder = TempPath("voices");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    {
        // The unnamed stream is destroyed at the end of the statement, which closes the file, so
        // its text is written out before the folder is listed.
        std::ofstream(folder + "/reader.voice")
            << "name Test Reader\nlanguage en-gb\nvoice gmw/en\nvariant m3\nspeed 150\n";
        // The range and word gap are beyond their limits on purpose; the listing must bring them
        // down to the limits and not drop the voice.
        std::ofstream(folder + "/gapped.voice") << "name Test Gapped\nlanguage en-gb\nvoice "
                                                   "gmw/en\nvariant m3\nspeed 150\nrange 500\n"
                                                   "wordgap 99\n";
        std::ofstream(folder + "/broken.voice") << "nothing of a voice\n";
        // The content looks like a voice, so it is the file name ending that must keep it out of
        // the list.
        std::ofstream(folder + "/other.txt") << "name Not Listed\nlanguage en\n";
    }
    std::vector<TSpeechVoice> own;
    for (const TSpeechVoice& v : EspeakVoices(folder))
        if (v.Own)
            own.push_back(v);
    // Stops the test here if the count is wrong, since the lines below index the list and erase
    // from it.
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].Name, "Test Gapped");
    EXPECT_EQ(own[0].Range, kSpeechRangeMax);
    EXPECT_EQ(own[0].WordGap, kSpeechWordGapMax);
    // With the first voice gone, index 0 is the reader voice for the checks that follow.
    own.erase(own.begin());
    EXPECT_EQ(own[0].Name, "Test Reader");
    // The reader file has no range line, and -1 marks a value that was not set.
    EXPECT_EQ(own[0].Range, -1);
    EXPECT_EQ(own[0].Language, "en-gb");
    // Joined from two lines of the file: voice "gmw/en" and variant "m3" give "gmw/en+m3".
    EXPECT_EQ(own[0].Base, "gmw/en+m3");
    EXPECT_EQ(own[0].Speed, 150);
    TSpeechParams params;
    params.Identifier = own[0].Identifier;
    params.Own = true;
    const double plain = SecondsOf(kParagraph, params);
    EXPECT_GT(plain, 8.0);
    // The pause between words lengthens the speech, and does not stay for the next voice (the
    // library's timing varies by a few hundredths from one run to the next).
    TSpeechParams gapped = params;
    // An own voice is identified by the path of its file.
    gapped.Identifier = folder + "/gapped.voice";
    EXPECT_GT(SecondsOf(kParagraph, gapped), plain + 2.0);
    // Must run after the gapped voice has spoken: it would come out more than 2 seconds longer if
    // the word gap had stayed set in the library.
    EXPECT_NEAR(SecondsOf(kParagraph, params), plain, 0.5);
    for (const char* name : { "/reader.voice", "/gapped.voice", "/broken.voice", "/other.txt" })
        std::remove((folder + name).c_str());
    ::rmdir(folder.c_str());
}

// The result has one entry per character and a last one for the end of the text. The face starts
// at 3 and takes two units, so "z" is at 5; the malformed byte counts as one character, at 6.
TEST(Espeak, Utf16OffsetsOfCharacters)
{
    // ASCII, a Cyrillic letter (two bytes), a dash (three), a face beyond the basic plane (four
    // bytes, two UTF-16 units), a malformed byte.
    EXPECT_EQ(Utf16OffsetsOfCharacters("a\xD1\x91\xE2\x80\x94\xF0\x9F\x98\x80z\xFFq"),
        (std::vector<int> { 0, 1, 2, 3, 5, 6, 7, 8 }));
    EXPECT_EQ(Utf16OffsetsOfCharacters(""), (std::vector<int> { 0 }));
}

TEST(Espeak, WordsAreReportedInOrderWithTheirSamples)
{
    struct TCase {
        const char* Voice;
        std::string Text;
        // The UTF-16 offsets of the words' first letters.
        std::vector<int> Starts;
    } cases[] = {
        { "gmw/en", "The quick brown fox jumps.", { 0, 4, 10, 16, 20 } },
        // "Ёлка — это лес." in UTF-8: offsets count letters, not bytes.
        { "zle/ru",
            "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xE2\x80\x94 \xD1\x8D\xD1\x82\xD0\xBE "
            "\xD0\xBB\xD0\xB5\xD1\x81.",
            { 0, 7, 11 } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Voice);
        TSpeechParams params;
        params.Identifier = c.Voice;
        uint64_t samples = 0;
        std::vector<TSpeechWord> words;
        // How many samples the sink had received at the moment each word was reported, for
        // comparing with the word's own start.
        std::vector<uint64_t> writtenAtReport;
        ASSERT_TRUE(EspeakSpeak(
            c.Text, params,
            [&](const int16_t*, size_t Count) {
                samples += Count;
                return true;
            },
            [&](const TSpeechWord& Word) {
                words.push_back(Word);
                writtenAtReport.push_back(samples);
            }));
        std::vector<int> starts;
        for (size_t i = 0; i < words.size(); ++i) {
            starts.push_back(words[i].Offset);
            // Told after the block that holds the word's start.
            EXPECT_LT(words[i].Sample, writtenAtReport[i]);
            if (i > 0) {
                EXPECT_GE(words[i].Sample, words[i - 1].Sample);
            }
        }
        // The dash at offset 5 is not reported as a word. Counted in bytes, the second word of the
        // Russian text would start at 13 instead of 7.
        EXPECT_EQ(starts, c.Starts);
        EXPECT_GT(words.back().Sample, 0u);
        EXPECT_LT(words.back().Sample, samples);
    }
}
