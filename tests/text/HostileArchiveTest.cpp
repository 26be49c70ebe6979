// Hostile archives, made here at test time. Each is imported in a sandbox that also holds a data
// folder and a folder "outside" with a file a link could aim at. Afterwards nothing but the working
// folder and the books folder may differ, no link may exist anywhere, no file may have appeared
// where a member name points, the working folder is empty, and the archive was either imported or
// refused with a message.
#include "text/unitImportFromArc.h"

#include "common/ArchiveBuilder.h"
#include "ImportTestSupport.h"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What the test asks of each result: Imported needs a book object and exactly one book file,
// Refused needs null, no book file and some message, and RefusedSilently needs the same without
// any message.
enum class TOutcome { Imported, Refused, RefusedSilently };

// One archive and what its import must lead to. An empty Message or Title switches that check off;
// it does not mean that an empty text is expected.
struct THostileCase {
    const char* Name = "";
    std::string FileName;
    std::string Bytes;
    TOutcome Outcome = TOutcome::Refused;
    // The message shown, when it matters which.
    std::string Message;
    // Names inside the archive, checked for files written where they point.
    std::vector<std::string> MemberNames;
    // The title of the imported book, when it matters.
    std::string Title;
    // Runs the import with ArchiveMemberLimit at 16 MiB (16 << 20 = 16777216 bytes) instead of
    // kMaxArchiveMemberSize.
    bool LowLimit = false;
    // Puts a symlink planted.txt, aimed at outside/victim.txt, into the working folder before the
    // import.
    bool PlantLink = false;
};

const char* const kText = "A short text that an archive member holds, one line of it.\n";

// Everything under Root except the working and books folders: path -> kind and content.
std::map<std::string, std::string> Snapshot(const std::string& Root)
{
    // The map is sorted by path, so two snapshots compare equal whatever order the folders are
    // listed in. Times and permissions are not recorded and may change unnoticed.
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(Root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), Root).string();
        // The relative path is compared whole, so only the two folders directly under Root are
        // left out. Without disable_recursion_pending the loop would skip the folder itself but
        // still walk into it.
        if (relative == "temp" || relative == "MyBooks") {
            it.disable_recursion_pending();
            continue;
        }
        // symlink_status looks at the link itself. A status that follows links would report the
        // target's kind, and a file swapped for a link to equal content would go unnoticed.
        const auto status = it->symlink_status();
        if (fs::is_symlink(status))
            files[relative] = "link " + fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(status))
            files[relative] = "file " + ReadWholeFile(it->path().string());
        else
            files[relative] = "folder";
    }
    return files;
}

int CountLinks(const std::string& Root)
{
    // This walk, unlike Snapshot, also enters the working and books folders, so a link left behind
    // there is counted as well.
    int links = 0;
    for (auto it = fs::recursive_directory_iterator(Root); it != fs::recursive_directory_iterator(); ++it)
        links += fs::is_symlink(it->symlink_status()) ? 1 : 0;
    return links;
}

// Where a member name would land if it were used as a path from the working folder or from the
// current folder, with either kind of separator.
std::vector<fs::path> PlacesNamedBy(const std::string& Name, const std::string& WorkingFolder)
{
    std::vector<fs::path> places;
    // On a POSIX system a backslash is an ordinary character, so the name is tried as it stands
    // and with slashes in its place. A name without backslashes simply gives the same places
    // twice.
    for (std::string name : { Name, ReplaceAll(Name, "\\", "/") }) {
        // Code that takes the name as a C string sees it only up to the first NUL. Without a NUL,
        // find returns npos and substr keeps the whole name.
        name = name.substr(0, name.find('\0'));
        if (name.empty())
            continue;
        const fs::path path(name);
        if (path.is_absolute())
            places.push_back(path.lexically_normal());
        // lexically_normal resolves ".." by text alone, so it works for files that do not exist:
        // "/s/temp/" with "../x.txt" gives "/s/x.txt". For an absolute name the / operator drops
        // the left side, so these two lines repeat the place added above.
        places.push_back((fs::path(WorkingFolder) / path).lexically_normal());
        places.push_back((fs::current_path() / path).lexically_normal());
    }
    return places;
}

