/*
 * Serves the app's back-end services locally: one HTTPS listener for the APIs and media, one plain
 * listener for the sign-in provider pages. start() reads the key files, registers routes, opens
 * both ports, then builds the stores, several of which need the origin that is known once a port
 * is open. On the HTTPS port refusalBeforeBody() judges a request by its head; most routes then
 * run inside answer(), which checks the method and turns exceptions into JSON errors. Handlers
 * reach the stores through the server object when a request comes in, so start() must have
 * finished before requests are served.
 */
#include "DevServer.h"

#include "ApiError.h"
#include "CandidateSearch.h"
#include "CatalogueDatabase.h"

#include <QDateTime>
#include "CatalogueSchema.h"
#include "MediaLibrary.h"
#include "PlayReports.h"
#include "QueryString.h"
#include "RequestGate.h"
#include "Recommender.h"
#include "RestQuery.h"
#include "RestQueryRunner.h"
#include "SearchWorker.h"
#include "StationDirectory.h"

#include <QUrlQuery>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>

#include <stdexcept>

// The threshold is warning, so the per-request info lines stay silent until a logging rule enables
// this category; the warning for an unexpected exception shows by default.
Q_LOGGING_CATEGORY(lcRequests, "tunora.devserver.requests", QtWarningMsg)

namespace tunora::devserver {

namespace {

using Method = QHttpServerRequest::Method;
using StatusCode = QHttpServerResponse::StatusCode;

// The status is cast unchecked, which lets ApiError carry plain numbers such as 405; callers must
// pass a valid HTTP status.
QHttpServerResponse jsonResponse(int status, const QJsonDocument &document)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json; charset=utf-8"),
                               document.toJson(QJsonDocument::Compact), static_cast<StatusCode>(status));
}

// HTTP requires a 401 to name the scheme the client should use, hence the extra header for that
// one status.
QHttpServerResponse errorResponse(const ApiError &error)
{
    QHttpServerResponse response = jsonResponse(error.status(), QJsonDocument(error.body()));
    if (error.status() == 401)
        response.addHeader(QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer"));
    return response;
}

// Builds the value of an Allow header in the table's order, not the caller's: Post | Get gives
// "GET, POST". A route that allows a method missing from this table would leave it out of the
// header.
QByteArray methodNames(QHttpServerRequest::Methods methods)
{
    QByteArrayList names;
    // The first pair is spelled out so that the type of the whole list can be deduced from it; the
    // others are converted to that type.
    for (const auto &[method, name] : {std::pair{Method::Get, "GET"}, {Method::Post, "POST"}, {Method::Patch, "PATCH"},
                                       {Method::Delete, "DELETE"}}) {
        if (methods.testFlag(method))
            names.append(name);
    }
    return names.join(", ");
}

// Runs one route: the method is checked, and every refusal becomes the service's error answer,
// so that no request can take the server down.
template<typename Handler>
QHttpServerResponse answer(const QHttpServerRequest &request, QHttpServerRequest::Methods allowed, Handler &&handler)
{
    // Routes are registered for any known method, so a wrong one arrives here and gets 405 with an
    // Allow header instead of falling through to the 404 handler. HEAD is refused too unless a
    // route lists it.
    if (!allowed.testFlag(request.method())) {
        QHttpServerResponse response = errorResponse(ApiError::service(405, QStringLiteral("Method not allowed")));
        response.addHeader(QByteArrayLiteral("Allow"), methodNames(allowed));
        return response;
    }
    try {
        // The handler runs inside the try, so the credential checks it makes can refuse by
        // throwing. What it throws must be an ApiError or derive from std::exception to become an
        // answer here.
        return handler();
    } catch (const ApiError &error) {
        return errorResponse(error);
    } catch (const std::exception &error) {
        // The exception's text goes to the log alone; the client gets a fixed message, so file
        // paths or database errors do not reach it.
        qCWarning(lcRequests) << "Request failed:" << request.url().path() << error.what();
        return errorResponse(ApiError::service(500, QStringLiteral("Internal error")));
    }
}

// The query is taken still percent-encoded, so that separators can be told from data: in q=a%26b
// the escaped ampersand belongs to the value, and decoding before splitting would cut it in two.
QList<QueryItem> queryItems(const QHttpServerRequest &request)
{
    return QueryString::decode(request.url().query(QUrl::FullyEncoded).toUtf8());
}

// Returns the text after "Bearer ", whose length is the 7 below, or an empty array when the header
// is missing or has another scheme. The scheme is matched by case. Trimming comes first, so a
// header of just "Bearer " loses its space, fails the prefix test and also gives an empty token.
QByteArray bearerToken(const QByteArray &authorizationHeader)
{
    const QByteArray authorization = authorizationHeader.trimmed();
    if (!authorization.startsWith("Bearer "))
        return {};
    return authorization.mid(7).trimmed();
}

// QSslKey has to be told the algorithm and is null when the PEM does not fit it, so elliptic curve
// is tried first and then RSA. Other kinds of key end in the exception, which start() passes on to
// its caller.
QSslKey readPrivateKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(path).toStdString());
    const QByteArray pem = file.readAll();
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem);
        if (!key.isNull())
            return key;
    }
    throw std::runtime_error(QStringLiteral("%1 holds no private key").arg(path).toStdString());
}

