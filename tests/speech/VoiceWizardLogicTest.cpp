// The voice wizard's rules without a window -- the check list's entries and sizes in either
// decimal format, the totals, the download list -- and our shipped voices: the build packs the
// same bytes every time, the catalogue lists each package with its address and digest, and once
// installed the engine lists and speaks them.
#include "TestSupport.h"

#include "platform/unitEspeak.h"
#include "speech/unitVoiceWizardLogic.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The text goes through a real file, so these tests use the same loading path as the shipped
// lists. Load's result is not checked here: a list that failed to load would show up as missing
// entries in the test that asked for it.
TVoiceList ListOf(const std::string& Text)
{
    TTempDir dir;
    WriteWholeFile(dir.File("list.dat"), Text);
    TVoiceList list;
    list.Load(dir.File("list.dat"));
    return list;
}

// The path leads into the build's output folder, not the source tree, so the data targets must
// have been built before the tests that use it can pass.
std::string Shipped(const std::string& Name)
{
    return std::string(VELMORA_BINARY_DIR) + "/data/" + Name;
}

} // namespace

TEST(VoiceWizardLogic, EntriesShowSizesInTheUsersFormatAndDisableWhatHasNone)
{
    // The first line has no equals sign and so is a heading. The captions after it name the
    // condition their package stands for in the size list below, and the last one tests a caption
    // wider than its column.
    const TVoiceList names = ListOf("English voices\r\n"
                                    "Narrator=narrator.zip\r\n"
                                    "Comma=comma.zip\r\n"
                                    "No size=nosize.zip\r\n"
                                    "Not a number=bad.zip\r\n"
                                    "Zero=zero.zip\r\n"
                                    "A name longer than the thirty-five columns=long.zip\r\n");
    // nosize.zip is left out on purpose. The other lines give a point, a comma, a word, a zero and
    // a very small size, so each way of having no usable size can be told from a real one.
    const TVoiceList sizes = ListOf("narrator.zip=1.5\r\ncomma.zip=12,25\r\nbad.zip=big\r\n"
                                    "zero.zip=0\r\nlong.zip=0.01\r\n");
    struct TCase {
        const char* Name;
        char Separator;
        std::vector<std::string> Texts;
        std::vector<bool> Enabled;
    };
    // A usable size is shown after the caption, which is padded to 35 columns and a blank. The
    // number takes five places with two decimals: 1.5 becomes " 1.50" and 12,25 fills the field.
    // The 42-letter caption is not cut but pushes its size to the right. An entry without a usable
    // size, zero included, shows its bare caption and is disabled.
    const TCase cases[] = {
        { "point locale: a comma size does not read", '.',
            { "English voices", "Narrator                            (  1.50 Mb )", "Comma",
                "No size", "Not a number", "Zero",
                "A name longer than the thirty-five columns (  0.01 Mb )" },
            { false, true, false, false, false, false, true } },
        { "comma locale: both the user's and the program's point read, shown with commas", ',',
            { "English voices", "Narrator                            (  1,50 Mb )",
                "Comma                               ( 12,25 Mb )", "No size", "Not a number",
                "Zero", "A name longer than the thirty-five columns (  0,01 Mb )" },
            { false, true, true, false, false, false, true } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TVoiceEntry> entries = BuildVoiceEntries(names, sizes, c.Separator);
        ASSERT_EQ(entries.size(), c.Texts.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].Text, c.Texts[i]);
            EXPECT_EQ(entries[i].Enabled, c.Enabled[i]) << entries[i].Text;
        }
        // An empty package is what marks a heading; the catalogue test below skips entries by the
        // same sign.
        EXPECT_EQ(entries[0].Package, "");
        EXPECT_EQ(entries[1].Package, "narrator.zip");
    }
    // The size text itself has no padding and accepts zero, so it is the entry builder that treats
    // a zero size as no size. Two decimals are kept by rounding: 13.755 gives 13.76.
    EXPECT_EQ(VoiceSizeText(0, ','), "0,00 Mb");
    EXPECT_EQ(VoiceSizeText(13.755, '.'), "13.76 Mb");
}

