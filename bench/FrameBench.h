#pragma once

#include "QmlHarness.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTimer>

#include <algorithm>

namespace tunora::bench {

// The view tests' own search for an item by its object name.
using test::findItem;

// The value below which `fraction` of the values lie (nearest rank); 0 for none.
inline double percentile(QList<double> values, double fraction)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(fraction * values.size())));
}

// The gaps between successive frames stamped in ns, in ms.
inline QList<double> frameGaps(const QList<qint64> &frames)
{
    QList<double> gaps;
    for (qsizetype i = 1; i < frames.size(); ++i)
        gaps.append((frames[i] - frames[i - 1]) / 1e6);
    return gaps;
}

// The frames a window swaps, each stamped in ns on a clock this starts.
class FrameStamps {
public:
    explicit FrameStamps(QQuickWindow &window)
    {
        m_swaps = QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                                   [this] { stamps.append(clock.nsecsElapsed()); }, Qt::DirectConnection);
        clock.start();
    }
    ~FrameStamps() { QObject::disconnect(m_swaps); }
    FrameStamps(const FrameStamps &) = delete;
    FrameStamps &operator=(const FrameStamps &) = delete;

    // No frames yet, and the clock from zero.
    void restart()
    {
        stamps.clear();
        clock.restart();
    }
    // Milliseconds from the clock's start to the first frame; negative before it.
    double firstMs() const { return stamps.isEmpty() ? -1 : stamps.first() / 1e6; }

    QElapsedTimer clock;
    QList<qint64> stamps;

private:
    QMetaObject::Connection m_swaps;
};

// Turns the event loop until `predicate` holds or `timeoutMs` passes, blocking between events as
// the app's own loop does. QTest::qWait and qWaitFor sleep 10 ms between passes, which holds back
// timers, replies and frames by up to that much: too coarse for latencies of a few ms.
template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMs)
{
    if (predicate())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    deadline.start(timeoutMs);
    loop.exec();
    return predicate();
}

// The event loop for `ms`, as the app turns it.
inline void runEventLoop(int ms)
{
    (void)waitUntil([] { return false; }, ms);
}

} // namespace tunora::bench
