// The threaded timer: ticks counted on its own thread reach the interface thread by queued signal,
// the count restarts when switched on, nothing arrives after it is off, and a busy interface
// thread gets one tick event for many counted ticks.
#include "GuiTestSupport.h"

#include "platform/unitThreadTimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <memory>

class TThreadTimerTest : public QObject {
    Q_OBJECT

private slots:
    void deliversTicksOnTheInterfaceThread()
    {
        TThreadTimer timer;
        timer.SetInterval(5);
        QList<QThread*> threads;
        connect(&timer, &TThreadTimer::Timer, &timer, [&] { threads << QThread::currentThread(); });
        QSignalSpy spy(&timer, &TThreadTimer::Timer);
        timer.SetEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 3, 10000);
        timer.SetEnabled(false);
        for (QThread* thread : threads)
            QCOMPARE(thread, QThread::currentThread());
        QVERIFY(timer.Count() >= 3);
    }

    void countRestartsWhenSwitchedOnAgain()
    {
        TThreadTimer timer;
        timer.SetInterval(2);
        timer.SetEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(timer.Count() >= 5, 10000);
        timer.SetEnabled(false);
        const int stopped = timer.Count();
        timer.SetEnabled(true);
        QVERIFY(timer.Count() < stopped);
        QTRY_VERIFY_WITH_TIMEOUT(timer.Count() >= 1, 10000);
        timer.SetEnabled(false);
    }

    void noTickIsDeliveredAfterSwitchingOff()
    {
        TThreadTimer timer;
        timer.SetInterval(1);
        QSignalSpy spy(&timer, &TThreadTimer::Timer);
        timer.SetEnabled(true);
        // Wait until ticks are counted, without letting the queued ones be delivered.
        QElapsedTimer clock;
        clock.start();
        while (timer.Count() < 3 && clock.elapsed() < 10000)
            QThread::yieldCurrentThread();
        QVERIFY(timer.Count() >= 3);
        timer.SetEnabled(false);
        // A second timer proves the event loop ran long enough to deliver anything queued.
        TThreadTimer witness;
        witness.SetInterval(1);
        QSignalSpy witnessSpy(&witness, &TThreadTimer::Timer);
        witness.SetEnabled(true);
        QVERIFY(witnessSpy.wait(10000));
        QCOMPARE(spy.count(), 0);
    }

    void busyInterfaceThreadGetsOneEventForManyTicks()
    {
        TThreadTimer timer;
        timer.SetInterval(1);
        QSignalSpy spy(&timer, &TThreadTimer::Timer);
        timer.SetEnabled(true);
        QElapsedTimer clock;
        clock.start();
        while (timer.Count() < 10 && clock.elapsed() < 10000)
            QThread::yieldCurrentThread();
        QVERIFY(timer.Count() >= 10);
        QVERIFY(spy.wait(10000));
        timer.SetEnabled(false);
        QVERIFY(timer.Dropped() >= 8);
        QVERIFY(spy.count() < timer.Count());
    }

    void intervalChangeTakesEffectWhileRunning()
    {
        TThreadTimer timer;
        timer.SetInterval(60000);
        QSignalSpy spy(&timer, &TThreadTimer::Timer);
        timer.SetEnabled(true);
        timer.SetInterval(2);
        QVERIFY(spy.wait(10000));
        QCOMPARE(timer.Interval(), 2);
        timer.SetInterval(0);
        QCOMPARE(timer.Interval(), 1);
    }

    void destroyedWhileRunningStopsCleanly()
    {
        for (int i = 0; i < 20; ++i) {
            auto timer = std::make_unique<TThreadTimer>();
            timer->SetInterval(1);
            timer->SetHighestPriority(true);
            int ticks = 0;
            connect(timer.get(), &TThreadTimer::Timer, timer.get(), [&] { ++ticks; });
            timer->SetEnabled(true);
            QElapsedTimer clock;
            clock.start();
            while (timer->Count() < 2 && clock.elapsed() < 10000)
                QThread::yieldCurrentThread();
            timer.reset();
            // Whatever the thread had queued went with the timer.
            QCoreApplication::processEvents();
            QCOMPARE(ticks, 0);
        }
    }
};

VELMORA_GUI_TEST_MAIN(TThreadTimerTest)
#include "ThreadTimerTest.moc"
