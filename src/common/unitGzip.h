// unitGzip: gzip files through zlib -- every member of one file unpacked into a new file of a
// folder, under the name the first member's header stores. Failures are values; the caller words
// them.
#pragma once

#include <cstdint>
#include <string>

enum class TGzipError {
    Ok = 0,
    // zlib's own codes, which the person is shown as they are: the file cannot be opened, read or
    // written; the stream is inconsistent; damaged data; no memory; the data ends too early.
    FileError = -1,
    StreamError = -2,
    DataError = -3,
    MemoryError = -4,
    Truncated = -5,
    // Neither the stored name nor the archive's own name can be a file name.
    BadMemberName = 1,
    // The folder or the member's file cannot be made.
    CannotWrite = 2,
    // The member unpacks to more bytes than the limit.
    TooLarge = 3,
};

// Unpacks ArchiveName into Folder (ending in "/", made when missing). The member's name is the
// stored one without folders (UTF-8, else read in the ANSI code page), else the archive's own name
// without its folder and last extension. Concatenated members continue the same file; other
// trailing bytes are ignored. On Ok, Target is the new file's path; on failure nothing is left.
TGzipError Gunzip(
    const std::string& ArchiveName, const std::string& Folder, int64_t Limit, std::string& Target);
