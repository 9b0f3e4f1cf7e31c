/*
 * Answers a sign-in client's HTTP requests from records held in members: clients, sessions,
 * sign-ins and sign-ups, with accounts in the user directory. handle matches the path, finds the
 * caller by the token in the Authorization header, and wraps most answers in an envelope carrying
 * the client's state and token. A Google or Apple sign-in starts in signInCreate, passes through
 * providerPage in a browser, and either ends in a session or becomes transferable. A transferable
 * one is turned into a sign-up by signUpCreate, and completeSignUpIfReady makes the account once
 * every condition holds. Failures are thrown as ApiError.
 */
#include "FrontendApi.h"

#include "ApiError.h"
#include "QueryString.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <cstdio>

namespace tunora::devserver {

namespace {

// The hosted sign-in service's limits, as its 429 answers show them.
constexpr int maximumCodesPerSignUp = 5;
// Counted per lower-cased address across sign-ups, so starting a new sign-up for the same address
// does not start this count again.
constexpr int maximumCodesPerAddress = 10;
// One sliding hour, used for both code limits.
constexpr qint64 codeWindowSeconds = 3600;
// With passwordLockSeconds this forms a sliding window: the lock holds while the tenth newest
// wrong password is less than 15 minutes old.
constexpr int maximumWrongPasswords = 10;
constexpr qint64 passwordLockSeconds = 15 * 60;

using Method = QHttpServerRequest::Method;

// Builds the error but does not throw it; the call sites do. The body is {"errors": [one entry]},
// and when no long message is given the short one fills both fields.
ApiError clerkError(int status, const QString &code, const QString &message, const QString &longMessage = {})
{
    return ApiError(status, QJsonObject{{"errors", QJsonArray{QJsonObject{
                                            {"code", code},
                                            {"message", message},
                                            {"long_message", longMessage.isEmpty() ? message : longMessage},
                                            {"meta", QJsonObject{}}}}}});
}

ApiError notFound(const QString &what)
{
    return clerkError(404, QStringLiteral("resource_not_found"), QStringLiteral("%1 not found").arg(what));
}

ApiError missingParameter(const QString &name)
{
    return clerkError(400, QStringLiteral("form_param_missing"), QStringLiteral("%1 is missing").arg(name),
                      QStringLiteral("Enter %1.").arg(name));
}

// The count of bytes must be a multiple of four: the buffer starts uninitialised and is filled in
// whole 32-bit words, so a remainder would stay unset. The result is base64url without padding, so
// it fits in URLs as it is; 12 bytes give 16 characters and 24 give 32.
QString randomText(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QList<QueryItem> formOf(const QHttpServerRequest &request)
{
    return QueryString::decode(request.body());
}

// Treats an empty value as absent. Code that must tell "sent empty" from "not sent", such as the
// PATCH of me, calls QueryString::value directly instead.
std::optional<QString> field(const QList<QueryItem> &form, const QString &name)
{
    const auto value = QueryString::value(form, name);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

QJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonArray textArray(const QStringList &texts)
{
    QJsonArray array;
    for (const QString &text : texts)
        array.append(text);
    return array;
}

// The app's own callback: its scheme is not a web scheme and its host is "callback".
bool isAppCallback(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https")
        && scheme != QLatin1String("javascript") && scheme != QLatin1String("data") && scheme != QLatin1String("file")
        && url.host() == QLatin1String("callback");
}

// Turns &, <, > and the double quote into entities. Single quotes stay as they are, so a value
// placed in an attribute needs double quotes around it, as in both page templates.
QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// The token object gets a clock that calls back into this one through the captured this, so the
// object must stay at the same address for as long as it lives. m_settings must also be
// initialised before m_tokens, which reads the token lifetime from it.
FrontendApi::FrontendApi(Settings settings, UserDirectory users, QUrl origin, QUrl providerOrigin)
    : m_settings(std::move(settings)), m_users(std::move(users)), m_origin(std::move(origin)),
      m_providerOrigin(std::move(providerOrigin)), m_tokens(m_settings.sessionTokenLifetime, [this] { return now(); })
{
    // Settings may say "terms", but missingFields tests for "legal_accepted" and the JSON lists
    // report the requirement names as they stand, so the name is changed once here.
    for (QString &requirement : m_settings.requirements) {
        if (requirement == QLatin1String("terms"))
            requirement = QStringLiteral("legal_accepted");
    }
}

// Seconds since the epoch, plus the offset set by advanceClock. Every time check in this code goes
// through here, so that codes, limits and tokens share one clock.
qint64 FrontendApi::now() const
{
    return QDateTime::currentSecsSinceEpoch() + m_clockOffset.count();
}

// Sliding-window limiter: drops the events that have left the window, throws a 429 if limit of
// them remain, and otherwise records this one. A refused call is not recorded, so repeated tries
// do not prolong the wait.
void FrontendApi::limitRate(QHash<QString, QList<qint64>> &events, const QString &key, int limit, qint64 window)
{
    QList<qint64> &times = events[key];
    const qint64 since = now() - window;
    // An event exactly one window old no longer counts. With a window of 3600 and now at 10000, an
    // event at 6400 is dropped and one at 6401 stays.
    times.removeIf([since](qint64 time) { return time <= since; });
    if (times.size() >= limit)
        throw clerkError(429, QStringLiteral("too_many_requests"), QStringLiteral("Too many requests. Please try again in a bit."));
    times.append(now());
}

// Shifts now() without touching the system clock. Moving ahead by 3600 seconds, for instance,
// empties the window for e-mail codes at once. Calls add up.
void FrontendApi::advanceClock(std::chrono::seconds by)
{
    m_clockOffset += by;
}

// Joins the prefix, an underscore and 16 random characters, as in "sess_" followed by the text.
// Nothing checks for a clash; the 96 random bits make one unlikely.
QString FrontendApi::newId(const char *prefix)
{
    return QString::fromLatin1(prefix) + u'_' + randomText(12);
}

// The trimmed header value as a whole is the lookup key, with no scheme word before it. An unknown
// token is a 401 even when create is set; only a missing token leads to a new client, or to null
// when create is false. The pointer leads to the stored record, so changes made through it last.
FrontendApi::Client *FrontendApi::clientFor(const QHttpServerRequest &request, bool create)
{
    const QByteArray token = request.value(QByteArrayLiteral("Authorization")).trimmed();
    if (!token.isEmpty()) {
        const auto id = m_clientByToken.constFind(token);
        if (id == m_clientByToken.cend())
            throw clerkError(401, QStringLiteral("authentication_invalid"), QStringLiteral("Unauthorized request"),
                             QStringLiteral("You are not authorized to perform this request"));
        return &m_clients[*id];
    }
    if (!create)
        return nullptr;
    Client client{newId("client"), randomText(32).toLatin1(), {}, std::nullopt, std::nullopt, std::nullopt};
    // Both maps must be filled together: a request arrives with the token, while sessions,
    // sign-ins and sign-ups refer to the client by id.
    m_clientByToken.insert(client.token, client.id);
    return &*m_clients.insert(client.id, client);
}

// Differs from clientFor in that a missing token is refused too, with the same 401 as an unknown
// one.
FrontendApi::Client &FrontendApi::requireClient(const QHttpServerRequest &request)
{
    if (Client *client = clientFor(request, false))
        return *client;
    throw clerkError(401, QStringLiteral("authentication_invalid"), QStringLiteral("Unauthorized request"),
                     QStringLiteral("You are not authorized to perform this request"));
}

FrontendApi::Session &FrontendApi::requireSession(Client &client, const QString &sessionId)
{
    auto session = m_sessions.find(sessionId);
    // A session of another client gets the same 404 as one that does not exist, so the answer does
    // not tell the two apart.
    if (session == m_sessions.end() || session->clientId != client.id)
        throw notFound(QStringLiteral("Session"));
    if (session->status != QLatin1String("active"))
        throw clerkError(401, QStringLiteral("session_not_active"), QStringLiteral("Session is not active"));
    return *session;
}

// A session named in the query wins over the client's last active one. Either way it goes through
// requireSession, so a last active id whose session has ended is refused as well.
FrontendApi::Session &FrontendApi::currentSession(Client &client, const QHttpServerRequest &request)
{
    const auto named = QueryString::value(QueryString::decode(request.url().query(QUrl::FullyEncoded).toUtf8()),
                                          QStringLiteral("_clerk_session_id"));
    const std::optional<QString> sessionId = named && !named->isEmpty() ? named : client.lastActiveSessionId;
    if (!sessionId)
        throw clerkError(401, QStringLiteral("signed_out"), QStringLiteral("You are signed out"));
    return requireSession(client, *sessionId);
}

// Adds an active session to the client but leaves lastActiveSessionId alone. Until the touch route
// sets that, a request to me has to name its session in the query.
QString FrontendApi::createSession(Client &client, const QString &userId)
{
    Session session{newId("sess"), client.id, userId, QStringLiteral("active")};
    m_sessions.insert(session.id, session);
    client.sessionIds.append(session.id);
    return session.id;
}

// A token that verifies is not enough: its session must still be active and belong to the same
// user. Signing out or deleting the account therefore stops tokens already issued, without waiting
// for them to run out.
std::optional<QString> FrontendApi::userForSessionToken(const QByteArray &token) const
{
    const auto claims = m_tokens.verify(token);
    if (!claims)
        return std::nullopt;
    const auto session = m_sessions.constFind(claims->sessionId);
    if (session == m_sessions.cend() || session->status != QLatin1String("active") || session->userId != claims->userId)
        return std::nullopt;
    return claims->userId;
}

// --- JSON of the records ---

std::optional<UserDirectory::User> FrontendApi::account(const QString &userId) const
{
    if (const UserDirectory::User *user = const_cast<UserDirectory &>(m_users).byId(userId))
        return *user;
    return std::nullopt;
}

QJsonObject FrontendApi::userJson(const UserDirectory::User &user) const
{
    QJsonValue image(QJsonValue::Null);
    // A path such as /images/a.png gets this server's origin put before it; any other value is
    // passed on as a complete URL.
    if (user.imageUrl)
        image = user.imageUrl->startsWith(u'/') ? m_origin.toString() + *user.imageUrl : *user.imageUrl;
    // The address has no record of its own, so its id is derived from the user's. The same id must
    // appear as primary_email_address_id and in the list for a reader to match them.
    const QString emailId = QStringLiteral("idn_") + user.id;
    return {{"object", "user"},
            {"id", user.id},
            {"first_name", optionalText(user.firstName)},
            {"last_name", optionalText(user.lastName)},
            {"username", optionalText(user.username)},
            {"image_url", image},
            {"has_image", user.imageUrl.has_value()},
            {"primary_email_address_id", emailId},
            {"email_addresses", QJsonArray{QJsonObject{{"object", "email_address"}, {"id", emailId},
                                                       {"email_address", user.emailAddress}}}},
            {"password_enabled", user.password.has_value()}};
}

// The user is left out, not set to null, when the account no longer exists.
QJsonObject FrontendApi::sessionJson(const Session &session) const
{
    QJsonObject json{{"object", "session"}, {"id", session.id}, {"status", session.status}};
    if (UserDirectory::User *user = const_cast<UserDirectory &>(m_users).byId(session.userId))
        json.insert("user", userJson(*user));
    return json;
}

// The e-mail code is not among the fields, since this JSON goes to the very caller who has to
// prove knowledge of it.
QJsonObject FrontendApi::verificationJson(const Verification &verification)
{
    return {{"object", "verification"},
            {"status", verification.status},
            {"strategy", verification.strategy.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(verification.strategy)},
            {"attempts", verification.failedAttempts},
            {"expire_at", verification.expiresAt ? QJsonValue(double(verification.expiresAt * 1000)) : QJsonValue(QJsonValue::Null)},
            {"external_verification_redirect_url", optionalText(verification.externalUrl)},
            {"error", QJsonValue(QJsonValue::Null)}};
}

QJsonObject FrontendApi::signInJson(const SignIn &signIn) const
{
    return {{"object", "sign_in_attempt"},
            {"id", signIn.id},
            {"status", signIn.status},
            {"identifier", optionalText(signIn.identifier)},
            {"created_session_id", optionalText(signIn.createdSessionId)},
            {"first_factor_verification", signIn.firstFactor ? QJsonValue(verificationJson(*signIn.firstFactor))
                                                             : QJsonValue(QJsonValue::Null)}};
}

// Lists what the sign-up still lacks, the e-mail address first and then the requirements in the
// order of the settings. completeSignUpIfReady relies on an empty result to mean that emailAddress
// has a value.
QStringList FrontendApi::missingFields(const SignUp &signUp) const
{
    QStringList missing;
    if (!signUp.emailAddress)
        missing.append(QStringLiteral("email_address"));
    for (const QString &requirement : m_settings.requirements) {
        // A requirement not named in this chain counts as present. A new kind of requirement needs
        // its own branch, or sign-ups will complete without it.
        const bool present = requirement == QLatin1String("username") ? signUp.username.has_value()
            : requirement == QLatin1String("first_name")              ? signUp.firstName.has_value()
            : requirement == QLatin1String("last_name")               ? signUp.lastName.has_value()
            : requirement == QLatin1String("password")                ? signUp.password.has_value()
            : requirement == QLatin1String("legal_accepted")          ? signUp.legalAccepted
                                                                      : true;
        if (!present)
            missing.append(requirement);
    }
    return missing;
}

QJsonObject FrontendApi::signUpJson(const SignUp &signUp) const
{
    const QStringList missing = missingFields(signUp);
    // Kept apart from the missing fields: an address can be present and still wait for its code,
    // which holds the sign-up back just the same.
    QStringList unverified;
    if (signUp.emailAddress && signUp.emailVerification.status != QLatin1String("verified"))
        unverified.append(QStringLiteral("email_address"));
    QJsonObject verifications{{"email_address", signUp.emailAddress ? QJsonValue(verificationJson(signUp.emailVerification))
                                                                    : QJsonValue(QJsonValue::Null)},
                              {"phone_number", QJsonValue(QJsonValue::Null)},
                              {"web3_wallet", QJsonValue(QJsonValue::Null)},
                              {"external_account", signUp.check ? QJsonValue(verificationJson(*signUp.check))
                                                                : QJsonValue(QJsonValue::Null)}};
    // The address is required whatever the settings say, so it is put in front here, matching the
    // order in missingFields.
    QStringList required = m_settings.requirements;
    required.prepend(QStringLiteral("email_address"));
    return {{"object", "sign_up_attempt"},
            {"id", signUp.id},
            {"status", signUp.createdSessionId ? QStringLiteral("complete") : QStringLiteral("missing_requirements")},
            {"required_fields", textArray(required)},
            {"missing_fields", textArray(missing)},
            {"unverified_fields", textArray(unverified)},
            {"verifications", verifications},
            {"email_address", optionalText(signUp.emailAddress)},
            {"phone_number", QJsonValue(QJsonValue::Null)},
            {"username", optionalText(signUp.username)},
            {"first_name", optionalText(signUp.firstName)},
            {"last_name", optionalText(signUp.lastName)},
            {"legal_accepted_at", signUp.legalAccepted ? QJsonValue(double(now() * 1000)) : QJsonValue(QJsonValue::Null)},
            {"created_session_id", optionalText(signUp.createdSessionId)}};
}

// Sessions that are not active are skipped, though their records remain in m_sessions. The latest
// sign-in and sign-up are included, which lets the app follow an attempt by reading the client
// alone.
QJsonObject FrontendApi::clientJson(const Client &client) const
{
    QJsonArray sessions;
    for (const QString &id : client.sessionIds) {
        const auto session = m_sessions.constFind(id);
        if (session != m_sessions.cend() && session->status == QLatin1String("active"))
            sessions.append(sessionJson(*session));
    }
    // The end iterator stands both for "no attempt yet" and for an id without a record; either
    // gives null below.
    const auto signIn = client.signInId ? m_signIns.constFind(*client.signInId) : m_signIns.cend();
    const auto signUp = client.signUpId ? m_signUps.constFind(*client.signUpId) : m_signUps.cend();
    return {{"object", "client"},
            {"id", client.id},
            {"sessions", sessions},
            {"last_active_session_id", optionalText(client.lastActiveSessionId)},
            {"sign_in", signIn != m_signIns.cend() ? QJsonValue(signInJson(*signIn)) : QJsonValue(QJsonValue::Null)},
            {"sign_up", signUp != m_signUps.cend() ? QJsonValue(signUpJson(*signUp)) : QJsonValue(QJsonValue::Null)}};
}

// A null client puts null in the body and leaves out the header. Otherwise the token goes back in
// Authorization, which is how a newly made client learns the value it must send from then on.
QHttpServerResponse FrontendApi::envelope(const QJsonValue &response, const Client *client, int status) const
{
    QJsonObject body{{"response", response}, {"client", client ? QJsonValue(clientJson(*client)) : QJsonValue(QJsonValue::Null)}};
    QHttpServerResponse answer(QByteArrayLiteral("application/json; charset=utf-8"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                               static_cast<QHttpServerResponse::StatusCode>(status));
    if (client)
        answer.addHeader(QByteArrayLiteral("Authorization"), client->token);
    return answer;
}

// --- routes ---

QHttpServerResponse FrontendApi::handle(const QString &path, const QHttpServerRequest &request)
{
    // Empty parts are dropped, so leading, doubled and trailing slashes make no difference:
    // "/client/sign_ins/" gives the two parts client and sign_ins.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    const Method method = request.method();
    // Compares the path part by part, where "*" accepts any single part. The size check comes
    // first because parts.at(i) must stay within range.
    const auto is = [&](std::initializer_list<const char *> expected) {
        if (parts.size() != qsizetype(expected.size()))
            return false;
        qsizetype i = 0;
        for (const char *part : expected) {
            if (qstrcmp(part, "*") != 0 && parts.at(i) != QLatin1String(part))
                return false;
            ++i;
        }
        return true;
    };

    if (is({"client"}) && method == Method::Get) {
        // Here the client itself is the response and the envelope's client is null. Without a
        // token both are null and no client is created, so reading the state has no side effect.
        Client *client = clientFor(request, false);
        return envelope(client ? QJsonValue(clientJson(*client)) : QJsonValue(QJsonValue::Null), nullptr);
    }
    if (is({"client", "sign_ins"}) && method == Method::Post)
        return signInCreate(request);
    if (is({"client", "sign_ins", "*"}) && method == Method::Get) {
        Client &client = requireClient(request);
        const auto signIn = m_signIns.constFind(parts.at(2));
        if (signIn == m_signIns.cend() || signIn->clientId != client.id)
            throw notFound(QStringLiteral("Sign in"));
        return envelope(signInJson(*signIn), &client);
    }
    if (is({"client", "sign_ups"}) && method == Method::Post)
        return signUpCreate(request);
    // An empty action means "update the fields". A POST cannot reach that branch, because the
    // split leaves no empty part to pass on as its action.
    if (is({"client", "sign_ups", "*"}) && method == Method::Patch)
        return signUpAction(parts.at(2), QString(), request);
    if (is({"client", "sign_ups", "*", "*"}) && method == Method::Post)
        return signUpAction(parts.at(2), parts.at(3), request);
    if (is({"client", "sessions", "*", "touch"}) && method == Method::Post) {
        Client &client = requireClient(request);
        Session &session = requireSession(client, parts.at(2));
        // This is the only place that makes a session the last active one, and so the one used
        // when me is called without a session id.
        client.lastActiveSessionId = session.id;
        return envelope(sessionJson(session), &client);
    }
    if (is({"client", "sessions", "*", "tokens"}) && method == Method::Post) {
        Client &client = requireClient(request);
        const Session &session = requireSession(client, parts.at(2));
        // The token object is sent bare, without the envelope and without the client's token in a
        // header.
        QHttpServerResponse answer(QByteArrayLiteral("application/json; charset=utf-8"),
                                   QJsonDocument(QJsonObject{{"object", "token"},
                                                             {"jwt", QString::fromLatin1(m_tokens.issue(session.userId, session.id))}})
                                       .toJson(QJsonDocument::Compact));
        return answer;
    }
    if (is({"client", "sessions"}) && method == Method::Delete) {
        Client &client = requireClient(request);
        // The records are marked and not erased, so a later lookup by id finds them inactive and
        // userForSessionToken refuses their tokens. All sessions of the client end, whichever
        // users they belong to.
        for (const QString &id : client.sessionIds)
            m_sessions[id].status = QStringLiteral("ended");
        client.sessionIds.clear();
        client.lastActiveSessionId.reset();
        return envelope(clientJson(client), &client);
    }
    if (is({"me"})) {
        Client &client = requireClient(request);
        Session &session = currentSession(client, request);
        UserDirectory::User *user = m_users.byId(session.userId);
        if (!user)
            throw notFound(QStringLiteral("User"));
        if (method == Method::Get)
            return envelope(userJson(*user), &client);
        if (method == Method::Patch) {
            const QList<QueryItem> form = formOf(request);
            // An absent field leaves the name unchanged, while an empty one clears it. That is why
            // these use QueryString::value and not field, which would merge the two cases.
            if (const auto first = QueryString::value(form, QStringLiteral("first_name")))
                user->firstName = first->isEmpty() ? std::nullopt : std::optional<QString>(*first);
            if (const auto last = QueryString::value(form, QStringLiteral("last_name")))
                user->lastName = last->isEmpty() ? std::nullopt : std::optional<QString>(*last);
            return envelope(userJson(*user), &client);
        }
        if (method == Method::Delete) {
            // The id is copied before the removal because user points into the directory, and the
            // steps below still need it.
            const QString userId = user->id;
            m_users.remove(userId);
            // Sessions of this user on every client are marked, not only those of the caller. The
            // records must stay in m_sessions, since the next loop reads the user id from them.
            for (Session &other : m_sessions) {
                if (other.userId == userId)
                    other.status = QStringLiteral("removed");
            }
            for (Client &other : m_clients) {
                other.sessionIds.removeIf([&](const QString &id) { return m_sessions.value(id).userId == userId; });
                if (other.lastActiveSessionId && m_sessions.value(*other.lastActiveSessionId).userId == userId)
                    other.lastActiveSessionId.reset();
            }
            // Called once the account and its sessions are gone, so a callback that looks the user
            // up finds nothing. The callback is optional.
            if (onUserDeleted)
                onUserDeleted(userId);
            return envelope(QJsonObject{{"object", "user"}, {"id", userId}, {"deleted", true}}, &client);
        }
    }
    // Also reached by me with a method other than GET, PATCH or DELETE, though only after its
    // client, session and user checks have passed.
    throw notFound(QStringLiteral("Resource"));
}

// A password sign-in finishes within this call and returns a session id. A Google or Apple one
// only returns the page to open and waits in needs_first_factor until providerPage is submitted.
QHttpServerResponse FrontendApi::signInCreate(const QHttpServerRequest &request)
{
    const QList<QueryItem> form = formOf(request);
    const auto strategy = field(form, QStringLiteral("strategy"));
    if (!strategy)
        throw missingParameter(QStringLiteral("strategy"));
    // With create set, clientFor either returns a client or throws, so the pointer is never null
    // here. This is the one route where a caller without a token gets a client.
    Client &client = *clientFor(request, true);
    SignIn signIn{newId("sia"), client.id, QStringLiteral("needs_identifier"), std::nullopt, std::nullopt, std::nullopt,
                  std::nullopt, QString()};

    if (*strategy == QLatin1String("password")) {
        const auto identifier = field(form, QStringLiteral("identifier"));
        const auto password = QueryString::value(form, QStringLiteral("password"));
        if (!identifier)
            throw missingParameter(QStringLiteral("identifier"));
        if (!password || password->isEmpty())
            throw missingParameter(QStringLiteral("password"));
        UserDirectory::User *user = m_users.find(*identifier);
        if (!user)
            throw clerkError(422, QStringLiteral("form_identifier_not_found"), QStringLiteral("Couldn't find your account."));
        // Locked for a quarter of an hour after ten wrong passwords, the right one included.
        const QList<qint64> &wrong = m_wrongPasswordsByUser.value(user->id);
        // Looks at the tenth newest failure. After failures at seconds 0 to 9, the lock holds
        // until second 900, when 0 > 0 is false. One more failure then makes second 1 the tenth
        // newest, which locks again until 901. The test comes before the password is compared, so
        // tries during the lock are not counted.
        if (wrong.size() >= maximumWrongPasswords && wrong.at(wrong.size() - maximumWrongPasswords) > now() - passwordLockSeconds)
            throw clerkError(429, QStringLiteral("too_many_requests"), QStringLiteral("Too many requests. Please try again in a bit."));
        // An account without a password gets the same answer as a wrong password, and the try
        // counts towards the lock.
        if (!user->password || !UserDirectory::passwordMatches(*user->password, *password)) {
            limitRate(m_wrongPasswordsByUser, user->id, maximumWrongPasswords, passwordLockSeconds);
            throw clerkError(422, QStringLiteral("form_password_incorrect"), QStringLiteral("Password is incorrect."),
                             QStringLiteral("Password is incorrect. Try again, or use another method."));
        }
        signIn.identifier = identifier;
        signIn.status = QStringLiteral("complete");
        signIn.createdSessionId = createSession(client, user->id);
    } else if (*strategy == QLatin1String("oauth_google") || *strategy == QLatin1String("oauth_apple")) {
        const auto redirect = field(form, QStringLiteral("redirect_url"));
        if (!redirect)
            throw missingParameter(QStringLiteral("redirect_url"));
        if (!isAppCallback(QUrl(*redirect, QUrl::StrictMode)))
            throw clerkError(422, QStringLiteral("form_param_format_invalid"), QStringLiteral("redirect_url is not allowed"));
        // Cuts off "oauth_", six characters long: oauth_google becomes google, which providerPage
        // accepts as its provider.
        const QString provider = strategy->mid(6);
        const QString attempt = randomText(24);
        // The page is opened in a browser that does not carry the client's token, so this random
        // key is what leads providerPage back to the sign-in.
        m_signInByAttempt.insert(attempt, signIn.id);
        QUrl page = m_providerOrigin;
        page.setPath(QStringLiteral("/oauth/%1/authorize").arg(provider));
        page.setQuery(QStringLiteral("attempt=") + attempt);
        signIn.status = QStringLiteral("needs_first_factor");
        signIn.redirectUrl = *redirect;
        signIn.firstFactor = Verification{QStringLiteral("unverified"), *strategy, page.toString(QUrl::FullyEncoded), {}, 0, 0};
    } else {
        throw clerkError(422, QStringLiteral("strategy_for_user_invalid"), QStringLiteral("This strategy is not enabled"));
    }
    // The client points to its newest sign-in only. Earlier ones stay in m_signIns and can still
    // be read by id.
    client.signInId = signIn.id;
    m_signIns.insert(signIn.id, signIn);
    return envelope(signInJson(signIn), &client);
}

// GET shows the form and changes nothing; POST settles the sign-in and sends the browser back to
// the app. The form carries the attempt key in a hidden field, so both read it under the same
// name.
QHttpServerResponse FrontendApi::providerPage(const QString &provider, const QHttpServerRequest &request)
{
    const auto html = [](int status, const QString &body) {
        return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), body.toUtf8(),
                                   static_cast<QHttpServerResponse::StatusCode>(status));
    };
    if (provider != QLatin1String("google") && provider != QLatin1String("apple"))
        return html(404, QStringLiteral("<p>Unknown provider</p>"));
    const QList<QueryItem> items = request.method() == Method::Post
        ? formOf(request) : QueryString::decode(request.url().query(QUrl::FullyEncoded).toUtf8());
    const QString attempt = QueryString::value(items, QStringLiteral("attempt")).value_or(QString());
    const auto signInId = m_signInByAttempt.constFind(attempt);
    if (attempt.isEmpty() || signInId == m_signInByAttempt.cend())
        return html(400, QStringLiteral("<p>This sign-in page has expired. Start again in Tunora.</p>"));

    const QString title = provider == QLatin1String("google") ? QStringLiteral("Google") : QStringLiteral("Apple");
    if (request.method() != Method::Post) {
        // Both texts go into one arg call, which fills the places in a single pass. Chained calls
        // could replace a "%1" that came in with the first value.
        return html(200, QStringLiteral(
            "<!doctype html><title>%1 sign-in (local)</title><h1>Sign in with %1</h1>"
            "<form method=post><input type=hidden name=attempt value=\"%2\">"
            "<p><label>E-mail address <input name=email_address type=email required></label>"
            "<p><label>First name <input name=first_name></label><p><label>Last name <input name=last_name></label>"
            "<p><label><input type=checkbox name=email_verified value=true checked> E-mail verified</label>"
            "<p><button>Continue</button></form>").arg(title, htmlEscaped(attempt)));
    }
    const auto email = field(items, QStringLiteral("email_address"));
    if (!email)
        return html(400, QStringLiteral("<p>An e-mail address is needed.</p>"));
    // The sign-in is looked up before the key is removed, because signInId is an iterator into
    // that same map. Removal makes the key work once; a second submission gets the expired page.
    SignIn &signIn = m_signIns[*signInId];
    m_signInByAttempt.remove(attempt);
    signIn.identity = Identity{provider, *email, field(items, QStringLiteral("first_name")), field(items, QStringLiteral("last_name")),
                               QueryString::value(items, QStringLiteral("email_verified")) == QStringLiteral("true")};
    // A known address completes the sign-in with a session. An unknown one marks it transferable,
    // the state signUpCreate asks for, and the identity stored above supplies the new account's
    // details.
    if (UserDirectory::User *user = m_users.byEmail(*email)) {
        signIn.firstFactor->status = QStringLiteral("verified");
        signIn.status = QStringLiteral("complete");
        signIn.identifier = *email;
        signIn.createdSessionId = createSession(m_clients[signIn.clientId], user->id);
    } else {
        signIn.firstFactor->status = QStringLiteral("transferable");
    }
    QUrl callback(signIn.redirectUrl);
    // Starts from the query already in the app's URL, so its own items are kept and the nonce is
    // added after them. The outcome is not in the redirect; it is read from the sign-in or the
    // client.
    QUrlQuery query(callback);
    query.addQueryItem(QStringLiteral("rotating_token_nonce"), randomText(16));
    callback.setQuery(query);
    QHttpServerResponse answer(QHttpServerResponse::StatusCode::Found);
    answer.addHeader(QByteArrayLiteral("Location"), callback.toString(QUrl::FullyEncoded).toUtf8());
    return answer;
}

// Stands in for a human check: GET shows a button, and POST marks the check verified and may
// complete the sign-up. The key is kept, so a repeated POST redirects again; a session already
// created is not created twice.
QHttpServerResponse FrontendApi::verificationPage(const QHttpServerRequest &request)
{
    const auto html = [](int status, const QString &body) {
        return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), body.toUtf8(),
                                   static_cast<QHttpServerResponse::StatusCode>(status));
    };
    const QList<QueryItem> items = request.method() == Method::Post
        ? formOf(request) : QueryString::decode(request.url().query(QUrl::FullyEncoded).toUtf8());
    const QString key = QueryString::value(items, QStringLiteral("attempt")).value_or(QString());
    const QString redirect = QueryString::value(items, QStringLiteral("redirect_url")).value_or(QString());
    const auto signUpId = m_signUpByCheck.constFind(key);
    // The contains test matters because operator[] below would otherwise insert an empty sign-up
    // for an unknown id.
    if (key.isEmpty() || signUpId == m_signUpByCheck.cend() || !m_signUps.contains(*signUpId))
        return html(400, QStringLiteral("<p>This check has expired. Start again in Tunora.</p>"));
    // Only the app's own callback: the page never sends a browser anywhere else.
    if (!isAppCallback(QUrl(redirect, QUrl::StrictMode)))
        return html(400, QStringLiteral("<p>This check does not know where to go back to.</p>"));
    if (request.method() != Method::Post) {
        return html(200, QStringLiteral(
            "<!doctype html><title>Verification (local)</title><h1>Are you human?</h1>"
            "<form method=post><input type=hidden name=attempt value=\"%1\"><input type=hidden name=redirect_url value=\"%2\">"
            "<p><button>I am human</button></form>").arg(htmlEscaped(key), htmlEscaped(redirect)));
    }
    SignUp &signUp = m_signUps[*signUpId];
    if (signUp.check)
        signUp.check->status = QStringLiteral("verified");
    completeSignUpIfReady(signUp);
    QHttpServerResponse answer(QHttpServerResponse::StatusCode::Found);
    answer.addHeader(QByteArrayLiteral("Location"), QUrl(redirect).toString(QUrl::FullyEncoded).toUtf8());
    return answer;
}

// Makes a sign-up from the client's latest sign-in, and only from one that providerPage has left
// transferable. A call without transfer=true is refused.
QHttpServerResponse FrontendApi::signUpCreate(const QHttpServerRequest &request)
{
    const QList<QueryItem> form = formOf(request);
    Client &client = requireClient(request);
    if (QueryString::value(form, QStringLiteral("transfer")) != QStringLiteral("true"))
        throw clerkError(422, QStringLiteral("sign_up_mode_restricted"), QStringLiteral("Sign-up works only through Google or Apple here"));
    const auto signIn = client.signInId ? m_signIns.constFind(*client.signInId) : m_signIns.cend();
    if (signIn == m_signIns.cend() || !signIn->identity || !signIn->firstFactor
        || signIn->firstFactor->status != QLatin1String("transferable"))
        throw clerkError(400, QStringLiteral("transfer_invalid"), QStringLiteral("There is nothing to transfer"));
    const Identity identity = *signIn->identity;
    SignUp signUp;
    signUp.id = newId("sua");
    signUp.clientId = client.id;
    signUp.provider = identity.provider;
    signUp.emailAddress = identity.emailAddress;
    signUp.firstName = identity.firstName;
    signUp.lastName = identity.lastName;
    // A provider-confirmed address is verified from the start, with a strategy such as
    // from_oauth_google. Otherwise the sign-up has to go through prepare_verification and
    // attempt_verification.
    signUp.emailVerification.strategy = identity.emailVerified ? QStringLiteral("from_oauth_") + identity.provider
                                                                : QStringLiteral("email_code");
    if (identity.emailVerified)
        signUp.emailVerification.status = QStringLiteral("verified");
    if (identity.emailAddress.section(u'@', 0, 0).endsWith(QLatin1String("+check"))) {
        const QString key = randomText(24);
        QUrl page = m_providerOrigin;
        page.setPath(QStringLiteral("/verify/check"));
        page.setQuery(QStringLiteral("attempt=") + key);
        signUp.check = Verification{QStringLiteral("unverified"), QStringLiteral("captcha"), page.toString(QUrl::FullyEncoded), {}, 0, 0};
        m_signUpByCheck.insert(key, signUp.id);
    }
    // Uses the sign-in up: a second transfer finds transferred where it needs transferable, and
    // gets a 400.
    m_signIns[*client.signInId].firstFactor->status = QStringLiteral("transferred");
    client.signUpId = signUp.id;
    // Runs before the insert, so that the stored copy already holds the session id when nothing
    // was left to do.
    completeSignUpIfReady(signUp);
    m_signUps.insert(signUp.id, signUp);
    return envelope(signUpJson(signUp), &client);
}

// Called after each step that can fulfil the last condition: creation, a field update, a verified
// code or a passed check. Whichever comes last creates the account. An earlier return leaves the
// sign-up as it was, to be tried again.
void FrontendApi::completeSignUpIfReady(SignUp &signUp)
{
    // The test of createdSessionId keeps a finished sign-up from adding a second account. The test
    // of missingFields must stay ahead of the lookup below, which reads emailAddress without
    // checking it.
    if (signUp.createdSessionId || !missingFields(signUp).isEmpty()
        || signUp.emailVerification.status != QLatin1String("verified")
        || (signUp.check && signUp.check->status != QLatin1String("verified")))
        return;
    // The address may have gained an account since the sign-up began. No second one is made, and
    // the sign-up gets no session.
    if (m_users.byEmail(*signUp.emailAddress))
        return;
    UserDirectory::User &user = m_users.add({newId("user"), *signUp.emailAddress, signUp.username, signUp.firstName,
                                             signUp.lastName, std::nullopt, signUp.password});
    signUp.createdSessionId = createSession(m_clients[signUp.clientId], user.id);
}

// Handles the field update (empty action), the sending of a code and the checking of one. Each
// successful branch falls through to completeSignUpIfReady, so the answer can already show the
// sign-up complete; errors throw before that.
QHttpServerResponse FrontendApi::signUpAction(const QString &signUpId, const QString &action, const QHttpServerRequest &request)
{
    Client &client = requireClient(request);
    auto found = m_signUps.find(signUpId);
    if (found == m_signUps.end() || found->clientId != client.id)
        throw notFound(QStringLiteral("Sign up"));
    SignUp &signUp = *found;
    const QList<QueryItem> form = formOf(request);

    if (action.isEmpty()) {
        // Empty names are ignored here, so an update can set or replace a value but not clear it.
        if (const auto username = field(form, QStringLiteral("username"))) {
            if (m_users.usernameTaken(*username))
                throw clerkError(422, QStringLiteral("form_identifier_exists"), QStringLiteral("That username is taken. Please try another."));
            signUp.username = username;
        }
        if (const auto first = field(form, QStringLiteral("first_name")))
            signUp.firstName = first;
        if (const auto last = field(form, QStringLiteral("last_name")))
            signUp.lastName = last;
        if (const auto password = QueryString::value(form, QStringLiteral("password")); password && !password->isEmpty()) {
            if (password->size() < 8)
                throw clerkError(422, QStringLiteral("form_password_length_too_short"), QStringLiteral("Passwords must be 8 characters or more."));
            // Only the hash is kept in the sign-up, and completeSignUpIfReady passes it to the new
            // account as it is.
            signUp.password = UserDirectory::hashPassword(*password);
        }
        // Acceptance can be given but not taken back: any other value leaves the flag as it was.
        if (QueryString::value(form, QStringLiteral("legal_accepted")) == QStringLiteral("true"))
            signUp.legalAccepted = true;
    } else if (action == QLatin1String("prepare_verification")) {
        if (QueryString::value(form, QStringLiteral("strategy")) != QStringLiteral("email_code"))
            throw clerkError(422, QStringLiteral("verification_strategy_invalid"), QStringLiteral("Only e-mail codes are enabled"));
        if (!signUp.emailAddress)
            throw missingParameter(QStringLiteral("email_address"));
        // Each new code brings five more tries at guessing one: new codes are rationed.
        limitRate(m_codesBySignUp, signUp.id, maximumCodesPerSignUp, codeWindowSeconds);
        limitRate(m_codesByAddress, signUp.emailAddress->toLower(), maximumCodesPerAddress, codeWindowSeconds);
        Verification &verification = signUp.emailVerification;
        // Replaces the whole verification, so the old code stops working and the failed tries
        // start again at 0. The number runs from 0 to 999999 and is padded to six digits: 42
        // becomes 000042.
        verification = Verification{QStringLiteral("unverified"), QStringLiteral("email_code"), std::nullopt,
                                    QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1'000'000), 6, 10, QLatin1Char('0')),
                                    now() + m_settings.codeLifetime.count(), 0};
        // The outbox: the one place a code is written, for the person (or test) signing up.
        std::printf("e-mail code for %s: %s\n", qPrintable(*signUp.emailAddress), qPrintable(verification.code));
        // Flushed at once, since output to a pipe or a file is normally buffered and a reader
        // waiting for the code would not see it.
        std::fflush(stdout);
    } else if (action == QLatin1String("attempt_verification")) {
        Verification &verification = signUp.emailVerification;
        const QString code = QueryString::value(form, QStringLiteral("code")).value_or(QString());
        if (code.isEmpty())
            throw missingParameter(QStringLiteral("code"));
        // An empty code means none is open: it was never sent, has already been used, or was
        // cleared by the fifth wrong try. Without this test, an expiry of 0 would be reported as
        // an expired code.
        if (verification.code.isEmpty() || verification.status == QLatin1String("failed"))
            throw clerkError(429, QStringLiteral("too_many_requests"), QStringLiteral("Too many failed attempts. Request a new code."));
        if (verification.expiresAt <= now()) {
            verification.status = QStringLiteral("expired");
            throw clerkError(422, QStringLiteral("verification_expired"), QStringLiteral("This code has expired. Request a new one."));
        }
        // Different lengths start at 1, so a correct beginning such as 1234 for 123456 still
        // fails. The loop gathers the differences and does not stop at the first, so its length
        // does not depend on where the codes differ.
        unsigned short difference = code.size() == verification.code.size() ? 0 : 1;
        for (qsizetype i = 0; i < qMin(code.size(), verification.code.size()); ++i)
            difference |= code.at(i).unicode() ^ verification.code.at(i).unicode();
        if (difference != 0) {
            // Tries one to five all answer "Incorrect code", but the fifth also clears the code.
            // From the sixth on, the 429 above applies until prepare_verification makes a new one.
            if (++verification.failedAttempts >= 5) {
                verification.status = QStringLiteral("failed");
                verification.code.clear();
            }
            throw clerkError(422, QStringLiteral("form_code_incorrect"), QStringLiteral("Incorrect code"));
        }
        verification.status = QStringLiteral("verified");
        // Cleared so that the code works once.
        verification.code.clear();
    } else {
        throw notFound(QStringLiteral("Resource"));
    }
    completeSignUpIfReady(signUp);
    return envelope(signUpJson(signUp), &client);
}

} // namespace tunora::devserver
