#include "DataApi.h"

#include "ArtistRow.h"
#include "RemoteSongRow.h"

namespace tunora {

const QString DataApi::songSelect = QStringLiteral(
    "id,slug,title,artist_id,album,primary_genre,secondary_genre,release_date,duration,"
    "preview_start_seconds,preview_duration_seconds,audio_url,lyrics_video_url,cover_url,play_count,"
    "view_count,artist:artists!songs_artist_id_fkey(id,name,slug),lyrics(id)");
const QString DataApi::artistSelect = QStringLiteral("id,name,slug,bio,avatar_url,genres,languages,social_links");

DataApi::DataApi(AppConfiguration configuration, std::shared_ptr<HTTPClient> client)
    : m_configuration(std::move(configuration)), m_client(std::move(client))
{
}

std::optional<QUrl> DataApi::appendPath(const QUrl &base, QStringView path)
{
    if (!base.isValid() || base.isRelative() || base.host().isEmpty())
        return std::nullopt;
    QString encodedPath = base.path(QUrl::FullyEncoded);
    if (encodedPath.endsWith(u'/'))
        encodedPath.chop(1);
    for (const QStringView segment : path.split(u'/'))
        encodedPath += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment.toString()));
    QUrl url = base;
    url.setPath(encodedPath, QUrl::TolerantMode);
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}

HttpRequest DataApi::makeRequest(QStringView path, const QueryItems &items) const
{
    std::optional<QUrl> url = appendPath(m_configuration.supabaseURL, path);
    if (!url)
        throw CatalogError::invalidConfiguration();
    if (!items.isEmpty())
        url->setQuery(QString::fromLatin1(PostgrestQuery::encode(items)), QUrl::StrictMode);
    if (!url->isValid())
        throw CatalogError::invalidConfiguration();

    HttpRequest request;
    request.url = *std::move(url);
    request.timeout = timeout;
    const QByteArray key = m_configuration.supabaseKey.toUtf8();
    request.setHeader("apikey", key);
    request.setHeader("Authorization", "Bearer " + key);
    return request;
}

QCoro::Task<QByteArray> DataApi::send(HttpRequest request, std::stop_token stop) const
{
    HttpResult result = co_await m_client->send(std::move(request), std::move(stop));
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
    co_return std::move(result.body);
}

namespace {

// The rows of a body, each turned into its value in answer order.
template<typename Row, typename Value>
QList<Value> decodeRows(QByteArrayView body, Value (Row::*toValue)() &&)
{
    QList<Row> rows = DataApi::decode<QList<Row>>(body);
    QList<Value> values;
    values.reserve(rows.size());
    for (Row &row : rows)
        values.append((std::move(row).*toValue)());
    return values;
}

} // namespace

QList<Song> DataApi::decodeSongs(QByteArrayView body)
{
    return decodeRows(body, &RemoteSongRow::toSong);
}

QList<Artist> DataApi::decodeArtists(QByteArrayView body)
{
    return decodeRows(body, &ArtistRow::toArtist);
}

QCoro::Task<QList<Song>> DataApi::fetchSongs(QueryItems items, std::stop_token stop) const
{
    items.prepend(QueryItem{u"select"_qs, songSelect});
    const QByteArray body = co_await send(makeRequest(u"rest/v1/songs", items), std::move(stop));
    co_return decodeSongs(body);
}

QCoro::Task<QList<Artist>> DataApi::fetchArtists(QueryItems items, std::stop_token stop) const
{
    items.prepend(QueryItem{u"select"_qs, artistSelect});
    const QByteArray body = co_await send(makeRequest(u"rest/v1/artists", items), std::move(stop));
    co_return decodeArtists(body);
}

QCoro::Task<QList<Song>> DataApi::fetchSongsByIds(QStringList ids, std::stop_token stop) const
{
    if (ids.isEmpty())
        co_return QList<Song>();
    QueryItems items{{u"id"_qs, PostgrestQuery::inList(ids)}, {u"publication_status"_qs, u"eq.published"_qs}};
    co_return co_await fetchSongs(std::move(items), std::move(stop));
}

QCoro::Task<QList<Artist>> DataApi::fetchArtistsByIds(QStringList ids, std::stop_token stop) const
{
    if (ids.isEmpty())
        co_return QList<Artist>();
    QueryItems items{{u"id"_qs, PostgrestQuery::inList(ids)}};
    co_return co_await fetchArtists(std::move(items), std::move(stop));
}

} // namespace tunora
