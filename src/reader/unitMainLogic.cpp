#include "reader/unitMainLogic.h"

#include "persist/unitBookObject.h"
#include "persist/unitDataStreaming.h"

#include <Qt>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

bool ParseLong(const std::string& Text, long long& Value)
{
    if (Text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(Text.c_str(), &end, 10);
    if (errno != 0 || end == Text.c_str() || *end != '\0')
        return false;
    Value = v;
    return true;
}

// The first line of Page from "Page First Line"; a book without a page index starts at line 0.
bool PageFirstLine(TBookObject& Book, int Page, long long& Line)
{
    const TOptionsList* firsts = Book.Info.FindSection("Page First Line");
    if (!firsts || firsts->Count() == 0) {
        Line = 0;
        return Page == 1;
    }
    return ParseLong(firsts->GetValue(std::to_string(Page)), Line);
}

} // namespace

int PageCountOf(TBookObject& Book)
{
    const TOptionsList* firsts = Book.Info.FindSection("Page First Line");
    return firsts && firsts->Count() > 0 ? firsts->Count() : 1;
}

std::vector<long long> ParagraphFirstLines(TBookObject& Book)
{
    std::vector<long long> lines;
    const TOptionsList* paragraphs = Book.Info.FindSection("Paragraph First Line");
    if (!paragraphs)
        return lines;
    lines.reserve(static_cast<size_t>(paragraphs->Count()));
    for (int i = 0; i < paragraphs->Count(); ++i) {
        long long line = 0;
        lines.push_back(ParseLong(paragraphs->GetValueAt(i), line) ? line : 0);
    }
    return lines;
}

int FirstParagraphOfPage(TBookObject& Book, int Page)
{
    long long first = 0;
    if (!PageFirstLine(Book, Page, first))
        return 0;
    const std::vector<long long> lines = ParagraphFirstLines(Book);
    const auto at = std::lower_bound(lines.begin(), lines.end(), first);
    if (at == lines.end())
        return 0;
    return static_cast<int>(at - lines.begin()) + 1;
}

int LastParagraphOfPage(TBookObject& Book, int Page)
{
    long long first = 0;
    if (!PageFirstLine(Book, Page, first))
        return 0;
    const std::vector<long long> lines = ParagraphFirstLines(Book);
    long long next = 0;
    if (!PageFirstLine(Book, Page + 1, next))
        return static_cast<int>(lines.size());
    return static_cast<int>(std::lower_bound(lines.begin(), lines.end(), next) - lines.begin());
}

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
    case Qt::Key_Home:
    case Qt::Key_End:
        answer.Handled = !Ctrl;
        break;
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
    return static_cast<int>(std::lround(1.18 * FontSize));
}

int OptionInt(const TOptionsList& Options, const char* Key, int Default)
{
    long long value = 0;
    if (!ParseLong(Options.GetValue(Key), value) || value < INT32_MIN || value > INT32_MAX)
        return Default;
    return static_cast<int>(value);
}

QString BookTitleText(TBookObject& Book)
{
    const TOptionsList* state = Book.Info.FindSection("Current State");
    const TCodePage page = CodePageOfCharset(state ? state->GetValue("Encoding") : std::string());
    const TOptionsList* general = Book.Info.FindSection("General Info");
    return QString::fromStdString(ToUtf8(general ? general->GetValue("Title") : std::string(), page));
}

TInstanceLock::TInstanceLock(const std::string& Path)
{
    FHandle = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (FHandle >= 0)
        FHeld = ::flock(FHandle, LOCK_EX | LOCK_NB) == 0;
}

TInstanceLock::~TInstanceLock()
{
    if (FHandle >= 0)
        ::close(FHandle);
}
