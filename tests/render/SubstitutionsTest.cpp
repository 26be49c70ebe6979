/*
 * Checks how template lines are expanded: what stands between two delimiters is evaluated against
 * a list of Name=Value entries and replaced by its result. Most rules of the expression language
 * are rows of one table, run by a single loop; separate tests cover other data, code pages, deep
 * nesting and the writing of files through a save dialog. The code page and the dialog are set
 * through global functions and outlast a test, so tests that change them set them back at the end.
 * The last tests go from single lines to whole lists and files and to the errors these raise.
 */
#include "render/unitSubstitutions.h"

#include "common/unitAnsi.h"
#include "common/unitStreams.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The data list every case of the table is expanded against. Lines are added as stored, so a
// blank value and duplicate names can be set up.
TOptionsList CaseData()
{
    // Some entries exist for one rule. The second Name shows that the first wins, and name that
    // case counts. Padded decodes to a blank, a tab and another blank before its text. The value
    // of Closer begins with a parenthesis and a quote, to show that a value put in is not read as
    // part of the expression.
    TOptionsList data;
    for (const char* line : {
             "Font Name=Arial",
             "Name=World",
             "Blank=",
             "False=FALSE",
             "Url=http://host.example:8080/dir1/dir2/file.html?a=1&b=2",
             "Sentence=The quick brown fox jum",
             "Words=alpha beta, gamma",
             "Lead=,alpha",
             "Padded= %09 padded",
             "dex=DEX",
             "Closer=) 'injected'",
             "Escaped=100%25",
             "Name=Second",
             "name=lower",
         })
        data.Add(line);
    return data;
}

struct TTemplateCase {
    const char* name;
    // The template line as written. The backslashes are doubled for C++ only, so '\\41' reaches
    // the expander as \41, the letter A.
    std::string line;
    // The whole line after expansion, including the text around the expressions.
    std::string expanded;
};

