#include "text/unitImportFromArc.h"

#include "app/unitSettings.h"
#include "common/unitAnsi.h"
#include "common/unitBzip2.h"
#include "common/unitStreams.h"
#include "persist/unitDataStreaming.h"
#include "text/unitTextConverter.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <locale.h>
#include <system_error>
#include <unistd.h>
#include <vector>

int64_t ArchiveMemberLimit = kMaxArchiveMemberSize;

namespace {

const char* const kMsgNotSupported
    = "The format is not supported. Try to convert the file to text format first.";
const char* const kMsgNoTextFiles = "Archive does not contain text files";
const char* const kMsgMemberTooLarge = "Archive member is too large";
const char* const kMsgMemberEncrypted = "Archive member is encrypted";
const char* const kMsgArchiveEncrypted = "Archive is encrypted";
const char* const kMsgMultiVolume = "Multi-volume archives are not supported";
const char* const kMsgCannotRead = "Cannot read the archive";
const char* const kMsgCannotWrite = "Cannot write the archive member into the working folder";
const char* const kMsgBadMemberName = "The name of the archive member cannot be used as a file name";
const char* const kMsgDuplicateMember = "Archive holds several members of that name";
const char* const kMsgGzipError = "Cannot unpack the gzip file, error";

// The longest file name the file systems of the desktop take.
constexpr size_t kMaxFileNameLength = 255;
constexpr size_t kIoBufferSize = size_t(1) << 16;

class TSilentImportUi : public IImportUi {
public:
    int ExecuteImportType(const std::string&, bool) override { return kImportByExtension; }
    void ChooseArchiveMember(const TStringList&, std::string& Selected) override { Selected.clear(); }
    void ShowError(const std::string&) override { }
    void ShowMessage(const std::string&) override { }
};

TSilentImportUi SilentImportUi;
IImportUi* CurrentImportUi = nullptr;

std::string BareName(const std::string& Name)
{
    const size_t slash = Name.find_last_of("/\\");
    return slash == std::string::npos ? Name : Name.substr(slash + 1);
}

std::string LowerExtension(const std::string& Name)
{
    const std::string bare = BareName(Name);
    const size_t dot = bare.rfind('.');
    return dot == std::string::npos ? std::string() : AnsiLowerCase(bare.substr(dot));
}

bool UsableFileName(const std::string& Name)
{
    return !Name.empty() && Name != "." && Name != ".." && Name.size() <= kMaxFileNameLength;
}

void RemoveFile(const std::string& Path)
{
    if (!Path.empty())
        ::unlink(Path.c_str());
}

// A file name (UTF-8 on this system) as book text in the book's code page.
std::string FileNameAsBookText(const std::string& Name, const std::string& Charset)
{
    if (!IsValidUtf8(Name))
        return Name;
    return FromUtf8(Name, IsCyrillicCharset(Charset) ? TCodePage::cp1251 : TCodePage::cp1252);
}

// Decodes one UTF-8 sequence at i and moves i past it; false for a malformed sequence (i then
// moves one byte), an overlong form, a surrogate or a value beyond U+10FFFF.
bool DecodeUtf8(std::string_view S, size_t& i, char32_t& C)
{
    const auto b = static_cast<unsigned char>(S[i]);
    if (b < 0x80) {
        C = b;
        ++i;
        return true;
    }
    size_t extra;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        C = b & 0x1Fu;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        C = b & 0x0Fu;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        C = b & 0x07u;
        min = 0x10000;
    } else {
        ++i;
        return false;
    }
    if (S.size() - i <= extra) {
        ++i;
        return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(S[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        C = (C << 6) | (c & 0x3Fu);
    }
    i += extra + 1;
    return C >= min && C <= 0x10FFFF && (C < 0xD800 || C > 0xDFFF);
}

enum class TUnicodeForm { Utf8, Utf16LE, Utf16BE };

// Calls Emit for every character of S; malformed parts give U+FFFD.
template <typename TEmit> void ForEachCodePoint(std::string_view S, TUnicodeForm Form, TEmit&& Emit)
{
    if (Form == TUnicodeForm::Utf8) {
        size_t i = 0;
        while (i < S.size()) {
            char32_t c = 0;
            Emit(DecodeUtf8(S, i, c) ? c : char32_t(0xFFFD));
        }
        return;
    }
    const bool le = Form == TUnicodeForm::Utf16LE;
    auto unit = [&](size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(S[i]);
        const auto b = static_cast<unsigned char>(S[i + 1]);
        return le ? char32_t(a | (b << 8)) : char32_t((a << 8) | b);
    };
    size_t i = 0;
    while (i + 1 < S.size()) {
        char32_t c = unit(i);
        i += 2;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size()) {
            const char32_t low = unit(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        Emit(c);
    }
    if (i < S.size())
        Emit(char32_t(0xFFFD));
}

bool IsCyrillicLetter(char32_t C)
{
    return C >= 0x0400 && C <= 0x04FF && (C < 0x0482 || C > 0x0489);
}

// The upper halves of the Windows code pages hold nothing beyond U+2122.
constexpr char32_t kReverseTableSize = 0x2200;

std::vector<int16_t> ReverseTable(TCodePage CodePage)
{
    std::vector<int16_t> table(kReverseTableSize, -1);
    for (int b = 0xFF; b >= 0x80; --b) {
        const char32_t c = CodePointOf(static_cast<unsigned char>(b), CodePage);
        if (c < kReverseTableSize)
            table[c] = static_cast<int16_t>(b);
    }
    return table;
}

// Length of the stretch of ASCII bytes S starts with, tested eight bytes at a time.
size_t AsciiPrefix(std::string_view S)
{
    size_t i = 0;
    while (i + 8 <= S.size()) {
        uint64_t word;
        std::memcpy(&word, S.data() + i, 8);
        if ((word & 0x8080808080808080ull) != 0)
            break;
        i += 8;
    }
    while (i < S.size() && static_cast<unsigned char>(S[i]) < 0x80)
        ++i;
    return i;
}

// Whether S is valid UTF-8 as a whole, and whether it holds a Cyrillic letter. Without
// WholeText the scan ends at the first malformed sequence.
bool ScanUtf8(std::string_view S, bool& Cyrillic, bool WholeText)
{
    Cyrillic = false;
    bool valid = true;
    size_t i = 0;
    while (i < S.size()) {
        i += AsciiPrefix(S.substr(i));
        if (i == S.size())
            break;
        char32_t c = 0;
        if (!DecodeUtf8(S, i, c)) {
            valid = false;
            if (!WholeText)
                break;
            continue;
        }
        Cyrillic = Cyrillic || IsCyrillicLetter(c);
    }
    return valid;
}

struct TConversionContextScope {
    ~TConversionContextScope() { ConversionContext = TConversionContext(); }
};

std::string DefaultCoverPath()
{
    return DataFolder + "data/" + kCoverFileName;
}

TEmbeddedItem* AddStoredItem(TBookObject& Book, const std::string& Name, std::string Data, uint8_t Compression)
{
    if (Data.size() > static_cast<size_t>(INT32_MAX))
        throw EWriteError("embedded item too large");
    TEmbeddedItem* item = Book.Embeds.AddItem();
    item->Name = Name;
    item->Compression = Compression;
    item->Reserved = 0;
    item->Size = static_cast<int32_t>(Data.size());
    item->Data = std::move(Data);
    return item;
}

void AppendLines(TStringList& Target, TStringList& Source)
{
    auto& lines = Target.Lines();
    lines.insert(lines.end(), std::make_move_iterator(Source.Lines().begin()),
        std::make_move_iterator(Source.Lines().end()));
    Source.Clear();
}

// With BodyAsLines the body stays in the book's lines and item 0 is left without data, which
// the book's save fills from them: the whole body is then never held twice before the save.
std::unique_ptr<TBookObject> ImportText(const std::string& FileName, bool Preformatted, bool BodyAsLines)
{
    TStringList lines;
    bool unicode = false;
    TTextEncoding unicodeEncoding = encLatin;
    try {
        std::string bytes = ReadFileBytes(FileName);
        std::string unicodeText;
        unicode = ConvertUnicodeText(bytes, unicodeText, unicodeEncoding);
        // A moved-to string hands its old buffer to the source; swapped and released, the file's
        // bytes are not kept beside the converted text while the lines are made.
        if (unicode) {
            bytes.swap(unicodeText);
            std::string().swap(unicodeText);
        }
        lines.SetText(bytes);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!unicode)
        ConvertLines(DetectEncoding(lines), lines);

    TOptionsList contentsNames, contentsIndex, encodingInfo, pageFirstLine, pageLastLine;
    TStringList parFirstLine;
    auto book = std::make_unique<TBookObject>();
    std::string errorText;
    bool converted = false;
    {
        TConversionContextScope scope;
        ConversionContext.ContentsNames = &contentsNames;
        ConversionContext.ContentsIndex = &contentsIndex;
        ConversionContext.EncodingInfo = &encodingInfo;
        ConversionContext.TargetBook = book.get();
        ConversionContext.Job = ImportUi().ConversionJob();
        converted = ConvertTextToBook(lines, errorText, pageFirstLine, pageLastLine, parFirstLine, Preformatted);
    }
    if (!converted) {
        ImportUi().ShowError(Translate(errorText));
        return nullptr;
    }

    try {
        const std::string charset
            = unicode ? CharsetName(unicodeEncoding) : encodingInfo.GetValue("Encoding");
        const std::string bareName = FileNameAsBookText(BareName(FileName), charset);
        if (BodyAsLines) {
            book->Body.Lines() = std::move(lines.Lines());
            AddStoredItem(*book, bareName, std::string(), 1);
        } else {
            std::string body = lines.Text();
            lines = TStringList();
            AddStoredItem(*book, bareName, std::move(body), 1);
        }
        book->CurrentState()->SetValue("Encoding", charset);
        AppendLines(*book->Info.Section("Contents Names"), contentsNames);
        AppendLines(*book->Info.Section("Contents Index"), contentsIndex);
        AppendLines(*book->Info.Section("Page First Line"), pageFirstLine);
        AppendLines(*book->Info.Section("Page Last Line"), pageLastLine);
        AppendLines(*book->Info.Section("Paragraph First Line"), parFirstLine);
        if (book->GeneralInfo()->GetValue("Title").empty())
            book->GeneralInfo()->SetValue("Title", bareName);
        AddStoredItem(*book, kCoverFileName, ReadFileBytes(DefaultCoverPath()), 0);
    } catch (const std::exception&) {
        // The book stays as far as it was built, as a missing default cover must not stop an import.
    }
    return book;
}

// Loads the body from item 0 unless the lines are there already, and adds the made cover; without
// a cover maker the default cover stands in for it. Item 0 then gives up its data, which the save
// makes again from the lines.
void AddMadeCover(TBookObject& Book)
{
    if (Book.Embeds.Count() == 0)
        return;
    std::string& data = Book.Embeds.GetItem(0)->Data;
    if (Book.Body.Empty())
        Book.Body.SetText(data);
    std::string().swap(data);
    // The body is compressed while the cover is made (neither changes the lines), so that the
    // save only writes.
    TEmbeddedItem* body = Book.Embeds.GetItem(0);
    std::future<std::string> packed;
    if (body->Compression == 1) {
        try {
            packed = std::async(std::launch::async, [&Book] { return Bzip2CompressLines(Book.Body.Lines()); });
        } catch (const std::system_error&) {
            // Without a thread the save compresses the body itself.
        }
    }
    const bool made = ImportUi().MakeCover(Book);
    if (packed.valid()) {
        try {
            body->Packed = packed.get();
        } catch (const std::bad_alloc&) {
        }
    }
    std::string cover;
    if (made)
        cover = Book.Picture.SaveToJpeg();
    if (cover.empty() && Book.Embeds.Count() > 1 && Book.Embeds.GetItem(1)->Name == kCoverFileName)
        cover = Book.Embeds.GetItem(1)->Data;
    if (!cover.empty())
        AddStoredItem(Book, kCoverFileName, std::move(cover), 0);
}

TBookObject* SaveIntoLibrary(TLibrary& Catalogue, std::unique_ptr<TBookObject> Book, const std::string& FileName)
{
    const std::string newName = Catalogue.MakeBookFileName(*Book, FileName);
    Book->FileName = newName;
    if (!Book->Save())
        return nullptr;
    Book.reset();
    TBookObject* added = Catalogue.AddBookFromFile(newName);
    // A saved file the catalogue cannot read would only turn up again at the next refresh.
    if (added == nullptr)
        RemoveFile(newName);
    return added;
}

// libarchive turns member names into the thread's locale charset; with the C locale of a plain
// start every non-ASCII UTF-8 name would be lost. Names are read under UTF-8 for the time of one
// archive, on this thread only.
class TUtf8NamesScope {
public:
    TUtf8NamesScope()
    {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8 != static_cast<locale_t>(nullptr))
            FOld = uselocale(utf8);
    }
    ~TUtf8NamesScope()
    {
        if (FOld != static_cast<locale_t>(nullptr))
            uselocale(FOld);
    }
    TUtf8NamesScope(const TUtf8NamesScope&) = delete;
    TUtf8NamesScope& operator=(const TUtf8NamesScope&) = delete;

private:
    locale_t FOld = static_cast<locale_t>(nullptr);
};

class TArchiveReader {
public:
    TArchiveReader(const std::string& FileName, bool Rar)
        : FArchive(archive_read_new())
    {
        if (FArchive == nullptr)
            return;
        if (Rar) {
            archive_read_support_format_rar(FArchive);
            archive_read_support_format_rar5(FArchive);
        } else {
            archive_read_support_format_zip(FArchive);
        }
        FOpen = archive_read_open_filename(FArchive, FileName.c_str(), kIoBufferSize) == ARCHIVE_OK;
    }
    ~TArchiveReader()
    {
        if (FArchive != nullptr)
            archive_read_free(FArchive);
    }
    TArchiveReader(const TArchiveReader&) = delete;
    TArchiveReader& operator=(const TArchiveReader&) = delete;

    bool Open() const { return FOpen; }
    archive* Handle() const { return FArchive; }
    std::string ErrorText() const
    {
        const char* text = FArchive != nullptr ? archive_error_string(FArchive) : nullptr;
        return text != nullptr ? text : "unknown error";
    }

private:
    archive* FArchive;
    bool FOpen = false;
};

// Names without the UTF-8 mark come from DOS-era zip and RAR tools, which wrote the OEM code
// page; for the Cyrillic users of this program that is cp866.
std::string MemberNameOf(archive_entry* Entry)
{
    const char* name = archive_entry_pathname(Entry);
    if (name == nullptr)
        name = archive_entry_pathname_utf8(Entry);
    if (name == nullptr)
        return std::string();
    const std::string raw(name);
    return IsValidUtf8(raw) ? raw : ToUtf8(raw, TCodePage::cp866);
}

// Only plain files are candidates: links and folders never become members.
bool IsPlainFile(archive_entry* Entry)
{
    return archive_entry_filetype(Entry) == AE_IFREG && archive_entry_hardlink(Entry) == nullptr
        && archive_entry_symlink(Entry) == nullptr;
}

struct TMember {
    std::string Name;
    bool Encrypted = false;
    int64_t Size = -1;
};

bool ListMembers(const std::string& ArchiveName, bool Rar, std::vector<TMember>& Members, std::string& Error)
{
    TUtf8NamesScope utf8Names;
    TArchiveReader reader(ArchiveName, Rar);
    if (!reader.Open()) {
        Error = reader.ErrorText();
        return false;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(reader.Handle(), &entry);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN) {
            Error = reader.ErrorText();
            return false;
        }
        if (!IsPlainFile(entry))
            continue;
        TMember member;
        member.Name = MemberNameOf(entry);
        if (member.Name.empty())
            continue;
        member.Encrypted = archive_entry_is_encrypted(entry) != 0;
        if (archive_entry_size_is_set(entry))
            member.Size = archive_entry_size(entry);
        Members.push_back(std::move(member));
    }
}

bool WriteAll(int Handle, const char* Data, size_t Count)
{
    while (Count > 0) {
        const ssize_t n = ::write(Handle, Data, Count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Data += n;
        Count -= static_cast<size_t>(n);
    }
    return true;
}

// A new plain file; whatever had the name before (a link planted in the working folder
// included) is removed first, and a link that appears meanwhile is never followed.
int CreateMemberFile(const std::string& Path)
{
    ::unlink(Path.c_str());
    return ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

class TMemberFile {
public:
    explicit TMemberFile(const std::string& Path)
        : FPath(Path)
        , FHandle(CreateMemberFile(Path))
    {
    }
    ~TMemberFile()
    {
        if (FHandle >= 0)
            ::close(FHandle);
        if (!FKept)
            RemoveFile(FPath);
    }
    TMemberFile(const TMemberFile&) = delete;
    TMemberFile& operator=(const TMemberFile&) = delete;

    bool Open() const { return FHandle >= 0; }
    // False when the limit would be passed or the disk refuses.
    bool Write(const char* Data, size_t Count)
    {
        FSize += static_cast<int64_t>(Count);
        if (FSize > ArchiveMemberLimit) {
            FTooLarge = true;
            return false;
        }
        return WriteAll(FHandle, Data, Count);
    }
    bool TooLarge() const { return FTooLarge; }
    bool Keep()
    {
        const bool closed = ::close(FHandle) == 0;
        FHandle = -1;
        FKept = closed;
        return closed;
    }

private:
    std::string FPath;
    int FHandle;
    int64_t FSize = 0;
    bool FTooLarge = false;
    bool FKept = false;
};

void ShowArchiveError(const std::string& Detail)
{
    ImportUi().ShowError(Translate(kMsgCannotRead) + ": " + Detail);
}

bool ExtractMember(const std::string& ArchiveName, bool Rar, const std::string& MemberName, const std::string& Target)
{
    TUtf8NamesScope utf8Names;
    TArchiveReader reader(ArchiveName, Rar);
    if (!reader.Open()) {
        ShowArchiveError(reader.ErrorText());
        return false;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(reader.Handle(), &entry);
        if (r == ARCHIVE_EOF) {
            ImportUi().ShowError(Translate(kMsgCannotRead));
            return false;
        }
        if (r < ARCHIVE_WARN) {
            ShowArchiveError(reader.ErrorText());
            return false;
        }
        if (IsPlainFile(entry) && MemberNameOf(entry) == MemberName)
            break;
    }
    TMemberFile file(Target);
    if (!file.Open()) {
        ImportUi().ShowError(Translate(kMsgCannotWrite));
        return false;
    }
    std::vector<char> buffer(kIoBufferSize);
    for (;;) {
        const la_ssize_t n = archive_read_data(reader.Handle(), buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            ShowArchiveError(reader.ErrorText());
            return false;
        }
        if (!file.Write(buffer.data(), static_cast<size_t>(n))) {
            ImportUi().ShowError(Translate(file.TooLarge() ? kMsgMemberTooLarge : kMsgCannotWrite));
            return false;
        }
    }
    if (!file.Keep()) {
        ImportUi().ShowError(Translate(kMsgCannotWrite));
        return false;
    }
    return true;
}

// What the headers of a RAR file say that libarchive does not report: volumes, encrypted
// headers, and (for RAR 5) which files are encrypted and which are links.
struct TRarFacts {
    bool Volume = false;
    bool HeadersEncrypted = false;
    std::vector<std::string> EncryptedNames;
    std::vector<std::string> LinkNames;
};

class TByteReader {
public:
    explicit TByteReader(std::string_view Bytes)
        : FBytes(Bytes)
    {
    }
    bool Vint(uint64_t& Value)
    {
        Value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (FPos >= FBytes.size())
                return false;
            const auto b = static_cast<unsigned char>(FBytes[FPos++]);
            Value |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }
    bool Skip(uint64_t Count)
    {
        if (Count > FBytes.size() - FPos)
            return false;
        FPos += static_cast<size_t>(Count);
        return true;
    }
    bool Bytes(uint64_t Count, std::string& Out)
    {
        if (Count > FBytes.size() - FPos)
            return false;
        Out.assign(FBytes.substr(FPos, static_cast<size_t>(Count)));
        FPos += static_cast<size_t>(Count);
        return true;
    }
    size_t Position() const { return FPos; }

private:
    std::string_view FBytes;
    size_t FPos = 0;
};

bool ReadAt(int Handle, uint64_t Offset, size_t Count, std::string& Out)
{
    Out.resize(Count);
    size_t done = 0;
    while (done < Count) {
        const ssize_t n = ::pread(Handle, Out.data() + done, Count - done, static_cast<off_t>(Offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    Out.resize(done);
    return done == Count;
}

// Looks for the records of file encryption (type 1) and of links (type 5) in a RAR 5 file header.
void ScanRar5FileHeader(std::string_view Header, uint64_t HeaderFlags, TRarFacts& Facts)
{
    TByteReader r(Header);
    uint64_t value = 0, extraSize = 0, fileFlags = 0, nameLength = 0;
    if (!r.Vint(value) || !r.Vint(value))
        return;
    if ((HeaderFlags & 0x0001) != 0 && !r.Vint(extraSize))
        return;
    if ((HeaderFlags & 0x0002) != 0 && !r.Vint(value))
        return;
    if (!r.Vint(fileFlags) || !r.Vint(value) || !r.Vint(value))
        return;
    if ((fileFlags & 0x0002) != 0 && !r.Skip(4))
        return;
    if ((fileFlags & 0x0004) != 0 && !r.Skip(4))
        return;
    std::string name;
    if (!r.Vint(value) || !r.Vint(value) || !r.Vint(nameLength) || !r.Bytes(nameLength, name))
        return;
    if (extraSize > Header.size() - r.Position())
        return;
    TByteReader extra(Header.substr(Header.size() - static_cast<size_t>(extraSize)));
    uint64_t recordSize = 0, recordType = 0;
    while (extra.Vint(recordSize)) {
        const size_t start = extra.Position();
        if (!extra.Vint(recordType))
            return;
        if (recordType == 0x01)
            Facts.EncryptedNames.push_back(name);
        else if (recordType == 0x05)
            Facts.LinkNames.push_back(name);
        if (recordSize < extra.Position() - start || !extra.Skip(recordSize - (extra.Position() - start)))
            return;
    }
}

void ScanRar5(int Handle, TRarFacts& Facts)
{
    // Bounds the walk over a hostile file; real archives have far fewer blocks.
    constexpr int kMaxBlocks = 1 << 20;
    constexpr uint64_t kMaxHeaderSize = 2 * 1024 * 1024;
    uint64_t pos = 8;
    for (int block = 0; block < kMaxBlocks; ++block) {
        std::string head;
        ReadAt(Handle, pos, 4 + 3, head);
        if (head.size() < 5)
            return;
        TByteReader sizeReader(std::string_view(head).substr(4));
        uint64_t headerSize = 0;
        if (!sizeReader.Vint(headerSize) || headerSize == 0 || headerSize > kMaxHeaderSize)
            return;
        const uint64_t headerStart = pos + 4 + sizeReader.Position();
        std::string header;
        if (!ReadAt(Handle, headerStart, static_cast<size_t>(headerSize), header))
            return;
        TByteReader r(header);
        uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
        if (!r.Vint(type) || !r.Vint(flags))
            return;
        if ((flags & 0x0001) != 0 && !r.Vint(extraSize))
            return;
        if ((flags & 0x0002) != 0 && !r.Vint(dataSize))
            return;
        if (type == 1) {
            uint64_t archiveFlags = 0;
            if (r.Vint(archiveFlags) && (archiveFlags & 0x0001) != 0)
                Facts.Volume = true;
        } else if (type == 2) {
            ScanRar5FileHeader(header, flags, Facts);
        } else if (type == 4) {
            Facts.HeadersEncrypted = true;
            return;
        } else if (type == 5) {
            return;
        }
        const uint64_t next = headerStart + headerSize + dataSize;
        if (next <= pos || dataSize > (uint64_t(1) << 62))
            return;
        pos = next;
    }
}

TRarFacts ScanRarHeaders(const std::string& ArchiveName)
{
    TRarFacts facts;
    const int handle = ::open(ArchiveName.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return facts;
    std::string start;
    ReadAt(handle, 0, 14, start);
    if (start.size() >= 12 && start.compare(0, 7, std::string("Rar!\x1a\x07\x00", 7)) == 0) {
        // The main header follows the 7-byte marker: CRC (2), type 0x73, flags (2).
        if (static_cast<unsigned char>(start[9]) == 0x73) {
            const unsigned flags = static_cast<unsigned char>(start[10]) | (static_cast<unsigned char>(start[11]) << 8);
            facts.Volume = (flags & 0x0001) != 0;
            facts.HeadersEncrypted = (flags & 0x0080) != 0;
        }
    } else if (start.size() >= 8 && start.compare(0, 8, std::string("Rar!\x1a\x07\x01\x00", 8)) == 0) {
        ScanRar5(handle, facts);
    }
    ::close(handle);
    return facts;
}

bool UnpackOne(const std::string& ArchiveName, std::string& Path, bool Rar)
{
    if (Path.empty())
        return false;
    TRarFacts facts;
    if (Rar) {
        facts = ScanRarHeaders(ArchiveName);
        if (facts.Volume) {
            ImportUi().ShowError(Translate(kMsgMultiVolume));
            return false;
        }
        if (facts.HeadersEncrypted) {
            ImportUi().ShowError(Translate(kMsgArchiveEncrypted));
            return false;
        }
    }
    std::vector<TMember> members;
    std::string error;
    if (!ListMembers(ArchiveName, Rar, members, error)) {
        ShowArchiveError(error);
        return false;
    }
    auto isIn = [](const std::vector<std::string>& List, const std::string& Name) {
        return std::find(List.begin(), List.end(), Name) != List.end();
    };
    members.erase(std::remove_if(members.begin(), members.end(),
                      [&](const TMember& m) { return isIn(facts.LinkNames, m.Name); }),
        members.end());
    TStringList names;
    for (const TMember& m : members)
        names.Add(m.Name);
    std::string selected;
    SelectArchiveMember(names, selected);
    if (selected.empty())
        return false;

    auto same = [&selected](const TMember& m) { return m.Name == selected; };
    if (std::count_if(members.begin(), members.end(), same) > 1) {
        ImportUi().ShowError(Translate(kMsgDuplicateMember));
        return false;
    }
    const auto member = std::find_if(members.begin(), members.end(), same);
    if (member == members.end())
        return false;
    if (member->Encrypted || isIn(facts.EncryptedNames, selected)) {
        ImportUi().ShowError(Translate(kMsgMemberEncrypted));
        return false;
    }
    if (member->Size > ArchiveMemberLimit) {
        ImportUi().ShowError(Translate(kMsgMemberTooLarge));
        return false;
    }
    const std::string bare = BareName(selected);
    if (!UsableFileName(bare)) {
        ImportUi().ShowError(Translate(kMsgBadMemberName));
        return false;
    }
    if (!ForceDirectories(Path)) {
        ImportUi().ShowError(Translate(kMsgCannotWrite));
        return false;
    }
    const std::string target = Path + bare;
    if (!ExtractMember(ArchiveName, Rar, selected, target))
        return false;
    Path = target;
    return true;
}

void ShowGzipError(int Code)
{
    ImportUi().ShowMessage(Translate(kMsgGzipError) + " " + std::to_string(Code));
}

// The member's name: the stored one without folders, else the archive's own name without its
// folder and last extension. Empty when neither can be a file name.
std::string GzipMemberName(const std::string& ArchiveName, const gz_header& Header, size_t NameCapacity)
{
    // zlib leaves a stored name that fills the whole buffer without its terminating zero.
    const size_t length = Header.name != nullptr ? strnlen(reinterpret_cast<const char*>(Header.name), NameCapacity) : 0;
    if (length > 0) {
        const std::string stored(reinterpret_cast<const char*>(Header.name), length);
        if (length < NameCapacity) {
            std::string bare = BareName(stored);
            if (!IsValidUtf8(bare))
                bare = ToUtf8(bare, AnsiCodePage());
            if (UsableFileName(bare))
                return bare;
        }
    }
    std::string name = BareName(ArchiveName);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return UsableFileName(name) ? name : std::string();
}

class TGzipInput {
public:
    explicit TGzipInput(const std::string& FileName)
        : FHandle(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC))
        , FBuffer(kIoBufferSize)
    {
    }
    ~TGzipInput()
    {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TGzipInput(const TGzipInput&) = delete;
    TGzipInput& operator=(const TGzipInput&) = delete;

    bool Open() const { return FHandle >= 0; }
    // Keeps what inflate has not taken yet and appends more; false at the end or on an error.
    bool Refill(z_stream& Z)
    {
        const size_t kept = Z.avail_in;
        if (kept > 0 && Z.next_in != FBuffer.data())
            std::memmove(FBuffer.data(), Z.next_in, kept);
        ssize_t n;
        do
            n = ::read(FHandle, FBuffer.data() + kept, FBuffer.size() - kept);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            FFailed = true;
        Z.next_in = FBuffer.data();
        Z.avail_in = static_cast<uInt>(kept + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        return n > 0;
    }
    bool Failed() const { return FFailed; }

private:
    int FHandle;
    std::vector<Bytef> FBuffer;
    bool FFailed = false;
};

// Decompresses every member of the gzip file into the folder Path under the first member's name.
// Answers 0 or a zlib error code; Refusal is set to the message when the import itself refuses.
int Gunzip(const std::string& ArchiveName, const std::string& Path, std::string& Target, const char*& Refusal)
{
    TGzipInput input(ArchiveName);
    if (!input.Open())
        return Z_ERRNO;
    z_stream z {};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return Z_MEM_ERROR;
    struct TInflateEnd {
        z_stream& Z;
        ~TInflateEnd() { inflateEnd(&Z); }
    } inflateEnd { z };
    std::vector<Bytef> name(4096);
    gz_header header {};
    header.name = name.data();
    header.name_max = static_cast<uInt>(name.size());
    inflateGetHeader(&z, &header);

    std::unique_ptr<TMemberFile> file;
    std::vector<Bytef> out(kIoBufferSize);
    for (;;) {
        if (z.avail_in == 0 && !input.Refill(z))
            return input.Failed() ? Z_ERRNO : Z_BUF_ERROR;
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_NEED_DICT)
            return Z_DATA_ERROR;
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
            return r;
        if (!file && header.done == 1) {
            const std::string member = GzipMemberName(ArchiveName, header, name.size());
            if (member.empty()) {
                Refusal = kMsgBadMemberName;
                return Z_ERRNO;
            }
            Target = Path + member;
            if (!ForceDirectories(Path) || !(file = std::make_unique<TMemberFile>(Target))->Open()) {
                Refusal = kMsgCannotWrite;
                return Z_ERRNO;
            }
        }
        const size_t produced = out.size() - z.avail_out;
        if (produced > 0 && (!file || !file->Write(reinterpret_cast<const char*>(out.data()), produced))) {
            if (file && file->TooLarge())
                Refusal = kMsgMemberTooLarge;
            return Z_ERRNO;
        }
        if (r == Z_STREAM_END) {
            // Concatenated gzip members continue the same file; other trailing bytes are ignored.
            if (z.avail_in < 2)
                input.Refill(z);
            if (z.avail_in < 2 || z.next_in[0] != 0x1f || z.next_in[1] != 0x8b)
                break;
            inflateReset(&z);
        }
    }
    if (!file)
        return Z_DATA_ERROR;
    return file->Keep() ? Z_OK : Z_ERRNO;
}

} // namespace

IImportUi& ImportUi()
{
    return CurrentImportUi != nullptr ? *CurrentImportUi : SilentImportUi;
}

IImportUi* SetImportUi(IImportUi* Ui)
{
    IImportUi* old = CurrentImportUi;
    CurrentImportUi = Ui;
    return old;
}

int ImportTypeOfExtension(const std::string& FileName)
{
    struct TExtension {
        const char* Ext;
        int Type;
    };
    static const TExtension kExtensions[] = {
        { ".delf", kImportBook },
        { ".txt", kImportPlainText },
        { ".text", kImportPlainText },
        { ".doc", kImportDocument },
        { ".htm", kImportHtml },
        { ".html", kImportHtml },
        { ".php", kImportHtml },
        { ".php3", kImportHtml },
        { ".phtml", kImportHtml },
        { ".asp", kImportHtml },
        { ".shtml", kImportHtml },
        { ".zip", kImportArchive },
        { ".gz", kImportArchive },
        { ".rar", kImportArchive },
    };
    const std::string ext = LowerExtension(FileName);
    for (const TExtension& e : kExtensions)
        if (ext == e.Ext)
            return e.Type;
    return kImportByExtension;
}

TBookObject* ImportFile(TLibrary& Catalogue, const std::string& FileName, int ImportType)
{
    try {
        int type = ImportType;
        if (type == kImportByExtension) {
            type = ImportTypeOfExtension(FileName);
            if (type == kImportByExtension)
                type = ImportUi().ExecuteImportType(FileName, false);
        }
        std::unique_ptr<TBookObject> book;
        switch (type % 128) {
        case kImportBook:
            book = ImportBook(FileName);
            break;
        case kImportPlainText:
            book = ImportText(FileName, false, true);
            break;
        case kImportPreformattedText:
            book = ImportText(FileName, true, true);
            break;
        case kImportDocument:
            book = ImportDocument(FileName);
            break;
        case kImportHtml:
            book = ImportHtml(FileName);
            break;
        case kImportArchive:
            return ImportArchive(Catalogue, FileName);
        default:
            break;
        }
        if (!book)
            return nullptr;
        if (type % 128 == kImportPlainText || type % 128 == kImportPreformattedText)
            AddMadeCover(*book);
        return SaveIntoLibrary(Catalogue, std::move(book), FileName);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<TBookObject> ImportBook(const std::string& FileName)
{
    try {
        auto book = std::make_unique<TBookObject>();
        book->Info.Clear();
        book->LoadFromFile(FileName);
        return book;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<TBookObject> ImportPlainText(const std::string& FileName)
{
    return ImportText(FileName, false, false);
}

std::unique_ptr<TBookObject> ImportPreformattedText(const std::string& FileName)
{
    return ImportText(FileName, true, false);
}

std::unique_ptr<TBookObject> ImportDocument(const std::string& /*FileName*/)
{
    ImportUi().ShowMessage(Translate(kMsgNotSupported));
    return nullptr;
}

std::unique_ptr<TBookObject> ImportHtml(const std::string& /*FileName*/)
{
    ImportUi().ShowMessage(Translate(kMsgNotSupported));
    return nullptr;
}

TBookObject* ImportArchive(TLibrary& Catalogue, const std::string& FileName)
{
    std::string path = Catalogue.TempFolder;
    if (!ExtractFromArchive(FileName, path))
        return nullptr;
    TBookObject* book = nullptr;
    try {
        const int type = ImportUi().ExecuteImportType(path, true);
        book = ImportFile(Catalogue, path, type);
    } catch (const std::exception&) {
        book = nullptr;
    }
    RemoveFile(path);
    return book;
}

std::string DownloadFileName(const std::string& URL)
{
    std::string name = DecodeValue("%" + URL + "%");
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t question = name.find('?');
    if (question != std::string::npos) {
        const size_t dot = name.rfind('.');
        name = name.substr(0, question) + (dot == std::string::npos ? std::string() : name.substr(dot));
    }
    std::string kept;
    for (const char c : name)
        if (c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            kept += c;
    // "." and ".." would name the working folder or its parent.
    if (kept.find_first_not_of('.') == std::string::npos)
        return std::string();
    const size_t dot = kept.find('.');
    if (dot != std::string::npos && dot >= 15)
        kept = kept.substr(0, 15) + kept.substr(dot);
    return kept;
}

TBookObject* ImportFromURL(TLibrary& Catalogue, const std::string& URL)
{
    const std::string name = DownloadFileName(URL);
    std::string file;
    int status = 5;
    if (!name.empty() && !Catalogue.TempFolder.empty() && ForceDirectories(Catalogue.TempFolder)) {
        file = Catalogue.TempFolder + name;
        status = ImportUi().Download(URL, file);
    }
    if (status != 0) {
        const std::string text = ImportUi().DownloadErrorText(status);
        if (!text.empty())
            ImportUi().ShowMessage(text);
        RemoveFile(file);
        return nullptr;
    }
    TBookObject* book = ImportFile(Catalogue, file, kImportByExtension);
    RemoveFile(file);
    return book;
}

bool ConvertUnicodeText(std::string_view Bytes, std::string& Text, TTextEncoding& Encoding)
{
    TUnicodeForm form;
    std::string_view body = Bytes;
    auto startsWith = [&Bytes](const char* Mark, size_t Length) {
        return Bytes.size() >= Length && Bytes.compare(0, Length, std::string_view(Mark, Length)) == 0;
    };
    bool cyrillic = false;
    if (startsWith("\xEF\xBB\xBF", 3)) {
        form = TUnicodeForm::Utf8;
        body.remove_prefix(3);
        ScanUtf8(body, cyrillic, true);
    } else if (startsWith("\xFF\xFE", 2)) {
        form = TUnicodeForm::Utf16LE;
        body.remove_prefix(2);
    } else if (startsWith("\xFE\xFF", 2)) {
        form = TUnicodeForm::Utf16BE;
        body.remove_prefix(2);
    } else {
        form = TUnicodeForm::Utf8;
        if (AsciiPrefix(Bytes) == Bytes.size() || !ScanUtf8(Bytes, cyrillic, false))
            return false;
    }
    if (form != TUnicodeForm::Utf8)
        ForEachCodePoint(body, form, [&cyrillic](char32_t C) { cyrillic = cyrillic || IsCyrillicLetter(C); });
    Encoding = cyrillic ? encWin1251 : encLatin;
    const std::vector<int16_t> reverse = ReverseTable(cyrillic ? TCodePage::cp1251 : TCodePage::cp1252);

    std::string out;
    out.reserve(form == TUnicodeForm::Utf8 ? body.size() : body.size() / 2);
    auto emit = [&out, &reverse](char32_t C) {
        if (C < 0x80) {
            out += static_cast<char>(C);
            return;
        }
        const int b = C < kReverseTableSize ? reverse[C] : -1;
        if (b >= 0)
            out += static_cast<char>(b);
        else
            out += "&#" + std::to_string(static_cast<uint32_t>(C)) + ";";
    };
    if (form == TUnicodeForm::Utf8) {
        // Most of a text is ASCII: its stretches are copied whole.
        size_t i = 0;
        while (i < body.size()) {
            const size_t ascii = AsciiPrefix(body.substr(i));
            out.append(body.data() + i, ascii);
            i += ascii;
            if (i < body.size()) {
                char32_t c = 0;
                emit(DecodeUtf8(body, i, c) ? c : char32_t(0xFFFD));
            }
        }
    } else {
        ForEachCodePoint(body, form, emit);
    }
    Text = std::move(out);
    return true;
}

bool ExtractFromArchive(const std::string& ArchiveName, std::string& Path)
{
    const std::string ext = LowerExtension(ArchiveName);
    if (ext == ".rar")
        return UnrarOne(ArchiveName, Path);
    if (ext == ".zip")
        return UnzipOne(ArchiveName, Path);
    if (ext == ".gz")
        return UngzOne(ArchiveName, Path);
    return false;
}

bool UnzipOne(const std::string& ArchiveName, std::string& Path)
{
    return UnpackOne(ArchiveName, Path, false);
}

bool UnrarOne(const std::string& ArchiveName, std::string& Path)
{
    return UnpackOne(ArchiveName, Path, true);
}

bool UngzOne(const std::string& ArchiveName, std::string& Path)
{
    if (Path.empty())
        return false;
    std::string target;
    const char* refusal = nullptr;
    const int code = Gunzip(ArchiveName, Path, target, refusal);
    if (refusal != nullptr) {
        ImportUi().ShowError(Translate(refusal));
        return false;
    }
    if (code != Z_OK) {
        ShowGzipError(code);
        return false;
    }
    Path = target;
    return true;
}

void SelectArchiveMember(const TStringList& Names, std::string& Selected)
{
    Selected.clear();
    TStringList candidates;
    for (const std::string& name : Names.Lines()) {
        const std::string ext = LowerExtension(name);
        if (ext == ".txt" || ext == ".delf")
            candidates.Add(name);
    }
    if (candidates.Empty()) {
        ImportUi().ShowError(Translate(kMsgNoTextFiles));
        return;
    }
    if (candidates.Count() == 1) {
        Selected = candidates[0];
        return;
    }
    ImportUi().ChooseArchiveMember(candidates, Selected);
}
