#include "persist/unitBookInfo.h"

#include "common/unitSafeFile.h"
#include "persist/unitBookObject.h"

namespace {

// Reads the header of an open book file and answers its InfoOffset, or -1 when the file is no
// book or the offset points outside it (the info text cannot start inside the header).
int64_t ReadInfoOffset(TFileStream& File)
{
    TBookHeader header;
    if (File.Read(header.Bytes.data(), kBookHeaderSize) != kBookHeaderSize
        || !header.HasSignature())
        return -1;
    const int64_t offset = header.InfoOffset();
    if (offset < kBookHeaderSize || offset > File.Size())
        return -1;
    return offset;
}

} // namespace

bool TBookInfo::LoadFromBookFile()
{
    Clear();
    if (!Book)
        return false;
    try {
        TFileStream file(Book->FileName, TFileStream::fmOpenRead);
        return LoadFromBookFile(file);
    } catch (...) {
        return false;
    }
}

bool TBookInfo::LoadFromBookFile(TFileStream& File)
{
    Clear();
    try {
        File.SetPosition(0);
        const int64_t offset = ReadInfoOffset(File);
        if (offset < 0)
            return false;
        File.SetPosition(offset);
        LoadFromStream(File);
        Section("General Info");
        return true;
    } catch (...) {
        return false;
    }
}

bool TBookInfo::SaveToBookFile()
{
    if (!Book || Book->FileName.empty())
        return false;
    try {
        // The part before InfoOffset is carried over byte for byte; only the text after it is new.
        std::string content;
        {
            TFileStream file(Book->FileName, TFileStream::fmOpenRead);
            const int64_t offset = ReadInfoOffset(file);
            if (offset < 0)
                return false;
            content.resize(static_cast<size_t>(offset));
            file.SetPosition(0);
            file.ReadBuffer(content.data(), offset);
        }
        content += SaveToText();
        return SafeWriteFile(Book->FileName, content);
    } catch (...) {
        return false;
    }
}
