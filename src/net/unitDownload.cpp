/*
 * Runs file transfers from a modal window on the calling thread. Download prepares the labels,
 * asks about an existing file, then blocks in DownloadToFile, whose reports come back through
 * DownloadProgress. That handler turns byte counts into texts and bars with the free functions and
 * then lets Qt process events, which is how Cancel gets noticed and the animation moves.
 * SetFileCount opens a batch, and ProcessFinished counts its files and hides the window after the
 * last one. Showing and hiding the window also disables and re-enables the program's other
 * windows.
 */
#include "net/unitDownload.h"

#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"
#include "common/unitAnsi.h"
#include "common/unitStdMessages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

constexpr int kThrottleMs = 500;
// The three dots count too: 37 characters of text and "..." make 40.
constexpr size_t kShortPathLength = 40;
// Last throttled update, shared by every progress call as a single window's would be.
int64_t LastUpdateMs = 0;

// A steady clock does not jump when the system time is changed, so elapsed times never come out
// negative. Its starting point is arbitrary; the value is no date.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The window's texts are the catalogue's translations, in the code page of the interface language.
QString FromAnsi(const std::string& Text) { return QString::fromStdString(ToUtf8(Text, MessagesCodePage())); }
// The result is still in the interface language's code page. Pieces are joined as bytes and pass
// through FromAnsi once, on their way to a widget; TranslateText is used where a widget takes the
// text directly.
std::string Tr(const char* Text) { return Translate(Text); }

} // namespace

