/*
 * Builds book objects from corpus texts and reads offsets straight out of saved book bytes. Text
 * goes from CorpusLines to MarkUpBody, whose body lines and index vectors FillBook copies into the
 * book; FillSmallBook chains the three into one fixed sample. The raw readers share a single walk
 * over the item list, so a test can check the layout without the classes that wrote it.
 */
#include "BookTestSupport.h"

#include "TestSupport.h"

#include <cstring>

std::vector<std::string> CorpusLines(const std::string& Name, int Count)
{
    std::vector<std::string> lines = SplitLines(ReadWholeFile(CorpusPath(Name)));
    // A negative Count keeps the whole text. A Count past the end must be skipped as well, because
    // resize would pad the result with empty lines.
    if (Count >= 0 && static_cast<size_t>(Count) < lines.size())
        lines.resize(static_cast<size_t>(Count));
    return lines;
}

TMarkedBody MarkUpBody(const std::vector<std::string>& Text, int ParagraphsPerPage)
{
    TMarkedBody body;
    bool inParagraph = false;
    for (const std::string& line : Text) {
        if (line.empty()) {
            inParagraph = false;
            continue;
        }
        // An indented line opens a paragraph too, as in texts without blank lines between them.
        if (!inParagraph || line[0] == ' ') {
            const int paragraph = static_cast<int>(body.ParagraphFirst.size()) + 1;
            // Paragraph numbers start at 1, so with 4 per page paragraphs 1, 5 and 9 open pages.
            // ParagraphsPerPage must not be zero.
            if ((paragraph - 1) % ParagraphsPerPage == 0) {
                // The previous page ends just before the tag about to be added, so this has to run
                // before the push to Lines.
                if (!body.PageFirst.empty())
                    body.PageLast.push_back(static_cast<int>(body.Lines.size()) - 1);
                body.PageFirst.push_back(static_cast<int>(body.Lines.size()));
                body.Lines.push_back(
                    "<VPAGE id=\"page" + std::to_string(body.PageFirst.size()) + "\">");
            }
            body.ParagraphFirst.push_back(static_cast<int>(body.Lines.size()));
            body.Lines.push_back(
                "<P id=\"par" + std::to_string(paragraph) + "\" class=\"pnorm\">" + line);
            // Taken from the body after the tag was added, so both copies of the line stay
            // identical.
            body.Paragraphs.push_back({ body.Lines.back() });
            inParagraph = true;
        } else {
            body.Lines.push_back(line);
            body.Paragraphs.back().push_back(line);
        }
    }
    // No later paragraph closes the final page. Closing it here keeps PageLast as long as
    // PageFirst, which FillBook relies on when it indexes both with p.
    if (!body.PageFirst.empty())
        body.PageLast.push_back(static_cast<int>(body.Lines.size()) - 1);
    return body;
}

void FillBook(
    TBookObject& Book, const TMarkedBody& Body, const std::string& SourceName, uint8_t Compression)
{
    Book.Body.Lines() = Body.Lines;
    TOptionsList* firsts = Book.Info.Section("Page First Line");
    TOptionsList* lasts = Book.Info.Section("Page Last Line");
    for (size_t p = 0; p < Body.PageFirst.size(); ++p) {
        // Keys are page numbers from 1, values are body line indexes from 0.
        firsts->SetInt(std::to_string(p + 1), Body.PageFirst[p]);
        lasts->SetInt(std::to_string(p + 1), Body.PageLast[p]);
    }
    TOptionsList* paragraphs = Book.Info.Section("Paragraph First Line");
    for (const int first : Body.ParagraphFirst)
        paragraphs->Add(std::to_string(first));
    // The item gets only a name and a compression here; the text itself went into Book.Body.
    TEmbeddedItem* item = Book.Embeds.AddItem();
    item->Name = SourceName;
    item->Compression = Compression;
}

void FillSmallBook(TBookObject& Book)
{
    std::vector<std::string> text = CorpusLines("gutenberg/pg27761-hamlet.txt", 400);
    // Keeps the last 36 of the lines read, so the text must have at least that many.
    text.erase(text.begin(), text.end() - 36);
    FillBook(Book, MarkUpBody(text, 4), "pg27761-hamlet.txt", 1);
    TEmbeddedItem* cover = Book.Embeds.AddItem();
    cover->Name = "CoverDef.jpg";
    cover->Data = ReadWholeFile(FixturePath("cover-rgb.jpg"));
    cover->Size = static_cast<int32_t>(cover->Data.size());
    TOptionsList* general = Book.GeneralInfo();
    general->SetValue("Uniquie Identifier", "DELF-1A2B3");
    general->SetValue("Title", "Hamlet");
    general->SetValue("Author", "William Shakespeare");
    TOptionsList* state = Book.CurrentState();
    state->SetValue("Encoding", "Windows-1252");
    state->SetInt("Current Page", 1);
    state->SetInt("Current Paragraph", 1);
    Book.Info.Section("Contents Names")->SetValue("0", "Hamlet");
    Book.Info.Section("Contents Index")->SetInt("0", 1);
}

namespace {

uint32_t Le32(const std::string& Bytes, int64_t At)
{
    uint32_t v = 0;
    // memcpy reads at any alignment. The caller must keep At + 4 within Bytes.
    std::memcpy(&v, Bytes.data() + At, 4);
    return v;
}

} // namespace

int32_t InfoOffsetOf(const std::string& FileBytes)
{
    return static_cast<int32_t>(Le32(FileBytes, 12));
}

namespace {

int64_t WalkItemList(const std::string& FileBytes, std::vector<int64_t>* Offsets)
{
    // The count is an integer field: 2 bytes of length, then the 4-byte value. The first block
    // therefore starts 6 bytes after the header.
    const auto count = static_cast<int32_t>(Le32(FileBytes, kBookHeaderSize + 2));
    int64_t at = kBookHeaderSize + 6;
    for (int32_t i = 0; i < count; ++i) {
        if (Offsets)
            Offsets->push_back(at);
        // A block is a 4-byte length and that many bytes: one at 86 with length 10 puts the next
        // at 86 + 4 + 10 = 100.
        at += 4 + static_cast<int32_t>(Le32(FileBytes, at));
    }
    return at;
}

} // namespace

std::vector<int64_t> ItemBlockOffsets(const std::string& FileBytes)
{
    std::vector<int64_t> offsets;
    WalkItemList(FileBytes, &offsets);
    return offsets;
}

int64_t EmbeddedListSize(const std::string& FileBytes)
{
    return WalkItemList(FileBytes, nullptr) - kBookHeaderSize;
}
