/*
 * Checks listing, extracting, reading and header scanning of archives, on real files from the
 * corpus and on ZIPs built in a temporary folder by MakeZip. The tests with a table run one call
 * per row and put the row's name in SCOPED_TRACE, so a failure says which row broke. Listing,
 * extracting and reading answer with a TArchiveError and put text in detail, while ScanRarHeaders
 * gives back its facts alone. Tests share no state, but rows of one table share its temporary
 * folder, so what a row writes there must not reach the next.
 */
#include "common/unitArchive.h"

#include "TestSupport.h"
#include "common/ArchiveBuilder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Keeps order and duplicates, so comparing the result also checks the order of the archive.
std::vector<std::string> NamesOf(const std::vector<TArchiveMember>& Members)
{
    std::vector<std::string> names;
    for (const TArchiveMember& m : Members)
        names.push_back(m.Name);
    return names;
}

TEST(ListArchiveMembers, NamesThePlainFilesInArchiveOrderWithWhatTheirHeadersSay)
{
    using TNames = std::vector<std::string>;
    // Names must hold the encrypted members too: in the last archive b.txt and d.txt stand in both
    // lists, so encryption marks a member and does not hide it.
    const struct {
        const char* Archive;
        TArchiveFormat Format;
        TNames Names;
        TNames Encrypted;
    } cases[] = {
        { "archives/russian-cp866-filenames.zip", TArchiveFormat::Zip,
            { "Евгений Онегин.txt", "Капитанская дочка.txt" }, {} },
        // Its link and its empty folder are left out.
        { "archives/rar/test_read_format_rar.rar", TArchiveFormat::Rar,
            { "test.txt", "testdir/test.txt" }, {} },
        { "archives/rar/test_read_format_rar4_encrypted.rar", TArchiveFormat::Rar,
            { "a.txt", "b.txt", "c.txt", "d.txt" }, { "b.txt", "d.txt" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Archive);
        std::vector<TArchiveMember> members;
        std::string detail;
        ASSERT_EQ(ListArchiveMembers(CorpusPath(c.Archive), c.Format, members, detail),
            TArchiveError::Ok);
        EXPECT_EQ(NamesOf(members), c.Names);
        TNames encrypted;
        for (const TArchiveMember& m : members)
            if (m.Encrypted)
                encrypted.push_back(m.Name);
        EXPECT_EQ(encrypted, c.Encrypted);
    }
}

TEST(ListArchiveMembers, UnreadableFilesAnswerCannotReadWithLibarchiveText)
{
    TTempDir dir;
    // This file exists and can be opened, so the failure has to come from its content; the
    // missing.rar row covers a file that cannot be opened at all.
    WriteWholeFile(dir.File("plain.zip"), "no archive at all");
    const struct {
        std::string Archive;
        TArchiveFormat Format;
    } cases[] = {
        { dir.File("plain.zip"), TArchiveFormat::Zip },
        { dir.File("missing.rar"), TArchiveFormat::Rar },
        // A zip is no RAR: each format reads only its own.
        { CorpusPath("archives/100-0.zip"), TArchiveFormat::Rar },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Archive);
        std::vector<TArchiveMember> members;
        std::string detail;
        EXPECT_EQ(
            ListArchiveMembers(c.Archive, c.Format, members, detail), TArchiveError::CannotRead);
        EXPECT_FALSE(detail.empty());
    }
}

