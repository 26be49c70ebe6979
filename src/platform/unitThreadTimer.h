// unitThreadTimer: a timer whose ticks are counted on a thread of its own and delivered to the
// thread the timer lives on (the interface thread) by a queued signal, so a busy interface thread
// delays the tick event but never the count.
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>

class QThread;

class TThreadTimer : public QObject {
    Q_OBJECT
public:
    explicit TThreadTimer(QObject* Parent = nullptr);
    // Stops the counting thread and waits for it; a tick not yet delivered is dropped.
    ~TThreadTimer() override;

    // Milliseconds between ticks, at least 1. A change while the timer runs takes effect at once.
    int Interval() const { return FInterval.load(); }
    void SetInterval(int Milliseconds);

    bool Enabled() const { return FEnabled; }
    // Switching on restarts Count at 0; switching off delivers no further tick.
    void SetEnabled(bool Enabled);

    // Ticks counted since the timer was last switched on; read on the interface thread.
    int Count() const { return FCount.load(); }
    // Ticks counted while the previous one was still queued or being handled: at most one tick
    // event is in flight at a time, so a slow interface thread never piles them up.
    int Dropped() const { return FDropped.load(); }

    // Asks the system to run the counting thread at the highest priority (best effort).
    void SetHighestPriority(bool Highest);

signals:
    // On the timer's own thread (the interface thread), once per delivered tick.
    void Timer();

private:
    void Run();
    void Deliver(unsigned Generation);

    QThread* FThread = nullptr;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FQuit = false;
    bool FEnabled = false;
    bool FHighest = false;
    // Raised whenever the timer is switched on or off or its interval changes, so the counting
    // thread starts a new wait and stale queued ticks are recognised.
    std::atomic<unsigned> FGeneration { 0 };
    std::atomic<int> FInterval { 1000 };
    std::atomic<int> FCount { 0 };
    std::atomic<int> FDropped { 0 };
    std::atomic<bool> FQueued { false };
};
