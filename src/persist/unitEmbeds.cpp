#include "persist/unitEmbeds.h"

#include "common/unitBzip2.h"
#include "persist/unitBookObject.h"

#include <algorithm>
#include <string_view>
#include <vector>
#include <climits>

namespace {

// Limits on what a compressed item may claim to hold. Real text compresses 3 to 6 times and a
// cover picture not at all, so a declared size beyond 100 times the compressed bytes (plus 1 MiB
// for very small items) or beyond 1 GiB comes from a damaged or hostile file, even though a
// stream of a few hundred bytes can really hold gigabytes of repeated bytes.
constexpr int64_t kMaxExpansionRatio = 100;
constexpr int64_t kExpansionMargin = 1 << 20;
constexpr int64_t kMaxItemSize = int64_t(1) << 30;
// Up to this ratio the declared size is set aside at once (one allocation for a real body);
// beyond it, memory grows only with the output that really arrives.
constexpr int64_t kTrustedRatio = 16;

constexpr const char* kEmbeddedObjects = "Embedded Objects";

int64_t Remaining(TStream& Stream)
{
    return std::max<int64_t>(0, Stream.Size() - Stream.Position());
}

} // namespace

void TEmbeddedItem::SaveToStream(TStream& Stream)
{
    size_t size = Data.size();
    if (Lines != nullptr) {
        size = 0;
        for (const auto& line : Lines->Lines())
            size += line.size() + 2;
    }
    if (size > static_cast<size_t>(INT32_MAX))
        throw EWriteError("Embedded object too large");
    Size = static_cast<int32_t>(size);
    WriteStrField(Stream, Name);
    Stream.WriteBuffer(&Compression, 1);
    Stream.WriteBuffer(&Reserved, 1);
    WriteIntField(Stream, Size);
    if (!Packed.empty() && Compression == kCompressionBzip2) {
        Stream.WriteString(Packed);
        std::string().swap(Packed);
    } else if (Lines != nullptr && Compression == kCompressionBzip2)
        Stream.WriteString(Bzip2CompressLines(Lines->Lines()));
    else if (Lines != nullptr)
        Stream.WriteString(Lines->Text());
    else if (Compression == kCompressionBzip2)
        Stream.WriteString(Bzip2Compress(Data));
    else
        Stream.WriteString(Data);
}

void TEmbeddedItem::LoadFromStream(TStream& Stream)
{
    Name = ReadStrField(Stream);
    Stream.ReadBuffer(&Compression, 1);
    Stream.ReadBuffer(&Reserved, 1);
    Size = ReadIntField(Stream);
    Data.clear();
    if (Size < 0)
        throw EReadError("Embedded object with a negative size");
    const auto* owner = dynamic_cast<const TBookEmbeds*>(Owner);
    TStringList* target
        = owner != nullptr && owner->BodyTarget != nullptr && owner->GetItem(0) == this
        ? owner->BodyTarget
        : nullptr;
    const int64_t available = Remaining(Stream);
    if (Compression != kCompressionBzip2) {
        if (Size > available)
            throw EReadError("Embedded object runs past its block");
        Data.resize(static_cast<size_t>(Size));
        Stream.ReadBuffer(Data.data(), Size);
        if (target != nullptr) {
            target->SetText(Data);
            std::string().swap(Data);
        }
        return;
    }
    if (Size > std::min(kMaxItemSize, available * kMaxExpansionRatio + kExpansionMargin))
        throw EReadError("Embedded object claims more than its compressed data can hold");
    // The block normally sits in memory already; it is decompressed from there, not copied.
    std::string copy;
    std::string_view compressed;
    if (auto* memory = dynamic_cast<TMemoryStream*>(&Stream)) {
        compressed = std::string_view(
            memory->Memory() + memory->Position(), static_cast<size_t>(available));
        memory->Seek(0, TSeekOrigin::soEnd);
    } else {
        copy.resize(static_cast<size_t>(available));
        Stream.ReadBuffer(copy.data(), available);
        compressed = copy;
    }
    const bool trusted = Size <= available * kTrustedRatio + kExpansionMargin;
    if (target != nullptr) {
        LoadLinesFrom(compressed, trusted, *target);
        return;
    }
    const TBzip2Result result = Bzip2Decompress(
        compressed, Data, static_cast<size_t>(Size), trusted ? static_cast<size_t>(Size) : 0);
    if (result != TBzip2Result::Ok || Data.size() != static_cast<size_t>(Size)) {
        Data.clear();
        throw EReadError("Embedded object cannot be decompressed to its size");
    }
}

