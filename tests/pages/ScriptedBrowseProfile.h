/*
 * Lets a test play the profile service through plain fields it sets. Both scripted reads pass one
 * gate, which counts the call, waits while answers are held and then fails if told to; after it
 * they copy their field, so what the test puts there during the wait is what arrives. The
 * remaining calls end in Cancelled.
 */
#pragma once

#include "HeldAnswers.h"
#include "ProfileRepository.h"
#include "UserFacingError.h"

namespace tunora::test {

class ScriptedRefusal final : public UserFacingError {
public:
    QString userFacingText() const override { return QStringLiteral("Sign in to see your recommendations."); }
};

// The profile service as the Likes and Following pages read it: the summary and the followed
// artists answer what the test put there, fail, or wait until released. Counts the reads.
class ScriptedBrowseProfile final : public ProfileRepository, public HeldAnswers {
public:
    ProfileSummary summary;
    QList<Artist> artists;
    bool fails = false;
    int calls = 0;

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
    // Without co_await or co_return in its body this is a plain function, so Cancelled is thrown
    // by the call itself, before there is a task to await.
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

    // Numbers the songs from 1: liked(3) holds s1, s2 and s3, and liked(0) no songs.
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
        // Counted before the wait, so held, stopped and refused reads count too.
        ++calls;
        co_await passWhenReleased(stop);
        if (fails)
            throw ScriptedRefusal{};
    }
};

} // namespace tunora::test
