/*
 * Checks the way between a book's marked-up body and the plain paragraphs an editor works on.
 * Reading follows the paragraph index, joins the lines of a paragraph and turns its tag into a
 * kind; rebuilding writes one tagged line per paragraph and makes the page, contents and paragraph
 * indexes anew. The first tests compare exact lines and index entries, and the corpus tests import
 * real files, rebuild, save and reopen them. Body lines count from 0, but pages and paragraphs
 * from 1, hence entries such as 1=0.
 */
#include "text/unitBodyRebuild.h"

#include "persist/unitBookObject.h"
#include "text/unitEncodings.h"

#include "ImportTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

struct TParseCase {
    const char* name;
    std::string text;
    TEditorParagraph expected;
};

// Every text here ends in one blank, which parsing drops. Blanks before the tag go as well, but
// those after it belong to the paragraph and stay. Without a tag, leading blanks are dropped too.
const TParseCase kParseCases[] = {
    { "page and title tags", "<VPAGE id=\"page2\"><P id=\"par35\" class=\"ptitl\">ACT I. ",
        { "ACT I.", ekTitle } },
    { "other capitals", "  <vpage ID=\"page3\">  <p ID=\"par9\" CLASS=\"PEPIG\">Motto ",
        { "Motto", ekEpigraph } },
    { "poem", "<P id=\"par1\" class=\"ppoem\">line one<BR> line two<BR> ",
        { "line one<BR> line two<BR>", ekPoem } },
    { "pre-formatted is normal", "<P id=\"par2\" class=\"ppre\">  code ", { "  code", ekNormal } },
    { "no class is normal", "<P id=\"par2\">text ", { "text", ekNormal } },
    { "no tag at all", "   plain text ", { "plain text", ekNormal } },
    { "blanks after the tag stay", "<P id=\"par4\" class=\"pnorm\">   indented ",
        { "   indented", ekNormal } },
    { "empty paragraph", "<P id=\"par5\" class=\"pnorm\"> ", { "", ekNormal } },
};

TEST(BodyRebuild, ParagraphTagsGiveTheKindAndAreTakenAway)
{
    for (const auto& c : kParseCases) {
        SCOPED_TRACE(c.name);
        const TEditorParagraph got = ParseEditorParagraph(c.text);
        EXPECT_EQ(got.Text, c.expected.Text);
        EXPECT_EQ(got.Kind, c.expected.Kind);
    }
}

// The letter follows the position, so neighbouring paragraphs differ and a line in the wrong place
// is noticed. The letters start again after 26 paragraphs.
std::vector<TEditorParagraph> Repeated(int Count, size_t Length, TEditorKind Kind)
{
    std::vector<TEditorParagraph> result;
    for (int i = 0; i < Count; ++i)
        result.push_back({ std::string(Length, static_cast<char>('a' + i % 26)), Kind });
    return result;
}

std::vector<std::string> SectionLines(TBookObject& Book, const char* Name)
{
    return Book.Info.Section(Name)->Lines();
}

TEST(BodyRebuild, FiftyLongParagraphsOpenPageTwoAtTheThirtyFourth)
{
    TBookObject book;
    // Page one takes 33 paragraphs, 33,000 characters of text, and the 34th opens page two. None
    // of them is a title, so length alone makes this break.
    RebuildBookBody(book, Repeated(50, 1000, ekNormal));
    ASSERT_EQ(book.Body.Count(), 50);
    // Searching backwards from position 0 can match only at the start, so this tests how the line
    // begins.
    EXPECT_EQ(book.Body[0].rfind("<VPAGE id=\"page1\"><P id=\"par1\" class=\"pnorm\">", 0), 0u);
    EXPECT_EQ(book.Body[33].rfind("<VPAGE id=\"page2\"><P id=\"par34\" class=\"pnorm\">", 0), 0u);
    EXPECT_EQ(book.Body[32].find("VPAGE"), std::string::npos);
    EXPECT_EQ(SectionLines(book, "Page First Line"), (std::vector<std::string> { "1=0", "2=33" }));
    EXPECT_EQ(SectionLines(book, "Page Last Line"), (std::vector<std::string> { "1=32", "2=49" }));
    EXPECT_EQ(SectionLines(book, "Contents Index"), (std::vector<std::string> { "0=1", "1=34" }));
    const std::string caption = "<b><center>" + std::string(1000, 'a' + 33 % 26) + "</center></b>";
    EXPECT_EQ(book.Info.Section("Contents Names")->GetValue("1"), caption);
    EXPECT_EQ(book.Info.Section("Paragraph First Line")->Count(), 50);
    EXPECT_EQ(book.Info.Section("Paragraph First Line")->Strings(49), "49");
}