TEST(VoiceWizardLogic, TotalsAndTheDownloadList)
{
    // These lists end their lines with a bare line feed, where the test above uses carriage return
    // and line feed, so both endings have to load.
    const TVoiceList names = ListOf("Heading\nOne=shared.zip\nTwo=shared.zip\nThree=three.zip\n");
    // The engine's data has a size and an address but no caption, so it makes no entry and can
    // reach the download list only by the builder adding it.
    const TVoiceList sizes = ListOf("shared.zip=1.25\nthree.zip=0.5\nespeak-ng-data.zip=9\n");
    const TVoiceList urls = ListOf("shared.zip=http://h/shared.zip\nthree.zip=http://h/three.zip\n"
                                   "espeak-ng-data.zip=http://h/espeak-ng-data.zip\n");
    const TVoiceList noEngineUrl = ListOf("shared.zip=http://h/shared.zip\n");
    const std::vector<TVoiceEntry> entries = BuildVoiceEntries(names, sizes, '.');
    // Checked runs parallel to the entries, with the heading at index 0. Selected counts the
    // ticked voices alone, while Total is summed from the finished list. With the engine absent
    // they differ: 0.5 is selected, but 9 for the engine's data makes the total 9.5.
    struct TCase {
        const char* Name;
        std::vector<bool> Checked;
        bool Present;
        const TVoiceList* Urls;
        double Selected;
        std::vector<std::string> List;
        double Total;
    };
    const TCase cases[] = {
        { "nothing checked", { false, false, false, false }, true, &urls, 0, {}, 0 },
        { "two voices sharing one package list it twice", { false, true, true, false }, true, &urls,
            2.5, { "shared.zip", "shared.zip" }, 2.5 },
        { "a checked heading adds nothing", { true, false, false, true }, true, &urls, 0.5,
            { "three.zip" }, 0.5 },
        { "without the engine its data comes first", { false, false, false, true }, false, &urls,
            0.5, { "espeak-ng-data.zip", "three.zip" }, 9.5 },
        { "the engine's data only when the catalogue has it", { false, true, false, false }, false,
            &noEngineUrl, 1.25, { "shared.zip" }, 1.25 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_DOUBLE_EQ(SelectedVoiceSize(entries, c.Checked), c.Selected);
        const std::vector<std::string> list
            = BuildDownloadList(entries, c.Checked, c.Present, *c.Urls);
        EXPECT_EQ(list, c.List);
        EXPECT_DOUBLE_EQ(DownloadListSize(list, sizes, '.'), c.Total);
    }
    EXPECT_EQ(
        OverwriteVoiceQuestion("one.zip"), "File \"one.zip\" already downloaded.\r\nOverwrite it?");
    EXPECT_EQ(VoiceDescriptionFile("Russian"), "voice_upd_r.dat");
    EXPECT_EQ(VoiceDescriptionFile("English"), "voice_upd_e.dat");
}

TEST(VoiceWizardLogic, OnlyBareZipNamesAreFetched)
{
    // The extension is compared without regard to case.
    for (const char* good : { "voice.zip", "VOICE.ZIP", "espeak-ng-data.zip" })
        EXPECT_TRUE(IsVoicePackageFileName(good)) << good;
    // Refused are names with another last extension, a folder part with either kind of slash, a
    // leading dot, or nothing before the extension.
    for (const char* bad : { "setup.exe", "voice.zip.exe", "../voice.zip", "a/voice.zip",
             "a\\voice.zip", ".voice.zip", ".zip", "", "voice.voice" })
        EXPECT_FALSE(IsVoicePackageFileName(bad)) << bad;
}

// Every voice of the catalogue has a package the build made, with a size, an address on the
// maker's site and the digest of exactly those bytes; packing again gives the same bytes.
TEST(VoiceWizardLogic, ShippedCatalogueMatchesThePackagesTheBuildMakes)
{
    TVoiceList names, sizes, urls, digests;
    ASSERT_TRUE(names.Load(Shipped(kVoiceNamesFile)));
    ASSERT_TRUE(sizes.Load(Shipped(kVoiceSizesFile)));
    ASSERT_TRUE(urls.Load(Shipped(kVoiceUrlsFile)));
    ASSERT_TRUE(digests.Load(Shipped(kVoiceDigestsFile)));
    TTempDir again;
    const std::string sources = std::string(VELMORA_SOURCE_DIR) + "/tools/voices/";
    // The arguments are the output folder, the base address and the voice sources. The single
    // quotes keep a path with blanks in one piece when the shell splits the command.
    const std::string command = std::string(VELMORA_BINARY_DIR) + "/velmora-make-voices '"
        + again.Path() + "' https://velmora.example/voices/ '" + sources
        + "velmora-en-narrator.voice' '" + sources + "velmora-ru-storyteller.voice'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    int packages = 0;
    for (const TVoiceEntry& entry : BuildVoiceEntries(names, sizes, '.')) {
        if (entry.Package.empty())
            continue;
        SCOPED_TRACE(entry.Package);
        ++packages;
        // Enabled means that the size list holds a readable size above zero for this package.
        EXPECT_TRUE(entry.Enabled);
        EXPECT_EQ(urls.Value(entry.Package), "https://velmora.example/voices/" + entry.Package);
        const std::string file = Shipped("voices/" + entry.Package);
        EXPECT_EQ(Sha256OfFile(file), digests.Value(entry.Package));
        // The command above packed just these two voices, so the other packages have no second
        // copy to compare with.
        if (entry.Package == "velmora-en-narrator.zip"
            || entry.Package == "velmora-ru-storyteller.zip") {
            EXPECT_EQ(ReadWholeFile(again.File("voices/" + entry.Package)), ReadWholeFile(file));
        }
    }
    // Without this count an empty catalogue would pass, because the loop would have checked
    // nothing.
    EXPECT_EQ(packages, 4);
}

TEST(VoiceWizardLogic, InstalledVoicesAreListedCountedAndSpoken)
{
    TTempDir dir;
    const std::string folder = dir.File("Voices/");
    EXPECT_EQ(CountInstalledVoices("velmora", folder), 0);
    // The library's own Russian voices are counted before installing. The number must be the same
    // afterwards, which shows that a name beginning with "Velmora " is not found by the word
    // "russian" further in.
    const int libraryRussian = CountInstalledVoices("RUSSIAN", folder);
    EXPECT_GE(libraryRussian, 1);
    TVoiceList digests;
    ASSERT_TRUE(digests.Load(Shipped(kVoiceDigestsFile)));
    for (const TVoiceListLine& line : digests.Lines) {
        std::string error;
        EXPECT_TRUE(InstallVoicePackage(
            Shipped("voices/" + line.Name), line.Name, line.Value, folder, error))
            << error;
        // The size is asserted, not merely expected, because the next line reads the first name.
        const std::vector<std::string> names
            = InstalledVoiceNames(Shipped("voices/" + line.Name), folder);
        ASSERT_EQ(names.size(), 1u) << line.Name;
        EXPECT_EQ(names[0].rfind("Velmora ", 0), 0u);
    }
    EXPECT_EQ(CountInstalledVoices("velmora", folder), 4);
    EXPECT_EQ(CountInstalledVoices("VELMORA ENGLISH", folder), 2);
    EXPECT_EQ(CountInstalledVoices("Velmora Russian N", folder), 1);
    EXPECT_EQ(CountInstalledVoices("russian", folder), libraryRussian);
    // The engine lists its library's voices together with the installed ones; Own tells them
    // apart.
    for (const TSpeechVoice& voice : EspeakVoices(folder)) {
        if (!voice.Own)
            continue;
        SCOPED_TRACE(voice.Name);
        EXPECT_EQ(voice.Name.rfind("Velmora ", 0), 0u);
        EXPECT_GE(voice.Range, 50);
        EXPECT_EQ(voice.WordGap, 1);
        EXPECT_LT(voice.Speed, kSpeechSpeedNormal);
        // Speed and pitch are taken from the listed voice, so it is spoken with its own settings.
        TSpeechParams params;
        params.Identifier = voice.Identifier;
        params.Own = true;
        params.Speed = voice.Speed;
        params.Pitch = voice.Pitch;
        size_t samples = 0;
        const std::string text
            = voice.Language == "ru" ? "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0." : "A book.";
        // Returning true lets the synthesis go on. The sample count is checked as well as the
        // result, since a call could succeed without having produced sound.
        EXPECT_TRUE(EspeakSpeak(text, params, [&](const int16_t*, size_t Count) {
            samples += Count;
            return true;
        }));
        EXPECT_GT(samples, 1000u);
    }
}