// Operators take everything to their right: 'a' = 'a' AND '' compares 'a' with the FALSE that the
// AND gives, so the result is FALSE. On the left they take the last operand only, hence preTRUE.
// '5' > '10' is FALSE because both sides are numbers; as text it would be TRUE. Functions such as
// COPY take the rest of the expression as their subject, closing parenthesis included, so (COPY(1,
// 2) Name) = 'Wo' gives Wo and the comparison is never made.
const TTemplateCase kTemplateCases[] = {
    // Delimiters.
    { "two adjacent delimiters give nothing", "a||b", "ab" },
    { "a single delimiter is copied with the rest", "a|b c", "a|b c" },
    { "three delimiters: value, text, delimiter and rest", "x|Name|y|z", "xWorldy|z" },
    { "a line without delimiters stays", "plain text", "plain text" },
    { "expressions side by side", "|Name||Name|", "WorldWorld" },
    { "text around an expression stays", "<b>|Name|</b>", "<b>World</b>" },

    // Names.
    { "a blank of a stored name is written as underscore", "|Font_Name|", "Arial" },
    { "names compare with case", "|font_Name|", "" },
    { "the first entry of a name wins", "|Name|", "World" },
    { "a differently cased entry is its own name", "|name|", "lower" },
    { "a blank separates two operands", "|Font Name|", "World" },
    { "a missing name is empty", "|Missing|", "" },
    { "a digit string is a name", "|5|", "" },
    { "values are decoded", "|Escaped|", "100%" },
    { "a name beginning with in is the IN operator", "|Index|", "FALSE" },
    { "a name beginning with or is the OR operator", "|Order|", "FALSE" },
    { "a name beginning with else is an else block", "|Name Elsewhere|", "World" },

    // Quoted literals.
    { "apostrophe literal", "|'text'|", "text" },
    { "double-quote literal", "|\"text\"|", "text" },
    { "the other quote is plain text inside", "|'say \"hi\"'|", "say \"hi\"" },
    { "quotes are not doubled", "|'it''s'|", "its" },
    { "a literal is not looked up", "|'Name'|", "Name" },
    { "hexadecimal escape", "|'a\\41b'|", "aAb" },
    { "escape makes the delimiter", "|'a\\7Cb'|", "a|b" },
    { "backslash n is carriage return and line feed", "|'x\\ny'|", "x\r\ny" },
    { "backslash r is a carriage return", "|'x\\ry'|", "x\ry" },
    { "escape that is not hexadecimal gives a question mark", "|'\\zzy'|", "?y" },
    { "backslash at the very end gives nothing", "|'ab\\'|", "ab" },
    { "a backslash does not escape the quote", "|'a\\'b'|", "a" },
    { "an unterminated literal runs to the end", "|'open text|", "open text" },

    // Concatenation and the end of an expression.
    { "plus concatenates", "|Name + '!'|", "World!" },
    { "juxtaposition concatenates", "|'a' 'b' Name|", "abWorld" },
    { "an unknown character ends the expression", "|Name # 'x'|", "World" },
    { "a comma outside a parameter list ends it", "|'x' , 'y'|", "x" },
    { "blanks and tabs around tokens are skipped", "|\t Name \t+\t'!' |", "World!" },
    { "a stray closing parenthesis ends it", "|Name) 'x'|", "World" },

    // Comparisons.
    { "numbers compare as numbers", "|'5' > '10'|", "FALSE" },
    { "numbers compare as numbers, other way", "|'5' < '10'|", "TRUE" },
    { "a letter against a number compares as text", "|'a' > '10'|", "TRUE" },
    { "decimal point makes a number", "|'1.5' >= '1.50'|", "TRUE" },
    { "decimal comma is text", "|'10' < '9,5'|", "TRUE" },
    { "a lone plus is not a number", "|'+' < '-1'|", "TRUE" },
    { "signed numbers", "|'-2' < '+1'|", "TRUE" },
    { "text order ignores case first", "|'a' < 'B'|", "TRUE" },
    { "then lower case comes first", "|'a' < 'A'|", "TRUE" },
    { "equal text is less or equal", "|'abc' <= 'abc'|", "TRUE" },
    { "= ignores case", "|'abc' = 'ABC'|", "TRUE" },
    { "== keeps case", "|'abc' == 'ABC'|", "FALSE" },
    { "<> ignores case", "|'abc' <> 'ABC'|", "FALSE" },
    { "!= keeps case", "|'abc' != 'ABC'|", "TRUE" },
    { "= is text even for numbers", "|'1.5' = '1.50'|", "FALSE" },
    { "operators group to the right", "|'a' = 'a' AND ''|", "FALSE" },
    { "parentheses group to the left", "|('a' = 'a') AND 'x'|", "TRUE" },
    { "OR", "|'' OR 'x'|", "TRUE" },
    { "OR of false values", "|'' OR False|", "FALSE" },
    { "AND with FALSE", "|'x' AND False|", "FALSE" },
    { "IN finds inside without case", "|'ELL' IN 'hello'|", "TRUE" },
    { "IN with an empty left is never found", "|'' IN 'abc'|", "FALSE" },
    { "IN not found", "|'xyz' IN Name|", "FALSE" },
    { "the left operand is the last operand only", "|'pre' Name = 'world'|", "preTRUE" },

    // Truth and negation.
    { "not of an empty value", "|!Blank|", "TRUE" },
    { "not of FALSE", "|!False|", "TRUE" },
    { "not of a value", "|!Name|", "FALSE" },
    { "not of a group", "|!('a' = 'b')|", "TRUE" },
    { "not of a group without its parenthesis", "|!('a'|", "" },
    { "not is the left value of the rest", "|!Name + 'x'|", "FALSEx" },
    { "only upper-case FALSE is false", "|!'false'|", "FALSE" },

    // Groups.
    { "a group takes what stands before it", "|'a' ('b') = 'ab'|", "TRUE" },
    { "a group without its parenthesis ends", "|('a' 'b'|", "ab" },
    { "nested groups", "|((Name))|", "World" },

    // Conditions.
    { "taken IF block", "|IF(Name){'yes'}ELSE{'no'}|", "yes" },
    { "an empty condition takes ELSE", "|IF(Blank){'yes'}ELSE{'no'}|", "no" },
    { "FALSE takes ELSE", "|IF(False){'yes'}ELSE{'no'}|", "no" },
    { "text after the ELSE block is ignored", "|IF(Blank){'yes'}ELSE{'no'} 'after'|", "no" },
    { "text after a taken block is ignored", "|IF(Name){'yes'}ELSE{'no'} 'after'|", "yes" },
    { "a literal after a taken block is ignored", "|IF(Name){'yes'}'lit'|", "yes" },
    { "a literal after a skipped block is evaluated", "|IF(Blank){'yes'}'lit'|", "lit" },
    { "ELSIF chain takes the first true block", "|IF(Blank){'a'}ELSIF(Name){'b'}ELSE{'c'}|", "b" },
    { "ELSIF chain falls to ELSE", "|IF(False){'a'}ELSIF(Blank){'b'}ELSE{'c'}|", "c" },
    { "a missing brace ends", "|IF(Name)'x'|", "" },
    { "a missing closing brace keeps the block", "|IF(Name){'x'|", "x" },
    { "text before IF stays", "|'pre ' IF(Name){'yes'}|", "pre yes" },
    { "keywords ignore case", "|if(Name){'lower'}else{'no'}|", "lower" },
    { "comparison as condition", "|IF(LENGTH(Name) > '4'){'long'}ELSE{'short'}|", "long" },
    { "ELSE without brace ends", "|ELSE 'x'|", "" },
    { "a stray opening brace is skipped", "|{Name}|", "World" },

    // Functions applying to the rest.
    { "UPPERCASE", "|UPPERCASE Name|", "WORLD" },
    { "LOWERCASE of everything after it", "|LOWERCASE 'ABC' Name|", "abcworld" },
    { "UPPERCASE needs its blank", "|UPPERCASE(Name)|", "World" },
    { "ELEMENT with default delimiters", "|ELEMENT(1) Words|", "beta" },
    { "ELEMENT past a blank and a comma", "|ELEMENT(2) Words|", "gamma" },
    { "ELEMENT 0 of a text beginning with a delimiter", "|ELEMENT(0) Lead|", "" },
    { "ELEMENT below 0 is the first", "|ELEMENT(-3) Words|", "alpha" },
    { "ELEMENT past the end", "|ELEMENT(9) Words|", "" },
    { "ELEMENT with own delimiters", "|ELEMENT(1, '-') 'a-b c-d'|", "b c" },
    { "ELEMENT without its parenthesis ends", "|ELEMENT(1 Words|", "" },
    { "TRIMWORD drops the cut word and its blank", "|TRIMWORD(' ') Sentence|",
        "The quick brown fox" },
    { "TRIMWORD with an empty set gives nothing", "|TRIMWORD('') Sentence|", "" },
    { "TRIMWORD without a set character gives nothing", "|TRIMWORD(',') Name|", "" },
    { "TRIMLEFT with an empty set drops blanks and controls", "|TRIMLEFT('') Padded|", "padded" },
    { "TRIMLEFT with a set", "|TRIMLEFT('ab') 'abacus'|", "cus" },
    { "REPLACE", "|REPLACE('o', '0') Name|", "W0rld" },
    { "REPLACE finds without case", "|REPLACE('WOR', 'w') Name|", "wld" },
    { "REPLACE of nothing changes nothing", "|REPLACE('', 'x') Name|", "World" },
    { "REPLACE does not rescan", "|REPLACE('a', 'aa') 'aa'|", "aaaa" },
    { "REPLACE needs its comma", "|REPLACE('o' '0') Name|", "" },
    { "COPY", "|COPY(2, 3) Name|", "orl" },
    { "COPY from below 1 starts at 1", "|COPY(0, 2) Name|", "Wo" },
    { "COPY past the end", "|COPY(4, 99) Name|", "ld" },
    { "COPY with a malformed integer reads 0", "|COPY(+-2, 2) Name|", "Wo" },
    { "COPY with a name as integer ends", "|COPY(x, 2) Name|", "" },
    { "COPY with a negative count", "|COPY(1, -1) Name|", "" },
    { "DELETE", "|DELETE(2, 3) Name|", "Wd" },
    { "DELETE outside the text deletes nothing", "|DELETE(0, 2) Name|", "World" },
    { "DELETE past the end deletes nothing", "|DELETE(9, 1) Name|", "World" },
    { "text before a function stays", "|'[' COPY(1, 1) Name|", "[W" },

    // Functions with parameters hand the rest of the expression over to their subject.
    { "a group around a function finds no parenthesis", "|(COPY(1, 2) Name) = 'Wo'|", "Wo" },
    { "ELSE after a skipped block with a function is not reached",
        "|IF(Blank){COPY(1, 1) Name}ELSE{'else'}|", "" },
    { "a taken block with a function", "|IF(Name){COPY(1, 1) Name}ELSE{'else'}|", "W" },
    { "negated condition reaches the function in ELSE", "|IF(!Name){'none'}ELSE{COPY(1, 1) Name}|",
        "W" },
    { "a subject beginning with a parenthesis is not read as expression",
        "|(TRIMLEFT('') Closer) 'tail'|", ") 'injected'" },
    { "UPPERCASE leaves the rest to the group", "|(UPPERCASE Name) = 'WORLD'|", "TRUE" },

    // Functions with a parenthesised argument.
    { "LENGTH", "|LENGTH(Name)|", "5" },
    { "LENGTH of a missing name", "|LENGTH(Missing)|", "0" },
    { "LENGTH counts bytes", "|LENGTH('\\C3\\A9')|", "2" },
    { "LENGTH compared", "|LENGTH(Name) > '4'|", "TRUE" },
    { "LENGTH without its parenthesis ends", "|LENGTH(Name|", "" },
    { "URLPROTO", "|URLPROTO(Url)|", "http://" },
    { "URLDOMAIN drops port, path and query", "|URLDOMAIN(Url)|", "host.example" },
    { "URLPATH keeps the directories with their slashes", "|URLPATH(Url)|", "/dir1/dir2/" },
    { "URLFILENAME", "|URLFILENAME(Url)|", "file.html" },
    { "URLPARAMS keeps its question mark", "|URLPARAMS(Url)|", "?a=1&b=2" },
    { "URLPROTO without scheme", "|URLPROTO(Name)|", "" },
    { "URLDOMAIN without scheme", "|URLDOMAIN(Name)|", "" },
    { "URLPATH without scheme", "|URLPATH(Name)|", "" },
    { "URLFILENAME without scheme", "|URLFILENAME(Name)|", "" },
    { "URLPARAMS without scheme", "|URLPARAMS(Name)|", "" },
    { "URLPATH of a bare host", "|URLPATH('http://host')|", "/" },
    { "URLFILENAME of a bare host", "|URLFILENAME('http://host')|", "" },
    { "URLDOMAIN with a query and no path", "|URLDOMAIN('ftp://host?x=1')|", "host" },
    { "URLPARAMS without query", "|URLPARAMS('http://host/a')|", "" },
    { "URL functions are left values", "|URLPROTO(Url) + URLDOMAIN(Url)|", "http://host.example" },
};

