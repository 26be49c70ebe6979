/*
 * Tests of how a book page gets from page lines to finished files: colour and speed conversion,
 * wrapping in templates, the style sheet, the contents page and a full render to a folder.
 * PageTest points the globals DataFolder and Options at a temporary copy of the templates and a
 * fresh load of the settings, so the code under test reads and writes there and the shipped data
 * stays unchanged. ContentsTest builds on it and swaps three templates for one-line ones whose
 * output can be compared whole. The render tests at the end convert real texts and examine the
 * files written.
 */
#include "render/unitViewerFuncs.h"

#include "app/unitSettings.h"
#include "common/unitAnsi.h"
#include "common/unitStreams.h"
#include "persist/unitBookObject.h"
#include "render/unitSubstitutions.h"
#include "text/unitImportFromArc.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

// Colours: six digits, red first, against the window's blue-green-red value.
struct TColorCase {
    const char* name;
    TColor color;
    std::string hex;
};

const TColorCase kColorCases[] = {
    { "pure red", 0x0000FF, "FF0000" },
    { "pure green", 0x00FF00, "00FF00" },
    { "pure blue", 0xFF0000, "0000FF" },
    { "the default background", 0xCACBC0, "C0CBCA" },
    { "black", 0x000000, "000000" },
};

TEST(ColorToHex, WritesRedGreenBlueInUpperCase)
{
    // Each row is checked both ways, so a swap of red and blue made in both functions would still
    // show up against the literal values.
    for (const auto& c : kColorCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColorToHex(c.color), c.hex);
        EXPECT_EQ(HexToColor(c.hex), c.color);
    }
    // The top byte 0x12 is dropped. What is left is blue CA, green CB, red C0, written in reverse
    // order as C0CBCA.
    EXPECT_EQ(ColorToHex(0x12CACBC0), "C0CBCA"); // only the low three bytes count
}

// These rows run one way only: several texts give the same colour, so there is no single text to
// convert back to.
struct THexCase {
    const char* name;
    std::string text;
    TColor color;
};

// The digits that remain are read as one number, red highest. In " 0x-12 34 56" the x, dash and
// blanks drop out, leaving 0123456, which is red 12, green 34, blue 56 and so 0x563412. "FF" alone
// is 0000FF, which is pure blue.
const THexCase kHexCases[] = {
    { "number sign and lower case", "#00ff80", 0x80FF00 },
    { "no hexadecimal digit is black", "#xyz", 0x000000 },
    { "empty is black", "", 0x000000 },
    { "other characters are skipped", " 0x-12 34 56", 0x563412 },
    { "fewer digits are the low bits", "FF", 0xFF0000 },
    { "more digits keep the low 24 bits", "AB123456", 0x563412 },
};

TEST(HexToColor, KeepsOnlyHexadecimalDigits)
{
    for (const auto& c : kHexCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HexToColor(c.text), c.color);
    }
}

TEST(SpeedToInterval, IsTheSquareOfTheMissingSpeedPlusOne)
{
    // The interval is (100 - speed) squared plus 1, so 50 gives 2500 + 1. Speeds outside 0 to 100
    // count as the nearer end: -5 acts as 0 and 250 as 100. The added 1 keeps the result above
    // zero, which matters to code that divides by it.
    EXPECT_EQ(SpeedToInterval(100), 1);
    EXPECT_EQ(SpeedToInterval(50), 2501);
    EXPECT_EQ(SpeedToInterval(0), 10001);
    EXPECT_EQ(SpeedToInterval(99), 2);
    EXPECT_EQ(SpeedToInterval(-5), 10001);
    EXPECT_EQ(SpeedToInterval(250), 1);
}

TEST(SpeedToInterval, TheShippedSpeedScrollsAtAReadingPace)
{
    // One pixel a tick: about 200 to 250 words a minute at the shipped 22 pixel font are 7 to 14
    // pixels a second.
    TOptionsList shipped;
    shipped.LoadFromFile(ShippedDataPath("config.dat"));
    const int interval = SpeedToInterval(shipped.GetInt("Scroll Speed"));
    // Integer division lets intervals from 67 to 142 milliseconds pass. Of the whole speeds only
    // 89, 90 and 91 fall in that range, with intervals of 122, 101 and 82; a shipped speed of 88
    // (145) or 92 (65) fails here.
    EXPECT_GE(1000 / interval, 7) << interval;
    EXPECT_LE(1000 / interval, 14) << interval;
}

