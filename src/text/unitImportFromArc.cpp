/*
 * Brings a file, an archive member or a download into the library as a book. ImportFile picks the
 * branch by type, builds a TBookObject from text, an e-book or a stored book, adds a cover where
 * one has to be made, and has SaveIntoLibrary write the book and load it again through the
 * catalogue. ImportArchive and ImportFromURL first put a file into the temporary folder, pass it
 * to ImportFile and delete it afterwards. Questions and messages go through the current IImportUi,
 * and failures come back as nullptr or false.
 */
#include "text/unitImportFromArc.h"

#include "app/unitSettings.h"
#include "common/unitAnsi.h"
#include "common/unitArchive.h"
#include "common/unitBzip2.h"
#include "common/unitFileNames.h"
#include "common/unitGzip.h"
#include "common/unitStreams.h"
#include "persist/unitDataStreaming.h"
#include "common/unitResample.h"
#include "text/unitBookBuilder.h"
#include "text/unitEpubImport.h"
#include "text/unitFb2Import.h"
#include "text/unitHtmlBook.h"
#include "text/unitTextConverter.h"
#include "text/unitUnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <future>
#include <system_error>
#include <unistd.h>
#include <vector>

// The most bytes one unpacked member may have. It is checked against the listed size and also
// handed to the unpacking itself, for gzip files too.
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

// Stands in when no interface is set: questions get no real answer and messages vanish. The empty
// Selected makes UnpackOne give up without an error, so an archive with several candidates is not
// imported.
class TSilentImportUi : public IImportUi {
public:
    int ExecuteImportType(const std::string&, bool) override { return kImportByExtension; }
    void ChooseArchiveMember(const TStringList&, std::string& Selected) override { Selected.clear(); }
    void ShowError(const std::string&) override { }
    void ShowMessage(const std::string&) override { }
};

TSilentImportUi SilentImportUi;
// Not owned: whoever sets it must keep the object alive until it is replaced. Null means the
// silent one.
IImportUi* CurrentImportUi = nullptr;

// The result of unlink is ignored, so a file that was never made does no harm. The test for an
// empty path lets callers pass a name they never got to fill.
void RemoveFile(const std::string& Path)
{
    if (!Path.empty())
        ::unlink(Path.c_str());
}

// A file name (UTF-8 on this system) as book text in the book's code page.
std::string FileNameAsBookText(const std::string& Name, const std::string& Charset)
{
    // A name that is not valid UTF-8 cannot be converted and is kept byte for byte.
    if (!IsValidUtf8(Name))
        return Name;
    return FromUtf8(Name, IsCyrillicCharset(Charset) ? TCodePage::cp1251 : TCodePage::cp1252);
}

// ConversionContext is global and gets pointers to locals of ImportText, so it must be emptied on
// each way out, exceptions included. It is reset to a fresh context, not to an earlier one, so
// these scopes do not nest.
struct TConversionContextScope {
    ~TConversionContextScope() { ConversionContext = TConversionContext(); }
};

std::string DefaultCoverPath()
{
    return DataFolder + "data/" + kCoverFileName;
}

// The order of calls counts: the body has to be added first, as AddMadeCover takes item 0 for the
// body and looks for the default cover in item 1.
TEmbeddedItem* AddStoredItem(TBookObject& Book, const std::string& Name, std::string Data, uint8_t Compression)
{
    // Size is a 32-bit field, so longer data would be recorded with a wrong length; it is refused
    // before an item is added.
    if (Data.size() > static_cast<size_t>(INT32_MAX))
        throw EWriteError("embedded item too large");
    TEmbeddedItem* item = Book.Embeds.AddItem();
    item->Name = Name;
    item->Compression = Compression;
    item->Reserved = 0;
    // Size is taken before the move on the next line empties Data.
    item->Size = static_cast<int32_t>(Data.size());
    item->Data = std::move(Data);
    return item;
}