TEST(BodyRebuild, TitlesAlwaysEnterTheContentsAndOpenAPageOnlyAfter2048Characters)
{
    TBookObject book;
    std::vector<TEditorParagraph> paragraphs = {
        { "Chapter One", ekTitle },
        { std::string(1000, 'x'), ekNormal },
        { "Part of One", ekTitle },
        { std::string(1100, 'y'), ekPoem },
        { "Chapter Two", ekTitle },
        { "", ekTitle },
        { "  ", ekEpigraph },
    };
    RebuildBookBody(book, paragraphs);
    // Seven paragraphs go in and six come out, as the empty title is dropped. It takes no number
    // either, so the blank epigraph becomes par6.
    ASSERT_EQ(book.Body.Count(), 6);
    EXPECT_EQ(SectionLines(book, "Page First Line"), (std::vector<std::string> { "1=0", "2=4" }));
    EXPECT_EQ(SectionLines(book, "Page Last Line"), (std::vector<std::string> { "1=3", "2=5" }));
    EXPECT_EQ(
        SectionLines(book, "Contents Index"), (std::vector<std::string> { "0=1", "1=3", "2=5" }));
    EXPECT_EQ(book.Body[3].rfind("<P id=\"par4\" class=\"ppoem\">", 0), 0u);
    EXPECT_EQ(book.Body[4], "<VPAGE id=\"page2\"><P id=\"par5\" class=\"ptitl\">Chapter Two");
    // A line of blanks is a paragraph of its own; an empty one is none.
    EXPECT_EQ(book.Body[5], "<P id=\"par6\" class=\"pepig\">  ");
}

TEST(BodyRebuild, NoParagraphsGiveAnEmptyBodyAndEmptyIndexes)
{
    TBookObject book;
    // The book is filled first, so that the empty rebuild has old lines and index entries to
    // clear.
    RebuildBookBody(book, Repeated(3, 10, ekNormal));
    RebuildBookBody(book, {});
    EXPECT_EQ(book.Body.Count(), 0);
    for (const char* name : { "Contents Names", "Contents Index", "Page First Line",
             "Page Last Line", "Paragraph First Line" })
        EXPECT_TRUE(book.Info.Section(name)->Empty()) << name;
    EXPECT_TRUE(ReadEditorParagraphs(book).Paragraphs.empty());
}

TEST(BodyRebuild, ADamagedIndexReadsEveryLineOnceAndCountsWhatItCannotRead)
{
    TBookObject book;
    book.Body.SetText("<P id=\"par1\" class=\"ptitl\">one\n<P id=\"par2\" class=\"pnorm\">two\n"
                      "more of two\n<P id=\"par3\" class=\"pnorm\">three\n");
    TOptionsList& index = *book.Info.Section("Paragraph First Line");
    // A hole after paragraph 2, an entry far outside the body and one going backwards.
    for (const char* entry : { "0", "1", "x", "3", "999", "2" })
        index.Add(entry);
    const TEditorBody read = ReadEditorParagraphs(book);
    EXPECT_EQ(read.Unreadable, 3);
    ASSERT_EQ(read.Paragraphs.size(), 3u);
    EXPECT_EQ(read.Paragraphs[0], (TEditorParagraph { "one", ekTitle }));
    EXPECT_EQ(read.Paragraphs[1], (TEditorParagraph { "two more of two", ekNormal }));
    EXPECT_EQ(read.Paragraphs[2], (TEditorParagraph { "three", ekNormal }));
}

// What a reader of the book sees of each paragraph, through the book's own paragraph reader.
std::vector<TEditorParagraph> ReadThroughTheBook(TBookObject& Book)
{
    std::vector<TEditorParagraph> result;
    const int count = Book.Info.Section("Paragraph First Line")->Count();
    // Paragraphs are asked for by number, from 1. This path does not use ReadEditorParagraphs, so
    // comparing the two checks one against the other.
    for (int i = 1; i <= count; ++i)
        result.push_back(ParseEditorParagraph(Book.GetParagraphText(i, false)));
    return result;
}

class BodyRebuildCorpusTest : public ::testing::Test {
protected:
    TImportSandbox Sandbox;
    TRecordingImportUi Ui;
    TImportUiScope UiScope { Ui };
};

