#include "WorkerRecommendationsRepository.h"

#include "AuthSession.h"
#include "JsonReadError.h"
#include "RecommendationsError.h"
#include "SessionHTTPClient.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
#include "URLSessionHTTPClient.h"
#include "UrlPath.h"

#include <algorithm>

namespace tunora {

namespace {

using namespace std::chrono_literals;

constexpr auto requestTimeout = 15s;
constexpr qsizetype sentRecentSongs = 10;

struct RecommendationArtist {
    QString id;
    QString name;
    QString slug;

    static RecommendationArtist fromJson(const StrictJsonReader &json)
    {
        return {json.required<QString>("id"), json.required<QString>("name"), json.required<QString>("slug")};
    }
};

struct RecommendationSong {
    Song song;

    static RecommendationSong fromJson(const StrictJsonReader &json)
    {
        Song song{
            .id = json.required<QString>("id"),
            .slug = json.required<QString>("slug"),
            .title = json.required<QString>("title"),
            .album = json.optional<QString>("album"),
            .primaryGenre = json.optional<QString>("primaryGenre"),
            .secondaryGenre = json.optional<QString>("secondaryGenre"),
            .releaseDate = json.optional<QString>("releaseDate"),
            .durationSeconds = json.optional<double>("duration"),
            .previewStartSeconds = json.optional<double>("previewStartSeconds"),
            .previewDurationSeconds = json.optional<double>("previewDurationSeconds"),
        };
        // An address that does not parse is left out rather than failing the whole answer.
        if (const auto cover = json.optional<QString>("coverUrl"))
            song.coverURL = StrictJsonValue::addressFromText(*cover);
        song.audioUrl = json.optional<QString>("audioUrl");
        song.playCount = json.optional<qint64>("playCount").value_or(0);
        song.viewCount = json.optional<qint64>("viewCount").value_or(0);
        if (const auto artist = json.optional<RecommendationArtist>("artist")) {
            song.artistID = artist->id;
            song.artist = ArtistSummary{artist->id, artist->name, artist->slug};
        }
        return {std::move(song)};
    }
};

QList<Song> songsOf(const QList<RecommendationSong> &rows)
{
    QList<Song> songs;
    songs.reserve(rows.size());
    for (const RecommendationSong &row : rows)
        songs.append(row.song);
    return songs;
}

struct RecommendationsResponse {
    QString recommendationId;
    RecommendationSource source;
    QList<RecommendationSong> songs;

    static RecommendationsResponse fromJson(const StrictJsonReader &json)
    {
        return {json.required<QString>("recommendationId"), json.required<RecommendationSource>("source"),
                json.required<QList<RecommendationSong>>("songs")};
    }
};

struct MixResponse {
    QString mixId;
    QString recommendationId;
    RecommendationSource source;
    bool cycleReset;
    QList<RecommendationSong> songs;

    static MixResponse fromJson(const StrictJsonReader &json)
    {
        return {json.required<QString>("mixId"), json.required<QString>("recommendationId"),
                json.required<RecommendationSource>("source"), json.required<bool>("cycleReset"),
                json.required<QList<RecommendationSong>>("songs")};
    }
};

struct MixRequest {
    std::optional<QString> mixId;
    QString seedSongId;
    QString currentSongId;
    QList<QString> excludeSongIds;
    QList<QString> recentSongIds;
    qint64 count;

    void writeJson(StrictJsonWriter &json) const
    {
        json.field("mixId", mixId);
        json.field("seedSongId", seedSongId);
        json.field("currentSongId", currentSongId);
        json.field("excludeSongIds", excludeSongIds);
        json.field("recentSongIds", recentSongIds);
        json.field("count", count);
    }
};

// Sends `request` and reads a successful answer's body as T.
template<typename T>
QCoro::Task<T> exchange(std::shared_ptr<HTTPClient> client, HttpRequest request, std::stop_token stop)
{
    std::optional<HttpResult> sent;
    try {
        sent = co_await client->send(std::move(request), std::move(stop));
    } catch (const SignInRequired &) {
    }
    // No token and an empty one both mean nobody is signed in: nothing was sent.
    if (!sent)
        throw RecommendationsError::unauthorized();
    const HttpResult &result = *sent;
    const int status = result.response.statusCode;
    if (status == 401)
        throw RecommendationsError::unauthorized();
    if (!result.response.isSuccess())
        throw RecommendationsError::server(status);
    try {
        co_return StrictJsonReader::read<T>(result.body, JsonKeyStyle::snakeCase);
    } catch (const JsonReadError &) {
        throw RecommendationsError::invalidResponse();
    }
}

} // namespace

WorkerRecommendationsRepository::WorkerRecommendationsRepository(QUrl baseURL, std::shared_ptr<AuthSession> auth)
    : m_baseURL(std::move(baseURL)), m_auth(std::move(auth)),
      m_client(std::make_shared<SessionHTTPClient>(m_auth, std::make_shared<URLSessionHTTPClient>(),
                                                   SessionHTTPClient::WithoutToken::Required))
{
}

WorkerRecommendationsRepository::~WorkerRecommendationsRepository() = default;

QCoro::Task<RecommendedCatalog> WorkerRecommendationsRepository::recommendations(qint64 count, std::stop_token stop)
{
    // Held by the frame: the exchange must not depend on the repository outliving it.
    const std::shared_ptr<HTTPClient> client = m_client;
    const QUrl baseURL = m_baseURL;

    QUrl url = appendingPath(baseURL, u"v1/recommendations");
    url.setQuery(QStringLiteral("count=%1").arg(std::clamp<qint64>(count, 1, 50)));
    if (!url.isValid() || url.isRelative())
        throw RecommendationsError::invalidConfiguration();

    HttpRequest request;
    request.url = url;
    request.timeout = requestTimeout;
    request.setHeader("Accept", "application/json");

    const RecommendationsResponse answer =
        co_await exchange<RecommendationsResponse>(client, std::move(request), stop);
    co_return RecommendedCatalog{answer.recommendationId, answer.source, songsOf(answer.songs)};
}

QCoro::Task<RecommendedMix> WorkerRecommendationsRepository::mix(std::optional<QString> mixID, QString seedSongID,
                                                                 QString currentSongID, QList<QString> excludeSongIDs,
                                                                 QList<QString> recentSongIDs, qint64 count,
                                                                 std::stop_token stop)
{
    const std::shared_ptr<HTTPClient> client = m_client;
    const QUrl baseURL = m_baseURL;

    HttpRequest request;
    request.method = "POST";
    request.url = appendingPath(baseURL, u"v1/mix");
    request.timeout = requestTimeout;
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Accept", "application/json");
    request.body = StrictJsonWriter::write(MixRequest{
        .mixId = std::move(mixID),
        .seedSongId = std::move(seedSongID),
        .currentSongId = std::move(currentSongID),
        .excludeSongIds = std::move(excludeSongIDs),
        .recentSongIds = recentSongIDs.mid(std::max<qsizetype>(0, recentSongIDs.size() - sentRecentSongs)),
        .count = std::clamp<qint64>(count, 1, 20),
    });

    const MixResponse answer = co_await exchange<MixResponse>(client, std::move(request), stop);
    co_return RecommendedMix{answer.mixId, answer.recommendationId, answer.source, answer.cycleReset,
                             songsOf(answer.songs)};
}

} // namespace tunora
