#pragma once

#include <QCoroTask>

#include <chrono>
#include <stop_token>

namespace tunora {

// Monotonic time and sleeps, injected wherever a debounce, watchdog or retry waits, so that tests
// can run them on a ManualClock in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::milliseconds now() const = 0;
    // Resumes after `duration`; throws Cancelled as soon as `stop` is requested.
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration, std::stop_token stop = {}) = 0;
};

class SteadyClock final : public Clock {
public:
    std::chrono::milliseconds now() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration, std::stop_token stop = {}) override;

    // The process-wide instance the composition root hands out.
    static SteadyClock &instance();
};

// Time since boot with the time the machine was suspended counted in, where the steady clock
// stops: a lifetime that another machine handed out runs on while a laptop sleeps.
class BootClock final : public Clock {
public:
    std::chrono::milliseconds now() const override;
    // Qt's timers run on the steady clock: a sleep across a suspend ends late by the time asleep.
    QCoro::Task<> sleep(std::chrono::milliseconds duration, std::stop_token stop = {}) override;

    static BootClock &instance();
};

} // namespace tunora
