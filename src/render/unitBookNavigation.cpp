#include "render/unitBookNavigation.h"

#include "persist/unitBookObject.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr const char* kParagraphIndex = "Paragraph First Line";
// Bytes of the body sampled to find the rarest pair or byte of a needle.
constexpr size_t kSampleBytes = 128 * 1024;
// Byte sets up to this size are scanned with vector compares.
constexpr size_t kVectorSetLimit = 4;

// What GetParagraphText does to each byte of a cp866 book.
const std::array<unsigned char, 256>& Cp866Conversion()
{
    static const auto kTable = [] {
        std::array<unsigned char, 256> table {};
        for (int b = 0; b < 256; ++b) {
            std::string one(1, static_cast<char>(b));
            RussianLettersToWin1251(TCodePage::cp866, one);
            table[static_cast<size_t>(b)] = static_cast<unsigned char>(one[0]);
        }
        return table;
    }();
    return kTable;
}

const std::array<unsigned char, 256>& Identity()
{
    static const auto kTable = [] {
        std::array<unsigned char, 256> table {};
        for (int b = 0; b < 256; ++b)
            table[static_cast<size_t>(b)] = static_cast<unsigned char>(b);
        return table;
    }();
    return kTable;
}

// Key -> stored value of a section, the first line of a key winning, so that walking every
// number stays linear. Numbered keys are digits, which compare the same with and without case.
std::unordered_map<std::string_view, std::string_view> KeyedValues(const TOptionsList* Section)
{
    std::unordered_map<std::string_view, std::string_view> values;
    if (!Section)
        return values;
    for (const std::string& line : Section->Lines()) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values.emplace(
                std::string_view(line).substr(0, eq), std::string_view(line).substr(eq + 1));
    }
    return values;
}

bool IsAllowedCaptionTag(std::string_view Tag)
{
    static const char* const kAllowed[] = { "b", "i", "u", "em", "strong", "center", "br" };
    std::string name(Tag);
    if (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    for (char& c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return std::any_of(std::begin(kAllowed), std::end(kAllowed),
        [&](const char* Allowed) { return name == Allowed; });
}

// The entries of "Paragraph First Line" up to the first empty one, as GetParagraphText reads them.
struct TParagraphStarts {
    std::vector<int64_t> Line;
    std::vector<bool> Valid;
};

TParagraphStarts ReadParagraphStarts(const TOptionsList& Index)
{
    TParagraphStarts starts;
    const int count = Index.Count();
    starts.Line.reserve(static_cast<size_t>(count));
    starts.Valid.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string& stored = Index.Strings(i);
        // Unkeyed lines, the usual form, are read without a lookup; a keyed line reads as
        // GetValueAt reads it.
        const bool plain = stored.find_first_of("=%") == std::string::npos;
        const std::string decoded = plain ? std::string() : Index.GetValueAt(i);
        const std::string_view value = plain ? std::string_view(stored) : std::string_view(decoded);
        if (value.empty())
            break;
        int64_t line = 0;
        const bool valid = ParseInt(value, line);
        starts.Line.push_back(line);
        starts.Valid.push_back(valid);
    }
    return starts;
}

// The set of raw bytes that become one byte of the lower-cased text, with a membership table.
struct TByteSet {
    std::vector<unsigned char> Bytes;
    std::array<bool, 256> Has {};
};

TByteSet BytesBecoming(unsigned char Wanted, const std::array<unsigned char, 256>& Conversion,
    const unsigned char* Lower)
{
    TByteSet set;
    for (int b = 0; b < 256; ++b) {
        if (Lower[Conversion[static_cast<size_t>(b)]] == Wanted) {
            set.Bytes.push_back(static_cast<unsigned char>(b));
            set.Has[static_cast<size_t>(b)] = true;
        }
    }
    return set;
}

// What a paragraph must show in its body lines to hold the needle. With a pair: two adjacent
// bytes of the needle, neither a blank nor an angle bracket, stand side by side in one line of
// every paragraph that holds it -- unless markup other than the paragraph's opening tag could have
// joined them, so a line with an angle bracket after that tag counts as a match too. Without a
// pair (a needle of one letter): one byte of the needle.
struct TFilter {
    bool Pair = false;
    TByteSet First;
    TByteSet Second;
#if defined(__SSE2__)
    // A set as vector compares: a lane matches when (byte | Mask) == Value for one of the Count
    // forms. A letter and its capital differ in one bit, so they make one form.
    struct TLanes {
        __m128i Mask[kVectorSetLimit];
        __m128i Value[kVectorSetLimit];
        size_t Count = 0;

        void Make(const TByteSet& Set)
        {
            const std::vector<unsigned char>& bytes = Set.Bytes;
            const auto add = [this](unsigned char MaskByte, unsigned char ValueByte) {
                Mask[Count] = _mm_set1_epi8(static_cast<char>(MaskByte));
                Value[Count] = _mm_set1_epi8(static_cast<char>(ValueByte));
                ++Count;
            };
            const unsigned diff = bytes.size() == 2 ? unsigned(bytes[0] ^ bytes[1]) : 0;
            if (diff != 0 && (diff & (diff - 1)) == 0)
                add(static_cast<unsigned char>(diff), static_cast<unsigned char>(bytes[0] | diff));
            else
                for (const unsigned char b : bytes)
                    add(0, b);
        }
        __m128i Match(__m128i Block) const
        {
            __m128i hit = _mm_cmpeq_epi8(_mm_or_si128(Block, Mask[0]), Value[0]);
            for (size_t k = 1; k < Count; ++k)
                hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_or_si128(Block, Mask[k]), Value[k]));
            return hit;
        }
    };
    TLanes FirstLanes;
    TLanes SecondLanes;
