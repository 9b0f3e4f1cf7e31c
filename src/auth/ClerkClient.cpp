/*
 * Talks to the sign-in service over HTTP and keeps this device's client token, its client record
 * and a cache of session tokens. An enveloped answer updates token and record together, is written
 * to the store, and raises userChanged when the user differs. Browser sign-ins and web checks
 * leave a pending attempt, which a callback URL with the same state completes. With a usable key,
 * callbacks are queued until restore() has read the store, since the attempt they belong to may be
 * in it.
 */
#include "ClerkClient.h"

#include "ClerkError.h"
#include "Clock.h"
#include "ClientStore.h"
#include "HTTPClient.h"
#include "JsonReadError.h"
#include "RandomSource.h"
#include "Settled.h"
#include "SignInCallback.h"
#include "StrictJsonReader.h"
#include "UrlOpener.h"
#include "UrlPath.h"
#include "UserFacingError.h"
#include "BoundTask.h"
#include "SharedRenewal.h"
#include "Wakeup.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcAuth, "tunora.auth")

namespace tunora {

namespace {

// Escapes everything but letters, digits and a few plain marks, so the plus in an e-mail address
// goes out as %2B and is not read back as a space.
QByteArray encodeFormValue(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

// Serves both request bodies and query strings. Order and repeated names are kept: a=1 and b="x y"
// become a=1&b=x%20y, and no pairs give an empty text.
QByteArray encodeForm(const QList<std::pair<QString, QString>> &form)
{
    QByteArray encoded;
    for (const auto &[name, value] : form) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += encodeFormValue(name) + '=' + encodeFormValue(value);
    }
    return encoded;
}

// Compares every character, so that the time taken tells nothing about a guessed state.
bool sameText(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    // Gathers the differing bits of all positions; once a bit is set, later equal characters
    // cannot clear it.
    ushort difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a.at(i).unicode() ^ b.at(i).unicode();
    return difference == 0;
}

// The body of a refused request; call() turns the first entry into the exception it throws.
struct ErrorEnvelope {
    QList<ClerkAPIErrorRecord> errors;

    static ErrorEnvelope fromJson(const StrictJsonReader &json)
    {
        return {json.required<QList<ClerkAPIErrorRecord>>("errors")};
    }
};

// Reads nothing, for requests whose response content does not matter. The envelope around it can
// still bring a new client record.
struct AnyObject {
    static AnyObject fromJson(const StrictJsonReader &) { return {}; }
};

struct TokenAnswer {
    QString jwt;

    static TokenAnswer fromJson(const StrictJsonReader &json) { return {json.required<QString>("jwt")}; }
};

// Each claim is read through a type of its own, so a token that lacks one of them still yields the
// others.
struct ExpiryClaim {
    qint64 exp;

    static ExpiryClaim fromJson(const StrictJsonReader &json) { return {json.required<qint64>("exp")}; }
};

struct IssuedClaim {
    qint64 iat;

    static IssuedClaim fromJson(const StrictJsonReader &json) { return {json.required<qint64>("iat")}; }
};

struct SessionClaim {
    QString sid;

