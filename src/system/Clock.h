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

} // namespace tunora
