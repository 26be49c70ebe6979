// unitBookBuilder: the shared end of the structured-book imports (FB2, EPUB, HTML). Their parsers
// hand over paragraphs as plain UTF-8 text with a kind and page starts, contents entries and the
// metadata; the builder writes them as our body markup in the book's code page and makes the
// indexes with the converter's own steps, so that such a book reads like a converted text.
#pragma once

#include "text/unitJobInfo.h"
#include "text/unitTextConverter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBookObject;

// A paragraph (or all of a page) grows no further than this many bytes in the builder; a larger
// document is cut there, as a best effort against hostile input.
constexpr size_t kMaxBookTextBytes = size_t(512) << 20;

class TBookBuilder {
public:
    // Metadata in UTF-8; empty values are not stored.
    std::string Title;
    std::vector<std::string> Authors;
    std::string Language;
    // One of the fixed categories of the library, or empty.
    std::string Category;
    std::string Annotation;
    // The cover picture as its file had it (any format; JPEG and PNG are used).
    std::string CoverBytes;
    // Called, when set, as soon as a reader knows that the book names no cover picture, long
    // before its text is read (so that a cover maker can start meanwhile).
    std::function<void()> CoverMissing;
    // The conversion progress: readers report their parts to it, Build its index steps. Not
    // owned; nullptr for none.
    TJobInfo* Job = nullptr;
    // The person stopped the import: readers answer false and Build nullptr, with no message.
    bool Cancelled() const { return Job != nullptr && Job->Cancelled; }
    // Opens the readers' step over Parts parts (chapters, sections).
    void StartReading(int Parts) { StartJobStep(Job, "Reading the book's chapters", Parts); }
    // Part Done of the reading step is read; false when the person has stopped the import.
    bool PartRead(int Done) { return AdvanceJob(Job, Done); }

    // The next paragraph opens a page.
    void StartPage() { FPageWanted = true; }
    // Whitespace is collapsed; an empty text adds nothing. Verse lines of one stanza go as one
    // pkPoem paragraph with Lines separated by '\n'.
    void AddParagraph(const std::string& Utf8Text, TParagraphKind Kind);
    // A contents entry leading to the next paragraph added. Entries that would lead to the
    // same paragraph are joined into the first.
    void AddContentsEntry(const std::string& Utf8Name, int Level = 0)
    {
        AddContentsEntryAt(Utf8Name, ParagraphCount() + 1, Level);
    }
    // An entry leading to paragraph Paragraph (from 1), in the order of the calls. Level 0 is a
    // top entry; a nested one's caption is indented by kContentsIndent non-breaking spaces a
    // level (captions keep no other layout), up to kMaxContentsLevel levels.
    void AddContentsEntryAt(const std::string& Utf8Name, int Paragraph, int Level = 0);
    // Contents entries are made from titles only when the document gave none of its own.
    bool HasContents() const { return !FContents.empty(); }
    int ParagraphCount() const { return static_cast<int>(FParagraphs.size()); }
    bool Full() const { return FBytes >= kMaxBookTextBytes; }

    // The book: body lines (our markup, in Windows-1251 when the text holds Cyrillic letters,
    // else Windows-1252), "Encoding", the indexes and "General Info". The caller adds the body
    // item and covers. nullptr with ErrorText when there is no text at all, or with ErrorText
    // empty when the job was cancelled.
    std::unique_ptr<TBookObject> Build(std::string& ErrorText);

private:
    struct TParagraph {
        std::string Text;
        TParagraphKind Kind;
        bool OpensPage;
    };
    struct TEntry {
        std::string Name;
        int Paragraph;
        int Level;
    };
    std::vector<TParagraph> FParagraphs;
    std::vector<TEntry> FContents;
    bool FPageWanted = true;
    size_t FPageBytes = 0;
    size_t FBytes = 0;
};

constexpr int kContentsIndent = 4;
constexpr int kMaxContentsLevel = 8;

// Whitespace runs become one blank, none at either end.
std::string CollapseSpaces(const std::string& Text);
