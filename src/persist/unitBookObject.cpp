/*
 * Holds one book as an 80-byte header, embedded objects and named text sections, and answers pages
 * and paragraphs from line numbers kept in those sections. Open and LoadFromStream read the three
 * parts in file order, gather the text of item 0 in a local list and swap it into Body last. Save
 * builds the new file in memory, because the header needs the info offset, which is known only
 * once the embedded objects are written. The page and paragraph queries look up index sections in
 * Info and cut line ranges out of Body; without an index they treat the body as one page or one
 * paragraph.
 */
#include "persist/unitBookObject.h"

#include "common/unitAnsi.h"
#include "common/unitSafeFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <unistd.h>
#include <unordered_map>

namespace {

// A new book gets its sections in this order, which is also the order they are saved in.
// FindSection compares names exactly, so the spelling here must match every lookup below.
constexpr const char* kSectionNames[]
    = { "General Info", "Current State", "License Text", "User Bookmarks", "Contents Names",
          "Contents Index", "Page First Line", "Page Last Line", "Paragraph First Line" };
constexpr const char* kEmbeddedObjects = "Embedded Objects";
// Byte 0 of the header holds this length and the signature characters follow in bytes 1 to 8.
constexpr int kSignatureLength = 8;
// The info offset takes bytes 12 to 15, lowest byte first.
constexpr int kInfoOffsetAt = 12;
// Inclusive upper bound, 0xFFFFE, so an identifier has at most five hexadecimal digits.
constexpr int kMaxIdentifierNumber = 1048574;

// Line i of an unkeyed index section ("Paragraph First Line") as an integer.
bool LineInt(const TOptionsList* Section, int64_t i, int64_t& Value)
{
    // On false Value keeps what it held; the callers then set their own fallback.
    if (!Section || i < 0 || i >= Section->Count())
        return false;
    return ParseInt(Section->GetValueAt(static_cast<int>(i)), Value);
}

// The number stored under a numeric key, as in "12=340" for key 12. A missing key reads as an
// empty string and so fails like a value that is no number.
bool KeyInt(const TOptionsList* Section, int Key, int64_t& Value)
{
    if (!Section)
        return false;
    const std::string text = Section->GetValue(std::to_string(Key));
    return !text.empty() && ParseInt(text, Value);
}

// A missing section and an empty one both count as "no index", which the callers treat differently
// from an index that lacks one entry.
bool HasEntries(const TOptionsList* Section) { return Section && Section->Count() > 0; }

// The first line of Page from "Page First Line"; a book without a page index starts at line 0.
bool PageFirstLine(const TBookInfo& Info, int Page, int64_t& Line)
{
    const TOptionsList* firsts = Info.FindSection("Page First Line");
    if (!HasEntries(firsts)) {
        Line = 0;
        return Page == 1;
    }
    return KeyInt(firsts, Page, Line);
}

// The first line of each key of a page index, found once so that walking all pages stays linear.
// Keys are decimal numbers, which compare the same with or without regard to case.
class TKeyIndex {
public:
    // The map holds views into the section's lines, so the section must outlive this object and
    // stay unchanged meanwhile.
    explicit TKeyIndex(const TOptionsList* Section)
    {
        if (!Section)
            return;
        for (const std::string& line : Section->Lines()) {
            // Lines without a key are skipped. emplace keeps the first of two equal keys, the same
            // one GetValue would find.
            const size_t eq = line.find('=');
            if (eq != std::string::npos && eq > 0)
                FValues.emplace(
                    std::string_view(line).substr(0, eq), std::string_view(line).substr(eq + 1));
        }
    }
    bool Find(int Key, int64_t& Value) const
    {
        const auto it = FValues.find(std::to_string(Key));
        // Values are decoded only when asked for, so building the index copies no text.
        return it != FValues.end() && ParseInt(DecodeValue(it->second), Value);
    }

private:
    std::unordered_map<std::string_view, std::string_view> FValues;
};

} // namespace

// Accepts just the range of int although Value is 64 bits wide, which leaves callers room to add
// or subtract one without overflow.
bool ParseInt(std::string_view Text, int64_t& Value)
{
    int number = 0;
    if (!TryStrToInt(Text, number))
        return false;
    Value = number;
    return true;
}

