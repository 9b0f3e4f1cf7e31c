#pragma once

#include <QCoroTask>
#include <QVariant>

#include <functional>
#include <optional>
#include <stop_token>

namespace tunora {

using TaskBody = std::function<QCoro::Task<>(std::stop_token)>;

// Runs `body` without anyone awaiting it. Every exception ends at its top: Cancelled silently,
// anything else as a logged line, so none can reach the Qt event loop.
void startDetached(TaskBody body, std::stop_token stop = {});

// The work of one view (a view model owns it): one run at a time. Starting again, starting with
// another key, cancel() and destruction stop the run before. A stopped run's pending replies and
// sleeps end with Cancelled, so its continuation unwinds instead of touching its owner.
//
// Bodies hold their owner with QPointer and re-check it after every co_await that does not take
// the stop token.
class BoundTask {
public:
    BoundTask() = default;
    BoundTask(const BoundTask &) = delete;
    BoundTask &operator=(const BoundTask &) = delete;
    ~BoundTask();

    void start(TaskBody body);
    // Starts only when `key` differs from the key of the running (or last finished) run.
    void start(const QVariant &key, TaskBody body);
    void cancel();

    bool isRunning() const;
    std::stop_token stopToken() const;

private:
    std::optional<std::stop_source> m_stop;
    std::shared_ptr<bool> m_running;
    std::optional<QVariant> m_key;
};

} // namespace tunora
