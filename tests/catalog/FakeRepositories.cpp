#include "FakeRepositories.h"

namespace tunora::test {

template<typename T>
QCoro::Task<T> FakeOperation<T>::call(std::stop_token stop)
{
    ++m_calls;
    if (!m_holding) {
        if (m_error)
            std::rethrow_exception(m_error);
        // A copy: g++ 12 moves from a member named in co_return.
        T value = m_value;
        co_return value;
    }
    const auto pending = std::make_shared<Pending>();
    m_waiting.append(pending);
    // Queued, like the transport's abort: the caller never resumes inside request_stop().
    std::stop_callback onStop(stop, [pending] { pending->wakeup.fireLater(); });
    if (!pending->done)
        co_await qCoro(&pending->wakeup, &Wakeup::fired);
    m_waiting.removeOne(pending);
    if (stop.stop_requested())
        throw Cancelled{};
    if (pending->error)
        std::rethrow_exception(pending->error);
    co_return *std::move(pending->value);
}

template class FakeOperation<HomeCatalog>;
template class FakeOperation<SearchCatalog>;
template class FakeOperation<QList<Song>>;
template class FakeOperation<RecommendedCatalog>;
template class FakeOperation<QList<Station>>;
template class FakeOperation<StationDetail>;
template class FakeOperation<StationLike>;
template class FakeOperation<QList<StationSong>>;
template class FakeOperation<bool>;
template class FakeOperation<QList<Event>>;
template class FakeOperation<Event>;
template class FakeOperation<QList<NewsArticle>>;
template class FakeOperation<NewsArticle>;
template class FakeOperation<QList<NewsComment>>;
template class FakeOperation<NewsComment>;
template class FakeOperation<NewsLikeStatus>;
template class FakeOperation<QList<CommentReactionSummary>>;

template<typename T>
QCoro::Task<T> notScripted()
{
    throw std::logic_error("this operation is not scripted in the test");
    co_return T{};
}

template QCoro::Task<HomeCatalog> notScripted<HomeCatalog>();
template QCoro::Task<SearchCatalog> notScripted<SearchCatalog>();
template QCoro::Task<SongDetail> notScripted<SongDetail>();
template QCoro::Task<Artist> notScripted<Artist>();
template QCoro::Task<QList<Song>> notScripted<QList<Song>>();
template QCoro::Task<RecommendedMix> notScripted<RecommendedMix>();

QCoro::Task<HomeCatalog> FakeCatalogRepository::fetchHomeCatalog(std::stop_token stop)
{
    return home.call(std::move(stop));
}
QCoro::Task<SearchCatalog> FakeCatalogRepository::search(QString, std::stop_token)
{
    return notScripted<SearchCatalog>();
}
QCoro::Task<SongDetail> FakeCatalogRepository::songDetail(QString, std::stop_token)
{
    return notScripted<SongDetail>();
}
QCoro::Task<Artist> FakeCatalogRepository::artist(QString, std::stop_token)
{
    return notScripted<Artist>();
}
QCoro::Task<QList<Song>> FakeCatalogRepository::songs(Artist, std::stop_token)
{
    return notScripted<QList<Song>>();
}
QCoro::Task<QList<Song>> FakeCatalogRepository::fetchAllSongs(std::stop_token stop)
{
    return allSongs.call(std::move(stop));
}

QCoro::Task<RecommendedCatalog> FakeRecommendationsRepository::recommendations(qint64 count, std::stop_token stop)
{
    counts.append(count);
    return recommended.call(std::move(stop));
}
QCoro::Task<RecommendedMix> FakeRecommendationsRepository::mix(std::optional<QString>, QString, QString, QList<QString>,
                                                               QList<QString>, qint64, std::stop_token)
{
    return notScripted<RecommendedMix>();
}

QCoro::Task<QList<Station>> FakeStationsRepository::fetchStations(StationSort sort, qint64 limit, qint64 offset,
                                                                  std::optional<QString> search, std::stop_token stop)
{
    stationArguments.append({sort, limit, offset, std::move(search)});
    return stations.call(std::move(stop));
}
QCoro::Task<StationDetail> FakeStationsRepository::fetchStation(QString slug, std::stop_token stop)
{
    slugs.append(slug);
    return detail.call(std::move(stop));
}
QCoro::Task<QList<StationSong>> FakeStationsRepository::fetchStationSongs(QString slug, std::stop_token stop)
{
    slugs.append(slug);
    return songs.call(std::move(stop));
}
QCoro::Task<> FakeStationsRepository::recordStationPlay(QString slug, std::stop_token stop)
{
    playSlugs.append(slug);
    co_await play.call(std::move(stop));
}
QCoro::Task<StationLike> FakeStationsRepository::toggleStationLike(QString slug, std::stop_token stop)
{
    slugs.append(slug);
    return like.call(std::move(stop));
}

QCoro::Task<QList<Event>> FakeEventsRepository::fetchUpcomingEvents(qint64 limit, std::stop_token stop)
{
    limits.append(limit);
    return upcoming.call(std::move(stop));
}
QCoro::Task<QList<Event>> FakeEventsRepository::fetchAllEvents(std::stop_token stop)
{
    return all.call(std::move(stop));
}
QCoro::Task<Event> FakeEventsRepository::fetchEvent(QString slugOrId, std::stop_token stop)
{
    lookups.append(slugOrId);
    return event.call(std::move(stop));
}

QCoro::Task<QList<NewsArticle>> FakeNewsRepository::fetchArticles(qint64 limit, std::stop_token stop)
{
    limits.append(limit);
    return articles.call(std::move(stop));
}
QCoro::Task<NewsArticle> FakeNewsRepository::fetchArticle(QString slug, std::stop_token stop)
{
    calls.append(u"article "_qs + slug);
    return article.call(std::move(stop));
}
QCoro::Task<QList<NewsComment>> FakeNewsRepository::fetchComments(QString articleId, std::stop_token stop)
{
    calls.append(u"comments "_qs + articleId);
    return comments.call(std::move(stop));
}
QCoro::Task<NewsComment> FakeNewsRepository::postComment(QString articleId, QString content, std::stop_token stop)
{
    calls.append(u"post %1 %2"_qs.arg(articleId, content));
    return post.call(std::move(stop));
}
QCoro::Task<> FakeNewsRepository::deleteComment(QString articleId, QString commentId, std::stop_token stop)
{
    calls.append(u"delete %1 %2"_qs.arg(articleId, commentId));
    co_await remove.call(std::move(stop));
}
QCoro::Task<NewsLikeStatus> FakeNewsRepository::fetchLikeStatus(QString articleId, std::stop_token stop)
{
    calls.append(u"like status "_qs + articleId);
    return likeStatus.call(std::move(stop));
}
QCoro::Task<NewsLikeStatus> FakeNewsRepository::toggleLike(QString articleId, std::stop_token stop)
{
    calls.append(u"like "_qs + articleId);
    return like.call(std::move(stop));
}
QCoro::Task<QList<CommentReactionSummary>> FakeNewsRepository::toggleReaction(QString articleId, QString commentId,
                                                                              QString emoji, std::stop_token stop)
{
    calls.append(u"react %1 %2 %3"_qs.arg(articleId, commentId, emoji));
    return reaction.call(std::move(stop));
}

} // namespace tunora::test