// Takes the first certificate in the file; a chain after it is not sent to clients.
QSslCertificate readCertificate(const QString &path)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        throw std::runtime_error(QStringLiteral("%1 holds no certificate").arg(path).toStdString());
    return certificates.first();
}

} // namespace

// Stores the settings and no more: files are read and ports opened in start(), and until then the
// stores are null.
DevServer::DevServer(Settings settings, QObject *parent) : QObject(parent), m_settings(std::move(settings)) {}

// Defined here because the header only forward-declares some of the classes held by unique_ptr,
// and deleting them needs their full definitions. Members go in reverse order of declaration, so
// the objects built on m_database's connection are destroyed before m_database itself.
DevServer::~DevServer() = default;

// The order of steps matters. Routes go in before the listeners open, and the stores the handlers
// use come after, because they need the real port; nothing in between may run the event loop, or a
// handler could meet a null store. Failures leave as exceptions.
quint16 DevServer::start()
{
    m_credentials = Credentials::load(m_settings.publishableKeyFile);
    // Read before a port is opened, so that a failure here comes early; the directory is moved
    // into the sign-in service further down.
    UserDirectory users = UserDirectory::load(m_settings.usersFile);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(readCertificate(m_settings.certificateFile));
    tls.setPrivateKey(readPrivateKey(m_settings.privateKeyFile));
    // A client that offers nothing newer than TLS 1.1 fails in the handshake and never reaches a
    // route.
    tls.setProtocol(QSsl::TlsV1_2OrLater);

    // The platform gets a directory of its own, loaded a second time, since the one above is moved
    // into FrontendApi. It must exist before addRoutes(), which calls it to register its routes,
    // and it learns its origin later through setOrigin().
    m_orvo = std::make_unique<OrvoPlatform>(m_settings.orvo, UserDirectory::load(m_settings.usersFile));
    addRoutes();
    // The callback lets the listener ask, once it has a request's head, whether to refuse it
    // before taking the body.
    auto *listener = new GuardedSslServer([this](const RequestHead &head) { return refusalBeforeBody(head); }, this);
    listener->setSslConfiguration(tls);
    listener->setHandshakeTimeout(int(m_settings.handshakeTimeout.count()));
    // Port 0 in the settings asks the system for a free port, so the real number is read back from
    // the listener. A result of 0 therefore means that listening failed. QHttpServer accepts only
    // a server that is already listening, hence bind() after listen().
    const quint16 port = listener->listen(QHostAddress::LocalHost, m_settings.port) ? listener->serverPort() : 0;
    if (port != 0)
        m_server.bind(listener);
    if (port == 0)
        throw std::runtime_error(QStringLiteral("Cannot listen on 127.0.0.1:%1; is another server using it?")
                                     .arg(m_settings.port).toStdString());
    // Built from the port actually opened, not the one in the settings, because with a setting of
    // 0 the two differ.
    m_origin = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port));
    m_orvo->setOrigin(m_origin);
    // The provider pages get a separate port and QHttpServer, and so an origin different from the
    // API's. The port is always picked by the system; clients learn it from providerOrigin().
    auto *providerListener = new GuardedTcpServer(this);
    const quint16 providerPort = providerListener->listen(QHostAddress::LocalHost, 0) ? providerListener->serverPort() : 0;
    if (providerPort != 0)
        m_providerPages.bind(providerListener);
    if (providerPort == 0)
        throw std::runtime_error("Cannot listen for the sign-in provider pages on 127.0.0.1");
    m_providerOrigin = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(providerPort));
    // Needs both origins, so it can be made only after both listeners are open. The local users
    // directory is empty of use after this move.
    m_auth = std::make_unique<FrontendApi>(m_settings.auth, std::move(users), m_origin, m_providerOrigin);

    const QDir data(m_settings.dataDirectory);
    m_database = std::make_unique<CatalogueDatabase>(
        data.filePath(QStringLiteral("catalogue.sqlite")), m_origin,
        m_settings.onlyPlayableSongs ? CatalogueDatabase::Songs::Playable : CatalogueDatabase::Songs::All);
    // An empty path skips the events. A fixed date in the settings makes their days repeatable
    // from run to run; without a valid one they count from the current day in UTC.
    if (!m_settings.eventsFile.isEmpty())
        m_database->seedEvents(m_settings.eventsFile,
                               m_settings.today.isValid() ? m_settings.today : QDateTime::currentDateTimeUtc().date());
    m_media = std::make_unique<MediaLibrary>(data.filePath(QStringLiteral("media")));
    // From here each store takes what was made before it: the history needs the database's
    // connection, the user library needs the history, and the play reports need the database and
    // the history. They are handed these by reference, so keep this order.
    m_history = std::make_unique<ListeningHistory>(m_database->connection());
    m_userLibrary = std::make_unique<UserLibrary>(m_database->connection(), *m_history);
    // Seeded from the same file as the sign-in accounts, so that both start from the same users.
    m_userLibrary->seed(m_settings.usersFile);
    m_news = std::make_unique<NewsBoard>(m_database->connection());
    if (!m_settings.newsFile.isEmpty())
        m_news->seed(m_settings.newsFile, m_origin);
    m_libraryToggles = std::make_unique<LibraryToggles>(m_database->connection());
    // Passes the deletion of an account on to the user library. The member is looked up when the
    // call comes, not when the callback is set.
    m_auth->onUserDeleted = [this](const QString &userId) { m_userLibrary->removeUser(userId); };
    m_reports = std::make_unique<PlayReports>(*m_database, *m_history);
    // Comes after the database, because the stations are loaded against its published songs and
    // its list of withheld ones.
    m_stations = std::make_unique<StationDirectory>(StationDirectory::load(
        data.filePath(QStringLiteral("stations.json")), m_database->publishedSongs(), m_origin.toString(),
        m_database->withheldSongSlugs()));
    return port;
}