    static SessionClaim fromJson(const StrictJsonReader &json) { return {json.required<QString>("sid")}; }
};

// The claims of a token, unverified: the device only reads what it was given.
std::optional<QByteArray> payloadOf(const QString &jwt)
{
    // A JWT is header.payload.signature: its two dots give three parts, and the middle one holds
    // the claims.
    const QStringList parts = jwt.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(parts.at(1).toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

// A stored object read exactly as written; an unreadable one is empty.
QJsonObject storedObject(QByteArrayView json)
{
    try {
        // toObject() also turns a readable value that is no object, such as an array, into an
        // empty object.
        return StrictJsonReader::read<QJsonValue>(json).toObject();
    } catch (const JsonReadError &) {
        return {};
    }
}

// The usual answer body: the response asked for, with the client record beside it. hasClient is
// kept apart from client because the two cases differ for the caller: when it is set, the held
// record is replaced, even by none; when it is not, the held record stays.
template<typename T>
struct Envelope {
    T response;
    std::optional<ClerkClientRecord> client;
    bool hasClient = false;
    QByteArray clientJson;

    static Envelope fromJson(const StrictJsonReader &json)
    {
        Envelope envelope{json.required<T>("response"), json.optional<ClerkClientRecord>("client"), false, {}};
        if (const auto client = json.value("client")) {
            envelope.hasClient = true;
            // The JSON is kept beside the parsed record because it is what persist() writes and
            // restore() parses again.
            envelope.clientJson = QJsonDocument(client->toJsonValue().toObject()).toJson(QJsonDocument::Compact);
        }
        return envelope;
    }
};

// The provider page may be the service's own (https) or, for the local backend, a plain page on
// a loopback address; nothing else is opened.
QString newAttemptState()
{
    // 32 bytes are eight 32-bit words for fillRange(). In base64url without padding they become 43
    // characters, none of which needs escaping in a query.
    QByteArray stateBytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(stateBytes.data()), stateBytes.size() / 4);
    return QString::fromLatin1(stateBytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Decides whether a page may be handed to the browser. Plain http passes only for a literal
// loopback IP address: a name such as localhost does not parse as an address and is refused, as is
// a URL that carries user info.
bool isOpenableProviderPage(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

// Whatever is not Google counts as Apple here, so a further provider needs a case of its own.
QString strategyOf(OAuthProvider provider)
{
    return provider == OAuthProvider::Google ? QStringLiteral("oauth_google") : QStringLiteral("oauth_apple");
}

} // namespace

// Kept per session id in m_renewals, so that callers share a renewal only with callers of the same
// session.
struct ClerkClient::Renewal {
    SharedRenewal<std::optional<QString>> shared;
};

// A sign-up's verification page open in the browser, waiting for its callback.
struct ClerkClient::VerificationAttempt {
    QString state;
    qint64 expiresAtMs = 0;
    Wakeup wakeup;
    // Set by whichever end comes first: the callback, a stop, a newer check or the client's
    // destruction. The others then leave the attempt alone.
    bool done = false;
    // Still empty when the wait ended without a usable callback, which the waiting coroutine turns
    // into Cancelled.
    std::optional<QUrl> callback;
};

// One provider sign-in, shared by the waiting coroutine, the lifetime watch and the callback
// handler. The state, sign-in id and expiry are also written to the store, so that a callback that
// starts the app again can be matched; the other fields exist in memory only.
struct ClerkClient::BrowserAttempt {
    QString state;
    QString signInId;
    qint64 expiresAtMs = 0;
    Wakeup wakeup;
    // Stops the lifetime watch once the attempt has ended.
    std::stop_source lifetime;
    // True while authenticateWithRedirect() is behind the attempt. It stays false for one read
    // back from the store, and handleCallback() then activates the session itself.
    bool waiting = false;
    bool done = false;
    // Once the attempt is done, a missing result goes with a set error. The waiter relies on that
    // when it checks the error and then dereferences the result.
    std::optional<TransferResult> result;
    std::exception_ptr error;
};

ClerkClient::ClerkClient(const QString &publishableKey, const QString &applicationId, Services services, QObject *parent)
    : AuthClient(parent), m_frontendApi(frontendApiFromPublishableKey(publishableKey)),
      m_applicationId(applicationId), m_services(std::move(services))
{
    // The services filled in here can be used unchecked later. The browser is checked where it is
    // used and the two clocks fall back to shared instances there, but http has no default and
    // must be given before a request is made.
    if (!m_services.wallClock)
        m_services.wallClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (!m_services.random)
        m_services.random = &SystemRandomSource::instance();
    if (!m_services.store)
        m_services.store = std::make_shared<MemoryClientStore>();
    // Without a usable key restore() has nothing to load, so callbacks need not be queued for it.
    if (!m_frontendApi)
        m_restored = true;
}

// Requests may still be suspended when this runs. They hold a copy of the alive flag, and reading
// false on resuming tells them not to touch the members any more.
ClerkClient::~ClerkClient()
{
    *m_alive = false;
    if (m_verification && !m_verification->done) {
        m_verification->done = true;
        m_verification->wakeup.fireLater();
    }
    // A browser sign-in still waiting ends as cancelled rather than waiting for ever.
    if (m_attempt && !m_attempt->done) {
        // Done by hand instead of through finishAttempt(), which would also write the store
        // without the attempt. Left as stored, it can still be matched by a callback after the
        // next start, until it expires.
        m_attempt->done = true;
        m_attempt->error = std::make_exception_ptr(Cancelled{});
        m_attempt->lifetime.request_stop();
        m_attempt->wakeup.fireLater();
    }
}

// A publishable key is a prefix followed by the base64 form of the host and a closing dollar sign;
// for the host clerk.example.com the encoded text is "clerk.example.com$". Gives the https address
// of that host, or none when a part of this does not hold.
std::optional<QUrl> ClerkClient::frontendApiFromPublishableKey(const QString &key)
{
    QString encoded;
    for (const QLatin1String prefix : {QLatin1String("pk_test_"), QLatin1String("pk_live_")}) {
        if (key.startsWith(prefix))
            encoded = key.mid(prefix.size());
    }
    if (encoded.isEmpty())
        return std::nullopt;
    // Both base64 alphabets are tried, the standard one first. Aborting on errors makes a wrong
    // character fail the key, where lenient decoding would skip it and yield some other host.
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    const auto decodedUrlSafe = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray text = decoded ? *decoded : decodedUrlSafe ? *decodedUrlSafe : QByteArray();
    // Two characters are the least that leave a host once the closing dollar sign is cut off.
    if (!text.endsWith('$') || text.size() < 2)
        return std::nullopt;
    const QString host = QString::fromUtf8(text.chopped(1));
    // A bare host with an optional port: no scheme, path, user or query can ride along.
    for (const QChar c : host) {
        // isLetterOrNumber() accepts letters of other scripts too; the limit of 127 narrows it to
        // ASCII.
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u':') || c.unicode() > 127)
            return std::nullopt;
    }
    // Allowed characters alone do not make an address: "a:b" gets through the loop, but b is no
    // port number and the strict parse refuses it.
    QUrl url(QStringLiteral("https://") + host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty())
        return std::nullopt;
    return url;
}

// The inverse of frontendApiFromPublishableKey(), with the test prefix. The host is not checked
// here, so a malformed one gives a key that the other method refuses.
QString ClerkClient::publishableKeyForHost(const QString &host)
{
    return QStringLiteral("pk_test_") + QString::fromLatin1((host + u'$').toUtf8().toBase64());
}

// In seconds since the epoch, as JWTs count time; cacheEntry() converts to milliseconds. None when
// the token is not in three parts or the claim cannot be read.
std::optional<qint64> ClerkClient::expiryOf(const QString &jwt)
{
    const auto payload = payloadOf(jwt);
    if (!payload)
        return std::nullopt;
    try {
        return StrictJsonReader::read<ExpiryClaim>(*payload).exp;
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

std::optional<qint64> ClerkClient::issuedAtOf(const QString &jwt)
{
    const auto payload = payloadOf(jwt);
    if (!payload)
        return std::nullopt;
    try {
        return StrictJsonReader::read<IssuedClaim>(*payload).iat;
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

// None means that the session is unknown, not that it is a different one; activeSessionOf()
// depends on that difference.
std::optional<QString> ClerkClient::sessionOf(const QString &jwt)
{
    const auto payload = payloadOf(jwt);
    if (!payload)
        return std::nullopt;
    try {
        return StrictJsonReader::read<SessionClaim>(*payload).sid;
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

QUrl ClerkClient::redirectUrl() const
{
    return SignInCallback::redirectUrl(m_applicationId);
}

// A client record may exist without an active session, in which case there is no user either.
std::optional<ClerkUser> ClerkClient::user() const
{
    if (!m_client)
        return std::nullopt;
    if (const ClerkSession *session = m_client->activeSession())
        return session->user;
    return std::nullopt;
}

// Sends one request and sorts its outcome: status 500 and above is Unavailable, another refusal
// becomes a ClerkAPIError with the first listed error, or InvalidResponse when none can be read. A
// new client token is only returned, not stored, so that the caller can check the body first. The
// arguments are values because the coroutine keeps using them after its first suspension.
QCoro::Task<ClerkClient::Answer> ClerkClient::call(QByteArray method, QString path, Form form, std::stop_token stop, Form query)
{
    if (!m_frontendApi)
        throw ClerkClientError(ClerkClientError::Kind::NotConfigured);
    if (stop.stop_requested())
        throw Cancelled{};
    QUrl url = appendingPath(*m_frontendApi, path);
    // Tells the service that a native app is calling, for which the client token travels in the
    // Authorization header, in both directions, instead of a cookie.
    query.prepend({QStringLiteral("_is_native"), QStringLiteral("1")});
    url.setQuery(QString::fromLatin1(encodeForm(query)), QUrl::StrictMode);

    HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeout = m_services.requestTimeout;
    request.setHeader("Accept", "application/json");
    if (m_clientToken)
        request.setHeader("Authorization", *m_clientToken);
    // GET and DELETE carry no body, so a form given with them would be dropped; their parameters
    // belong in the query.
    if (method != "GET" && method != "DELETE") {
        request.setHeader("Content-Type", "application/x-www-form-urlencoded");
        request.body = encodeForm(form);
    }
    // Copied into the coroutine, because after the wait this object may be gone and its own member
    // unreadable.
    const auto alive = m_alive;
    const HttpResult result = co_await m_services.http->send(std::move(request), stop);
    if (!*alive)
        throw Cancelled{};
    const int status = result.response.statusCode;
    // Comes before the look at the body and at 401: an outage says nothing about the sign-in, so
    // the local state is kept.
    if (status >= 500)
        throw ClerkClientError(ClerkClientError::Kind::Unavailable, status);
    if (!result.response.isSuccess()) {
        std::optional<ClerkAPIErrorRecord> first;
        try {
            const auto errors = StrictJsonReader::read<ErrorEnvelope>(result.body).errors;
            if (!errors.isEmpty())
                first = errors.first();
        } catch (const JsonReadError &) {
        }
        // The service no longer knows this device's client: whoever was signed in is not.
        if (status == 401)
            signedOutByService();
        // Follows the 401 check, so that a 401 with an unreadable body signs the user out as well.
        if (!first)
            throw ClerkClientError(ClerkClientError::Kind::InvalidResponse);
        throw ClerkAPIError(*first, status);
    }
    const QByteArray token = result.response.header("Authorization");
    co_return Answer{result.body, status, token};
}

// Runs call() for an enveloped answer and takes in its client before handing on the response. When
// it returns, m_client may have been replaced, cached tokens dropped and userChanged emitted, so a
// session pointer taken before the co_await must not be used after it.
template<typename T>
QCoro::Task<T> ClerkClient::callForResponse(QByteArray method, QString path, Form form, std::stop_token stop, Form query)
{
    const Answer answer = co_await call(std::move(method), std::move(path), std::move(form), stop, std::move(query));
    std::optional<Envelope<T>> envelope;
    try {
        envelope = StrictJsonReader::read<Envelope<T>>(answer.body);
    } catch (const JsonReadError &error) {
        qCWarning(lcAuth) << "Unreadable answer of the sign-in service:" << error.what();
        throw ClerkClientError(ClerkClientError::Kind::InvalidResponse);
    }
    // Only a whole, valid answer may replace the device's client token.
    if (!answer.clientToken.isEmpty())
        m_clientToken = answer.clientToken;
    // Both branches end in a write of the store, as the answer may have brought a new client token
    // even without a client record.
    if (envelope->hasClient)
        applyClient(std::move(envelope->client), std::move(envelope->clientJson));
    else
        persist();
    T response = std::move(envelope->response);
    co_return response;
}

// Replaces the client record, then prunes and fills the token cache, writes the store and emits
// userChanged last, so that a slot already sees the finished state. justReceived is false for a
// record that restore() read, whose token has aged since it came.
void ClerkClient::applyClient(std::optional<ClerkClientRecord> client, QByteArray clientJson, bool justReceived)
{
    const auto before = user();
    m_client = std::move(client);
    m_clientJson = m_client ? std::move(clientJson) : QByteArray();
    // Tokens of sessions that ended are never handed out again.
    QSet<QString> live;
    if (m_client) {
        for (const ClerkSession &session : m_client->sessions) {
            if (session.status == QLatin1String("active"))
                live.insert(session.id);
        }
    }
    for (auto it = m_tokens.begin(); it != m_tokens.end();)
        it = live.contains(it.key()) ? std::next(it) : m_tokens.erase(it);
    // The token that comes with the record saves a separate renewal request. One already cached is
    // left alone: it may be the newer of the two, and it carries the refusal mark.
    if (const ClerkSession *session = m_client ? m_client->activeSession() : nullptr) {
        if (session->lastActiveToken && !m_tokens.contains(session->id)) {
            if (const auto cached = cacheEntry(*session->lastActiveToken, justReceived))
                m_tokens.insert(session->id, *cached);
        }
    }
    persist();
    // user() is none while nobody is signed in, so this one comparison covers signing in and
    // signing out.
    if (user() != before)
        Q_EMIT userChanged();
}

// Forgets the sign-in in memory and in the store. The signed-in state is read before anything is
// cleared, which also keeps a second call quiet: a signOut() answered with 401 gets here from
// call() and again from its own cleanup, yet userChanged is emitted once.
void ClerkClient::signedOutByService()
{
    const bool wasSignedIn = isSignedIn();
    m_clientToken.reset();
    m_client.reset();
    m_clientJson.clear();
    m_tokens.clear();
    m_services.store->remove();
    if (wasSignedIn)
        Q_EMIT userChanged();
}

// Writes the whole state anew each time. Without a client token the rest could not be used for a
// request, so the stored entry is removed instead.
void ClerkClient::persist()
{
    if (!m_clientToken) {
        m_services.store->remove();
        return;
    }
    QJsonObject blob{{"client_token", QString::fromLatin1(*m_clientToken)}};
    // Parsed by the strict reader: Qt's own parser drops a leading U+FEFF from a string, and an id
    // that starts with one would come back as another after a restart. Qt's writer keeps it.
    if (!m_clientJson.isEmpty())
        blob.insert("client", storedObject(m_clientJson));
    // Only a pending attempt is stored. JSON numbers are doubles in Qt, which hold whole numbers
    // exactly up to 2^53, far above the 13 digits of a present-day time in milliseconds.
    if (m_attempt && !m_attempt->done)
        blob.insert("attempt", QJsonObject{{"state", m_attempt->state},
                                           {"sign_in_id", m_attempt->signInId},
                                           {"expires_at_ms", double(m_attempt->expiresAtMs)}});
    m_services.store->write(QJsonDocument(blob).toJson(QJsonDocument::Compact));
}

// Loads the stored sign-in, replays the callbacks that came too early, then asks the service for
// the current record. A failed refresh is logged and the stored sign-in stays in use, except after
// 401 or 404, which have cleared it by the time the error gets here.
QCoro::Task<> ClerkClient::restore(std::stop_token stop)
{
    if (!m_frontendApi) {
        m_restored = true;
        co_return;
    }
    const auto alive = m_alive;
    const std::optional<QByteArray> blob = co_await m_services.store->read();
    if (!*alive)
        co_return;
    if (blob) {
        const QJsonObject stored = storedObject(*blob);
        const QString token = stored.value("client_token").toString();
        if (!token.isEmpty()) {
            m_clientToken = token.toLatin1();
            std::optional<ClerkClientRecord> client;
            QByteArray clientJson;
            if (stored.value("client").isObject()) {
                clientJson = QJsonDocument(stored.value("client").toObject()).toJson(QJsonDocument::Compact);
                // An unreadable record is dropped on its own: the client token stays, and the
                // refresh at the end can fetch the record again.
                try {
                    client = StrictJsonReader::read<ClerkClientRecord>(clientJson);
                } catch (const JsonReadError &) {
                    clientJson.clear();
                }
            }
            // Has to come before applyClient(), whose persist() would otherwise write the store
            // back without the pending attempt. An expired attempt is not taken over, and a
            // missing expiry reads as 0 and counts as expired.
            const QJsonObject attempt = stored.value("attempt").toObject();
            const qint64 expiresAt = qint64(attempt.value("expires_at_ms").toDouble());
            if (!attempt.isEmpty() && expiresAt > m_services.wallClock()) {
                m_attempt = std::make_shared<BrowserAttempt>();
                m_attempt->state = attempt.value("state").toString();
                m_attempt->signInId = attempt.value("sign_in_id").toString();
                m_attempt->expiresAtMs = expiresAt;
            }
            applyClient(std::move(client), std::move(clientJson), false);
        }
    }
    // Set before the replay, or handleCallback() would put the URLs back in the queue.
    m_restored = true;
    for (const QUrl &url : std::exchange(m_earlyCallbacks, {}))
        handleCallback(url);
    if (m_clientToken && !stop.stop_requested()) {
        try {
            co_await refreshClient(stop);
        } catch (const Cancelled &) {
            throw;
        } catch (const std::exception &error) {
            qCInfo(lcAuth) << "The stored sign-in could not be refreshed:" << error.what();
        }
    }
}

// Hands out the cached token while it has more than the buffer left, else waits for a renewal;
// none when there is no active session. With a buffer of 10 seconds, a token with 10001 ms left is
// returned and one with 10000 ms left is renewed.
QCoro::Task<std::optional<QString>> ClerkClient::sessionToken(std::chrono::seconds expirationBuffer, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled{};
    const ClerkSession *session = m_client ? m_client->activeSession() : nullptr;
    if (!session)
        co_return std::nullopt;
    // Copied because the session pointer is only good until the wait below, during which another
    // answer may replace the record.
    const QString sessionId = session->id;
    const auto cached = m_tokens.constFind(sessionId);
    if (cached != m_tokens.cend()
        && cached->expiresAtMs - lifetimeNowMs() > std::chrono::milliseconds(expirationBuffer).count()) {
        QString jwt = cached->jwt;
        co_return jwt;
    }
    // Every caller during a renewal shares its one request and its outcome.
    std::shared_ptr<Renewal> renewal = m_renewals.value(sessionId);
    if (!renewal) {
        renewal = std::make_shared<Renewal>();
        m_renewals.insert(sessionId, renewal);
    }
    // The caller's stop goes to the join, while the request itself ignores the token it is given:
    // a caller that gives up does not end the renewal for the others.
    std::optional<QString> token = co_await renewal->shared.join(
        [this, sessionId](std::stop_token) { return renewToken(sessionId); }, stop);
    co_return token;
}

// The active session if the token may belong to it. A token without a readable session id gets the
// benefit of the doubt; an empty one or one of another session gives null. The pointer leads into
// m_client and must not be kept across a co_await.
const ClerkSession *ClerkClient::activeSessionOf(const QString &jwt) const
{
    const ClerkSession *session = m_client ? m_client->activeSession() : nullptr;
    if (!session || jwt.isEmpty())
        return nullptr;
    const std::optional<QString> sid = sessionOf(jwt);
    return !sid || *sid == session->id ? session : nullptr;
}

QCoro::Task<std::optional<QString>> ClerkClient::renewRefusedToken(QString refused, std::chrono::seconds expirationBuffer,
                                                                   std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled{};
    // A token of a session that ended since is not renewed into the next one's.
    const ClerkSession *session = activeSessionOf(refused);
    if (!session)
        co_return std::nullopt;
    // Only the refused token goes: one renewed since, for another refused caller, is kept, and a
    // renewal under way is joined. A token handed out after a refusal is not renewed for a refusal
    // in the first half of its life, so that an endpoint refusing every token costs at most two
    // renewals per lifetime, never one per request. In its second half it is: a web API whose
    // clock runs ahead of the sign-in service's refuses the last seconds of every token, and a
    // request that was out while the machine slept carries a token that may have died meanwhile.
    const QString sessionId = session->id;
    const auto cached = m_tokens.constFind(sessionId);
    if (cached != m_tokens.cend() && cached->jwt == refused) {
        // A token received at 0 s that expires at 60 s has its half-life at 30 s. If it carries
        // the mark, a refusal at 20 s gives none, and one at 40 s leads to a renewal.
        const qint64 halfLife = cached->receivedAtMs + (cached->expiresAtMs - cached->receivedAtMs) / 2;
        if (cached->renewedOnRefusal && lifetimeNowMs() < halfLife)
            co_return std::nullopt;
        // Left in the cache, the refused token could be handed straight back by sessionToken().
        m_tokens.erase(cached);
    }
    std::optional<QString> token = co_await sessionToken(expirationBuffer, stop);
    // Looked up afresh, as the cache may have changed during the wait. The mark goes only on the
    // very token being returned; one that was not cached has no entry to carry it.
    if (const auto renewed = m_tokens.find(sessionId); token && renewed != m_tokens.end() && renewed->jwt == *token)
        renewed->renewedOnRefusal = true;
    co_return token;
}

// Times in the token cache are on this clock. They compare with each other, but not with a token's
// own claims or with the wall clock.
qint64 ClerkClient::lifetimeNowMs() const
{
    const Clock *clock = m_services.lifetimeClock ? m_services.lifetimeClock : &BootClock::instance();
    return clock->now().count();
}

std::optional<ClerkClient::CachedToken> ClerkClient::cacheEntry(const QString &jwt, bool justReceived) const
{
    const std::optional<qint64> expiry = expiryOf(jwt);
    if (!expiry)
        return std::nullopt;
    // The service's clock and ours may be minutes or hours apart; a token's lifetime is not. It
    // counts from now on our own clock, which runs on through a suspend, when the token just came;
    // a stored one was received some time ago, which only the wall clock can tell.
    const qint64 byWallClock = *expiry * 1000 - m_services.wallClock();
    qint64 left = byWallClock;
    // Take a token issued at 1000 s that expires at 1060 s, read when our wall clock shows 1050 s.
    // Just received, it has its full 60000 ms left; from the store, the smaller of 60000 and 10000
    // ms. If our clock were behind at 900 s, the wall clock would give 160000 ms, and the lifetime
    // caps that at 60000.
    if (const std::optional<qint64> issued = issuedAtOf(jwt); issued && *issued <= *expiry) {
        const qint64 lifetime = (*expiry - *issued) * 1000;
        left = justReceived ? lifetime : std::min(lifetime, byWallClock);
    }
    // For a stored token past its end the rest is negative; the entry then counts as expired at
    // once and sessionToken() renews it.
    const qint64 now = lifetimeNowMs();
    return CachedToken{jwt, now, now + left};
}

// This answer has no envelope, so the body is read directly and the client token taken over here.
// The new token is cached only if its session is still the active one, as the user may have signed
// out or changed while the request ran.
QCoro::Task<std::optional<QString>> ClerkClient::renewToken(QString sessionId)
{
    const Answer answer = co_await call("POST", QStringLiteral("v1/client/sessions/%1/tokens").arg(sessionId), Form(), std::stop_token());
    QString jwt;
    try {
        jwt = StrictJsonReader::read<TokenAnswer>(answer.body).jwt;
    } catch (const JsonReadError &) {
        throw ClerkClientError(ClerkClientError::Kind::InvalidResponse);
    }
    if (jwt.isEmpty())
        throw ClerkClientError(ClerkClientError::Kind::InvalidResponse);
    if (!answer.clientToken.isEmpty())
        m_clientToken = answer.clientToken;
    // A token whose expiry cannot be read is handed out once and never kept.
    if (auto cached = cacheEntry(jwt, true); cached && m_client && m_client->activeSession()
        && m_client->activeSession()->id == sessionId) {
        // Renewed as its predecessor neared its end, it keeps that one's mark: an endpoint that
        // refuses every token would otherwise cost this renewal and a refusal's at once.
        if (const auto replaced = m_tokens.constFind(sessionId); replaced != m_tokens.cend())
            cached->renewedOnRefusal = replaced->renewedOnRefusal;
        m_tokens.insert(sessionId, *cached);
    }
    co_return jwt;
}

// Creates the sign-in and answers its password step in one request. A refusal that lists an error
// reaches the caller as ClerkAPIError.
QCoro::Task<ClerkSignIn> ClerkClient::signInWithPassword(QString identifier, QString password, std::stop_token stop)
{
    Form form{{QStringLiteral("strategy"), QStringLiteral("password")},
              {QStringLiteral("identifier"), identifier},
              {QStringLiteral("password"), password}};
    co_return co_await callForResponse<ClerkSignIn>("POST", QStringLiteral("v1/client/sign_ins"), std::move(form), stop);
}

// Creates a sign-in at the service, opens the provider's page and waits until a callback, a stop,
// a newer attempt or the end of the lifetime finishes it. The result is a sign-in, or a sign-up
// when the account is new to the service.
QCoro::Task<TransferResult> ClerkClient::authenticateWithRedirect(OAuthProvider provider, std::stop_token stop)
{
    const QString state = newAttemptState();
    QUrl redirect = redirectUrl();
    // The state goes out in the redirect address and returns with the callback, which is how
    // handleCallback() recognises this attempt.
    redirect.setQuery(QStringLiteral("state=") + state);

    Form form{{QStringLiteral("strategy"), strategyOf(provider)},
              {QStringLiteral("redirect_url"), redirect.toString(QUrl::FullyEncoded)},
              {QStringLiteral("action_complete_redirect_url"), redirect.toString(QUrl::FullyEncoded)}};
    const ClerkSignIn signIn = co_await callForResponse<ClerkSignIn>("POST", QStringLiteral("v1/client/sign_ins"), std::move(form), stop);
    const auto pageText = signIn.firstFactorVerification ? signIn.firstFactorVerification->externalVerificationRedirectUrl
                                                         : std::nullopt;
    const QUrl page(pageText.value_or(QString()), QUrl::StrictMode);
    if (!isOpenableProviderPage(page))
        throw ClerkClientError(ClerkClientError::Kind::InvalidResponse);

    // One browser sign-in at a time. The older one ends as cancelled only now that the new page
    // has passed its check, so a start that fails earlier leaves it running.
    if (m_attempt && !m_attempt->done)
        finishAttempt(m_attempt, std::nullopt, std::make_exception_ptr(Cancelled{}));
    auto attempt = std::make_shared<BrowserAttempt>();
    attempt->state = state;
    attempt->signInId = signIn.id;
    attempt->expiresAtMs = m_services.wallClock() + std::chrono::milliseconds(browserAttemptLifetime).count();
    attempt->waiting = true;
    m_attempt = attempt;
    // Written before the browser opens: should the app quit while the user is at the provider, the
    // callback that starts it again finds the attempt in the store.
    persist();
    // Neither a closed tab nor a browser that never opened sends a callback: the wait ends with
    // the attempt's lifetime, or when the user cancels it.
    watchLifetime(attempt);
    if (!m_services.browser || !m_services.browser->open(page)) {
        qCWarning(lcAuth) << "No browser could open the sign-in page";
        Q_EMIT browserNotOpened(page);
    }
    // A slot of browserNotOpened may have ended the attempt already, and then there is nothing to
    // wait for. If the stop was requested before this point, the callback runs inside its
    // constructor, but its queued call finishes the attempt only after the wait has begun.
    if (!attempt->done) {
        std::stop_callback onStop(stop, [self = QPointer<ClerkClient>(this), attempt] {
            // Queued: the waiting task must not resume inside request_stop().
            QMetaObject::invokeMethod(self, [self, attempt] {
                if (self)
                    self->finishAttempt(attempt, std::nullopt, std::make_exception_ptr(Cancelled{}));
            }, Qt::QueuedConnection);
        });
        co_await qCoro(&attempt->wakeup, &Wakeup::fired);
    }
    if (attempt->error)
        std::rethrow_exception(attempt->error);
    TransferResult result = std::move(*attempt->result);
    co_return result;
}

// Tells whether the URL was accepted, which includes one queued for restore(). A foreign address,
// an unknown state or an expired attempt gives false.
bool ClerkClient::handleCallback(const QUrl &url)
{
    if (!SignInCallback::matches(url, m_applicationId))
        return false;
    if (!m_restored) {
        m_earlyCallbacks.append(url);
        return true;
    }
    const QUrlQuery callbackQuery(url);
    const QString callbackState = callbackQuery.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // Web checks and provider sign-ins return to the same address and differ only in their state,
    // so a mismatch here falls through to the sign-in attempt below.
    if (const auto verification = m_verification; verification && !verification->done
        && sameText(callbackState, verification->state)) {
        // One callback per check: a replayed one, or one after Cancel, finds none pending.
        m_verification.reset();
        verification->done = true;
        // A late callback still wakes the waiter, but without the URL, so the check ends as
        // cancelled and the result here is false.
        if (verification->expiresAtMs > m_services.wallClock())
            verification->callback = url;
        verification->wakeup.fireLater();
        return verification->callback.has_value();
    }
    const std::shared_ptr<BrowserAttempt> attempt = m_attempt;
    if (!attempt || attempt->done)
        return false;
    // An attempt read back from the store has no lifetime watch, so its stored expiry is what ends
    // it.
    if (attempt->expiresAtMs <= m_services.wallClock()) {
        finishAttempt(attempt, std::nullopt, std::make_exception_ptr(Cancelled{}));
        return false;
    }
    const QUrlQuery query(url);
    // A wrong state leaves the attempt pending, so that a stray callback cannot end a sign-in
    // still under way in the browser.
    if (!sameText(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), attempt->state))
        return false;
    // One callback per attempt: a replayed one finds none pending.
    m_attempt.reset();
    persist();
    const QString nonce = query.queryItemValue(QStringLiteral("rotating_token_nonce"), QUrl::FullyDecoded);
    startDetached([this, alive = m_alive, attempt, nonce](std::stop_token) -> QCoro::Task<> {
        auto completing = completeBrowserAttempt(attempt->signInId, nonce);
        // Result and exception come back as a pair, so success and failure take the same way
        // through finishAttempt().
        const auto [result, error] = co_await settled(completing);
        if (!*alive)
            co_return;
        const bool waited = attempt->waiting;
        // The attempt may be done already, if it was cancelled or ran out of time during the
        // exchange. The first outcome then stands and this call changes nothing.
        finishAttempt(attempt, result, error);
        if (waited || !result)
            co_return;
        // Nobody waits (the callback started the app): a finished sign-in or sign-up is made active here.
        const auto sessionId = std::visit([](const auto &record) { return record.createdSessionId; }, *result);
        if (sessionId && !sessionId->isEmpty()) {
            co_await setActive(*sessionId);
            if (*alive)
                Q_EMIT callbackCompleted();
        }
    });
    return true;
}

// Reads the sign-in back after the browser part. The status "transferable" means that the
// provider's account has no user here yet, so a second request turns the sign-in into a sign-up,
// and that is the result instead.
QCoro::Task<TransferResult> ClerkClient::completeBrowserAttempt(QString signInId, QString nonce)
{
    Form query;
    // Sent only when the callback brought one, as an empty parameter is not the same as a missing
    // one.
    if (!nonce.isEmpty())
        query.append({QStringLiteral("rotating_token_nonce"), nonce});
    const ClerkSignIn signIn = co_await callForResponse<ClerkSignIn>(
        "GET", QStringLiteral("v1/client/sign_ins/%1").arg(signInId), Form(), std::stop_token(), query);
    const auto &verification = signIn.firstFactorVerification;
    if (verification && verification->status == QLatin1String("transferable")) {
        Form transfer{{QStringLiteral("transfer"), QStringLiteral("true")}};
        ClerkSignUp signUp = co_await callForResponse<ClerkSignUp>("POST", QStringLiteral("v1/client/sign_ups"), std::move(transfer),
                                                                   std::stop_token());
        co_return TransferResult(std::move(signUp));
    }
    // An error noted on the verification counts only while there is no session; a sign-in that
    // created one is returned as a success.
    if (verification && verification->error && (!signIn.createdSessionId || signIn.createdSessionId->isEmpty()))
        throw ClerkAPIError(*verification->error);
    co_return TransferResult(signIn);
}

// Ends an attempt once; later calls have no effect. With neither result nor error it counts as
// cancelled. The slot is cleared and the store written only if the attempt is still the current
// one, so the end of an old attempt does not remove a newer one. Waking the waiter comes last,
// when the outcome is in place.
void ClerkClient::finishAttempt(std::shared_ptr<BrowserAttempt> attempt, std::optional<TransferResult> result,
                                std::exception_ptr error)
{
    if (attempt->done)
        return;
    attempt->done = true;
    attempt->lifetime.request_stop();
    attempt->result = std::move(result);
    attempt->error = error ? error : (attempt->result ? nullptr : std::make_exception_ptr(Cancelled{}));
    if (m_attempt == attempt) {
        m_attempt.reset();
        persist();
    }
    attempt->wakeup.fireLater();
}

// Ends the attempt as expired if it is still open after browserAttemptLifetime. The task shares
// the attempt but only watches the client, and finishing the attempt stops its sleep through the
// token passed at the end.
void ClerkClient::watchLifetime(std::shared_ptr<BrowserAttempt> attempt)
{
    Clock *clock = m_services.clock ? m_services.clock : &SteadyClock::instance();
    startDetached([self = QPointer<ClerkClient>(this), attempt, clock](std::stop_token stop) -> QCoro::Task<> {
        co_await clock->sleep(browserAttemptLifetime, stop);
        if (self && !attempt->done)
            self->finishAttempt(attempt, std::nullopt,
                                std::make_exception_ptr(ClerkClientError(ClerkClientError::Kind::BrowserSignInExpired)));
    }, attempt->lifetime.get_token());
}

// The response itself is not used; what changed arrives with the client record in the envelope.
QCoro::Task<> ClerkClient::setActive(QString sessionId, std::stop_token stop)
{
    co_await callForResponse<AnyObject>("POST", QStringLiteral("v1/client/sessions/%1/touch").arg(sessionId), Form(), stop);
}

// Asks for a code by e-mail. The strategy named here is the one attemptVerification() has to be
// given with that code.
QCoro::Task<ClerkSignUp> ClerkClient::prepareEmailVerification(QString signUpId, std::stop_token stop)
{
    Form form{{QStringLiteral("strategy"), QStringLiteral("email_code")}};
    co_return co_await callForResponse<ClerkSignUp>("POST", QStringLiteral("v1/client/sign_ups/%1/prepare_verification").arg(signUpId),
                                                    std::move(form), stop);
}

// Uses the same endpoint as the e-mail code; the strategy alone selects the channel.
QCoro::Task<ClerkSignUp> ClerkClient::preparePhoneVerification(QString signUpId, std::stop_token stop)
{
    Form form{{QStringLiteral("strategy"), QStringLiteral("phone_code")}};
    co_return co_await callForResponse<ClerkSignUp>("POST", QStringLiteral("v1/client/sign_ups/%1/prepare_verification").arg(signUpId),
                                                    std::move(form), stop);
}

// The strategy must be the one the code was prepared with, email_code or phone_code. The returned
// sign-up shows what is still open.
QCoro::Task<ClerkSignUp> ClerkClient::attemptVerification(QString signUpId, QString strategy, QString code, std::stop_token stop)
{
    Form form{{QStringLiteral("strategy"), strategy}, {QStringLiteral("code"), code}};
    co_return co_await callForResponse<ClerkSignUp>("POST", QStringLiteral("v1/client/sign_ups/%1/attempt_verification").arg(signUpId),
                                                    std::move(form), stop);
}

// The pairs are sent as given, so the caller must use the service's own field names.
QCoro::Task<ClerkSignUp> ClerkClient::updateSignUp(QString signUpId, QList<std::pair<QString, QString>> fields, std::stop_token stop)
{
    co_return co_await callForResponse<ClerkSignUp>("PATCH", QStringLiteral("v1/client/sign_ups/%1").arg(signUpId),
                                                    std::move(fields), stop);
}

// The sign-up as of the last record taken in; no request is made.
std::optional<ClerkSignUp> ClerkClient::signUp() const
{
    return m_client ? m_client->signUp : std::nullopt;
}

// Opens a sign-up's web check in the browser and gives the callback URL that ends it. Throws
// WebVerificationNotStarted when no page was opened, and Cancelled when the wait ends without a
// callback in time, through a stop or because a newer check took its place.
QCoro::Task<QUrl> ClerkClient::openVerificationPage(QUrl page, std::stop_token stop)
{
    if (!m_frontendApi)
        throw ClerkClientError(ClerkClientError::Kind::NotConfigured);
    if (stop.stop_requested())
        throw Cancelled{};
    // The service's own page (https) or, for the local backend, one on a loopback address.
    if (!isOpenableProviderPage(page))
        throw WebVerificationNotStarted{};
    // The older check wakes without a callback and so ends as cancelled.
    if (m_verification && !m_verification->done) {
        m_verification->done = true;
        m_verification->wakeup.fireLater();
    }
    auto attempt = std::make_shared<VerificationAttempt>();
    attempt->state = newAttemptState();
    attempt->expiresAtMs = m_services.wallClock() + std::chrono::milliseconds(browserAttemptLifetime).count();
    m_verification = attempt;

    QUrl redirect = redirectUrl();
    redirect.setQuery(QStringLiteral("state=") + attempt->state);
    // A redirect address already in the page's query is replaced by ours: a=1&redirect_url=x keeps
    // a=1 and gets the new one appended. It is escaped in full beforehand, so that its own
    // question mark and equals sign are not taken for parts of the page's query.
    QUrlQuery query(page);
    query.removeAllQueryItems(QStringLiteral("redirect_url"));
    page.setQuery(query);
    const QString separator = page.hasQuery() ? QStringLiteral("&") : QString();
    page.setQuery(page.query(QUrl::FullyEncoded) + separator + QStringLiteral("redirect_url=")
                      + QString::fromLatin1(QUrl::toPercentEncoding(redirect.toString(QUrl::FullyEncoded))),
                  QUrl::StrictMode);
    if (!m_services.browser || !m_services.browser->open(page)) {
        // Nothing waits any more: a callback that still comes is dropped.
        m_verification.reset();
        attempt->done = true;
        throw WebVerificationNotStarted{};
    }
    // If the stop came while the browser was opening, this callback runs at once in its
    // constructor and sets done, and the wait below is skipped.
    std::stop_callback onStop(stop, [attempt] {
        if (attempt->done)
            return;
        attempt->done = true;
        attempt->wakeup.fireLater();
    });
    if (!attempt->done)
        co_await qCoro(&attempt->wakeup, &Wakeup::fired);
    if (m_verification == attempt)
        m_verification.reset();
    if (!attempt->callback)
        throw Cancelled{};
    QUrl callback = *attempt->callback;
    co_return callback;
}

// Judges the check by its callback URL alone, without a request. An error parameter becomes a
// ClerkAPIError, with the description if there is one; otherwise it returns, and the sign-up's new
// state has to be fetched separately.
QCoro::Task<> ClerkClient::handleVerificationCallback(QUrl callback, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled{};
    const QUrlQuery query(callback);
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!error.isEmpty()) {
        const QString description = query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
        throw ClerkAPIError(ClerkAPIErrorRecord{error, description.isEmpty() ? std::nullopt : std::optional<QString>(description),
                                                std::nullopt});
    }
    // The only coroutine keyword in this body. Without it this would be an ordinary function and
    // could not produce the task that carries the exceptions above to the caller's co_await.
    co_return;
}

// Fetches the current client record. Here the record is the response itself instead of standing
// beside it, so callForResponse() does not fit and the answer is read with an envelope of its own.
QCoro::Task<> ClerkClient::refreshClient(std::stop_token stop)
{
    Answer answer;
    try {
        answer = co_await call("GET", QStringLiteral("v1/client"), Form(), stop);
    } catch (const ClerkAPIError &error) {
        // On this path 404 means that the service has no client for our token. A 401 has been
        // handled in call() already.
        if (error.status() == 404)
            signedOutByService();
        throw;
    }
    struct ClientEnvelope {
        std::optional<ClerkClientRecord> response;
        QByteArray json;

        static ClientEnvelope fromJson(const StrictJsonReader &json)
        {
            ClientEnvelope envelope{json.optional<ClerkClientRecord>("response"), {}};
            if (envelope.response)
                envelope.json = QJsonDocument(json.value("response")->toJsonValue().toObject()).toJson(QJsonDocument::Compact);
            return envelope;
        }
    };
    std::optional<ClientEnvelope> envelope;
    try {
        envelope = StrictJsonReader::read<ClientEnvelope>(answer.body);
    } catch (const JsonReadError &) {
        throw ClerkClientError(ClerkClientError::Kind::InvalidResponse);
    }
    if (!answer.clientToken.isEmpty())
        m_clientToken = answer.clientToken;
    // A readable answer without a client is no error: it says that nobody is signed in, and the
    // token just taken over is cleared with the rest.
    if (!envelope->response) {
        signedOutByService();
        co_return;
    }
    applyClient(std::move(envelope->response), std::move(envelope->json));
}

// The returned user is dropped; new details reach user() through the client record in the
// envelope.
QCoro::Task<> ClerkClient::reloadUser(std::stop_token stop)
{
    if (!isSignedIn())
        throw ClerkClientError(ClerkClientError::Kind::NoSession);
    Form query{{QStringLiteral("_clerk_session_id"), m_client->activeSession()->id}};
    co_await callForResponse<ClerkUser>("GET", QStringLiteral("v1/me"), Form(), stop, std::move(query));
}

QCoro::Task<> ClerkClient::updateUser(QString firstName, std::optional<QString> lastName, std::stop_token stop)
{
    if (!isSignedIn())
        throw ClerkClientError(ClerkClientError::Kind::NoSession);
    Form form{{QStringLiteral("first_name"), firstName}};
    // Without a last name the field is left out of the form, whereas an empty one is sent as an
    // empty value.
    if (lastName)
        form.append({QStringLiteral("last_name"), *lastName});
    Form query{{QStringLiteral("_clerk_session_id"), m_client->activeSession()->id}};
    co_await callForResponse<ClerkUser>("PATCH", QStringLiteral("v1/me"), std::move(form), stop, std::move(query));
}

QCoro::Task<> ClerkClient::signOut(std::stop_token stop)
{
    if (!m_frontendApi)
        throw ClerkClientError(ClerkClientError::Kind::NotConfigured);
    // Without a client token there is no session the service could end.
    if (!m_clientToken)
        co_return;
    std::exception_ptr failure;
    try {
        co_await callForResponse<AnyObject>("DELETE", QStringLiteral("v1/client/sessions"), Form(), stop);
    } catch (...) {
        // Whatever was thrown is held back, a cancellation included, so that the local cleanup
        // runs before the caller hears of it.
        failure = std::current_exception();
    }
    // Signing out always ends the session on this device, even when the service could not be
    // told: the stored sign-in and every cached token go, so no one can act as the user here.
    signedOutByService();
    if (failure)
        std::rethrow_exception(failure);
}

// Unlike signOut(), a failed request leaves the local sign-in in place: the exception skips the
// cleanup, since the account may still exist.
QCoro::Task<> ClerkClient::deleteUser(std::stop_token stop)
{
    if (!isSignedIn())
        throw ClerkClientError(ClerkClientError::Kind::NoSession);
    Form query{{QStringLiteral("_clerk_session_id"), m_client->activeSession()->id}};
    co_await callForResponse<AnyObject>("DELETE", QStringLiteral("v1/me"), Form(), stop, std::move(query));
    // The account is gone: nothing of its sign-in stays on this device.
    signedOutByService();
    // Emitted after the cleanup, so that slots find nobody signed in; userChanged has gone out
    // before it.
    Q_EMIT accountDeleted();
}

} // namespace tunora