void StripTagsTo(std::string_view Text, std::string& Out)
{
    // Out is emptied before Text is read, so Text must not be a view of Out.
    Out.clear();
    Out.reserve(Text.size());
    // Once one search finds no ">", no later "<" can have one either. The flag saves searching the
    // tail again and keeps text with many "<" linear.
    bool closingAhead = true;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '<') {
            const size_t close = closingAhead ? Text.find('>', i + 1) : std::string_view::npos;
            if (close != std::string_view::npos)
                i = close;
            else
                closingAhead = false;
        } else if (c != '>') {
            Out += c;
        }
    }
}

std::string StripTags(std::string_view Text)
{
    std::string out;
    StripTagsTo(Text, out);
    return out;
}

// Builds the value from the highest byte down: bytes 50 01 00 00 (hexadecimal) at 12 to 15 give
// 0x150, which is 336. A set top bit gives a negative number, which ReadInfoOffset in
// unitBookInfo.cpp refuses.
int32_t TBookHeader::InfoOffset() const
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | Bytes[static_cast<size_t>(kInfoOffsetAt + i)];
    return static_cast<int32_t>(v);
}

// The reverse of InfoOffset; shifting byte by byte makes the file layout independent of the
// machine's byte order.
void TBookHeader::SetInfoOffset(int32_t Offset)
{
    const auto v = static_cast<uint32_t>(Offset);
    for (int i = 0; i < 4; ++i)
        Bytes[static_cast<size_t>(kInfoOffsetAt + i)] = static_cast<uint8_t>(v >> (8 * i));
}

bool TBookHeader::HasSignature() const
{
    return Bytes[0] == kSignatureLength
        && std::memcmp(Bytes.data() + 1, kBookSignature, kSignatureLength) == 0;
}

// InfoOffset is 0 in such a header until the first successful Save puts in the real one.
TBookHeader TBookHeader::Fresh()
{
    TBookHeader header;
    header.Bytes[0] = kSignatureLength;
    std::memcpy(header.Bytes.data() + 1, kBookSignature, kSignatureLength);
    return header;
}

std::string MakeBookIdentifier()
{
    // One generator seeded once: seeding from the clock for every identifier gives books made in
    // the same clock tick (a batch import) the same identifier.
    static std::mutex lock;
    static std::mt19937 random { std::random_device {}() };
    // The generator is shared by all threads and changes its state with every draw, so the lock
    // must cover the draw.
    std::lock_guard<std::mutex> guard(lock);
    const int number = std::uniform_int_distribution<int>(0, kMaxIdentifierNumber)(random);
    char text[16];
    // 255 becomes "DELF-00FF" and the largest number "DELF-FFFFE", ten characters and the
    // terminator, which fit the buffer.
    std::snprintf(text, sizeof text, "DELF-%04X", static_cast<unsigned>(number));
    return text;
}

// Delegates first, so the back pointers and the header are set before the sections are made.
TBookObject::TBookObject()
    : TBookObject(TForLoading {})
{
    for (const char* name : kSectionNames)
        Info.Section(name);
    // The key goes into the file with this spelling; written otherwise it would be a different
    // key.
    GeneralInfo()->SetValue("Uniquie Identifier", MakeBookIdentifier());
}

TBookObject::TBookObject(TForLoading)
    : Header(TBookHeader::Fresh())
{
    // The members point back at this object. That is why copying is deleted: a copy's members
    // would still refer to the source book.
    Info.Book = this;
    Body.Book = this;
    Embeds.Book = this;
}

// The header goes out as it stands, with the offset it already holds; Save is the method that
// computes a new one.
void TBookObject::SaveToStream(TStream& Stream)
{
    Stream.WriteBuffer(Header.Bytes.data(), kBookHeaderSize);
    Embeds.SaveToStream(Stream);
    Info.SaveToStream(Stream);
}