void TEmbeddedItem::LoadLinesFrom(std::string_view Compressed, bool Trusted, TStringList& Target)
{
    std::vector<std::string>& lines = Target.Lines();
    lines.clear();
    TLineSplitter splitter(lines);
    size_t produced = 0;
    const auto sink = [&](std::string_view Piece) {
        // The first piece tells how long the lines run, so the list is set aside once for them
        // all; never for lines shorter than 8 bytes on average, which only a made-up file has.
        if (produced == 0 && Trusted && Piece.size() < static_cast<size_t>(Size)) {
            const auto size = static_cast<size_t>(Size);
            const auto breaks = static_cast<size_t>(std::count(Piece.begin(), Piece.end(), '\n'));
            lines.reserve(std::min((breaks + 1) * (size / Piece.size() + 1) * 21 / 20, size / 8 + 1));
        }
        produced += Piece.size();
        splitter.Feed(Piece);
    };
    const TBzip2Result result = Bzip2DecompressTo(Compressed, sink, static_cast<size_t>(Size));
    splitter.Finish();
    if (result != TBzip2Result::Ok || produced != static_cast<size_t>(Size)) {
        std::vector<std::string>().swap(lines);
        throw EReadError("Embedded object cannot be decompressed to its size");
    }
}

void TEmbeddedItem::SaveDataTo(TStream& Stream) const { Stream.WriteString(Data); }

void TEmbeddedItem::LoadDataFrom(TStream& Stream, int32_t Count)
{
    std::string data(static_cast<size_t>(std::max(Count, 0)), '\0');
    Stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
    Data = std::move(data);
    Size = static_cast<int32_t>(Data.size());
}

TEmbeddedItem* TBookEmbeds::GetItem(int i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    return static_cast<TEmbeddedItem*>(Items(i));
}

TEmbeddedItem* TBookEmbeds::AddItem() { return static_cast<TEmbeddedItem*>(AddNew()); }

TPersistObj* TBookEmbeds::AddNew()
{
    Append(CreateItem());
    return Items(Count() - 1);
}

std::unique_ptr<TPersistObj> TBookEmbeds::CreateItem()
{
    auto item = std::make_unique<TEmbeddedItem>();
    item->Owner = this;
    return item;
}

void TBookEmbeds::SaveToStream(TStream& Stream)
{
    TOptionsList* offsets = Book ? Book->Info.Section(kEmbeddedObjects) : nullptr;
    // Every block is made before any is written, so that a stream in memory can set aside room
    // for all of them at once: the compressed body is then copied once, not again each time the
    // stream outgrows its room.
    std::vector<TMemoryStream> blocks(static_cast<size_t>(Count()));
    int64_t total = 0;
    for (int i = 0; i < Count(); ++i) {
        GetItem(i)->SaveToStream(blocks[static_cast<size_t>(i)]);
        total += 4 + blocks[static_cast<size_t>(i)].Size();
    }
    WriteIntField(Stream, Count());
    // The header text that follows is not known yet; room set aside and never written takes no
    // memory of the machine, so there is room for a long one.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&Stream))
        memory->Data().reserve(static_cast<size_t>(memory->Position() + total + total / 4 + (1 << 20)));
    for (int i = 0; i < Count(); ++i) {
        if (offsets) {
            const int64_t position = Stream.Position();
            if (position > INT32_MAX)
                throw EWriteError("Book file too large");
            offsets->SetInt(GetItem(i)->Name, static_cast<int>(position));
        }
        WriteBlock(Stream, blocks[static_cast<size_t>(i)]);
    }
}

std::unique_ptr<TEmbeddedItem> TBookEmbeds::LoadItemByName(const std::string& Name, TFileStream* File) const
{
    if (!Book)
        return nullptr;
    const TOptionsList* offsets = Book->Info.FindSection(kEmbeddedObjects);
    if (!offsets)
        return nullptr;
    try {
        const int offset = offsets->GetInt(Name);
        std::unique_ptr<TFileStream> opened;
        if (!File) {
            opened = std::make_unique<TFileStream>(Book->FileName, TFileStream::fmOpenRead);
            File = opened.get();
        }
        // An offset outside the file is damage; reading there would only give a zero block.
        if (offset < kBookHeaderSize || int64_t(offset) + 4 > File->Size())
            return nullptr;
        File->SetPosition(offset);
        auto item = std::make_unique<TEmbeddedItem>();
        ReadObject(*File, *item);
        return item;
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<TEmbeddedItem> TBookEmbeds::LoadItemByIndex(int i, TFileStream* File) const
{
    if (!Book)
        return nullptr;
    const TOptionsList* offsets = Book->Info.FindSection(kEmbeddedObjects);
    if (!offsets || i < 0 || i >= offsets->Count())
        return nullptr;
    return LoadItemByName(offsets->Names(i), File);
}