// A sheet flying from the network to a folder, in place of a recorded clip.
class TAnimationStrip : public QWidget {
public:
    explicit TAnimationStrip(QWidget* Parent)
        : QWidget(Parent)
        , FTimer(new QTimer(this))
    {
        setFixedSize(272, 60);
        FTimer->setInterval(60);
        // The timer fires only while events are processed, so during a transfer the sheet moves
        // because DownloadProgress runs them. Twenty frames of 60 ms make a pass of 1.2 seconds.
        connect(FTimer, &QTimer::timeout, this, [this] {
            FFrame = (FFrame + 1) % kFrames;
            update();
        });
    }
    void Start() { FTimer->start(); }
    void Stop()
    {
        // Going back to frame 0 lets the next Start begin at the left. The repaint is needed
        // because no further tick will come to erase the sheet.
        FTimer->stop();
        FFrame = 0;
        update();
    }
    bool Active() const { return FTimer->isActive(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink(0, 116, 125);
        p.setPen(QPen(ink, 2));
        p.drawEllipse(QRect(8, 10, 40, 40));
        p.drawLine(8, 30, 48, 30);
        p.drawEllipse(QRect(20, 10, 16, 40));
        p.setBrush(QColor(230, 200, 90));
        p.drawRect(QRect(220, 20, 44, 30));
        p.drawRect(QRect(220, 14, 18, 6));
        // At rest only the network and the folder are drawn.
        if (!Active())
            return;
        // Dividing by kFrames - 1 makes the last frame reach the end of the path: frame 0 gives x
        // = 56, frame 19 gives 206, where the 16 pixel sheet touches the folder at 220.
        const int x = 56 + (150 * FFrame) / (kFrames - 1);
        // The sheet rises towards the middle and sinks again: the lift is 0 at frame 0, 10 at
        // frame 10 and 1 at frame 19.
        const int lift = 10 - std::abs(FFrame - kFrames / 2) * 20 / kFrames;
        p.setBrush(Qt::white);
        p.drawRect(QRect(x, 18 - lift, 16, 22));
    }

private:
    static constexpr int kFrames = 20;
    QTimer* FTimer;
    int FFrame = 0;
};

std::string ShortenPath(const std::string& S)
{
    if (S.size() <= kShortPathLength)
        return S;
    // Both separators count because the function gets file names as well as addresses.
    const size_t separator = S.find_last_of("/\\");
    if (separator == std::string::npos)
        return S.substr(0, kShortPathLength - 3) + "...";
    const std::string tail = S.substr(separator);
    const std::string head = S.substr(0, separator);
    // What is left for the start after the tail and the dots. A tail "/book.txt" of 9 leaves 28,
    // and 28 + 3 + 9 = 40. The comparison comes first because the sizes are unsigned: with a tail
    // of 37 or more the subtraction could wrap, so the room is 0 instead.
    const size_t room = tail.size() + 3 < kShortPathLength ? kShortPathLength - tail.size() - 3 : 0;
    return head.substr(0, room) + "..." + tail;
}

// Example: 5120 of 20480 bytes after 4000 ms give a bar at 5 of 20, 15360 * 4 / 5120 = 12 seconds
// left and a speed of 1280. Elapsed time is cut to whole seconds, so during the first second the
// speed stays -1.
TDownloadFigures ComputeDownloadFigures(int64_t BytesRead, int64_t TotalSize, int64_t ElapsedMs)
{
    TDownloadFigures figures;
    const int64_t elapsed = ElapsedMs / 1000;
    if (TotalSize >= 0) {
        figures.BarMaximum = static_cast<int>(TotalSize / 1024);
        figures.BarPosition = static_cast<int>(BytesRead / 1024);
        // Guards the division below. With a known size but no bytes yet, TimeChanged stays false
        // and the window keeps the time text it has.
        if (BytesRead > 0) {
            figures.TimeChanged = true;
            figures.SecondsLeft = (TotalSize - BytesRead) * elapsed / BytesRead;
            figures.OpenedKb = BytesRead / 1024;
            figures.TotalKb = TotalSize / 1024;
        }
    } else if (BytesRead >= 0) {
        // Without an announced size TotalKb keeps its -1, which makes DownloadTimeText choose the
        // "unknown" wording.
        figures.TimeChanged = true;
        figures.OpenedKb = BytesRead / 1024;
    }
    if ((TotalSize >= 0 || BytesRead >= 0) && elapsed > 0)
        figures.BytesPerSecond = BytesRead / elapsed;
    return figures;
}

std::string DownloadTimeText(const TDownloadFigures& Figures)
{
    // The fragments, with their open and closing brackets, are the keys given to Translate;
    // changing one here means changing it in the translations too.
    if (Figures.TotalKb < 0)
        return Tr("unknown (opened") + " " + std::to_string(Figures.OpenedKb) + " " + Tr("Kb)");
    return std::to_string(Figures.SecondsLeft) + " " + Tr("sec (opened") + " " + std::to_string(Figures.OpenedKb)
        + " " + Tr("of") + " " + std::to_string(Figures.TotalKb) + " " + Tr("Kb)");
}

std::string DownloadStageText(int Stage)
{
    switch (Stage) {
    case dstStart:
        return Tr("Initializing Internet Services");
    case dstConnecting:
        return Tr("Connecting to host");
    case dstReceiving:
        return Tr("Downloading...");
    case dstUploading:
        return Tr("Uploading...");
    case dstDisconnecting:
        return Tr("Disconnecting");
    // The finished and idle stages end here; DownloadProgress then leaves the last message
    // standing.
    default:
        return std::string();
    }
}

// The parameters hide the clock function and the shared variable of the same names, so the result
// depends on the arguments alone.
bool DownloadUpdateDue(int Stage, int64_t NowMs, int64_t& LastUpdateMs)
{
    if (Stage == dstReceiving || Stage == dstUploading) {
        // Slots are compared, not distances: 1200 and 1499 both fall in slot 2, so the second is
        // skipped, while 1500 opens slot 3 and is shown even 1 ms later.
        if (NowMs / kThrottleMs == LastUpdateMs / kThrottleMs)
            return false;
        LastUpdateMs = NowMs;
        return true;
    }
    // Forgetting the last slot lets the first receiving or uploading report after another stage
    // through without waiting for a new slot.
    LastUpdateMs = 0;
    return true;
}

TfrmDownload::TfrmDownload(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmDownload"));
    // Shown over a modal window (the library manager), it must take the input from it.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("File download"));
    BuildComponents();
    ConnectHandlers();
    // Must follow BuildComponents, since it sets the file bar and the counter. A window nobody
    // gave a count serves a single file.
    SetFileCount(1);
}

TfrmDownload::~TfrmDownload() = default;

// Every widget has the window as its parent or gets it through the layout, so Qt deletes them with
// it and the raw pointers need no cleanup.
void TfrmDownload::BuildComponents()
{
    auto label = [this](const char* Name, const QString& Text) {
        auto* l = new QLabel(Text, this);
        l->setObjectName(QString::fromLatin1(Name));
        return l;
    };
    auto sunken = [](QLabel* L) {
        L->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        L->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return L;
    };
    aniMain = new TAnimationStrip(this);
    aniMain->setObjectName(QStringLiteral("aniMain"));
    lbSpeed = label("lbSpeed", QStringLiteral("Transfer speed:"));
    stSpeed = label("stSpeed", QStringLiteral("0"));
    stSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stSpeed->setMinimumWidth(80);
    lbBps = label("lbBps", QStringLiteral("BPS"));
    lbDownload = label("lbDownload", QStringLiteral("Download:"));
    stURL = sunken(label("stURL", QString()));
    stURL->setMinimumWidth(100);
    // Ignoring the width hint keeps a long address from stretching the layout; Download puts the
    // full text in the tooltip.
    stURL->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    pbMain = new QProgressBar(this);
    pbMain->setObjectName(QStringLiteral("pbMain"));
    pbMain->setTextVisible(false);
    pbGlobal = new QProgressBar(this);
    pbGlobal->setObjectName(QStringLiteral("pbGlobal"));
    pbGlobal->setTextVisible(false);
    lbTime = label("lbTime", QStringLiteral("Estimated Time:"));
    stTime = label("stTime", QString());
    lbDownloadTo = label("lbDownloadTo", QStringLiteral("Download to:"));
    stFileName = label("stFileName", QString());
    stCounter = label("stCounter", QStringLiteral("N of M files downloaded."));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setDefault(true);
    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    // The speed stands beside the animation, its label over the figure, so both fit the width.
    auto* top = new QHBoxLayout();
    top->addWidget(aniMain);
    top->addStretch();
    auto* speed = new QVBoxLayout();
    speed->addWidget(lbSpeed, 0, Qt::AlignRight);
    auto* figure = new QHBoxLayout();
    figure->addWidget(stSpeed);
    figure->addWidget(lbBps);
    speed->addLayout(figure);
    top->addLayout(speed);
    layout->addLayout(top);
    layout->addWidget(lbDownload);
    layout->addWidget(stURL);
    layout->addWidget(pbMain);
    layout->addWidget(pbGlobal);
    auto* grid = new QGridLayout();
    grid->addWidget(lbTime, 0, 0);
    grid->addWidget(stTime, 0, 1);
    grid->addWidget(lbDownloadTo, 1, 0);
    grid->addWidget(stFileName, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(stCounter);
    bottom->addStretch();
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    layout->addWidget(sbMain);
    setFixedSize(465, 279);
}

void TfrmDownload::ConnectHandlers()
{
    connect(btnCancel, &QPushButton::clicked, this, &TfrmDownload::btnCancelClick);
}

// Only raises the flag that DownloadToFile watches. The window stays until Download has returned
// from the transfer and counted the file.
void TfrmDownload::btnCancelClick() { Cancel = true; }

void TfrmDownload::closeEvent(QCloseEvent* Event)
{
    // The window goes when its batch is done; a close request only cancels the transfer.
    Cancel = true;
    Event->ignore();
}

void TfrmDownload::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Windows that are already disabled are not recorded, so hideEvent does not enable
        // something another part of the program had switched off.
        if (window == this || !window->isEnabled() || !window->isVisible())
            continue;
        window->setEnabled(false);
        FDisabledWindows.emplace_back(window);
    }
}