// Reads the two headers and leaves the decision to the overload below, which refusalBeforeBody()
// also calls, so both stages refuse by the same rules.
void DevServer::requireDataApiKey(const QHttpServerRequest &request) const
{
    requireDataApiKey(request.value(QByteArrayLiteral("apikey")), request.value(QByteArrayLiteral("Authorization")));
}

// The key is checked first and is needed even with a valid user token. With a right key, no
// Authorization header passes, and so does one that repeats the key. Nothing is returned: who the
// token belongs to makes no difference to the data API's routes.
void DevServer::requireDataApiKey(const QByteArray &key, const QByteArray &authorization) const
{
    if (key.isEmpty())
        throw ApiError(401, QJsonObject{{"message", "No API key found in request"},
                                        {"hint", "No `apikey` request header or url param was found."}});
    if (!m_credentials->isPublishableKey(key))
        throw ApiError(401, QJsonObject{{"message", "Invalid API key"},
                                        {"hint", "Double check your publishable API key."}});
    // A bearer credential, when sent, must be the key itself or a live session's token.
    if (!authorization.isEmpty()) {
        const QByteArray token = bearerToken(authorization);
        if (!m_credentials->isPublishableKey(token) && !m_auth->userForSessionToken(token))
            throw ApiError::dataApi(401, "PGRST301", QStringLiteral("The bearer token is not valid"));
    }
}

QString DevServer::requireUser(const QHttpServerRequest &request) const
{
    return requireUser(request.value(QByteArrayLiteral("Authorization")));
}

// A missing or malformed header becomes an empty token and goes through the same lookup as a wrong
// one, so the caller gets the same 401 in each case.
QString DevServer::requireUser(const QByteArray &authorization) const
{
    if (const auto user = m_auth->userForSessionToken(bearerToken(authorization)))
        return *user;
    throw ApiError::service(401, QStringLiteral("Unauthorized"));
}