std::string Joined(const TStringList& Lines)
{
    // Each line gets its own newline, the last one too, so two lists that differ only by an empty
    // line at the end still compare as different.
    std::string out;
    for (const std::string& line : Lines.Lines())
        out += line + "\n";
    return out;
}

size_t CountOf(const std::string& Text, const std::string& Part)
{
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count as well. A run of
    // seven <BR> holds the six-fold pattern twice, which is why a count of one also rules out a
    // longer run.
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1))
        ++n;
    return n;
}

// A data folder of its own with a copy of the shipped templates, fresh settings and no open book;
// the globals come back as they were.
class PageTest : public ::testing::Test {
protected:
    TTempDir Dir;
    std::string Templates;
    std::string SavedDataFolder;
    std::unique_ptr<TOptionsList> SavedOptions;
    TBookObject Book;

    void SetUp() override
    {
        // Both globals are saved before either is replaced. Moving Options out leaves it null
        // until the new list is made below, so nothing in between may read a setting.
        SavedDataFolder = DataFolder;
        SavedOptions = std::move(Options);
        DataFolder = Dir.Path();
        // File names are appended directly to this path, so it has to end in a slash, and
        // Dir.Path() has to end in one too.
        Templates = Dir.Path() + "data/templates/";
        std::filesystem::create_directories(Templates);
        std::filesystem::copy(
            ShippedDataPath("templates"), Templates, std::filesystem::copy_options::recursive);
        // Tests may change or clear this list freely, since each test loads its own from the
        // shipped file.
        Options = std::make_unique<TOptionsList>();
        Options->LoadFromFile(ShippedDataPath("config.dat"));
        // The encoding lives in the book's current state, not in the settings. Tests that expect
        // Windows-1251 in a head or a contents page rely on this value.
        Book.CurrentState()->SetValue("Encoding", "Windows-1251");
        SetAnsiCodePage(TCodePage::cp1252);
    }
    void TearDown() override
    {
        DataFolder = SavedDataFolder;
        // Assigning the saved list also destroys the one the test used, so a pointer to the test's
        // settings must not outlive the test.
        Options = std::move(SavedOptions);
    }
    void WriteTemplate(const std::string& Name, const std::string& Text)
    {
        WriteWholeFile(Templates + Name, Text);
    }
    std::string ReadTemplatesFile(const std::string& Name)
    {
        return ReadWholeFile(Templates + Name);
    }

    static TStringList PageLines()
    {
        // Four lines but three paragraphs: the last paragraph runs over two lines. The first line
        // opens with the <VPAGE tag that HeadOf looks for, so that tag has to stay at its start.
        TStringList lines;
        lines.Add("<VPAGE id=\"page2\"><P id=\"par7\" class=\"ptitl\">CHAPTER II.");
        lines.Add("<P id=\"par8\" class=\"pnorm\">It was a dark night.");
        lines.Add("<P id=\"par9\" class=\"ppoem\">A line of verse,");
        lines.Add("  and another.");
        return lines;
    }
};

// The head of a wrapped page: its lines before the first page line.
std::string HeadOf(const TStringList& Wrapped)
{
    std::string head;
    for (const std::string& line : Wrapped.Lines()) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. Without such a line the whole text is returned as the head.
        if (line.rfind("<VPAGE", 0) == 0)
            break;
        head += line + "\n";
    }
    return head;
}

TEST_F(PageTest, WrapPutsTheExpandedHeadBeforeAndTheUnexpandedFootAfterThePage)
{
    // The same |Encoding| stands in both templates. It has to become Windows-1251 in the head and
    // stay as written in the foot.
    WriteTemplate(kPageHeadTemplate, "head |Encoding| |BaseDir|\r\nsecond head line\r\n");
    WriteTemplate(kPageFootTemplate, "foot |Encoding| stays\r\n<div id=\"par0\"></div>\r\n");
    TStringList lines = PageLines();
    WrapPage(lines, Book, false);
    // WrapPage changes the list it is given, so the comparison needs a new copy of the page lines.
    // The total is 2 head lines, 4 page lines and 2 foot lines, 8 in all.
    const TStringList page = PageLines();
    ASSERT_EQ(lines.Count(), 2 + page.Count() + 2);
    EXPECT_EQ(lines[0], "head Windows-1251 " + Templates);
    EXPECT_EQ(lines[1], "second head line");
    for (int i = 0; i < page.Count(); ++i)
        EXPECT_EQ(lines[2 + i], page[i]);
    EXPECT_EQ(lines[2 + page.Count()], "foot |Encoding| stays");
    EXPECT_EQ(lines[3 + page.Count()], "<div id=\"par0\"></div>");
}