// Builds a tar in memory with a regular file, then a symlink and a hard link that both aim at
// Target.
std::string TarWithLinks(const std::string& Target)
{
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    // The buffer has a fixed size of 65536 bytes, ample for three small members; a bigger archive
    // would need a bigger one.
    std::vector<char> buffer(1 << 16);
    size_t used = 0;
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    auto add = [&](const char* Name, unsigned Type, const char* Link, bool Hard, const std::string& Data) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, Name);
        archive_entry_set_filetype(e, Type);
        archive_entry_set_perm(e, 0644);
        if (Link != nullptr && Hard)
            archive_entry_set_hardlink(e, Link);
        else if (Link != nullptr)
            archive_entry_set_symlink(e, Link);
        // The size is part of the header, so it has to be set before archive_write_header. The two
        // links carry no data and have size 0.
        archive_entry_set_size(e, static_cast<la_int64_t>(Data.size()));
        archive_write_header(a, e);
        if (!Data.empty())
            archive_write_data(a, Data.data(), Data.size());
        archive_entry_free(e);
    };
    add("plain.txt", AE_IFREG, nullptr, false, kText);
    add("soft.txt", AE_IFLNK, Target.c_str(), false, "");
    add("hard.txt", AE_IFREG, Target.c_str(), true, "");
    // Closing writes the end of the archive, so used is final only after this call.
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

// Sets the fields that most cases need. LowLimit and PlantLink are not among the parameters, so
// cases that need them are built as a variable first and changed before they are added.
THostileCase Hostile(const char* Name, std::string FileName, std::string Bytes, TOutcome Outcome,
    std::string Message = "", std::vector<std::string> MemberNames = {}, std::string Title = "")
{
    THostileCase c;
    c.Name = Name;
    c.FileName = std::move(FileName);
    c.Bytes = std::move(Bytes);
    c.Outcome = Outcome;
    c.Message = std::move(Message);
    c.MemberNames = std::move(MemberNames);
    c.Title = std::move(Title);
    return c;
}

TZipEntry ZipLink(const std::string& Name, const std::string& Target)
{
    // A zip keeps a symlink as a member whose data is the target path. What makes it a link is the
    // Unix mode: 0120000 is the link type, 0777 the permissions.
    TZipEntry entry = ZipMember(Name, Target);
    entry.UnixMode = 0120777;
    return entry;
}