TEST(ExtractArchiveMember, AnswersANamedErrorForEachFailureAndLeavesNothingBehind)
{
    TTempDir dir;
    TZipEntry damaged = ZipMember("damaged.txt", "a text whose checksum is wrong", 8);
    // MakeZip changes only the stored checksum. The deflate data and sizes stay right, so the
    // error can show only after the whole text has been unpacked, when part of the target may
    // already be written.
    damaged.BadCrc = true;
    WriteWholeFile(dir.File("books.zip"),
        MakeZip({ ZipMember("one.txt", "first", 8), ZipMember("two.txt", "second"), damaged }));
    WriteWholeFile(dir.File("plain.zip"), "no archive at all");
    // Only "out" is created. "none" stays missing, which is what makes the last row fail on
    // writing.
    std::filesystem::create_directory(dir.File("out"));
    // Limit counts unpacked bytes and is inclusive: "first" has 5, so a limit of 5 passes and 4 is
    // TooLarge.
    const struct {
        const char* Name;
        std::string Archive;
        const char* Member;
        std::string Target;
        int64_t Limit;
        TArchiveError Error;
    } cases[] = {
        { "taken", dir.File("books.zip"), "two.txt", dir.File("out/two.txt"), 100,
            TArchiveError::Ok },
        { "exactly at the limit", dir.File("books.zip"), "one.txt", dir.File("out/one.txt"), 5,
            TArchiveError::Ok },
        { "not in the archive", dir.File("books.zip"), "three.txt", dir.File("out/three.txt"), 100,
            TArchiveError::MemberMissing },
        { "beyond the limit", dir.File("books.zip"), "one.txt", dir.File("out/one.txt"), 4,
            TArchiveError::TooLarge },
        { "damaged", dir.File("books.zip"), "damaged.txt", dir.File("out/damaged.txt"), 100,
            TArchiveError::CannotRead },
        { "no archive", dir.File("plain.zip"), "one.txt", dir.File("out/one.txt"), 100,
            TArchiveError::CannotRead },
        { "no folder to write into", dir.File("books.zip"), "one.txt", dir.File("none/one.txt"),
            100, TArchiveError::CannotWrite },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string detail;
        EXPECT_EQ(ExtractArchiveMember(
                      c.Archive, TArchiveFormat::Zip, c.Member, c.Target, c.Limit, detail),
            c.Error);
        // Text in detail belongs to CannotRead alone; the other answers, CannotWrite among them,
        // must leave it empty.
        EXPECT_EQ(detail.empty(), c.Error != TArchiveError::CannotRead);
        EXPECT_EQ(std::filesystem::exists(c.Target), c.Error == TArchiveError::Ok);
        // Rows reuse out/one.txt: the row at the limit writes it and the next expects it absent.
        // Removing a path that does not exist is no error, so failed rows pass here too.
        std::filesystem::remove(c.Target);
    }
}

TEST(ReadArchiveMembers, HandsEachWantedMemberOnceInArchiveOrderAndStopsWhenAsked)
{
    TTempDir dir;
    TZipEntry damaged = ZipMember("damaged.txt", "a text whose checksum is wrong", 8);
    damaged.BadCrc = true;
    // The order differs from that of the wanted names, and b.xhtml comes twice, so the expected
    // lists show that the archive's order counts and that the first copy wins.
    WriteWholeFile(dir.File("book.zip"),
        MakeZip({ ZipMember("b.xhtml", "second", 8), ZipMember("a.xhtml", "first"),
            ZipMember("b.xhtml", "a later copy"), ZipMember("c.xhtml", "third"), damaged }));
    const std::vector<std::string> wanted = { "a.xhtml", "b.xhtml", "c.xhtml", "none.xhtml" };
    // The limit is for all handed members together: with 12, "second" and "first" make 6 + 5 = 11
    // and fit, then "third" would make 16. Members handed over before the error stay handed over.
    const struct {
        const char* Name;
        std::vector<std::string> Wanted;
        int64_t Limit;
        // Take answers false after this many members.
        size_t StopAfter;
        // Each handed member as name=content, in the order of the calls.
        std::vector<std::string> Handed;
        TArchiveError Error;
    } cases[] = {
        { "every wanted member, a missing one left out", wanted, 100, 99,
            { "b.xhtml=second", "a.xhtml=first", "c.xhtml=third" }, TArchiveError::Ok },
        { "stopped after the first", wanted, 100, 1, { "b.xhtml=second" }, TArchiveError::Ok },
        // The damaged member lies behind the last one wanted, so it is never read.
        { "done once the wanted are read", { "a.xhtml" }, 100, 99, { "a.xhtml=first" },
            TArchiveError::Ok },
        { "more than the limit together", wanted, 12, 99, { "b.xhtml=second", "a.xhtml=first" },
            TArchiveError::TooLarge },
        { "a damaged member wanted", { "damaged.txt" }, 100, 99, {}, TArchiveError::CannotRead },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> handed;
        std::string detail;
        const TArchiveError error = ReadArchiveMembers(
            dir.File("book.zip"), TArchiveFormat::Zip, c.Wanted, c.Limit,
            [&](const std::string& Name, std::string&& Bytes) {
                handed.push_back(Name + "=" + Bytes);
                // The count includes the member just added, so StopAfter = 1 answers false on the
                // first call; 99 is never reached. Stopping this way still ends in Ok.
                return handed.size() < c.StopAfter;
            },
            detail);
        EXPECT_EQ(error, c.Error);
        EXPECT_EQ(handed, c.Handed);
    }
}

