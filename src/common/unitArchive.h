// unitArchive: zip and RAR archives through libarchive -- the list of their plain-file members and
// the taking out of one member into a new file, with a limit on its size. What the headers of a RAR
// file say that libarchive does not report (volumes, encrypted headers, encrypted and linked files)
// comes from a scan of its own. Failures are values; the caller words them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

enum class TArchiveFormat { Zip, Rar };

enum class TArchiveError {
    Ok,
    // libarchive refused the file or a member; the detail is its own text.
    CannotRead,
    // The archive ends before the member asked for.
    MemberMissing,
    // The member's file cannot be created or written.
    CannotWrite,
    // The member unpacks to more bytes than the limit.
    TooLarge,
};

struct TArchiveMember {
    // UTF-8, with its folders; names without the UTF-8 mark are read as cp866.
    std::string Name;
    bool Encrypted = false;
    // -1 when the headers do not say.
    int64_t Size = -1;
};

// The plain-file members in archive order (links and folders are left out). On CannotRead,
// Detail holds libarchive's text.
TArchiveError ListArchiveMembers(const std::string& ArchiveName, TArchiveFormat Format,
    std::vector<TArchiveMember>& Members, std::string& Detail);
// Writes the first plain-file member named MemberName into the new file Target, never through a
// link; nothing of Target is left on failure. On CannotRead, Detail holds libarchive's text.
TArchiveError ExtractArchiveMember(const std::string& ArchiveName, TArchiveFormat Format,
    const std::string& MemberName, const std::string& Target, int64_t Limit, std::string& Detail);

// Reads the first plain-file member of each name in Wanted into Data (name -> bytes), the rest
// skipped unread; TooLarge as soon as the members read come to more than Limit bytes together.
// A wanted name the archive lacks is simply not in Data. On CannotRead, Detail holds
// libarchive's text.
TArchiveError ReadArchiveMembers(const std::string& ArchiveName, TArchiveFormat Format,
    const std::vector<std::string>& Wanted, int64_t Limit, std::map<std::string, std::string>& Data,
    std::string& Detail);
// The same reading, each member handed to Take as soon as its bytes are all read (in archive
// order, each name once); a false answer from Take ends the reading with Ok.
TArchiveError ReadArchiveMembers(const std::string& ArchiveName, TArchiveFormat Format,
    const std::vector<std::string>& Wanted, int64_t Limit,
    const std::function<bool(const std::string& Name, std::string&& Bytes)>& Take,
    std::string& Detail);

struct TRarFacts {
    bool Volume = false;
    bool HeadersEncrypted = false;
    // RAR 5 only: the names of encrypted files and of links.
    std::vector<std::string> EncryptedNames;
    std::vector<std::string> LinkNames;
};

// Reads the headers of a RAR 4 or RAR 5 file; a file that is none, or cannot be read, has no facts.
TRarFacts ScanRarHeaders(const std::string& ArchiveName);

// A member's new file: created afresh (whatever had the name before, a planted link included, is
// removed first, and a link that appears meanwhile is never followed), written up to a limit, and
// removed again unless kept.
class TMemberFile {
public:
    TMemberFile(const std::string& Path, int64_t Limit);
    ~TMemberFile();
    TMemberFile(const TMemberFile&) = delete;
    TMemberFile& operator=(const TMemberFile&) = delete;

    bool Open() const { return FHandle >= 0; }
    // False when the limit would be passed or the disk refuses.
    bool Write(const char* Data, size_t Count);
    bool TooLarge() const { return FTooLarge; }
    // Closes the file and keeps it; false (and the file removed) when closing fails.
    bool Keep();

private:
    std::string FPath;
    int FHandle;
    int64_t FLimit;
    int64_t FSize = 0;
    bool FTooLarge = false;
    bool FKept = false;
};