// Only a missing or empty header makes a guest. A token that is sent but not accepted throws 401
// and is not downgraded to a guest, so a client notices that its session has ended.
std::optional<QString> DevServer::optionalUser(const QHttpServerRequest &request) const
{
    if (request.value(QByteArrayLiteral("Authorization")).isEmpty())
        return std::nullopt;
    return requireUser(request);
}

// Looks up the token first and the account second; if the account cannot be found although the
// token was accepted, the answer is the same 401.
UserLibrary::Account DevServer::requireAccount(const QHttpServerRequest &request) const
{
    const QString userId = requireUser(request);
    const auto account = m_auth->account(userId);
    if (!account)
        throw ApiError::service(401, QStringLiteral("Unauthorized"));
    std::optional<QString> avatar = account->imageUrl;
    if (avatar && avatar->startsWith(u'/'))
        avatar = m_origin.toString() + *avatar;
    return {userId, account->emailAddress, avatar};
}

// An empty result means go on and read the request, not that it is accepted: the route repeats its
// own checks afterwards.
std::optional<ApiError> DevServer::refusalBeforeBody(const RequestHead &head) const
{
    // Realtime requests are left wholly to the platform, with or without a body, so this test has
    // to come before the one on the length. It gets the full target, not just the path.
    if (head.path().startsWith("/orvo/realtime"))
        return m_orvo->realtimeRefusal(head.target, head.header("Authorization"));
    // Without a body there is nothing to save by refusing early, and the route does the checking.
    if (head.contentLength == 0)
        return std::nullopt;
    // A body is only read for a caller the route would answer: the credentials come first.
    const QByteArray path = head.path();
    // These paths mirror the routes that take a body and need a caller. A new one missing from the
    // list is still checked by its handler, but only after its body has been read. Plays may be
    // reported by guests, so that path is checked only when a header was sent.
    const QByteArray authorization = head.header("Authorization");
    try {
        if (path.startsWith("/rest/v1/"))
            requireDataApiKey(head.header("apikey"), authorization);
        else if (path == "/v1/mix" || path == "/api/personalization/playback" || path.startsWith("/api/user/")
                 || path.startsWith("/api/library/") || path.startsWith("/api/news/"))
            requireUser(authorization);
        else if (path == "/api/analytics/play" && !authorization.isEmpty())
            requireUser(authorization);
    } catch (const ApiError &error) {
        // The checks throw, while the listener expects a value; handing over the same error keeps
        // its status and body as the route would give them.
        return error;
    }
    return std::nullopt;
}

