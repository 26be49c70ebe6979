// unitDownload: the "File download" window -- one download or a batch of them through
// DownloadToFile, with speed, estimated time, the byte and file bars, the counter, Cancel and the
// overwrite question. While it shows, every other window of the program is disabled. What it
// computes are the plain functions below.
#pragma once

#include "net/unitDownloadThread.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class TStringList;

// At most 40 characters: the last path element (after "/" or "\") is kept whole, the start is
// cut and "..." joins them. A text without a separator keeps its first 37 characters and "...".
std::string ShortenPath(const std::string& S);

// What the window shows for one progress report; texts untranslated pieces put together by
// DownloadTimeText.
struct TDownloadFigures {
    // Byte bar in kilobytes; both 0 without an announced size.
    int BarMaximum = 0;
    int BarPosition = 0;
    bool TimeChanged = false;
    // Seconds left and the kilobytes, or -1 seconds for "unknown".
    int64_t SecondsLeft = -1;
    int64_t OpenedKb = 0;
    int64_t TotalKb = -1;
    // -1: the speed stays as it is.
    int64_t BytesPerSecond = -1;
};
TDownloadFigures ComputeDownloadFigures(int64_t BytesRead, int64_t TotalSize, int64_t ElapsedMs);
// "12 sec (opened 5 of 20 Kb)" or "unknown (opened 5 Kb)", translated.
std::string DownloadTimeText(const TDownloadFigures& Figures);
// The status bar's text for a stage, translated; "" for the stages that leave it unchanged.
std::string DownloadStageText(int Stage);
// Stages 2 and 3 update at most once in each 500 ms slot of the clock; every other stage at once.
bool DownloadUpdateDue(int Stage, int64_t NowMs, int64_t& LastUpdateMs);

// A question with Yes and No; true only for Yes. Texts as passed.
using TDownloadConfirm = std::function<bool(const QString& Text)>;

class TAnimationStrip;

class TfrmDownload : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDownload(QWidget* Parent = nullptr);
    ~TfrmDownload() override;

    // Downloads URL into FileName and answers the status (dsNoError also when the person keeps an
    // existing file). URL becomes the address after redirects.
    int Download(std::string& URL, const std::string& FileName, bool Overwrite, bool Passive,
        const TStringList* PostData);
    // A batch of N downloads follows; 0 hides the window.
    void SetFileCount(int N);
    // The translated message of a status; "" for an unknown code.
    static std::string ErrorText(int Code);

    // Status of the last transfer, its address after redirects, and the library's or the file
    // system's own words about a failure ("" when there are none).
    int LastStatus = dsNoError;
    std::string CurrentURL;
    std::string LastDetail;
    int TotalFiles = 0;
    int DoneFiles = 0;
    // Set by Cancel and by a request to close the window.
    std::atomic<bool> Cancel { false };

    // Tests answer the questions instead of a person.
    void SetConfirm(TDownloadConfirm Confirm) { FConfirm = std::move(Confirm); }
    void SetLogin(TDownloadLogin Login) { FLogin = std::move(Login); }

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void BuildComponents();
    void ConnectHandlers();
    void DownloadProgress(int64_t BytesRead, int64_t TotalSize, int Stage);
    bool AskLogin(const std::string& URL, bool Proxy, std::string& User, std::string& Password);
    void btnCancelClick();
    void ProcessFinished();

    TAnimationStrip* aniMain = nullptr;
    QLabel* lbSpeed = nullptr;
    QLabel* stSpeed = nullptr;
    QLabel* lbBps = nullptr;
    QLabel* lbDownload = nullptr;
    QLabel* stURL = nullptr;
    QProgressBar* pbMain = nullptr;
    QProgressBar* pbGlobal = nullptr;
    QLabel* lbTime = nullptr;
    QLabel* stTime = nullptr;
    QLabel* lbDownloadTo = nullptr;
    QLabel* stFileName = nullptr;
    QLabel* stCounter = nullptr;
    QPushButton* btnCancel = nullptr;
    QStatusBar* sbMain = nullptr;

    int64_t FStartMs = 0;
    TDownloadConfirm FConfirm;
    TDownloadLogin FLogin;
    std::vector<QPointer<QWidget>> FDisabledWindows;
};