TEST(ExpandLine, TemplateCases)
{
    // Set here so that the table does not depend on the page an earlier test left.
    SetAnsiCodePage(TCodePage::cp1252);
    const TOptionsList data = CaseData();
    for (const auto& c : kTemplateCases) {
        SCOPED_TRACE(c.name);
        // ExpandLine changes the line in place, so each case works on a copy of its constant row.
        std::string line = c.line;
        ExpandLine(data, '|', line, "");
        EXPECT_EQ(line, c.expanded);
    }
}

TEST(ExpandLine, OtherDelimiter)
{
    const TOptionsList data = CaseData();
    // With # as the delimiter the vertical bars are plain text. The last # has no partner and is
    // copied.
    std::string line = "a#Name#b|c|#";
    ExpandLine(data, '#', line, "");
    EXPECT_EQ(line, "aWorldb|c|#");
}

TEST(ExpandLine, PrefixedNameComesFirstAndFallsBackToTheBareName)
{
    TOptionsList data;
    data.Add("|Title=Prefixed");
    data.Add("Title=Bare");
    data.Add("Author=Bare author");
    std::string line = "|Title|,|Author|";
    // The prefix is put before each name for a first lookup: "|Title" is found, "|Author" is not,
    // so the bare Author answers. The second half of the test passes no prefix and gets the bare
    // Title.
    ExpandLine(data, '|', line, "|");
    EXPECT_EQ(line, "Prefixed,Bare author");

    line = "|Title|";
    ExpandLine(data, '|', line, "");
    EXPECT_EQ(line, "Bare");
}

