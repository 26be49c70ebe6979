/*
 * Turns objects, lists and named option sections into bytes and back. A plain list goes out as a
 * count and one length-prefixed block per item, so an item is read from a memory stream of its own
 * and cannot run into the next. TMultiOptions replaces this with text: a [name] header, then the
 * section's lines, where EncodeValue keeps line breaks out of values and DecodeValue restores
 * them. Loading a list drops the items it held, so pointers to them are dead afterwards. The
 * remaining functions are the field, number and text helpers this rests on.
 */
#include "persist/unitDataStreaming.h"

#include "common/unitAnsi.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cwctype>
#include <random>

namespace {

// A block may run past the end of its stream by this much and is padded with zeros; a declared
// length beyond it cannot come from a cut-short file of ours and is refused, so that a hostile
// length never makes the reader allocate far beyond the data.
constexpr int64_t kMaxBlockPadding = 1 << 20;
// The largest length that fits the two length bytes of a string field.
constexpr size_t kMaxStrField = 65535;

// Sections are made on the catalogue's reading threads too, so the counter is atomic.
std::atomic<unsigned> GPlaceholderCounter { 0 };

// Joins a random number and a running counter: 123 and 7 give "1236-72". The counter wraps at 100,
// so the random part has to keep later names apart.
std::string MakePlaceholderName()
{
    const unsigned counter = (GPlaceholderCounter.fetch_add(1) + 1) % 100;
    // Placeholders only have to differ within a run; a cheap generator seeded once does that.
    thread_local std::minstd_rand random(static_cast<unsigned>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    const auto number = std::uniform_int_distribution<int>(0, 999998)(random);
    return std::to_string(number) + "6-" + std::to_string(counter) + "2";
}

// Answers -1 for anything that is no digit. The current escapes are written in upper case only,
// while the legacy form also accepts lower case.
int HexDigit(char C, bool UpperOnly)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (!UpperOnly && C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

// Decodes the older form, which is framed by a "%" at both ends. Inside, "%%" is a percent sign
// and "%" with two hexadecimal digits is a byte: "%a%%b%41%" gives "a%bA".
std::string DecodeLegacy(std::string_view S)
{
    const std::string_view inner = S.size() >= 2 ? S.substr(1, S.size() - 2) : std::string_view();
    std::string out;
    out.reserve(inner.size());
    for (size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c != '%') {
            out += c;
        } else if (i + 1 < inner.size() && inner[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (i + 2 < inner.size() && HexDigit(inner[i + 1], false) >= 0
            && HexDigit(inner[i + 2], false) >= 0) {
            out += static_cast<char>(HexDigit(inner[i + 1], false) * 16 + HexDigit(inner[i + 2], false));
            i += 2;
        } else {
            // A "%" that starts no escape is kept as it is.
            out += '%';
        }
    }
    static const std::string kNullMarker = std::string("=>\x01NULL\x01<=");
    // The marker stands for one zero byte. The replacement is built with an explicit length,
    // because a literal "\0" would convert to an empty view.
    return ReplaceAll(out, kNullMarker, std::string(1, '\0'));
}

// Covers Latin-1 and Cyrillic by fixed distances, so these letters fold the same in every locale:
// U+0410 to U+042F move by 0x20, U+0400 to U+040F by 0x50. 0xD7 is the multiplication sign and has
// no lower case. Other characters depend on towlower and the current locale.
wchar_t WideLower(wchar_t C)
{
    if ((C >= L'A' && C <= L'Z') || (C >= 0xC0 && C <= 0xDE && C != 0xD7) || (C >= 0x410 && C <= 0x42F))
        return static_cast<wchar_t>(C + 0x20);
    if (C >= 0x400 && C <= 0x40F)
        return static_cast<wchar_t>(C + 0x50);
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(C)));
}

} // namespace

void TPersistObj::LoadFromFile(const std::string& FileName)
{
    TFileStream file(FileName, TFileStream::fmOpenRead);
    LoadFromStream(file);
}

// Destroys the item, so pointers to it dangle and later items move down by one. The index is not
// checked.
void TPersistObjList::Delete(int i)
{
    FItems.erase(FItems.begin() + i);
}

void TPersistObjList::Append(std::unique_ptr<TPersistObj> Item)
{
    FItems.push_back(std::move(Item));
}

// Hands ownership to the caller. The item is moved out first; erasing alone would destroy it.
std::unique_ptr<TPersistObj> TPersistObjList::Extract(int i)
{
    auto item = std::move(FItems[static_cast<size_t>(i)]);
    FItems.erase(FItems.begin() + i);
    return item;
}

// Copies by saving and loading, so both lists must use the same stream form. The position goes
// back to 0 because writing leaves it at the end.
void TPersistObjList::Assign(TPersistObjList& Source)
{
    if (&Source == this)
        return;
    TMemoryStream memory;
    Source.SaveToStream(memory);
    memory.SetPosition(0);
    LoadFromStream(memory);
}

void TPersistObjList::SaveToStream(TStream& Stream)
{
    WriteIntField(Stream, Count());
    for (auto& item : FItems)
        WriteObject(Stream, *item);
}

void TPersistObjList::LoadFromStream(TStream& Stream)
{
    const int32_t count = ReadIntField(Stream);
    // Every item needs at least its 4-byte block length, so a larger count cannot be real.
    if (count < 0 || count > (Stream.Size() - Stream.Position()) / 4)
        throw EReadError("Item count beyond the end of the data");
    // Replaces the present items with fresh ones from CreateItem, so an object of the right type
    // is there for each block to load into.
    SetItemCount(count);
    for (int i = 0; i < count; ++i)
        ReadObject(Stream, *Items(i));
}

// The list keeps ownership. The pointer survives growth of the list, since only the owning
// pointers move, and ends with Delete or Clear.
TPersistObj* TPersistObjList::AddNew()
{
    FItems.push_back(CreateItem());
    return FItems.back().get();
}

void TPersistObjList::SetItemCount(int Count)
{
    Clear();
    // The clamp matters: a negative count cast to size_t would ask for an enormous reserve.
    FItems.reserve(static_cast<size_t>(std::max(Count, 0)));
    for (int i = 0; i < Count; ++i)
        AddNew();
}

void TPersistObjList::SaveToFile(const std::string& FileName)
{
    TFileStream file(FileName, TFileStream::fmCreate);
    SaveToStream(file);
}

TOptionsList::TOptionsList()
    : Name(MakePlaceholderName())
{
}

TOptionsList::TOptionsList(std::string SectionName)
    : Name(std::move(SectionName))
{
}

void TOptionsList::Assign(const TStringList& Source)
{
    TStringList::Assign(Source);
    // Only another options list brings a name and an index; from a plain string list just the
    // lines are taken.
    if (const auto* options = dynamic_cast<const TOptionsList*>(&Source)) {
        Index = options->Index;
        Name = options->Name;
    }
}

// The first match wins, so a later line with the same key stays hidden. Lines without "=" are
// passed over.
int TOptionsList::IndexOfName(std::string_view Key) const
{
    for (size_t i = 0; i < FLines.size(); ++i) {
        const std::string& line = FLines[i];
        const size_t eq = line.find('=');
        if (eq != std::string::npos && AnsiSameText(std::string_view(line).substr(0, eq), Key))
            return static_cast<int>(i);
    }
    return -1;
}

// An absent key and an empty value both answer an empty string.
std::string TOptionsList::GetValue(std::string_view Key) const
{
    const int i = IndexOfName(Key);
    if (i < 0)
        return std::string();
    const std::string& line = Strings(i);
    // Cut at the first "=", so a value may contain more of them: "a=b=c" gives "b=c" for key "a".
    return DecodeValue(std::string_view(line).substr(line.find('=') + 1));
}

// Stores Key=Value with only the value encoded: "Title" and "50%" become "Title=50%25". The key is
// written as given, so it must not hold "=" or a line break. An empty value removes the entry.
void TOptionsList::SetValue(std::string_view Key, std::string_view Value)
{
    const std::string encoded = EncodeValue(Value);
    const int i = IndexOfName(Key);
    if (encoded.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    std::string line;
    line.reserve(Key.size() + 1 + encoded.size());
    line.append(Key).append("=").append(encoded);
    if (i >= 0)
        SetStrings(i, std::move(line));
    else
        Add(std::move(line));
}

// Only the exact text "TRUE" counts; a missing key or other spelling is false.
bool TOptionsList::GetBool(std::string_view Key) const
{
    return GetValue(Key) == "TRUE";
}

void TOptionsList::SetBool(std::string_view Key, bool Value)
{
    SetValue(Key, Value ? "TRUE" : "FALSE");
}

// A missing value is -1, but text that is no number raises EConvertError. The overload with
// Default raises nothing for such text.
int TOptionsList::GetInt(std::string_view Key) const
{
    const std::string value = GetValue(Key);
    if (value.empty())
        return -1;
    int number = 0;
    if (!TryStrToInt(value, number))
        throw EConvertError("'" + value + "' is not a valid integer value");
    return number;
}

int TOptionsList::GetInt(std::string_view Key, int Default) const
{
    int number = 0;
    return TryStrToInt(GetValue(Key), number) ? number : Default;
}

// Takes an optional sign and decimal digits, nothing else, so spaces and an empty text fail. Value
// is changed only on success.
bool TryStrToInt(std::string_view Text, int& Value)
{
    size_t i = 0;
    bool negative = false;
    if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) {
        negative = Text[0] == '-';
        i = 1;
    }
    if (i >= Text.size())
        return false;
    int64_t number = 0;
    for (; i < Text.size(); ++i) {
        if (Text[i] < '0' || Text[i] > '9')
            return false;
        number = number * 10 + (Text[i] - '0');
        // One more than INT32_MAX is let through here for the sake of -2147483648; the check after
        // the sign is applied refuses it as a positive number. Testing after each digit also keeps
        // the 64-bit sum from overflowing.
        if (number > 2147483648LL)
            return false;
    }
    number = negative ? -number : number;
    if (number > INT32_MAX)
        return false;
    Value = static_cast<int>(number);
    return true;
}

void TOptionsList::SetInt(std::string_view Key, int Value)
{
    SetValue(Key, std::to_string(Value));
}

// Serves keyed and unkeyed lines: "12=40" and "40" both give "40". A keyed line is looked up again
// by its key, so for a repeated key the first line's value is answered.
std::string TOptionsList::GetValueAt(int i) const
{
    const std::string& line = Strings(i);
    const size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0)
        return GetValue(std::string_view(line).substr(0, eq));
    return DecodeValue(line);
}

