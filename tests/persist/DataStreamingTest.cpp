/*
 * Pins down the stored forms of options and objects: escaped values, option lists, sectioned
 * options, and length-prefixed fields, blocks and lists. Many tests compare exact stored bytes
 * besides the round trip, so a change made alike in writer and reader still fails. A memory stream
 * has to be set back to position 0 between writing and reading. The ANSI code page is shared
 * state, and the tests that switch it to cp1251 set cp1252 again at their end.
 */
#include "persist/unitDataStreaming.h"

#include "TestSupport.h"
#include "common/unitAnsi.h"

#include <gtest/gtest.h>

namespace {

// Escaping of option values: every byte outside 0x20..0x7F and "%" is written as %XX.
struct TEscapeCase {
    const char* name;
    std::string value;
    std::string stored;
};

// A value with a NUL inside needs its length spelled out, 5 for x, NUL, y, CR and LF, because the
// string would otherwise end at the NUL.
const TEscapeCase kEscapeCases[] = {
    { "percent and Cyrillic", "100% \xA8\xEB\xEA\xE0", "100%25 %A8%EB%EA%E0" },
    { "tab", "\t", "%09" },
    { "equals sign is plain", "a=b", "a=b" },
    { "NUL and CR LF", std::string("x\0y\r\n", 5), "x%00y%0D%0A" },
    { "DEL stays plain, 0xFF does not", "\x7F\xFF", "\x7F%FF" },
};

TEST(TOptionsList, StoresValuesEscapedAndReadsThemBack)
{
    for (const auto& c : kEscapeCases) {
        SCOPED_TRACE(c.name);
        TOptionsList list;
        list.SetValue("Key", c.value);
        // Strings gives the line as stored, still escaped, while GetValue decodes it. The
        // lower-case key in the next lookup must find the same line.
        EXPECT_EQ(list.Strings(0), "Key=" + c.stored);
        EXPECT_EQ(list.GetValue("key"), c.value);
        EXPECT_EQ(EncodeValue(c.value), c.stored);
    }
}

// Both stored forms of a value: the current one, and the legacy one between two "%".
struct TDecodeCase {
    const char* name;
    std::string stored;
    std::string value;
};

// A percent at both ends marks the legacy form: "%x%41y%" loses its outer pair, and "x%41y"
// decodes to "xAy". "%41%4" has none at its end, so it is read as current and its cut-off "%4"
// stays as text. Lower-case digits count as an escape only between legacy delimiters.
const TDecodeCase kDecodeCases[] = {
    { "escape cut short at the end", "%41%4", "A%4" },
    { "second digit not hexadecimal", "%4G", "%4G" },
    { "lower-case digits are no escape", "%e0", "%e0" },
    { "lone percent at the end", "ab%", "ab%" },
    { "percent then a non-digit", "%zz", "%zz" },
    { "legacy doubled percent", "%abc%%%", "abc%" },
    { "legacy escape", "%x%41y%", "xAy" },
    { "legacy lower-case escape", "%%e0%", "\xE0" },
    { "legacy empty", "%", "" },
    { "legacy empty between delimiters", "%%", "" },
    { "legacy NUL marker", std::string("%a=>\x01NULL\x01<=b%"), std::string("a\0b", 3) },
    { "plain text", "Font Size", "Font Size" },
};

TEST(DecodeValue, ReadsCurrentAndLegacyForms)
{
    for (const auto& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeValue(c.stored), c.value);
    }
}

TEST(EncodeValue, EveryByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string stored = EncodeValue(all);
    // An encoded value must not end in a percent, or DecodeValue could take it for the legacy
    // form. A percent as the last byte is stored as "%25", which ends in a digit.
    EXPECT_NE(stored.back(), '%');
    for (char c : stored)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    EXPECT_EQ(DecodeValue(stored), all);
}

TEST(TOptionsList, EmptyValueRemovesTheKey)
{
    TOptionsList list;
    list.SetValue("Font Size", "22");
    list.SetBool("Show Frame", true);
    // The differently cased key must remove the existing line and not add a second one.
    list.SetValue("font size", "");
    list.SetValue("Show Frame", "");
    EXPECT_EQ(list.Count(), 0);
    // Without a default argument, GetInt answers -1 for a missing key.
    EXPECT_EQ(list.GetInt("Font Size"), -1);
    EXPECT_FALSE(list.GetBool("Show Frame"));
}

