#pragma once

#include "BoundTask.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tunora {

// One renewal at a time (of a token, a session): the first caller starts the work, and every
// caller that comes while it runs waits for that one outcome instead of sending a request of its
// own. A caller whose stop is requested ends its own wait only; the work goes on for the others.
// The running renewal is forgotten when its own work ends, or at once by cancel().
template<typename T>
class SharedRenewal {
public:
    using Work = std::function<QCoro::Task<T>(std::stop_token)>;

    SharedRenewal() = default;
    SharedRenewal(const SharedRenewal &) = delete;
    SharedRenewal &operator=(const SharedRenewal &) = delete;
    ~SharedRenewal()
    {
        *m_alive = false;
        cancel();
    }

    bool isRunning() const { return m_flight != nullptr; }

    // The outcome of the running renewal, or of `work` started now. Throws the work's error, or
    // Cancelled once `stop` is requested.
    QCoro::Task<T> join(Work work, std::stop_token stop = {})
    {
        std::shared_ptr<Flight> flight = m_flight;
        if (!flight) {
            flight = std::make_shared<Flight>();
            m_flight = flight;
            startDetached([alive = m_alive, owner = this, flight, work = std::move(work)](std::stop_token) -> QCoro::Task<> {
                try {
                    flight->value = co_await work(flight->stop.get_token());
                } catch (...) {
                    flight->error = std::current_exception();
                }
                flight->done = true;
                if (*alive && owner->m_flight == flight)
                    owner->m_flight.reset();
                flight->wakeup.fire();
            });
        }
        if (!flight->done) {
            // Each waiter wakes on its own, so that its stop ends its wait alone.
            Wakeup mine;
            QObject::connect(&flight->wakeup, &Wakeup::fired, &mine, &Wakeup::fire);
            std::stop_callback onStop(stop, [&mine] { mine.fireLater(); });
            co_await qCoro(&mine, &Wakeup::fired);
        }
        if (stop.stop_requested())
            throw Cancelled{};
        if (flight->error)
            std::rethrow_exception(flight->error);
        T value = *flight->value;
        co_return value;
    }

    // Forgets the running renewal and asks its work to stop; its waiters still get its outcome.
    void cancel()
    {
        if (const std::shared_ptr<Flight> flight = std::exchange(m_flight, nullptr))
            flight->stop.request_stop();
    }

private:
    struct Flight {
        Wakeup wakeup;
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::stop_source stop;
    };

    std::shared_ptr<Flight> m_flight;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

};

} // namespace tunora
