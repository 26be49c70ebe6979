// unitDataStreaming: the persistence layer -- objects that write themselves to streams, owning
// object lists with the binary list form, option sections (Key=Value lines with escaped values)
// and lists of named sections with the text form.
#pragma once

#include "common/unitStreams.h"
#include "common/unitStringList.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Raised by TOptionsList::GetInt for a value that is not an integer.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPersistObjList;

class TPersistObj {
public:
    virtual ~TPersistObj() = default;
    // The list that created the object, set only by lists that need it; not owned.
    TPersistObjList* Owner = nullptr;

    virtual void SaveToStream(TStream& Stream) = 0;
    virtual void LoadFromStream(TStream& Stream) = 0;
    // Raises EFOpenError when the file cannot be opened; stream errors propagate.
    virtual void LoadFromFile(const std::string& FileName);
};

class TPersistObjList : public TPersistObj {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TPersistObj* Items(int i) const { return FItems[static_cast<size_t>(i)].get(); }
    void Clear() { FItems.clear(); }
    void Delete(int i);
    // Takes ownership.
    void Append(std::unique_ptr<TPersistObj> Item);
    // Hands item i to the caller without releasing it.
    std::unique_ptr<TPersistObj> Extract(int i);

    // Copies Source through its own stream form.
    virtual void Assign(TPersistObjList& Source);
    void SaveToStream(TStream& Stream) override;
    void LoadFromStream(TStream& Stream) override;
    // Creates an item with CreateItem and appends it.
    virtual TPersistObj* AddNew();
    virtual std::unique_ptr<TPersistObj> CreateItem() = 0;
    // Clears the list, then calls AddNew Count times.
    void SetItemCount(int Count);
    // Raises EFCreateError when the file cannot be created.
    virtual void SaveToFile(const std::string& FileName);

protected:
    std::vector<std::unique_ptr<TPersistObj>> FItems;
};

class TMultiOptions;

// One section: Key=Value lines with escaped values; keys ignore case, duplicates are allowed.
// It is a persisted object too, so that a TMultiOptions can hold it as an item.
class TOptionsList : public TStringList, public TPersistObj {
public:
    TOptionsList();
    // A section with its name; no placeholder name is made for it.
    explicit TOptionsList(std::string SectionName);
    TOptionsList(const TOptionsList& Other) = default;
    TOptionsList& operator=(const TOptionsList& Other) = default;

    // Position of the section in its owner, recorded when the owner hands it out by position.
    int Index = 0;
    std::string Name;
    TMultiOptions* Owner = nullptr;

    void Assign(const TStringList& Source) override;
    // The flat form: the lines, each followed by CR LF.
    void SaveToStream(TStream& Stream) override { TStringList::SaveToStream(Stream); }
    void LoadFromStream(TStream& Stream) override { TStringList::LoadFromStream(Stream); }
    void LoadFromFile(const std::string& FileName) override { TStringList::LoadFromFile(FileName); }

    // "" when no line has the key.
    std::string GetValue(std::string_view Key) const;
    // An empty value deletes the first line with the key.
    void SetValue(std::string_view Key, std::string_view Value);
    bool GetBool(std::string_view Key) const;
    void SetBool(std::string_view Key, bool Value);
    // -1 when missing; raises EConvertError when the value is not a signed 32-bit integer.
    int GetInt(std::string_view Key) const;
    // Default when the key is missing or its value is not a signed 32-bit integer; never raises.
    int GetInt(std::string_view Key, int Default) const;
    void SetInt(std::string_view Key, int Value);
    // The value of line i's key, or the whole line decoded when it has no key.
    std::string GetValueAt(int i) const;
    // Index of the first line whose key matches, or -1.
    int IndexOfName(std::string_view Key) const;
};

// A list of named TOptionsList sections; its stream form is the text form.
class TMultiOptions : public TPersistObjList {
public:
    TOptionsList* GetSection(int i);
    // First section with exactly that name, or nullptr.
    TOptionsList* FindSection(std::string_view Name) const;
    // The section with that name, appended when missing.
    TOptionsList* Section(std::string_view Name);
    TOptionsList* AddSection();

    void SaveToStream(TStream& Stream) override;
    void LoadFromStream(TStream& Stream) override;
    std::unique_ptr<TPersistObj> CreateItem() override;
    // The text form as one string; the same bytes SaveToStream writes.
    std::string SaveToText() const;
    void LoadFromText(std::string_view Text);
};

// Field helpers, at the stream's current position. Integers are little-endian.
void WriteIntField(TStream& Stream, int32_t N);
int32_t ReadIntField(TStream& Stream);
// Strings longer than 65,535 bytes are cut to that length.
void WriteStrField(TStream& Stream, std::string_view S);
std::string ReadStrField(TStream& Stream);
// Writes Memory's whole content as a block, then empties Memory.
void WriteBlock(TStream& Stream, TMemoryStream& Memory);
// Reads one block into Memory (rewound to 0). A block cut short by the end of the stream is
// padded with zeros; a declared length beyond what the stream holds reads only what is there
// plus padding up to the declared length, bounded by kMaxBlockPadding past the stream's end.
void ReadBlock(TStream& Stream, TMemoryStream& Memory);
void WriteObject(TStream& Stream, TPersistObj& Obj);
void ReadObject(TStream& Stream, TPersistObj& Obj);

// A signed 32-bit decimal with an optional sign, as SetInt writes them; false for anything else.
bool TryStrToInt(std::string_view Text, int& Value);

std::string EncodeValue(std::string_view S);
std::string DecodeValue(std::string_view S);

// Text helpers used by the template language.
std::string ReplaceAll(std::string_view S, std::string_view Old, std::string_view New);
// 1-based position of Sub in S at or after Start (1-based), 0 when none.
int PosFrom(std::string_view Sub, std::string_view S, int Start, bool CaseSensitive);
// UTF-8 (sequences of 1 to 3 bytes) to wide; on a malformed sequence the whole of S is taken as
// text in the ANSI code page instead.
std::wstring Utf8ToWideOrAnsi(std::string_view S);
// Case-insensitive comparison of at most the first N characters: -1, 0 or 1.
int WideCompareTextN(std::wstring_view S1, std::wstring_view S2, int N);