TEST_F(PageTest, TopMarginIsThereOnlyWhileAutoScrolling)
{
    TStringList scrolling = PageLines();
    WrapPage(scrolling, Book, true);
    const std::string head = HeadOf(scrolling);
    EXPECT_EQ(CountOf(head, "<BR><BR><BR><BR><BR><BR>"), 1u);
    // A failed find gives npos, the largest value, which would satisfy the order check that
    // follows. This check makes sure that the text was found at all.
    EXPECT_LT(head.find("<BR>"), head.size());
    EXPECT_GT(head.find("<BR>"), head.find("<body>"));

    TStringList still = PageLines();
    WrapPage(still, Book, false);
    EXPECT_EQ(HeadOf(still).find("<BR>"), std::string::npos);

    TStringList cover = PageLines();
    // WrapBookPage takes no scrolling flag, and its head is expected to be without the margin.
    WrapBookPage(cover, Book);
    EXPECT_EQ(HeadOf(cover).find("<BR>"), std::string::npos);
}

TEST_F(PageTest, WrapTemplateErrorsPassToTheCallerAndKeepTheLines)
{
    // Only the foot is removed, so the head can still be read. The lines stay whole only if
    // WrapPage opens both templates before it touches the list.
    std::filesystem::remove(Templates + kPageFootTemplate);
    TStringList lines = PageLines();
    EXPECT_THROW(WrapPage(lines, Book, false), EFOpenError);
    EXPECT_EQ(Joined(lines), Joined(PageLines()));
}

TEST_F(PageTest, ShippedHeadDeclaresTheBooksCharset)
{
    struct TCharsetCase {
        const char* name;
        std::string encoding;
        std::string declared;
    };
    // The declared value ends at the first character that does not fit. Were such characters
    // merely filtered out, "cp866\"><script>" would come out as cp866script; the expected result
    // is cp866.
    const TCharsetCase cases[] = {
        { "Cyrillic", "Windows-1251", "<meta charset=\"Windows-1251\">" },
        { "KOI8-R", "koi8-r", "<meta charset=\"koi8-r\">" },
        { "missing is Windows-1252", "", "<meta charset=\"windows-1252\">" },
        { "a value cannot leave the attribute", "cp866\"><script>alert(1)</script>",
            "<meta charset=\"cp866\">" },
        { "nor open a tag", "x<img src=http://e/>", "<meta charset=\"x\">" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Book.CurrentState()->SetValue("Encoding", c.encoding);
        TStringList lines = PageLines();
        WrapPage(lines, Book, false);
        const std::string head = HeadOf(lines);
        EXPECT_NE(head.find(c.declared), std::string::npos) << head;
        EXPECT_EQ(head.find("alert"), std::string::npos);
        EXPECT_EQ(head.find("http://e"), std::string::npos);
    }
}

TEST_F(PageTest, ShippedHeadLetsOnlyItsOwnScriptAndStyleSheetLoad)
{
    TStringList first = PageLines();
    WrapPage(first, Book, false);
    const std::string head = HeadOf(first);

    const std::regex policy("<meta http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\">");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(head, found, policy)) << head;
    const std::string csp = found[1];
    // With default-src 'none' whatever is not named is refused. base-uri and form-action do not
    // fall back to default-src, so the policy has to name them itself.
    EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(csp.find("base-uri 'none'"), std::string::npos);
    EXPECT_NE(csp.find("form-action 'none'"), std::string::npos);
    // The script and the style sheet are to be let in by nonce alone, so the policy may hold no
    // unsafe keyword, no 'self' and no web address.
    EXPECT_EQ(csp.find("unsafe"), std::string::npos);
    EXPECT_EQ(csp.find("'self'"), std::string::npos);
    EXPECT_EQ(csp.find("http"), std::string::npos);

    std::smatch nonce;
    // A match result keeps iterators into the searched string, so csp and head have to be named
    // strings that live as long as their results are read.
    ASSERT_TRUE(std::regex_search(csp, nonce, std::regex("script-src 'nonce-([0-9a-f]{32})'")));
    const std::string value = nonce[1];
    // One nonce serves both kinds of content. The policy and the two tags have to carry the same
    // 32 digits, or the browser refuses the file.
    EXPECT_NE(csp.find("style-src 'nonce-" + value + "'"), std::string::npos);
    EXPECT_NE(head.find("<script nonce=\"" + value + "\" src=\"" + Templates + kPageScriptFileName
                  + "\""),
        std::string::npos);
    EXPECT_NE(head.find("<link rel=\"stylesheet\" nonce=\"" + value + "\" href=\"" + Templates
                  + kPageStyleFileName + "\">"),
        std::string::npos);
    EXPECT_EQ(CountOf(head, "<script"), 1u);
    // The policy comes before anything that loads, and the title element is the document's
    // first, so a title in the book text cannot speak to the reader.
    EXPECT_LT(head.find("Content-Security-Policy"), head.find("<link"));
    EXPECT_LT(head.find("<title>"), head.find("<body>"));

    // The first page's nonce is looked for in the second page's head, so a value made once and
    // kept for later pages fails.
    TStringList second = PageLines();
    WrapPage(second, Book, false);
    EXPECT_EQ(HeadOf(second).find(value), std::string::npos) << "every page needs a fresh nonce";
}

