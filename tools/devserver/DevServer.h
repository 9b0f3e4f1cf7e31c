#pragma once

#include "ApiError.h"
#include "Credentials.h"
#include "FrontendApi.h"
#include "ListeningHistory.h"
#include "NewsBoard.h"
#include "UserLibrary.h"
#include "LibraryToggles.h"
#include "OrvoPlatform.h"

#include <QHttpServer>
#include <QObject>
#include <QUrl>

#include <memory>
#include <QDate>

#include <optional>

namespace tunora::devserver {

class ApiError;
class CatalogueDatabase;
struct RequestHead;
class MediaLibrary;
class PlayReports;
class StationDirectory;

// The local stand-in for the app's hosted services, on one HTTPS port of 127.0.0.1:
// the data API under /rest/v1, the search and recommendations workers under /v1, the sign-in
// service's frontend API under /v1/client and /v1/me, the web API under /api and the media files
// under /media; the sign-in providers' pages on a second, plain port of 127.0.0.1.
class DevServer : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QString dataDirectory;  // catalogue.sqlite and media/ from the generator
        quint16 port = 0;       // 0: any free port
        QString certificateFile;
        QString privateKeyFile;
        QString publishableKeyFile;
        // The sign-in service's accounts (seed/users.json).
        QString usersFile;
        // A TLS handshake not finished within this is dropped, so idle sockets hold up no one.
        std::chrono::milliseconds handshakeTimeout{10000};
        // The news desk's articles and conversation (seed/news.json); none when the file is missing.
        QString newsFile;
        // The events (seed/events.json), their days counted from `today`; none when empty.
        QString eventsFile;
        QDate today;
        // Leaves out the songs the generator made with an audio fault, as the demo does; the
        // downloads' tests need them.
        bool onlyPlayableSongs = false;
        FrontendApi::Settings auth;
        OrvoPlatform::Settings orvo;
    };

    explicit DevServer(Settings settings, QObject *parent = nullptr);
    ~DevServer() override;

    // Loads the credentials and the catalogue and starts listening; returns the port.
    // Throws std::runtime_error with a message for the console.
    quint16 start();
    QUrl origin() const { return m_origin; }
    // The plain loopback origin of the sign-in providers' pages.
    QUrl providerOrigin() const { return m_providerOrigin; }
    // Moves the sign-in service's clock on (after start()).
    void advanceClock(std::chrono::seconds by)
    {
        m_auth->advanceClock(by);
        m_orvo->advanceClock(by);
    }
    // Closes the platform's realtime sockets (after start()).
    void dropSockets() { m_orvo->dropSockets(); }
    void holdRealtime(const std::function<void()> &held) { m_orvo->holdRealtime(held); }
    void releaseRealtime() { m_orvo->releaseRealtime(); }
    void holdRealtimeServing() { m_orvo->holdRealtimeServing(); }
    void releaseRealtimeServing() { m_orvo->releaseRealtimeServing(); }
    OrvoPlatform::RealtimeCounts realtimeCounts() { return m_orvo->realtimeCounts(); }
    QList<QStringList> realtimeSharesServed() { return m_orvo->realtimeSharesServed(); }

private:
    void addRoutes();
    void requireDataApiKey(const QHttpServerRequest &request) const;
    void requireDataApiKey(const QByteArray &key, const QByteArray &authorization) const;
    QString requireUser(const QHttpServerRequest &request) const;
    QString requireUser(const QByteArray &authorization) const;
    // The refusal a request gets from its head alone, before its body is read.
    std::optional<ApiError> refusalBeforeBody(const RequestHead &head) const;
    std::optional<QString> optionalUser(const QHttpServerRequest &request) const;
    // The signed-in caller as the web API's per-user routes know it.
    UserLibrary::Account requireAccount(const QHttpServerRequest &request) const;
    void addUserLibraryRoutes();
    void addLibraryToggleRoutes();
    void addStationRoutes();
    void addNewsRoutes();
    NewsBoard::Reader newsReader(const QString &userId) const;

    Settings m_settings;
    QHttpServer m_server;
    QHttpServer m_providerPages;
    QUrl m_origin;
    QUrl m_providerOrigin;
    std::unique_ptr<FrontendApi> m_auth;
    std::optional<Credentials> m_credentials;
    std::unique_ptr<CatalogueDatabase> m_database;
    std::unique_ptr<MediaLibrary> m_media;
    std::unique_ptr<ListeningHistory> m_history;
    std::unique_ptr<UserLibrary> m_userLibrary;
    std::unique_ptr<NewsBoard> m_news;
    std::unique_ptr<LibraryToggles> m_libraryToggles;
    std::unique_ptr<PlayReports> m_reports;
    std::unique_ptr<StationDirectory> m_stations;
    std::unique_ptr<OrvoPlatform> m_orvo;
};

} // namespace tunora::devserver