#endif

    // Makes the vector forms of the sets; the sets are final then.
    void Prepare()
    {
#if defined(__SSE2__)
        if (!First.Bytes.empty() && First.Bytes.size() <= kVectorSetLimit)
            FirstLanes.Make(First);
        if (!Second.Bytes.empty() && Second.Bytes.size() <= kVectorSetLimit)
            SecondLanes.Make(Second);
#endif
    }

#if defined(__SSE2__)
    bool Vectored() const { return FirstLanes.Count > 0 && (!Pair || SecondLanes.Count > 0); }

    // Lanes of a match starting in Block, whose next bytes are Next.
    __m128i Hits(__m128i Block, __m128i Next) const
    {
        const __m128i first = FirstLanes.Match(Block);
        if (!Pair)
            return first;
        const __m128i markup = _mm_or_si128(
            _mm_cmpeq_epi8(Block, _mm_set1_epi8('<')), _mm_cmpeq_epi8(Block, _mm_set1_epi8('>')));
        return _mm_or_si128(_mm_and_si128(first, SecondLanes.Match(Next)), markup);
    }
#endif

    // Line from From on holds a match.
    bool Holds(const std::string& Line, size_t From) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(Line.data());
        const size_t n = Line.size();
        size_t i = From;
#if defined(__SSE2__)
        if (Vectored()) {
            for (; i + 17 <= n; i += 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
                if (_mm_movemask_epi8(Hits(block, next)) != 0)
                    return true;
            }
            if (i >= n)
                return false;
            // The rest, fewer than 17 bytes, from a copy padded with zeros; lanes past the end
            // are masked off.
            alignas(16) unsigned char rest[33] = {};
            const size_t left = n - i;
            std::memcpy(rest, p + i, left);
            const __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(rest));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rest + 1));
            const int valid = left >= 16 ? 0xFFFF : (1 << left) - 1;
            return (_mm_movemask_epi8(Hits(block, next)) & valid) != 0;
        }
#endif
        for (; i < n; ++i) {
            if (Pair && (p[i] == '<' || p[i] == '>'))
                return true;
            if (First.Has[p[i]] && (!Pair || (i + 1 < n && Second.Has[p[i + 1]])))
                return true;
        }
        return false;
    }
};

bool Filterable(char C) { return C != ' ' && C != '<' && C != '>'; }

