// Voice packages: the catalogue files, sizes in the locale's format, and the checked installation
// -- a good package's voices land in the voice folder; tampered and hostile ones are refused with
// nothing written into it or beside it.
#include "TestSupport.h"
#include "common/ArchiveBuilder.h"

#include "platform/unitEspeak.h"
#include "speech/unitVoicePackages.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <set>
#include <sys/stat.h>

namespace {

// Most refused packages carry this same valid voice text, so their name, digest or structure gets
// them refused, not the voice in them.
const char* const kVoice = "name Test Narrator\nlanguage en-gb\nvoice gmw/en\nvariant f2\n";

// Hidden names are listed too. A folder that cannot be opened gives an empty set, so an empty
// result covers both a folder never made and one with nothing in it.
std::set<std::string> NamesIn(const std::string& Folder)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir(Folder.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        ::closedir(dir);
    }
    return names;
}

} // namespace

TEST(VoicePackages, CatalogueLinesAndSizes)
{
    TTempDir dir;
    // CR LF, LF and a lone CR each end one line, and the last ending adds no fifth. Lookup ignores
    // case and the first entry wins, so NARRATOR gives narrator.zip, not other.zip.
    WriteWholeFile(dir.File("voice_name.dat"),
        "English voices\r\nNarrator=narrator.zip\nREADER=reader.zip\rnarrator=other.zip\r\n");
    TVoiceList list;
    ASSERT_TRUE(list.Load(dir.File("voice_name.dat")));
    ASSERT_EQ(list.Lines.size(), 4u);
    EXPECT_FALSE(list.Lines[0].HasValue);
    EXPECT_EQ(list.Lines[0].Name, "English voices");
    EXPECT_EQ(list.Value("NARRATOR"), "narrator.zip");
    EXPECT_EQ(list.Value("reader"), "reader.zip");
    EXPECT_EQ(list.Value("missing"), "");
    EXPECT_FALSE(list.Load(dir.File("none.dat")));

    EXPECT_DOUBLE_EQ(ParseVoiceSize("1,25", ','), 1.25);
    EXPECT_DOUBLE_EQ(ParseVoiceSize("0.02", '.'), 0.02);
    EXPECT_DOUBLE_EQ(ParseVoiceSize("3", ','), 3.0);
    // A point where a comma is expected is an error, not 125. Errors come back as a negative
    // number.
    EXPECT_LT(ParseVoiceSize("1.25", ','), 0);
    EXPECT_LT(ParseVoiceSize("", '.'), 0);
    EXPECT_LT(ParseVoiceSize("1.2.3", '.'), 0);
}

TEST(VoicePackages, GoodPackageInstallsAndSpeaks)
{
    TTempDir dir;
    const std::string package = dir.File("narrator.zip");
    WriteWholeFile(package, MakeZip({ ZipMember("narrator.voice", kVoice, 8) }));
    const std::string folder = dir.File("Voices/");
    std::string error;
    ASSERT_TRUE(InstallVoicePackage(package, "narrator.zip", Sha256OfFile(package), folder, error))
        << error;
    EXPECT_EQ(NamesIn(folder), std::set<std::string> { "narrator.voice" });
    bool found = false;
    for (const TSpeechVoice& v : EspeakVoices(folder)) {
        // The list may also hold voices from outside this folder, so both the mark and the name
        // are checked.
        if (!v.Own || v.Name != "Test Narrator")
            continue;
        found = true;
        TSpeechParams params;
        params.Identifier = v.Identifier;
        params.Own = true;
        // The sound arrives in pieces and the callback returns true to go on; the total shows that
        // speech really came out.
        size_t samples = 0;
        EXPECT_TRUE(
            EspeakSpeak("A voice of ours reads this.", params, [&](const int16_t*, size_t Count) {
                samples += Count;
                return true;
            }));
        EXPECT_GT(samples, 10000u);
    }
    // Without this the test would pass when no voice matched and the loop checked nothing.
    EXPECT_TRUE(found);
}

