#include "GuiTestSupport.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include "platform/unitBrowser.h"

#include <QFile>
#include <QTcpSocket>
#include <QWebEngineView>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

// Must run before the QApplication is constructed, because Qt reads QT_QPA_PLATFORM at that
// moment. A value already set is kept, so the tests can also be run on a real display.
void PrepareGuiTest()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareBrowserEngine();
}

QString CorpusFile(const QString& Name)
{
    return QStringLiteral(VELMORA_CORPUS_DIR "/") + Name;
}

QString BuildTemplatesFolder() { return QStringLiteral(VELMORA_BINARY_DIR "/data/templates/"); }

QString BuildFolder() { return QStringLiteral(VELMORA_BINARY_DIR "/"); }

void WriteFile(const QString& Path, const QByteArray& Bytes)
{
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Bytes) != Bytes.size())
        qFatal("cannot write %s", qPrintable(Path));
}

QByteArray ReadFile(const QString& Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(Path));
    return file.readAll();
}

void ShowView(TBrowserView& View, const QSize& Size)
{
    View.resize(Size);
    View.show();
    if (!QTest::qWaitForWindowExposed(&View))
        qFatal("the view was never exposed");
}

// Through the window, as the window system delivers them: the engine counts clicks from the
// presses and their times, so a double click must come as press, release, press, release.
void ClickAt(TBrowserView& View, const QPoint& Point)
{
    // Point is in the input widget's coordinates and is mapped to its top-level window, whose
    // handle exists only once the window has been created, hence ShowView first.
    QWidget* input = View.InputWidget();
    QTest::mouseClick(input->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
        input->mapTo(input->window(), Point));
}

void DoubleClickAt(TBrowserView& View, const QPoint& Point)
{
    QWidget* input = View.InputWidget();
    QTest::mouseDClick(input->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
        input->mapTo(input->window(), Point));
}

bool ClickElement(TBrowserView& View, const QString& Id)
{
    if (!View.ScrollIntoView(Id))
        return false;
    // Measured after the scroll, since scrolling moves the element. True says only that the click
    // was sent, not that the page reacted to it.
    const auto box = View.ElementRect(Id);
    if (!box)
        return false;
    ClickAt(View, box->center());
    return true;
}

TLoopbackListener::TLoopbackListener()
{
    // Port 0 lets the system choose a free port, so tests running side by side do not collide.
    if (!FServer.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot listen on 127.0.0.1");
    QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] {
        // One newConnection signal may stand for several waiting clients, so the queue is emptied.
        // A client counts as soon as it connects, even if it sends no request.
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            ++FConnections;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
                              "<title>served</title><p>served</p>");
                // Sends what is still buffered before closing. The reply carries no
                // Content-Length, so the close is what marks the end of the body.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

TFileOpenWatch::TFileOpenWatch(const QString& Folder)
{
    // Non-blocking, so that Count can read until nothing is left instead of waiting for the next
    // event.
    FHandle = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FHandle < 0 || inotify_add_watch(FHandle, QFile::encodeName(Folder).constData(), IN_OPEN | IN_ACCESS) < 0)
        qFatal("cannot watch %s", qPrintable(Folder));
}

TFileOpenWatch::~TFileOpenWatch()
{
    if (FHandle >= 0)
        close(FHandle);
}

// Returns the running total since construction, in events rather than files: opening a file and
// reading from it are separate events. Subfolders' contents are not covered, as inotify does not
// recurse.
int TFileOpenWatch::Count()
{
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t got = read(FHandle, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            ++FCount;
            // Records vary in length: the fixed header is followed by len bytes of padded name, so
            // a 16-byte header with len 16 puts the next record 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return FCount;
}

namespace {

// Forgets the answered window when it hides, so that the same window shown again is a new
// question (a hide is seen even when the window comes back before the event loop runs).
class TAnsweredWindow : public QObject {
public:
    void Set(QWidget* Window)
    {
        FWindow = Window;
        Window->installEventFilter(this);
    }
    bool Is(const QWidget* Window) const { return FWindow && FWindow == Window; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Hide && Watched == FWindow) {
            Watched->removeEventFilter(this);
            FWindow = nullptr;
        }
        return false;
    }

private:
    QPointer<QWidget> FWindow;
};

// How many calls answering questions are running, one inside an answer of another.
int GAnswerDepth = 0;

// Runs the answers in turn on the modal windows that appear while Call runs: every one, or only
// Window when it is given.
int AnswerQuestions(
    const std::function<void()>& Call, std::deque<TModalAnswer> Answers, const QWidget* Window)
{
    int answered = 0;
    // The window the questions come from may be modal itself: it is active again between two
    // questions, while the work between them runs, and is never one of them.
    const QPointer<QWidget> outer = QApplication::activeModalWidget();
    const int depth = ++GAnswerDepth;
    TAnsweredWindow last;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The questions of an answer's own call are that call's.
        if (depth != GAnswerDepth)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == outer || !modal->isVisible())
            return;
        // A failed check inside an answer leaves its window open; closing what is shown lets the
        // call return and the test report the failure instead of waiting for ever.
        if (QTest::currentTestFailed()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        if (Answers.empty() || last.Is(modal) || (Window != nullptr && modal != Window))
            return;
        last.Set(modal);
        const TModalAnswer answer = Answers.front();
        Answers.pop_front();
        ++answered;
        answer(modal);
    });
    poll.start();
    Call();
    poll.stop();
    --GAnswerDepth;
    return answered;
}

} // namespace

int AnswerModals(const std::function<void()>& Call, std::deque<TModalAnswer> Answers)
{
    return AnswerQuestions(Call, std::move(Answers), nullptr);
}

bool AnswerModal(const std::function<void()>& Call, const TModalAnswer& Answer)
{
    return AnswerModals(Call, { Answer }) == 1;
}

bool AnswerWindow(
    const QWidget* Window, const std::function<void()>& Call, const std::function<void()>& Answer)
{
    return AnswerQuestions(Call, { [&Answer](QWidget*) { Answer(); } }, Window) == 1;
}

TRecordedMessages::TRecordedMessages()
    : FPrevious(SetStdMessages(this))
{
}

TRecordedMessages::~TRecordedMessages() { SetStdMessages(FPrevious); }

bool TRecordedMessages::Confirmation(const std::string& Text)
{
    Confirmations << QString::fromStdString(Text);
    return Answer;
}

void TRecordedMessages::Error(const std::string& Text) { Errors << QString::fromStdString(Text); }

void TRecordedMessages::Warning(const std::string& Text)
{
    Warnings << QString::fromStdString(Text);
}

void TRecordedMessages::Information(const std::string& Text)
{
    Informations << QString::fromStdString(Text);
}

bool ClickSelector(TBrowserView& View, const QString& Selector)
{
    // Selector lands inside a single-quoted JavaScript string, so any quotes within it must be
    // double ones. The instant scroll makes the rectangle valid at once; a smooth one would still
    // be moving when measured.
    const auto box = View.Evaluate(QStringLiteral("(function (e) {"
                                                  "  if (!e) return null;"
                                                  "  e.scrollIntoView({block: 'center', behavior: 'instant'});"
                                                  "  var r = e.getBoundingClientRect();"
                                                  "  return [r.left + r.width / 2, r.top + r.height / 2];"
                                                  "})(document.querySelector('%1'))")
                                       .arg(Selector));
    // No match yields null, which does not convert to a list of two.
    if (!box || box->toList().size() != 2)
        return false;
    const QVariantList at = box->toList();
    ClickAt(View, QPoint(qRound(at[0].toDouble()), qRound(at[1].toDouble())));
    return true;
}
