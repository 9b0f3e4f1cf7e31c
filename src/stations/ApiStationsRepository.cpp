/*
 * Reads stations and their songs from a web API and sends plays and likes to it. A call builds an
 * address under /api/stations, sends it through one of three clients and turns a failed status
 * into a CatalogError. Where the answer's body matters, it is decoded into private payload
 * structs, which are then converted to the public station types. Songs are requested through the
 * plain client, likes need a signed-in user, and the other calls use the session when there is
 * one. Each call first copies the clients and the base address into a Route of its own.
 */
#include "ApiStationsRepository.h"

#include "AuthSession.h"
#include "CatalogError.h"
#include "HTTPClient.h"
#include "JsonReadError.h"
#include "PostgrestQuery.h"
#include "SessionHTTPClient.h"
#include "Song.h"
#include "StrictJsonReader.h"
#include "StrictJsonValue.h"
#include "TransportError.h"

#include <algorithm>

namespace tunora {

namespace {

// Missing text stays nullopt here and does not turn into an empty QUrl.
std::optional<QUrl> parsedAddress(const std::optional<QString> &text)
{
    return text ? StrictJsonValue::addressFromText(*text) : std::nullopt;
}

// The wire records: the web API's own keys and defaults, read with snake_case key matching.
struct StationFirstSongPayload {
    QString id;
    QString title;
    std::optional<QString> coverUrl;
    std::optional<QString> artistName;

    static StationFirstSongPayload fromJson(const StrictJsonReader &json)
    {
        // The values fill the struct by position. Id and title are both strings, so swapping them
        // would still compile.
        return {json.required<QString>("id"), json.required<QString>("title"), json.optional<QString>("coverUrl"),
                json.optional<QString>("artistName")};
    }
};

struct StationPayload {
    QString id;
    QString name;
    QString slug;
    std::optional<QString> description;
    std::optional<QString> coverUrl;
    std::optional<bool> hasCustomCover;
    std::optional<qint64> playCount;
    std::optional<qint64> viewCount;
    std::optional<qint64> likeCount;
    std::optional<bool> isLiked;
    std::optional<qint64> songCount;
    std::optional<bool> isActive;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<StationFirstSongPayload> firstSong;

    static StationPayload fromJson(const StrictJsonReader &json)
    {
        // These must follow the order of the members above: the three counts from playCount to
        // likeCount share one type, so a swap would compile and silently mix them up.
        return {
            json.required<QString>("id"),
            json.required<QString>("name"),
            json.required<QString>("slug"),
            json.optional<QString>("description"),
            json.optional<QString>("coverUrl"),
            json.optional<bool>("hasCustomCover"),
            json.optional<qint64>("playCount"),
            json.optional<qint64>("viewCount"),
            json.optional<qint64>("likeCount"),
            json.optional<bool>("isLiked"),
            json.optional<qint64>("songCount"),
            json.optional<bool>("isActive"),
            json.optional<QString>("createdAt"),
            json.optional<QString>("updatedAt"),
            json.optional<StationFirstSongPayload>("firstSong"),
        };
    }

    // Fills in what the server left out: counts become 0 and flags false, except isActive, where a
    // missing value means active. Description and dates stay optional, so their absence remains
    // visible.
    Station station() const
    {
        std::optional<StationFirstSong> first;
        if (firstSong)
            first = StationFirstSong{firstSong->id, firstSong->title, parsedAddress(firstSong->coverUrl),
                                     firstSong->artistName};
        return Station{
            .id = id,
            .name = name,
            .slug = slug,
            .description = description,
            .coverURL = parsedAddress(coverUrl),
            .hasCustomCover = hasCustomCover.value_or(false),
            .playCount = playCount.value_or(0),
            .viewCount = viewCount.value_or(0),
            .likeCount = likeCount.value_or(0),
            .isLiked = isLiked.value_or(false),
            .songCount = songCount.value_or(0),
            .isActive = isActive.value_or(true),
            .createdAt = createdAt,
            .updatedAt = updatedAt,
            .firstSong = std::move(first),
        };
    }
};

// Holds the finished public type directly, so unlike StationPayload it needs no conversion step;
// songsOf just unwraps it. The cover is parsed into an address while the audio address stays text.
struct StationSongPayload {
    StationSong song;

