/*
 * Fetches and changes the signed-in user's profile data: the library summary, name, followed
 * artists, listening history and news email preference. Most operations build a request with
 * requestFor() or nameRequest(), get the body of a successful answer from exchange(), and decode
 * it into a record that is returned or mapped to Artist or Song. sendName() stops one step
 * earlier, at sendSigned(), and returns the answer whatever its status. Two session clients wrap
 * the same HTTP client and differ in how they treat an empty token; bearerToken() asks the session
 * itself.
 */
#include "WebProfileRepository.h"

#include "AuthSession.h"
#include "CatalogError.h"
#include "HTTPClient.h"
#include "HorizontalWhitespace.h"
#include "JsonReadError.h"
#include "RecommendationsError.h"
#include "SessionHTTPClient.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
#include "TextFieldBody.h"
#include "UrlPath.h"

namespace tunora {

namespace {

// The followed-artists answer.
struct FollowedArtistRow {
    QString id;
    QString name;
    QString slug;
    std::optional<QString> bio;
    std::optional<QString> avatarUrl;
    std::optional<QStringList> genres;
    std::optional<QStringList> languages;

    static FollowedArtistRow fromJson(const StrictJsonReader &json)
    {
        return FollowedArtistRow{
            .id = json.required<QString>("id"),
            .name = json.required<QString>("name"),
            .slug = json.required<QString>("slug"),
            .bio = json.optional<QString>("bio"),
            .avatarUrl = json.optional<QString>("avatar_url"),
            .genres = json.optional<QList<QString>>("genres"),
            .languages = json.optional<QList<QString>>("languages"),
        };
    }
};

struct FollowedArtistItem {
    // May be absent: followedArtists() leaves out an item that has no artist record.
    std::optional<FollowedArtistRow> artist;
    std::optional<QString> artistId;

    static FollowedArtistItem fromJson(const StrictJsonReader &json)
    {
        return {json.optional<FollowedArtistRow>("artist"), json.optional<QString>("artist_id")};
    }
};

struct FollowedArtistsResponse {
    QList<FollowedArtistItem> items;

    static FollowedArtistsResponse fromJson(const StrictJsonReader &json)
    {
        return {json.required<QList<FollowedArtistItem>>("items")};
    }
};

// The listening-history answer.
struct HistoryArtistRef {
    // The name is required but the slug is not, and there is no id, which is why songFromHistory()
    // uses the slug in its place.
    QString name;
    std::optional<QString> slug;

    static HistoryArtistRef fromJson(const StrictJsonReader &json)
    {
        return {json.required<QString>("name"), json.optional<QString>("slug")};
    }
};

struct HistorySong {
    QString id;
    QString title;
    QString slug;
    std::optional<QString> coverUrl;
    std::optional<HistoryArtistRef> artist;

    static HistorySong fromJson(const StrictJsonReader &json)
    {
        return HistorySong{
            .id = json.required<QString>("id"),
            .title = json.required<QString>("title"),
            .slug = json.required<QString>("slug"),
            .coverUrl = json.optional<QString>("cover_url"),
            .artist = json.optional<HistoryArtistRef>("artist"),
        };
    }
};

struct HistoryResponse {
    QList<HistorySong> history;
    std::optional<qint64> total;

    static HistoryResponse fromJson(const StrictJsonReader &json)
    {
        return {json.required<QList<HistorySong>>("history"), json.optional<qint64>("total")};
    }
};

struct PreferenceBody {
    bool subscribed;
    QString source;
    // Worked out from the source in updateNewsEmailPreference(), not chosen by the caller.
    bool promptCompleted;