TOptionsList* TMultiOptions::GetSection(int i)
{
    auto* section = static_cast<TOptionsList*>(Items(i));
    // Refreshed on each access, because deleting a section shifts the ones after it.
    section->Index = i;
    return section;
}

// Section names are compared exactly, unlike keys within a section. Answers nullptr and creates
// nothing when the name is missing.
TOptionsList* TMultiOptions::FindSection(std::string_view Name) const
{
    for (const auto& item : FItems) {
        auto* section = static_cast<TOptionsList*>(item.get());
        if (section->Name == Name)
            return section;
    }
    return nullptr;
}

// Finds or creates, so it does not answer nullptr. The list owns the section, and the pointer
// lasts until that section is deleted or the list is cleared.
TOptionsList* TMultiOptions::Section(std::string_view Name)
{
    TOptionsList* section = FindSection(Name);
    if (!section) {
        // Made with its name: a section read from a file would otherwise get a placeholder name
        // first, which costs more than the rest of a short section.
        auto named = std::make_unique<TOptionsList>(std::string(Name));
        section = named.get();
        Append(std::move(named));
        section->Owner = this;
    }
    return section;
}

TOptionsList* TMultiOptions::AddSection()
{
    auto* section = static_cast<TOptionsList*>(AddNew());
    section->Owner = this;
    return section;
}

