// unitBookBody: the body lines of a book, in the markup of the converter.
#pragma once

#include "common/unitStringList.h"

class TBookObject;

class TBookBody : public TStringList {
public:
    // The owning book; not owned.
    TBookObject* Book = nullptr;
};
