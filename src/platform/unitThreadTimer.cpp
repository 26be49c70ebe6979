#include "platform/unitThreadTimer.h"

#include <QThread>

#include <chrono>

TThreadTimer::TThreadTimer(QObject* Parent)
    : QObject(Parent)
{
    FThread = QThread::create([this] { Run(); });
    FThread->start();
}

TThreadTimer::~TThreadTimer()
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        FQuit = true;
        FEnabled = false;
        ++FGeneration;
    }
    FWake.notify_all();
    FThread->wait();
    delete FThread;
}

void TThreadTimer::SetInterval(int Milliseconds)
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        FInterval = Milliseconds < 1 ? 1 : Milliseconds;
        ++FGeneration;
    }
    FWake.notify_all();
}

void TThreadTimer::SetEnabled(bool Enabled)
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (Enabled == FEnabled)
            return;
        FEnabled = Enabled;
        if (Enabled)
            FCount = 0;
        ++FGeneration;
    }
    FWake.notify_all();
}

void TThreadTimer::SetHighestPriority(bool Highest)
{
    FHighest = Highest;
    FThread->setPriority(Highest ? QThread::HighestPriority : QThread::NormalPriority);
}

void TThreadTimer::Run()
{
    using TClock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> guard(FLock);
    while (!FQuit) {
        if (!FEnabled) {
            FWake.wait(guard);
            continue;
        }
        const unsigned generation = FGeneration;
        // Deadlines follow each other by the interval, so a late wake-up does not slow the count.
        auto next = TClock::now() + std::chrono::milliseconds(FInterval.load());
        while (!FQuit && FEnabled && generation == FGeneration) {
            if (FWake.wait_until(guard, next, [&] { return FQuit || generation != FGeneration; }))
                break;
            ++FCount;
            if (FQueued.exchange(true)) {
                ++FDropped;
            } else {
                QMetaObject::invokeMethod(
                    this, [this, generation] { Deliver(generation); }, Qt::QueuedConnection);
            }
            next += std::chrono::milliseconds(FInterval.load());
            // Late wake-ups are caught up, so the count keeps time; only a long stall (a
            // suspended machine) starts the count afresh.
            const auto now = TClock::now();
            if (now - next > std::chrono::seconds(1))
                next = now;
        }
    }
}

void TThreadTimer::Deliver(unsigned Generation)
{
    // A tick counted before the timer was switched off or retuned is not delivered. The next tick
    // is queued only once this one is handled, so a handler that lets events run (a wait on the
    // page) is never entered again by its own timer.
    if (FEnabled && Generation == FGeneration)
        emit Timer();
    FQueued = false;
}
