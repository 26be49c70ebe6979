// unitBookObject: one book file in memory -- 80-byte header, embedded objects, header sections and
// body. The catalogue keeps its books info-only; the reader and the editors open one in place.
#pragma once

#include "common/unitAnsi.h"
#include "common/unitImage.h"
#include "persist/unitBookBody.h"
#include "persist/unitBookInfo.h"
#include "persist/unitEmbeds.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Raised by LoadFromStream / LoadFromFile for a wrong signature.
class EBadHeader : public EStreamError {
public:
    EBadHeader()
        : EStreamError("Bad header.")
    {
    }
};

constexpr int kBookHeaderSize = 80;
constexpr const char* kBookSignature = "DELF 1.0";
constexpr const char* kBookExtension = "delf";

struct TBookHeader {
    std::array<uint8_t, kBookHeaderSize> Bytes {};
    int32_t InfoOffset() const;
    void SetInfoOffset(int32_t Offset);
    bool HasSignature() const;
    // A header of a new book: signature, zero elsewhere.
    static TBookHeader Fresh();
};

// The results of TBookObject::Open; callers compare these numbers.
constexpr int kOpenOk = 0;
// Fewer than 80 bytes, or a wrong signature.
constexpr int kOpenBadHeader = 1;
// The embedded object list cannot be read.
constexpr int kOpenBadEmbeds = 2;
// Any other failure.
constexpr int kOpenFailed = 4;

class TBookObject : public TPersistObj {
public:
    // A new book: the first nine sections, a fresh identifier, no file.
    TBookObject();
    // A book whose sections are about to be read from its file: none are made beforehand.
    struct TForLoading { };
    explicit TBookObject(TForLoading);
    TBookObject(const TBookObject&) = delete;
    TBookObject& operator=(const TBookObject&) = delete;

    std::string FileName;
    TBookHeader Header;
    TBookInfo Info;
    TBookBody Body;
    TBookEmbeds Embeds;
    // Receives a cover picture on request.
    TImage Picture;
    // The library manager's row of this book; -1 at creation.
    int ListIndex = -1;

    void SaveToStream(TStream& Stream) override;
    // Raises EBadHeader for a wrong signature, other stream errors as they come.
    void LoadFromStream(TStream& Stream) override;
    virtual bool LoadPictureByIndex(int i);
    virtual bool LoadPictureByName(const std::string& Name);

    // kOpenOk, kOpenBadHeader, kOpenBadEmbeds or kOpenFailed. The body text goes straight into
    // Body's lines: item 0 keeps no data and stands for Body (its Lines), as it does after Save.
    int Open();
    // Writes the whole book crash-safe, item 0 from Body's lines; false leaves the old file as it
    // was (and no file at all for a book without embedded objects).
    bool Save();
    bool SaveInfo() { return Info.SaveToBookFile(); }
    // SaveInfo (result ignored), then drops Embeds and Body.
    void Close();
    bool DeleteBookFile();

    TOptionsList* GeneralInfo() { return Info.Section("General Info"); }
    TOptionsList* CurrentState() { return Info.Section("Current State"); }

    // What every window reads of the Current State. The code page is the one of the charset in
    // "Encoding" (Windows-1252 without one); the page is 1 and the paragraph -1 (none) when the
    // value is missing or no number.
    TCodePage CodePage() const;
    // "Encoding" is cp866. GetParagraphText answers such a book's texts in Windows-1251.
    bool IsCp866() const;
    // The code page of the texts GetParagraphText answers.
    TCodePage ParagraphCodePage() const;
    int CurrentPage() const;
    void SetCurrentPage(int Page);
    int CurrentParagraph() const;
    void SetCurrentParagraph(int Paragraph);

    // Lines nullptr answers false.
    bool GetPage(int PageNo, TStringList* Lines);
    bool GetPageOfParagraph(int& No, TStringList* Lines);
    // The pages the book has: the entries of "Page First Line", or 1 for a book without a page
    // index.
    int PageCount() const;
    // The line numbers of "Paragraph First Line", in order; entries that are no number count as 0.
    std::vector<long long> ParagraphFirstLines() const;
    // The number (from 1) of the first paragraph that starts at or after the first line of Page; 0
    // when the page or the paragraph index is missing.
    int FirstParagraphOfPage(int Page) const;
    // The number of the last paragraph that starts before the first line of the page after Page,
    // or on the last page the number of paragraphs; 0 when the page or the index is missing.
    int LastParagraphOfPage(int Page) const;
    std::string GetParagraphText(int No, bool StripMarkup);
    bool IsContentsLine(int ParagraphNo);

private:
    // Embeds from Stream, the text of item 0 split into Loaded instead of kept as its data.
    void LoadEmbedsWithBody(TStream& Stream, TStringList& Loaded);
    // Body := Loaded when there is an item 0, which then stands for Body's lines.
    void TakeBody(TStringList& Loaded);
    // Lines := Body lines First .. Last, clipped to the body.
    void CopyBodyLines(int64_t First, int64_t Last, TStringList& Lines) const;
};

// A signed 32-bit decimal with an optional sign, as index values are stored.
bool ParseInt(std::string_view Text, int64_t& Value);
// Text without its markup: everything from a "<" to the next ">" goes, and so does every other
// ">"; a "<" with no ">" after it stays, with the rest of the text.
std::string StripTags(std::string_view Text);
// The same into Out, whose buffer is reused.
void StripTagsTo(std::string_view Text, std::string& Out);

// "DELF-" and at least four upper-case hexadecimal digits of a random number below 1,048,575.
std::string MakeBookIdentifier();
