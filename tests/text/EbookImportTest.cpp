// FB2, EPUB and HTML books made here at test time (and by pandoc from corpus texts, when it is
// installed), imported as the library manager imports them; then hostile variants of each.
#include "text/unitImportFromArc.h"

#include "ConversionHarness.h"
#include "ImportTestSupport.h"
#include "common/ArchiveBuilder.h"
#include "common/unitAnsi.h"
#include "text/unitEpubImport.h"
#include "text/unitFb2Import.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Encodes three bytes as four digits and breaks the lines after 76 digits, so that the reader of a
// binary element has to cope with line ends inside the data. Empty input gives an empty string, as
// neither the loop nor a tail branch runs.
std::string Base64(const std::string& Data)
{
    static const char* const kDigits
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < Data.size(); i += 3) {
        // The casts to uint8_t matter where char is signed: a byte from 0x80 up would otherwise be
        // extended with ones and spoil the neighbouring bits.
        const uint32_t v = (uint32_t(uint8_t(Data[i])) << 16)
            | (uint32_t(uint8_t(Data[i + 1])) << 8) | uint8_t(Data[i + 2]);
        // The 24 bits are read six at a time from the top, at shifts 18, 12, 6 and 0.
        for (int s = 18; s >= 0; s -= 6)
            out += kDigits[(v >> s) & 63];
        // A full line is 76 digits and its line feed, 77 characters. Digits come in fours and 76
        // is 19 times 4, so the remainder does hit 76: first after 57 input bytes, then at 153
        // characters of output, where 153 % 77 is 76 again.
        if (out.size() % 77 == 76)
            out += '\n';
    }
    // One byte left over gives 8 bits, spread over two digits and filled up with "==". Two bytes
    // give 16 bits, three digits and a single "=".
    if (i + 1 == Data.size()) {
        const uint32_t v = uint32_t(uint8_t(Data[i])) << 16;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == Data.size()) {
        const uint32_t v
            = (uint32_t(uint8_t(Data[i])) << 16) | (uint32_t(uint8_t(Data[i + 1])) << 8);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Used in two ways: to write a source file in Windows-1251, and to turn expected text into the
// code page in which the imported book holds it.
std::string Cp1251(const std::string& Utf8) { return FromUtf8(Utf8, TCodePage::cp1251); }

// A nested contents caption's indent a level: non-breaking spaces, 0xA0 in both book code pages.
const std::string kIndent = "\xA0\xA0\xA0\xA0";

// A small FB2 book in Russian: two parts, the second with two chapters, an epigraph, a poem,
// a note body and the cover. Declaration is the XML declaration's encoding part.
std::string Fb2Book(const std::string& Declaration = "UTF-8",
    const std::string& Cover = ReadWholeFile(FixturePath("cover-rgb.jpg")))
{
    // The result is UTF-8 whatever Declaration says. A caller that declares another encoding has
    // to convert the whole text itself, or the declaration will be false.
    return "<?xml version=\"1.0\" encoding=\"" + Declaration
        + "\"?>\n"
          "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
          "xmlns:l=\"http://www.w3.org/1999/xlink\">\n"
          "<description><title-info><genre>prose_classic</genre><genre>sf</genre>"
          "<author><first-name>Александр</first-name><middle-name>Сергеевич</"
          "middle-name><last-name>Пушкин</last-name></author>"
          "<book-title>Капитанская дочка</book-title><annotation><p>Повесть о "
          "пугачёвщине.</p></annotation>"
          "<coverpage><image "
          "l:href=\"#cover.jpg\"/></coverpage><lang>ru</lang></title-info></description>\n"
          "<body><title><p>Капитанская дочка</p></title>"
          "<epigraph><p>Береги честь смолоду.</p><text-author>Пословица</text-author></epigraph>"
          "<section><title><p>Глава I</p><p>Сержант гвардии</p></title>"
          "<p>Отец мой Андрей Петрович Гринёв в молодости своей служил при графе Минихе.</p>"
          "<p>Матушка была ещё мною брюхата, как уже я был записан в Семёновский "
          "полк.</p></section>"
          "<section><title><p>Глава II</p></title>"
          "<section><title><p>Вожатый</p></title><p>Сторона ль моя, "
          "<emphasis>сторонушка</emphasis>.</p>"
          "<poem><stanza><v>Сторона ль моя, сторонушка,</v><v>Сторона "
          "незнакомая!</v></stanza></poem></section>"
          "<section><title><p>Крепость</p></title><cite><p>Мы в фортеции "
          "живём.</p><text-author>Солдатская песня</text-author></cite>"
          "<p>Белогорская крепость находилась в сорока верстах от "
          "Оренбурга.</p></section></section>"
          "</body>\n"
          "<body name=\"notes\"><title><p>Примечания</p></title><section "
          "id=\"n1\"><title><p>1</p></title><p>Примечание.</p></section></body>\n"
          "<binary id=\"cover.jpg\" content-type=\"image/jpeg\">"
        + Base64(Cover)
        + "</binary>\n"
          "</FictionBook>\n";
}

// One member of the zip: its full path from the container's root and its bytes, which may be a
// picture as well as markup.
struct TBodyPart {
    std::string Path;
    std::string Text;
};

// The first half of Bytes, as a download or a copy that broke off leaves a file.
std::string CutShort(const std::string& Bytes) { return Bytes.substr(0, Bytes.size() / 2); }

// A zip of an EPUB: the mimetype first, container.xml, the package and the other members.
std::string EpubZip(const std::string& Opf, const std::vector<TBodyPart>& Members,
    const std::string& OpfPath = "OEBPS/content.opf")
{
    // The container file points at OpfPath, and addresses in the package are relative to that
    // file's folder. With the default path, "text/one.xhtml" in the manifest therefore needs a
    // member named "OEBPS/text/one.xhtml".
    std::vector<TZipEntry> entries;
    entries.push_back(ZipMember("mimetype", "application/epub+zip"));
    entries.push_back(ZipMember("META-INF/container.xml",
        "<?xml version=\"1.0\"?><container version=\"1.0\" "
        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
        "<rootfiles><rootfile full-path=\""
            + OpfPath + "\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>",
        8));
    entries.push_back(ZipMember(OpfPath, Opf, 8));
    for (const TBodyPart& m : Members)
        entries.push_back(ZipMember(m.Path, m.Text, 8));
    return MakeZip(entries);
}

std::string Xhtml(const std::string& Body)
{
    // The title "t" is what a page without better metadata is named after when imported by itself.
    // The style rule is there to be dropped; the EPUB 3 test looks for it in the finished text.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html "
           "xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>t</title><style>p{color:red}</"
           "style></head><body>"
        + Body + "</body></html>";
}

// EPUB 3: three chapters, the second in a subfolder, a nested navigation document whose order
// differs from the spine's headings, and a cover image.
std::string Epub3Opf(const std::string& ExtraManifest = "",
    const std::string& Spine
    = "<itemref idref=\"c1\"/><itemref idref=\"c2\"/><itemref idref=\"c3\"/>")
{
    // ExtraManifest is added to the standard items, while Spine replaces the whole reading order.
    // The second chapter's address is written with %20, and its member has a real blank in the
    // name, so the address must be decoded to find it.
    return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
           "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Tales &amp; "
           "Verses</dc:title>"
           "<dc:creator>Jane Doe</dc:creator><dc:creator>John "
           "Roe</dc:creator><dc:language>en</dc:language></metadata>"
           "<manifest><item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
           "properties=\"nav\"/>"
           "<item id=\"c1\" href=\"text/one.xhtml\" media-type=\"application/xhtml+xml\"/>"
           "<item id=\"c2\" href=\"text/two%20parts.xhtml\" media-type=\"application/xhtml+xml\"/>"
           "<item id=\"c3\" href=\"text/three.xhtml\" media-type=\"application/xhtml+xml\"/>"
           "<item id=\"img\" href=\"images/cover.jpg\" media-type=\"image/jpeg\" "
           "properties=\"cover-image\"/>"
        + ExtraManifest + "</manifest><spine>" + Spine + "</spine></package>";
}

std::vector<TBodyPart> Epub3Members(
    const std::string& Cover = ReadWholeFile(FixturePath("cover-rgb.jpg")))
{
    // Tests pick these by position: 0 is the navigation, 1 to 3 are the chapters and the cover
    // comes last at 4. Keep the order when adding members. The landmarks list stands before the
    // real contents, so taking the first nav element would yield "Wrong list".
    return {
        { "OEBPS/nav.xhtml",
            Xhtml("<nav epub:type=\"landmarks\"><ol><li><a href=\"text/three.xhtml\">Wrong "
                  "list</a></li></ol></nav>"
                  "<nav epub:type=\"toc\"><ol><li><a href=\"text/one.xhtml\">Opening</a></li>"
                  "<li><a href=\"text/two%20parts.xhtml\">Part Two</a><ol>"
                  "<li><a href=\"text/two%20parts.xhtml#second\">Second Half</a></li></ol></li>"
                  "<li><a href=\"text/three.xhtml\">Ending</a></li></ol></nav>") },
        { "OEBPS/text/one.xhtml",
            Xhtml("<h1>One</h1><p>The first <em>chapter</em> &amp; its <a "
                  "href=\"http://example.com/\">link</a>.</p>"
                  "<script>alert('no')</script><blockquote><p>Quoted wisdom.</p></blockquote>") },
        { "OEBPS/text/two parts.xhtml",
            Xhtml("<h2>Two</h2><p>First half.</p><h2 id=\"second\">Two, later</h2>"
                  "<p class=\"verse\">Roses are red,<br/>violets are blue,<br/>this is a "
                  "poem,<br/>and so are you.</p>") },
        { "OEBPS/text/three.xhtml",
            Xhtml("<section><h1>Three</h1><div><p>The end.</p></div></section>") },
        { "OEBPS/images/cover.jpg", Cover },
    };
}

// Holds a fresh library and interface for each test. UiScope refers to Ui and so must follow it in
// this order.
class EbookImportTest : public ::testing::Test {
protected:
    TImportSandbox Sandbox;
    TRecordingImportUi Ui;
    TImportUiScope UiScope { Ui };

    // Imports a file and then opens the saved book in a second object, so the tests judge what was
    // written to disk. It returns null when the import gave no book; the reasons are then in
    // Ui.Errors. The caller owns the returned object.
    std::unique_ptr<TBookObject> ImportAndOpen(
        const std::string& Path, int Type = kImportByExtension)
    {
        TBookObject* added = ImportFile(Sandbox.Library, Path, Type);
        if (added == nullptr)
            return nullptr;
        auto book = std::make_unique<TBookObject>();
        book->FileName = added->FileName;
        EXPECT_EQ(book->Open(), kOpenOk);
        return book;
    }
};

// Finds a kind of paragraph by its style class. The texts come back in the book's code page and
// still as markup, so an ampersand reads "&amp;".
std::vector<std::string> ParagraphsOfClass(TBookObject& Book, const std::string& Class)
{
    std::vector<std::string> found;
    const TOptionsList* first = Book.Info.FindSection("Paragraph First Line");
    // Paragraphs are numbered from 1, but the section's lines from 0, hence the minus one. The
    // value stored there is the index of the body line on which the paragraph starts.
    for (int i = 1; i <= first->Count(); ++i) {
        const std::string line = Book.Body[std::stoi(first->Lines()[static_cast<size_t>(i - 1)])];
        if (line.find("class=\"" + Class + "\"") != std::string::npos) {
            // Lines of a paragraph are joined with blanks, one ending the text.
            std::string text = Book.GetParagraphText(i, true);
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            found.push_back(text);
        }
    }
    return found;
}

// "caption -> paragraph" for each contents line.
std::vector<std::string> Contents(TBookObject& Book)
{
    std::vector<std::string> out;
    // The two sections run in parallel: key "0" holds the first caption in one and its paragraph
    // number in the other. The indent is part of the caption and so shows up in the result.
    TOptionsList* names = Book.Info.Section("Contents Names");
    TOptionsList* index = Book.Info.Section("Contents Index");
    for (int k = 0; k < names->Count(); ++k)
        out.push_back(
            names->GetValue(std::to_string(k)) + " -> " + index->GetValue(std::to_string(k)));
    return out;
}

// The paragraph numbers that open pages.
std::vector<int> PageStarts(TBookObject& Book)
{
    std::vector<int> starts;
    const std::vector<std::string>& lines = Book.Body.Lines();
    int paragraph = 0;
    for (const std::string& line : lines) {
        // The paragraph is counted before the page mark is looked for. On a line that carries
        // both, the page thus gets the number of the paragraph opening it; the other order would
        // give one less.
        if (line.find("<P id=\"par") != std::string::npos)
            ++paragraph;
        if (line.rfind("<VPAGE", 0) == 0)
            starts.push_back(paragraph);
    }
    return starts;
}

// A book may hold several embedded files under the cover's name. The loop runs to the end, so the
// last one wins, and the result is empty when there is none.
std::string LastCover(TBookObject& Book)
{
    std::string data;
    for (int i = 0; i < Book.Embeds.Count(); ++i)
        if (Book.Embeds.GetItem(i)->Name == kCoverFileName)
            data = Book.Embeds.GetItem(i)->Data;
    return data;
}

// Checks by a few pixels that the cover was made from the fixture picture. Wide limits leave room
// for the losses of JPEG.
void ExpectOwnCover(TBookObject& Book)
{
    TImage cover;
    // An assertion in a helper leaves just the helper. The calling test goes on, but is marked as
    // failed.
    ASSERT_TRUE(cover.LoadFromJpeg(LastCover(Book)));
    EXPECT_EQ(cover.Width(), 160);
    EXPECT_EQ(cover.Height(), 120);
    // The 48 x 32 picture fills the width; its red quadrant is at the top left, the background
    // stands above it.
    const TRgb red = cover.Pixel(30, 30);
    // Scaled from 48 to 160 wide, the picture is about 107 high, which leaves some 13 of the 120
    // rows to the background. Row 30 at column 30 is therefore well inside the upper left
    // quadrant.
    EXPECT_GT(red.R, 150);
    EXPECT_LT(red.G, 80);
    const TRgb above = cover.Pixel(80, 1);
    // Row 1 lies in the strip above the picture, whose background is a dark blue.
    EXPECT_LT(above.R, 20);
    EXPECT_GT(above.B, 60);
}

TEST_F(EbookImportTest, Fb2BookKeepsItsMetadataStructureContentsAndCover)
{
    for (const char* encoding : { "UTF-8", "windows-1251" }) {
        SCOPED_TRACE(encoding);
        const std::string utf8 = Fb2Book(encoding);
        // The declared encoding and the bytes agree in both rounds, so both have to give the same
        // book.
        const std::string bytes = std::string(encoding) == "UTF-8" ? utf8 : Cp1251(utf8);
        auto book
            = ImportAndOpen(Sandbox.Source(std::string("dochka-") + encoding + ".fb2", bytes));
        ASSERT_NE(book, nullptr) << (Ui.Errors.empty() ? "" : Ui.Errors[0]);
        TOptionsList* info = book->GeneralInfo();
        EXPECT_EQ(info->GetValue("Title"), Cp1251("Капитанская дочка"));
        EXPECT_EQ(info->GetValue("Author"), Cp1251("Александр Сергеевич Пушкин"));
        // The book names two genres, prose_classic and sf; the first one decides.
        EXPECT_EQ(info->GetValue("Category"), "Classics");
        EXPECT_EQ(info->GetValue("Language"), "ru");
        EXPECT_EQ(info->GetValue("Additional Info"), Cp1251("Повесть о пугачёвщине."));
        // Cyrillic text puts the book in Windows-1251, even when the source was UTF-8.
        EXPECT_EQ(book->CurrentState()->GetValue("Encoding"), "Windows-1251");

        // Epigraphs and citations share one class, and the line naming their author is a paragraph
        // of its own in that class.
        EXPECT_EQ(ParagraphsOfClass(*book, "pepig"),
            (std::vector<std::string> { Cp1251("Береги честь смолоду."), Cp1251("Пословица"),
                Cp1251("Мы в фортеции живём."), Cp1251("Солдатская песня") }));
        // The verses of a stanza form one paragraph, whose lines are joined here with a blank.
        EXPECT_EQ(ParagraphsOfClass(*book, "ppoem"),
            (std::vector<std::string> {
                Cp1251("Сторона ль моя, сторонушка, Сторона незнакомая!") }));
        // The five are two in the first chapter, one before the poem, one after the citation and
        // one in the notes.
        EXPECT_EQ(ParagraphsOfClass(*book, "pnorm").size(), 5u);
        EXPECT_EQ(ParagraphsOfClass(*book, "ptitl").front(), Cp1251("Капитанская дочка"));
        // The book's title page, each top-level section, a chapter after text, the notes; a
        // heading straight under another shares its page.
        EXPECT_EQ(PageStarts(*book), (std::vector<int> { 1, 4, 8, 12, 16 }));
        // The two title lines of the first chapter are joined with a point in the caption but stay
        // two paragraphs, 4 and 5. With two paragraphs of text after them, the second chapter
        // starts at 8. The heading "1" inside the notes gets no entry.
        EXPECT_EQ(Contents(*book),
            (std::vector<std::string> { Cp1251("Капитанская дочка -> 1"),
                Cp1251("Глава I. Сержант гвардии -> 4"), Cp1251("Глава II -> 8"),
                kIndent + Cp1251("Вожатый -> 9"), kIndent + Cp1251("Крепость -> 12"),
                Cp1251("Примечания -> 16") }));
        ExpectOwnCover(*book);
    }
}

TEST_F(EbookImportTest, ZippedFb2IsImportedWithoutTheTypeQuestion)
{
    // The book is the zip's sole member and its extension names its kind, so there is nothing left
    // to ask.
    const std::string zip = MakeZip({ ZipMember("dochka.fb2", Fb2Book(), 8) });
    auto book = ImportAndOpen(Sandbox.Source("dochka.fb2.zip", zip));
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GeneralInfo()->GetValue("Title"), Cp1251("Капитанская дочка"));
    EXPECT_TRUE(Ui.TypeQuestions.empty());
    EXPECT_TRUE(Sandbox.WorkingFiles().empty());
}

