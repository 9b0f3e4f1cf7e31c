/*
 * Tests stoppable asynchronous work: sleeping on a clock, runs held by a BoundTask, and detached
 * tasks. The SteadyClock tests measure real time, while those with a ManualClock move time only
 * through advance(), which makes deadlines exact. A stopped sleep throws Cancelled into the
 * coroutine. The run may unwind on a later turn of the event loop, so the tests wait for that with
 * the QTRY macros instead of checking at once.
 */
#include "BoundTask.h"
#include "Clock.h"
#include "ManualClock.h"
#include "UserFacingError.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using tunora::test::ManualClock;

class TestAsync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void steadySleepEndsEarlyWithCancelledWhenStopped()
    {
        std::stop_source stop;
        QTimer::singleShot(20ms, [&] { stop.request_stop(); });
        QElapsedTimer elapsed;
        elapsed.start();
        bool cancelled = false;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            // Caught inside the coroutine, because QCoro::waitFor() may not return when its task
            // ends with an exception (see WaitFor.h).
            try {
                co_await SteadyClock::instance().sleep(10s, stop.get_token());
            } catch (const Cancelled &) {
                cancelled = true;
            }
        }());
        QVERIFY(cancelled);
        // Far above the 20 ms until the stop, for slow machines, and far below the full 10 s.
        QVERIFY2(elapsed.elapsed() < 2000, "the stopped sleep kept waiting");
    }

    void steadySleepWaitsItsDuration()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        QCoro::waitFor(SteadyClock::instance().sleep(50ms));
        // Leaves 5 ms for a timer that fires slightly early.
        QVERIFY(elapsed.elapsed() >= 45);
    }

    void manualClockWakesSleepersInDeadlineOrder()
    {
        ManualClock clock;
        QStringList woke;
        BoundTask a, b, c;
        a.start([&](std::stop_token s) -> QCoro::Task<> { co_await clock.sleep(5s, s); woke << "5s"; });
        b.start([&](std::stop_token s) -> QCoro::Task<> { co_await clock.sleep(2s, s); woke << "2s"; });
        c.start([&](std::stop_token s) -> QCoro::Task<> { co_await clock.sleep(30s, s); woke << "30s"; });
        // No event loop has run yet, so start() must have taken each body to its first sleep
        // already. The delays come sorted by deadline, not by order of starting.
        QCOMPARE(clock.pendingDelays(), (std::vector<std::chrono::milliseconds>{2s, 5s, 30s}));
        // One millisecond short of the first deadline. The next step reaches 5999 ms, past 2 s and
        // 5 s but not 30 s.
        clock.advance(1999ms);
        QVERIFY(woke.isEmpty());
        clock.advance(4s);
        QCOMPARE(woke, (QStringList{"2s", "5s"}));
        QCOMPARE(clock.now(), 5999ms);
        QVERIFY(c.isRunning());
        QVERIFY(!a.isRunning());
        c.cancel();
        // The cancelled run still refers to the clock and to `woke`, so it has to be gone before
        // they are.
        QTRY_COMPARE(clock.sleeperCount(), 0);
    }

    // A run whose owner went away must unwind without touching it.
    void stoppedRunNeverResumesIntoItsOwner()
    {
        ManualClock clock;
        auto owner = std::make_unique<QObject>();
        auto task = std::make_unique<BoundTask>();
        bool touched = false;
        bool unwound = false;
        task->start([&](std::stop_token s) -> QCoro::Task<> {
            // The destructor sets the flag however the coroutine ends, including by an exception
            // from the sleep.
            struct Unwind { bool &flag; ~Unwind() { flag = true; } } unwind{unwound};
            co_await clock.sleep(1s, s);
            touched = true;
        });
        task.reset();
        owner.reset();
        QTRY_VERIFY(unwound);
        // Passes the 1 s deadline, which would wake the run if its sleep were still registered.
        clock.advance(10s);
        QVERIFY(!touched);
        QCOMPARE(clock.sleeperCount(), 0);
    }

    void restartsOnlyWhenTheKeyChanges_data()
    {
        QTest::addColumn<QVariantList>("keys");
        QTest::addColumn<int>("expectedRuns");
        QTest::addColumn<int>("expectedCancelled");
        QTest::addRow("same key twice") << QVariantList{"a", "a"} << 1 << 0;
        QTest::addRow("new key stops the old run") << QVariantList{"a", "b"} << 2 << 1;
        // Going back to "a" counts as a change, since only the current key is compared: three
        // runs, of which the first two are stopped.
        QTest::addRow("back and forth") << QVariantList{"a", "b", "a"} << 3 << 2;
    }

    void restartsOnlyWhenTheKeyChanges()
    {
        QFETCH(QVariantList, keys);
        QFETCH(int, expectedRuns);
        QFETCH(int, expectedCancelled);
        ManualClock clock;
        BoundTask task;
        // Shared, not captured by reference: stopped runs unwind after this frame is gone.
        struct Counts { int runs = 0; int cancelled = 0; };
        auto counts = std::make_shared<Counts>();
        for (const QVariant &key : keys) {
            task.start(key, [&clock, counts](std::stop_token s) -> QCoro::Task<> {
                ++counts->runs;
                try {
                    co_await clock.sleep(1s, s);
                } catch (const Cancelled &) {
                    ++counts->cancelled;
                    // Rethrown after counting, so the run still ends as cancelled for the
                    // BoundTask.
                    throw;
                }
            });
        }
        // The clock never advances here, so a run can end only by being stopped. The last one
        // stays asleep until cancel() adds one more.
        QTRY_COMPARE(counts->cancelled, expectedCancelled);
        QCOMPARE(counts->runs, expectedRuns);
        QVERIFY(task.isRunning());
        task.cancel();
        QTRY_COMPARE(counts->cancelled, expectedCancelled + 1);
    }

    void failureEndsAtTheTopOfADetachedTask()
    {
        bool reached = false;
        startDetached([&](std::stop_token) -> QCoro::Task<> {
            reached = true;
            throw std::runtime_error("boom");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of ending up in the task.
            co_return;
        });
        QVERIFY(reached); // and the process is still alive
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
