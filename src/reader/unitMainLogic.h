// unitMainLogic: what the reader window computes -- the paragraphs that start and end a page, the
// targets of "to the top" and "to the bottom", the keyboard map, the commands a page sends through
// its title, the line step of scrolling, the title line -- as plain functions, and the lock file
// held while the program runs.
#pragma once

#include "common/unitAnsi.h"

#include <QString>

#include <string>
#include <vector>

class TBookObject;
class TOptionsList;

// The pages a book has: the entries of "Page First Line", or 1 for a book without a page index.
int PageCountOf(TBookObject& Book);
// The line numbers of "Paragraph First Line", in order; entries that are no number count as 0.
std::vector<long long> ParagraphFirstLines(TBookObject& Book);
// The number (from 1) of the first paragraph that starts at or after the first line of Page; 0
// when the page or the paragraph index is missing.
int FirstParagraphOfPage(TBookObject& Book, int Page);
// The number of the last paragraph that starts before the first line of the page after Page, or
// on the last page the number of paragraphs; 0 when the page or the index is missing.
int LastParagraphOfPage(TBookObject& Book, int Page);
// A second press goes on past the page: one paragraph back from its first, on from its last.
int ToTopTarget(int FirstOfPage, int AtReadingLine);
int ToBottomTarget(int LastOfPage, int AtReadingLine);

// The commands of the keyboard map of the page.
enum class TReaderCommand {
    rcNone,
    rcPgDn,
    rcPgUp,
    rcPrev,
    rcNext,
    rcScrollUp,
    rcScrollDn,
    rcAutoScroll,
    rcSearch,
    rcBooks,
    rcFind,
    rcSpeedUp,
    rcSpeedDown,
    rcAbout,
    rcHelp,
    rcSpeak,
};
struct TKeyAnswer {
    TReaderCommand Command = TReaderCommand::rcNone;
    // False only for the keys the browser keeps (Ctrl+Home, Ctrl+End).
    bool Handled = true;
};
// Key is a Qt key code; Keypad tells the numeric keypad's keys from the others.
TKeyAnswer KeyCommand(int Key, bool Ctrl, bool Shift, bool Keypad);

// What a page asks for through its title.
struct TTitleCommand {
    enum TKind { tcNone, tcContinue, tcWord };
    TKind Kind = tcNone;
    QString Word;
};
// A title holding "Command: " is read from its tenth character on, one holding "Word: " from its
// seventh; only "Continue" and a word that is not empty are commands.
TTitleCommand ParsePageTitle(const QString& Title);

// Pixels of one line step for a font size in pixels: Round(1.18 x size).
int LineScrollPixels(int FontSize);
// A setting as an integer; Default when it is missing or no integer.
int OptionInt(const TOptionsList& Options, const char* Key, int Default);

// The book's General Info "Title" in the book's charset, as the first status line shows it.
QString BookTitleText(TBookObject& Book);

// The lock file in the data folder stands in for a named mutex held while the program runs. A
// failure to take it is ignored; the lock goes with the object or with the process.
class TInstanceLock {
public:
    explicit TInstanceLock(const std::string& Path);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;
    // True when this process holds the lock.
    bool Held() const { return FHeld; }

private:
    int FHandle = -1;
    bool FHeld = false;
};
constexpr const char* kInstanceLockName = "Velmora_Application.lock";