void AppendLines(TStringList& Target, TStringList& Source)
{
    auto& lines = Target.Lines();
    lines.insert(lines.end(), std::make_move_iterator(Source.Lines().begin()),
        std::make_move_iterator(Source.Lines().end()));
    // The strings were moved from and hold unspecified text, so the source list is emptied.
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
    // Text that ConvertUnicodeText handled is already in its code page; a second conversion would
    // garble it, so guessing the encoding is left to the other files.
    if (!unicode)
        ConvertLines(DetectEncoding(lines), lines);

    TOptionsList contentsNames, contentsIndex, encodingInfo, pageFirstLine, pageLastLine;
    TStringList parFirstLine;
    auto book = std::make_unique<TBookObject>();
    std::string errorText;
    bool converted = false;
    {
        // The converter takes its output lists, the target book and the job from the global
        // context, so all of it is set before the call. The scope ends before the error is shown
        // or the results are used.
        TConversionContextScope scope;
        ConversionContext.ContentsNames = &contentsNames;
        ConversionContext.ContentsIndex = &contentsIndex;
        ConversionContext.EncodingInfo = &encodingInfo;
        ConversionContext.TargetBook = book.get();
        ConversionContext.Job = ImportUi().ConversionJob();
        ConversionContext.ContentsRules = ImportUi().ContentsRules();
        converted = ConvertTextToBook(lines, errorText, pageFirstLine, pageLastLine, parFirstLine, Preformatted);
    }
    if (!converted) {
        ImportUi().ShowError(Translate(errorText));
        return nullptr;
    }

    try {
        // Two sources for the encoding: the one found while converting Unicode, or else the
        // "Encoding" value the converter left in encodingInfo.
        const std::string charset
            = unicode ? CharsetName(unicodeEncoding) : encodingInfo.GetValue("Encoding");
        const std::string bareName = FileNameAsBookText(BareName(FileName), charset);
        if (BodyAsLines) {
            book->Body.Lines() = std::move(lines.Lines());
            AddStoredItem(*book, bareName, std::string(), kCompressionBzip2);
        } else {
            // The lines are joined into one string and released before it is stored, so the two
            // stand side by side only during the join.
            std::string body = lines.Text();
            lines = TStringList();
            AddStoredItem(*book, bareName, std::move(body), kCompressionBzip2);
        }
        book->CurrentState()->SetValue("Encoding", charset);
        AppendLines(*book->Info.Section("Contents Names"), contentsNames);
        AppendLines(*book->Info.Section("Contents Index"), contentsIndex);
        AppendLines(*book->Info.Section("Page First Line"), pageFirstLine);
        AppendLines(*book->Info.Section("Page Last Line"), pageLastLine);
        AppendLines(*book->Info.Section("Paragraph First Line"), parFirstLine);
        if (book->GeneralInfo()->GetValue("Title").empty())
            book->GeneralInfo()->SetValue("Title", bareName);
        // Comes last because a missing cover file throws: by then the body, encoding, contents,
        // page lists and title are all in place.
        AddStoredItem(*book, kCoverFileName, ReadFileBytes(DefaultCoverPath()), kCompressionStored);
    } catch (const std::exception&) {
        // The book stays as far as it was built, as a missing default cover must not stop an import.
    }
    return book;
}

// Loads the body from item 0 unless the lines are there already, and adds the made cover: the
// book's own picture fitted to the cover size when OwnPicture holds a usable one, else the
// photographed first page; without a cover maker the default cover stands in for it. Item 0 then
// gives up its data, which the save makes again from the lines.
void AddMadeCover(TBookObject& Book, std::string OwnPicture = std::string())
{
    // Without a body item there is nothing to compress or to photograph.
    if (Book.Embeds.Count() == 0)
        return;
    std::string& data = Book.Embeds.GetItem(0)->Data;
    if (Book.Body.Empty())
        Book.Body.SetText(data);
    // Swapping with a temporary frees the buffer, while clear() would usually keep its capacity.
    std::string().swap(data);
    // The body is compressed while the cover is made (neither changes the lines), so that the
    // save only writes.
    TEmbeddedItem* body = Book.Embeds.GetItem(0);
    // The worker reads Book through a reference. A future made by std::async waits in its
    // destructor, so even when making the cover throws, the worker is done before this function is
    // left.
    std::future<std::string> packed;
    if (body->Compression == kCompressionBzip2) {
        try {
            packed = std::async(std::launch::async, [&Book] { return Bzip2CompressLines(Book.Body.Lines()); });
        } catch (const std::system_error&) {
            // Without a thread the save compresses the body itself.
        }
    }
    bool made = false;
    if (!OwnPicture.empty()) {
        TImage picture;
        made = FitCoverPicture(OwnPicture, picture);
        std::string().swap(OwnPicture);
        if (made)
            Book.Picture = std::move(picture);
    }
    // Reached with an empty picture as well as with one that could not be decoded or scaled.
    if (!made)
        made = ImportUi().MakeCover(Book);
    if (packed.valid()) {
        // get() waits for the worker and rethrows what it threw. Running out of memory there is
        // let pass, and Packed stays unset, as when no thread could be started; other exceptions
        // go up to the caller.
        try {
            body->Packed = packed.get();
        } catch (const std::bad_alloc&) {
        }
    }
    std::string cover;
    if (made)
        cover = Book.Picture.SaveToJpeg();
    // Used when no cover was made or the JPEG came out empty. The default cover's data is copied,
    // as item 1 keeps its own.
    if (cover.empty() && Book.Embeds.Count() > 1 && Book.Embeds.GetItem(1)->Name == kCoverFileName)
        cover = Book.Embeds.GetItem(1)->Data;
    if (!cover.empty())
        AddStoredItem(Book, kCoverFileName, std::move(cover), kCompressionStored);
}