    static StationSongPayload fromJson(const StrictJsonReader &json)
    {
        return {StationSong{
            .id = json.required<QString>("id"),
            .title = json.required<QString>("title"),
            .slug = json.required<QString>("slug"),
            .coverURL = parsedAddress(json.optional<QString>("coverUrl")),
            .audioURL = json.optional<QString>("audioUrl"),
            .duration = json.optional<qint64>("duration"),
            .artistId = json.required<QString>("artistId"),
            .artistName = json.required<QString>("artistName"),
            .artistSlug = json.optional<QString>("artistSlug"),
            .album = json.optional<QString>("album"),
            .primaryGenre = json.optional<QString>("primaryGenre"),
            .position = json.required<qint64>("position"),
        }};
    }
};

// Keeps the order in which the server sent the songs; nothing is sorted by position here.
QList<StationSong> songsOf(const QList<StationSongPayload> &payloads)
{
    QList<StationSong> songs;
    songs.reserve(payloads.size());
    for (const StationSongPayload &payload : payloads)
        songs.append(payload.song);
    return songs;
}

struct StationListPayload {
    QList<StationPayload> stations;
    static StationListPayload fromJson(const StrictJsonReader &json)
    {
        // total, limit and offset are not used; their types are still checked.
        json.optional<qint64>("total");
        json.optional<qint64>("limit");
        json.optional<qint64>("offset");
        return {json.required<QList<StationPayload>>("stations")};
    }
};

// The full answer, station and songs together. fetchStation tries this form first.
struct StationDetailResponsePayload {
    StationPayload station;
    QList<StationSongPayload> songs;
    static StationDetailResponsePayload fromJson(const StrictJsonReader &json)
    {
        return {json.required<StationPayload>("station"), json.required<QList<StationSongPayload>>("songs")};
    }
};

// The fallback form for fetchStation. It does not look at songs at all, so a station can still be
// read from a body whose songs are missing or malformed.
struct StationDetailPayload {
    StationPayload station;
    static StationDetailPayload fromJson(const StrictJsonReader &json)
    {
        return {json.required<StationPayload>("station")};
    }
};

struct StationSongsPayload {
    QList<StationSongPayload> songs;
    static StationSongsPayload fromJson(const StrictJsonReader &json)
    {
        return {json.required<QList<StationSongPayload>>("songs")};
    }
};

struct StationLikePayload {
    bool isLiked;
    qint64 likeCount;
    static StationLikePayload fromJson(const StrictJsonReader &json)
    {
        return {json.required<bool>("isLiked"), json.required<qint64>("likeCount")};
    }
};

// Turns a body that does not fit T into nullopt, so a caller can try another form or choose its
// own error. Exceptions of other types pass through.
template<typename T>
std::optional<T> decoded(const QByteArray &body)
{
    try {
        return StrictJsonReader::read<T>(body, JsonKeyStyle::snakeCase);
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

// What every call needs, copied into its frame so a request in flight does not depend on the
// repository outliving it.
struct Route {
    std::optional<QUrl> baseURL;
    std::shared_ptr<HTTPClient> client;
    // As the signed-in user when a token can be had, else as a guest.
    std::shared_ptr<HTTPClient> asUser;
    // Only as the signed-in user.
    std::shared_ptr<HTTPClient> signedIn;
};

// Gives the base address as text for a path to be appended. A missing base and one that is blank
// after trimming both count as a configuration error. Full encoding matters because the joined
// text is parsed again in strict mode.
QString trimmedBase(const Route &route)
{
    if (!route.baseURL)
        throw CatalogError::invalidConfiguration();
    const QString base = route.baseURL->toString(QUrl::FullyEncoded).trimmed();
    if (base.isEmpty())
        throw CatalogError::invalidConfiguration();
    return base;
}

QUrl parsedRequestURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // A base without a scheme parses as a relative URL, which is valid to QUrl but names no server
    // to send to.
    if (!url.isValid() || url.isRelative())
        throw CatalogError::invalidConfiguration();
    return url;
}

// The station's own path: the slug is one segment whatever it holds. Slugs come from the network;
// "." and ".." would be resolved by the server against the routes around them.
QUrl stationURL(const Route &route, const QString &slug, QStringView suffix)
{
    // An empty slug would leave a path such as /api/stations//songs, so it is refused along with
    // the dots.
    if (slug.isEmpty() || slug == u"." || slug == u"..")
        throw CatalogError::notFound();
    return parsedRequestURL(trimmedBase(route) + QStringLiteral("/api/stations/") +
                            QString::fromLatin1(PostgrestQuery::encodeComponent(slug)) + suffix.toString());
}

// Shared by the reads and the posts. It sets no body, and the posts add none, so a play or a like
// is told by method and path alone.
HttpRequest makeRequest(QByteArray method, QUrl url, std::chrono::seconds timeout)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.timeout = timeout;
    request.setHeader("Accept", "application/json");
    return request;
}

// The parameters are taken by value so that they live in the coroutine's frame; references could
// dangle once the request suspends. Used by fetchStationSongs directly and by fetchStation as its
// second request.
QCoro::Task<QList<StationSong>> requestSongs(Route route, QString slug, std::stop_token stop)
{
    HttpRequest request =
        makeRequest("GET", stationURL(route, slug, u"/songs"), ApiStationsRepository::readTimeout);
    const HttpResult result = co_await route.client->send(std::move(request), std::move(stop));
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
    // Two shapes are accepted: an object with a "songs" list, then a bare list of songs. An empty
    // list in either shape is a good answer and gives no songs; a body that fits neither is an
    // invalid response.
    if (auto payload = decoded<StationSongsPayload>(result.body))
        co_return songsOf(payload->songs);
    if (auto bare = decoded<QList<StationSongPayload>>(result.body))
        co_return songsOf(*bare);
    throw CatalogError::invalidResponse();
}

} // namespace

// Builds a catalogue song from the station's shorter record. An artist without a slug gets the
// artist's id in its place. Play and view counts of 0 and hasLyrics false are fillers here, not
// facts about the song.
Song StationSong::asSong() const
{
    return Song{
        .id = id,
        .slug = slug,
        .title = title,
        .artistID = artistId,
        .artist = ArtistSummary{.id = artistId, .name = artistName, .slug = artistSlug.value_or(artistId)},
        .album = album,
        .primaryGenre = primaryGenre,
        .secondaryGenre = std::nullopt,
        .releaseDate = std::nullopt,
        .durationSeconds = std::nullopt,
        .previewStartSeconds = std::nullopt,
        .previewDurationSeconds = std::nullopt,
        .coverURL = coverURL,
        .playCount = 0,
        .viewCount = 0,
        .audioUrl = audioURL,
        .lyricsVideoUrl = std::nullopt,
        .hasLyrics = false,
    };
}

// The session clients are built from m_client, because the client parameter has already been moved
// from; m_client must therefore be declared before them. In the same way auth is copied twice and
// moved just at its last use.
ApiStationsRepository::ApiStationsRepository(std::optional<QUrl> baseURL, std::shared_ptr<AuthSession> auth,
                                             std::shared_ptr<HTTPClient> client)
    : m_baseURL(std::move(baseURL)), m_auth(auth), m_client(std::move(client)),
      m_asUser(std::make_shared<SessionHTTPClient>(auth, m_client, SessionHTTPClient::WithoutToken::SentAsGuest)),
      m_signedIn(std::make_shared<SessionHTTPClient>(std::move(auth), m_client, SessionHTTPClient::WithoutToken::Required))
{
}

ApiStationsRepository::~ApiStationsRepository() = default;

QCoro::Task<QList<Station>> ApiStationsRepository::fetchStations(StationSort sort, qint64 limit, qint64 offset,
                                                                 std::optional<QString> search, std::stop_token stop)
{
    // A QCoro task runs at once up to its first suspension, so the members are copied before the
    // caller gets control back and could let go of the repository.
    const Route route{m_baseURL, m_client, m_asUser, m_signedIn};
    try {
        QByteArray query = "sort=" + PostgrestQuery::encodeComponent(sort.rawValue());
        // Limits are forced into 1 to 100 and offsets to 0 or more: a limit of 500 is sent as 100,
        // a limit of 0 as 1, and an offset of -5 as 0.
        query += "&limit=" + QByteArray::number(std::clamp<qint64>(limit, 1, 100));
        query += "&offset=" + QByteArray::number(std::max<qint64>(offset, 0));
        // Sent as typed, blanks included, when it holds anything but blanks.
        if (search && !search->trimmed().isEmpty())
            query += "&search=" + PostgrestQuery::encodeComponent(*search);
        HttpRequest request = makeRequest(
            "GET", parsedRequestURL(trimmedBase(route) + QStringLiteral("/api/stations?") + QString::fromLatin1(query)),
            readTimeout);
        const HttpResult result = co_await route.asUser->send(std::move(request), std::move(stop));
        if (!result.response.isSuccess())
            throw CatalogError::server(result.response.statusCode);
        const std::optional<StationListPayload> payload = decoded<StationListPayload>(result.body);
        if (!payload)
            throw CatalogError::invalidResponse();
        QList<Station> stations;
        stations.reserve(payload->stations.size());
        for (const StationPayload &station : payload->stations)
            stations.append(station.station());
        co_return stations;
    } catch (const CatalogError &) {
        throw;
    } catch (const Cancelled &) {
        // Cancellation passes unchanged, so a caller can tell a stopped request from a failed one.
        throw;
    } catch (const TransportError &) {
        throw;
    } catch (...) {
        // Whatever else was thrown is reported as an unreadable answer, which leaves callers three
        // kinds of error to handle.
        throw CatalogError::invalidResponse();
    }
}

QCoro::Task<StationDetail> ApiStationsRepository::fetchStation(QString slug, std::stop_token stop)
{
    const Route route{m_baseURL, m_client, m_asUser, m_signedIn};
    HttpRequest request = makeRequest("GET", stationURL(route, slug, {}), readTimeout);
    // The stop token is copied, not moved, because the request for the songs may need it again.
    const HttpResult result = co_await route.asUser->send(std::move(request), stop);
    // Tested before the general status check, which would otherwise report a missing station as
    // server(404).
    if (result.response.statusCode == 404)
        throw CatalogError::notFound();
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
    // When the body holds both parts, this one request is enough.
    if (auto whole = decoded<StationDetailResponsePayload>(result.body))
        co_return StationDetail{whole->station.station(), songsOf(whole->songs)};
    // A body in neither form fails with the reader's own error for the form without songs.
    const StationDetailPayload bare = StrictJsonReader::read<StationDetailPayload>(result.body, JsonKeyStyle::snakeCase);
    QList<StationSong> songs;
    try {
        // Runs after the station itself has been read, so an unreadable body costs no second
        // request. If this one fails, songs stays empty and the station is still returned.
        songs = co_await requestSongs(route, slug, stop);
    } catch (const Cancelled &) {
        // A stopped load must not pass for a station that has no songs.
        throw;
    } catch (...) {
        // The station is still worth showing without its songs.
    }
    co_return StationDetail{bare.station.station(), std::move(songs)};
}

QCoro::Task<QList<StationSong>> ApiStationsRepository::fetchStationSongs(QString slug, std::stop_token stop)
{
    // requestSongs has no special case for 404, so an unknown slug answered that way surfaces as
    // server(404), unlike in fetchStation.
    co_return co_await requestSongs(Route{m_baseURL, m_client, m_asUser, m_signedIn}, std::move(slug), std::move(stop));
}

// Just the status decides the outcome; the body of the answer is not read. A guest's play is sent
// too, since asUser goes ahead without a token.
QCoro::Task<> ApiStationsRepository::recordStationPlay(QString slug, std::stop_token stop)
{
    const Route route{m_baseURL, m_client, m_asUser, m_signedIn};
    HttpRequest request = makeRequest("POST", stationURL(route, slug, u"/play"), postTimeout);
    const HttpResult result = co_await route.asUser->send(std::move(request), std::move(stop));
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
}

QCoro::Task<StationLike> ApiStationsRepository::toggleStationLike(QString slug, std::stop_token stop)
{
    const Route route{m_baseURL, m_client, m_asUser, m_signedIn};
    // A guest's like is refused before anything else is looked at.
    if (!m_auth || !m_auth->isSignedIn())
        throw CatalogError::server(401);
    HttpRequest request = makeRequest("POST", stationURL(route, slug, u"/like"), postTimeout);
    // Stays empty when the send ends in SignInRequired, which can still happen after the check
    // above if no token can be had. Other errors leave the coroutine from the send itself.
    std::optional<HttpResult> sent;
    try {
        sent = co_await route.signedIn->send(std::move(request), std::move(stop));
    } catch (const SignInRequired &) {
    }
    // Nobody signed in: refused as the server would.
    if (!sent)
        throw CatalogError::server(401);
    const HttpResult &result = *sent;
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
    const std::optional<StationLikePayload> payload = decoded<StationLikePayload>(result.body);
    if (!payload)
        throw CatalogError::invalidResponse();
    // State and count are the server's own, not worked out here from an earlier value.
    co_return StationLike{payload->isLiked, payload->likeCount};
}

} // namespace tunora
