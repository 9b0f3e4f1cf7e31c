#include "CatalogSearch.h"

#include "ChildTasks.h"
#include "SearchRows.h"
#include "StrictJsonWriter.h"
#include "WorkerSearchResponse.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace tunora {

namespace {

QueryItem item(const char *name, QString value)
{
    return QueryItem{QString::fromLatin1(name), std::move(value)};
}

// `*pattern*` as one value of a logic tree: quoted, so commas and parentheses in what the user
// typed stay text.
QString containsInTree(const QString &column, const QString &pattern)
{
    return column + QStringLiteral(".ilike.") + PostgrestQuery::quoted(u'*' + pattern + u'*');
}

std::optional<CatalogSearchHit> resolveTopResult(const WorkerSearchResponse::TopResult &result,
                                                 const QHash<QString, const Song *> &songsByID,
                                                 const QHash<QString, const Artist *> &artistsByID)
{
    if (result.entityType == u"song") {
        if (const Song *song = songsByID.value(result.id))
            return CatalogSearchHit{*song};
    } else if (result.entityType == u"artist") {
        if (const Artist *artist = artistsByID.value(result.id))
            return CatalogSearchHit{*artist};
    }
    return std::nullopt;
}

QCoro::Task<SearchCatalog> searchWorker(DataApi api, QString query, std::stop_token stop)
{
    const std::optional<QUrl> address = DataApi::appendPath(*api.configuration().searchAPIURL, u"v1/search");
    if (!address)
        throw CatalogError::invalidConfiguration();
    HttpRequest request;
    request.url = *address;
    request.url.setQuery(QString::fromLatin1(PostgrestQuery::encode({item("q", query), item("limit", "50")})),
                         QUrl::StrictMode);
    if (!request.url.isValid())
        throw CatalogError::invalidConfiguration();
    request.timeout = CatalogSearch::workerTimeout;
    request.setHeader("Accept", "application/json");

    WorkerSearchResponse response = co_await api.fetch<WorkerSearchResponse>(std::move(request), std::move(stop));

    SearchCatalog result;
    QList<Song> songs;
    songs.reserve(response.songs.size());
    for (WorkerSearchResponse::SongResult &song : response.songs)
        songs.append(std::move(song).toSong());
    result.songs = CatalogSearch::genreMatchesFirst(std::move(songs), query);
    result.artists.reserve(response.artists.size());
    for (WorkerSearchResponse::ArtistResult &artist : response.artists)
        result.artists.append(std::move(artist).toArtist());

    // A reply may repeat an id; the lookup keeps the first.
    QHash<QString, const Song *> songsByID;
    for (const Song &song : std::as_const(result.songs)) {
        if (!songsByID.contains(song.id))
            songsByID.insert(song.id, &song);
    }
    QHash<QString, const Artist *> artistsByID;
    for (const Artist &artist : std::as_const(result.artists)) {
        if (!artistsByID.contains(artist.id))
            artistsByID.insert(artist.id, &artist);
    }
    for (const WorkerSearchResponse::TopResult &topResult : std::as_const(response.topResults)) {
        if (auto hit = resolveTopResult(topResult, songsByID, artistsByID))
            result.topResults.append(*std::move(hit));
    }
    result.correction = std::move(response.correction);
    result.suggestions = std::move(response.suggestions);
    co_return result;
}

QCoro::Task<QList<CandidateRow>> searchCandidates(DataApi api, QString query, std::stop_token stop)
{
    HttpRequest request = api.makeRequest(u"rest/v1/rpc/search_public_catalog_candidates", {});
    request.method = "POST";
    request.onlyReads = true; // a search per keystroke: a stopped one keeps its connection
    request.setHeader("Content-Type", "application/json");
    request.body = StrictJsonWriter::write(RPCPayload{.pQuery = query, .pLimit = 24});
    co_return co_await api.fetch<QList<CandidateRow>>(std::move(request), std::move(stop));
}

QCoro::Task<QList<LyricsSongRow>> searchLyrics(DataApi api, QString pattern, std::stop_token stop)
{
    const HttpRequest request = api.makeRequest(
        u"rest/v1/lyrics",
        {item("select", "song_id"), item("plain_text", "ilike.*" + pattern + u'*'), item("limit", "24")});
    co_return co_await api.fetch<QList<LyricsSongRow>>(request, std::move(stop));
}

QCoro::Task<SearchCatalog> searchDataApi(DataApi api, QString query, std::stop_token stop)
{
    const QString pattern = PostgrestQuery::likePattern(query);
    ChildTasks children(stop);
    auto songs = api.fetchSongs(
        {item("publication_status", "eq.published"),
         item("or", u'(' + containsInTree("title", pattern) + u',' + containsInTree("primary_genre", pattern) + u','
                        + containsInTree("secondary_genre", pattern) + u')'),
         item("limit", "24")},
        children.token());
    auto artists = api.fetchArtists({item("name", "ilike.*" + pattern + u'*'), item("limit", "16")}, children.token());
    auto candidates = searchCandidates(api, query, children.token());
    auto lyrics = searchLyrics(api, pattern, children.token());
    QCoro::Task<QList<Song>> songsByID;     // the second stage, once candidates and lyrics are in
    QCoro::Task<QList<Artist>> artistsByID;

    std::exception_ptr failure;
    try {
        SearchCatalog result;
        QList<Song> foundSongs = co_await songs;
        QList<Artist> foundArtists = co_await artists;
        const QList<CandidateRow> candidateRows = co_await candidates;
        const QList<LyricsSongRow> lyricsRows = co_await lyrics;

        QStringList songIDs;
        QStringList artistIDs;
        for (const CandidateRow &candidate : candidateRows) {
            if (candidate.entityType == u"song")
                songIDs.append(candidate.entityId);
            else if (candidate.entityType == u"artist")
                artistIDs.append(candidate.entityId);
        }
        for (const LyricsSongRow &row : lyricsRows)
            songIDs.append(row.songId);

        songsByID = api.fetchSongsByIds(std::move(songIDs), children.token());
        artistsByID = api.fetchArtistsByIds(std::move(artistIDs), children.token());
        foundSongs += co_await songsByID;
        foundArtists += co_await artistsByID;
        result.songs = uniqueByID(std::move(foundSongs));
        result.artists = uniqueByID(std::move(foundArtists));
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await children.stopAndSettle(songs, artists, candidates, lyrics, songsByID, artistsByID);
    std::rethrow_exception(failure);
}

} // namespace

QList<Song> CatalogSearch::genreMatchesFirst(QList<Song> songs, const QString &query)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto matches = [&](const Song &song) {
        const QStringList genres = song.genres();
        return std::any_of(genres.begin(), genres.end(),
                           [&](const QString &genre) { return collator.compare(genre, query) == 0; });
    };
    std::stable_partition(songs.begin(), songs.end(), matches);
    return songs;
}

QCoro::Task<SearchCatalog> CatalogSearch::search(DataApi api, QString query, std::stop_token stop)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return SearchCatalog{};
    if (api.configuration().searchAPIURL)
        co_return co_await searchWorker(std::move(api), trimmed, std::move(stop));
    co_return co_await searchDataApi(std::move(api), trimmed, std::move(stop));
}

} // namespace tunora
