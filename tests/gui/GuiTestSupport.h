// Shared helpers of the window and browser tests: the start-up every test program needs before its
// QApplication, the folders of the source and build trees, and the two watchers hostile pages are
// judged by -- a listener on 127.0.0.1 and a watch on the opening of files in a folder.
#pragma once

#include "common/unitStdMessages.h"

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QtTest>

#include <deque>
#include <functional>

class TBrowserView;

// Offscreen unless the environment asks for another platform; the browser engine set up.
void PrepareGuiTest();

using TModalAnswer = std::function<void(QWidget*)>;
// Runs the answers in turn on the modal windows that appear while Call runs (a window answered
// and shown again later is a new question; the modal window active when Call starts is none);
// the number of windows answered. When a check inside an answer fails, the windows shown after
// it are closed unanswered, so that the test ends and reports it.
int AnswerModals(const std::function<void()>& Call, std::deque<TModalAnswer> Answers);
// Runs Answer on the first modal window that appears while Call runs; false when none did.
bool AnswerModal(const std::function<void()>& Call, const TModalAnswer& Answer);
// Runs Answer once, when Window is the active modal window while Call runs; other modal windows
// (a busy dialog before it) are no question. False when Window never showed.
bool AnswerWindow(
    const QWidget* Window, const std::function<void()>& Call, const std::function<void()>& Answer);

// While it lives, the standard messages are kept here instead of shown: their texts by kind, in
// order. A confirmation answers Answer.
class TRecordedMessages : public IStdMessages {
public:
    TRecordedMessages();
    ~TRecordedMessages() override;
    TRecordedMessages(const TRecordedMessages&) = delete;
    TRecordedMessages& operator=(const TRecordedMessages&) = delete;

    bool Confirmation(const std::string& Text) override;
    void Error(const std::string& Text) override;
    void Warning(const std::string& Text) override;
    void Information(const std::string& Text) override;

    bool Answer = false;
    QStringList Confirmations;
    QStringList Errors;
    QStringList Warnings;
    QStringList Informations;

private:
    IStdMessages* FPrevious = nullptr;
};

#define VELMORA_GUI_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        PrepareGuiTest();                                                                          \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// A file of the shared corpus of real texts.
QString CorpusFile(const QString& Name);
// The shipped templates as the build tree holds them (ending with "/").
QString BuildTemplatesFolder();
// The folder the test programs run from: the top of the build tree, beside its data/ copy.
QString BuildFolder();

void WriteFile(const QString& Path, const QByteArray& Bytes);
QByteArray ReadFile(const QString& Path);

// Shows View at a fixed size and waits until it is exposed, so pages lay out and draw.
void ShowView(TBrowserView& View, const QSize& Size = QSize(800, 600));

// Plays the person's input on the view's input widget.
void ClickAt(TBrowserView& View, const QPoint& Point);
void DoubleClickAt(TBrowserView& View, const QPoint& Point);
// Clicks the middle of the element with the id; false when there is no such element.
bool ClickElement(TBrowserView& View, const QString& Id);
// Scrolls the first element matching a CSS selector into view and clicks its middle; false when
// there is none.
bool ClickSelector(TBrowserView& View, const QString& Selector);

// Counts the TCP connections to a port of 127.0.0.1 and answers each with a small HTML page.
class TLoopbackListener {
public:
    TLoopbackListener();
    quint16 Port() const { return FServer.serverPort(); }
    int Connections() const { return FConnections; }

private:
    QTcpServer FServer;
    int FConnections = 0;
};

// Counts the openings and reads of the files in a folder, by any process (inotify).
class TFileOpenWatch {
public:
    explicit TFileOpenWatch(const QString& Folder);
    ~TFileOpenWatch();
    TFileOpenWatch(const TFileOpenWatch&) = delete;
    TFileOpenWatch& operator=(const TFileOpenWatch&) = delete;
    // Openings and reads seen so far; reads what the kernel has queued first.
    int Count();

private:
    int FHandle = -1;
    int FCount = 0;
};