void TfrmDownload::hideEvent(QHideEvent* Event)
{
    QWidget::hideEvent(Event);
    for (const QPointer<QWidget>& window : FDisabledWindows) {
        // The guarded pointer is null when a window was destroyed in the meantime.
        if (window)
            window->setEnabled(true);
    }
    FDisabledWindows.clear();
}

// Starts the counting afresh. The file bar and the counter appear only for two or more files,
// since for one they would say nothing beyond the byte bar.
void TfrmDownload::SetFileCount(int N)
{
    TotalFiles = N;
    DoneFiles = 0;
    pbGlobal->setMaximum(std::max(N, 0));
    pbGlobal->setValue(0);
    pbGlobal->setVisible(N > 1);
    stCounter->setVisible(N > 1);
    if (N == 0)
        hide();
}

std::string TfrmDownload::ErrorText(int Code)
{
    const std::string text = DownloadStatusText(Code);
    return text.empty() ? text : Translate(text);
}

// Called once per Download, also when the person keeps the old file; otherwise a batch would never
// reach its count and the window would stay open, with the others disabled. After SetFileCount(3)
// the third call finds 3 >= 3 and hides it.
void TfrmDownload::ProcessFinished()
{
    ++DoneFiles;
    if (DoneFiles >= TotalFiles)
        SetFileCount(0);
}