std::unique_ptr<TPersistObj> TMultiOptions::CreateItem()
{
    // The casts from TPersistObj to TOptionsList in this class rely on the list holding this type
    // only.
    return std::make_unique<TOptionsList>();
}

std::string TMultiOptions::SaveToText() const
{
    size_t total = 0;
    for (const auto& item : FItems) {
        const auto* section = static_cast<const TOptionsList*>(item.get());
        // Six bytes cover the brackets and two line ends: section "A" with the line "x=1" needs 1
        // + 6 + 3 + 2 = 12.
        total += section->Name.size() + 6;
        for (const auto& line : section->Lines())
            total += line.size() + 2;
    }
    std::string text;
    text.reserve(total);
    for (const auto& item : FItems) {
        const auto* section = static_cast<const TOptionsList*>(item.get());
        text.append("[").append(section->Name).append("]\r\n");
        // Lines go out as they are held. One that contains a line break, or looks like "[name]",
        // would be read back as something else.
        for (const auto& line : section->Lines())
            text.append(line).append("\r\n");
        text.append("\r\n");
    }
    return text;
}

void TMultiOptions::SaveToStream(TStream& Stream)
{
    Stream.WriteString(SaveToText());
}

void TMultiOptions::LoadFromText(std::string_view Text)
{
    Clear();
    // The text ends at the first zero byte, so zero padding from ReadBlock does not turn into
    // lines.
    const size_t nul = Text.find('\0');
    if (nul != std::string_view::npos)
        Text = Text.substr(0, nul);
    // The lines as views, split as SplitLines splits them, without copying the text yet.
    std::vector<std::string_view> lines;
    lines.reserve(static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n')) + 1);
    const size_t n = Text.size();
    const char* data = Text.data();
    for (size_t start = 0; start < n;) {
        size_t end = start;
        // Bytes above CR cannot end a line; only the few below it need the exact test.
        while (end < n && (static_cast<unsigned char>(data[end]) > '\r' || (data[end] != '\r' && data[end] != '\n')))
            ++end;
        lines.push_back(Text.substr(start, end - start));
        // CR LF is one line end; a CR or LF alone is one as well.
        if (end < n && Text[end] == '\r' && end + 1 < n && Text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    const auto isHeader = [](std::string_view line) {
        return line.size() >= 2 && line.front() == '[' && line.back() == ']';
    };
    TOptionsList* current = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty())
            continue;
        if (isHeader(line)) {
            current = Section(line.substr(1, line.size() - 2));
            // A header that occurs twice leads to the same section, which is emptied here, so the
            // last occurrence supplies the lines.
            current->Clear();
            // Sized once for the lines up to the next header, so a long index section grows once.
            size_t count = 0;
            for (size_t k = i + 1; k < lines.size() && !isHeader(lines[k]); ++k)
                count += lines[k].empty() ? 0 : 1;
            current->Lines().reserve(count);
        } else if (current) {
            // Lines ahead of the first header have no section and are dropped.
            current->Lines().emplace_back(line);
        }
    }
}

// Takes everything to the end of the stream, so the sections must be the last thing in it.
void TMultiOptions::LoadFromStream(TStream& Stream)
{
    LoadFromText(Stream.ReadRest());
}

// A two-byte length of 4, then the value, both lowest byte first: 300 is written as 04 00 2C 01 00
// 00 in hexadecimal.
void WriteIntField(TStream& Stream, int32_t N)
{
    const uint8_t bytes[6] = { 4, 0, static_cast<uint8_t>(N), static_cast<uint8_t>(N >> 8),
        static_cast<uint8_t>(N >> 16), static_cast<uint8_t>(static_cast<uint32_t>(N) >> 24) };
    Stream.WriteBuffer(bytes, sizeof bytes);
}

int32_t ReadIntField(TStream& Stream)
{
    uint8_t length[2];
    Stream.ReadBuffer(length, 2);
    const int n = length[0] | (length[1] << 8);
    uint8_t value[4] = { 0, 0, 0, 0 };
    // Shorter fields leave the upper bytes zero, so two bytes FF FF read as 65535. Of longer ones
    // the first four bytes count and the rest is skipped, which keeps the stream at the next
    // field.
    Stream.ReadBuffer(value, std::min(n, 4));
    if (n > 4)
        Stream.Seek(n - 4, TSeekOrigin::soCurrent);
    return static_cast<int32_t>(static_cast<uint32_t>(value[0]) | (static_cast<uint32_t>(value[1]) << 8)
        | (static_cast<uint32_t>(value[2]) << 16) | (static_cast<uint32_t>(value[3]) << 24));
}

// Text beyond 65535 bytes is cut off without an error.
void WriteStrField(TStream& Stream, std::string_view S)
{
    const size_t n = std::min(S.size(), kMaxStrField);
    const uint8_t length[2] = { static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8) };
    Stream.WriteBuffer(length, 2);
    Stream.WriteBuffer(S.data(), static_cast<int64_t>(n));
}

