// unitMainLogic: what the reader window computes -- the targets of "to the top" and "to the
// bottom", the keyboard map, the commands a page sends through its title, the line step of
// scrolling, the title line -- as plain functions, and the lock file held while the program runs.
// The page arithmetic of a book (its pages, the paragraphs that start and end a page) is the
// book's own (persist/unitBookObject).
#pragma once

#include "common/unitAnsi.h"

#include <QString>

#include <string>

class TBookObject;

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
    // Ctrl+C: the page's selection to the clipboard, as desktop programs have it.
    rcCopy,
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