void TBookObject::LoadEmbedsWithBody(TStream& Stream, TStringList& Loaded)
{
    // Resets BodyTarget on every way out, exceptions included. Loaded is a local of the caller, so
    // a pointer left behind would dangle.
    struct TTargetScope {
        TBookEmbeds& Embeds;
        ~TTargetScope() { Embeds.BodyTarget = nullptr; }
    } scope { Embeds };
    Embeds.BodyTarget = &Loaded;
    Embeds.LoadFromStream(Stream);
}

void TBookObject::TakeBody(TStringList& Loaded)
{
    // Without an item 0 there is no body to take, and Body keeps its lines.
    TEmbeddedItem* body = Embeds.GetItem(0);
    if (body == nullptr)
        return;
    // Swapping moves the text without copying it; Loaded is left with the old body.
    Body.Lines().swap(Loaded.Lines());
    body->Lines = &Body;
}

// Reads the parts one after another and does not use InfoOffset: the sections must follow the
// embedded objects directly. The header is checked in a local first, so a wrong signature leaves
// the book as it was.
void TBookObject::LoadFromStream(TStream& Stream)
{
    TBookHeader header;
    if (Stream.Read(header.Bytes.data(), kBookHeaderSize) != kBookHeaderSize
        || !header.HasSignature())
        throw EBadHeader();
    Header = header;
    TStringList body;
    LoadEmbedsWithBody(Stream, body);
    Info.LoadFromStream(Stream);
    // Last on purpose: if reading the embedded objects or the sections throws, Body still has its
    // earlier lines.
    TakeBody(body);
}

bool TBookObject::LoadPictureByIndex(int i)
{
    // An item that cannot be had and a failed JPEG load both answer false.
    const auto item = Embeds.LoadItemByIndex(i);
    return item && Picture.LoadFromJpeg(item->Data);
}

bool TBookObject::LoadPictureByName(const std::string& Name)
{
    const auto item = Embeds.LoadItemByName(Name);
    return item && Picture.LoadFromJpeg(item->Data);
}

int TBookObject::Open()
{
    Info.Clear();
    Embeds.Clear();
    try {
        TFileStream file(FileName, TFileStream::fmOpenRead);
        TBookHeader header;
        if (file.Read(header.Bytes.data(), kBookHeaderSize) != kBookHeaderSize
            || !header.HasSignature())
            return kOpenBadHeader;
        Header = header;
        TStringList body;
        // The inner try tells a broken object list, kOpenBadEmbeds, from other errors, which reach
        // the outer catch and give kOpenFailed.
        try {
            LoadEmbedsWithBody(file, body);
        } catch (...) {
            Embeds.Clear();
            return kOpenBadEmbeds;
        }
        Info.LoadFromStream(file);
        TakeBody(body);
        return kOpenOk;
    } catch (...) {
        return kOpenFailed;
    }
}

bool TBookObject::Save()
{
    TEmbeddedItem* body = Embeds.GetItem(0);
    // The body is stored as item 0, so a book without one has no place to write its text.
    if (!body || FileName.empty())
        return false;
    // A failed save must not leave offsets in memory that describe a file that was never written.
    const TOptionsList* offsets = Info.FindSection(kEmbeddedObjects);
    const bool hadOffsets = offsets != nullptr;
    // A copy, because the pointer above shows the live section and not its state before saving.
    const TOptionsList savedOffsets = hadOffsets ? *offsets : TOptionsList();
    try {
        // Item 0 is written from the lines themselves; the body is never held twice.
        body->Lines = &Body;
        // Swapping with an empty string frees the buffer, where clear() could keep its capacity.
        std::string().swap(body->Data);

        // The header is written first to take up its 80 bytes; its offset is patched in below when
        // the end of the embedded objects is known.
        TMemoryStream file;
        TBookHeader header = Header;
        file.WriteBuffer(header.Bytes.data(), kBookHeaderSize);
        Embeds.SaveToStream(file);
        const int64_t infoOffset = file.Position();
        if (infoOffset > INT32_MAX)
            return false;
        Info.SaveToStream(file);
        header.SetInfoOffset(static_cast<int32_t>(infoOffset));
        // Overwrites the first 80 bytes in place, so everything behind them keeps its position.
        std::memcpy(file.Data().data(), header.Bytes.data(), kBookHeaderSize);

        // The new header is adopted only after the file was written, so Header goes on describing
        // the file on disk when writing fails.
        if (SafeWriteFile(FileName, file.Data())) {
            Header = header;
            return true;
        }
    } catch (...) {
    }
    // Reached when the write failed or something threw. The section is put back if it was there
    // before and removed if saving added it.
    if (hadOffsets) {
        Info.Section(kEmbeddedObjects)->Assign(savedOffsets);
    } else {
        // Runs backwards because Delete moves the later sections down by one.
        for (int i = Info.Count() - 1; i >= 0; --i)
            if (Info.GetSection(i)->Name == kEmbeddedObjects)
                Info.Delete(i);
    }
    return false;
}

