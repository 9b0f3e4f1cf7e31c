#pragma once

#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>

#include <memory>
#include <stop_token>

namespace tunora::test {

// Where a scripted service's answers wait while the test holds them: each waits until release()
// lets all of them go, or until its stop token stops it, which ends it with Cancelled as the
// transport does.
class HeldAnswers {
public:
    bool holding = false;
    // Held answers not yet ended.
    int waiting = 0;

    // Lets held answers go on with what the service's fields say then.
    void release() { m_release.fire(); }

protected:
    QCoro::Task<> passWhenReleased(std::stop_token stop)
    {
        if (!holding)
            co_return;
        ++waiting;
        auto stopped = std::make_shared<bool>(false);
        std::stop_callback onStop(stop, [this, stopped] {
            *stopped = true;
            m_release.fireLater();
        });
        co_await qCoro(&m_release, &Wakeup::fired);
        --waiting;
        if (*stopped)
            throw Cancelled{};
    }

private:
    Wakeup m_release;
};

} // namespace tunora::test