std::string ReadStrField(TStream& Stream)
{
    uint8_t length[2];
    Stream.ReadBuffer(length, 2);
    const size_t n = length[0] | (length[1] << 8);
    std::string s(n, '\0');
    Stream.ReadBuffer(s.data(), static_cast<int64_t>(n));
    return s;
}

void WriteBlock(TStream& Stream, TMemoryStream& Memory)
{
    const int64_t size = Memory.Size();
    // The length is read back as a signed 32-bit number, so a larger one would turn negative.
    if (size > INT32_MAX)
        throw EWriteError("Block too large");
    const auto length = static_cast<uint32_t>(size);
    const uint8_t bytes[4] = { static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
        static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24) };
    Stream.WriteBuffer(bytes, 4);
    Stream.WriteBuffer(Memory.Memory(), size);
    // Emptied so the caller can fill the same stream for its next block.
    Memory.Clear();
}

void ReadBlock(TStream& Stream, TMemoryStream& Memory)
{
    Memory.Clear();
    uint8_t bytes[4];
    Stream.ReadBuffer(bytes, 4);
    const auto length = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
        | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
    // A zero or negative length is an empty block, and Memory stays cleared.
    if (length <= 0)
        return;
    const int64_t left = std::max<int64_t>(0, Stream.Size() - Stream.Position());
    if (length > left + kMaxBlockPadding)
        throw EReadError("Block length beyond the end of the data");
    std::string& data = Memory.Data();
    // Filled with zeros first, since Read may deliver fewer bytes than asked: a length of 100 with
    // 60 bytes left gives those 60 and 40 zeros.
    data.assign(static_cast<size_t>(length), '\0');
    Stream.Read(data.data(), length);
    Memory.SetPosition(0);
}