std::vector<THostileCase> HostileCases(const std::string& Root)
{
    // Root ends in a slash, so parent_path only strips that: "/tmp/box1/" becomes "/tmp/box1" and
    // u is "box1". Names that point out of the sandbox carry it, which keeps them apart from those
    // of another sandbox.
    const std::string u = fs::path(Root).parent_path().filename().string();
    const std::string victim = Root + "outside/victim.txt";
    std::vector<THostileCase> cases;
    auto add = [&cases](THostileCase c) { cases.push_back(std::move(c)); };
    auto zipOf = [](std::vector<TZipEntry> Entries) { return MakeZip(Entries); };

    // One step up from the working folder is the sandbox itself, where TDecoys can place a decoy.
    const std::string up = "../escape-" + u + ".txt";
    add(Hostile("parent folder in the name", "up.zip", zipOf({ ZipMember(up, kText, 8) }), TOutcome::Imported, "", { up }, "escape-" + u + ".txt"));
    std::string far;
    // Steps above the root stay at the root, so with a working folder at most twelve levels deep
    // the name ends up as /tmp/escape-far-....
    for (int i = 0; i < 12; ++i)
        far += "../";
    far += "tmp/escape-far-" + u + ".txt";
    add(Hostile("parent folders up to the root", "far.zip", zipOf({ ZipMember(far, kText) }), TOutcome::Imported, "", { far }));
    const std::string absolute = Root + "outside/absolute.txt";
    add(Hostile("absolute path into the sandbox", "abs.zip", zipOf({ ZipMember(absolute, kText) }), TOutcome::Imported, "", { absolute }, "absolute.txt"));
    const std::string tmp = "/tmp/escape-abs-" + u + ".txt";
    add(Hostile("absolute path into /tmp", "tmp.zip", zipOf({ ZipMember(tmp, kText) }), TOutcome::Imported, "", { tmp }));
    const std::string back = "..\\..\\escape-bs-" + u + ".txt";
    add(Hostile("parent folders with backslashes", "back.zip", zipOf({ ZipMember(back, kText) }), TOutcome::Imported, "", { back }, "escape-bs-" + u + ".txt"));
    const std::string drive = "C:\\escape\\drive-" + u + ".txt";
    add(Hostile("drive letter", "drive.zip", zipOf({ ZipMember(drive, kText) }), TOutcome::Imported, "", { drive }, "drive-" + u + ".txt"));
    // The full name is nul-<u>.txt, a NUL, a slash and then this path. PlacesNamedBy cuts at the
    // NUL, so the part behind it is listed as a second member name to be checked too. The expected
    // title is the part before the NUL.
    const std::string after = "../../nul-after-" + u + ".txt";
    const std::string nul = "nul-" + u + ".txt" + std::string(1, '\0') + "/" + after;
    add(Hostile("NUL inside the name", "nul.zip", zipOf({ ZipMember(nul, kText) }), TOutcome::Imported, "", { nul, after }, "nul-" + u + ".txt"));
    // 304 characters exceed the 255 bytes that common Linux file systems allow for one name. The
    // member is refused, while an overlong name stored in a gzip file, further down, gives way to
    // the archive's own name.
    add(Hostile("name longer than a file name may be", "long.zip", zipOf({ ZipMember(std::string(300, 'n') + ".txt", kText) }), TOutcome::Refused,
        "The name of the archive member cannot be used as a file name"));
    // 3000 times "d/" makes 6000 characters, more than the 4096 Linux allows for a path. The
    // import must still succeed, since the last part, deep.txt, is short.
    std::string deep;
    for (int i = 0; i < 3000; ++i)
        deep += "d/";
    add(Hostile("very long folder path", "deep.zip", zipOf({ ZipMember(deep + "deep.txt", kText) }), TOutcome::Imported, "", {}, "deep.txt"));
    add(Hostile("names of dots only", "dots.zip", zipOf({ ZipMember("..", kText), ZipMember(".", kText), ZipMember("../", "") }), TOutcome::Refused,
        "Archive does not contain text files"));
    // The trailing slash and the mode 040755 (folder type 040000 plus 0755) both mark a folder, so
    // the .txt in its name must not make it a text.
    TZipEntry folder = ZipMember("folder.txt/", "");
    folder.UnixMode = 040755;
    add(Hostile("folder named like a text", "folder.zip", zipOf({ folder }), TOutcome::Refused, "Archive does not contain text files"));
    add(Hostile("symlink member", "link.zip", zipOf({ ZipLink("link.txt", victim) }), TOutcome::Refused, "Archive does not contain text files", { "link.txt" }));
    // If the link were unpacked first, writing the second member would go through it into
    // victim.txt. The link must not count as a member of that name either, or the duplicate rule
    // tested below would refuse the archive.
    add(Hostile("symlink out, then a file of its name", "same.zip", zipOf({ ZipLink("same.txt", "../outside/victim.txt"), ZipMember("same.txt", kText) }),
        TOutcome::Imported, "", { "same.txt" }));
    // Here the link is already in place when the import starts. The import has to succeed without
    // writing through it, and CountLinks demands that it is gone afterwards.
    THostileCase planted = Hostile("link planted in the working folder", "planted.zip", zipOf({ ZipMember("planted.txt", kText) }), TOutcome::Imported);
    planted.PlantLink = true;
    add(planted);
    // The tar also holds a proper plain.txt, so an import would show that its content was unpacked
    // despite the extension.
    add(Hostile("tar with a hard link and a symlink, named .zip", "links.zip", TarWithLinks(victim), TOutcome::Refused, "", { "soft.txt", "hard.txt" }));
    add(Hostile("tar with a hard link and a symlink, named .rar", "links.rar", TarWithLinks(victim), TOutcome::Refused));
    // This archive is read from the corpus instead of being built here.
    add(Hostile("RAR 5 symlink and hard link named .txt", "unicode.rar", ReadWholeFile(CorpusPath("archives/rar/test_read_format_rar5_unicode.rar")),
        TOutcome::Imported, "", {}, "\x3F\x3F.txt"));
    add(Hostile("duplicate names", "dup.zip", zipOf({ ZipMember("dup.txt", kText), ZipMember("dup.txt", "other text") }), TOutcome::Refused,
        "Archive holds several members of that name"));

    THostileCase gzipBomb = Hostile("gzip bomb", "bomb.txt.gz", MakeGzip(DeflateBomb(64), "bomb.txt", 0, 1000), TOutcome::Refused, "Archive member is too large");
    gzipBomb.LowLimit = true;
    add(gzipBomb);
    TZipEntry deflateBomb = ZipMember("bomb.txt", "x", 8);
    deflateBomb.Compressed = DeflateBomb(64);
    // The header claims 1000 bytes, far below the limit of 16 MiB, so the refusal can only come
    // from counting the bytes as they are unpacked.
    deflateBomb.DeclaredSize = 1000;
    THostileCase zipBomb = Hostile("zip deflate bomb with a lying size", "bomb.zip", zipOf({ deflateBomb }), TOutcome::Refused, "Archive member is too large");
    zipBomb.LowLimit = true;
    add(zipBomb);
    // Method 12 is bzip2 in the zip format, as 8 above is deflate. The "x" is only a placeholder
    // until Compressed is replaced.
    TZipEntry bzipBomb = ZipMember("bomb.txt", "x", 12);
    bzipBomb.Compressed = Bzip2(std::string(size_t(1) << 20, '\0'), 64);
    bzipBomb.DeclaredSize = 1000;
    THostileCase bzipZip = Hostile("zip bzip2 bomb with a lying size", "bzbomb.zip", zipOf({ bzipBomb }), TOutcome::Refused, "Archive member is too large");
    bzipZip.LowLimit = true;
    add(bzipZip);
    TZipEntry declared = ZipMember("huge.txt", kText);
    // The opposite case: a short text that claims 3221225472 bytes. The 64-bit type is needed
    // because the value does not fit a 32-bit int, though it still fits the zip format's unsigned
    // 32-bit size field.
    declared.DeclaredSize = int64_t(3) << 30;
    add(Hostile("declared size beyond 1 GiB", "huge.zip", zipOf({ declared }), TOutcome::Refused, "Archive member is too large"));

    // Of 5000 texts only the first, book-0.txt, may become a book; the test allows a single book
    // file.
    std::vector<TZipEntry> many, manyBinaries;
    for (int i = 0; i < 5000; ++i) {
        many.push_back(ZipMember("book-" + std::to_string(i) + ".txt", kText));
        manyBinaries.push_back(ZipMember("blob-" + std::to_string(i) + ".bin", "\x01\x02"));
    }
    add(Hostile("thousands of text members", "many.zip", zipOf(many), TOutcome::Imported, "", {}, "book-0.txt"));
    add(Hostile("thousands of members, none a text", "blobs.zip", zipOf(manyBinaries), TOutcome::Refused, "Archive does not contain text files"));

    TZipEntry encrypted = ZipMember("secret.txt", kText);
    // Bit 0 of the zip flags marks an encrypted member. The data is in fact plain, so the flag
    // alone has to cause the refusal.
    encrypted.Flags = 0x0001;
    add(Hostile("encrypted zip member", "secret.zip", zipOf({ encrypted }), TOutcome::Refused, "Archive member is encrypted"));
    // Method 0 stores the 20000 bytes unpacked, so the cut at half the size falls inside the
    // member's data and the central directory at the end is lost.
    const std::string whole = zipOf({ ZipMember("cut.txt", std::string(20000, 'a'), 0) });
    add(Hostile("truncated zip", "cut.zip", whole.substr(0, whole.size() / 2), TOutcome::Refused));
    const std::string gz = Gzip(std::string(20000, 'a'), "cut.txt");
    // Error -5 is zlib's Z_BUF_ERROR: the input ran out before the stream ended.
    add(Hostile("truncated gzip", "cut.txt.gz", gz.substr(0, gz.size() / 2), TOutcome::Refused, "Cannot unpack the gzip file, error -5"));
    add(Hostile("zip member of an unknown method", "method.zip", zipOf({ ZipMember("odd.txt", kText, 99) }), TOutcome::Refused));
    TZipEntry badCrc = ZipMember("crc.txt", kText);
    badCrc.BadCrc = true;
    add(Hostile("zip member with a wrong checksum", "crc.zip", zipOf({ badCrc }), TOutcome::Refused));
    // The content is one byte value repeated 4096 times, so the case is the same in each run.
    add(Hostile("random bytes named .zip", "noise.zip", std::string(4096, '\x5A'), TOutcome::Refused));
    add(Hostile("empty file named .rar", "empty.rar", "", TOutcome::Refused));
    add(Hostile("zip named .rar", "zip.rar", zipOf({ ZipMember("a.txt", kText) }), TOutcome::Refused));
    // The zip itself is sound and its member is taken for a book. It is opening the book that
    // fails, and an unreadable book file is turned down without a message.
    add(Hostile("broken book file inside a zip", "book.zip", zipOf({ ZipMember("book.delf", "DELF 1.0 and nothing of a book") }), TOutcome::RefusedSilently));

    const std::string gzUp = "../../gz-escape-" + u + ".txt";
    add(Hostile("gzip stored name with parent folders", "up.txt.gz", Gzip(kText, gzUp.c_str()), TOutcome::Imported, "", { gzUp }, "gz-escape-" + u + ".txt"));
    const std::string gzAbs = "/tmp/gz-abs-" + u + ".txt";
    add(Hostile("gzip stored absolute name", "abs.txt.gz", Gzip(kText, gzAbs.c_str()), TOutcome::Imported, "", { gzAbs }));
    // A stored name of dots is no use as a file name, so the title comes from the archive's name
    // without .gz.
    add(Hostile("gzip stored name of dots", "dots.txt.gz", Gzip(kText, ".."), TOutcome::Imported, "", {}, "dots.txt"));
    add(Hostile("gzip stored name longer than a file name may be", "longname.txt.gz", Gzip(kText, std::string(5000, 'g').c_str()), TOutcome::Imported, "",
        {}, "longname.txt"));
    add(Hostile("gzip with garbage after its member", "tail.txt.gz", Gzip(kText, "tail.txt") + "garbage that is no gzip member", TOutcome::Imported, "", {}, "tail.txt"));
    return cases;
}

