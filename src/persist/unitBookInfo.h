// unitBookInfo: the header sections of a book -- title and author, reading position, bookmarks,
// contents, page and paragraph index -- stored as the text form at the end of the book file.
#pragma once

#include "persist/unitDataStreaming.h"

class TBookObject;

class TBookInfo : public TMultiOptions {
public:
    // The owning book; not owned.
    TBookObject* Book = nullptr;

    // Reads only the info part of the book's file. False on any failure.
    bool LoadFromBookFile();
    // The same on a book file already open, so the catalogue opens each file once.
    bool LoadFromBookFile(TFileStream& File);
    // Rewrites only the info part of the book's file, crash-safe; every byte before InfoOffset
    // stays as it is. False on any failure, the file then unchanged.
    bool SaveToBookFile();
};