TEST_F(PageTest, ShippedFootClosesThePageWithTheEndMarkerAfterTheText)
{
    TStringList lines = PageLines();
    WrapPage(lines, Book, false);
    const std::string page = Joined(lines);
    const size_t text = page.find("and another.");
    const size_t marker = page.find("id=\"par0\"");
    ASSERT_NE(marker, std::string::npos);
    EXPECT_GT(marker, text);
    EXPECT_EQ(CountOf(page, "id=\"par0\""), 1u);
    EXPECT_GT(page.rfind("</html>"), marker);
    // The search starts at the last book text, so the script in the head does not count.
    EXPECT_EQ(page.find("<script", text), std::string::npos) << "no script after the book text";
}

TEST_F(PageTest, ShippedHeadNamesItsFilesByAFolderWithAnyCharacters)
{
    // SetUp has already saved the real folder, so moving DataFolder again is undone by TearDown.
    // Templates has to follow by hand, since the helpers write and read through it.
    DataFolder = Dir.Path() + "a \"b\" #c ?d %41/";
    Templates = DataFolder + "data/templates/";
    std::filesystem::create_directories(Templates);
    std::filesystem::copy(
        ShippedDataPath("templates"), Templates, std::filesystem::copy_options::recursive);
    TStringList lines = PageLines();
    WrapPage(lines, Book, false);
    // The quote becomes %22, the number sign %23 and the question mark %3F, while blanks and
    // slashes stay. The percent sign itself becomes %25, so the folder name %41 turns into %2541
    // and is not read back as the letter A.
    const std::string encoded = Dir.Path() + "a %22b%22 %23c %3Fd %2541/data/templates/";
    const std::string head = HeadOf(lines);
    EXPECT_NE(head.find("href=\"" + encoded + "vpage.css\""), std::string::npos) << head;
    EXPECT_NE(head.find("src=\"" + encoded + "vpage.js\""), std::string::npos);
}

TEST_F(PageTest, PageStyleGivesEveryClassItsSettings)
{
    Options->SetValue("Font Name", "Georgia");
    Options->SetValue("Font Size", "27");
    Options->SetValue("Background Color", "F5EFE0");
    Options->SetValue("Normal Font Color", "111111");
    Options->SetValue("Title Font Color", "222222");
    Options->SetValue("Epigraph Font Color", "333333");
    Options->SetValue("Poem Font Color", "444444");
    Options->SetValue("Page Margin", "31");
    Options->SetValue("Show ScrollBar", "FALSE");
    MakePageStyle();
    const std::string css = ReadTemplatesFile(kPageStyleFileName);
    // Returns one rule's text up to its closing brace. The selector has to start a line, so the
    // name body inside another selector does not match. A missing rule gives an empty string, on
    // which each check below fails.
    const auto rule = [&](const std::string& Selector) {
        const size_t at = css.find("\n" + Selector + " {");
        return at == std::string::npos ? std::string() : css.substr(at, css.find('}', at) - at);
    };
    EXPECT_NE(rule("body").find("font-family: \"Georgia\""), std::string::npos);
    EXPECT_NE(rule("body").find("font-size: 27px"), std::string::npos);
    EXPECT_NE(rule("body").find("padding: 31px"), std::string::npos);
    EXPECT_NE(rule("body").find("color: #111111"), std::string::npos);
    EXPECT_NE(rule("html").find("background: #F5EFE0"), std::string::npos);
    EXPECT_NE(rule("p.pnorm").find("text-indent"), std::string::npos);
    EXPECT_NE(rule("p.ptitl").find("color: #222222"), std::string::npos);
    EXPECT_NE(rule("p.pepig").find("color: #333333"), std::string::npos);
    EXPECT_NE(rule("p.ppoem").find("color: #444444"), std::string::npos);
    EXPECT_NE(rule("p.ppre").find("font-family"), std::string::npos);
    EXPECT_NE(rule("body").find("line-height: 1.5"), std::string::npos);
    EXPECT_NE(css.find("scrollbar-width: none"), std::string::npos);
    // The bar marks a placeholder, so none left means that every one in the template was filled.
    EXPECT_EQ(css.find('|'), std::string::npos);

    Options->SetValue("Show ScrollBar", "TRUE");
    MakePageStyle();
    // With the scroll bar on, the style sheet does not mention it at all, and the second call has
    // replaced the whole file.
    EXPECT_EQ(ReadTemplatesFile(kPageStyleFileName).find("scrollbar"), std::string::npos);
}

