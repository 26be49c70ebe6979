// unitEmbeds: the embedded objects of a book -- the body text (usually bzip2-compressed) and the
// cover pictures -- and their binary list form inside the book file.
#pragma once

#include "persist/unitDataStreaming.h"

#include <memory>
#include <string>
#include <string_view>

class TBookObject;

// The compression methods of embedded items, as book files store them.
constexpr uint8_t kCompressionStored = 0;
// bzip2 at block size 9.
constexpr uint8_t kCompressionBzip2 = 1;

class TEmbeddedItem : public TPersistObj {
public:
    // Byte length of the data before compression.
    int32_t Size = 0;
    std::string Data;
    // kCompressionStored or kCompressionBzip2.
    uint8_t Compression = 0;
    uint8_t Reserved = 0;
    std::string Name;
    // When set, the item's data is these lines, each ended by CR LF, and Data is not used: a
    // book keeps its body once, as its lines (not owned).
    TStringList* Lines = nullptr;
    // The bzip2 stream of the data, made ahead of the save by the one who changes the data (an
    // import compresses the body while its cover is made). The next save writes it instead of
    // compressing again, and drops it.
    std::string Packed;

    void SaveToStream(TStream& Stream) override;
    // Raises on data that cannot be read or does not decompress to exactly Size bytes, and on a
    // compressed item claiming more than 100 times its compressed bytes plus 1 MiB, or over 1 GiB
    // (no real book comes near; a hostile file could make the reader allocate gigabytes). The
    // first item of a list with BodyTarget set is split into those lines as it is read.
    void LoadFromStream(TStream& Stream) override;
    // Writes the Size data bytes, never compressed.
    void SaveDataTo(TStream& Stream) const;
    // Data := Count bytes from the stream, Size := Count; Compression and Name stay.
    void LoadDataFrom(TStream& Stream, int32_t Count);

private:
    // Target := the lines of the Size bytes Compressed holds, split as they are decompressed.
    void LoadLinesFrom(std::string_view Compressed, bool Trusted, TStringList& Target);
};

class TBookEmbeds : public TPersistObjList {
public:
    // The owning book; not owned.
    TBookObject* Book = nullptr;
    // While set, loading puts the text of the first item into these lines instead of its Data,
    // so that the body is never held twice (not owned).
    TStringList* BodyTarget = nullptr;

    TEmbeddedItem* GetItem(int i) const;
    TEmbeddedItem* AddItem();
    TPersistObj* AddNew() override;
    std::unique_ptr<TPersistObj> CreateItem() override;
    // Records each item's block offset in the "Embedded Objects" section of the book's Info.
    void SaveToStream(TStream& Stream) override;

    // A new item read straight from the book file at its recorded offset, or nullptr.
    // File, when given, is the book file already open.
    std::unique_ptr<TEmbeddedItem> LoadItemByName(const std::string& Name, TFileStream* File = nullptr) const;
    // LoadItemByName of the key on line i of "Embedded Objects", or nullptr.
    std::unique_ptr<TEmbeddedItem> LoadItemByIndex(int i, TFileStream* File = nullptr) const;
};
