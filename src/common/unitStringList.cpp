/*
 * Holds text as a vector of lines and converts it to and from one byte string. Loading from a
 * stream, a file or a string ends in SplitLines, which runs TLineSplitter over the text as a
 * single piece and replaces the old lines; the splitter itself only appends. Saving goes through
 * Text, so a loaded and saved text comes out with CR LF line ends whatever it had before.
 */
#include "common/unitStringList.h"

#include "common/unitStreams.h"

#include <algorithm>
#include <cstring>

std::string TStringList::Names(int i) const
{
    const std::string& line = Strings(i);
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

int TStringList::IndexOf(std::string_view S) const
{
    for (size_t i = 0; i < FLines.size(); ++i)
        if (FLines[i] == S)
            return static_cast<int>(i);
    return -1;
}

int TStringList::Add(std::string Line)
{
    FLines.push_back(std::move(Line));
    return Count() - 1;
}

void TStringList::Insert(int i, std::string Line)
{
    FLines.insert(FLines.begin() + i, std::move(Line));
}

void TStringList::Delete(int i)
{
    FLines.erase(FLines.begin() + i);
}

void TStringList::Assign(const TStringList& Source)
{
    if (&Source != this)
        FLines = Source.FLines;
}

void TLineSplitter::EndLine(std::string_view Tail)
{
    if (FPartial.empty()) {
        FLines.emplace_back(Tail);
        return;
    }
    FPartial.append(Tail);
    FLines.push_back(std::move(FPartial));
    // A moved-from string has no defined content, and Feed and EndLine rely on FPartial being
    // empty between lines.
    FPartial = std::string();
}

void TLineSplitter::Feed(std::string_view Piece)
{
    if (FEnded)
        return;
    const size_t nul = Piece.find('\0');
    if (nul != std::string_view::npos) {
        Piece = Piece.substr(0, nul);
        FEnded = true;
    }
    const char* const begin = Piece.data();
    const size_t n = Piece.size();
    size_t start = 0;
    // The LF of a CR LF that the previous piece ended inside.
    if (FAfterCr && n > 0) {
        // A piece "a CR" followed by a piece "LF b" gives the lines a and b with no empty line
        // between. An empty piece leaves the flag set for the next one.
        FAfterCr = false;
        if (begin[0] == '\n')
            start = 1;
    }
    // The line feeds are found by memchr; a carriage return before one ends the line there.
    while (start < n) {
        const void* lf = std::memchr(begin + start, '\n', n - start);
        if (lf == nullptr) {
            const void* cr = std::memchr(begin + start, '\r', n - start);
            if (cr == nullptr) {
                FPartial.append(begin + start, n - start);
                return;
            }
            const auto at = static_cast<size_t>(static_cast<const char*>(cr) - begin);
            EndLine(std::string_view(begin + start, at - start));
            start = at + 1;
            // Only the next piece can tell whether an LF belongs to this CR.
            if (start == n)
                FAfterCr = true;
            continue;
        }
        const auto end = static_cast<size_t>(static_cast<const char*>(lf) - begin);
        const void* cr = std::memchr(begin + start, '\r', end - start);
        if (cr == nullptr) {
            EndLine(std::string_view(begin + start, end - start));
            start = end + 1;
            continue;
        }
        const auto at = static_cast<size_t>(static_cast<const char*>(cr) - begin);
        EndLine(std::string_view(begin + start, at - start));
        // In "ab CR LF cd" the CR is at 2 and the LF at 3, so the next line starts at 4. In "ab CR
        // cd LF" it starts at 3, and the LF at 5 ends cd on the next pass.
        start = at + 1 == end ? end + 1 : at + 1;
    }
}

void TLineSplitter::Finish()
{
    if (!FPartial.empty())
        FLines.push_back(std::move(FPartial));
    FPartial = std::string();
}

std::vector<std::string> SplitLines(std::string_view Text)
{
    std::vector<std::string> lines;
    const size_t nul = Text.find('\0');
    // Only a size estimate: text with lone CRs has more lines and makes the vector grow.
    lines.reserve(static_cast<size_t>(std::count(Text.begin(),
                      nul == std::string_view::npos ? Text.end() : Text.begin() + nul, '\n'))
        + 1);
    TLineSplitter splitter(lines);
    splitter.Feed(Text);
    splitter.Finish();
    return lines;
}

void TStringList::SetText(std::string_view Text)
{
    FLines = SplitLines(Text);
}

std::string TStringList::Text() const
{
    size_t total = 0;
    for (const auto& line : FLines)
        total += line.size() + 2;
    std::string text;
    text.reserve(total);
    for (const auto& line : FLines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TStringList::LoadFromStream(TStream& Stream)
{
    SetText(Stream.ReadRest());
}

void TStringList::SaveToStream(TStream& Stream) const
{
    Stream.WriteString(Text());
}

void TStringList::LoadFromFile(const std::string& FileName)
{
    // The file is read before the lines are replaced, so a read error keeps the old ones.
    SetText(ReadFileBytes(FileName));
}

void TStringList::SaveToFile(const std::string& FileName) const
{
    TFileStream file(FileName, TFileStream::fmCreate);
    SaveToStream(file);
}
