// Shared by the converter and formatter tests: one conversion with its own context lists, and a
// job that records what the steps report.
#pragma once

#include "common/unitStringList.h"
#include "persist/unitDataStreaming.h"
#include "text/unitJobInfo.h"
#include "text/unitTextConverter.h"

#include <string>
#include <utility>
#include <vector>

inline TStringList MakeLines(const std::vector<std::string>& Lines)
{
    TStringList list;
    for (const auto& line : Lines)
        list.Add(line);
    return list;
}

// A job that records its steps and positions, and can cancel itself at a position of a step.
class TRecordingJob : public TJobInfo {
public:
    std::vector<std::string> Steps;
    std::vector<std::pair<int, int>> Figures;
    int Shown = 0;
    int Hidden = 0;
    std::string CancelInStep;
    int CancelAtPosition = 0;

protected:
    void ProgressShown() override { ++Shown; }
    void ProgressHidden() override { ++Hidden; }
    void StepStarted() override { Steps.push_back(StepName); }
    void ProgressChanged(int Current, int Overall) override
    {
        Figures.emplace_back(Current, Overall);
        if (!CancelInStep.empty() && StepName == CancelInStep && Position >= CancelAtPosition)
            Cancelled = true;
    }
};

// The state of one conversion, its context pointing at the conversion's own lists.
struct TConversion {
    TStringList Lines;
    TOptionsList ContentsNames;
    TOptionsList ContentsIndex;
    TOptionsList EncodingInfo;
    TOptionsList PageFirstLine;
    TOptionsList PageLastLine;
    TStringList ParFirstLine;
    std::string ErrorText;
    TConversionState State;

    explicit TConversion(TStringList Text, TJobInfo* Job = nullptr, TBookObject* Book = nullptr)
        : Lines(std::move(Text))
    {
        State.Context
            = TConversionContext { &ContentsNames, &ContentsIndex, &EncodingInfo, Book, Job };
    }
    TConversion(const TConversion&) = delete;
    TConversion& operator=(const TConversion&) = delete;

    bool Run(bool Preformatted = false)
    {
        return ConvertTextToBook(
            State, Lines, ErrorText, PageFirstLine, PageLastLine, ParFirstLine, Preformatted);
    }

    // The contents as (caption, paragraph number) in key order.
    std::vector<std::pair<std::string, int>> Contents() const
    {
        std::vector<std::pair<std::string, int>> result;
        for (int k = 0; k < ContentsNames.Count(); ++k)
            result.emplace_back(
                ContentsNames.GetValue(std::to_string(k)), ContentsIndex.GetInt(std::to_string(k)));
        return result;
    }
};