TEST_F(PageTest, PageStyleFallsBackToTheDefaultsWhenSettingsAreMissing)
{
    // An empty list stands for a settings file without these entries, so the values below have to
    // come from the code's own defaults.
    Options->Clear();
    MakePageStyle();
    const std::string css = ReadTemplatesFile(kPageStyleFileName);
    EXPECT_NE(css.find("font-size: 22px"), std::string::npos);
    EXPECT_NE(css.find("padding: 10px"), std::string::npos);
    EXPECT_NE(css.find("#C0CBCA"), std::string::npos);
    EXPECT_NE(css.find("#375060"), std::string::npos);
}

TEST_F(PageTest, CoverStyleUsesTheFixedCoverValuesAndLeavesTheSettingsAlone)
{
    const std::string before = Joined(*Options);
    MakeCoverStyle();
    // The cover style goes into the same file as the page style, so whichever was made last is in
    // force. A text page shown after a cover needs MakePageStyle again.
    const std::string css = ReadTemplatesFile(kPageStyleFileName);
    for (const char* part : { "\"Times New Roman\"", "font-size: 45px", "#C0C0C0", "#003F53",
             "#000080", "#008000", "#800080", "640px", "480px" })
        EXPECT_NE(css.find(part), std::string::npos) << part;
    EXPECT_EQ(css.find("#375060"), std::string::npos);
    EXPECT_EQ(Joined(*Options), before);
}

TEST_F(PageTest, ShippedTemplatesAreSevenBitText)
{
    // A page is decoded in the book's charset, so anything beyond ASCII would change with it.
    for (const auto& entry : std::filesystem::directory_iterator(ShippedDataPath("templates"))) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = ReadWholeFile(entry.path().string());
        EXPECT_FALSE(text.empty());
        // Where char is signed, bytes from 0x80 up are negative and would pass the comparison,
        // hence the cast.
        for (char c : text)
            ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    }
}

