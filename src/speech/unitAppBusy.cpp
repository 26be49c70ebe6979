#include "speech/unitAppBusy.h"

#include "app/unitTranslateForms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>


namespace {

constexpr int kClientWidth = 417;
constexpr int kClientHeight = 31;
constexpr int kBarWidthWithCancel = 321;
constexpr int kBarWidthAlone = 401;
// The clock the updates are counted in, as coarse as a system tick.
constexpr qint64 kTickMs = 10;

} // namespace

TdlgAppBusy::TdlgAppBusy()
    : QDialog(nullptr,
        Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("dlgAppBusy"));
    setWindowTitle(QStringLiteral("Working..."));
    setFixedSize(kClientWidth, kClientHeight);
    // Modal without blocking its caller: it is shown, not run, and takes the input from any modal
    // window below it, so that Cancel works over the text editor too.
    setWindowModality(Qt::ApplicationModal);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->setGeometry(8, 8, kBarWidthAlone, 16);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(kBarWidthWithCancel + 16, 3, 75, 25);
    btnCancel->setDefault(true);
    // The cursor over the dialog stays an arrow, so that Cancel looks clickable.
    setCursor(Qt::ArrowCursor);
    FClock.start();
    ConnectHandlers();
}

void TdlgAppBusy::ConnectHandlers()
{
    connect(btnCancel, &QPushButton::clicked, this, &TdlgAppBusy::btnCancelClick);
}

void TdlgAppBusy::btnCancelClick() { Cancelled = true; }

void TdlgAppBusy::BeginBusy(const QString& Text, bool WithCancel)
{
    if (FCount < 0)
        FCount = 0;
    if (FCount == 0 && !Text.isEmpty()) {
        setWindowTitle(TranslateText(Text) + QStringLiteral("..."));
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        ProgressBar->hide();
        ProgressBar->resize(
            WithCancel ? kBarWidthWithCancel : kBarWidthAlone, ProgressBar->height());
        btnCancel->setVisible(WithCancel);
        FLastTick = -1;
        show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ++FCount;
    Cancelled = false;
}

void TdlgAppBusy::EndBusy()
{
    --FCount;
    if (FCount > 0)
        return;
    QCoreApplication::processEvents();
    hide();
    QCoreApplication::processEvents();
    FCount = 0;
}

void TdlgAppBusy::ShowProgress(int64_t Position, int64_t Max)
{
    if (!isVisible())
        return;
    const qint64 tick = FClock.elapsed() / kTickMs;
    if (tick == FLastTick)
        return;
    FLastTick = tick;
    const bool shown = Position >= 0 && Max > 0;
    ProgressBar->setVisible(shown);
    if (shown) {
        // The bar counts in int; large figures are scaled to per mille.
        ProgressBar->setMaximum(1000);
        ProgressBar->setValue(static_cast<int>(std::min<int64_t>(Position, Max) * 1000 / Max));
    }
    QCoreApplication::processEvents();
}

void TdlgAppBusy::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    DisableOtherWindows();
    if (!FCursorSet) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        FCursorSet = true;
    }
}

void TdlgAppBusy::hideEvent(QHideEvent* Event)
{
    RestoreOtherWindows();
    if (FCursorSet) {
        QApplication::restoreOverrideCursor();
        FCursorSet = false;
    }
    QDialog::hideEvent(Event);
}

void TdlgAppBusy::closeEvent(QCloseEvent* Event)
{
    // Only the caller ends the busy state; closing asks for Cancel when there is one.
    Event->ignore();
    reject();
}

void TdlgAppBusy::reject()
{
    if (btnCancel->isVisible())
        Cancelled = true;
}

void TdlgAppBusy::DisableOtherWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible() || !window->isEnabled())
            continue;
        window->setEnabled(false);
        FDisabled.append(window);
    }
}

void TdlgAppBusy::RestoreOtherWindows()
{
    for (const QPointer<QWidget>& window : FDisabled)
        if (window)
            window->setEnabled(true);
    FDisabled.clear();
}