TEST(ExpandLine, DescriptionsFallBackToEnglishWhenTheLanguageIsMissing)
{
    TOptionsList data;
    // The French entry must stay first in the list: the last expression of the line depends on it.
    data.Add("Program_Descriptions/French/Greeting=Bonjour");
    data.Add("Program_Descriptions/English/Greeting=Hello");
    data.Add("Program_Descriptions/German/Greeting=Hallo");
    std::string line
        = "|Program_Descriptions/German/Greeting|;|Program_Descriptions/German/Other|;"
          "|Program_Descriptions/Russian/Greeting|;|Program_Descriptions/French/Greeting|";
    ExpandLine(data, '|', line, "");
    // German exists, so its missing entry stays empty; Russian is missing altogether; the first
    // entry is not examined, so French counts as missing.
    EXPECT_EQ(line, "Hallo;;Hello;Hello");
}

TEST(ExpandLine, ValuesInUtf8AreWrittenInTheAnsiCodePage)
{
    TOptionsList data;
    // This value is valid UTF-8 and is converted, while the bytes of the next one are not and are
    // taken as they stand.
    data.SetValue("Utf8", "\xC3\xA9t\xC3\xA9");
    data.SetValue("Cyrillic1251", "\xC2\xEE\xE9\xED\xE0");
    data.SetValue("Cyrillic8", "\xD0\x92\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0");

    SetAnsiCodePage(TCodePage::cp1252);
    std::string line = "|Utf8| |Cyrillic1251| |Cyrillic8| \xC3\xA9";
    ExpandLine(data, '|', line, "");
    // Text outside the expressions is not touched.
    EXPECT_EQ(line, "\xE9t\xE9 \xC2\xEE\xE9\xED\xE0 ????? \xC3\xA9");

    SetAnsiCodePage(TCodePage::cp1251);
    line = "|Utf8| |Cyrillic8|";
    ExpandLine(data, '|', line, "");
    // Under Windows-1251 it is the other way round: the accented letters are lost, and the third
    // value now gives the same bytes as the second one holds.
    EXPECT_EQ(line, "?t? \xC2\xEE\xE9\xED\xE0");
    SetAnsiCodePage(TCodePage::cp1252);
}

