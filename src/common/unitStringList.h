// unitStringList: an ordered list of byte-string lines, duplicates allowed, with the text form
// every file of the system uses (CR, LF or CR LF when read; CR LF after every line when written).
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TStream;

class TStringList {
public:
    TStringList() = default;
    virtual ~TStringList() = default;
    TStringList(const TStringList&) = default;
    TStringList& operator=(const TStringList&) = default;

    int Count() const { return static_cast<int>(FLines.size()); }
    const std::string& Strings(int i) const { return FLines[static_cast<size_t>(i)]; }
    std::string& Strings(int i) { return FLines[static_cast<size_t>(i)]; }
    void SetStrings(int i, std::string S) { FLines[static_cast<size_t>(i)] = std::move(S); }
    const std::string& operator[](int i) const { return Strings(i); }
    std::string& operator[](int i) { return Strings(i); }
    // Text before the first "=", empty when there is none.
    std::string Names(int i) const;
    // Index of the first line equal to S byte for byte, or -1.
    int IndexOf(std::string_view S) const;

    int Add(std::string Line);
    void Insert(int i, std::string Line);
    void Delete(int i);
    void Clear() { FLines.clear(); }
    bool Empty() const { return FLines.empty(); }

    // Copies the lines; subclasses copy their own fields too.
    virtual void Assign(const TStringList& Source);

    // Replaces the lines by those of Text: split at CR, LF or CR LF; a NUL byte ends the text; a
    // last line without line end is kept; a final line end adds no empty line.
    void SetText(std::string_view Text);
    // Every line followed by CR LF.
    std::string Text() const;

    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;
    // Raise EFOpenError / EFCreateError naming the file.
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;

    // Direct access for the text pipeline, which rebuilds whole lists in one pass.
    std::vector<std::string>& Lines() { return FLines; }
    const std::vector<std::string>& Lines() const { return FLines; }

protected:
    std::vector<std::string> FLines;
};

// Splits Text into lines by the rule of TStringList::SetText.
std::vector<std::string> SplitLines(std::string_view Text);

// The same rule over a text that arrives in pieces (a piece may end inside a line or between the
// CR and LF of one line end): Feed each piece in order, then Finish. The lines are appended to
// Lines, which must outlive the splitter.
class TLineSplitter {
public:
    explicit TLineSplitter(std::vector<std::string>& Lines)
        : FLines(Lines)
    {
    }
    void Feed(std::string_view Piece);
    void Finish();

private:
    void EndLine(std::string_view Tail);

    std::vector<std::string>& FLines;
    // The line begun in an earlier piece.
    std::string FPartial;
    bool FAfterCr = false;
    // A NUL ends the text.
    bool FEnded = false;
};
