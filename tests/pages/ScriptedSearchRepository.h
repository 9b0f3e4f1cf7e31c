#pragma once

#include "../catalog/FakeRepositories.h"
#include "CatalogError.h"

#include <QStringList>

namespace tunora::test {

// A catalogue whose searches wait until the test answers them, each by the text it was sent, or
// until their stop token stops them. It records every text it was asked for.
class ScriptedSearchRepository final : public CatalogRepository {
public:
    QStringList queries;
    FakeOperation<HomeCatalog> home;
    // Like a reply already on its way: a stopped search still answers when told to.
    bool ignoresStop = false;

    QCoro::Task<HomeCatalog> fetchHomeCatalog(std::stop_token stop = {}) override { return home.call(std::move(stop)); }
    QCoro::Task<SearchCatalog> search(QString query, std::stop_token stop = {}) override
    {
        queries.append(query);
        const auto pending = std::make_shared<Pending>();
        pending->query = query;
        m_waiting.append(pending);
        std::optional<std::stop_callback<std::function<void()>>> onStop;
        if (!ignoresStop)
            onStop.emplace(stop, std::function<void()>([pending] { pending->wakeup.fireLater(); }));
        if (!pending->done)
            co_await qCoro(&pending->wakeup, &Wakeup::fired);
        m_waiting.removeOne(pending);
        if (stop.stop_requested() && !ignoresStop)
            throw Cancelled{};
        if (pending->error)
            std::rethrow_exception(pending->error);
        co_return *std::move(pending->answer);
    }
    QCoro::Task<SongDetail> songDetail(QString, std::stop_token = {}) override { return notScripted<SongDetail>(); }
    QCoro::Task<Artist> artist(QString, std::stop_token = {}) override { return notScripted<Artist>(); }
    QCoro::Task<QList<Song>> songs(Artist, std::stop_token = {}) override { return notScripted<QList<Song>>(); }
    QCoro::Task<QList<Song>> fetchAllSongs(std::stop_token = {}) override { return notScripted<QList<Song>>(); }

    qsizetype waiting() const { return m_waiting.size(); }
    // Answers the oldest waiting search for `query`; false when none waits.
    bool answer(const QString &query, SearchCatalog answer) { return finish(query, std::move(answer), nullptr); }
    template<typename E>
    bool fail(const QString &query, E error)
    {
        return finish(query, std::nullopt, std::make_exception_ptr(std::move(error)));
    }

private:
    struct Pending {
        QString query;
        Wakeup wakeup;
        bool done = false;
        std::optional<SearchCatalog> answer;
        std::exception_ptr error;
    };

    bool finish(const QString &query, std::optional<SearchCatalog> answer, std::exception_ptr error)
    {
        for (const auto &pending : std::as_const(m_waiting)) {
            if (!pending->done && pending->query == query) {
                pending->done = true;
                pending->answer = std::move(answer);
                pending->error = std::move(error);
                pending->wakeup.fireLater();
                return true;
            }
        }
        return false;
    }

    QList<std::shared_ptr<Pending>> m_waiting;
};

} // namespace tunora::test