TEST(TOptionsList, KeysIgnoreCaseIncludingCyrillic)
{
    // Case folding of bytes above 0x7F depends on the code page: in cp1251, 0xCA and 0xEA are the
    // two cases of one letter.
    SetAnsiCodePage(TCodePage::cp1251);
    TOptionsList list;
    list.Add("Font Size=22");
    list.Add("\xCA\xEB\xFE\xF7=1"); // "Ключ"
    EXPECT_EQ(list.GetValue("font size"), "22");
    EXPECT_EQ(list.GetValue("\xEA\xEB\xDE\xD7"), "1"); // "клЮЧ"
    list.SetValue("FONT SIZE", "24");
    EXPECT_EQ(list.Count(), 2);
    // The replaced line keeps its position but takes the spelling of the key from the latest
    // SetValue.
    EXPECT_EQ(list.Strings(0), "FONT SIZE=24");
    SetAnsiCodePage(TCodePage::cp1252);
}

TEST(TOptionsList, FirstOfDuplicateKeysWins)
{
    TOptionsList list;
    list.Add("K=first");
    list.Add("k=second");
    list.Add("plain line %41");
    EXPECT_EQ(list.GetValue("K"), "first");
    EXPECT_EQ(list.GetValueAt(1), "first");
    EXPECT_EQ(list.GetValueAt(2), "plain line A");
    // Removal takes out just the first match, which lets the duplicate behind it show.
    list.SetValue("K", "");
    EXPECT_EQ(list.GetValue("K"), "second");
}

// Nothing but the exact word TRUE reads as true; other spellings, numbers and missing keys read as
// false without raising.
TEST(TOptionsList, BooleansAreUpperCaseWords)
{
    TOptionsList list;
    list.Add("A=TRUE");
    list.Add("B=true");
    list.Add("C=1");
    EXPECT_TRUE(list.GetBool("A"));
    EXPECT_FALSE(list.GetBool("B"));
    EXPECT_FALSE(list.GetBool("C"));
    EXPECT_FALSE(list.GetBool("missing"));
    list.SetBool("D", false);
    EXPECT_EQ(list.Strings(3), "D=FALSE");
}

TEST(TOptionsList, IntegersAreSigned32BitDecimal)
{
    TOptionsList list;
    // Written as a subtraction because 2147483648 does not fit in an int before the minus sign is
    // applied.
    list.SetInt("N", -2147483647 - 1);
    EXPECT_EQ(list.GetInt("N"), -2147483647 - 1);
    list.SetInt("N", 2147483647);
    EXPECT_EQ(list.GetInt("N"), 2147483647);
    // Each text fails in its own way: a trailing letter, one above the maximum, a sign without
    // digits, a fraction, a leading blank. GetInt raises without a default and returns the default
    // when one is given.
    for (const char* bad : { "12a", "2147483648", "-", "4.5", " 1" }) {
        SCOPED_TRACE(bad);
        list.SetValue("N", bad);
        EXPECT_THROW(list.GetInt("N"), EConvertError);
        EXPECT_EQ(list.GetInt("N", 22), 22);
    }
    EXPECT_EQ(list.GetInt("missing", 22), 22);
    list.SetInt("N", -5);
    // A stored negative number must win over the default and not pass for a missing value.
    EXPECT_EQ(list.GetInt("N", 22), -5);
}

TEST(TOptionsList, FlatFileSplitsAtAnyLineEndAndWritesCrLf)
{
    TTempDir dir;
    static const char kText[] = "a=1\rb=2\nc=3\r\n\r\nd=4\0e=5";
    // The length drops the closing NUL of the literal but keeps the one in the middle, which the
    // load has to meet.
    WriteWholeFile(dir.File("a.dat"), std::string(kText, sizeof kText - 1));
    TOptionsList list;
    list.Add("old=line");
    list.LoadFromFile(dir.File("a.dat"));
    // The five lines are a=1, b=2, c=3, an empty one and d=4. CR LF counts as one line end, the
    // second pair makes the empty line, and reading stops at the NUL, so e=5 is lost. The line
    // added before the load is gone as well.
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Strings(3), "");
    EXPECT_EQ(list.Strings(4), "d=4");
    list.SaveToFile(dir.File("b.dat"));
    EXPECT_EQ(ReadWholeFile(dir.File("b.dat")), "a=1\r\nb=2\r\nc=3\r\n\r\nd=4\r\n");
}

