#pragma once

#include "Clock.h"

#include <memory>
#include <vector>

namespace tunora::test {

// A clock that stands still until the test advances it; sleepers wake in deadline order, and
// each woken sleeper runs on (to its next wait) before the next one wakes.
class ManualClock final : public Clock {
public:
    ManualClock();
    ~ManualClock() override;

    std::chrono::milliseconds now() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration, std::stop_token stop = {}) override;

    void advance(std::chrono::milliseconds duration);
    int sleeperCount() const;
    // Deadlines of the waiting sleepers, relative to now, earliest first.
    std::vector<std::chrono::milliseconds> pendingDelays() const;

private:
    struct State;
    // Shared with the sleepers: a stopped sleeper may unwind after the clock is gone.
    std::shared_ptr<State> m_state;
};

} // namespace tunora::test