// Writes back only the info text, such as the reading position; changes to Body or Embeds that
// were not saved with Save are dropped.
void TBookObject::Close()
{
    SaveInfo();
    Embeds.Clear();
    Body.Clear();
}

bool TBookObject::DeleteBookFile() { return !FileName.empty() && ::unlink(FileName.c_str()) == 0; }

// Both ends are inclusive: for a body of 10 lines, -3 .. 20 becomes 0 .. 9. An empty body gives
// Last = -1 and so no lines. Lines must be another list than Body, since it is cleared first.
void TBookObject::CopyBodyLines(int64_t First, int64_t Last, TStringList& Lines) const
{
    Lines.Clear();
    First = std::max<int64_t>(First, 0);
    Last = std::min<int64_t>(Last, Body.Count() - 1);
    if (First <= Last)
        Lines.Lines().assign(Body.Lines().begin() + First, Body.Lines().begin() + Last + 1);
}

TCodePage TBookObject::CodePage() const
{
    // FindSection and not CurrentState(), which would add the section to a book that lacks it.
    const TOptionsList* state = Info.FindSection("Current State");
    return CodePageOfCharset(state ? state->GetValue("Encoding") : std::string());
}

bool TBookObject::IsCp866() const
{
    const TOptionsList* state = Info.FindSection("Current State");
    return state && state->GetValue("Encoding") == "cp866";
}

// Goes with the conversion in GetParagraphText; the two must change together.
TCodePage TBookObject::ParagraphCodePage() const
{
    return IsCp866() ? TCodePage::cp1251 : CodePage();
}

int TBookObject::CurrentPage() const
{
    const TOptionsList* state = Info.FindSection("Current State");
    return state ? state->GetInt("Current Page", 1) : 1;
}

// Makes the section if needed. The change stays in memory until Save or SaveInfo.
void TBookObject::SetCurrentPage(int Page) { CurrentState()->SetInt("Current Page", Page); }

int TBookObject::CurrentParagraph() const
{
    const TOptionsList* state = Info.FindSection("Current State");
    return state ? state->GetInt("Current Paragraph", -1) : -1;
}

void TBookObject::SetCurrentParagraph(int Paragraph)
{
    CurrentState()->SetInt("Current Paragraph", Paragraph);
}

bool TBookObject::GetPage(int PageNo, TStringList* Lines)
{
    if (!Lines)
        return false;
    const TOptionsList* firsts = Info.FindSection("Page First Line");
    int64_t first = 0;
    if (!KeyInt(firsts, PageNo, first)) {
        if (HasEntries(firsts))
            return false;
        first = 0;
    }
    int64_t last = 0;
    // A page without a recorded last line runs to the end of the body.
    if (!KeyInt(Info.FindSection("Page Last Line"), PageNo, last))
        last = Body.Count() - 1;
    CopyBodyLines(first, last, *Lines);
    return true;
}

