// The windowed program: the settings before any window, the windows (unitProgram makes and wires
// them), the message loop, the settings written back at exit. SIGTERM and SIGINT close the main
// window as Exit does.
#include "app/unitCommandLine.h"
#include "app/unitProgram.h"
#include "app/unitSettings.h"
#include "common/unitAnsi.h"
#include "common/unitMemory.h"
#include "common/unitStdMessages.h"
#include "platform/unitBrowser.h"
#include "platform/unitMessageBoxes.h"
#include "reader/unitMain.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSocketNotifier>
#include <QUrl>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

int GSignalPipe[2] = { -1, -1 };

void OnQuitSignal(int)
{
    const char byte = 1;
    // Nothing else is safe in a signal handler; the loop reads the byte.
    [[maybe_unused]] const ssize_t written = ::write(GSignalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT from now on leave a byte in the pipe; nothing reads it until the main window
// listens, so a signal during start-up still closes the window once it is there.
void CatchQuitSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, GSignalPipe) != 0)
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Quits on those signals through the main window's own close, so the position is stored.
void CloseOnQuitSignals(QWidget& Main)
{
    if (GSignalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(GSignalPipe[0], QSocketNotifier::Read, &Main);
    QObject::connect(notifier, &QSocketNotifier::activated, &Main, [&Main] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(GSignalPipe[0], &byte, 1);
        Main.close();
    });
}

// Qt ends the process with abort() (and a core dump) when its display cannot be opened. While
// the application object is made, its messages are held back; a fatal one becomes one line.
std::vector<std::pair<QtMsgType, QString>> GHeldMessages;
QtMessageHandler GPreviousHandler = nullptr;

void HoldStartupMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    if (Type != QtFatalMsg) {
        GHeldMessages.emplace_back(Type, Text);
        return;
    }
    (void)Context;
    (void)Text;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    std::cerr << "velmora: cannot open the display";
    if (platform && *platform)
        std::cerr << " (platform \"" << platform << "\")";
    else if (display && *display)
        std::cerr << " \"" << display << "\"";
    std::cerr << "; to run without a screen: QT_QPA_PLATFORM=offscreen velmora" << std::endl;
    std::_Exit(1);
}

void ReleaseStartupMessages()
{
    qInstallMessageHandler(GPreviousHandler);
    for (const auto& [type, text] : GHeldMessages)
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::cerr << text.toStdString() << std::endl;
    GHeldMessages.clear();
}

} // namespace

int main(int argc, char** argv)
{
    ReturnLargeBlocksToTheSystem();
    const TProgramArguments arguments = ParseProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!arguments.Error.empty()) {
        std::cerr << "velmora: " << arguments.Error << "\n" << ProgramUsage();
        return 2;
    }
    if (arguments.Help) {
        std::cout << ProgramUsage();
        return 0;
    }
    if (arguments.Version) {
        std::cout << ProgramVersion() << "\n";
        return 0;
    }
    const std::string noDisplay = NoDisplayMessage(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
        std::getenv("WAYLAND_DISPLAY"), arguments.PlatformGiven);
    if (!noDisplay.empty()) {
        std::cerr << noDisplay << std::endl;
        return 1;
    }
    const std::string dataDir = arguments.DataDir;

    std::string startupError;
    try {
        LoadSettings(TStartupOptions { argv[0], dataDir });
    } catch (const std::exception& Error) {
        startupError = Error.what();
    }

    PrepareBrowserEngine();
    GPreviousHandler = qInstallMessageHandler(HoldStartupMessage);
    QApplication application(argc, argv);
    ReleaseStartupMessages();
    const TMessageBoxes messageBoxes;
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setDesktopFileName(QStringLiteral("velmora"));
    // Qt takes the locale's number format; settings and templates are written with ".".
    std::setlocale(LC_NUMERIC, "C");
    if (!startupError.empty()) {
        ShowError(ToUtf8(startupError, AnsiCodePage()));
        return 1;
    }
    SetOpenDocumentHandler([](const std::string& Path, const std::string&, const std::string&, int) {
        return QDesktopServices::openUrl(AddressToUrl(QString::fromStdString(ToUtf8(Path, AnsiCodePage()))));
    });
    CatchQuitSignals();

    int result = 0;
    {
        TProgramWindows windows;
        CloseOnQuitSignals(windows.Main());
        if (!arguments.BookFile.empty() && Library && Options) {
            std::string error;
            const std::string id = BookIdForFile(*Library, arguments.BookFile, error);
            if (!id.empty())
                Options->SetValue("SelectedBook", id);
            else
                ShowError(error);
        }
        windows.Main().show();
        result = QApplication::exec();
    }

    std::string saveError;
    if (!SaveSettings(&saveError)) {
        ShowError(ToUtf8(saveError, AnsiCodePage()));
        return result == 0 ? 1 : result;
    }
    return result;
}