// Handlers capture the server object and not the stores, most of which are still null when this
// runs. An <arg> matches one path segment, so routes of different depth, such as
// /rest/v1/rpc/<arg> and /rest/v1/<arg>, do not compete.
void DevServer::addRoutes()
{
    m_server.route("/rest/v1/rpc/<arg>", Method::AnyKnown, [this](const QString &function, const QHttpServerRequest &request) {
        return answer(request, Method::Post, [&] {
            // The key comes before the function's name, so a caller without one gets 401 whether
            // or not the function exists.
            requireDataApiKey(request);
            if (function != CandidateSearch::functionName)
                throw ApiError::dataApi(404, "PGRST202",
                                        QStringLiteral("Could not find the function public.%1 in the schema cache").arg(function));
            return jsonResponse(200, QJsonDocument(CandidateSearch(*m_database).call(request.body())));
        });
    });

    m_server.route("/rest/v1/<arg>", Method::AnyKnown, [this](const QString &tableName, const QHttpServerRequest &request) {
        return answer(request, Method::Get, [&] {
            requireDataApiKey(request);
            // The schema's list decides which names can be queried; the name from the path is not
            // used for the query itself, the table found here is.
            const TableInfo *table = CatalogueSchema::table(tableName);
            if (!table)
                throw ApiError::dataApi(404, "PGRST205",
                                        QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(tableName));
            const RestQuery query = RestQuery::parse(queryItems(request));
            const QJsonArray rows = RestQueryRunner(m_database->connection()).run(*table, query);
            QHttpServerResponse response = jsonResponse(200, QJsonDocument(rows));
            const qint64 offset = query.offset.value_or(0);
            response.addHeader(QByteArrayLiteral("Content-Range"),
                               rows.isEmpty() ? QByteArrayLiteral("*/*")
                                              : QByteArray::number(offset) + '-' + QByteArray::number(offset + rows.size() - 1) + "/*");
            return response;
        });
    });

    // The widest set of methods for the sign-in paths; which of them suits a given path is left to
    // FrontendApi, which receives the whole request.
    const QHttpServerRequest::Methods authMethods = Method::Get | Method::Post | Method::Patch | Method::Delete;
    m_server.route("/v1/client", Method::AnyKnown, [this, authMethods](const QHttpServerRequest &request) {
        return answer(request, authMethods, [&] { return m_auth->handle(QStringLiteral("client"), request); });
    });
    // One route for each depth, since <arg> does not match a slash. The path is put together again
    // without its /v1/ prefix, so /v1/client/a/b is handled as "client/a/b".
    m_server.route("/v1/client/<arg>", Method::AnyKnown, [this, authMethods](const QString &a, const QHttpServerRequest &request) {
        return answer(request, authMethods, [&] { return m_auth->handle(QStringLiteral("client/") + a, request); });
    });
    m_server.route("/v1/client/<arg>/<arg>", Method::AnyKnown,
                   [this, authMethods](const QString &a, const QString &b, const QHttpServerRequest &request) {
        // The arg() call with several strings fills the places in one pass, so a segment that
        // itself contains "%2" is not filled in again, as it would be with chained calls.
        return answer(request, authMethods, [&] { return m_auth->handle(QStringLiteral("client/%1/%2").arg(a, b), request); });
    });
    m_server.route("/v1/client/<arg>/<arg>/<arg>", Method::AnyKnown,
                   [this, authMethods](const QString &a, const QString &b, const QString &c, const QHttpServerRequest &request) {
        return answer(request, authMethods, [&] { return m_auth->handle(QStringLiteral("client/%1/%2/%3").arg(a, b, c), request); });
    });
    m_server.route("/v1/me", Method::AnyKnown, [this, authMethods](const QHttpServerRequest &request) {
        return answer(request, authMethods, [&] { return m_auth->handle(QStringLiteral("me"), request); });
    });
    // Registered on the plain server, so these paths are not found on the HTTPS origin. The 404
    // handler and the request log set up below belong to m_server and do not cover them.
    m_providerPages.route("/verify/check", Method::AnyKnown, [this](const QHttpServerRequest &request) {
        return answer(request, Method::Get | Method::Post, [&] { return m_auth->verificationPage(request); });
    });
    m_providerPages.route("/oauth/<arg>/authorize", Method::AnyKnown, [this](const QString &provider, const QHttpServerRequest &request) {
        return answer(request, Method::Get | Method::Post, [&] { return m_auth->providerPage(provider, request); });
    });

    m_server.route("/v1/search", Method::AnyKnown, [this](const QHttpServerRequest &request) {
        // Open to callers without a key or token. The worker is built for each request over the
        // shared database.
        return answer(request, Method::Get, [&] {
            return jsonResponse(200, QJsonDocument(SearchWorker(*m_database).search(queryItems(request))));
        });
    });

    m_server.route("/v1/recommendations", Method::AnyKnown, [this](const QHttpServerRequest &request) {
        return answer(request, Method::Get, [&] {
            const QString user = requireUser(request);
            return jsonResponse(200, QJsonDocument(Recommender(*m_database, *m_history).recommendations(user, queryItems(request))));
        });
    });

    m_server.route("/v1/mix", Method::AnyKnown, [this](const QHttpServerRequest &request) {
        return answer(request, Method::Post, [&] {
            // Called for its refusal alone: the mix is made from the request's body, and the
            // user's id is not passed on.
            requireUser(request);
            return jsonResponse(200, QJsonDocument(Recommender(*m_database, *m_history).mix(request.body())));
        });
    });

    m_server.route("/api/personalization/playback", Method::AnyKnown, [this](const QHttpServerRequest &request) {
        return answer(request, Method::Post, [&] {
            // The user is found while the arguments are evaluated, so a refused caller leaves no
            // event behind.
            m_reports->playbackEvent(requireUser(request), request.body());
            return jsonResponse(200, QJsonDocument(QJsonObject{{"ok", true}}));
        });
    });

    m_server.route("/api/analytics/play", Method::AnyKnown, [this](const QHttpServerRequest &request) {
        return answer(request, Method::Post, [&] {
            optionalUser(request); // guests are counted too, but a token that is sent must be valid
            m_reports->analyticsEvent(request.body());
            return jsonResponse(200, QJsonDocument(QJsonObject{{"ok", true}}));
        });
    });

    addUserLibraryRoutes();
    addNewsRoutes();
    addLibraryToggleRoutes();
    addStationRoutes();
    // Needs m_orvo, which start() creates before it calls this method.
    m_orvo->addRoutes(m_server);

    // The clip as a failing network delivers it: "cut" sends most of it and closes the
    // connection, "stalled" sends the head of the answer and then nothing until the client goes.
    m_server.route("/media/video/<arg>/<arg>", Method::AnyKnown,
                   [this](const QString &fault, const QString &fileName, const QHttpServerRequest &request,
                          QHttpServerResponder &&responder) {
        // This route takes the responder because it has to send a broken answer, which a returned
        // response cannot express. It also bypasses answer(), so it checks the method itself.
        const bool cut = fault == u"cut";
        MediaLibrary::Answer media = m_media->serve(QStringLiteral("video"), fileName, {});
        // The clip was asked for without a range, so 200 means that the whole file is at hand. An
        // unknown fault, another method or a missing clip all give 404.
        if ((!cut && fault != u"stalled") || request.method() != Method::Get || media.status != 200) {
            // Answers written through a responder do not pass the afterRequest hook, so they are
            // logged here.
            qCInfo(lcRequests) << request.method() << request.url().path() << 404;
            responder.write(QJsonDocument(QJsonObject{{"error", "Not found"}}), StatusCode::NotFound);
            return;
        }
        qCInfo(lcRequests) << request.method() << request.url().path() << 200 << (cut ? "cut" : "stalled");
        // The head is written by hand and announces the clip's full size, which is how the client
        // can tell that bytes are missing.
        QTcpSocket *socket = responder.socket();
        // No ranges offered: the player cannot ask around the gap.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + media.mimeType + "\r\nContent-Length: "
                      + QByteArray::number(media.body.size()) + "\r\nCache-Control: no-store\r\n\r\n");
        if (cut) {
            // Leaves out the last eighth: of 8000 bytes, 7000 are sent.
            socket->write(media.body.left(media.body.size() - media.body.size() / 8));
            // Closes once the pending bytes are written; abort() would drop them. In the stalled
            // case the socket is simply left open.
            socket->disconnectFromHost();
        }
    });

    m_server.route("/media/<arg>/<arg>", Method::AnyKnown,
                   [this](const QString &folder, const QString &fileName, const QHttpServerRequest &request) {
        return answer(request, Method::Get, [&] {
            // The range headers are passed on, so MediaLibrary chooses between the whole file and
            // a part; its status and headers are then copied as they come.
            MediaLibrary::Answer media = m_media->serve(folder, fileName, request.value(QByteArrayLiteral("Range")),
                                                        request.value(QByteArrayLiteral("If-Range")));
            QHttpServerResponse response(media.mimeType, media.body, static_cast<StatusCode>(media.status));
            for (const auto &[name, value] : media.headers)
                response.addHeader(name, value);
            return response;
        });
    });

    // A stand-in for the video embed page, so that the web player can be tried without the
    // internet: one colour with the id in its title. Told that its host listens, it reports that
    // it plays, as the embedded player does. "?escape=1" (or the id "escapeFrame") also tries to
    // leave its frame, and turns red if anything got out; the id "serverError" answers 500.
    m_server.route("/embed/<arg>", Method::AnyKnown, [](const QString &id, const QHttpServerRequest &request) {
        return answer(request, Method::Get, [&] {
            static const QRegularExpression videoID(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
            // The special ids used below have 11 letters each and so pass this test. It also
            // limits the id to characters with no meaning in HTML, which the title relies on, as
            // the id goes in unescaped. Loosening the pattern would call for escaping.
            if (!videoID.match(id).hasMatch())
                return jsonResponse(400, QJsonDocument(QJsonObject{{"error", "Not a video id"}}));
            if (id == u"serverError")
                return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"),
                                           QByteArrayLiteral("<!DOCTYPE html><html><body>Server error</body></html>"),
                                           StatusCode::InternalServerError);
            const bool escape = id == u"escapeFrame"
                || QUrlQuery(request.url()).queryItemValue(QStringLiteral("escape")) == u"1";
            // Messages that are not JSON are ignored, and the playing report goes out only in
            // reply to a "listening" event, so a host that never sends one sees no playback.
            QByteArray page = "<!DOCTYPE html><html><head><title>" + id.toUtf8()
                + "</title><style>html,body{margin:0;height:100%;background:#20a040;}</style></head><body><script>"
                  "window.addEventListener('message', function (e) {"
                  "  var m; try { m = JSON.parse(e.data); } catch (x) { return; }"
                  "  if (m && m.event === 'listening')"
                  "    parent.postMessage(JSON.stringify({event: 'onStateChange', info: 1, channel: 'widget'}), '*');"
                  "});</script>";
            if (escape) {
                // The page turns red if the picture loads or window.open returns a window; a
                // blocked try leaves it green. The attempt on top.location has no colour of its
                // own and shows as the outer page moving away. Names under .invalid are reserved
                // and do not resolve.
                page += "<img src=\"http://tunora.invalid/picture.png\" width=\"8\" height=\"8\""
                        " onload=\"document.body.style.background='#d02020'\">"
                        "<script>try { top.location.href = 'https://example.invalid/'; } catch (e) {}"
                        "var w = null; try { w = window.open('file:///etc/hostname'); } catch (e) {}"
                        "if (w) document.body.style.background = '#d02020';</script>";
            }
            page += "</body></html>";
            return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), page);
        });
    });

    // Catches paths that match no route; it writes through a responder, so it does its own
    // logging.
    m_server.setMissingHandler([](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        qCInfo(lcRequests) << request.method() << request.url().path() << 404;
        responder.write(QJsonDocument(QJsonObject{{"error", "Not found"}}), QHttpServerResponder::StatusCode::NotFound);
    });

    // Logs the responses that handlers return, refusals included. The path is logged without its
    // query, and the response must be handed back because it is what gets sent.
    m_server.afterRequest([](QHttpServerResponse &&response, const QHttpServerRequest &request) {
        qCInfo(lcRequests) << request.method() << request.url().path() << int(response.statusCode());
        return std::move(response);
    });
}

