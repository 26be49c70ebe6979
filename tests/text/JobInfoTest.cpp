/*
 * Drives a TRecordingJob through steps and positions and compares the percentages of both progress
 * bars with a table of worked figures. It also covers the reset done by showing the progress, and
 * the free step helpers, whose false result tells the caller that the job was cancelled.
 */
#include "text/unitJobInfo.h"

#include "ConversionHarness.h"

#include <gtest/gtest.h>

#include <string>

// The figures of the two bars: the current step in per cent of its maximum plus one, the whole
// conversion in StepCount parts.
struct TFigureCase {
    const char* Name;
    int StepIndex;
    int StepCount;
    int MaxPosition;
    int Position;
    int Current;
    int Overall;
};

// Overall is (StepIndex + Current / 100) / StepCount, cut to whole per cent: step 1 of 8 at
// position 5 of maximum 9 gives 5 / 10 = 50, then 1.5 / 8 = 18. Reaching the maximum counts as
// 100, not 90, and a step with nothing to do is complete at once.
const TFigureCase kFigureCases[] = {
    { "middle of a step", 1, 8, 9, 5, 50, 18 },
    { "position at the maximum", 1, 8, 9, 9, 100, 25 },
    { "position past the maximum", 1, 8, 9, 12, 100, 25 },
    { "first step begins", 1, 8, 100, 0, 0, 12 },
    { "empty step", 3, 8, 0, 0, 100, 50 },
    { "step of a text without lines", 3, 8, -1, 0, 100, 50 },
    { "no steps", 1, 0, 9, 5, 50, 0 },
    { "large maximum", 2, 8, 2147483647, 1073741824, 50, 31 },
};

TEST(TJobInfo, ComputesTheFiguresOfBothBars)
{
    for (const auto& c : kFigureCases) {
        SCOPED_TRACE(c.Name);
        TRecordingJob job;
        job.StepCount = c.StepCount;
        for (int i = 0; i < c.StepIndex; ++i)
            job.StartStep("step");
        job.MaxPosition = c.MaxPosition;
        job.SetPosition(c.Position);
        EXPECT_EQ(job.CurrentPercent(), c.Current);
        EXPECT_EQ(job.OverallPercent(), c.Overall);
        EXPECT_EQ(job.Figures.back(), (std::pair<int, int>(c.Current, c.Overall)));
    }
}

TEST(TJobInfo, ShowingTheProgressStartsAfresh)
{
    TRecordingJob job;
    job.StartStep("old step");
    job.Cancelled = true;
    job.ShowProgress();
    EXPECT_EQ(job.StepIndex, 0);
    EXPECT_FALSE(job.Cancelled);
    EXPECT_EQ(job.StepName, "");
    EXPECT_EQ(job.Shown, 1);
    job.HideProgress();
    EXPECT_EQ(job.Hidden, 1);
}

TEST(TJobInfo, StepHelpersOpenAStepAndReportCancellation)
{
    TRecordingJob job;
    StartJobStep(&job, "Making a page index", 10);
    EXPECT_EQ(job.Steps, std::vector<std::string> { "Making a page index" });
    EXPECT_EQ(job.MaxPosition, 10);
    EXPECT_EQ(job.Position, 0);
    EXPECT_TRUE(AdvanceJob(&job, 4));
    job.Cancelled = true;
    EXPECT_FALSE(AdvanceJob(&job, 5));
    EXPECT_EQ(job.Position, 5);

    // Without a job nothing can be cancelled, so AdvanceJob has to answer true and let the work go
    // on.
    StartJobStep(nullptr, "no job", 10);
    EXPECT_TRUE(AdvanceJob(nullptr, 5));
}