TEST(TOptionsList, LoadingAMissingFileRaisesAndKeepsTheLines)
{
    TTempDir dir;
    TOptionsList list;
    list.Add("a=1");
    EXPECT_THROW(list.LoadFromFile(dir.File("missing.dat")), EFOpenError);
    // The lines may be cleared only after the file has been opened, or a failed load would empty
    // the list.
    EXPECT_EQ(list.Count(), 1);
}

TEST(TOptionsList, NewListsGetPlaceholderNames)
{
    TOptionsList a, b;
    EXPECT_FALSE(a.Name.empty());
    EXPECT_NE(a.Name, b.Name);
    TOptionsList copy;
    a.Index = 7;
    copy.Assign(a);
    EXPECT_EQ(copy.Name, a.Name);
    EXPECT_EQ(copy.Index, 7);
}

TEST(TMultiOptions, SectionNamesAreExact)
{
    TMultiOptions options;
    options.Section("General Info")->SetValue("Title", "T");
    // Unlike option keys, section names are matched with their case. FindSection answers null
    // where Section would create a new one.
    EXPECT_EQ(options.FindSection("general info"), nullptr);
    EXPECT_EQ(options.Section("General Info")->GetValue("Title"), "T");
    EXPECT_EQ(options.Count(), 1);
    EXPECT_EQ(options.Section("General Info")->Owner, &options);
}

TEST(TMultiOptions, RepeatedHeaderRestartsTheEarlierSection)
{
    TMultiOptions options;
    // The line before the first header belongs to no section and is dropped. The second [A]
    // discards x=1 and collects z=3 in the place A already had, so B keeps index 1.
    options.LoadFromText("w=0\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n[A]\r\nz=3\r\n");
    ASSERT_EQ(options.Count(), 2);
    EXPECT_EQ(options.GetSection(0)->Name, "A");
    EXPECT_EQ(options.GetSection(0)->Text(), "z=3\r\n");
    EXPECT_EQ(options.GetSection(1)->Name, "B");
    EXPECT_EQ(options.GetSection(1)->Index, 1);
    EXPECT_EQ(options.GetSection(1)->Text(), "y=2\r\n");
}

TEST(TMultiOptions, TextFormRoundTripsEmptyAndOddSections)
{
    TMultiOptions options;
    options.Section("Empty");
    options.Section("");
    options.Section(" Spaced ")->Add(" k = v ");
    const std::string text = options.SaveToText();
    // The blank line after each section is a separator and not part of its list, so "Empty" loads
    // back with no lines. Blanks around names, keys and values are kept as they are.
    EXPECT_EQ(text, "[Empty]\r\n\r\n[]\r\n\r\n[ Spaced ]\r\n k = v \r\n\r\n");
    TMultiOptions loaded;
    loaded.LoadFromText(text);
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.GetSection(0)->Count(), 0);
    EXPECT_EQ(loaded.GetSection(1)->Name, "");
    EXPECT_EQ(loaded.GetSection(2)->Strings(0), " k = v ");
    EXPECT_EQ(loaded.SaveToText(), text);
}

TEST(TMultiOptions, AssignCopiesThroughTheTextForm)
{
    TMultiOptions source;
    source.Section("S")->SetValue("Key", "\xE0\xE1");
    TMultiOptions copy;
    copy.Section("Old");
    copy.Assign(source);
    // The section "Old" must be gone: Assign replaces the sections and does not merge them.
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.FindSection("S")->GetValue("Key"), "\xE0\xE1");
}

TEST(TMultiOptions, FileRoundTrip)
{
    TTempDir dir;
    TMultiOptions options;
    options.Section("Russian")->SetValue("Bad header.", "\xCF\xEB\xEE\xF5\xEE\xE9");
    options.SaveToFile(dir.File("m.dat"));
    TMultiOptions loaded;
    loaded.LoadFromFile(dir.File("m.dat"));
    EXPECT_EQ(loaded.FindSection("Russian")->GetValue("bad header."), "\xCF\xEB\xEE\xF5\xEE\xE9");
    EXPECT_THROW(loaded.LoadFromFile(dir.File("none.dat")), EFOpenError);
}