enum class TStructuredKind { Html, Fb2, Epub };

// The progress window of an e-book import: shown from the start, gone at the end however the
// import ends. Reading, the paragraph index and the page index are its steps.
class TStructuredProgress {
public:
    // A null Job is allowed and makes the whole object do nothing, as for an import without a
    // progress window.
    explicit TStructuredProgress(TJobInfo* Job)
        : FJob(Job)
    {
        if (FJob == nullptr)
            return;
        FJob->ShowProgress();
        // One more than the steps, as the converter counts: the overall figure of step k runs
        // from k to k + 1 quarters, so the bar grows through the whole import.
        FJob->StepCount = 4;
    }
    ~TStructuredProgress()
    {
        if (FJob != nullptr)
            FJob->HideProgress();
    }
    // A copy would hide the window a second time, possibly while the import is still running.
    TStructuredProgress(const TStructuredProgress&) = delete;
    TStructuredProgress& operator=(const TStructuredProgress&) = delete;

private:
    TJobInfo* FJob;
};

std::unique_ptr<TBookObject> ImportStructured(const std::string& FileName, TStructuredKind Kind, std::string* Cover)
{
    TBookBuilder builder;
    // Lets a reader report a missing cover while it is still at work, so that CoverWanted need not
    // wait for the end of the reading.
    builder.CoverMissing = [] { ImportUi().CoverWanted(); };
    builder.Job = ImportUi().ConversionJob();
    // Lives until the function returns, so Build and the adding of the items still run under the
    // progress window.
    TStructuredProgress progress(builder.Job);
    std::string errorText;
    bool read = false;
    if (Kind == TStructuredKind::Epub) {
        // The EPUB reader opens the file itself, while FB2 and HTML are read into memory first and
        // parsed from there.
        read = ReadEpubBook(FileName, builder, errorText);
    } else {
        std::string bytes;
        try {
            bytes = ReadFileBytes(FileName);
        } catch (const std::exception&) {
            ImportUi().ShowError(Translate("Cannot read the document"));
            return nullptr;
        }
        read = Kind == TStructuredKind::Fb2 ? ReadFb2Book(bytes, builder, errorText)
                                            : ReadHtmlBook(bytes, builder, errorText);
    }
    // A picture that turns out unusable still gets its cover made, only later.
    if (read && builder.CoverBytes.empty() && Kind != TStructuredKind::Epub)
        ImportUi().CoverWanted();
    std::unique_ptr<TBookObject> book;
    if (read)
        book = builder.Build(errorText);
    if (!book) {
        // A stopped import needs no message: the person asked for it. The message names the file:
        // of several books dropped at once, it says which one failed.
        if (!builder.Cancelled())
            ImportUi().ShowError(Translate(errorText.empty() ? "Unspecified Error" : errorText)
                + ": " + FromUtf8(BareName(FileName), MessagesCodePage()));
        return nullptr;
    }
    // Handed over only once the book is built, so a failed import leaves Cover as it was. The HTML
    // import passes null here, as its reader sets no cover bytes.
    if (Cover != nullptr)
        *Cover = std::move(builder.CoverBytes);
    const std::string charset = book->CurrentState()->GetValue("Encoding");
    const std::string bareName = FileNameAsBookText(BareName(FileName), charset);
    // Item 0 is left without data, as in ImportText with BodyAsLines: the save fills it from the
    // book's lines.
    AddStoredItem(*book, bareName, std::string(), kCompressionBzip2);
    if (book->GeneralInfo()->GetValue("Title").empty())
        book->GeneralInfo()->SetValue("Title", bareName);
    try {
        AddStoredItem(*book, kCoverFileName, ReadFileBytes(DefaultCoverPath()), kCompressionStored);
    } catch (const std::exception&) {
        // A missing default cover must not stop an import.
    }
    return book;
}

