// unitTextProcessor: the conversion progress window -- the running step's caption, the bars of the
// step and of the whole conversion, and BREAK. The converter reports to it through its job.
#pragma once

#include "text/unitJobInfo.h"

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TfrmTextProcessor;

// The job of the window: every report repaints the window and lets pending events run, which is
// where a click on BREAK is taken.
class TTextProcessorJob : public TJobInfo {
public:
    explicit TTextProcessorJob(TfrmTextProcessor* Owner)
        : Form(Owner)
    {
    }
    TfrmTextProcessor* const Form;

protected:
    void ProgressShown() override;
    void ProgressHidden() override;
    void StepStarted() override;
    void ProgressChanged(int Current, int Overall) override;
};

// A painted animation of pages turning; runs only while started.
class TProgressAnimation : public QWidget {
    Q_OBJECT
public:
    explicit TProgressAnimation(QWidget* Parent = nullptr);
    void Start();
    void Stop();
    bool Running() const;
    int Frame() const { return FFrame; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QTimer* FTimer;
    int FFrame = 0;
};

class TfrmTextProcessor : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTextProcessor(QWidget* Parent = nullptr);

    // The window's job, for ConversionContext.Job; lives as long as the window.
    TTextProcessorJob* Job() { return &FJob; }
    // Steps started since the window was last shown.
    int StepIndex() const { return FJob.StepIndex; }

    // The person's BREAK: the running conversion stops at its next position report.
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    // Escape is BREAK too; the window goes only when the conversion ends.
    void reject() override;

private:
    friend class TTextProcessorJob;

    void ConnectHandlers();
    // Fresh figures, as at the start of a conversion.
    void ClearDisplay();
    void ShowStep();
    void ShowFigures(int Current, int Overall);

    TTextProcessorJob FJob;
    QFrame* Bevel1;
    QLabel* Image1;
    TProgressAnimation* aniProgress;
    QLabel* stJobName;
    QProgressBar* pbCurrent;
    QProgressBar* pbOverall;
    QPushButton* btnCancel;
};
