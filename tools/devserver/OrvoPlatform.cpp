#include "OrvoPlatform.h"

#include "CatalogueSchema.h"
#include "QueryString.h"
#include "RequestLimits.h"
#include "RestQuery.h"
#include "RestQueryRunner.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace tunora::devserver {

namespace {

using Method = QHttpServerRequest::Method;
using StatusCode = QHttpServerResponse::StatusCode;

constexpr qint64 refreshTokenLifetime = 30 * 24 * 60 * 60;
// Qt sends a POST again, once, when a kept-alive connection closed under it: the same rotated
// token within this window gets the same answer instead of ending the session.
constexpr qint64 rotationGraceSeconds = 10;
constexpr qsizetype maximumNoteLength = 4000;
constexpr qint64 maximumNoteRows = 1000;
constexpr qsizetype maximumEchoBytes = 64 * 1024;

QHttpServerResponse json(int status, const QJsonValue &value)
{
    const QByteArray body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return QHttpServerResponse(QByteArrayLiteral("application/json; charset=utf-8"), body, static_cast<StatusCode>(status));
}

ApiError authError(int status, const QString &message)
{
    return ApiError(status, QJsonObject{{"message", message}});
}

QByteArray bearer(const QHttpServerRequest &request)
{
    const QByteArray authorization = request.value(QByteArrayLiteral("Authorization")).trimmed();
    return authorization.startsWith("Bearer ") ? authorization.mid(7).trimmed() : QByteArray();
}

void requireJson(const QHttpServerRequest &request)
{
    const QByteArray type = request.value(QByteArrayLiteral("Content-Type")).split(';').first().trimmed().toLower();
    if (type != "application/json")
        throw authError(415, QStringLiteral("Content-Type must be application/json"));
}

QJsonObject jsonObjectBody(const QHttpServerRequest &request)
{
    requireJson(request);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw authError(400, QStringLiteral("The body is not a JSON object"));
    return document.object();
}

QString requiredText(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString() || value.toString().isEmpty())
        throw authError(400, QStringLiteral("Missing field: %1").arg(QLatin1String(key)));
    return value.toString();
}

const TableInfo &notesTable()
{
    static const TableInfo table{QStringLiteral("notes"),
                                 {{QStringLiteral("id"), ColumnType::Text},
                                  {QStringLiteral("user_id"), ColumnType::Text},
                                  {QStringLiteral("body"), ColumnType::Text},
                                  {QStringLiteral("created_at"), ColumnType::Text}},
                                 {},
                                 {}};
    return table;
}

Condition ownRows(const QString &userId)
{
    Condition condition;
    condition.filter = Filter{QStringLiteral("user_id"), false, QStringLiteral("eq"), userId, {}};
    return condition;
}

QString noteBody(const QJsonObject &row)
{
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it.key() != QLatin1String("body"))
            throw ApiError::dataApi(400, "PGRST204",
                                    QStringLiteral("Could not find the '%1' column of 'notes' in the schema cache").arg(it.key()));
    }
    const QJsonValue body = row.value(QLatin1String("body"));
    if (!body.isString())
        throw ApiError::dataApi(400, "23502", QStringLiteral("null value in column \"body\" violates not-null constraint"));
    if (body.toString().size() > maximumNoteLength)
        throw ApiError::dataApi(400, "22001", QStringLiteral("value too long for the column \"body\""));
    return body.toString();
}

QSqlQuery run(const QString &connection, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(connection));
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw ApiError::dataApi(500, "XX000", QStringLiteral("the notes could not be written"));
    return query;
}

} // namespace