// Saved to memory first because the length stands before the data and is not known until the
// object is written.
void WriteObject(TStream& Stream, TPersistObj& Obj)
{
    TMemoryStream memory;
    Obj.SaveToStream(memory);
    WriteBlock(Stream, memory);
}

// The object sees only its own block. However much of it the object reads, Stream already stands
// at the next block.
void ReadObject(TStream& Stream, TPersistObj& Obj)
{
    TMemoryStream memory;
    ReadBlock(Stream, memory);
    Obj.LoadFromStream(memory);
}

// Bytes 0x20 to 0x7F except "%" pass unchanged; the others become "%" and two upper-case digits,
// so "a%" and a line feed give "a%25%0A". The buffer is sized for the worst case of three bytes
// each and trimmed at the end.
std::string EncodeValue(std::string_view S)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(S.size() * 3);
    for (const char c : S) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7F && c != '%') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    out.shrink_to_fit();
    return out;
}

std::string DecodeValue(std::string_view S)
{
    // EncodeValue puts two digits after each "%", so its output cannot end in "%". A "%" at both
    // ends therefore marks the legacy form.
    if (!S.empty() && S.front() == '%' && S.back() == '%')
        return DecodeLegacy(S);
    std::string out;
    out.reserve(S.size());
    size_t i = 0;
    while (i < S.size()) {
        // Plain text between escapes is copied in one piece.
        const size_t percent = S.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(S.substr(i));
            break;
        }
        out.append(S.substr(i, percent - i));
        i = percent;
        const int high = i + 1 < S.size() ? HexDigit(S[i + 1], true) : -1;
        const int low = i + 2 < S.size() ? HexDigit(S[i + 2], true) : -1;
        if (high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 3;
        } else if (high >= 0) {
            out += '%';
            out += S[i + 1];
            i += 2;
        } else {
            out += '%';
            i += 1;
        }
    }
    return out;
}

