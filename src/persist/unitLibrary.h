// unitLibrary: the catalogue of the user's books -- one info-only book object and one 160 x 120
// thumbnail per "*.delf" file of the books folder, read afresh at start and on refresh. Imports
// into the catalogue are the importer's (text/unitImportFromArc), which takes it as an argument.
#pragma once

#include "common/unitImage.h"
#include "persist/unitBookObject.h"
#include "persist/unitDataStreaming.h"

#include <string>
#include <vector>

constexpr int kThumbnailWidth = 160;
constexpr int kThumbnailHeight = 120;

// 160 x 120 thumbnails of the covers, one per book. A cover is kept as its JPEG bytes and decoded
// when its thumbnail is first asked for, so building the catalogue reads covers without decoding
// them; a cover that cannot be decoded gives a blank thumbnail.
class TThumbnailList {
public:
    size_t size() const { return FItems.size(); }
    bool empty() const { return FItems.empty(); }
    void clear() { FItems.clear(); }
    void reserve(size_t N) { FItems.reserve(N); }
    // A blank thumbnail.
    void emplace_back() { PushJpeg(std::string()); }
    void PushJpeg(std::string Jpeg);
    const TImage& operator[](size_t i) const;

private:
    struct TItem {
        std::string Jpeg;
        bool Decoded = false;
        TImage Image;
    };
    mutable std::vector<TItem> FItems;
};

class TLibrary : public TPersistObjList {
public:
    // Both end with "/".
    std::string Folder;
    std::string TempFolder;
    // One per book, in the order the books were added.
    TThumbnailList Thumbnails;
    bool HasCyrillicBooks = false;

    TPersistObj* AddNew() override;
    std::unique_ptr<TPersistObj> CreateItem() override;

    TBookObject* GetBook(int i) const;
    // nullptr when the file is no readable book.
    virtual TBookObject* AddBookFromFile(const std::string& FileName);
    // Takes ownership on success; false leaves the list unchanged (and Book with the caller).
    virtual bool AddBook(std::unique_ptr<TBookObject>& Book);
    // False only when the books folder is missing and cannot be created.
    virtual bool Refresh();
    virtual void DeleteBook(int i);
    // A path in Folder that no file uses yet, ending in ".delf".
    virtual std::string MakeBookFileName(TBookObject& Book, const std::string& SourceName);
    // Mode 0 bytes, 1 integers, 2 date-and-time values; any other mode keeps the order.
    virtual void Sort(const std::string& SectionName, const std::string& Key, int Mode, bool Ascending);

    TBookObject* FindBookById(const std::string& Id) const;

private:
    // Reads Book's sections and its cover's bytes from its file; touches nothing of the catalogue,
    // so books can be read on several threads.
    static bool ReadBookHeader(TBookObject& Book, std::string& CoverJpeg);
    bool AppendReadBook(std::unique_ptr<TBookObject>& Book, std::string CoverJpeg);
};
