/*
 * Turns key presses, page titles, paragraph numbers and a font size into plain answers for the
 * window to act on, and touches no widget itself. The functions keep no state between calls. The
 * lock class at the end does hold something: its constructor takes a file lock without waiting,
 * and its destructor gives it up by closing the descriptor.
 */
#include "reader/unitMainLogic.h"

#include "persist/unitBookObject.h"
#include "persist/unitDataStreaming.h"

#include <Qt>

#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int ToTopTarget(int FirstOfPage, int AtReadingLine)
{
    return AtReadingLine == FirstOfPage ? FirstOfPage - 1 : FirstOfPage;
}

int ToBottomTarget(int LastOfPage, int AtReadingLine)
{
    return AtReadingLine == LastOfPage ? LastOfPage + 1 : LastOfPage;
}

TKeyAnswer KeyCommand(int Key, bool Ctrl, bool Shift, bool Keypad)
{
    TKeyAnswer answer;
    switch (Key) {
    case Qt::Key_Space:
    case Qt::Key_PageDown:
        answer.Command = TReaderCommand::rcPgDn;
        break;
    case Qt::Key_PageUp:
        answer.Command = TReaderCommand::rcPgUp;
        break;
    case Qt::Key_Up:
        answer.Command = Ctrl ? TReaderCommand::rcPrev : TReaderCommand::rcScrollUp;
        break;
    case Qt::Key_Down:
        answer.Command = Ctrl ? TReaderCommand::rcNext : TReaderCommand::rcScrollDn;
        break;
    case Qt::Key_Insert:
        answer.Command = TReaderCommand::rcAutoScroll;
        break;
    case Qt::Key_F:
        if (Ctrl)
            answer.Command = TReaderCommand::rcSearch;
        break;
    case Qt::Key_O:
        if (Ctrl)
            answer.Command = TReaderCommand::rcBooks;
        break;
    case Qt::Key_S:
        if (Ctrl)
            answer.Command = TReaderCommand::rcFind;
        break;
    case Qt::Key_Plus:
        if (Keypad)
            answer.Command = TReaderCommand::rcSpeedUp;
        break;
    case Qt::Key_Minus:
        if (Keypad)
            answer.Command = TReaderCommand::rcSpeedDown;
        break;
    case Qt::Key_F1:
        answer.Command = Shift ? TReaderCommand::rcAbout : TReaderCommand::rcHelp;
        break;
    case Qt::Key_F2:
        answer.Command = TReaderCommand::rcSpeak;
        break;
    case Qt::Key_F3:
        answer.Command = TReaderCommand::rcBooks;
        break;
    case Qt::Key_C:
        if (Ctrl)
            answer.Command = TReaderCommand::rcCopy;
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        // Plain Home and End are swallowed without a command.
        answer.Handled = !Ctrl;
        break;
    // Unmapped keys keep the defaults, rcNone with Handled true, as do F, O, S and C without Ctrl.
    default:
        break;
    }
    return answer;
}

TTitleCommand ParsePageTitle(const QString& Title)
{
    TTitleCommand command;
    if (Title.contains(QLatin1String("Command: "))) {
        if (Title.mid(9) == QLatin1String("Continue"))
            command.Kind = TTitleCommand::tcContinue;
        return command;
    }
    if (Title.contains(QLatin1String("Word: "))) {
        const QString word = Title.mid(6);
        if (!word.isEmpty()) {
            command.Kind = TTitleCommand::tcWord;
            command.Word = word;
        }
    }
    return command;
}

int LineScrollPixels(int FontSize)
{
    // Size 16 gives 18.88, hence 19 pixels.
    return static_cast<int>(std::lround(1.18 * FontSize));
}

QString BookTitleText(TBookObject& Book)
{
    // A book without the section gets an empty title.
    const TOptionsList* general = Book.Info.FindSection("General Info");
    return QString::fromStdString(ToUtf8(general ? general->GetValue("Title") : std::string(), Book.CodePage()));
}

TInstanceLock::TInstanceLock(const std::string& Path)
{
    // O_CLOEXEC matters because an flock lives as long as a descriptor for that open file does: a
    // child process inheriting it could keep the lock after this one ends.
    FHandle = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // LOCK_NB makes a second instance fail at once instead of hanging at its start.
    if (FHandle >= 0)
        FHeld = ::flock(FHandle, LOCK_EX | LOCK_NB) == 0;
}

TInstanceLock::~TInstanceLock()
{
    // Closing releases the lock; the file itself stays on disk.
    if (FHandle >= 0)
        ::close(FHandle);
}