TEST_F(EbookImportTest, ArchivesOfferPagesAndBooksAndImportThemAsSuch)
{
    const std::string page = "<html><head><title>A Page</title></head><body><h1>Heading</h1>"
                             "<p>Paragraph of the page.</p></body></html>";
    // The script and the picture must not be offered. The page has its extension in capitals, and
    // the EPUB is a zip inside a zip, which must be offered as one book and not opened up into its
    // chapters.
    const std::string zip = MakeZip({ ZipMember("notes.txt", "Some notes.\r\n", 8),
        ZipMember("site/index.php", "<?php echo 1; ?>"), ZipMember("site/page.HTML", page, 8),
        ZipMember("cover.jpg", ReadWholeFile(FixturePath("cover-rgb.jpg"))),
        ZipMember("books/tales.epub", EpubZip(Epub3Opf(), Epub3Members())),
        ZipMember("books/dochka.fb2", Fb2Book(), 8), ZipMember("old.xhtml", Xhtml("<p>Old.</p>"), 8) });
    const std::string archive = Sandbox.Source("mixed.zip", zip);
    struct TCase {
        const char* Member;
        std::string Title;
    };
    const TCase cases[] = {
        { "site/page.HTML", "A Page" },
        { "books/tales.epub", "Tales & Verses" },
        { "books/dochka.fb2", Cp1251("Капитанская дочка") },
        { "old.xhtml", "t" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Member);
        Ui = TRecordingImportUi();
        Ui.MemberName = c.Member;
        auto book = ImportAndOpen(archive);
        ASSERT_NE(book, nullptr) << (Ui.Errors.empty() ? "" : Ui.Errors[0]);
        // This is asserted first, because the next check reads the first list of choices.
        ASSERT_EQ(Ui.MemberChoices.size(), 1u);
        EXPECT_EQ(Ui.MemberChoices[0],
            (std::vector<std::string> { "notes.txt", "site/page.HTML", "books/tales.epub",
                "books/dochka.fb2", "old.xhtml" }));
        // Pages and books say what they are: only a text member would be asked about.
        EXPECT_TRUE(Ui.TypeQuestions.empty());
        EXPECT_EQ(book->GeneralInfo()->GetValue("Title"), c.Title);
        EXPECT_TRUE(Sandbox.WorkingFiles().empty());
    }
    // A page alone in a gzip file is taken without a choice.
    Ui = TRecordingImportUi();
    // The stored name carries the extension that tells the importer it is a page.
    auto gz = ImportAndOpen(Sandbox.Source("page.html.gz", Gzip(page, "page.html")));
    ASSERT_NE(gz, nullptr) << (Ui.Errors.empty() ? "" : Ui.Errors[0]);
    EXPECT_EQ(gz->GeneralInfo()->GetValue("Title"), "A Page");
    EXPECT_TRUE(Ui.MemberChoices.empty());
    EXPECT_TRUE(Sandbox.WorkingFiles().empty());
}