// The rarest pair of the needle in a sample of the body, else its rarest byte; false for a needle
// of blanks only, since the blanks between joined lines are not in the body.
bool PickFilter(TBookObject& Book, std::string_view Needle,
    const std::array<unsigned char, 256>& Conversion, const unsigned char* Lower, TFilter& Filter)
{
    std::vector<uint32_t> pairs(256 * 256);
    std::array<size_t, 256> counts {};
    size_t sampled = 0;
    for (int i = 0; i < Book.Body.Count() && sampled < kSampleBytes; ++i) {
        const std::string& line = Book.Body.Strings(i);
        for (size_t k = 0; k < line.size(); ++k) {
            const auto b = static_cast<unsigned char>(line[k]);
            ++counts[b];
            if (k + 1 < line.size())
                ++pairs[b * 256u + static_cast<unsigned char>(line[k + 1])];
        }
        sampled += line.size();
    }
    const auto setOf
        = [&](char C) { return BytesBecoming(static_cast<unsigned char>(C), Conversion, Lower); };
    bool found = false;
    size_t best = 0;
    for (size_t k = 0; k + 1 < Needle.size(); ++k) {
        if (!Filterable(Needle[k]) || !Filterable(Needle[k + 1]))
            continue;
        TByteSet first = setOf(Needle[k]);
        TByteSet second = setOf(Needle[k + 1]);
        size_t weight = 0;
        for (const unsigned char a : first.Bytes)
            for (const unsigned char b : second.Bytes)
                weight += pairs[a * 256u + b];
        if (!found || weight < best) {
            found = true;
            best = weight;
            Filter.Pair = true;
            Filter.First = std::move(first);
            Filter.Second = std::move(second);
        }
    }
    if (found)
        return true;
    for (const char c : Needle) {
        if (c == ' ')
            continue;
        TByteSet set = setOf(c);
        size_t weight = 0;
        for (const unsigned char b : set.Bytes)
            weight += counts[b];
        if (!found || weight < best) {
            found = true;
            best = weight;
            Filter.First = std::move(set);
        }
    }
    return found;
}

// The paragraph of body lines First .. Last may hold what Filter looks for. Its opening tag, at
// the start of its first line, is markup the pair test need not look at.
bool IsCandidate(TBookObject& Book, int64_t First, int64_t Last, const TFilter& Filter)
{
    for (int64_t k = First; k <= Last; ++k) {
        const std::string& line = Book.Body.Strings(static_cast<int>(k));
        size_t from = 0;
        if (Filter.Pair && k == First && !line.empty() && line[0] == '<') {
            from = line.find('>');
            if (from == std::string::npos)
                return true;
            ++from;
        }
        if (Filter.Holds(line, from))
            return true;
    }
    return false;
}

} // namespace