bool TBookObject::GetPageOfParagraph(int& No, TStringList* Lines)
{
    if (!Lines)
        return false;
    const TOptionsList* paragraphs = Info.FindSection("Paragraph First Line");
    int64_t line = 0;
    // Widened before subtracting, so the smallest int cannot overflow.
    if (!LineInt(paragraphs, int64_t(No) - 1, line)) {
        if (HasEntries(paragraphs))
            return false;
        line = 0;
    }
    const TKeyIndex firsts(Info.FindSection("Page First Line"));
    const TKeyIndex lasts(Info.FindSection("Page Last Line"));
    const int64_t bodyLast = Body.Count() - 1;
    int64_t first = 0;
    int64_t last = bodyLast;
    // Ends at the first page number missing from the index, which is finite.
    for (int page = 1;; ++page) {
        // No page holds the line: the whole body is answered and No becomes the last page walked,
        // or 0 when there is no page index.
        if (!firsts.Find(page, first)) {
            first = 0;
            last = bodyLast;
            No = page - 1;
            break;
        }
        if (!lasts.Find(page, last)) {
            last = bodyLast;
            No = page - 1;
            break;
        }
        if (first <= line && line <= last) {
            No = page;
            break;
        }
    }
    CopyBodyLines(first, last, *Lines);
    return true;
}

int TBookObject::PageCount() const
{
    const TOptionsList* firsts = Info.FindSection("Page First Line");
    return HasEntries(firsts) ? firsts->Count() : 1;
}

std::vector<long long> TBookObject::ParagraphFirstLines() const
{
    std::vector<long long> lines;
    const TOptionsList* paragraphs = Info.FindSection("Paragraph First Line");
    if (!paragraphs)
        return lines;
    lines.reserve(static_cast<size_t>(paragraphs->Count()));
    for (int i = 0; i < paragraphs->Count(); ++i) {
        int64_t line = 0;
        // An unreadable entry still takes its place as 0, because position i must stay paragraph i
        // + 1.
        lines.push_back(LineInt(paragraphs, i, line) ? line : 0);
    }
    return lines;
}

int TBookObject::FirstParagraphOfPage(int Page) const
{
    int64_t first = 0;
    if (!PageFirstLine(Info, Page, first))
        return 0;
    const std::vector<long long> lines = ParagraphFirstLines();
    const auto at = std::lower_bound(lines.begin(), lines.end(), first);
    if (at == lines.end())
        return 0;
    return static_cast<int>(at - lines.begin()) + 1;
}

int TBookObject::LastParagraphOfPage(int Page) const
{
    int64_t first = 0;
    if (!PageFirstLine(Info, Page, first))
        return 0;
    const std::vector<long long> lines = ParagraphFirstLines();
    int64_t next = 0;
    if (!PageFirstLine(Info, Page + 1, next))
        return static_cast<int>(lines.size());
    return static_cast<int>(std::lower_bound(lines.begin(), lines.end(), next) - lines.begin());
}

std::string TBookObject::GetParagraphText(int No, bool StripMarkup)
{
    const TOptionsList* paragraphs = Info.FindSection("Paragraph First Line");
    int64_t first = 0;
    if (!LineInt(paragraphs, int64_t(No) - 1, first)) {
        // A number outside an existing index gives an empty text; without an index the whole body
        // is the paragraph.
        if (HasEntries(paragraphs))
            return std::string();
        first = 0;
    }
    int64_t last = 0;
    if (LineInt(paragraphs, No, last))
        last -= 1;
    else
        last = Body.Count() - 1;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, Body.Count() - 1);
    std::string text;
    for (int64_t i = first; i <= last; ++i) {
        text += Body.Strings(static_cast<int>(i));
        // Keeps words at line ends apart; the text therefore ends with a space too.
        text += ' ';
    }
    if (IsCp866())
        RussianLettersToWin1251(TCodePage::cp866, text);
    // Stripped only after joining, so a tag spread over two lines is still removed whole.
    return StripMarkup ? StripTags(text) : text;
}

// Compares the decoded values as text, so an entry "007" does not match paragraph 7. The keys play
// no part.
bool TBookObject::IsContentsLine(int ParagraphNo)
{
    const TOptionsList* contents = Info.FindSection("Contents Index");
    if (!contents)
        return false;
    const std::string wanted = std::to_string(ParagraphNo);
    for (const std::string& line : contents->Lines()) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && DecodeValue(std::string_view(line).substr(eq + 1)) == wanted)
            return true;
    }
    return false;
}