// A list item that stores one string field, for the binary list form.
class TNamed : public TPersistObj {
public:
    std::string Text;
    void SaveToStream(TStream& Stream) override { WriteStrField(Stream, Text); }
    void LoadFromStream(TStream& Stream) override { Text = ReadStrField(Stream); }
};

// CreateItem makes nothing but TNamed objects, which is what makes the cast in Item valid.
class TNamedList : public TPersistObjList {
public:
    std::unique_ptr<TPersistObj> CreateItem() override { return std::make_unique<TNamed>(); }
    TNamed* Item(int i) { return static_cast<TNamed*>(Items(i)); }
};

TEST(TPersistObjList, EmptyListIsSixBytes)
{
    TNamedList list;
    TMemoryStream stream;
    list.SaveToStream(stream);
    // The 2-byte field length 4, then a 4-byte count of zero. The explicit size keeps the NUL
    // bytes in the expected string.
    EXPECT_EQ(stream.Data(), std::string("\x04\x00\x00\x00\x00\x00", 6));
}

TEST(TPersistObjList, ListFormRoundTripsAndItemsStayInTheirBlocks)
{
    TNamedList list;
    static_cast<TNamed*>(list.AddNew())->Text = "one";
    static_cast<TNamed*>(list.AddNew())->Text = "";
    static_cast<TNamed*>(list.AddNew())->Text = "three";
    TMemoryStream stream;
    list.SaveToStream(stream);
    // count field, then per item: Int32 block length and a string field.
    EXPECT_EQ(stream.Size(), 6 + (4 + 2 + 3) + (4 + 2) + (4 + 2 + 5));
    // The sizes add up to 6 + 9 + 6 + 11 = 32 bytes; an empty string still costs its block length
    // and its field length.
    stream.SetPosition(0);
    TNamedList loaded;
    loaded.LoadFromStream(stream);
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.Item(0)->Text, "one");
    EXPECT_EQ(loaded.Item(1)->Text, "");
    EXPECT_EQ(loaded.Item(2)->Text, "three");
}

TEST(ReadBlock, CutShortBlockIsPaddedWithZeros)
{
    TMemoryStream stream;
    // The literal is split so that "abc" is not read as more digits of the last hex escape. The
    // block claims 10 bytes, but 3 follow.
    stream.WriteString(std::string("\x0A\x00\x00\x00" "abc", 7));
    stream.SetPosition(0);
    TMemoryStream block;
    ReadBlock(stream, block);
    EXPECT_EQ(block.Data(), std::string("abc\0\0\0\0\0\0\0", 10));
    // The block comes back rewound, so the caller can read it at once.
    EXPECT_EQ(block.Position(), 0);
}

TEST(ReadBlock, HostileLengthsAreRefusedWithoutAllocating)
{
    // The lengths are 0x7FFFFFFF with 3 bytes behind it and 0x40000000 with none. A small
    // shortfall is padded, but claims of this size must raise.
    for (const std::string& bytes : { std::string("\xFF\xFF\xFF\x7F" "abc", 7), std::string("\x00\x00\x00\x40", 4) }) {
        TMemoryStream stream;
        stream.WriteString(bytes);
        stream.SetPosition(0);
        TMemoryStream block;
        EXPECT_THROW(ReadBlock(stream, block), EReadError);
    }
    TMemoryStream negative;
    // Read as a signed number this length is -1, which gives an empty block and no exception.
    negative.WriteString(std::string("\xFF\xFF\xFF\xFF", 4));
    negative.SetPosition(0);
    TMemoryStream block;
    ReadBlock(negative, block);
    EXPECT_EQ(block.Size(), 0);
}

TEST(TPersistObjList, HostileCountIsRefused)
{
    TMemoryStream stream;
    // Two billion items cannot fit in the 4 bytes that follow, so the count itself must be
    // refused.
    WriteIntField(stream, 2000000000);
    stream.WriteString("tiny");
    stream.SetPosition(0);
    TNamedList list;
    EXPECT_THROW(list.LoadFromStream(stream), EReadError);
    stream.SetPosition(0);
    // Overwrites the count in place. A negative count raises, whereas a negative block length is
    // taken as empty.
    WriteIntField(stream, -5);
    stream.SetPosition(0);
    EXPECT_THROW(list.LoadFromStream(stream), EReadError);
}