std::string TrimBlanks(std::string_view Text)
{
    size_t first = 0;
    size_t last = Text.size();
    while (first < last && static_cast<unsigned char>(Text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(Text[last - 1]) <= ' ')
        --last;
    return std::string(Text.substr(first, last - first));
}

std::vector<TContentsEntry> ContentsEntries(TBookObject& Book)
{
    std::vector<TContentsEntry> entries;
    const TOptionsList* index = Book.Info.FindSection("Contents Index");
    if (!index)
        return entries;
    const auto names = KeyedValues(Book.Info.FindSection("Contents Names"));
    const auto numbers = KeyedValues(index);
    for (int i = 0; i < index->Count(); ++i) {
        const std::string key = std::to_string(i);
        TContentsEntry entry;
        entry.Number = i;
        if (const auto it = numbers.find(key); it != numbers.end())
            entry.Paragraph = DecodeValue(it->second);
        if (const auto it = names.find(key); it != names.end())
            entry.Caption = TrimBlanks(StripTags(DecodeValue(it->second)));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string SafeContentsCaption(std::string_view Caption)
{
    std::string out;
    out.reserve(Caption.size());
    for (size_t i = 0; i < Caption.size(); ++i) {
        if (Caption[i] != '<') {
            out += Caption[i];
            continue;
        }
        const size_t close = Caption.find('>', i + 1);
        if (close != std::string_view::npos
            && IsAllowedCaptionTag(Caption.substr(i + 1, close - i - 1))) {
            out.append(Caption.substr(i, close - i + 1));
            i = close;
        } else {
            out += "&lt;";
        }
    }
    return out;
}

std::vector<TBookmarkEntry> BookmarkEntries(TBookObject& Book)
{
    std::vector<TBookmarkEntry> entries;
    const TOptionsList* section = Book.Info.FindSection(kBookmarksSection);
    if (!section)
        return entries;
    for (int i = 0; i < section->Count(); ++i) {
        const std::string& line = section->Strings(i);
        const size_t eq = line.find('=');
        TBookmarkEntry entry;
        entry.Key = line.substr(0, eq);
        entry.Text = BookmarkText(eq == std::string::npos
                ? std::string()
                : DecodeValue(std::string_view(line).substr(eq + 1)));
        int64_t number = 0;
        if (ParseInt(entry.Key, number) && number >= 1)
            entry.Paragraph = static_cast<int>(number);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string BookmarkText(std::string_view Stored)
{
    const size_t close = Stored.find('>');
    return TrimBlanks(close == std::string_view::npos ? Stored : Stored.substr(close + 1));
}

std::string BookmarkMenuCaption(const TBookmarkEntry& Entry)
{
    return (Entry.Key + ". " + Entry.Text).substr(0, kBookmarkCaptionLimit);
}

bool IsBookParagraph(TBookObject& Book, int Paragraph)
{
    const TOptionsList* index = Book.Info.FindSection(kParagraphIndex);
    const int count = index && index->Count() > 0 ? index->Count() : 1;
    return Paragraph >= 1 && Paragraph <= count;
}

bool AddBookmark(TBookObject& Book, int Paragraph)
{
    if (!IsBookParagraph(Book, Paragraph))
        return false;
    std::string text = Book.GetParagraphText(Paragraph, true);
    // An empty value would remove the key: a paragraph without text is kept with a blank.
    if (text.empty())
        text = " ";
    Book.Info.Section(kBookmarksSection)->SetValue(std::to_string(Paragraph), text);
    return true;
}

bool RemoveBookmark(TBookObject& Book, std::string_view Key)
{
    TOptionsList* section = Book.Info.FindSection(kBookmarksSection);
    const int i = section ? section->IndexOfName(Key) : -1;
    if (i < 0)
        return false;
    section->Delete(i);
    return true;
}

bool DeleteBookmarkAt(TBookObject& Book, int Position)
{
    TOptionsList* section = Book.Info.FindSection(kBookmarksSection);
    if (!section || Position < 0 || Position >= section->Count())
        return false;
    section->Delete(Position);
    return true;
}

std::vector<TSearchHit> SearchParagraphs(TBookObject& Book, std::string_view Needle)
{
    std::vector<TSearchHit> hits;
    const unsigned char* lower = LowerCaseTable(Book.ParagraphCodePage());
    std::string needle(Needle);
    for (char& c : needle)
        c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
    const TOptionsList* index = Book.Info.FindSection(kParagraphIndex);
    if (needle.empty() || !index)
        return hits;

    const TParagraphStarts starts = ReadParagraphStarts(*index);
    const auto& conversion = Book.IsCp866() ? Cp866Conversion() : Identity();
    const bool converts = &conversion != &Identity();
    TFilter filter;
    const bool filtered = PickFilter(Book, needle, conversion, lower, filter);
    filter.Prepare();
    const int64_t bodyLast = Book.Body.Count() - 1;
    std::string joined;
    std::string plain;
    const size_t count = starts.Line.size();
    for (size_t i = 0; i < count; ++i) {
        // A paragraph whose start is no number has no text.
        if (!starts.Valid[i])
            continue;
        int64_t first = std::max<int64_t>(starts.Line[i], 0);
        int64_t last = i + 1 < count && starts.Valid[i + 1] ? starts.Line[i + 1] - 1 : bodyLast;
        last = std::min(last, bodyLast);
        if (filtered && !IsCandidate(Book, first, last, filter))
            continue;
        joined.clear();
        for (int64_t k = first; k <= last; ++k) {
            joined += Book.Body.Strings(static_cast<int>(k));
            joined += ' ';
        }
        if (converts) {
            for (char& c : joined)
                c = static_cast<char>(conversion[static_cast<unsigned char>(c)]);
        }
        StripTagsTo(joined, plain);
        joined.resize(plain.size());
        for (size_t k = 0; k < plain.size(); ++k)
            joined[k] = static_cast<char>(lower[static_cast<unsigned char>(plain[k])]);
        if (joined.find(needle) != std::string::npos)
            hits.push_back({ static_cast<int>(i + 1), TrimBlanks(plain) });
    }
    return hits;
}

bool NeedleFromUtf8(std::string_view Utf8, TCodePage CodePage, std::string& Needle)
{
    const std::wstring wide = Utf8ToWide(Utf8);
    Needle.clear();
    Needle.reserve(wide.size());
    for (const wchar_t c : wide) {
        const int b = ByteOf(static_cast<char32_t>(c), CodePage);
        if (b < 0)
            return false;
        Needle += static_cast<char>(b);
    }
    return true;
}