TEST(ExtractArchiveMember, ReplacesALinkPlantedAtTheTargetInsteadOfWritingThroughIt)
{
    TTempDir dir;
    WriteWholeFile(dir.File("books.zip"), MakeZip({ ZipMember("one.txt", "first") }));
    WriteWholeFile(dir.File("victim"), "untouched");
    ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File("one.txt").c_str()), 0);
    std::string detail;
    ASSERT_EQ(ExtractArchiveMember(dir.File("books.zip"), TArchiveFormat::Zip, "one.txt",
                  dir.File("one.txt"), 100, detail),
        TArchiveError::Ok);
    // Writing through the link would leave it in place and put "first" into victim, so the content
    // of one.txt alone would not tell the two apart.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("one.txt")));
    EXPECT_EQ(ReadWholeFile(dir.File("one.txt")), "first");
    EXPECT_EQ(ReadWholeFile(dir.File("victim")), "untouched");
}

TEST(ScanRarHeaders, ReportsVolumesAndTheEncryptedFilesAndLinksOfRar5)
{
    using TNames = std::vector<std::string>;
    // The first archive holds a link as well, as the listing test notes, yet its LinkNames stay
    // empty: links are reported for RAR5 only. A missing file gives the same empty facts as a ZIP,
    // with no error to tell them apart.
    const struct {
        const char* Archive;
        bool Volume;
        TNames EncryptedNames;
        TNames LinkNames;
    } cases[] = {
        { "archives/rar/test_read_format_rar.rar", false, {}, {} },
        { "archives/rar/test_rar_multivolume_single_file.part1.rar", true, {}, {} },
        { "archives/rar/test_rar_multivolume_single_file.part2.rar", true, {}, {} },
        { "archives/rar/test_read_format_rar5_multiarchive.part01.rar", true, {}, {} },
        { "archives/rar/test_read_format_rar5_encrypted.rar", false, { "b.txt", "d.txt" }, {} },
        { "archives/rar/test_read_format_rar5_unicode.rar", false, {},
            { "Ⓗⓐⓡⓓ Ⓛⓘⓝⓚ.txt", "𝒮𝓎𝓂𝒷𝑜𝓁𝒾𝒸 𝐿𝒾𝓃𝓀.txt" } },
        // Anything else has no facts.
        { "archives/100-0.zip", false, {}, {} },
        { "archives/rar/missing.rar", false, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Archive);
        const TRarFacts facts = ScanRarHeaders(CorpusPath(c.Archive));
        EXPECT_EQ(facts.Volume, c.Volume);
        EXPECT_FALSE(facts.HeadersEncrypted);
        EXPECT_EQ(facts.EncryptedNames, c.EncryptedNames);
        EXPECT_EQ(facts.LinkNames, c.LinkNames);
    }
}

} // namespace