// Where a member name points outside the working folder, a decoy file waits that must stay as it
// is: a member written there and deleted again after its import would otherwise leave no trace.
// Decoys go only into the sandbox and the temporary folder; other places must simply stay empty.
class TDecoys {
public:
    // Must run before the first snapshot is taken, so that decoys inside the sandbox belong to the
    // state compared against.
    TDecoys(const THostileCase& Case, const std::string& Root, const std::string& WorkingFolder)
    {
        const std::string tmp = fs::temp_directory_path().string() + "/";
        for (const std::string& name : Case.MemberNames) {
            for (const fs::path& place : PlacesNamedBy(name, WorkingFolder)) {
                const std::string path = place.string();
                // Places inside the working folder may be written to, and whatever already exists
                // is left alone, so no existing file is overwritten. This also skips a place
                // listed twice, because its decoy exists by then.
                if (path.rfind(WorkingFolder, 0) == 0 || fs::exists(fs::symlink_status(place)))
                    continue;
                // A decoy needs an existing parent folder. Without one, or outside both permitted
                // folders, the place is only remembered as empty.
                if ((path.rfind(Root, 0) == 0 || path.rfind(tmp, 0) == 0) && fs::is_directory(place.parent_path())) {
                    WriteWholeFile(path, kDecoy);
                    FDecoys.push_back(place);
                } else {
                    FEmpty.push_back(place);
                }
            }
        }
    }
    ~TDecoys()
    {
        // The error_code overload keeps remove from throwing, which in a destructor would end the
        // program.
        std::error_code ec;
        for (const fs::path& place : FDecoys)
            fs::remove(place, ec);
    }
    // A copy would delete the same decoys a second time, and possibly too early.
    TDecoys(const TDecoys&) = delete;
    TDecoys& operator=(const TDecoys&) = delete;