// Expects a bare type; ImportFile reduces it by kImportTypeModulus before asking.
bool IsStructuredType(int Type)
{
    return Type == kImportHtml || Type == kImportFb2 || Type == kImportEpub;
}

TBookObject* SaveIntoLibrary(TLibrary& Catalogue, std::unique_ptr<TBookObject> Book, const std::string& FileName)
{
    const std::string newName = Catalogue.MakeBookFileName(*Book, FileName);
    Book->FileName = newName;
    // A failed save ends here without a message; the caller just gets nullptr.
    if (!Book->Save())
        return nullptr;
    // The built book is released before the catalogue loads the saved file, so a large one is not
    // in memory twice. The pointer returned is the catalogue's book, not the one passed in.
    Book.reset();
    TBookObject* added = Catalogue.AddBookFromFile(newName);
    // A saved file the catalogue cannot read would only turn up again at the next refresh.
    if (added == nullptr)
        RemoveFile(newName);
    return added;
}

// Detail is libarchive's own text, shown after the message.
void ShowArchiveError(TArchiveError Error, const std::string& Detail)
{
    switch (Error) {
    case TArchiveError::Ok:
        return;
    case TArchiveError::CannotRead:
        ImportUi().ShowError(Translate(kMsgCannotRead) + ": " + Detail);
        return;
    case TArchiveError::MemberMissing:
        ImportUi().ShowError(Translate(kMsgCannotRead));
        return;
    case TArchiveError::CannotWrite:
        ImportUi().ShowError(Translate(kMsgCannotWrite));
        return;
    case TArchiveError::TooLarge:
        ImportUi().ShowError(Translate(kMsgMemberTooLarge));
        return;
    }
}

void ShowGzipError(TGzipError Error)
{
    switch (Error) {
    case TGzipError::Ok:
        return;
    case TGzipError::BadMemberName:
        ImportUi().ShowError(Translate(kMsgBadMemberName));
        return;
    case TGzipError::CannotWrite:
        ImportUi().ShowError(Translate(kMsgCannotWrite));
        return;
    case TGzipError::TooLarge:
        ImportUi().ShowError(Translate(kMsgMemberTooLarge));
        return;
    case TGzipError::FileError:
    case TGzipError::StreamError:
    case TGzipError::DataError:
    case TGzipError::MemoryError:
    case TGzipError::Truncated:
        // The number shown is the enumerator's own value, so reordering TGzipError changes what
        // people see and report.
        ImportUi().ShowMessage(Translate(kMsgGzipError) + " " + std::to_string(static_cast<int>(Error)));
        return;
    }
}