TEST_F(PageTest, EveryShippedPageCarriesAPolicyAndOnlyThePageHeadAScript)
{
    for (const char* name :
        { "pagehead.tml", "contents.tml", "bookinfo.tml", "frontpage.html", "MyBooks.html" }) {
        SCOPED_TRACE(name);
        const std::string text = ReadWholeFile(ShippedDataPath(std::string("templates/") + name));
        // The searched text includes the opening of the content value, so default-src 'none' has
        // to be the first directive in each page.
        const size_t policy = text.find(
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';");
        ASSERT_NE(policy, std::string::npos);
        EXPECT_LT(policy, text.find("<title>"));
        EXPECT_EQ(text.find("unsafe-eval"), std::string::npos);
        // The blank before "on" ties the match to the start of an attribute name: " onclick=" is
        // found, while the "on" inside "content=" is not.
        EXPECT_FALSE(std::regex_search(text, std::regex("\\son[a-z]+\\s*=", std::regex::icase)))
            << "no event handler attributes";
        EXPECT_EQ(CountOf(text, "<script"), std::string(name) == "pagehead.tml" ? 1u : 0u);
    }
    // These are pieces placed after a head, so they are checked for scripts but not for a policy
    // of their own.
    for (const char* name : { "pagefoot.tml", "toctable.tml", "tocfooter.tml" })
        EXPECT_EQ(ReadWholeFile(ShippedDataPath(std::string("templates/") + name)).find("<script"),
            std::string::npos)
            << name;
}

class ContentsTest : public PageTest {
protected:
    void SetUp() override
    {
        // The base class has to run first: it sets Templates and copies the shipped files, which
        // the three short templates then replace.
        PageTest::SetUp();
        // A placeholder writes an underscore where the key has a blank: |Font_Size| stands for
        // "Font Size". The row and foot name |Title| as well, which shows whether the book's
        // values reach them.
        WriteTemplate(kContentsTemplate, "head |Title| |Font_Size| |Encoding|\r\n");
        WriteTemplate(kContentsRowTemplate, "row |Paragraph_Number| [|Chapter_Name|] |Title|\r\n");
        WriteTemplate(kContentsFootTemplate, "foot [|Title|]\r\n");
        Book.GeneralInfo()->SetValue("Title", "A Book");
    }
    void AddEntry(int Key, const std::string& Name, int Paragraph)
    {
        // An empty name writes no line at all, so the key then exists only in the index. Names and
        // paragraphs are two sections joined by their key.
        if (!Name.empty())
            Book.Info.Section("Contents Names")->SetValue(std::to_string(Key), Name);
        Book.Info.Section("Contents Index")->SetInt(std::to_string(Key), Paragraph);
    }
    std::string Contents()
    {
        BuildContentsPage(Book);
        return ReadTemplatesFile(kContentsFileName);
    }
};

TEST_F(ContentsTest, OneRowPerEntryWithOnlyItsNameAndParagraph)
{
    AddEntry(0, "Preface", 1);
    AddEntry(1, "Chapter One", 12);
    // Key 2 has a paragraph but no name and still gets its row, with empty brackets. |Title| comes
    // out empty in rows and foot, because only the head is given the book's values.
    AddEntry(2, "", 40);
    EXPECT_EQ(Contents(),
        "head A Book 22 Windows-1251\r\n"
        "row 1 [Preface] \r\n"
        "row 12 [Chapter One] \r\n"
        "row 40 [] \r\n"
        "foot []\r\n");
}

TEST_F(ContentsTest, EntriesAreFoundByKeyNotByPosition)
{
    TOptionsList* names = Book.Info.Section("Contents Names");
    // Keys match as exact text: "01" is not 1, and " 0" with a blank is not 0. Add below puts in a
    // second line for key 1, and the first one wins.
    names->SetValue("01", "Not key 1");
    names->SetValue(" 0", "Not key 0");
    names->SetValue("1", "Second");
    names->Add("1=Not the first line of key 1");
    names->SetValue("0", "First");
    TOptionsList* index = Book.Info.Section("Contents Index");
    // Key 1 is stored before key 0, yet the row for 0 has to come first, so the order of storage
    // does not decide the order of rows.
    index->SetValue("1", "20");
    index->SetValue("0", "10");
    EXPECT_EQ(Contents(),
        "head A Book 22 Windows-1251\r\nrow 10 [First] \r\nrow 20 [Second] \r\nfoot []\r\n");
}

TEST_F(ContentsTest, LongNamesAreCutAfter160Characters)
{
    const std::string exact(160, 'a');
    const std::string longer = std::string(160, 'b') + "c";
    AddEntry(0, exact, 1);
    AddEntry(1, longer, 2);
    const std::string page = Contents();
    EXPECT_NE(page.find("[" + exact + "]"), std::string::npos);
    EXPECT_NE(page.find("[" + std::string(160, 'b') + "...]"), std::string::npos);
    // The short templates, the title and the encoding hold no small c, so one found here could
    // come only from the 161st character of the name.
    EXPECT_EQ(page.find('c'), std::string::npos);
}

TEST_F(ContentsTest, WithoutContentsIndexOnlyHeadAndFoot)
{
    Book.Info.Section("Contents Names")->SetValue("0", "Orphan name");
    // With no index there are no rows, and the page has to be built without opening the row
    // template. The name left without an index entry is ignored.
    std::filesystem::remove(Templates + kContentsRowTemplate);
    EXPECT_EQ(Contents(), "head A Book 22 Windows-1251\r\nfoot []\r\n");
}

TEST_F(ContentsTest, CurrentStateComesBeforeTheSettingsAndGeneralInfoLast)
{
    // The font size stands in three places: 30 in the current state, 22 in the settings, 99 in the
    // general info. The first wins, and the title, set only in the general info, is still found.
    Book.CurrentState()->SetValue("Font Size", "30");
    Book.GeneralInfo()->SetValue("Font Size", "99");
    Book.GeneralInfo()->SetValue("Encoding", "koi8-r");
    EXPECT_EQ(Contents(), "head A Book 30 Windows-1251\r\nfoot []\r\n");
}

TEST_F(ContentsTest, ShippedTemplatesLinkEveryEntryAndTheCloseLink)
{
    // The short templates from SetUp are already there, and without overwrite_existing the copy
    // would throw on the first file that exists.
    std::filesystem::copy(ShippedDataPath("templates"), Templates,
        std::filesystem::copy_options::recursive
            | std::filesystem::copy_options::overwrite_existing);
    AddEntry(0, "<b><center>Title Page</center></b>", 1);
    AddEntry(1, "Chapter \"One\" & more", 57);
    // Set as text because AddEntry takes only a number. Of this value just the leading 3 may reach
    // the link.
    Book.Info.Section("Contents Index")->SetValue("2", "3\" onmouseover=\"x");
    Book.GeneralInfo()->SetValue("Title", "Fish & <i>Chips</i>");
    const std::string page = Contents();
    // Chapter names go in with their markup and bare ampersands, while the book's title below is
    // escaped: & becomes &amp; and < becomes &lt;, but > stays.
    EXPECT_NE(page.find("<a href=\"contents.html?1\"><b><center>Title Page</center></b></a>"),
        std::string::npos)
        << page;
    EXPECT_NE(
        page.find("<a href=\"contents.html?57\">Chapter \"One\" & more</a>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"contents.html?3\">"), std::string::npos);
    EXPECT_EQ(page.find("onmouseover"), std::string::npos);
    EXPECT_NE(page.find("href=\"contents.html?0\""), std::string::npos);
    EXPECT_NE(page.find("<h1>Fish &amp; &lt;i>Chips&lt;/i></h1>"), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"Windows-1251\">"), std::string::npos);

    std::smatch nonce;
    ASSERT_TRUE(std::regex_search(page, nonce, std::regex("style-src 'nonce-([0-9a-f]{32})'")));
    EXPECT_NE(page.find("<style nonce=\"" + nonce[1].str() + "\">"), std::string::npos);
    EXPECT_EQ(page.find("script-src"), std::string::npos)
        << "no script may run: default-src 'none' covers it";
    EXPECT_EQ(page.find('|'), std::string::npos);
}

