// unitAppBusy: the busy dialog -- a small stay-on-top window with a progress bar and an optional
// Cancel, shown around long work that runs on the interface thread. Begin and end calls nest; only
// the outermost pair shows and hides it. While it shows, every other window is disabled and the
// cursor is the busy one.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include <cstdint>

class QProgressBar;
class QPushButton;

// Made without a parent: the windows it disables would otherwise disable it too.
class TdlgAppBusy : public QDialog {
    Q_OBJECT
public:
    TdlgAppBusy();

    // Text is translated and shown as the caption with "..."; an empty Text on the outermost call
    // shows nothing. Every call clears Cancelled.
    void BeginBusy(const QString& Text, bool WithCancel);
    void EndBusy();
    // At most one update per tick, and only while the dialog shows; lets pending events run, which
    // is where a click on Cancel is taken. The bar shows only for Position >= 0 and Max > 0.
    void ShowProgress(int64_t Position, int64_t Max);
    int BusyCount() const { return FCount; }

    // Set by Cancel (or Escape); the caller watches it and ends the busy state itself.
    bool Cancelled = false;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void reject() override;

private:
    void ConnectHandlers();
    void btnCancelClick();
    void DisableOtherWindows();
    void RestoreOtherWindows();

    int FCount = 0;
    QElapsedTimer FClock;
    qint64 FLastTick = -1;
    QList<QPointer<QWidget>> FDisabled;
    bool FCursorSet = false;
};