// Path goes in as the target folder, ending in a separator since the name is simply appended, and
// comes out as the unpacked file. On failure it keeps its old value.
bool UnpackOne(const std::string& ArchiveName, std::string& Path, TArchiveFormat Format)
{
    if (Path.empty())
        return false;
    // Stays empty for a zip, so the later lookups of link and encrypted names find nothing and
    // only the member list counts.
    TRarFacts facts;
    if (Format == TArchiveFormat::Rar) {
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
    std::vector<TArchiveMember> members;
    std::string detail;
    const TArchiveError listed = ListArchiveMembers(ArchiveName, Format, members, detail);
    if (listed != TArchiveError::Ok) {
        ShowArchiveError(listed, detail);
        return false;
    }
    auto isIn = [](const std::vector<std::string>& List, const std::string& Name) {
        return std::find(List.begin(), List.end(), Name) != List.end();
    };
    // Links are taken out before the choice, so they are neither offered nor counted as
    // duplicates.
    members.erase(std::remove_if(members.begin(), members.end(),
                      [&](const TArchiveMember& m) { return isIn(facts.LinkNames, m.Name); }),
        members.end());
    TStringList names;
    for (const TArchiveMember& m : members)
        names.Add(m.Name);
    std::string selected;
    SelectArchiveMember(names, selected);
    if (selected.empty())
        return false;

    auto same = [&selected](const TArchiveMember& m) { return m.Name == selected; };
    // Extraction finds the member by its name, and with two of the same name it would be unclear
    // which one is meant.
    if (std::count_if(members.begin(), members.end(), same) > 1) {
        ImportUi().ShowError(Translate(kMsgDuplicateMember));
        return false;
    }
    const auto member = std::find_if(members.begin(), members.end(), same);
    // Can only happen when the interface answers with a name that was not in the list.
    if (member == members.end())
        return false;
    if (member->Encrypted || isIn(facts.EncryptedNames, selected)) {
        ImportUi().ShowError(Translate(kMsgMemberEncrypted));
        return false;
    }
    // The listed size is only what the archive claims, hence the same limit again in
    // ExtractArchiveMember; this test saves the work when the claim is already too large.
    if (member->Size > ArchiveMemberLimit) {
        ImportUi().ShowError(Translate(kMsgMemberTooLarge));
        return false;
    }
    // Only the bare name is joined to the folder, so directories in the member's name have no say
    // in where the file lands. What remains must still be usable as a name.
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
    const TArchiveError extracted
        = ExtractArchiveMember(ArchiveName, Format, selected, target, ArchiveMemberLimit, detail);
    if (extracted != TArchiveError::Ok) {
        ShowArchiveError(extracted, detail);
        return false;
    }
    Path = target;
    return true;
}

} // namespace

IImportUi& ImportUi()
{
    return CurrentImportUi != nullptr ? *CurrentImportUi : SilentImportUi;
}