    void writeJson(StrictJsonWriter &json) const
    {
        json.field("subscribed", subscribed);
        json.field("source", source);
        json.field("promptCompleted", promptCompleted);
    }
};

// The timeout is a parameter because it varies by operation: the summary, the followed artists and
// the history use readTimeout, setName() and both preference calls use writeTimeout, and
// sendName() takes its caller's.
HttpRequest requestFor(QByteArray method, QUrl url, std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

// Shared by setName() and sendName(), so both send the same JSON body with the single field
// "name". The name goes in as given; any trimming has to happen before the call.
HttpRequest nameRequest(QUrl url, std::chrono::milliseconds timeout, QString name)
{
    HttpRequest request = requestFor("POST", std::move(url), timeout);
    request.setHeader("Content-Type", "application/json");
    request.body = StrictJsonWriter::write(TextFieldBody{"name", std::move(name)});
    return request;
}

// Sends `request` with the session's token; nobody signed in refuses before anything is sent.
QCoro::Task<HttpResult> sendSigned(std::shared_ptr<HTTPClient> client, HttpRequest request, std::stop_token stop)
{
    std::optional<HttpResult> result;
    try {
        result = co_await client->send(std::move(request), std::move(stop));
    } catch (const SignInRequired &) {
    }
    // Only SignInRequired is caught above, so an empty result has that one cause; network errors
    // and cancellation pass through to the caller unchanged.
    if (!result)
        throw RecommendationsError::unauthorized();
    co_return std::move(*result);
}

// Sends `request` and gives a successful answer's body; any other status fails unread.
QCoro::Task<QByteArray> exchange(std::shared_ptr<HTTPClient> client, HttpRequest request, std::stop_token stop)
{
    HttpResult result = co_await sendSigned(std::move(client), std::move(request), std::move(stop));
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
    // A member of a local object is not moved implicitly on return, so without std::move the body
    // would be copied.
    co_return std::move(result.body);
}

// Turns a reading error into CatalogError, so callers of the preference operations need not know
// the JSON reader's own exception. It makes one attempt with the default key style, unlike the
// summary and the followed artists.
template<typename T>
T readOrInvalid(const QByteArray &body)
{
    try {
        return StrictJsonReader::read<T>(body);
    } catch (const JsonReadError &) {
        throw CatalogError::invalidResponse();
    }
}

Artist artistFromRow(const FollowedArtistRow &row)
{
    // Missing genres or languages become empty lists, so a user of Artist cannot tell "not given"
    // from "none". The record carries no social links, so that list is always empty here.
    return Artist{
        .id = row.id,
        .name = row.name,
        .slug = row.slug,
        .bio = row.bio,
        .avatarURL = row.avatarUrl ? StrictJsonValue::addressFromText(*row.avatarUrl) : std::nullopt,
        .genres = row.genres.value_or(QStringList()),
        .languages = row.languages.value_or(QStringList()),
        .socialLinks = {},
    };
}

Song songFromHistory(const HistorySong &row)
{
    Song song;
    song.id = row.id;
    song.slug = row.slug;
    song.title = row.title;
    // The slug fills both the first and the last place: name "X" with slug "x" gives {"x", "X",
    // "x"}. When the slug is missing, both places get none and the name is still kept.
    if (row.artist)
        song.artist = ArtistSummary{row.artist->slug, row.artist->name, row.artist->slug};
    if (row.coverUrl)
        song.coverURL = StrictJsonValue::addressFromText(*row.coverUrl);
    return song;
}

} // namespace

WebProfileRepository::WebProfileRepository(QUrl baseURL, std::shared_ptr<AuthSession> auth,
                                           std::shared_ptr<HTTPClient> client, QObject *parent)
    : ProfileRepository(parent), m_baseURL(std::move(baseURL)), m_auth(auth),
      m_emptySent(std::make_shared<SessionHTTPClient>(auth, client, SessionHTTPClient::WithoutToken::Required,
                                                      SessionHTTPClient::EmptyToken::Sent)),
      m_emptyRefused(std::make_shared<SessionHTTPClient>(auth, client, SessionHTTPClient::WithoutToken::Required,
                                                         SessionHTTPClient::EmptyToken::MeansSignedOut))
{
}

WebProfileRepository::~WebProfileRepository() = default;

QString WebProfileRepository::joinedName(const QString &firstName, const QString &lastName)
{
    QStringList kept;
    for (const QString &part : {firstName, lastName}) {
        // Blank parts are dropped before joining, so they add no stray space. The parts are kept
        // untrimmed and only the ends of the result are trimmed: " Ann" and "  " give "Ann", while
        // "Ann " and "Lee" keep two spaces between them. Two blank parts give an empty name.
        if (!trimmingHorizontalWhitespace(part).isEmpty())
            kept.append(part);
    }
    return trimmingHorizontalWhitespace(kept.join(u' '));
}

// Each operation copies what it uses into its frame first: the exchange must not depend on the
// repository outliving it.

QCoro::Task<ProfileSummary> WebProfileRepository::fetchSummary(std::stop_token stop)
{
    const auto client = m_emptySent;
    const QUrl url = appendingPath(m_baseURL, u"api/library/summary");
    // The request stays outside the try blocks, so a network or status error is not mistaken for
    // an unreadable body. The second reading below uses the same bytes and sends nothing again.
    const QByteArray body = co_await exchange(client, requestFor("GET", url, readTimeout), stop);
    try {
        co_return StrictJsonReader::read<ProfileSummary>(body);
    } catch (const JsonReadError &) {
    }
    // A server that writes every key in snake_case still gives its liked and saved lists.
    try {
        co_return StrictJsonReader::read<ProfileSummary>(body, JsonKeyStyle::snakeCase);
    } catch (const JsonReadError &) {
        throw CatalogError::invalidResponse();
    }
}

QCoro::Task<> WebProfileRepository::setName(QString firstName, QString lastName, std::stop_token stop)
{
    const auto client = m_emptySent;
    const QUrl url = appendingPath(m_baseURL, u"api/user/set-name");
    // The answer's body is ignored; a status that is not a success throws from exchange().
    co_await exchange(client, nameRequest(url, writeTimeout, joinedName(firstName, lastName)), stop);
}

// Gives back the whole answer, failed statuses included, so the caller must check the status
// itself. Unlike setName() it sends the name without joining or trimming, and it uses the client
// that treats an empty token as signed out.
QCoro::Task<HttpResult> WebProfileRepository::sendName(QString name, std::chrono::milliseconds timeout, std::stop_token stop)
{
    const auto client = m_emptyRefused;
    const QUrl url = appendingPath(m_baseURL, u"api/user/set-name");
    if (!url.isValid() || url.isRelative())
        throw CatalogError::invalidConfiguration();
    co_return co_await sendSigned(client, nameRequest(url, timeout, name), stop);
}

QCoro::Task<QList<Artist>> WebProfileRepository::followedArtists(std::stop_token stop)
{
    const auto client = m_emptySent;
    const QUrl url = appendingPath(m_baseURL, u"api/library/followed-artists");
    const QByteArray body = co_await exchange(client, requestFor("GET", url, readTimeout), stop);
    std::optional<FollowedArtistsResponse> answer;
    try {
        answer = StrictJsonReader::read<FollowedArtistsResponse>(body);
    } catch (const JsonReadError &) {
        // The whole body is read again with snake_case keys, so one answer cannot mix records from
        // both readings. Only when this fails too is the answer invalid.
        try {
            answer = StrictJsonReader::read<FollowedArtistsResponse>(body, JsonKeyStyle::snakeCase);
        } catch (const JsonReadError &) {
            throw CatalogError::invalidResponse();
        }
    }
    QList<Artist> artists;
    artists.reserve(answer->items.size());
    // The server's order is kept; three items of which one lacks its artist give two artists.
    // std::as_const keeps the loop from detaching the shared list.
    for (const FollowedArtistItem &item : std::as_const(answer->items)) {
        if (item.artist)
            artists.append(artistFromRow(*item.artist));
    }
    co_return artists;
}

QCoro::Task<QList<Song>> WebProfileRepository::listeningHistory(qint64 limit, std::stop_token stop)
{
    const auto client = m_emptySent;
    QUrl url = appendingPath(m_baseURL, u"api/listening-history");
    // The limit goes out as given, so 20 becomes "limit=20"; no range is enforced here.
    url.setQuery(QStringLiteral("limit=%1").arg(limit));
    if (!url.isValid() || url.isRelative())
        throw CatalogError::invalidConfiguration();
    const QByteArray body = co_await exchange(client, requestFor("GET", url, readTimeout), stop);
    QList<Song> songs;
    try {
        const auto answer = StrictJsonReader::read<HistoryResponse>(body);
        songs.reserve(answer.history.size());
        // The songs are added only after the whole answer has been read, so a row that cannot be
        // read costs the entire list and not just that row.
        for (const HistorySong &row : answer.history)
            songs.append(songFromHistory(row));
    } catch (const JsonReadError &) {
        // An unreadable history counts as an empty one here, whereas the other reads throw
        // invalidResponse(). Failed requests and statuses still throw, because the exchange lies
        // outside the try.
        songs.clear();
    }
    co_return songs;
}

QCoro::Task<QString> WebProfileRepository::bearerToken(std::stop_token stop)
{
    const std::optional<QString> token = co_await m_auth->sessionToken(stop);
    // A missing and an empty token are refused alike, so a returned token has at least one
    // character.
    if (!token || token->isEmpty())
        throw RecommendationsError::unauthorized();
    co_return *token;
}

QCoro::Task<NewsEmailPreference> WebProfileRepository::newsEmailPreference(std::stop_token stop)
{
    const auto client = m_emptyRefused;
    const QUrl url = appendingPath(m_baseURL, u"api/user/news-email-preference");
    // This read runs under writeTimeout, so changing that constant affects it as well as the
    // writes.
    const QByteArray body = co_await exchange(client, requestFor("GET", url, writeTimeout), stop);
    co_return readOrInvalid<NewsEmailPreference>(body);
}

QCoro::Task<NewsEmailPreference> WebProfileRepository::updateNewsEmailPreference(bool subscribed, QString source,
                                                                                 std::stop_token stop)
{
    const auto client = m_emptyRefused;
    const QUrl url = appendingPath(m_baseURL, u"api/user/news-email-preference");
    HttpRequest request = requestFor("PATCH", url, writeTimeout);
    request.setHeader("Content-Type", "application/json");
    // The match is exact and case-sensitive: "signup" and "prompt" give true, while another source
    // such as "settings" gives false.
    const bool promptCompleted = source == u"signup" || source == u"prompt";
    request.body = StrictJsonWriter::write(PreferenceBody{subscribed, source, promptCompleted});
    const QByteArray body = co_await exchange(client, std::move(request), stop);
    // The result is what the server answers, not an echo of the arguments, so it can differ from
    // the value that was sent.
    co_return readOrInvalid<NewsEmailPreference>(body);
}

} // namespace tunora