TEST(FieldHelpers, IntegerFieldsAreLittleEndianAndOddLengthsStayBounded)
{
    TMemoryStream stream;
    WriteIntField(stream, 0x12345678);
    EXPECT_EQ(stream.Data(), std::string("\x04\x00\x78\x56\x34\x12", 6));
    stream.Clear();
    // The first field is 6 bytes long: the value 1 comes from its first four, and AA BB must be
    // skipped so that the next field starts in the right place. The second has only 2 bytes, 05
    // 00, and reads as 5.
    stream.WriteString(std::string("\x06\x00\x01\x00\x00\x00\xAA\xBB\x02\x00\x05\x00", 12));
    stream.SetPosition(0);
    EXPECT_EQ(ReadIntField(stream), 1);
    EXPECT_EQ(ReadIntField(stream), 5);
}

TEST(FieldHelpers, LongStringsAreCutAtTheFieldLimit)
{
    TMemoryStream stream;
    // The field length is a 2-byte number with a maximum of 65535, so the last 4465 characters are
    // dropped.
    WriteStrField(stream, std::string(70000, 'x'));
    stream.SetPosition(0);
    EXPECT_EQ(ReadStrField(stream), std::string(65535, 'x'));
}

TEST(TextHelpers, ReplaceAllNeverRescansReplacedText)
{
    // The search goes on behind the inserted text: each "a" becomes "aa" once, giving six letters.
    // Rescanning would never end.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("a_b_c", "_", ""), "abc");
    EXPECT_EQ(ReplaceAll("AbAb", "ab", "x"), "AbAb");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(TextHelpers, PosFromIsOneBased)
{
    EXPECT_EQ(PosFrom("b", "abcb", 1, true), 2);
    // The start is one-based too and the result counts from the beginning of the text: from 3, the
    // "b" at 2 is passed over and the one at 4 is found. Zero means not found.
    EXPECT_EQ(PosFrom("b", "abcb", 3, true), 4);
    EXPECT_EQ(PosFrom("B", "abcb", 1, true), 0);
    EXPECT_EQ(PosFrom("B", "abcb", 1, false), 2);
    EXPECT_EQ(PosFrom("b", "abcb", 5, true), 0);
    EXPECT_EQ(PosFrom("", "abcb", 1, true), 0);
}

TEST(TextHelpers, Utf8ToWideOrAnsiFallsBackForTheWholeString)
{
    EXPECT_EQ(Utf8ToWideOrAnsi(""), L"");
    EXPECT_EQ(Utf8ToWideOrAnsi("\xD0\x81\xD0\xBB\xE2\x80\x94"), L"\x0401\x043B\x2014");
    SetAnsiCodePage(TCodePage::cp1251);
    // D0 81 alone is valid UTF-8, but the stray A8 is not, so all three bytes are read as cp1251,
    // one character each. The next case ends in a cut-off sequence and falls back in the same way.
    EXPECT_EQ(Utf8ToWideOrAnsi("\xD0\x81\xA8"), L"\x0420\x0403\x0401");
    EXPECT_EQ(Utf8ToWideOrAnsi("ok\xE2\x80"), L"ok\x0432\x0402");
    SetAnsiCodePage(TCodePage::cp1252);
}

TEST(TextHelpers, WideCompareTextNIgnoresCaseWithinN)
{
    // The "!" is the twelfth character and lies outside the 11 compared.
    EXPECT_EQ(WideCompareTextN(L"HELLO world", L"hello WORLD!", 11), 0);
    EXPECT_EQ(WideCompareTextN(L"abc", L"abd", 2), 0);
    EXPECT_EQ(WideCompareTextN(L"abc", L"abd", 3), -1);
    EXPECT_EQ(WideCompareTextN(L"\x0401\x041B\x041A\x0410", L"\x0451\x043B\x043A\x0430", 4), 0);
    // The first string ends within the three characters compared, so it sorts before the longer
    // one.
    EXPECT_EQ(WideCompareTextN(L"ab", L"abc", 3), -1);
}

} // namespace
