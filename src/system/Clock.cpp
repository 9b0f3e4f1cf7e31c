/*
 * Reads monotonic time from two sources and offers one cancellable sleep built on a Qt timer.
 * BootClock reads CLOCK_BOOTTIME but passes its sleeps to the shared SteadyClock. Timer and stop
 * token both wake the sleeper through one Wakeup, so the token is checked again afterwards to tell
 * them apart.
 */
#include "Clock.h"

#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>
#include <QTimer>

#include <time.h>

namespace tunora {

std::chrono::milliseconds SteadyClock::now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

QCoro::Task<> SteadyClock::sleep(std::chrono::milliseconds duration, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled{};
    // Declared before the timer and the stop callback, so it is destroyed after both, which refer
    // to it.
    Wakeup wakeup;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &wakeup, &Wakeup::fire);
    // Queued so that the sleeper never resumes inside request_stop(), which may run in its
    // owner's destructor.
    std::stop_callback wakeOnStop(stop, [&wakeup] { wakeup.fireLater(); });
    timer.start(duration);
    co_await qCoro(&wakeup, &Wakeup::fired);
    // A stop requested after the timeout but before this line still counts as cancelled.
    if (stop.stop_requested())
        throw Cancelled{};
}

SteadyClock &SteadyClock::instance()
{
    static SteadyClock clock;
    return clock;
}

std::chrono::milliseconds BootClock::now() const
{
    timespec time{};
    clock_gettime(CLOCK_BOOTTIME, &time);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(time.tv_sec)
                                                                 + std::chrono::nanoseconds(time.tv_nsec));
}

QCoro::Task<> BootClock::sleep(std::chrono::milliseconds duration, std::stop_token stop)
{
    return SteadyClock::instance().sleep(duration, std::move(stop));
}

BootClock &BootClock::instance()
{
    static BootClock clock;
    return clock;
}

} // namespace tunora
