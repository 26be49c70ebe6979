// Archives made at test time, byte by byte, so that names, flags, methods and declared sizes can
// be whatever a hostile file holds.
#pragma once

#include <bzlib.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct TZipEntry {
    std::string Name;
    // The content before compression.
    std::string Data;
    // 0 stored, 8 deflate, 12 bzip2; any other method is written with the stored bytes.
    uint16_t Method = 0;
    // Bit 0 marks the entry encrypted, bit 11 a UTF-8 name.
    uint16_t Flags = 0;
    uint32_t UnixMode = 0100644;
    // The size before compression that the headers declare; -1 for the true one.
    int64_t DeclaredSize = -1;
    // Written as the entry's data instead of compressing Data, when not empty.
    std::string Compressed;
    bool BadCrc = false;
};

inline TZipEntry ZipMember(const std::string& Name, const std::string& Data, uint16_t Method = 0)
{
    TZipEntry entry;
    entry.Name = Name;
    entry.Data = Data;
    entry.Method = Method;
    return entry;
}

inline void PutLE(std::string& Out, uint64_t Value, int Bytes)
{
    for (int i = 0; i < Bytes; ++i)
        Out += static_cast<char>((Value >> (8 * i)) & 0xFF);
}

inline uint32_t Crc32Of(const std::string& Data)
{
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(Data.data()), static_cast<uInt>(Data.size())));
}

// Raw deflate (no zlib or gzip wrapper), as zip and gzip hold it.
inline std::string Deflate(const std::string& Data)
{
    z_stream z {};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(Data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    z.avail_in = static_cast<uInt>(Data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A raw deflate stream of Mebibytes MiB of zeros, made of one flushed block repeated, so that a
// bomb costs nothing to build.
inline std::string DeflateBomb(int Mebibytes)
{
    const std::string zeros(size_t(1) << 20, '\0');
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string block(size_t(1) << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - z.avail_out);
    deflateEnd(&z);
    std::string out;
    for (int i = 0; i < Mebibytes; ++i)
        out += block;
    return out + std::string("\x03\x00", 2);
}

inline std::string Bzip2(const std::string& Data, int Repeat = 1)
{
    bz_stream s {};
    if (BZ2_bzCompressInit(&s, 9, 0, 0) != BZ_OK)
        throw std::runtime_error("BZ2_bzCompressInit");
    std::string out;
    std::vector<char> buffer(1 << 16);
    auto drain = [&](int Action) {
        int r;
        do {
            s.next_out = buffer.data();
            s.avail_out = static_cast<unsigned>(buffer.size());
            r = BZ2_bzCompress(&s, Action);
            out.append(buffer.data(), buffer.size() - s.avail_out);
        } while ((Action == BZ_FINISH && r != BZ_STREAM_END) || (Action == BZ_RUN && s.avail_in > 0));
    };
    for (int i = 0; i < Repeat; ++i) {
        s.next_in = const_cast<char*>(Data.data());
        s.avail_in = static_cast<unsigned>(Data.size());
        drain(BZ_RUN);
    }
    drain(BZ_FINISH);
    BZ2_bzCompressEnd(&s);
    return out;
}

inline std::string MakeZip(const std::vector<TZipEntry>& Entries)
{
    std::string out, central;
    for (const TZipEntry& e : Entries) {
        std::string data = e.Compressed;
        if (data.empty())
            data = e.Method == 8 ? Deflate(e.Data) : e.Method == 12 ? Bzip2(e.Data) : e.Data;
        const uint32_t crc = Crc32Of(e.Data) ^ (e.BadCrc ? 0x5A5A5A5Au : 0u);
        const uint64_t size = e.DeclaredSize >= 0 ? static_cast<uint64_t>(e.DeclaredSize) : e.Data.size();
        const uint64_t offset = out.size();
        std::string common;
        PutLE(common, e.Method == 12 ? 46 : 20, 2);
        PutLE(common, e.Flags, 2);
        PutLE(common, e.Method, 2);
        PutLE(common, 0x6000, 2);
        PutLE(common, 0x5A21, 2);
        PutLE(common, crc, 4);
        PutLE(common, data.size(), 4);
        PutLE(common, size, 4);
        PutLE(common, e.Name.size(), 2);
        PutLE(common, 0, 2);
        PutLE(out, 0x04034b50, 4);
        out += common + e.Name + data;
        PutLE(central, 0x02014b50, 4);
        PutLE(central, 0x031E, 2);
        central += common;
        PutLE(central, 0, 2);
        PutLE(central, 0, 2);
        PutLE(central, 0, 2);
        PutLE(central, static_cast<uint64_t>(e.UnixMode) << 16, 4);
        PutLE(central, offset, 4);
        central += e.Name;
    }
    const uint64_t centralOffset = out.size();
    out += central;
    PutLE(out, 0x06054b50, 4);
    PutLE(out, 0, 2);
    PutLE(out, 0, 2);
    PutLE(out, Entries.size(), 2);
    PutLE(out, Entries.size(), 2);
    PutLE(out, central.size(), 4);
    PutLE(out, centralOffset, 4);
    PutLE(out, 0, 2);
    return out;
}

// A gzip member around raw deflate data; no stored name when StoredName is nullptr.
inline std::string MakeGzip(const std::string& Deflated, const char* StoredName, uint32_t Crc, uint32_t Size)
{
    std::string out("\x1f\x8b\x08", 3);
    out += static_cast<char>(StoredName != nullptr ? 0x08 : 0x00);
    out += std::string("\0\0\0\0\0\x03", 6);
    if (StoredName != nullptr) {
        out += StoredName;
        out += '\0';
    }
    out += Deflated;
    PutLE(out, Crc, 4);
    PutLE(out, Size, 4);
    return out;
}

inline std::string Gzip(const std::string& Data, const char* StoredName)
{
    return MakeGzip(Deflate(Data), StoredName, Crc32Of(Data), static_cast<uint32_t>(Data.size()));
}
