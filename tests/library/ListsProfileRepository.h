#pragma once

#include "ProfileRepository.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>

#include <exception>
#include <memory>
#include <optional>

namespace tunora::test {

// The profile service as the list pages use it: the followed artists and the history answer what
// the test put there, fail with its error, or wait until released. Counts the calls.
class ListsProfileRepository final : public ProfileRepository {
public:
    QList<Artist> artists;
    QList<Song> history;
    std::exception_ptr failure;
    bool holding = false;
    int followedCalls = 0;
    int historyCalls = 0;
    // Held calls not yet ended.
    int waiting = 0;

    // Lets held calls answer with what the fields say then.
    void release() { m_release.fire(); }

    QCoro::Task<QList<Artist>> followedArtists(std::stop_token stop) override
    {
        ++followedCalls;
        co_await waitIfHeld(stop);
        QList<Artist> copy = artists;
        co_return copy;
    }
    QCoro::Task<QList<Song>> listeningHistory(qint64, std::stop_token stop) override
    {
        ++historyCalls;
        co_await waitIfHeld(stop);
        QList<Song> copy = history;
        co_return copy;
    }

    QCoro::Task<ProfileSummary> fetchSummary(std::stop_token) override { throw Cancelled{}; }
    QCoro::Task<> setName(QString, QString, std::stop_token) override { throw Cancelled{}; }
    QCoro::Task<HttpResult> sendName(QString, std::chrono::milliseconds, std::stop_token) override { throw Cancelled{}; }
    QCoro::Task<NewsEmailPreference> newsEmailPreference(std::stop_token) override { throw Cancelled{}; }
    QCoro::Task<NewsEmailPreference> updateNewsEmailPreference(bool, QString, std::stop_token) override
    {
        throw Cancelled{};
    }

private:
    QCoro::Task<> waitIfHeld(std::stop_token stop)
    {
        if (holding) {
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
        if (failure)
            std::rethrow_exception(failure);
    }

    Wakeup m_release;
};

} // namespace tunora::test