TEST(ExpandLine, UpperCaseFollowsTheAnsiCodePage)
{
    TOptionsList data;
    data.SetValue("Word", "\xEB\xE5\xF1");
    SetAnsiCodePage(TCodePage::cp1251);
    std::string line = "|UPPERCASE Word|";
    ExpandLine(data, '|', line, "");
    // Each small letter lies 0x20 above its capital on this page, so 0xEB becomes 0xCB.
    EXPECT_EQ(line, "\xCB\xC5\xD1");
    SetAnsiCodePage(TCodePage::cp1252);
}

std::string Repeat(const std::string& S, int N)
{
    std::string out;
    for (int i = 0; i < N; ++i)
        out += S;
    return out;
}

TEST(ExpandLine, NestingBeyondTheBoundEndsTheExpression)
{
    const TOptionsList data = CaseData();
    // Forty levels are within the bound and must still give the value.
    std::string shallow = "|" + Repeat("(", 40) + "Name" + Repeat(")", 40) + "|";
    ExpandLine(data, '|', shallow, "");
    EXPECT_EQ(shallow, "World");

    // Ten levels past the bound, the expression gives nothing, but the text before and after it
    // stays.
    std::string deep = "a|" + Repeat("(", kMaxTemplateNesting + 10) + "Name"
        + Repeat(")", kMaxTemplateNesting + 10) + "|b";
    ExpandLine(data, '|', deep, "");
    EXPECT_EQ(deep, "ab");

    // A million characters that open 200000 groups and conditions and close none. Without a bound,
    // a parser that calls itself for each level would run out of stack here; with it the
    // expression ends and the text behind it is kept.
    std::string hostile = "|" + Repeat("!(IF(", 200000) + "|tail";
    ExpandLine(data, '|', hostile, "");
    EXPECT_EQ(hostile, "tail");
}

