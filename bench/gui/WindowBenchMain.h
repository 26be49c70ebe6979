// The main of a benchmark program whose windows show pages: offscreen unless a platform is asked
// for, the browser engine prepared before the application, numbers read with a point whatever the
// locale. Done runs after the benchmarks, while the application still stands, for the fixtures
// that hold windows.
#pragma once

#include "platform/unitBrowser.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <clocale>
#include <functional>

inline int RunWindowBenchmarks(int argc, char** argv, const std::function<void()>& Done = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareBrowserEngine();
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (Done)
        Done();
    benchmark::Shutdown();
    return 0;
}
