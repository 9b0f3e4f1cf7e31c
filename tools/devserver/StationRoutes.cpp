#include "DevServer.h"

#include "ApiError.h"
#include "StationDirectory.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tunora::devserver {

// What follows "/api/stations/" as the router sees it; the handler reads the encoded path itself.
struct StationPath {
    StationPath() = default;
    StationPath(const QString &) {}
};

namespace {

using Method = QHttpServerRequest::Method;

QHttpServerResponse stationAnswer(int status, const QJsonDocument &document)
{
    QHttpServerResponse response(QByteArrayLiteral("application/json; charset=utf-8"),
                                 document.toJson(QJsonDocument::Compact),
                                 static_cast<QHttpServerResponse::StatusCode>(status));
    if (status == 401)
        response.addHeader(QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer"));
    return response;
}

// One station route: the method first, then every refusal as the web API's error object.
template<typename Handler>
QHttpServerResponse stationRoute(const QHttpServerRequest &request, Method allowed, Handler &&handler)
{
    if (request.method() != allowed) {
        QHttpServerResponse response = stationAnswer(405, QJsonDocument(QJsonObject{{"error", "Method not allowed"}}));
        response.addHeader(QByteArrayLiteral("Allow"), allowed == Method::Get ? "GET" : "POST");
        return response;
    }
    try {
        return handler();
    } catch (const ApiError &error) {
        return stationAnswer(error.status(), QJsonDocument(error.body()));
    }
}

// The segments after "/api/stations/", each decoded on its own: "night-drive%2Flike" is one slug,
// as the client encodes it, not a slug and the like route.
QStringList stationSegments(const QHttpServerRequest &request)
{
    const QByteArray path = request.url().path(QUrl::FullyEncoded).toUtf8();
    const QByteArray prefix = QByteArrayLiteral("/api/stations/");
    QStringList segments;
    for (const QByteArray &segment : path.mid(prefix.size()).split('/'))
        segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));
    return segments;
}

} // namespace

// The web API's station routes. The list, a station and a play report take a token when one is
// sent (and refuse a wrong one); the songs ignore it; a like needs it.
void DevServer::addStationRoutes()
{
    m_server.route("/api/stations", Method::AnyKnown, [this](const QHttpServerRequest &request) {
        return stationRoute(request, Method::Get, [&] {
            const std::optional<QString> user = optionalUser(request);
            const QList<QueryItem> query = QueryString::decode(request.url().query(QUrl::FullyEncoded).toUtf8());
            return stationAnswer(200, QJsonDocument(m_stations->list(query, user)));
        });
    });
    // The router matches the decoded path; the encoded one decides what was asked for.
    const auto station = [this](const QHttpServerRequest &request) {
        const QStringList segments = stationSegments(request);
        const QString &slug = segments.first();
        if (segments.size() == 1) {
            return stationRoute(request, Method::Get, [&] {
                const std::optional<QString> user = optionalUser(request);
                return stationAnswer(200, QJsonDocument(m_stations->detail(slug, user)));
            });
        }
        const QString action = segments.size() == 2 ? segments.at(1) : QString();
        if (action == u"songs") {
            return stationRoute(request, Method::Get, [&] {
                const QJsonValue songs = m_stations->songs(slug);
                return stationAnswer(200, songs.isArray() ? QJsonDocument(songs.toArray()) : QJsonDocument(songs.toObject()));
            });
        }
        if (action == u"play") {
            return stationRoute(request, Method::Post, [&] {
                optionalUser(request);
                m_stations->recordPlay(slug);
                return stationAnswer(200, QJsonDocument(QJsonObject{{"ok", true}}));
            });
        }
        if (action == u"like") {
            return stationRoute(request, Method::Post, [&] {
                const QString user = requireUser(request);
                return stationAnswer(200, QJsonDocument(m_stations->toggleLike(slug, user)));
            });
        }
        return stationAnswer(404, QJsonDocument(QJsonObject{{"error", "Not found"}}));
    };
    // One route for every path under a station, however many slashes the router decodes.
    m_server.router()->addConverter<StationPath>(u".+");
    m_server.route("/api/stations/<arg>", Method::AnyKnown,
                   [station](const StationPath &, const QHttpServerRequest &request) { return station(request); });
}

} // namespace tunora::devserver
