#include "ManualClock.h"

#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoreApplication>
#include <QCoroSignal>

#include <algorithm>

namespace tunora::test {

namespace {

struct Sleeper {
    std::chrono::milliseconds deadline;
    Wakeup wakeup;
    // Woken once only: a stop and a deadline may both come before the sleeper resumes, and a
    // second wake would resume a coroutine that is gone.
    bool woken = false;
};

// Lets a woken sleeper run on; signal awaits resume through the event loop.
void settle()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

} // namespace

struct ManualClock::State {
    std::chrono::milliseconds now{0};
    std::vector<std::shared_ptr<Sleeper>> sleepers;
};

ManualClock::ManualClock() : m_state(std::make_shared<State>()) {}
ManualClock::~ManualClock() = default;

std::chrono::milliseconds ManualClock::now() const
{
    return m_state->now;
}

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled{};
    std::shared_ptr<State> state = m_state;
    auto sleeper = std::make_shared<Sleeper>();
    sleeper->deadline = state->now + duration;
    state->sleepers.push_back(sleeper);
    {
        std::stop_callback wakeOnStop(stop, [target = sleeper.get()] {
            if (!target->woken) {
                target->woken = true;
                target->wakeup.fireLater();
            }
        });
        co_await qCoro(&sleeper->wakeup, &Wakeup::fired);
    }
    std::erase(state->sleepers, sleeper);
    if (stop.stop_requested())
        throw Cancelled{};
}

void ManualClock::advance(std::chrono::milliseconds duration)
{
    const auto target = m_state->now + duration;
    for (;;) {
        auto &sleepers = m_state->sleepers;
        auto due = std::min_element(sleepers.begin(), sleepers.end(),
                                    [](const auto &a, const auto &b) { return a->deadline < b->deadline; });
        if (due == sleepers.end() || (*due)->deadline > target)
            break;
        auto sleeper = *due;
        sleepers.erase(due);
        m_state->now = std::max(m_state->now, sleeper->deadline);
        if (sleeper->woken)
            continue;
        sleeper->woken = true;
        sleeper->wakeup.fire();
        settle();
    }
    m_state->now = target;
}

int ManualClock::sleeperCount() const
{
    return static_cast<int>(m_state->sleepers.size());
}

std::vector<std::chrono::milliseconds> ManualClock::pendingDelays() const
{
    std::vector<std::chrono::milliseconds> delays;
    for (const auto &sleeper : m_state->sleepers)
        delays.push_back(sleeper->deadline - m_state->now);
    std::sort(delays.begin(), delays.end());
    return delays;
}

} // namespace tunora::test