TEST(ExpandLine, LongConcatenationsAreNotCutByTheNestingBound)
{
    const TOptionsList data = CaseData();
    // 5000 operands side by side lie on one level, so the bound must not count them, however the
    // evaluation passes from one to the next.
    std::string line = "|" + Repeat("Name ", 5000) + "|";
    ExpandLine(data, '|', line, "");
    EXPECT_EQ(line, Repeat("World", 5000));

    // Every skipped block is followed by more to evaluate, 3000 times over. If each continuation
    // counted as a level, the literal at the end would be lost.
    std::string chain = "|" + Repeat("IF(Blank){'x'}", 3000) + "'end'|";
    ExpandLine(data, '|', chain, "");
    EXPECT_EQ(chain, "end");
}

// Stands in for the save dialog: it returns a prepared path at once and records how it was asked.
class TFakeSaveDialog : public ISaveDialog {
public:
    // The path the user would have chosen; empty stands for a cancelled dialog.
    std::string Answer;
    // Lets a test prove that the dialog was not opened at all.
    int Calls = 0;
    // A copy of the latest request, kept for checks after the expansion.
    TSaveDialogRequest Last;
    std::string Execute(const TSaveDialogRequest& Request) override
    {
        ++Calls;
        Last = Request;
        return Answer;
    }
};

class MakeFileTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TFakeSaveDialog Dialog;
    TOptionsList Data = CaseData();
    void SetUp() override { SetSaveDialog(&Dialog); }
    // The dialog is a member of the fixture, so its address has to be withdrawn before the fixture
    // is destroyed. GoogleTest calls TearDown even after a failed ASSERT in the test.
    void TearDown() override { SetSaveDialog(nullptr); }
};

TEST_F(MakeFileTest, WritesTheExpandedRestOfTheLineToTheChosenFile)
{
    Dialog.Answer = Dir.File("notes.txt");
    // MAKEFILE takes over everything behind its expression: the remaining text is expanded and
    // goes to the file instead of staying in the line. The literal after its parameters is
    // dropped.
    std::string line = "saved: |MAKEFILE('notes', 'txt') 'ignored'| to |Name||'\\nsecond'| line";
    ExpandLine(Data, '|', line, "");
    EXPECT_EQ(line, "saved: " + Dir.File("notes.txt"));
    // The literal brings its own line break, " line" follows it directly, and one more line break
    // closes the file.
    EXPECT_EQ(ReadWholeFile(Dir.File("notes.txt")), " to World\r\nsecond line\r\n");
    ASSERT_EQ(Dialog.Calls, 1);
    EXPECT_EQ(Dialog.Last.FileName, "notes");
    EXPECT_EQ(Dialog.Last.DefaultExt, "txt");
    // The pattern serves as its own description in front of the vertical bar.
    EXPECT_EQ(Dialog.Last.Filter, "*.txt|*.txt");
    EXPECT_TRUE(Dialog.Last.OverwritePrompt);
    EXPECT_TRUE(Dialog.Last.PathMustExist);
}

TEST_F(MakeFileTest, CancelledGivesNothingAndStillClearsTheRestOfTheLine)
{
    Dialog.Answer = "";
    std::string line = "a|'x' MAKEFILE(Name, 'htm')|b |Name|";
    ExpandLine(Data, '|', line, "");
    // What the expression gave before the function stays, while the rest of the line is gone
    // although no file was written.
    EXPECT_EQ(line, "ax");
    // The parameters are expressions themselves, so Name is looked up.
    EXPECT_EQ(Dialog.Last.FileName, "World");

    // With no dialog set the result is the same as after a cancel.
    SetSaveDialog(nullptr);
    line = "a|MAKEFILE('n', 'e')|b";
    ExpandLine(Data, '|', line, "");
    EXPECT_EQ(line, "a");
}