TEST(VoicePackages, HostilePackagesAreRefused)
{
    TTempDir dir;
    const std::string good = MakeZip({ ZipMember("narrator.voice", kVoice) });
    const std::string other = MakeZip({ ZipMember("other.voice", kVoice) });
    WriteWholeFile(dir.File("other.zip"), other);
    WriteWholeFile(dir.File("good.zip"), good);
    const std::string goodDigest = Sha256OfFile(dir.File("good.zip"));
    const std::string otherDigest = Sha256OfFile(dir.File("other.zip"));
    TZipEntry link = ZipMember("link.voice", "/etc/passwd");
    // Octal 0120000 marks a symbolic link in a Unix mode; the member's content is then the link's
    // target.
    link.UnixMode = 0120777;
    TZipEntry huge = ZipMember("huge.voice", "");
    huge.Method = 8;
    huge.Compressed = DeflateBomb(2048);
    // The product is 2,147,483,648, one more than a 32-bit int holds, hence the widening before
    // the multiplication.
    huge.DeclaredSize = int64_t(2048) * 1024 * 1024;
    TZipEntry bomb = ZipMember("bomb.voice", "");
    bomb.Method = 8;
    bomb.Compressed = DeflateBomb(2);
    // The size is understated on purpose, so looking at the declared size alone would not stop
    // this member.
    bomb.DeclaredSize = 100;

    struct TCase {
        const char* What;
        std::string Bytes;
        std::string FileName;
        // Empty: the package's own digest.
        std::string Digest;
    } cases[] = {
        { "wrong digest", good, "narrator.zip", std::string(64, 'a') },
        { "no digest shipped", good, "narrator.zip", "-" },
        { "truncated", good.substr(0, good.size() / 2), "narrator.zip", goodDigest },
        { "digest of another package", good, "narrator.zip", otherDigest },
        { "parent member", MakeZip({ ZipMember("../x.voice", kVoice) }), "p.zip", "" },
        { "absolute member", MakeZip({ ZipMember("/tmp/x.voice", kVoice) }), "a.zip", "" },
        { "member in a folder", MakeZip({ ZipMember("sub/x.voice", kVoice) }), "f.zip", "" },
        { "symlink member only", MakeZip({ link }), "l.zip", "" },
        { "2 GB member", MakeZip({ ZipMember("ok.voice", kVoice), huge }), "h.zip", "" },
        { "member larger than it says", MakeZip({ bomb }), "b.zip", "" },
        { "program name", good, "setup.exe", "" },
        { "library member",
            MakeZip({ ZipMember("ok.voice", kVoice), ZipMember("libevil.so", "ELF") }), "s.zip",
            "" },
        { "hidden member", MakeZip({ ZipMember(".profile.voice", kVoice) }), "d.zip", "" },
    };
    // The rows share this folder and nothing clears it between them, so each check also covers the
    // rows before.
    const std::string folder = dir.File("Voices/");
    for (const TCase& c : cases) {
        const std::string path = dir.File("download.bin");
        WriteWholeFile(path, c.Bytes);
        // An empty digest in the table means the file's own, so the refusal must come from the
        // contents or the file name; a dash means none is passed.
        const std::string digest = c.Digest.empty() ? Sha256OfFile(path)
            : c.Digest == "-"                       ? std::string()
                                                    : c.Digest;
        std::string error;
        EXPECT_FALSE(InstallVoicePackage(path, c.FileName, digest, folder, error)) << c.What;
        EXPECT_FALSE(error.empty()) << c.What;
        EXPECT_TRUE(NamesIn(folder).empty()) << c.What;
    }
    // Nothing beside the voice folder either.
    std::set<std::string> beside = NamesIn(dir.Path());
    // The installer may make the folder before it refuses. A ../x.voice that got out of it would
    // show up in this listing.
    beside.erase("Voices");
    EXPECT_EQ(beside, (std::set<std::string> { "download.bin", "good.zip", "other.zip" }));
    struct stat st { };
    // The absolute member names a path outside the test folder, so it needs a look of its own.
    EXPECT_NE(::stat("/tmp/x.voice", &st), 0);
}
