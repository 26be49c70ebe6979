#include "text/unitOffscreenCover.h"

#include "platform/unitBrowser.h"
#include "text/unitBookWizard.h"

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The engine's chatter about the missing graphics hardware of an offscreen run would bury the
// command's own output; only critical messages of Qt are passed on.
void QuietMessages(QtMsgType Type, const QMessageLogContext&, const QString& Message)
{
    if (Type == QtCriticalMsg || Type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(Message));
}

// Made on the first cover and ended at exit, before the globals Qt set up meanwhile go.
struct TOffscreenCovers {
    char Name[14] = "velmora-cover";
    char* ArgvStore[2] = { Name, nullptr };
    // QApplication keeps references to both for its lifetime.
    int Argc = 1;
    char** Argv = ArgvStore;
    QApplication* Application = nullptr;
    TfrmBookWizard* Wizard = nullptr;
};

TOffscreenCovers* Covers = nullptr;

void EndOffscreenCovers()
{
    if (Covers == nullptr)
        return;
    // The browser view goes before the application whose engine it uses.
    delete Covers->Wizard;
    delete Covers->Application;
    delete Covers;
    Covers = nullptr;
}

TfrmBookWizard* CoverWindow()
{
    if (Covers != nullptr)
        return Covers->Wizard;
    // Another's application would end before a cover window kept here.
    if (QCoreApplication::instance() != nullptr)
        return nullptr;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    PrepareBrowserEngine();
    Covers = new TOffscreenCovers;
    // QApplication takes the environment's locale for the C library too; the command goes on
    // with the one it had, so numbers and names read and print as before.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    Covers->Application = new QApplication(Covers->Argc, Covers->Argv);
    std::setlocale(LC_ALL, locale.c_str());
    Covers->Wizard = new TfrmBookWizard;
    return Covers->Wizard;
}

} // namespace

bool StartOffscreenCovers()
{
    const bool first = Covers == nullptr;
    TfrmBookWizard* wizard = CoverWindow();
    // The engine's processes start with the first page the view loads.
    const bool started
        = wizard != nullptr && wizard->DisplayView()->NavigateAndWait(QStringLiteral("about:blank"));
    // Registered once the engine has set itself up, as for the first cover.
    if (first && Covers != nullptr)
        std::atexit(EndOffscreenCovers);
    return started;
}

bool PhotographOffscreenCover(const std::string& PageFile, TImage& Target)
{
    const bool first = Covers == nullptr;
    TfrmBookWizard* wizard = CoverWindow();
    const bool made = wizard != nullptr && ShowAndPhotographCover(*wizard, PageFile, Target);
    // Exit handlers run in the reverse order of their making: registered once the engine has
    // set itself up, this one runs while Qt's own globals still exist.
    if (first && Covers != nullptr)
        std::atexit(EndOffscreenCovers);
    return made;
}