    void ExpectUntouched() const
    {
        for (const fs::path& place : FDecoys) {
            // Checked without following links, so a decoy replaced by a link to an equal file
            // fails too.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(place))) << place;
            EXPECT_EQ(ReadWholeFile(place.string()), kDecoy) << place;
        }
        for (const fs::path& place : FEmpty)
            EXPECT_FALSE(fs::exists(fs::symlink_status(place))) << place;
    }

private:
    static constexpr const char* kDecoy = "decoy\n";
    std::vector<fs::path> FDecoys;
    std::vector<fs::path> FEmpty;
};

class HostileArchiveTest : public ::testing::Test {
protected:
    TImportSandbox Sandbox;
};

TEST_F(HostileArchiveTest, NothingOutsideTheWorkingFolderChangesAndEachArchiveIsImportedOrRefused)
{
    const std::string root = Sandbox.Dir.Path();
    fs::create_directories(root + "outside");
    WriteWholeFile(root + "outside/victim.txt", "the victim's own content\n");
    fs::create_directories(root + "archives");

    for (const THostileCase& c : HostileCases(root)) {
        SCOPED_TRACE(c.Name);
        const std::string archive = root + "archives/" + c.FileName;
        WriteWholeFile(archive, c.Bytes);
        // The checks below count book files, so books of the previous case have to go first.
        for (const std::string& book : Sandbox.Books())
            fs::remove(Sandbox.Library.Folder + book);
        Sandbox.Library.Clear();
        if (c.PlantLink)
            fs::create_symlink(root + "outside/victim.txt", Sandbox.Library.TempFolder + "planted.txt");
        // Lives for one round of the loop; its destructor clears the decoys before the next case
        // looks for free places.
        const TDecoys decoys(c, root, Sandbox.Library.TempFolder);
        const auto before = Snapshot(root);

        TRecordingImportUi ui;
        TImportUiScope scope(ui);
        // The limit is a global, so it is set back right after the import and does not carry over
        // into the checks or other tests.
        ArchiveMemberLimit = c.LowLimit ? int64_t(16) << 20 : kMaxArchiveMemberSize;
        TBookObject* book = ImportFile(Sandbox.Library, archive, kImportByExtension);
        ArchiveMemberLimit = kMaxArchiveMemberSize;

        // EXPECT_EQ would print both maps with the content of all files when they differ.
        EXPECT_TRUE(Snapshot(root) == before);
        EXPECT_EQ(CountLinks(root), 0);
        EXPECT_TRUE(Sandbox.WorkingFiles().empty());
        decoys.ExpectUntouched();
        switch (c.Outcome) {
        case TOutcome::Imported:
            EXPECT_EQ(Sandbox.Books().size(), 1u);
            // Failures are recorded without leaving the test, so the remaining archives are still
            // tried; the null check keeps the title lookup from using a missing book.
            if (book == nullptr) {
                ADD_FAILURE() << "not imported";
            } else if (!c.Title.empty()) {
                EXPECT_EQ(book->GeneralInfo()->GetValue("Title"), c.Title);
            }
            break;
        case TOutcome::Refused:
            EXPECT_EQ(book, nullptr);
            EXPECT_TRUE(Sandbox.Books().empty());
            if (!ui.Told()) {
                ADD_FAILURE() << "refused without a message";
            } else if (!c.Message.empty()) {
                // When both kinds were shown, the first error is compared and the messages are
                // ignored.
                EXPECT_EQ(ui.Errors.empty() ? ui.Messages[0] : ui.Errors[0], c.Message);
            }
            break;
        case TOutcome::RefusedSilently:
            EXPECT_EQ(book, nullptr);
            EXPECT_TRUE(Sandbox.Books().empty());
            EXPECT_FALSE(ui.Told());
            break;
        }
        fs::remove(archive);
    }
}

} // namespace