int TfrmDownload::Download(std::string& URL, const std::string& FileName, bool Overwrite, bool Passive,
    const TStringList* PostData)
{
    setWindowTitle(TranslateText("File download"));
    lbDownload->setText(TranslateText("Download"));
    lbDownloadTo->setText(TranslateText("Download to:"));
    // Centred only when it is about to appear, so between the files of a batch it stays where the
    // person moved it.
    if (!isVisible()) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        move(screen.center() - rect().center());
    }
    show();
    // The previous batch ended with a count of 0; a Download without a new SetFileCount is taken
    // as a batch of one.
    if (TotalFiles == 0)
        SetFileCount(1);
    stURL->setText(QString::fromStdString(URL));
    stURL->setToolTip(QString::fromStdString(URL));
    stFileName->setText(QString::fromStdString(ShortenPath(FileName)));
    stTime->setText(FromAnsi(Tr("unknown (opened") + " 0 " + Tr("Kb)")));
    stSpeed->setText(QStringLiteral("0"));
    pbMain->setValue(0);
    // A bar of maximum 0 would show as busy; it stands still at empty until a size is known.
    pbMain->setRange(0, 1);
    sbMain->clearMessage();
    LastDetail.clear();

    // Asked before the start time is taken, so the time spent on the answer does not lower the
    // speed.
    if (FileExists(FileName) && !Overwrite) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(FileDateOf(FileName));
        const QString question = TranslateText("File already exists!") + QStringLiteral("\n\n")
            + TranslateText("File size:") + QLatin1Char(' ') + QString::number(FileSizeOf(FileName))
            + QLatin1Char('\n') + TranslateText("Downloaded:") + QLatin1Char(' ')
            + QLocale().toString(when, QLocale::ShortFormat) + QStringLiteral("\n\n")
            + TranslateText("Overwrite it?");
        const bool yes = FConfirm ? FConfirm(question) : ShowConfirmation(question.toStdString());
        if (!yes) {
            LastStatus = dsNoError;
            ProcessFinished();
            return dsNoError;
        }
    }

    CurrentURL = URL;
    // The flag belongs to one transfer: a Cancel from the previous file must not abort this one.
    // To stop a whole batch, the caller has to act on the returned status.
    Cancel = false;
    FStartMs = NowMs();
    aniMain->Start();
    TDownloadExtras extras;
    extras.OnLogin = [this](const std::string& Address, bool Proxy, std::string& User, std::string& Password) {
        return AskLogin(Address, Proxy, User, Password);
    };
    // Blocks until the transfer ends. The handlers run on this thread, so they may touch widgets,
    // and CurrentURL is rewritten in place when the address is redirected.
    const int status = DownloadToFile(CurrentURL, FileName, Cancel,
        [this](int64_t Read, int64_t Total, int Stage) { DownloadProgress(Read, Total, Stage); }, Passive,
        PostData, &extras);
    LastStatus = status;
    LastDetail = extras.Detail;
    URL = CurrentURL;
    aniMain->Stop();
    ProcessFinished();
    return status;
}

void TfrmDownload::DownloadProgress(int64_t BytesRead, int64_t TotalSize, int Stage)
{
    const int64_t now = NowMs();
    if (DownloadUpdateDue(Stage, now, LastUpdateMs)) {
        const TDownloadFigures figures = ComputeDownloadFigures(BytesRead, TotalSize, now - FStartMs);
        if (TotalSize >= 0) {
            // A file under 1024 bytes has a maximum of 0 kilobytes, which Qt would show as a busy
            // bar; 1 avoids that.
            pbMain->setRange(0, std::max(figures.BarMaximum, 1));
            pbMain->setValue(figures.BarPosition);
        }
        if (figures.TimeChanged)
            stTime->setText(FromAnsi(DownloadTimeText(figures)));
        if (figures.BytesPerSecond >= 0)
            stSpeed->setText(QString::number(figures.BytesPerSecond));
        pbGlobal->setValue(std::min(DoneFiles, pbGlobal->maximum()));
        pbGlobal->setToolTip(FromAnsi(Tr("Processed") + " " + std::to_string(DoneFiles) + " " + Tr("of") + " "
            + std::to_string(TotalFiles) + " " + Tr("files")));
        stCounter->setText(FromAnsi(std::to_string(DoneFiles) + " " + Tr("of") + " " + std::to_string(TotalFiles)
            + " " + Tr("files downloaded.")));
        const std::string stageText = DownloadStageText(Stage);
        if (!stageText.empty())
            sbMain->showMessage(FromAnsi(stageText));
        // Paints the stage at once instead of waiting for a later pass of the event loop.
        sbMain->repaint();
    }
    // Stands outside the throttle so that a click on Cancel is handled even when the report itself
    // is not shown.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool TfrmDownload::AskLogin(const std::string& URL, bool Proxy, std::string& User, std::string& Password)
{
    // A handler set with SetLogin replaces the dialog entirely.
    if (FLogin)
        return FLogin(URL, Proxy, User, Password);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgLogin"));
    dialog.setWindowTitle(TranslateText("Login"));
    auto* layout = new QFormLayout(&dialog);
    auto* prompt = new QLabel(TranslateText(Proxy ? "The proxy asks for a user name and a password."
                                                  : "The server asks for a user name and a password."),
        &dialog);
    prompt->setWordWrap(true);
    layout->addRow(prompt);
    auto* address = new QLabel(QString::fromStdString(ShortenPath(URL)), &dialog);
    layout->addRow(address);
    auto* edUser = new QLineEdit(&dialog);
    edUser->setObjectName(QStringLiteral("edUser"));
    auto* edPassword = new QLineEdit(&dialog);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    layout->addRow(TranslateText("User name:"), edUser);
    layout->addRow(TranslateText("Password:"), edPassword);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // User and Password are written only after OK; on Cancel the caller's strings stay as they
    // were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    User = edUser->text().toStdString();
    Password = edPassword->text().toStdString();
    // The typed password leaves no copy in the dialog.
    edPassword->clear();
    return true;
}
