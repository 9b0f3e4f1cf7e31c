#pragma once

#include "AppConfiguration.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;
class QQuickWindow;

namespace tunora {

class AnalyticsService;
class DownloadManager;
class ImageCache;
class LibraryController;
class LibraryRepository;
class MprisService;
class MpvAudioPlayer;
class MusicLibrary;
class SystemNetworkReachability;
class NowPlayingCenter;
class PlayabilityProbe;
class PlayerController;
class ProfileRepository;
class AuthSession;
class ClerkAuthSession;
class ClerkClient;
class RecommendationsRepository;
class WorkerPlaybackTelemetry;
class WebProfileRepository;
class CatalogLyricsSource;
class URLSessionHTTPClient;
class UserDefaults;

// The composition root: builds every shared object of the app once, in order, and keeps it for
// the life of the process. Views never create these: they reach them through this singleton or the
// singleton of the object's own type.
class TunoraApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject *library READ libraryObject CONSTANT)
    Q_PROPERTY(QObject *downloads READ downloadsObject CONSTANT)
    Q_PROPERTY(QObject *player READ playerObject CONSTANT)
    Q_PROPERTY(QObject *lyricsSource READ lyricsSourceObject CONSTANT)
    Q_PROPERTY(QObject *authSession READ authSessionObject CONSTANT)
    Q_PROPERTY(QString downloadsFolder READ downloadsFolder CONSTANT)
    // The signed-in user's profile service; null without a web API host.
    Q_PROPERTY(QObject *profileRepository READ profileRepositoryObject CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    // The web API's address ("" without one): the site whose pages the app links to.
    Q_PROPERTY(QUrl webAPIURL READ webAPIURL CONSTANT)
    // The AnalyticsService pointer; empty when no web API host is configured.
    Q_PROPERTY(QVariant analytics READ analyticsValue CONSTANT)

public:
    struct Folders {
        QString pictureCache;
        QString downloads;
        // The player's saved queue, modes and history.
        QString defaults;
    };

    explicit TunoraApp(AppConfiguration configuration, Folders folders = defaultFolders(), QObject *parent = nullptr);
    ~TunoraApp() override;

    // The bundle's configuration, or the fallback after printing why it could not be read.
    static AppConfiguration readConfiguration();
    // The reverse-DNS id of the desktop entry, the sign-in callback's scheme and the keychain's service.
    static QString applicationId() { return QStringLiteral("app.tunora.Tunora"); }
    // The release this build is, as the About panel shows it.
    static QString version() { return QStringLiteral(TUNORA_VERSION); }
    static Folders defaultFolders();
    // The app made in main(); none before or after it.
    static TunoraApp *create(QQmlEngine *, QJSEngine *);

    const AppConfiguration &configuration() const { return m_configuration; }
    const std::optional<QUrl> &tunoraAPIURL() const { return m_tunoraAPIURL; }
    QUrl webAPIURL() const { return m_tunoraAPIURL.value_or(QUrl()); }
    const std::shared_ptr<AuthSession> &authSession() const { return m_auth; }
    ClerkAuthSession &clerkAuthSession() { return *m_clerkSession; }
    ClerkClient &clerk() { return *m_clerk; }
    ImageCache &imageCache() { return *m_imageCache; }
    DownloadManager &downloads() { return *m_downloads; }
    MusicLibrary &library() { return *m_library; }
    PlayerController &player() { return *m_player; }
    // The signed-in user's profile service; none without a web API host.
    const std::shared_ptr<ProfileRepository> &profileRepository() const { return m_profileRepository; }
    // Play counts for the views, apart from the telemetry's own; none without a web API host.
    AnalyticsService *analytics() const { return m_analytics.get(); }
    // The signed-in user's likes, saves and follows; without a web API host it has no repository.
    LibraryController &libraryController() { return *m_libraryController; }

    // The desktop's media controls and the system's online answer are not needed for the first
    // page: they start `settle` after `window` has shown its first frame, when that page is usually
    // drawn with its pictures (or after `fallback`, for a window that is not shown). The audio
    // engine starts with the first song. The catalogue's answers that come in before
    // that frame wait for it, so that building them into the window never holds it up.
    void startServicesAfterFirstFrame(QQuickWindow &window,
                                      std::chrono::milliseconds fallback = std::chrono::seconds(3),
                                      std::chrono::milliseconds settle = std::chrono::seconds(1));
    // Starts them now; once.
    void startDeferredServices();
    // Whether the desktop's media controls can see the player yet.
    bool hasMediaControls() const { return m_mpris != nullptr; }

private:
    QObject *libraryObject() const;
    QObject *downloadsObject() const;
    QObject *playerObject() const;
    QObject *lyricsSourceObject() const;
    QObject *authSessionObject() const;
    QString downloadsFolder() const;
    QObject *profileRepositoryObject() const;
    QVariant analyticsValue() const;

    AppConfiguration m_configuration;
    Folders m_folders;
    std::shared_ptr<ClerkClient> m_clerk;
    std::shared_ptr<ClerkAuthSession> m_clerkSession;
    std::shared_ptr<AuthSession> m_auth;
    // Before the download manager, which keeps its pending records there.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<SystemNetworkReachability> m_reachability;
    std::unique_ptr<PlayabilityProbe> m_probe;
    std::unique_ptr<DownloadManager> m_downloads;
    std::shared_ptr<RecommendationsRepository> m_recommendations;
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<WorkerPlaybackTelemetry> m_telemetry;
    std::unique_ptr<MpvAudioPlayer> m_audio;
    std::unique_ptr<NowPlayingCenter> m_nowPlaying;
    std::unique_ptr<MprisService> m_mpris;
    std::unique_ptr<URLSessionHTTPClient> m_playerHttp;
    std::unique_ptr<PlayerController> m_player;
    std::unique_ptr<AnalyticsService> m_analytics;
    std::optional<QUrl> m_tunoraAPIURL;
    std::shared_ptr<ProfileRepository> m_profileRepository;
    std::unique_ptr<ImageCache> m_imageCache;
    // The now-playing views' lyrics when no downloaded lyrics file exists.
    std::unique_ptr<CatalogLyricsSource> m_lyricsSource;
    std::shared_ptr<LibraryRepository> m_libraryRepository;
    std::unique_ptr<LibraryController> m_libraryController;
};

} // namespace tunora
