// unitImportFromArc: import of files, archive members and downloads into the catalogue -- the
// import types, the flow from a file to a saved book, the choice of an archive member and the
// name rules of addresses. The archives themselves are read by common/unitArchive and
// common/unitGzip, Unicode texts converted by text/unitUnicodeText; their failures become messages
// here. Everything that asks or tells the person goes through IImportUi, which each front end
// implements; the core never waits on a window itself.
#pragma once

#include "common/unitStringList.h"
#include "persist/unitBookObject.h"
#include "persist/unitLibrary.h"
#include "text/unitEncodings.h"

#include <cstdint>
#include <memory>
#include <string>

class TJobInfo;

// ImportType codes.
constexpr int kImportBook = 0;
constexpr int kImportPlainText = 1;
constexpr int kImportPreformattedText = 2;
constexpr int kImportDocument = 3;
constexpr int kImportHtml = 4;
constexpr int kImportArchive = 5;
// As an argument: decide by extension. As an answer of the type question: nothing chosen.
constexpr int kImportByExtension = 6;
// Books of structured formats: FictionBook 2 and EPUB (HTML pages are type 4).
constexpr int kImportFb2 = 7;
constexpr int kImportEpub = 8;
// ImportFile takes the branch of the type modulo this: 129 imports as 1.
constexpr int kImportTypeModulus = 128;

// An archive member that unpacks to more bytes than this is refused.
constexpr int64_t kMaxArchiveMemberSize = int64_t(1) << 30;
// The limit the archive readers apply; kMaxArchiveMemberSize unless a test lowers it.
extern int64_t ArchiveMemberLimit;

// The person-facing side of an import. Texts passed in are already translated and in the ANSI
// code page; file and member names are UTF-8, as the file system has them.
class IImportUi {
public:
    virtual ~IImportUi() = default;
    // TdlgImportType.Execute: an ImportType, kImportByExtension when nothing was chosen.
    // InsideArchive is true for the question about a member just taken out of an archive.
    virtual int ExecuteImportType(const std::string& FileName, bool InsideArchive) = 0;
    // The "Select file" choice among several candidate members, in archive order. Selected stays
    // empty when the person chose none.
    virtual void ChooseArchiveMember(const TStringList& Names, std::string& Selected) = 0;
    // The standard error box.
    virtual void ShowError(const std::string& Text) = 0;
    // A plain message box.
    virtual void ShowMessage(const std::string& Text) = 0;
    // The job of the conversion progress, or nullptr for none. Not owned by the caller.
    virtual TJobInfo* ConversionJob() { return nullptr; }
    // Where a conversion writes why each contents entry is there (key k as in the contents), or
    // nullptr when nobody asks. Not owned by the caller.
    virtual TOptionsList* ContentsRules() { return nullptr; }
    // The import will want a made cover (MakeCover) once the book is built: a cover maker that
    // takes long to start may start now. Called at most once an import.
    virtual void CoverWanted() { }
    // The cover maker: renders Book's first page into Book.Picture. False when there is no
    // cover maker or it failed; the book then keeps its default cover as its made cover.
    virtual bool MakeCover(TBookObject& /*Book*/) { return false; }
    // Downloads URL into FileName and answers the download status (0 success). Without a
    // download window: 6, no connection possible.
    virtual int Download(const std::string& /*URL*/, const std::string& /*FileName*/) { return 6; }
    // The download window's message for a status, "" when it has none.
    virtual std::string DownloadErrorText(int /*Status*/) { return ""; }
};

// The interface imports talk to. Without one set, a silent one that chooses nothing.
IImportUi& ImportUi();
// Answers the previous one; nullptr brings back the silent one. Not owned.
IImportUi* SetImportUi(IImportUi* Ui);

// The ImportType of the file's lower-cased extension; kImportByExtension when it is not listed.
int ImportTypeOfExtension(const std::string& FileName);

// The new catalogue book, or nullptr. The book file is written into Catalogue.Folder.
TBookObject* ImportFile(TLibrary& Catalogue, const std::string& FileName, int ImportType);
// A copy of the book file, not yet saved nor in the catalogue; nullptr when unreadable.
std::unique_ptr<TBookObject> ImportBook(const std::string& FileName);
// A book made from the text, not yet saved nor in the catalogue: embedded item 0 holds the body
// lines, item 1 the default cover when it could be read. nullptr when the text cannot be read or
// the converter fails (its message then shown as an error).
std::unique_ptr<TBookObject> ImportPlainText(const std::string& FileName);
std::unique_ptr<TBookObject> ImportPreformattedText(const std::string& FileName);
// Shows that the format is not supported and answers nullptr.
std::unique_ptr<TBookObject> ImportDocument(const std::string& FileName);
// Books made from an HTML page, an FB2 document or an EPUB container, not yet saved nor in the
// catalogue: item 0 stands for the body lines (as after Open), item 1 holds the default cover.
// Cover receives the book's own cover picture as its file had it (none for HTML). nullptr when
// the file cannot be read as such a book (the message then shown as an error).
std::unique_ptr<TBookObject> ImportHtml(const std::string& FileName);
std::unique_ptr<TBookObject> ImportFb2(const std::string& FileName, std::string* Cover = nullptr);
std::unique_ptr<TBookObject> ImportEpub(const std::string& FileName, std::string* Cover = nullptr);
// A cover picture of any size fitted into the library's cover size, its sides kept in proportion
// on the library's background; false (and Cover untouched) for bytes that are no JPEG or PNG.
bool FitCoverPicture(const std::string& Picture, TImage& Cover);
// Takes one member into Catalogue.TempFolder, imports it and deletes it again.
TBookObject* ImportArchive(TLibrary& Catalogue, const std::string& FileName);
// Downloads into Catalogue.TempFolder under DownloadFileName, imports and deletes the file.
TBookObject* ImportFromURL(TLibrary& Catalogue, const std::string& URL);

// The file name an address is downloaded under; "" when none can be made from it.
std::string DownloadFileName(const std::string& URL);

// On entry Path is the target folder (ending in "/"); on success the extracted file's path.
// Members are written only into that folder, under their name without folders.
bool ExtractFromArchive(const std::string& ArchiveName, std::string& Path);
bool UnzipOne(const std::string& ArchiveName, std::string& Path);
bool UnrarOne(const std::string& ArchiveName, std::string& Path);
bool UngzOne(const std::string& ArchiveName, std::string& Path);
// Keeps the ".txt", ".delf", ".fb2", ".epub" and HTML page (".htm", ".html", ".xhtml", ".xht")
// names; none left shows the error box, one is taken, among several the person chooses. Selected
// is empty when nothing was taken.
void SelectArchiveMember(const TStringList& Names, std::string& Selected);