TEST(Fb2Genres, MapToTheNearestFixedCategory)
{
    // Some genres go elsewhere than the rest of their family: sci_phys is science, but
    // sci_history, sci_philosophy and sci_medicine have categories of their own, and
    // prose_contemporary is set apart from the classics. Blanks around a genre and its case do not
    // matter. An unknown genre gives an empty category, not a guess.
    const std::pair<const char*, const char*> cases[] = {
        { "sf_space", "Science Fiction" },
        { "det_classic", "Crime" },
        { "prose_classic", "Classics" },
        { "prose_rus_classic", "Classics" },
        { "prose_su_classics", "Classics" },
        { "prose_contemporary", "General fiction" },
        { "poetry", "Poetry" },
        { "sci_history", "History" },
        { "sci_philosophy", "Politics, philosophy and society" },
        { "adv_geo", "Travel books" },
        { "nonf_biography", "Biography" },
        { "child_tale", "Children and teens" },
        { "ref_dict", "Reference and languages" },
        { "sci_phys", "Science and nature" },
        { "sci_medicine", "Health, mind and body" },
        { "home_sport", "Sport and leisure" },
        { "comp_programming", "Computing and the net" },
        { "home_garden", "House and garden" },
        { "art_criticism", "Arts and entertainment" },
        { " SF_Fantasy ", "Science Fiction" },
        { "unknown_thing", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CategoryOfFb2Genre(c.first), c.second) << c.first;
}

TEST_F(EbookImportTest, Epub3ReadsTheSpineInOrderWithTheNestedNavigationAndCover)
{
    // The paragraphs run 1 to 3 in the first chapter, 4 to 7 in the second and 8 to 9 in the
    // third. The page starts and the contents below are counted in these numbers.
    auto book = ImportAndOpen(Sandbox.Source("tales.epub", EpubZip(Epub3Opf(), Epub3Members())));
    ASSERT_NE(book, nullptr) << (Ui.Errors.empty() ? "" : Ui.Errors[0]);
    EXPECT_EQ(book->GeneralInfo()->GetValue("Title"), "Tales & Verses");
    // Several creators are joined with a comma, in the order of the package.
    EXPECT_EQ(book->GeneralInfo()->GetValue("Author"), "Jane Doe, John Roe");
    EXPECT_EQ(book->GeneralInfo()->GetValue("Language"), "en");
    EXPECT_EQ(book->CurrentState()->GetValue("Encoding"), "Windows-1252");
    EXPECT_EQ(ParagraphsOfClass(*book, "ptitl"),
        (std::vector<std::string> { "One", "Two", "Two, later", "Three" }));
    // The title above is plain text and holds a bare ampersand, while the body is markup and keeps
    // it escaped. The link leaves its words behind but not its address.
    EXPECT_EQ(ParagraphsOfClass(*book, "pnorm"),
        (std::vector<std::string> {
            "The first chapter &amp; its link.", "First half.", "The end." }));
    EXPECT_EQ(ParagraphsOfClass(*book, "pepig"), (std::vector<std::string> { "Quoted wisdom." }));
    // The lines parted by breaks count as a poem, so they are missing from the normal paragraphs
    // above.
    EXPECT_EQ(ParagraphsOfClass(*book, "ppoem").size(), 1u);
    // Each spine item opens a page, and so does a heading after text.
    EXPECT_EQ(PageStarts(*book), (std::vector<int> { 1, 4, 6, 8 }));
    // The captions come from the navigation, not from the headings: paragraph 1 reads "One" but is
    // listed as "Opening". "Second Half" points at an anchor inside a chapter and so leads to
    // paragraph 6, not to the chapter's start at 4.
    EXPECT_EQ(Contents(*book),
        (std::vector<std::string> {
            "Opening -> 1", "Part Two -> 4", kIndent + "Second Half -> 6", "Ending -> 8" }));
    // Script, style rules and link targets are not text for reading and must not get into the
    // body.
    for (const std::string& line : book->Body.Lines()) {
        EXPECT_EQ(line.find("alert"), std::string::npos);
        EXPECT_EQ(line.find("color:red"), std::string::npos);
        EXPECT_EQ(line.find("example.com"), std::string::npos);
    }
    ExpectOwnCover(*book);
}

TEST_F(EbookImportTest, PngCoverOfEpubBecomesTheBooksCover)
{
    const std::string png = ReadWholeFile(FixturePath("cover-rgb.png"));
    std::vector<TBodyPart> members = Epub3Members();
    // This replaces the cover, which is the last of the standard members.
    members.back() = { "OEBPS/images/cover.png", png };
    std::string opf = Epub3Opf();
    const std::string jpegItem = "href=\"images/cover.jpg\" media-type=\"image/jpeg\"";
    // Checked first because replacing at a position that was not found would throw. The test then
    // fails with a clear place instead.
    ASSERT_NE(opf.find(jpegItem), std::string::npos);
    opf.replace(
        opf.find(jpegItem), jpegItem.size(), "href=\"images/cover.png\" media-type=\"image/png\"");
    auto book = ImportAndOpen(Sandbox.Source("png.epub", EpubZip(opf, members)));
    ASSERT_NE(book, nullptr) << (Ui.Errors.empty() ? "" : Ui.Errors[0]);
    // The stored cover is the picture fitted and written as JPEG, not a photographed first page.
    ExpectOwnCover(*book);
}

// The 48 x 32 quadrants of cover-rgb.jpg at Scale times their size, as a camera's picture is.
TImage LargeQuadrants(int Scale)
{
    // The picture is read from the PNG fixture, whose pixels are stored without loss, so the
    // enlarged blocks have even colours.
    TImage small;
    EXPECT_TRUE(small.LoadFromPng(ReadWholeFile(FixturePath("cover-rgb.png"))));
    TImage big;
    big.Allocate(48 * Scale, 32 * Scale);
    // Integer division repeats each source pixel as a square. At scale 50 the columns 0 to 49 all
    // read column 0, and the result is 2400 by 1600.
    for (int y = 0; y < big.Height(); ++y)
        for (int x = 0; x < big.Width(); ++x)
            big.SetPixel(x, y, small.Pixel(x / Scale, y / Scale));
    return big;
}

// An RGB PNG of the picture, rows unfiltered.
std::string PngOf(const TImage& Picture)
{
    // A PNG chunk is the length of its data, a four-letter type, the data and a checksum. Numbers
    // are written with the highest byte first. The length counts the data alone, while the
    // checksum covers the type as well.
    auto chunk = [](const std::string& Type, const std::string& Data) {
        std::string out;
        for (int i = 3; i >= 0; --i)
            out += static_cast<char>((Data.size() >> (8 * i)) & 0xFF);
        const std::string body = Type + Data;
        out += body;
        const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        for (int i = 3; i >= 0; --i)
            out += static_cast<char>((crc >> (8 * i)) & 0xFF);
        return out;
    };
    std::string header;
    for (const uint32_t v : { uint32_t(Picture.Width()), uint32_t(Picture.Height()) })
        for (int i = 3; i >= 0; --i)
            header += static_cast<char>((v >> (8 * i)) & 0xFF);
    // The explicit length is needed because the literal contains zero bytes; without it the string
    // would end at the first of them and the header would be too short.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string raw;
    for (int y = 0; y < Picture.Height(); ++y) {
        // A PNG row starts with a byte naming its filter, and zero means none. A row of 2400
        // pixels thus takes 7201 bytes.
        raw += '\0';
        for (int x = 0; x < Picture.Width(); ++x) {
            const TRgb p = Picture.Pixel(x, y);
            raw += { static_cast<char>(p.R), static_cast<char>(p.G), static_cast<char>(p.B) };
        }
    }
    // compressBound gives the largest size the result can have, and compress then sets the real
    // one. Without the resize below, the chunk would end in unused zero bytes.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size())), Z_OK);
    packed.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

TEST_F(EbookImportTest, PhotographSizedCoversAreFittedAsSmallOnesAre)
{
    // Shrunk in the decoder (JPEG) or in blocks (PNG) before the filter, a camera's picture
    // still lands in its place on the cover, in its colours.
    const TImage big = LargeQuadrants(50);
    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    // Both formats carry the same picture, so one set of limits serves for the two ways of
    // decoding.
    for (const TCase& c : { TCase { "big.jpg", big.SaveToJpeg(90) }, TCase { "big.png", PngOf(big) } }) {
        SCOPED_TRACE(c.Name);
        std::string fb2 = Fb2Book("UTF-8", c.Bytes);
        auto book = ImportAndOpen(Sandbox.Source(std::string(c.Name) + ".fb2", fb2));
        ASSERT_NE(book, nullptr) << (Ui.Errors.empty() ? "" : Ui.Errors[0]);
        ExpectOwnCover(*book);
        TImage cover;
        ASSERT_TRUE(cover.LoadFromJpeg(LastCover(*book)));
        // The other quadrants too, away from their edges.
        const TRgb green = cover.Pixel(130, 30), blue = cover.Pixel(30, 90), white = cover.Pixel(130, 90);
        // The sample points lie at columns 30 and 130 and rows 30 and 90, far from the middle of
        // the cover, where scaling blends neighbouring colours.
        EXPECT_GT(green.G, 130);
        EXPECT_LT(green.R, 70);
        EXPECT_GT(blue.B, 180);
        EXPECT_LT(blue.R, 60);
        EXPECT_GT(white.R, 230);
        EXPECT_GT(white.B, 230);
    }
}

TEST_F(EbookImportTest, ProgressShowsReadingAndIndexStepsAndAStoppedImportLeavesNoBook)
{
    const std::string epub = Sandbox.Source("tales.epub", EpubZip(Epub3Opf(), Epub3Members()));
    const std::string fb2 = Sandbox.Source("doch.fb2", Fb2Book());
    const std::string html = Sandbox.Source("page.html",
        "<html><head><title>Page</title></head><body><h1>Head</h1><p>Text.</p></body></html>");
    // The three file kinds report the same steps, in this order.
    const std::vector<std::string> kSteps { "Reading the book's chapters", "Making a paragraph index",
        "Making a page index" };
    for (const std::string& file : { epub, fb2, html }) {
        SCOPED_TRACE(file);
        TRecordingJob job;
        // The interface keeps just a pointer to the job, so the job has to live until the import
        // has returned.
        Ui.Job = &job;
        ASSERT_NE(ImportFile(Sandbox.Library, file, kImportByExtension), nullptr);
        EXPECT_EQ(job.Steps, kSteps);
        // The three steps recorded are part of a job of four. One quarter is thus already counted
        // when the first figure arrives, which is why it is 25 and not 0.
        EXPECT_EQ(job.StepCount, 4);
        EXPECT_EQ(job.Shown, 1);
        EXPECT_EQ(job.Hidden, 1);
        // The overall figure starts at a quarter, never runs backwards and ends full.
        for (size_t i = 1; i < job.Figures.size(); ++i)
            EXPECT_GE(job.Figures[i].second, job.Figures[i - 1].second);
        // The first and last figures are read next, and the loop above passes over an empty list
        // without complaint.
        ASSERT_FALSE(job.Figures.empty());
        EXPECT_EQ(job.Figures.front().second, 25);
        EXPECT_GE(job.Figures.back().second, 99);
    }
    // Taken after the three successful imports; a stopped import must leave both numbers as they
    // are here.
    const size_t books = Sandbox.FilesIn(Sandbox.Library.Folder).size();
    const int listed = Sandbox.Library.Count();
    struct TCase {
        std::string File;
        const char* Step;
        int Position;
    };
    // The position is where the job starts to cancel: at the first report in that step which has
    // reached it. The cases cover the start, the middle and the later steps, where more has been
    // built that must be dropped again.
    const TCase cases[] = {
        { epub, "Reading the book's chapters", 1 },
        { epub, "Reading the book's chapters", 3 },
        { fb2, "Reading the book's chapters", 2 },
        { html, "Reading the book's chapters", 1 },
        { epub, "Making a paragraph index", 0 },
        { fb2, "Making a page index", 1 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File + " " + c.Step + " " + std::to_string(c.Position));
        // A new job for each case is needed, because a cancelled one stays cancelled and would
        // stop the next import at once.
        TRecordingJob job;
        job.CancelInStep = c.Step;
        job.CancelAtPosition = c.Position;
        Ui.Job = &job;
        Ui.Errors.clear();
        EXPECT_EQ(ImportFile(Sandbox.Library, c.File, kImportByExtension), nullptr);
        // Confirms that the import ended because it was stopped. A null result alone could also
        // come from a position that was not reached and some other failure.
        EXPECT_TRUE(job.Cancelled);
        EXPECT_EQ(job.Hidden, 1);
        // Stopped on purpose: no message, no book file, no catalogue entry, nothing left over.
        EXPECT_EQ(Ui.Errors, std::vector<std::string>());
        EXPECT_EQ(Sandbox.FilesIn(Sandbox.Library.Folder).size(), books);
        EXPECT_EQ(Sandbox.Library.Count(), listed);
        EXPECT_EQ(Sandbox.FilesIn(Sandbox.Library.TempFolder), std::vector<std::string>());
    }
    // The last job ended with the loop body, so the interface must not keep pointing at it.
    Ui.Job = nullptr;
}

TEST_F(EbookImportTest, NestedNavigationStaysInReadingOrderIndentedByItsLevel)
{
    // Parts, chapters and scenes in ordered and unordered lists, a part heading without a link
    // (a span: no entry, but its chapters stay a level in), and a scene list nested very deep.
    std::string deep, deepEnd;
    // Adds twelve lists, one inside the other, below "Chapter 3", which is itself one level in.
    // "Deep" ends up on level 13, more than the contents allow.
    for (int i = 0; i < 12; ++i) {
        deep += "<ol><li>";
        deepEnd = "</li></ol>" + deepEnd;
    }
    const std::string nav = Xhtml("<nav epub:type=\"toc\"><ol>"
        "<li><a href=\"text/one.xhtml\">Part One</a><ol>"
        "<li><a href=\"text/one.xhtml#c1\">Chapter 1</a><ul>"
        "<li><a href=\"text/one.xhtml#s1\">Scene A</a></li>"
        "<li><a href=\"text/one.xhtml#s2\">Scene B</a></li></ul></li>"
        "<li><a href=\"text/two%20parts.xhtml\">Chapter 2</a></li></ol></li>"
        "<li><span>Part Two</span><ol><li><a href=\"text/three.xhtml\">Chapter 3</a>"
        + deep + "<a href=\"text/three.xhtml#deep\">Deep</a>" + deepEnd
        + "</li></ol></li></ol></nav>");
    std::vector<TBodyPart> members = Epub3Members();
    // Positions 0, 1 and 3 are the navigation, the first chapter and the third. The second chapter
    // keeps its four paragraphs.
    members[0].Text = nav;
    members[1].Text = Xhtml("<h1>One</h1><p>Opening.</p><h2 id=\"c1\">Chapter 1</h2><p "
                            "id=\"s1\">Scene A text.</p><p id=\"s2\">Scene B text.</p>");
    members[3].Text = Xhtml("<h1>Three</h1><p>Start.</p><p id=\"deep\">Deep down.</p>");
    auto book = ImportAndOpen(Sandbox.Source("nested.epub", EpubZip(Epub3Opf(), members)));
    ASSERT_NE(book, nullptr) << (Ui.Errors.empty() ? "" : Ui.Errors[0]);
    std::string deepest;
    // Entries nested deeper than kMaxContentsLevel are kept, but indented no further than that
    // level.
    for (int i = 0; i < kMaxContentsLevel; ++i)
        deepest += kIndent;
    // The first chapter fills paragraphs 1 to 5, the second 6 to 9 and the third 10 to 12. Anchors
    // on plain paragraphs count as well as those on headings, so "Scene A" leads to 4. "Part Two"
    // has no link and gets no line, yet "Chapter 3" keeps its indent.
    EXPECT_EQ(Contents(*book),
        (std::vector<std::string> { "Part One -> 1", kIndent + "Chapter 1 -> 3",
            kIndent + kIndent + "Scene A -> 4", kIndent + kIndent + "Scene B -> 5",
            kIndent + "Chapter 2 -> 6", kIndent + "Chapter 3 -> 10", deepest + "Deep -> 12" }));
}

TEST_F(EbookImportTest, Epub2TakesTheNcxAndTheCoverMeta)
{
    // The spine names the contents file by its id, and the cover is found through a meta element
    // holding the id of a manifest item. The package lies in the container's root, so its
    // addresses need no folder. Of the two creators, just the one with the role "aut" becomes the
    // author.
    const std::string opf
        = "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
          "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
          "xmlns:opf=\"http://www.idpf.org/2007/opf\">"
          "<dc:title>Old Style</dc:title><dc:creator opf:role=\"aut\">A. Writer</dc:creator>"
          "<dc:creator opf:role=\"edt\">An Editor</dc:creator><meta name=\"cover\" "
          "content=\"cov\"/></metadata>"
          "<manifest><item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
          "<item id=\"a\" href=\"a.html\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"b\" href=\"b.html\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"cov\" href=\"c.jpg\" media-type=\"image/jpeg\"/></manifest>"
          "<spine toc=\"ncx\"><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>";
    // Here nesting is expressed by one navPoint inside another, which must indent the contents
    // just as nested lists do in EPUB 3.
    const std::string ncx
        = "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap>"
          "<navPoint id=\"p1\"><navLabel><text>First</text></navLabel><content src=\"a.html\"/>"
          "<navPoint id=\"p2\"><navLabel><text>Inner</text></navLabel><content "
          "src=\"a.html#in\"/></navPoint></navPoint>"
          "<navPoint id=\"p3\"><navLabel><text>Second</text></navLabel><content "
          "src=\"b.html\"/></navPoint>"
          "</navMap></ncx>";
    // Tag soup with an HTML entity the XML parser does not know.
    const std::string a = "<html><body><p>Alpha&nbsp;one<p id=in>Alpha two</body></html>";
    const std::string b = Xhtml("<p>Beta</p>");
    auto book = ImportAndOpen(Sandbox.Source("old.epub",
        EpubZip(opf,
            { { "toc.ncx", ncx }, { "a.html", a }, { "b.html", b },
                { "c.jpg", ReadWholeFile(FixturePath("cover-rgb.jpg")) } },
            "content.opf")));
    ASSERT_NE(book, nullptr) << (Ui.Errors.empty() ? "" : Ui.Errors[0]);
    EXPECT_EQ(book->GeneralInfo()->GetValue("Author"), "A. Writer");
    // The entity becomes the single byte 0xA0 of the code page. The first paragraph is not closed,
    // so the second opening tag has to end it; otherwise both texts would run together.
    EXPECT_EQ(ParagraphsOfClass(*book, "pnorm"),
        (std::vector<std::string> { "Alpha\xA0one", "Alpha two", "Beta" }));
    // "Inner" is found through an id written without quotes, on the second paragraph.
    EXPECT_EQ(
        Contents(*book), (std::vector<std::string> { "First -> 1", kIndent + "Inner -> 2", "Second -> 3" }));
    ExpectOwnCover(*book);
}

TEST_F(EbookImportTest, HtmlPageBecomesABookWithItsHeadingsAsContents)
{
    // The page is Windows-1251 and says so in a meta element, as an HTML file has no XML
    // declaration to carry its encoding.
    const std::string page = "<!DOCTYPE html><html><head><meta charset=\"windows-1251\"><title>"
        + Cp1251("Стихи")
        + "</title>"
          "<meta name=\"author\" "
          "content=\"Someone\"><script>document.write('x')</script></head><body>"
          "<h1>"
        + Cp1251("Первая") + "</h1><p>" + Cp1251("Текст.")
        + "</p>"
          "<h2>"
        + Cp1251("Вторая")
        + "</h2><p>a line<br>another<br>a third<br>and last</p>"
          "<img src=\"http://example.com/x.png\"></body></html>";
    auto book = ImportAndOpen(Sandbox.Source("verses.html", page));
    ASSERT_NE(book, nullptr) << (Ui.Errors.empty() ? "" : Ui.Errors[0]);
    EXPECT_EQ(book->GeneralInfo()->GetValue("Title"), Cp1251("Стихи"));
    EXPECT_EQ(book->GeneralInfo()->GetValue("Author"), "Someone");
    // The heading and its text are paragraphs 1 and 2, so the second heading is 3. Without any
    // navigation, the headings themselves supply the captions.
    EXPECT_EQ(Contents(*book),
        (std::vector<std::string> { Cp1251("Первая -> 1"), Cp1251("Вторая -> 3") }));
    // Nothing in the markup calls this paragraph a poem; its line breaks alone make it one.
    EXPECT_EQ(ParagraphsOfClass(*book, "ppoem"),
        (std::vector<std::string> { "a line another a third and last" }));
    EXPECT_EQ(PageStarts(*book), (std::vector<int> { 1, 3 }));
    // The picture on another server is passed over without a word to the user.
    EXPECT_TRUE(Ui.Messages.empty());
}

// Books pandoc wrote from corpus texts (see tests/data/README.md); the FB2 also as Windows-1251,
// declared so.
TEST_F(EbookImportTest, PandocBooksOfCorpusTextsImportWithChaptersContentsAndCover)
{
    std::string fb2 = ReadWholeFile(FixturePath("anyuta.fb2"));
    // The text is converted first and its declaration changed afterwards. The declaration is plain
    // ASCII, which is the same in both encodings, so the search below still finds it.
    std::string fb2In1251 = Cp1251(fb2);
    const std::string declaration = "encoding=\"UTF-8\"";
    fb2In1251.replace(fb2In1251.find(declaration), declaration.size(), "encoding=\"windows-1251\"");
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Title;
        std::string Author;
        std::vector<std::string> Contents;
        std::vector<int> PageStarts;
        bool OwnCover;
    };
    // The EPUB 3 book's contents leave out the title page, while the EPUB 2 variant lists it as a
    // line of its own. The page starts are the same for both.
    const std::vector<std::string> prideContents = { "Chapter II -> 3", "Chapter III -> 33" };
    const TCase cases[] = {
        { "pride-epub3.epub", ReadWholeFile(FixturePath("pride-epub3.epub")),
            "Pride and Prejudice, Chapters II and III", "Jane Austen", prideContents, { 1, 3, 33 },
            true },
        { "pride-epub2.epub", ReadWholeFile(FixturePath("pride-epub2.epub")),
            "Pride and Prejudice, Chapters II and III", "Jane Austen",
            { "Pride and Prejudice, Chapters II and III -> 1", "Chapter II -> 3",
                "Chapter III -> 33" },
            { 1, 3, 33 }, true },
        { "anyuta.fb2", fb2, Cp1251("Анюта"), Cp1251("Антон Чехов"), { Cp1251("Анюта -> 1") },
            { 1, 2 }, true },
        { "anyuta-1251.fb2", fb2In1251, Cp1251("Анюта"), Cp1251("Антон Чехов"),
            { Cp1251("Анюта -> 1") }, { 1, 2 }, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto book = ImportAndOpen(Sandbox.Source(c.Name, c.Bytes));
        ASSERT_NE(book, nullptr) << (Ui.Errors.empty() ? "" : Ui.Errors[0]);
        EXPECT_EQ(book->GeneralInfo()->GetValue("Title"), c.Title);
        EXPECT_EQ(book->GeneralInfo()->GetValue("Author"), c.Author);
        EXPECT_EQ(Contents(*book), c.Contents);
        EXPECT_EQ(PageStarts(*book), c.PageStarts);
        // A lower bound is enough to show that the chapters' text arrived, without tying the test
        // to the exact count.
        EXPECT_GT(ParagraphsOfClass(*book, "pnorm").size(), 20u);
        if (c.OwnCover) {
            ExpectOwnCover(*book);
        }
    }
}

TEST(EpubPaths, StayInsideTheContainer)
{
    // Addresses are resolved against the package's folder, OEBPS. One step up reaches the
    // container's root and is allowed: "../b.xhtml" gives "b.xhtml". A second step would leave the
    // container and gives an empty path, as do absolute paths and addresses with a scheme. The
    // encoded dots show that %2e is decoded before the steps are judged, not after.
    const std::pair<const char*, const char*> cases[] = {
        { "text/a.xhtml", "OEBPS/text/a.xhtml" },
        { "../b.xhtml", "b.xhtml" },
        { "./x/../y.xhtml", "OEBPS/y.xhtml" },
        { "../../etc/passwd", "" },
        { "/etc/passwd", "" },
        { "file:///etc/passwd", "" },
        { "http://e.com/a", "" },
        { "a%20b.xhtml", "OEBPS/a b.xhtml" },
        { "%2e%2e/%2e%2e/x", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveMemberPath("OEBPS/content.opf", c.first), c.second) << c.first;
}

// Repeats an opening and a closing tag Depth times around Inner. Open may hold several tags,
// provided Close ends them in reverse order.
std::string Nested(
    const std::string& Open, const std::string& Close, int Depth, const std::string& Inner)
{
    std::string s;
    for (int i = 0; i < Depth; ++i)
        s += Open;
    s += Inner;
    for (int i = 0; i < Depth; ++i)
        s += Close;
    return s;
}

// Each hostile file is imported; it makes a book or gets a message, quickly, and nothing outside
// the container is read.
TEST_F(EbookImportTest, HostileBooksGetAMessageOrABestEffortBook)
{
    // This file really exists outside the book files, so a reader that follows an outside
    // reference would find it, and its words would show up in the book.
    const std::string canary = Sandbox.Source("canary.xhtml", Xhtml("<p>CANARY SECRET</p>"));
    const std::string notPicture = "this is not a picture at all";
    // Each entity repeats the one before it ten times. Starting from "lol" for a, the entity i
    // would unfold to 100 million copies, about 300 MB. The case below requires that not even
    // three in a row reach the body, while a book is still made.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE FictionBook [<!ENTITY a \"lol\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
                               "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
                               "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                               "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g "
                               "\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
                               "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i "
                               "\"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
                               "<FictionBook><body><section><p>Laughs &i; end</p><p>Plain "
                               "text</p></section></body></FictionBook>";
    // The file is referred to twice, as the document's DTD and as an entity used in the text, so
    // that neither way may load it.
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE FictionBook SYSTEM \"" + canary
        + "\" [<!ENTITY x SYSTEM \"file://" + canary
        + "\">]><FictionBook><body><section><p>Outside: &x;</p></section></body></FictionBook>";
    // The declaration says UTF-8, but the words are Windows-1251 bytes, which do not form valid
    // UTF-8. A book is expected all the same; its wording is not checked.
    const std::string brokenUtf8
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FictionBook><body><section><p>"
        + Cp1251("Текст не в UTF-8") + "</p></section></body></FictionBook>";
    // The opposite case: UTF-8 text declared as KOI8-R. In a single-byte encoding such bytes still
    // read as characters, so the text may come out wrong but must not stop the import.
    const std::string lyingEncoding = "<?xml version=\"1.0\" "
                                      "encoding=\"koi8-r\"?><FictionBook><body><section><p>Текст</"
                                      "p></section></body></FictionBook>";
    const std::string deepFb2 = "<FictionBook><body>"
        + Nested("<section>", "</section>", 10000, "<p>deep</p>") + "</body></FictionBook>";
    // With two tags a level this nests 20,000 elements. The paragraph after them is lost too: the
    // case expects a message that the book holds no text.
    const std::string deepHtml = "<html><body>" + Nested("<div><b>", "</b></div>", 10000, "deep")
        + "<p>after</p></body></html>";
    // Names the same two chapters 2000 times over, 4000 references in all. Each document must be
    // read once and then passed over.
    const std::string loopSpine = Epub3Opf("", [] {
        std::string refs;
        for (int i = 0; i < 2000; ++i)
            refs += "<itemref idref=\"c1\"/><itemref idref=\"c2\"/>";
        return refs;
    }());
    // One item climbs out of the container by a relative path and one names the file by its
    // absolute path. The third chapter stays in the spine, so a book must still be made, from that
    // chapter alone.
    const std::string outsideManifest = Epub3Opf("<item id=\"evil\" href=\"../../" + canary
            + "\" media-type=\"application/xhtml+xml\"/>"
              "<item id=\"abs\" href=\""
            + canary + "\" media-type=\"application/xhtml+xml\"/>",
        "<itemref idref=\"evil\"/><itemref idref=\"abs\"/><itemref idref=\"c3\"/>");
    // This tries the same from the zip's side, with a member whose own name starts outside the
    // container. It carries the words the case looks for.
    std::vector<TBodyPart> outsideMembers = Epub3Members();
    outsideMembers.push_back(
        { "../OEBPS/text/one.xhtml", Xhtml("<p>CANARY SECRET from a member outside</p>") });
    // A chapter declared as 1100 << 20 bytes, that is 1,153,433,600, while its compressed data is
    // short.
    TZipEntry bomb;
    bomb.Name = "OEBPS/text/one.xhtml";
    bomb.Method = 8;
    bomb.Compressed = DeflateBomb(1100);
    bomb.Data = std::string();
    bomb.DeclaredSize = int64_t(1100) << 20;
    // The entries are listed by hand because EpubZip builds its members from plain text and could
    // not carry the prepared data and the declared size.
    std::vector<TZipEntry> bombEntries = { ZipMember("mimetype", "application/epub+zip"),
        ZipMember("META-INF/container.xml",
            "<container><rootfiles><rootfile "
            "full-path=\"OEBPS/content.opf\"/></rootfiles></container>"),
        ZipMember("OEBPS/content.opf", Epub3Opf()), bomb };

    struct TCase {
        const char* Name;
        std::string FileName;
        std::string Bytes;
        // The error shown, or "" for a book expected.
        const char* Error;
        // Text the book's body must hold, or must not hold (prefix "!").
        const char* Text;
    };
    // The limits apply by document where that is possible: deep nesting leaves an FB2 or HTML file
    // without text, but in an EPUB the other chapter is still read. With an empty spine the
    // chapters are still found, so "The end." is expected. A zip's directory stands at its end, so
    // the file cut in half has none and is not recognised as a book.
    const TCase cases[] = {
        { "billion laughs", "laughs.fb2", laughs, "", "!lollollol" },
        { "external entity and DTD", "external.fb2", external, "", "!CANARY" },
        { "broken UTF-8", "broken.fb2", brokenUtf8, "", "" },
        { "lying encoding", "lying.fb2", lyingEncoding, "", "" },
        { "10,000 deep sections", "deep.fb2", deepFb2, "The book holds no text", "" },
        { "10,000 deep HTML", "deep.html", deepHtml, "The book holds no text", "" },
        { "not FB2", "text.fb2", "just some text", "The file is no FB2 book", "" },
        { "FB2 without text", "empty.fb2", "<FictionBook><body/></FictionBook>",
            "The book holds no text", "" },
        { "not a zip", "text.epub", "just some text", "The file is no EPUB book", "" },
        { "cut short", "short.epub", CutShort(EpubZip(Epub3Opf(), Epub3Members())),
            "The file is no EPUB book", "" },
        { "no container", "bare.epub", MakeZip({ ZipMember("mimetype", "application/epub+zip") }),
            "The file is no EPUB book", "" },
        { "looping spine", "loop.epub", EpubZip(loopSpine, Epub3Members()), "", "" },
        { "missing spine", "nospine.epub", EpubZip(Epub3Opf("", ""), Epub3Members()), "",
            "The end." },
        { "spine of nothing", "nothing.epub",
            EpubZip(Epub3Opf("", "<itemref idref=\"img\"/><itemref idref=\"none\"/>"),
                { Epub3Members()[4] }),
            "The book holds no text", "" },
        { "manifest and members outside", "outside.epub", EpubZip(outsideManifest, outsideMembers),
            "", "!CANARY" },
        { "cover not a picture", "badcover.epub", EpubZip(Epub3Opf(), Epub3Members(notPicture)), "",
            "" },
        { "deep XHTML", "deep.epub",
            EpubZip(Epub3Opf(),
                { { "OEBPS/text/one.xhtml", Xhtml(Nested("<div>", "</div>", 10000, "deep")) },
                    Epub3Members()[3] }),
            "", "The end." },
        { "zip bomb of 1.1 GB", "bomb.epub", MakeZip(bombEntries), "Archive member is too large",
            "" },
    };
    const std::string defaultCover = ReadWholeFile(Sandbox.DefaultCoverPath());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Ui.Errors.clear();
        Ui.Messages.clear();
        // The time covers import and reopening. The limit of 20 seconds is generous for slow
        // machines, yet far too short for a reader that unfolds or repeats everything.
        const auto started = std::chrono::steady_clock::now();
        auto book = ImportAndOpen(Sandbox.Source(c.FileName, c.Bytes));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        // An empty error text means that a book is expected.
        if (*c.Error != 0) {
            EXPECT_EQ(book, nullptr);
            // The message names the file: of several books dropped, it says which one failed.
            EXPECT_EQ(
                Ui.Errors, std::vector<std::string> { std::string(c.Error) + ": " + c.FileName });
            continue;
        }
        ASSERT_NE(book, nullptr) << (Ui.Errors.empty() ? "" : Ui.Errors[0]);
        EXPECT_GT(book->Body.Count(), 0);
        const std::string body = book->Body.Text();
        // The exclamation mark is skipped by the plus one. An empty text fails both conditions, so
        // such a case checks just that a book with a body came out.
        if (c.Text[0] == '!') {
            EXPECT_EQ(body.find(c.Text + 1), std::string::npos);
        } else if (*c.Text != 0) {
            EXPECT_NE(body.find(c.Text), std::string::npos);
        }
        if (std::string(c.Name) == "cover not a picture") {
            // A cover that cannot be decoded is no reason to refuse the book; it gets the
            // library's default cover, byte for byte.
            EXPECT_EQ(LastCover(*book), defaultCover);
        }
        if (std::string(c.Name) == "looping spine") {
            // The two documents once each; the second has a heading after text.
            EXPECT_EQ(PageStarts(*book).size(), 3u);
        }
    }
    // Checked once after the loop, so it covers the failed cases as well as the imported ones.
    EXPECT_TRUE(Sandbox.WorkingFiles().empty());
}

} // namespace