TEST_F(ContentsTest, TheBookCannotChooseTheNonce)
{
    std::filesystem::copy(ShippedDataPath("templates"), Templates,
        std::filesystem::copy_options::recursive
            | std::filesystem::copy_options::overwrite_existing);
    // Current state values otherwise come before the settings, so the page's own nonce has to take
    // precedence over a book entry of the same name.
    Book.CurrentState()->SetValue("PageNonce", "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(Contents().find("0123456789abcdef0123456789abcdef"), std::string::npos);
}

// The library manager escapes the header's values before it expands the template.
TEST_F(PageTest, BookInfoShowsTheEscapedHeaderAsGiven)
{
    TOptionsList data;
    data.SetValue("Title", "&lt;script&gt;x()&lt;/script&gt; &amp; Co");
    data.SetValue("Author", "A. Writer");
    data.SetValue("Additional Info", "line one\r\nline two");
    data.SetValue("BaseDir", Templates);
    TStringList lines;
    ExpandTemplate(lines, Templates + "bookinfo.tml", data, "|", '|');
    const std::string page = Joined(lines);
    // The values are already escaped and have to go in unchanged. A second round would turn &lt;
    // into &amp;lt; and show the entity to the reader.
    EXPECT_NE(page.find("<h1>&lt;script&gt;x()&lt;/script&gt; &amp; Co</h1>"), std::string::npos) << page;
    EXPECT_NE(page.find("A. Writer"), std::string::npos);
    // Joined adds only a newline, so the carriage return found here comes from the value itself.
    EXPECT_NE(page.find("line one\r\nline two"), std::string::npos);
    // A field without a value shows this dash in place of an empty entry.
    EXPECT_NE(page.find("<dd>&#8212;</dd>"), std::string::npos);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
}

// A book converted from a real text, its body loaded as the reader has it.
std::unique_ptr<TBookObject> ImportedBook(const std::string& CorpusName)
{
    std::unique_ptr<TBookObject> book = ImportPlainText(CorpusPath(CorpusName));
    // The import may return null, so callers assert on the result before they use it. The text
    // comes from the first embedded item; without one, the body stays as the import left it.
    if (book && book->Embeds.Count() > 0)
        book->Body.SetText(book->Embeds.GetItem(0)->Data);
    return book;
}

TEST_F(PageTest, RenderWritesAPageThatStandsOnItsOwn)
{
    const std::unique_ptr<TBookObject> book
        = ImportedBook("gutenberg/pg84-frankenstein.cp1252.txt");
    ASSERT_TRUE(book);
    const std::string out = Dir.Path() + "out/";
    std::filesystem::create_directories(out);
    std::string error;
    // The flag says how to read the number: false makes 3 a page, true makes the 7 further down a
    // paragraph whose page is to be found.
    ASSERT_TRUE(RenderBookPageTo(*book, 3, false, out, error)) << error;
    for (const char* name :
        { kPageFileName, kPageStyleFileName, kContentsFileName, kPageScriptFileName })
        EXPECT_TRUE(std::filesystem::exists(out + name)) << name;
    EXPECT_EQ(ReadWholeFile(out + kPageScriptFileName),
        ReadWholeFile(ShippedDataPath("templates/vpage.js")));

    TStringList expected;
    ASSERT_TRUE(book->GetPage(3, &expected));
    const std::string page = ReadWholeFile(out + kPageFileName);
    EXPECT_NE(page.find(expected.Text()), std::string::npos) << "the page lines stand unchanged";
    // The link leads to the output folder and not to the templates, so the page uses the style
    // sheet written beside it.
    EXPECT_NE(page.find("href=\"" + out + kPageStyleFileName + "\""), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"" + book->CurrentState()->GetValue("Encoding") + "\">"),
        std::string::npos);

    // Every paragraph of the page is there by its id, in order, and the end marker follows them.
    const std::regex paragraph("<P id=\"par([0-9]+)\"");
    // Starting at 0 and asking for a larger number each time also catches repeated paragraphs. The
    // count check after the loop keeps the test from passing on a page with no match.
    int last = 0;
    int count = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), paragraph);
         it != std::sregex_iterator(); ++it) {
        const int number = std::stoi((*it)[1]);
        EXPECT_GT(number, last);
        last = number;
        ++count;
    }
    EXPECT_GT(count, 3);
    EXPECT_GT(page.find("id=\"par0\""), page.rfind("<P id=\"par"));

    const std::string contents = ReadWholeFile(out + kContentsFileName);
    EXPECT_EQ(CountOf(contents, "<tr>"),
        static_cast<size_t>(book->Info.FindSection("Contents Index")->Count()));

    int paragraph7 = 7;
    TStringList pageOf7;
    ASSERT_TRUE(book->GetPageOfParagraph(paragraph7, &pageOf7));
    ASSERT_TRUE(RenderBookPageTo(*book, 7, true, out, error)) << error;
    // The second render writes to the same file, so this reads the page chosen by paragraph and
    // not page 3.
    EXPECT_NE(ReadWholeFile(out + kPageFileName).find("<P id=\"par7\""), std::string::npos);
}

