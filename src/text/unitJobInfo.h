// unitJobInfo: the job through which long conversion steps report progress and learn of
// cancellation. The progress window and the command-line tool subclass it to show progress.
#pragma once

#include <string>

class TJobInfo {
public:
    virtual ~TJobInfo() = default;

    int Position = 0;
    std::string StepName;
    // Number of steps the overall figure is divided into (the converter sets 8).
    int StepCount = 0;
    int MaxPosition = 0;
    // Set by the person's "BREAK"; read by the converter after each SetPosition.
    bool Cancelled = false;
    // Steps started since the job was last reset.
    int StepIndex = 0;

    // StepName := Name, one more step started. The caller then sets MaxPosition and SetPosition(0).
    void StartStep(const std::string& Name)
    {
        StepName = Name;
        ++StepIndex;
        StepStarted();
    }
    void SetPosition(int P)
    {
        Position = P;
        ProgressChanged(CurrentPercent(), OverallPercent());
    }
    // A conversion starts: the progress shows with fresh figures and no cancellation.
    void ShowProgress()
    {
        Reset();
        ProgressShown();
    }
    // The conversion has ended, on success or failure.
    void HideProgress() { ProgressHidden(); }
    // At the start of a conversion, as when the progress window is shown.
    void Reset()
    {
        StepIndex = 0;
        Cancelled = false;
        Position = 0;
        MaxPosition = 0;
        StepName.clear();
    }

    // 100 when MaxPosition <= Position, else Position * 100 div (MaxPosition + 1).
    int CurrentPercent() const
    {
        if (MaxPosition <= Position)
            return 100;
        return static_cast<int>(
            static_cast<long long>(Position) * 100 / (static_cast<long long>(MaxPosition) + 1));
    }
    // (StepIndex * 100 + Current) div StepCount, 0 without steps.
    int OverallPercent() const
    {
        return StepCount > 0 ? (StepIndex * 100 + CurrentPercent()) / StepCount : 0;
    }

protected:
    // Hooks for the front ends; the window repaints and lets pending events run here.
    virtual void ProgressShown() { }
    virtual void ProgressHidden() { }
    virtual void StepStarted() { }
    virtual void ProgressChanged(int /*Current*/, int /*Overall*/) { }
};

// Opens step Name with maximum Max at position 0; nothing without a job.
inline void StartJobStep(TJobInfo* Job, const std::string& Name, int Max)
{
    if (Job == nullptr)
        return;
    Job->StartStep(Name);
    Job->MaxPosition = Max;
    Job->SetPosition(0);
}

// Moves the running step to Position; false when the job has been cancelled.
inline bool AdvanceJob(TJobInfo* Job, int Position)
{
    if (Job == nullptr)
        return true;
    Job->SetPosition(Position);
    return !Job->Cancelled;
}