TEST_F(BodyRebuildCorpusTest, EveryCorpusBookKeepsEveryParagraphThroughARebuild)
{
    std::vector<std::string> paths;
    // The walk does not go into subfolders, so the rar samples under archives are left out.
    for (const char* folder : { "gutenberg", "russian", "archives" })
        for (const auto& entry : std::filesystem::directory_iterator(CorpusPath(folder)))
            if (entry.is_regular_file())
                paths.push_back(entry.path().string());
    // Directory order is not defined; sorting makes each run import the files in the same order.
    std::sort(paths.begin(), paths.end());
    int books = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        TBookObject* imported = ImportFile(Sandbox.Library, path, kImportByExtension);
        // Some files here may not import as books. They are skipped, and the minimum at the end
        // keeps the test from passing with hardly any books checked.
        if (imported == nullptr)
            continue;
        ++books;
        TBookObject book;
        book.FileName = imported->FileName;
        ASSERT_EQ(book.Open(), 0);
        const std::vector<TEditorParagraph> before = ReadThroughTheBook(book);
        const TEditorBody read = ReadEditorParagraphs(book);
        EXPECT_EQ(read.Unreadable, 0);
        ASSERT_EQ(read.Paragraphs, before);

        RebuildBookBody(book, read.Paragraphs);
        ASSERT_TRUE(book.Save());
        TBookObject again;
        again.FileName = book.FileName;
        ASSERT_EQ(again.Open(), 0);
        // Rebuilding drops empty paragraphs, so they are taken out of the expectation. Paragraphs
        // made only of blanks are not empty and must survive.
        std::vector<TEditorParagraph> expected;
        std::copy_if(before.begin(), before.end(), std::back_inserter(expected),
            [](const TEditorParagraph& P) { return !P.Text.empty(); });
        EXPECT_EQ(ReadThroughTheBook(again), expected);
        // Each contents entry needs both a name and a paragraph number, so the two sections must
        // stay equally long.
        EXPECT_EQ(again.Info.Section("Contents Names")->Count(),
            again.Info.Section("Contents Index")->Count());
        EXPECT_FALSE(again.Info.Section("Page First Line")->Empty());
    }
    EXPECT_GE(books, 35);
}

TEST_F(BodyRebuildCorpusTest, ACp866BookComesBackInCp866)
{
    TBookObject* imported
        = ImportFile(Sandbox.Library, CorpusPath("russian/anyuta.cp866.txt"), kImportByExtension);
    ASSERT_NE(imported, nullptr);
    const std::string fileName = imported->FileName;
    // The book as one whose body is held in cp866: the corpus text's own bytes, marked up.
    std::vector<std::string> cp866Body;
    {
        TBookObject book;
        book.FileName = fileName;
        ASSERT_EQ(book.Open(), 0);
        // The paragraphs are read before the encoding is changed. The other way round, bytes still
        // in the imported encoding would be taken for cp866.
        const std::vector<TEditorParagraph> paragraphs = ReadEditorParagraphs(book).Paragraphs;
        book.CurrentState()->SetValue("Encoding", "cp866");
        RebuildBookBody(book, paragraphs);
        ASSERT_TRUE(book.Save());
        cp866Body = book.Body.Lines();
    }
    const std::string original = ReadWholeFile(CorpusPath("russian/anyuta.cp866.txt"));
    // A whole sentence of the story, in cp866, as it stands in the corpus file.
    const std::string firstWords = cp866Body[2].substr(cp866Body[2].find('>') + 1, 40);
    // The 40 bytes are cut out after the first closing bracket, which ends the paragraph tag.
    // Finding them in the source file shows that the rebuild really wrote cp866.
    EXPECT_NE(original.find(firstWords), std::string::npos);

    TBookObject book;
    book.FileName = fileName;
    ASSERT_EQ(book.Open(), 0);
    // In cp866 the same three letters would be 80 8D 9E, so the check below fails if the text is
    // handed over unconverted.
    const std::vector<TEditorParagraph> shown = ReadEditorParagraphs(book).Paragraphs;
    // The editor shows Windows-1251: the first letters of the title "АНЮТА".
    EXPECT_EQ(shown[1].Text.substr(0, 3), "\xC0\xCD\xDE");
    RebuildBookBody(book, shown);
    ASSERT_TRUE(book.Save());
    TBookObject again;
    again.FileName = fileName;
    ASSERT_EQ(again.Open(), 0);
    EXPECT_EQ(again.CurrentState()->GetValue("Encoding"), "cp866");
    // Going to Windows-1251 and back must give the same lines byte for byte, tags and numbering
    // included.
    EXPECT_EQ(again.Body.Lines(), cp866Body);
    EXPECT_EQ(ReadEditorParagraphs(again).Paragraphs, shown);
}

} // namespace