TEST_F(PageTest, RenderKeepsTheBytesOfACyrillicBookAndDeclaresItsCharset)
{
    const std::unique_ptr<TBookObject> book
        = ImportedBook("russian/kapitanskaya-dochka.cp1251.txt");
    ASSERT_TRUE(book);
    EXPECT_EQ(book->CurrentState()->GetValue("Encoding"), "Windows-1251");
    const std::string out = Dir.Path() + "ru/";
    std::filesystem::create_directories(out);
    std::string error;
    ASSERT_TRUE(RenderBookPageTo(*book, 1, false, out, error)) << error;
    const std::string page = ReadWholeFile(out + kPageFileName);
    EXPECT_NE(page.find("<meta charset=\"Windows-1251\">"), std::string::npos);
    // These are five one-byte letters; converted to UTF-8 they would take two bytes each and not
    // be found. The blank after the last escape is needed to end it, as a hexadecimal digit there
    // would be read as part of the code.
    EXPECT_NE(page.find("\xC3\xCB\xC0\xC2\xC0 I."), std::string::npos)
        << "GLAVA I. in Windows-1251 bytes";
    EXPECT_NE(ReadWholeFile(out + kContentsFileName).find("<meta charset=\"Windows-1251\">"),
        std::string::npos);
}

TEST_F(PageTest, RenderOfAMissingPageFailsWithAMessage)
{
    const std::unique_ptr<TBookObject> book
        = ImportedBook("gutenberg/pg84-frankenstein.cp1252.txt");
    ASSERT_TRUE(book);
    std::string error;
    EXPECT_FALSE(RenderBookPageTo(*book, 9999, false, Dir.Path(), error));
    // The message has to contain the page number asked for, and no page file may be left behind by
    // the failed call.
    EXPECT_NE(error.find("9999"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Dir.File(kPageFileName)));
}

} // namespace
