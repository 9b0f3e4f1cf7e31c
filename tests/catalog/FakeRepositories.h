#pragma once

#include "CatalogRepository.h"
#include "EventsRepository.h"
#include "NewsRepository.h"
#include "RecommendationsRepository.h"
#include "StationsRepository.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>
#include <QList>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace tunora::test {

// One scripted operation of a fake repository. By default every call answers at once with the
// scripted value or error; after hold(), calls wait until the test releases them, oldest first,
// or until their stop token stops them, which ends them with Cancelled as the transport does.
template<typename T>
class FakeOperation {
public:
    void answer(T value)
    {
        m_value = std::move(value);
        m_error = nullptr;
        m_holding = false;
    }
    template<typename E>
    void fail(E error)
    {
        m_error = std::make_exception_ptr(std::move(error));
        m_holding = false;
    }
    void hold() { m_holding = true; }

    void release(T value) { next()->finish(std::move(value), nullptr); }
    // Answers the latest waiting call first, as a slower server would.
    void releaseNewest(T value)
    {
        for (auto pending = m_waiting.crbegin(); pending != m_waiting.crend(); ++pending) {
            if (!(*pending)->done)
                return (*pending)->finish(std::move(value), nullptr);
        }
        throw std::logic_error("no call is waiting");
    }
    template<typename E>
    void releaseWithError(E error)
    {
        next()->finish(std::nullopt, std::make_exception_ptr(std::move(error)));
    }

    int calls() const { return m_calls; }
    qsizetype waiting() const { return m_waiting.size(); }
    // Calls waiting and not yet released; equal to waiting() once every released call has resumed.
    qsizetype unanswered() const
    {
        return std::count_if(m_waiting.cbegin(), m_waiting.cend(), [](const auto &pending) { return !pending->done; });
    }

    // Defined with the instantiations in FakeRepositories.cpp: a coroutine costs every test that
    // instantiates it seconds of compile time.
    QCoro::Task<T> call(std::stop_token stop);

private:
    struct Pending {
        Wakeup wakeup;
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;

        void finish(std::optional<T> result, std::exception_ptr failure)
        {
            done = true;
            value = std::move(result);
            error = std::move(failure);
            wakeup.fireLater();
        }
    };

    std::shared_ptr<Pending> next()
    {
        for (const auto &pending : std::as_const(m_waiting)) {
            if (!pending->done)
                return pending;
        }
        throw std::logic_error("no call is waiting");
    }

    T m_value{};
    std::exception_ptr m_error;
    bool m_holding = false;
    int m_calls = 0;
    QList<std::shared_ptr<Pending>> m_waiting;
};

// Fails at once; instantiated in FakeRepositories.cpp for the repositories' result types.
template<typename T>
QCoro::Task<T> notScripted();

class FakeCatalogRepository final : public CatalogRepository {
public:
    FakeOperation<HomeCatalog> home;
    FakeOperation<QList<Song>> allSongs;

    QCoro::Task<HomeCatalog> fetchHomeCatalog(std::stop_token stop = {}) override;
    QCoro::Task<SearchCatalog> search(QString, std::stop_token = {}) override;
    QCoro::Task<SongDetail> songDetail(QString, std::stop_token = {}) override;
    QCoro::Task<Artist> artist(QString, std::stop_token = {}) override;
    QCoro::Task<QList<Song>> songs(Artist, std::stop_token = {}) override;
    QCoro::Task<QList<Song>> fetchAllSongs(std::stop_token stop = {}) override;
};

class FakeRecommendationsRepository final : public RecommendationsRepository {
public:
    FakeOperation<RecommendedCatalog> recommended;
    QList<qint64> counts;

    QCoro::Task<RecommendedCatalog> recommendations(qint64 count, std::stop_token stop = {}) override;
    QCoro::Task<RecommendedMix> mix(std::optional<QString>, QString, QString, QList<QString>, QList<QString>, qint64,
                                    std::stop_token = {}) override;
};

class FakeStationsRepository final : public StationsRepository {
public:
    struct Arguments {
        StationSort sort;
        qint64 limit;
        qint64 offset;
        std::optional<QString> search;
    };
    FakeOperation<QList<Station>> stations;
    FakeOperation<StationDetail> detail;
    FakeOperation<StationLike> like;
    FakeOperation<QList<StationSong>> songs;
    // The play report; its value is not used.
    FakeOperation<bool> play;
    QList<Arguments> stationArguments;
    QStringList slugs;
    QStringList playSlugs;

    QCoro::Task<QList<Station>> fetchStations(StationSort sort, qint64 limit, qint64 offset,
                                              std::optional<QString> search, std::stop_token stop = {}) override;
    QCoro::Task<StationDetail> fetchStation(QString slug, std::stop_token stop = {}) override;
    QCoro::Task<QList<StationSong>> fetchStationSongs(QString slug, std::stop_token stop = {}) override;
    QCoro::Task<> recordStationPlay(QString slug, std::stop_token stop = {}) override;
    QCoro::Task<StationLike> toggleStationLike(QString slug, std::stop_token stop = {}) override;
};

class FakeEventsRepository final : public EventsRepository {
public:
    FakeOperation<QList<Event>> upcoming;
    FakeOperation<QList<Event>> all;
    FakeOperation<Event> event;
    QList<qint64> limits;
    QStringList lookups;

    QCoro::Task<QList<Event>> fetchUpcomingEvents(qint64 limit, std::stop_token stop = {}) override;
    QCoro::Task<QList<Event>> fetchAllEvents(std::stop_token stop = {}) override;
    QCoro::Task<Event> fetchEvent(QString slugOrId, std::stop_token stop = {}) override;
};

class FakeNewsRepository final : public NewsRepository {
public:
    FakeOperation<QList<NewsArticle>> articles;
    QList<qint64> limits;
    FakeOperation<NewsArticle> article;
    FakeOperation<QList<NewsComment>> comments;
    FakeOperation<NewsComment> post;
    // Answers true for a deletion that went through.
    FakeOperation<bool> remove;
    FakeOperation<NewsLikeStatus> likeStatus;
    FakeOperation<NewsLikeStatus> like;
    FakeOperation<QList<CommentReactionSummary>> reaction;
    // Each call as "<operation> <arguments>", in order.
    QStringList calls;

    QCoro::Task<QList<NewsArticle>> fetchArticles(qint64 limit, std::stop_token stop = {}) override;
    QCoro::Task<NewsArticle> fetchArticle(QString slug, std::stop_token stop = {}) override;
    QCoro::Task<QList<NewsComment>> fetchComments(QString articleId, std::stop_token stop = {}) override;
    QCoro::Task<NewsComment> postComment(QString articleId, QString content, std::stop_token stop = {}) override;
    QCoro::Task<> deleteComment(QString articleId, QString commentId, std::stop_token stop = {}) override;
    QCoro::Task<NewsLikeStatus> fetchLikeStatus(QString articleId, std::stop_token stop = {}) override;
    QCoro::Task<NewsLikeStatus> toggleLike(QString articleId, std::stop_token stop = {}) override;
    QCoro::Task<QList<CommentReactionSummary>> toggleReaction(QString articleId, QString commentId, QString emoji,
                                                              std::stop_token stop = {}) override;
};

} // namespace tunora::test