// The web API's routes over the signed-in user's own data.
void DevServer::addUserLibraryRoutes()
{
    m_server.route("/api/library/summary", Method::AnyKnown, [this](const QHttpServerRequest &request) {
        return answer(request, Method::Get, [&] {
            // Uses the full account and not just the id, as the summary is given the e-mail
            // address and avatar too.
            return jsonResponse(200, QJsonDocument(m_userLibrary->summary(requireAccount(request))));
        });
    });
    m_server.route("/api/library/followed-artists", Method::AnyKnown, [this](const QHttpServerRequest &request) {
        return answer(request, Method::Get | Method::Post, [&] {
            const QString user = requireUser(request);
            // With an artist, a GET reads and a POST flips that one follow; without, a GET lists them.
            if (request.method() == Method::Post)
                return jsonResponse(200, QJsonDocument(m_libraryToggles->toggleFollow(user, request.body())));
            const QList<QueryItem> query = queryItems(request);
            if (QueryString::value(query, QStringLiteral("artistId")))
                return jsonResponse(200, QJsonDocument(m_libraryToggles->followState(user, query)));
            return jsonResponse(200, QJsonDocument(m_userLibrary->followedArtists(user)));
        });
    });
    m_server.route("/api/listening-history", Method::AnyKnown, [this](const QHttpServerRequest &request) {
        return answer(request, Method::Get, [&] {
            return jsonResponse(200, QJsonDocument(m_userLibrary->listeningHistory(requireUser(request), queryItems(request))));
        });
    });
    m_server.route("/api/user/set-name", Method::AnyKnown, [this](const QHttpServerRequest &request) {
        return answer(request, Method::Post, [&] {
            m_userLibrary->setName(requireAccount(request), request.body());
            return jsonResponse(200, QJsonDocument(QJsonObject{{"ok", true}}));
        });
    });
    m_server.route("/api/user/news-email-preference", Method::AnyKnown, [this](const QHttpServerRequest &request) {
        return answer(request, Method::Get | Method::Patch, [&] {
            const QString user = requireUser(request);
            // answer() has let through only GET and PATCH, so what is not PATCH here is a GET.
            if (request.method() == Method::Patch)
                return jsonResponse(200, QJsonDocument(m_userLibrary->updateNewsEmailPreference(user, request.body())));
            return jsonResponse(200, QJsonDocument(m_userLibrary->newsEmailPreference(user)));
        });
    });
}