// Returns the former interface, null for the silent one, so a caller can put it back later.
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
    // Compared whole and in lower case, so the order of the entries does not matter. A name like
    // "tale.fb2.zip" counts as an archive, and its member is judged again after unpacking.
    static const TExtension kExtensions[] = {
        { ".delf", kImportBook },
        { ".txt", kImportPlainText },
        { ".text", kImportPlainText },
        { ".doc", kImportDocument },
        { ".htm", kImportHtml },
        { ".html", kImportHtml },
        { ".xhtml", kImportHtml },
        { ".xht", kImportHtml },
        { ".fb2", kImportFb2 },
        { ".epub", kImportEpub },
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
        // The extension is asked first and the person only when it is unknown. A type given by the
        // caller skips both.
        if (type == kImportByExtension) {
            type = ImportTypeOfExtension(FileName);
            if (type == kImportByExtension)
                type = ImportUi().ExecuteImportType(FileName, false);
        }
        std::unique_ptr<TBookObject> book;
        std::string cover;
        // Only the remainder picks the branch, so a type may carry more in its higher part.
        switch (type % kImportTypeModulus) {
        case kImportBook:
            book = ImportBook(FileName);
            break;
        case kImportPlainText:
            // Asked for before the text is read, long before AddMadeCover needs the picture. The
            // e-book branches ask inside ImportStructured, when they know that no picture was
            // found.
            ImportUi().CoverWanted();
            book = ImportText(FileName, false, true);
            break;
        case kImportPreformattedText:
            ImportUi().CoverWanted();
            book = ImportText(FileName, true, true);
            break;
        case kImportDocument:
            book = ImportDocument(FileName);
            break;
        case kImportHtml:
            book = ImportHtml(FileName);
            break;
        case kImportFb2:
            book = ImportFb2(FileName, &cover);
            break;
        case kImportEpub:
            book = ImportEpub(FileName, &cover);
            break;
        case kImportArchive:
            // Returns at once: the member goes through ImportFile on its own, which makes its
            // cover and saves it, so doing either here would repeat the work.
            return ImportArchive(Catalogue, FileName);
        default:
            break;
        }
        if (!book)
            return nullptr;
        const int branch = type % kImportTypeModulus;
        // Stored books skip this step and keep the items they were loaded with.
        if (branch == kImportPlainText || branch == kImportPreformattedText) {
            AddMadeCover(*book);
        } else if (IsStructuredType(branch)) {
            // The book's own picture is its cover; without a usable one the first page is
            // photographed as for a text.
            AddMadeCover(*book, std::move(cover));
        }
        return SaveIntoLibrary(Catalogue, std::move(book), FileName);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<TBookObject> ImportBook(const std::string& FileName)
{
    try {
        auto book = std::make_unique<TBookObject>();
        // Empties what a new book starts with, so that only the file's own sections remain after
        // loading.
        book->Info.Clear();
        book->LoadFromFile(FileName);
        return book;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<TBookObject> ImportPlainText(const std::string& FileName)
{
    // Unlike the call in ImportFile, this one leaves the whole body as data in item 0, so a caller
    // has the text there without saving the book.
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

std::unique_ptr<TBookObject> ImportHtml(const std::string& FileName)
{
    return ImportStructured(FileName, TStructuredKind::Html, nullptr);
}

std::unique_ptr<TBookObject> ImportFb2(const std::string& FileName, std::string* Cover)
{
    return ImportStructured(FileName, TStructuredKind::Fb2, Cover);
}

std::unique_ptr<TBookObject> ImportEpub(const std::string& FileName, std::string* Cover)
{
    return ImportStructured(FileName, TStructuredKind::Epub, Cover);
}

// Fits a picture whole into 160 x 120, centred on the background. A picture of 300 x 600 gets
// scale 0.2 and becomes 60 x 120, with 50 columns of background on its left and right. Cover is
// left untouched when the result is false.
bool FitCoverPicture(const std::string& Picture, TImage& Cover)
{
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    // The filter keeps at least this many source pixels per cover pixel; what a photograph has
    // beyond that is averaged away beforehand (JPEG in its decoder, PNG in blocks).
    constexpr int kFilterRatio = 3;
    // The library's own background colour.
    constexpr TRgb kBackground { 0, 62, 86 };
    TImage source;
    if (Picture.empty()
        || !source.LoadFromPicture(Picture, kFilterRatio * kWidth, kFilterRatio * kHeight))
        return false;
    double scale = std::min(double(kWidth) / source.Width(), double(kHeight) / source.Height());
    // How many source pixels can be averaged into one while the filter still has its three per
    // cover pixel. At 1600 x 1200 the scale is 0.1 and the factor 3, which leaves about 533 x 400;
    // the scale then has to be worked out anew. Small pictures get 0 or 1 and are not shrunk.
    const int factor = static_cast<int>(1.0 / (scale * kFilterRatio));
    if (factor > 1) {
        source = BoxShrink(source, factor);
        scale = std::min(double(kWidth) / source.Width(), double(kHeight) / source.Height());
    }
    // Rounding can give 0 for a very narrow picture: 1 x 1000 has scale 0.12, and 0.62 is cut to
    // 0, so at least one pixel is kept. The upper bound keeps SetPixel inside the cover.
    const int w = std::max(1, std::min(kWidth, static_cast<int>(source.Width() * scale + 0.5)));
    const int h = std::max(1, std::min(kHeight, static_cast<int>(source.Height() * scale + 0.5)));
    const TImage scaled = LanczosResample(source, w, h);
    if (scaled.Empty())
        return false;
    Cover.Allocate(kWidth, kHeight, kBackground);
    const int left = (kWidth - w) / 2, top = (kHeight - h) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Cover.SetPixel(left + x, top + y, scaled.Pixel(x, y));
    return true;
}

TBookObject* ImportArchive(TLibrary& Catalogue, const std::string& FileName)
{
    // The folder goes in and the unpacked file's path comes out. With an empty TempFolder the
    // unpacking refuses to start.
    std::string path = Catalogue.TempFolder;
    if (!ExtractFromArchive(FileName, path))
        return nullptr;
    TBookObject* book = nullptr;
    try {
        // An e-book member says what it is by its extension; only texts need the question.
        const int known = ImportTypeOfExtension(path);
        const int type = IsStructuredType(known) ? known : ImportUi().ExecuteImportType(path, true);
        book = ImportFile(Catalogue, path, type);
    } catch (const std::exception&) {
        book = nullptr;
    }
    // Runs after success, failure and exceptions alike, which is why they are caught above. A book
    // that was imported has its own file in the library by now.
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
        // A script's address often names the real file in its query: "get.php?file=tale.txt"
        // becomes "get.php" plus ".txt", so the import sees a text.
        const size_t dot = name.rfind('.');
        name = name.substr(0, question) + (dot == std::string::npos ? std::string() : name.substr(dot));
    }
    std::string kept;
    // Only ASCII letters, digits and three signs are kept, so no separator can reach the path. A
    // name made wholly of other characters ends up empty and is not downloaded.
    for (const char c : name)
        if (c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            kept += c;
    // "." and ".." would name the working folder or its parent.
    if (kept.find_first_not_of('.') == std::string::npos)
        return std::string();
    // Plain texts linked as "N.txt.utf-8" are texts: the import goes by the last extension.
    static const std::string kUtf8Text = ".txt.utf-8";
    // Cuts the six characters of ".utf-8", so "1342.txt.utf-8" becomes "1342.txt".
    if (kept.size() > kUtf8Text.size() && kept.compare(kept.size() - kUtf8Text.size(), kUtf8Text.size(), kUtf8Text) == 0)
        kept.resize(kept.size() - 6);
    // Shortens what stands before the first dot to 15 characters and keeps all extensions:
    // "averyveryverylongname.txt" becomes "averyveryverylo.txt". A name without a dot keeps its
    // length.
    const size_t dot = kept.find('.');
    if (dot != std::string::npos && dot >= 15)
        kept = kept.substr(0, 15) + kept.substr(dot);
    return kept;
}

TBookObject* ImportFromURL(TLibrary& Catalogue, const std::string& URL)
{
    const std::string name = DownloadFileName(URL);
    std::string file;
    // Any value but 0 is a failure. This one stays when the name or the folder is unusable and no
    // download is tried, so that case takes the same way out below.
    int status = 5;
    if (!name.empty() && !Catalogue.TempFolder.empty() && ForceDirectories(Catalogue.TempFolder)) {
        file = Catalogue.TempFolder + name;
        status = ImportUi().Download(URL, file);
    }
    if (status != 0) {
        const std::string text = ImportUi().DownloadErrorText(status);
        if (!text.empty())
            ImportUi().ShowMessage(text);
        // Clears away a partly written download; file is still empty when none was begun.
        RemoveFile(file);
        return nullptr;
    }
    TBookObject* book = ImportFile(Catalogue, file, kImportByExtension);
    RemoveFile(file);
    return book;
}

// Path follows the rules of UnpackOne. An unknown extension gives false without any message.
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
    return UnpackOne(ArchiveName, Path, TArchiveFormat::Zip);
}

bool UnrarOne(const std::string& ArchiveName, std::string& Path)
{
    return UnpackOne(ArchiveName, Path, TArchiveFormat::Rar);
}

bool UngzOne(const std::string& ArchiveName, std::string& Path)
{
    if (Path.empty())
        return false;
    std::string target;
    // No member is chosen here, as the gzip format has no list of members; Gunzip settles the
    // file's name itself and reports it in target.
    const TGzipError error = Gunzip(ArchiveName, Path, ArchiveMemberLimit, target);
    if (error != TGzipError::Ok) {
        ShowGzipError(error);
        return false;
    }
    Path = target;
    return true;
}

// Selected comes back empty when nothing fits or the person declines, and callers take that as the
// end of the import. A single candidate is taken without a question. Archives inside the archive
// are not offered.
void SelectArchiveMember(const TStringList& Names, std::string& Selected)
{
    Selected.clear();
    TStringList candidates;
    for (const std::string& name : Names.Lines()) {
        const std::string ext = LowerExtension(name);
        const int type = ImportTypeOfExtension(name);
        // Pages by their usual names only: scripts (".php") inside an archive are code.
        const bool page = ext == ".htm" || ext == ".html" || ext == ".xhtml" || ext == ".xht";
        if (ext == ".txt" || ext == ".delf" || type == kImportFb2 || type == kImportEpub || page)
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