TEST_F(MakeFileTest, AFailedSaveGivesNothing)
{
    // The folder does not exist, so the write fails. That raises nothing: the path is left out,
    // and the rest of the line is lost as well.
    Dialog.Answer = Dir.File("missing/folder/file.txt");
    std::string line = "|MAKEFILE('n', 'txt')|text";
    ExpandLine(Data, '|', line, "");
    EXPECT_EQ(line, "");
}

TEST_F(MakeFileTest, ABlockThatIsNotTakenNeitherAsksNorWrites)
{
    Dialog.Answer = Dir.File("never.txt");
    std::string line = "|IF(Blank){MAKEFILE('n', 'txt')}ELSE{'no'}|rest";
    ExpandLine(Data, '|', line, "");
    EXPECT_EQ(Dialog.Calls, 0);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("never.txt")));
    // The function in the skipped block still uses up the rest of the expression, so ELSE is not
    // reached, and the text after the delimiter is cleared too, though nobody was asked.
    EXPECT_EQ(line, "");
}

TEST_F(MakeFileTest, MissingParametersEndTheExpression)
{
    std::string line = "|MAKEFILE('n')|rest";
    ExpandLine(Data, '|', line, "");
    // Unlike a cancelled dialog, a missing second parameter ends the expression before the
    // function takes effect, so the rest of the line survives.
    EXPECT_EQ(line, "rest");
    EXPECT_EQ(Dialog.Calls, 0);
}

TEST(ExpandTemplate, LoadsExpandsAndReplacesTheList)
{
    TTempDir dir;
    // The three lines end in a carriage return and line feed, in a line feed alone and in nothing;
    // each must become one entry without its line end.
    WriteWholeFile(dir.File("t.tml"), "Hello |Name|!\r\n|IF(Blank){'x'}ELSE{'y'}|\n|Font_Name|");
    TStringList lines;
    lines.Add("old line");
    ExpandTemplate(lines, dir.File("t.tml"), CaseData(), "", '|');
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines[0], "Hello World!");
    EXPECT_EQ(lines[1], "y");
    EXPECT_EQ(lines[2], "Arial");
}

TEST(ExpandTemplate, MissingFileRaisesAndKeepsTheList)
{
    TTempDir dir;
    TStringList lines;
    lines.Add("kept");
    EXPECT_THROW(ExpandTemplate(lines, dir.File("none.tml"), CaseData(), "", '|'), EFOpenError);
    // The file is opened before the list is touched, so the old entry is still there.
    EXPECT_EQ(lines.Count(), 1);
}

TEST(ExpandTemplateFile, WritesTheTargetOverAnOldOne)
{
    TTempDir dir;
    WriteWholeFile(dir.File("t.tml"), "a |Name|\nb\n");
    // Longer than the new text, so that a target not cut to its new length would show.
    WriteWholeFile(dir.File("out.txt"), "a much longer old content that must go away");
    ExpandTemplateFile(dir.File("t.tml"), dir.File("out.txt"), CaseData(), "", '|');
    // The template has bare line feeds; the output has a carriage return and line feed after every
    // line.
    EXPECT_EQ(ReadWholeFile(dir.File("out.txt")), "a World\r\nb\r\n");
}

TEST(ExpandTemplateFile, FileErrorsPassToTheCaller)
{
    TTempDir dir;
    EXPECT_THROW(ExpandTemplateFile(dir.File("none.tml"), dir.File("out"), CaseData(), "", '|'),
        EFOpenError);
    // The template has to exist now, so that the second error can come only from the target. The
    // two errors have different types, which tells a caller which file failed.
    WriteWholeFile(dir.File("t.tml"), "x");
    EXPECT_THROW(
        ExpandTemplateFile(dir.File("t.tml"), dir.File("no/such/out"), CaseData(), "", '|'),
        EFCreateError);
}

TEST(ExpandLines, ExpandsEveryLineInPlace)
{
    TStringList lines;
    lines.Add("|Name|");
    lines.Add("no expression");
    // A line without delimiters must keep its place and its text between the expanded ones.
    lines.Add("|'a'||'b'|");
    ExpandLines(CaseData(), '|', lines, "");
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines[0], "World");
    EXPECT_EQ(lines[1], "no expression");
    EXPECT_EQ(lines[2], "ab");
}

} // namespace