// Replaces from left to right and does not search inserted text again: "aaa" with "aa" replaced by
// "b" gives "ba".
std::string ReplaceAll(std::string_view S, std::string_view Old, std::string_view New)
{
    // An empty Old would match at every position without moving on, and the loop would not end.
    if (Old.empty())
        return std::string(S);
    std::string out;
    out.reserve(S.size());
    size_t from = 0;
    for (;;) {
        const size_t at = S.find(Old, from);
        if (at == std::string_view::npos)
            break;
        out.append(S.substr(from, at - from)).append(New);
        from = at + Old.size();
    }
    out.append(S.substr(from));
    return out;
}

// Positions count from 1 and 0 means not found: searching "b" in "abcb" from 3 gives 4. A Start
// below 1 is taken as 1.
int PosFrom(std::string_view Sub, std::string_view S, int Start, bool CaseSensitive)
{
    if (Sub.empty() || Start > static_cast<int>(S.size()))
        return 0;
    const size_t from = static_cast<size_t>(std::max(Start, 1) - 1);
    size_t at;
    if (CaseSensitive) {
        at = S.find(Sub, from);
    } else {
        // The position found in the lower-cased copy is answered for S itself, which relies on
        // lower-casing keeping the length.
        const std::string lowS = AnsiLowerCase(S);
        at = lowS.find(AnsiLowerCase(Sub), from);
    }
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// Decodes sequences of up to three bytes. At the first byte that does not fit, longer sequences
// included, the whole text is taken as ANSI instead, so the result does not mix the two readings.
// C3 A9 gives U+00E9.
std::wstring Utf8ToWideOrAnsi(std::string_view S)
{
    std::wstring out;
    out.reserve(S.size());
    size_t i = 0;
    while (i < S.size()) {
        const auto b = static_cast<unsigned char>(S[i]);
        int extra;
        wchar_t c;
        if (b < 0x80) {
            extra = 0;
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
        } else {
            return AnsiToWide(S, AnsiCodePage());
        }
        // A sequence cut off by the end of the text counts as not being UTF-8.
        if (i + static_cast<size_t>(extra) >= S.size() && extra > 0)
            return AnsiToWide(S, AnsiCodePage());
        for (int k = 1; k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(S[i + static_cast<size_t>(k)]);
            if ((cont & 0xC0) != 0x80)
                return AnsiToWide(S, AnsiCodePage());
            c = static_cast<wchar_t>((c << 6) | (cont & 0x3F));
        }
        out += c;
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Compares at most N characters without regard to case: "Abc" and "abD" are equal for N = 2, and
// for N = 3 the result is -1. If one text ends first, it sorts first; N of 0 or less makes both
// equal.
int WideCompareTextN(std::wstring_view S1, std::wstring_view S2, int N)
{
    const size_t n = static_cast<size_t>(std::max(N, 0));
    const std::wstring_view a = S1.substr(0, std::min(n, S1.size()));
    const std::wstring_view b = S2.substr(0, std::min(n, S2.size()));
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const wchar_t x = WideLower(a[i]);
        const wchar_t y = WideLower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}
