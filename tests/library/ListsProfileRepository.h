#pragma once

#include "HeldAnswers.h"
#include "ProfileRepository.h"
#include "UserFacingError.h"

#include <exception>
#include <optional>

namespace tunora::test {

// The profile service as the list pages use it: the followed artists and the history answer what
// the test put there, fail with its error, or wait until released. Counts the calls.
class ListsProfileRepository final : public ProfileRepository, public HeldAnswers {
public:
    QList<Artist> artists;
    QList<Song> history;
    std::exception_ptr failure;
    int followedCalls = 0;
    int historyCalls = 0;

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
        co_await passWhenReleased(stop);
        if (failure)
            std::rethrow_exception(failure);
    }
};

} // namespace tunora::test
