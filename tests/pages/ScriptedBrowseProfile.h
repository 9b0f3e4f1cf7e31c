#pragma once

#include "ProfileRepository.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>

#include <memory>

namespace tunora::test {

class ScriptedRefusal final : public UserFacingError {
public:
    QString userFacingText() const override { return QStringLiteral("Sign in to see your recommendations."); }
};

// The profile service as the Likes and Following pages read it: the summary and the followed
// artists answer what the test put there, fail, or wait until released. Counts the reads.
class ScriptedBrowseProfile final : public ProfileRepository {
public:
    ProfileSummary summary;
    QList<Artist> artists;
    bool fails = false;
    bool holding = false;
    int calls = 0;
    // Held reads not yet ended.
    int waiting = 0;

    void release() { m_release.fire(); }

    QCoro::Task<ProfileSummary> fetchSummary(std::stop_token stop) override
    {
        co_await answerWhenAllowed(stop);
        ProfileSummary copy = summary;
        co_return copy;
    }
    QCoro::Task<QList<Artist>> followedArtists(std::stop_token stop) override
    {
        co_await answerWhenAllowed(stop);
        QList<Artist> copy = artists;
        co_return copy;
    }
    QCoro::Task<> setName(QString, QString, std::stop_token) override { throw Cancelled{}; }
    QCoro::Task<HttpResult> sendName(QString, std::chrono::milliseconds, std::stop_token) override
    {
        throw Cancelled{};
    }
    QCoro::Task<QList<Song>> listeningHistory(qint64, std::stop_token) override { throw Cancelled{}; }
    QCoro::Task<NewsEmailPreference> newsEmailPreference(std::stop_token) override { throw Cancelled{}; }
    QCoro::Task<NewsEmailPreference> updateNewsEmailPreference(bool, QString, std::stop_token) override
    {
        throw Cancelled{};
    }

    static ProfileSummary liked(int songs)
    {
        ProfileSummary value;
        for (int i = 1; i <= songs; ++i) {
            value.likedSongs.append({QStringLiteral("2025-01-01"),
                                     ProfileSummary::LibrarySong{.id = QStringLiteral("s%1").arg(i),
                                                                 .title = QStringLiteral("Liked %1").arg(i),
                                                                 .slug = QStringLiteral("liked-%1").arg(i)}});
        }
        return value;
    }

private:
    QCoro::Task<> answerWhenAllowed(std::stop_token stop)
    {
        ++calls;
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
        if (fails)
            throw ScriptedRefusal{};
    }

    Wakeup m_release;
};

} // namespace tunora::test
