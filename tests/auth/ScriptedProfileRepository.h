/*
 * Keeps one news e-mail preference in memory and lets a test hold, fail or count the calls that
 * read and change it. Held reads and held updates wait for the same `release`, so firing it lets
 * go of all that are waiting at that moment. Failures are looked at after the hold, and a failed
 * update leaves the stored preference as it was. The remaining overrides answer at once with empty
 * values or record a name.
 */
#pragma once

#include "ProfileRepository.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>
#include <QScopeGuard>
#include <QStringList>

namespace tunora::test {

// A profile repository whose answers a test scripts; a read can be held until the test lets it go.
class ScriptedProfileRepository final : public ProfileRepository {
public:
    // The onboarding screens only read and answer the news e-mail preference.
    QCoro::Task<ProfileSummary> fetchSummary(std::stop_token) override { co_return ProfileSummary{}; }
    QCoro::Task<> setName(QString firstName, QString lastName, std::stop_token) override
    {
        names.append(firstName + u'|' + lastName);
        co_return;
    }
    QCoro::Task<HttpResult> sendName(QString name, std::chrono::milliseconds, std::stop_token) override
    {
        names.append(name);
        // Answers as a server that accepted the name: status 204 with no body.
        co_return HttpResult{{}, HttpResponse{204, {}, {}}};
    }
    QCoro::Task<QList<Artist>> followedArtists(std::stop_token) override { co_return QList<Artist>{}; }
    QCoro::Task<QList<Song>> listeningHistory(qint64, std::stop_token) override { co_return QList<Song>{}; }

    QCoro::Task<NewsEmailPreference> newsEmailPreference(std::stop_token stop) override
    {
        ++reads;
        // Counted however the read ends, so a test can wait for the end instead of for a while.
        const auto ended = qScopeGuard([this] { ++readsEnded; });
        if (holdReads) {
            // Each held read has its own Wakeup, fired by `release` or by the stop token, so a
            // single wait covers both ends.
            Wakeup released;
            auto connection = QObject::connect(&release, &Wakeup::fired, &released, &Wakeup::fire);
            std::stop_callback onStop(stop, [&released] { released.fireLater(); });
            co_await qCoro(&released, &Wakeup::fired);
            QObject::disconnect(connection);
            // A stop wins even if the read was released as well.
            if (stop.stop_requested())
                throw Cancelled{};
        }
        if (readFailure)
            std::rethrow_exception(readFailure);
        NewsEmailPreference copy = stored;
        co_return copy;
    }
    QCoro::Task<NewsEmailPreference> updateNewsEmailPreference(bool subscribed, QString source, std::stop_token) override
    {
        updates.append(QStringLiteral("%1 %2").arg(subscribed ? "true" : "false", source));
        // Unlike a held read, this wait does not watch the stop token; only `release` ends it.
        if (holdUpdates)
            co_await qCoro(&release, &Wakeup::fired);
        if (updateFailure)
            std::rethrow_exception(updateFailure);
        stored.subscribed = subscribed;
        // Once true it stays true. An update from "prompt" or "signup" sets it whether the answer
        // was yes or no, and another source leaves it as it is.
        stored.promptCompleted = stored.promptCompleted || source == QLatin1String("prompt") || source == QLatin1String("signup");
        NewsEmailPreference copy = stored;
        co_return copy;
    }

    NewsEmailPreference stored{false, false, QStringLiteral("synced"), std::nullopt};
    std::exception_ptr readFailure;
    std::exception_ptr updateFailure;
    bool holdReads = false;
    bool holdUpdates = false;
    Wakeup release;
    int reads = 0;
    int readsEnded = 0;
    QStringList updates;
    QStringList names;
};

} // namespace tunora::test