// Name and avatar start out unset and stay so when the account is not found, so a reader always
// has an id but perhaps nothing else. The first name is preferred, then the username, which may be
// unset as well.
NewsBoard::Reader DevServer::newsReader(const QString &userId) const
{
    NewsBoard::Reader reader{userId, std::nullopt, std::nullopt};
    if (const auto account = m_auth->account(userId)) {
        reader.name = account->firstName ? account->firstName : account->username;
        reader.avatarUrl = account->imageUrl;
        if (reader.avatarUrl && reader.avatarUrl->startsWith(u'/'))
            reader.avatarUrl = m_origin.toString() + *reader.avatarUrl;
    }
    return reader;
}

// The web API's news routes: reads take a token when there is one, writes need it.
void DevServer::addNewsRoutes()
{
    m_server.route("/api/news/<arg>/comments", Method::AnyKnown, [this](const QString &article, const QHttpServerRequest &request) {
        return answer(request, Method::Get | Method::Post, [&] {
            // Writing needs a user and answers 201 for the new comment; reading below accepts
            // guests, but not a token that fails the check.
            if (request.method() == Method::Post)
                return jsonResponse(201, QJsonDocument(m_news->postComment(article, newsReader(requireUser(request)),
                                                                           request.body())));
            const std::optional<QString> user = optionalUser(request);
            // A guest is passed as an empty reader, so the board can tell one from a user without
            // a name.
            return jsonResponse(200, QJsonDocument(m_news->comments(
                                         article, user ? std::optional(newsReader(*user)) : std::nullopt)));
        });
    });
    m_server.route("/api/news/<arg>/comments/<arg>", Method::AnyKnown,
                   [this](const QString &article, const QString &comment, const QHttpServerRequest &request) {
        return answer(request, Method::Delete, [&] {
            // The caller's id goes along with the article and comment, and a refusal by the board
            // comes back as an exception that answer() turns into the error response.
            m_news->deleteComment(article, comment, requireUser(request));
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NoContent);
        });
    });
    m_server.route("/api/news/<arg>/comments/<arg>/reactions", Method::AnyKnown,
                   [this](const QString &article, const QString &comment, const QHttpServerRequest &request) {
        return answer(request, Method::Post, [&] {
            return jsonResponse(200, QJsonDocument(m_news->toggleReaction(article, comment, requireUser(request),
                                                                          request.body())));
        });
    });
    m_server.route("/api/news/<arg>/like", Method::AnyKnown, [this](const QString &article, const QHttpServerRequest &request) {
        return answer(request, Method::Get | Method::Post, [&] {
            if (request.method() == Method::Post)
                return jsonResponse(200, QJsonDocument(m_news->toggleLike(article, requireUser(request))));
            // Guests may read the like state; the user, when there is one, is passed along with
            // the article.
            return jsonResponse(200, QJsonDocument(m_news->likeState(article, optionalUser(request))));
        });
    });
}

void DevServer::addLibraryToggleRoutes()
{
    using SongList = LibraryToggles::SongList;
    // Likes and saves behave alike and differ only in the list they work on, so one handler serves
    // both paths.
    for (const auto &route : {std::pair{"/api/library/likes", SongList::Likes}, {"/api/library/saves", SongList::Saves}}) {
        // Copied out of the loop and captured by value, because the handler runs long after the
        // loop's pairs are gone.
        const SongList list = route.second;
        m_server.route(QString::fromLatin1(route.first), Method::AnyKnown, [this, list](const QHttpServerRequest &request) {
            return answer(request, Method::Get | Method::Post, [&] {
                const QString user = requireUser(request);
                if (request.method() == Method::Post)
                    return jsonResponse(200, QJsonDocument(m_libraryToggles->toggleSong(list, user, request.body())));
                return jsonResponse(200, QJsonDocument(m_libraryToggles->songState(list, user, queryItems(request))));
            });
        });
    }
}

} // namespace tunora::devserver
