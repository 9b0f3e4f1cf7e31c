/*
 * Builds the filtered, ordered REST queries behind each catalogue call and assembles the answers
 * into home lists, song details, artists and song lists. The public methods pass a copy of m_api
 * to a free coroutine, or to CatalogSearch for searches, and return its task. Lookups by slug ask
 * for one row and throw notFound when none comes, while list reads accept an empty answer. Reads
 * that can overlap share the token of one ChildTasks, and when one fails the others are settled
 * before the error reaches the caller.
 */
#include "SupabaseCatalogRepository.h"

#include "CatalogSearch.h"
#include "ChildTasks.h"
#include "LyricsRow.h"
#include "TrackArtistRow.h"

namespace tunora {

namespace {

// A filter value carries its operator before the dot, so this asks for rows whose status equals
// "published"; slugs and ids get the same "eq." prefix below.
const QString published = QStringLiteral("eq.published");

QueryItem item(const char *name, QString value)
{
    return QueryItem{QString::fromLatin1(name), std::move(value)};
}

QCoro::Task<HomeCatalog> readHomeCatalog(DataApi api, std::stop_token stop)
{
    // QCoro tasks start when called, so the three reads overlap and the co_awaits below only
    // collect their results.
    ChildTasks children(stop);
    auto trending = api.fetchSongs({item("publication_status", published), item("order", "view_count.desc"),
                                    item("limit", "12")},
                                   children.token());
    // PostgreSQL puts nulls first in a descending order; without nullslast, undated songs could
    // fill the 12 places.
    auto newReleases = api.fetchSongs({item("publication_status", published),
                                       item("order", "release_date.desc.nullslast"), item("limit", "12")},
                                      children.token());
    auto featuredArtists = api.fetchArtists({item("order", "name.asc"), item("limit", "12")}, children.token());

    // C++ forbids co_await inside a catch block, so the exception is kept here and the clean-up
    // runs after the handler.
    std::exception_ptr failure;
    try {
        HomeCatalog home;
        home.trending = co_await trending;
        home.newReleases = co_await newReleases;
        home.featuredArtists = co_await featuredArtists;
        co_return home;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only after a failure, since success has already returned; the first error awaited is
    // the one rethrown.
    co_await children.stopAndSettle(trending, newReleases, featuredArtists);
    std::rethrow_exception(failure);
}

QCoro::Task<SongDetail> readSongDetail(DataApi api, QString slug, std::stop_token stop)
{
    // Lists are built before the co_await that uses them: g++ 12 cannot keep a braced list across one.
    const QueryItems songItems{item("slug", "eq." + slug), item("publication_status", published), item("limit", "1")};
    // The status filter makes an unpublished song look the same as an unknown slug: both give no
    // rows and end in notFound.
    QList<Song> songs = co_await api.fetchSongs(songItems, stop);
    if (songs.isEmpty())
        throw CatalogError::notFound();
    SongDetail detail{.song = songs.takeFirst()};

    // Lyrics are keyed by song id, which only the first answer supplies, so these two reads cannot
    // overlap.
    const HttpRequest lyricsRequest = api.makeRequest(
        u"rest/v1/lyrics",
        {item("select", "plain_text,content"), item("song_id", "eq." + detail.song.id), item("limit", "1")});
    const QList<LyricsRow> rows = co_await api.fetch<QList<LyricsRow>>(lyricsRequest, stop);
    // A song without a lyrics row is still a valid result; only a failed request throws.
    if (!rows.isEmpty())
        detail.lyrics = rows.first().toLyrics();
    co_return detail;
}

QCoro::Task<Artist> readArtist(DataApi api, QString slug, std::stop_token stop)
{
    const QueryItems items{item("slug", "eq." + slug), item("limit", "1")};
    QList<Artist> artists = co_await api.fetchArtists(items, stop);
    if (artists.isEmpty())
        throw CatalogError::notFound();
    co_return artists.takeFirst();
}

// The artist's own songs read beside its credits; the credited songs once the credits are known.
QCoro::Task<QList<Song>> readArtistSongs(DataApi api, Artist artist, std::stop_token stop)
{
    ChildTasks children(stop);
    auto ownSongs = api.fetchSongs({item("artist_id", "eq." + artist.id), item("publication_status", published),
                                    item("order", "release_date.desc.nullslast")},
                                   children.token());
    // Declared outside the try so that the clean-up can name it, even when the credits read throws
    // before it is assigned.
    QCoro::Task<QList<Song>> creditedSongs; // started once the credits are in

    std::exception_ptr failure;
    try {
        const HttpRequest creditsRequest =
            api.makeRequest(u"rest/v1/track_artists", {item("select", "track_id"), item("artist_id", "eq." + artist.id)});
        const QList<TrackArtistRow> credits = co_await api.fetch<QList<TrackArtistRow>>(creditsRequest, children.token());
        QStringList trackIds;
        trackIds.reserve(credits.size());
        for (const TrackArtistRow &credit : credits)
            trackIds.append(credit.trackId);
        creditedSongs = api.fetchSongsByIds(std::move(trackIds), children.token());

        QList<Song> songs = co_await ownSongs;
        // A song can be both the artist's own and credited: own A, B and credited B, C join as A,
        // B, B, C, hence the pass through uniqueByID.
        songs += co_await creditedSongs;
        co_return uniqueByID(std::move(songs));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await children.stopAndSettle(ownSongs, creditedSongs);
    std::rethrow_exception(failure);
}

QCoro::Task<QList<Song>> readAllSongs(DataApi api, std::stop_token stop)
{
    // Despite the name, at most 100 published songs come back, the most played first and those
    // without a count last.
    const QueryItems items{item("publication_status", published), item("order", "play_count.desc.nullslast"),
                           item("limit", "100")};
    co_return co_await api.fetchSongs(items, stop);
}

} // namespace

SupabaseCatalogRepository::SupabaseCatalogRepository(AppConfiguration configuration,
                                                     std::shared_ptr<HTTPClient> client)
    : m_api(std::move(configuration), std::move(client))
{
}

// Each operation runs on its own copy of the API value, so it never reaches back into `this`.

QCoro::Task<HomeCatalog> SupabaseCatalogRepository::fetchHomeCatalog(std::stop_token stop)
{
    return readHomeCatalog(m_api, std::move(stop));
}

QCoro::Task<SearchCatalog> SupabaseCatalogRepository::search(QString query, std::stop_token stop)
{
    return CatalogSearch::search(m_api, std::move(query), std::move(stop));
}

QCoro::Task<SongDetail> SupabaseCatalogRepository::songDetail(QString slug, std::stop_token stop)
{
    return readSongDetail(m_api, std::move(slug), std::move(stop));
}

QCoro::Task<Artist> SupabaseCatalogRepository::artist(QString slug, std::stop_token stop)
{
    return readArtist(m_api, std::move(slug), std::move(stop));
}

QCoro::Task<QList<Song>> SupabaseCatalogRepository::songs(Artist artist, std::stop_token stop)
{
    return readArtistSongs(m_api, std::move(artist), std::move(stop));
}

QCoro::Task<QList<Song>> SupabaseCatalogRepository::fetchAllSongs(std::stop_token stop)
{
    return readAllSongs(m_api, std::move(stop));
}

} // namespace tunora