OrvoPlatform::OrvoPlatform(Settings settings, UserDirectory users)
    : m_settings(settings), m_users(std::move(users)),
      m_connection(QStringLiteral("orvo-notes-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_signingKey.resize(32);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_signingKey.data()), m_signingKey.size() / 4);
    m_tokens = std::make_unique<SessionTokens>(m_settings.tokenLifetime, [this] { return now(); });
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    database.setDatabaseName(QStringLiteral(":memory:"));
    if (!database.open())
        throw std::runtime_error("Cannot open the notes database");
    QSqlQuery(database).exec(QStringLiteral(
        "CREATE TABLE notes (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, body TEXT NOT NULL, created_at TEXT NOT NULL)"));
    m_realtime = std::make_unique<OrvoRealtimeRoute>(m_offset);
}

OrvoPlatform::~OrvoPlatform()
{
    m_handOversHeld = false;
    m_heldHandOvers.clear();
    // Those still on this thread go here, before they move.
    m_handOverContext.reset();
    for (auto it = m_waitingHandOver.cbegin(); it != m_waitingHandOver.cend(); ++it) {
        it.key()->abort();
        delete it.key();
    }
    m_waitingHandOver.clear();
    // The route ends the sockets it holds on its own thread, then the thread.
    m_realtime.reset();
    QSqlDatabase::database(m_connection).close();
    QSqlDatabase::removeDatabase(m_connection);
}

qint64 OrvoPlatform::now() const
{
    return QDateTime::currentSecsSinceEpoch() + m_offset;
}

void OrvoPlatform::addRoutes(QHttpServer &server)
{
    const auto handler = [this](const QString &path) {
        return [this, path](const QHttpServerRequest &request) { return route(path, request); };
    };
    server.route("/orvo/auth/<arg>", Method::AnyKnown, [this](const QString &a, const QHttpServerRequest &request) {
        return route(QStringLiteral("auth/") + a, request);
    });
    server.route("/orvo/auth/<arg>/<arg>", Method::AnyKnown,
                 [this](const QString &a, const QString &b, const QHttpServerRequest &request) {
        return route(QStringLiteral("auth/%1/%2").arg(a, b), request);
    });
    server.route("/orvo/data/rest/v1/<arg>", Method::AnyKnown, [this](const QString &table, const QHttpServerRequest &request) {
        return route(QStringLiteral("data/") + table, request);
    });
    server.route("/orvo/storage/<arg>", Method::AnyKnown, [this](const QString &a, const QHttpServerRequest &request) {
        return route(QStringLiteral("storage/") + a, request);
    });
    server.route("/orvo/storage/<arg>/<arg>", Method::AnyKnown,
                 [this](const QString &a, const QString &b, const QHttpServerRequest &request) {
        return route(QStringLiteral("storage/%1/%2").arg(a, b), request);
    });
    server.route("/orvo/storage/<arg>/<arg>/<arg>", Method::AnyKnown,
                 [this](const QString &a, const QString &b, const QString &c, const QHttpServerRequest &request) {
        return route(QStringLiteral("storage/%1/%2/%3").arg(a, b, c), request);
    });
    server.route("/orvo/v1/whoami", Method::AnyKnown, handler(QStringLiteral("v1/whoami")));
    acceptSockets(server);
    server.route("/orvo/v1/echo", Method::AnyKnown, handler(QStringLiteral("v1/echo")));
}

QHttpServerResponse OrvoPlatform::route(const QString &path, const QHttpServerRequest &request)
{
    try {
        if (m_settings.paused)
            return json(423, QJsonObject{{"paused", true}, {"retryable", false}, {"message", "project paused"}});
        if (path.startsWith(QLatin1String("storage/signed/")))
            return signedTransfer(path.mid(15), request);
        if (request.body().size() > maximumBodyBytes)
            throw authError(413, QStringLiteral("Payload too large"));
        if (path.startsWith(QLatin1String("storage/")))
            return storage(path.mid(8), request);
        if (path.startsWith(QLatin1String("auth/")))
            return auth(path.mid(5), request);
        if (path == QLatin1String("data/notes"))
            return notes(request);
        if (path.startsWith(QLatin1String("data/")))
            throw ApiError::dataApi(404, "PGRST205",
                                    QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(path.mid(5)));
        if (path == QLatin1String("v1/whoami") && request.method() == Method::Get) {
            const QString userId = requireUser(request);
            const UserDirectory::User *user = m_users.byId(userId);
            return json(200, QJsonObject{{"id", userId}, {"email", user ? user->emailAddress : QString()}});
        }
        if (path == QLatin1String("v1/echo") && request.method() == Method::Post) {
            requireJson(request);
            if (request.body().size() > maximumEchoBytes)
                throw authError(413, QStringLiteral("Payload too large"));
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
            if (error.error != QJsonParseError::NoError)
                throw authError(400, QStringLiteral("The body is not JSON"));
            return QHttpServerResponse(QByteArrayLiteral("application/json"), document.toJson(QJsonDocument::Compact));
        }
        throw authError(404, QStringLiteral("Not found"));
    } catch (const ApiError &error) {
        QHttpServerResponse response = json(error.status(), error.body());
        if (error.status() == 401)
            response.addHeader(QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer"));
        return response;
    }
}

QJsonObject OrvoPlatform::issue(const UserDirectory::User &user, const QString &sessionId)
{
    QByteArray refresh(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(refresh.data()), refresh.size() / 4);
    const QString refreshToken = QString::fromLatin1(refresh.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    m_refreshTokens.insert(refreshToken, RefreshToken{sessionId, now(), std::nullopt, 0});
    const qint64 expiresAt = now() + m_settings.tokenLifetime.count();
    return QJsonObject{
        {"access_token", QString::fromLatin1(m_tokens->issue(user.id, sessionId))},
        {"token_type", "bearer"},
        {"expires_in", double(m_settings.tokenLifetime.count())},
        {"refresh_token", refreshToken},
        {"user", QJsonObject{{"id", user.id}, {"email", user.emailAddress}, {"email_verified", true}}},
        {"session", QJsonObject{{"id", sessionId},
                                {"expires_at", QDateTime::fromSecsSinceEpoch(expiresAt, Qt::UTC).toString(Qt::ISODate)}}}};
}

QString OrvoPlatform::requireUser(const QHttpServerRequest &request, QString *sessionId)
{
    const auto claims = m_tokens->verify(bearer(request));
    if (!claims || !m_sessions.value(claims->sessionId).active || !m_users.byId(claims->userId))
        throw authError(401, QStringLiteral("Invalid or expired token"));
    if (sessionId)
        *sessionId = claims->sessionId;
    return claims->userId;
}

void OrvoPlatform::endSessionsOf(const QString &userId)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        if (it->userId == userId && it->active) {
            it->active = false;
            it->endedWith = QStringLiteral("account deleted");
        }
    }
}

QHttpServerResponse OrvoPlatform::auth(const QString &path, const QHttpServerRequest &request)
{
    const bool post = request.method() == Method::Post;
    if (post && (path == QLatin1String("sign-up/email") || path == QLatin1String("sign-in/email"))) {
        const QJsonObject body = jsonObjectBody(request);
        const QString email = requiredText(body, "email").trimmed();
        const QString password = requiredText(body, "password");
        if (!email.contains(QLatin1Char('@')) || email.size() > 254)
            throw authError(400, QStringLiteral("Invalid email address"));
        if (password.size() < 8 || password.size() > 128)
            throw authError(400, QStringLiteral("The password must have 8 to 128 characters"));
        const UserDirectory::User *user = nullptr;
        if (path == QLatin1String("sign-up/email")) {
            if (m_users.byEmail(email))
                throw authError(409, QStringLiteral("An account with this email already exists"));
            UserDirectory::User added;
            added.id = QStringLiteral("user_") + QUuid::createUuid().toString(QUuid::Id128);
            added.emailAddress = email;
            added.password = UserDirectory::hashPassword(password);
            user = &m_users.add(std::move(added));
        } else {
            user = m_users.byEmail(email);
            // One answer for an unknown address and a wrong password.
            if (!user || !user->password || !UserDirectory::passwordMatches(*user->password, password))
                throw authError(401, QStringLiteral("Invalid email or password"));
        }
        const QString sessionId = QStringLiteral("sess_") + QUuid::createUuid().toString(QUuid::Id128);
        m_sessions.insert(sessionId, Session{user->id, true});
        return json(200, issue(*user, sessionId));
    }
    if (post && path == QLatin1String("refresh")) {
        const QJsonObject body = jsonObjectBody(request);
        const QString token = requiredText(body, "refreshToken");
        const auto found = m_refreshTokens.find(token);
        if (found == m_refreshTokens.end())
            throw authError(401, QStringLiteral("Invalid refresh token"));
        Session &session = m_sessions[found->sessionId];
        if (!session.active || now() - found->issuedAt > refreshTokenLifetime || !m_users.byId(session.userId))
            throw authError(401, QStringLiteral("Invalid refresh token"));
        if (found->rotatedAnswer) {
            if (now() - found->rotatedAt <= rotationGraceSeconds)
                return QHttpServerResponse(QByteArrayLiteral("application/json"), *found->rotatedAnswer);
            // A rotated token used again later: someone else holds it, so the session ends.
            session.active = false;
            session.endedWith = QStringLiteral("session ended");
            const QString ended = found->sessionId;
            m_realtime->endSession(ended, QStringLiteral("session ended"));
            throw authError(401, QStringLiteral("Invalid refresh token"));
        }
        const QString sessionId = found->sessionId;
        const QByteArray answer = QJsonDocument(issue(*m_users.byId(session.userId), sessionId)).toJson(QJsonDocument::Compact);
        RefreshToken &used = m_refreshTokens[token];
        used.rotatedAnswer = answer;
        used.rotatedAt = now();
        return QHttpServerResponse(QByteArrayLiteral("application/json"), answer);
    }
    if (request.method() == Method::Get && path == QLatin1String("session")) {
        QString sessionId;
        const QString userId = requireUser(request, &sessionId);
        const UserDirectory::User *user = m_users.byId(userId);
        return json(200, QJsonObject{{"session", QJsonObject{{"id", sessionId}}},
                                     {"user", QJsonObject{{"id", userId}, {"email", user->emailAddress}}}});
    }
    if (post && path == QLatin1String("sign-out")) {
        QString sessionId;
        requireUser(request, &sessionId);
        m_sessions[sessionId].active = false;
        m_sessions[sessionId].endedWith = QStringLiteral("signed out");
        m_realtime->endSession(sessionId, QStringLiteral("signed out"));
        return json(200, QJsonObject());
    }
    if (post && path == QLatin1String("delete-account")) {
        const QString userId = requireUser(request);
        const QJsonObject body = jsonObjectBody(request);
        UserDirectory::User *user = m_users.byId(userId);
        if (user->password) {
            const QJsonValue password = body.value(QLatin1String("password"));
            if (!password.isString() || !UserDirectory::passwordMatches(*user->password, password.toString()))
                throw authError(403, QStringLiteral("The password is wrong"));
        }
        endSessionsOf(userId);
        run(m_connection, QStringLiteral("DELETE FROM notes WHERE user_id = ?"), {userId});
        m_objects.removeIf([&](const auto &entry) { return entry.value().userId == userId; });
        m_users.remove(userId);
        m_realtime->endUser(userId, QStringLiteral("account deleted"));
        return json(200, QJsonObject());
    }
    throw authError(404, QStringLiteral("Not found"));
}

QHttpServerResponse OrvoPlatform::notes(const QHttpServerRequest &request)
{
    const QString userId = requireUser(request);
    // The data API learns of a new token's signing key a little late.
    const QByteArray token = bearer(request);
    int &seen = m_dataRequestsByToken[token];
    if (seen < m_settings.jwkLag) {
        ++seen;
        throw ApiError(400, QJsonObject{{"message", "jwk not found"}});
    }
    const TableInfo &table = notesTable();
    const QList<QueryItem> items = QueryString::decode(request.url().query(QUrl::FullyEncoded).toUtf8());
    RestQuery query = RestQuery::parse(items);
    if (query.limit && *query.limit > maximumNoteRows)
        throw ApiError::dataApi(400, "PGRST103", QStringLiteral("limit must be at most %1").arg(maximumNoteRows));
    const bool representation = request.value(QByteArrayLiteral("Prefer")).contains("return=representation");
    const auto rowsWithIds = [&](const QStringList &ids) {
        RestQuery chosen;
        chosen.select = query.select;
        Condition inIds;
        inIds.filter = Filter{QStringLiteral("id"), false, QStringLiteral("in"), {}, ids};
        chosen.conditions = {ownRows(userId), inIds};
        return RestQueryRunner(QSqlDatabase::database(m_connection)).run(table, chosen);
    };
    const auto matchingIds = [&] {
        QList<Condition> conditions = query.conditions;
        conditions.prepend(ownRows(userId));
        const auto [where, values] = RestQueryRunner::whereSql(table, conditions);
        QSqlQuery selected = run(m_connection, QStringLiteral("SELECT id FROM notes WHERE ") + where, values);
        QStringList ids;
        while (selected.next())
            ids.append(selected.value(0).toString());
        return ids;
    };

    switch (request.method()) {
    case Method::Get: {
        query.conditions.prepend(ownRows(userId));
        return json(200, RestQueryRunner(QSqlDatabase::database(m_connection)).run(table, query));
    }
    case Method::Post: {
        requireJson(request);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
        if (error.error != QJsonParseError::NoError || (!document.isObject() && !document.isArray()))
            throw ApiError::dataApi(400, "PGRST102", QStringLiteral("Empty or invalid json"));
        const QJsonArray rows = document.isArray() ? document.array() : QJsonArray{document.object()};
        QStringList ids;
        for (const QJsonValue &row : rows) {
            if (!row.isObject())
                throw ApiError::dataApi(400, "PGRST102", QStringLiteral("Empty or invalid json"));
            const QString body = noteBody(row.toObject());
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString createdAt = QDateTime::fromSecsSinceEpoch(now(), Qt::UTC).toString(Qt::ISODate);
            run(m_connection, QStringLiteral("INSERT INTO notes (id, user_id, body, created_at) VALUES (?, ?, ?, ?)"),
                {id, userId, body, createdAt});
            ids.append(id);
        }
        return representation ? json(201, rowsWithIds(ids)) : QHttpServerResponse(StatusCode::Created);
    }
    case Method::Patch: {
        if (query.conditions.isEmpty())
            throw ApiError::dataApi(400, "21000", QStringLiteral("UPDATE requires a WHERE clause"));
        requireJson(request);
        const QJsonDocument document = QJsonDocument::fromJson(request.body());
        if (!document.isObject())
            throw ApiError::dataApi(400, "PGRST102", QStringLiteral("Empty or invalid json"));
        const QString body = noteBody(document.object());
        const QStringList ids = matchingIds();
        for (const QString &id : ids)
            run(m_connection, QStringLiteral("UPDATE notes SET body = ? WHERE id = ? AND user_id = ?"), {body, id, userId});
        return representation ? json(200, rowsWithIds(ids)) : QHttpServerResponse(StatusCode::NoContent);
    }
    case Method::Delete: {
        if (query.conditions.isEmpty())
            throw ApiError::dataApi(400, "21000", QStringLiteral("DELETE requires a WHERE clause"));
        const QStringList ids = matchingIds();
        const QJsonArray removed = rowsWithIds(ids);
        for (const QString &id : ids)
            run(m_connection, QStringLiteral("DELETE FROM notes WHERE id = ? AND user_id = ?"), {id, userId});
        return representation ? json(200, removed) : QHttpServerResponse(StatusCode::NoContent);
    }
    default:
        throw ApiError::dataApi(405, "PGRST117", QStringLiteral("Unsupported HTTP method"));
    }
}

} // namespace tunora::devserver
