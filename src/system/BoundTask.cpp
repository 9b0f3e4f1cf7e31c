#include "BoundTask.h"

#include "UserFacingError.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTasks, "tunora.tasks")

namespace tunora {

namespace {

// `body` is a parameter so that a capturing lambda outlives its own coroutine.
QCoro::Task<> runToEnd(TaskBody body, std::stop_token stop, std::shared_ptr<bool> running)
{
    try {
        co_await body(stop);
    } catch (const Cancelled &) {
    } catch (const std::exception &error) {
        qCWarning(lcTasks) << "A background task failed:" << error.what();
    }
    if (running)
        *running = false;
}

} // namespace

void startDetached(TaskBody body, std::stop_token stop)
{
    runToEnd(std::move(body), std::move(stop), nullptr);
}

BoundTask::~BoundTask()
{
    cancel();
}

void BoundTask::start(TaskBody body)
{
    cancel();
    m_stop.emplace();
    // Each run gets its own flag: a stopped run that unwinds later must not clear its successor's.
    m_running = std::make_shared<bool>(true);
    runToEnd(std::move(body), m_stop->get_token(), m_running);
}

void BoundTask::start(const QVariant &key, TaskBody body)
{
    if (m_key && *m_key == key)
        return;
    start(std::move(body));
    m_key = key;
}

void BoundTask::cancel()
{
    if (m_stop)
        m_stop->request_stop();
    m_stop.reset();
    m_running.reset();
    m_key.reset();
}

bool BoundTask::isRunning() const
{
    return m_running && *m_running;
}

std::stop_token BoundTask::stopToken() const
{
    return m_stop ? m_stop->get_token() : std::stop_token{};
}

} // namespace tunora
