#include "TunoraApp.h"

#include "AnalyticsService.h"
#include "AuthenticationViewModel.h"
#include "NewsDetailViewModel.h"
#include "NewsletterConsentPromptModel.h"
#include "SupabaseNewsRepository.h"
#include "RequireNameDialogModel.h"
#include "WebProfileRepository.h"
#include "CatalogLyricsSource.h"
#include "ClerkAuthSession.h"
#include "ClerkClient.h"
#include "KeychainClientStore.h"
#include "LibraryController.h"
#include "WebLibraryRepository.h"
#include "UrlOpener.h"
#include "WorkerPlaybackTelemetry.h"
#include "WorkerRecommendationsRepository.h"

#include "CatalogError.h"
#include "DownloadManager.h"
#include "ImageCache.h"
#include "MprisService.h"
#include "MpvAudioPlayer.h"
#include "MusicLibrary.h"
#include "NetworkReachability.h"
#include "PlayabilityProbe.h"
#include "Clock.h"
#include "NowPlayingCenter.h"
#include "PlayerController.h"
#include "VideoPlayerViewModel.h"
#include "UserDefaults.h"
#include "ApiStationsRepository.h"
#include "SupabaseCatalogRepository.h"
#include "SupabaseEventsRepository.h"
#include "URLSessionHTTPClient.h"

#include <QDir>
#include <QJSEngine>
#include <QPointer>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace tunora {

namespace {

QPointer<TunoraApp> currentApp;

// Without a publishable key the client stays unconfigured: nobody signs in, guests hear previews.
std::shared_ptr<ClerkClient> makeClerkClient(const AppConfiguration &configuration)
{
    ClerkClient::Services services;
    services.http = std::make_shared<URLSessionHTTPClient>();
    services.browser = std::make_shared<DesktopUrlOpener>();
    services.store = std::make_shared<KeychainClientStore>(TunoraApp::applicationId());
    return std::make_shared<ClerkClient>(configuration.clerkPublishableKey.value_or(QString()),
                                         TunoraApp::applicationId(), std::move(services));
}

} // namespace

TunoraApp::TunoraApp(AppConfiguration configuration, Folders folders, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_folders(std::move(folders)),
      m_clerk(makeClerkClient(m_configuration)),
      m_clerkSession(std::make_shared<ClerkAuthSession>(m_clerk)),
      m_auth(m_clerkSession),
      m_defaults(std::make_unique<UserDefaults>(m_folders.defaults)),
      m_reachability(std::make_unique<SystemNetworkReachability>(SystemNetworkReachability::Asking::Later)),
      m_probe(std::make_unique<MpvPlayabilityProbe>(SteadyClock::instance())),
      m_downloads(std::make_unique<DownloadManager>(
          m_configuration.tunoraAPIURL, m_auth, m_folders.downloads,
          DownloadManager::Services{*m_defaults, *m_reachability, *m_probe, SteadyClock::instance(),
                                    DownloadManager::systemFreeSpace,
                                    DownloadManager::appendToFile})),
      m_recommendations(m_configuration.recommendationsAPIURL
                            ? std::make_shared<WorkerRecommendationsRepository>(
                                  *m_configuration.recommendationsAPIURL, m_auth)
                            : nullptr),
      // Stations always have a repository; without a web API host it fails every call as not
      // configured.
      m_library(std::make_unique<MusicLibrary>(
          std::make_shared<SupabaseCatalogRepository>(m_configuration, std::make_shared<URLSessionHTTPClient>()),
          m_recommendations,
          std::make_shared<ApiStationsRepository>(m_configuration.tunoraAPIURL, m_auth,
                                                  std::make_shared<URLSessionHTTPClient>()),
          std::make_shared<SupabaseEventsRepository>(m_configuration, std::make_shared<URLSessionHTTPClient>()),
          std::make_shared<SupabaseNewsRepository>(m_configuration, m_clerkSession))),
      m_telemetry(m_configuration.tunoraAPIURL
                      ? std::make_unique<WorkerPlaybackTelemetry>(*m_configuration.tunoraAPIURL, m_auth)
                      : nullptr),
      m_audio(std::make_unique<MpvAudioPlayer>(MpvAudioPlayer::Options::fromEnvironment())),
      m_nowPlaying(std::make_unique<NowPlayingCenter>()),
      m_playerHttp(std::make_unique<URLSessionHTTPClient>()),
      m_player(std::make_unique<PlayerController>(m_telemetry.get(), m_recommendations.get(),
                                                  [auth = m_auth] { return auth->isSignedIn(); },
                                                  PlaybackServices{*m_audio, *m_defaults, *m_nowPlaying, *m_playerHttp})),
      m_analytics(m_configuration.tunoraAPIURL
                      ? std::make_unique<AnalyticsService>(*m_configuration.tunoraAPIURL, m_auth)
                      : nullptr),
      m_tunoraAPIURL(m_configuration.tunoraAPIURL),
      m_imageCache(std::make_unique<ImageCache>(m_folders.pictureCache, std::make_shared<URLSessionHTTPClient>())),
      m_lyricsSource(std::make_unique<CatalogLyricsSource>(m_library->repository())),
      m_libraryRepository(m_configuration.tunoraAPIURL
                              ? std::make_shared<WebLibraryRepository>(*m_configuration.tunoraAPIURL, m_auth,
                                                                       std::make_shared<URLSessionHTTPClient>())
                              : nullptr),
      m_libraryController(std::make_unique<LibraryController>(m_libraryRepository))
{
    // Covers the download manager saved are the only local files a picture view may show.
    // The sign-in sheet, the name dialog and the newsletter prompt are made in QML: they find the
    // web API and the profile repository here.
    if (m_tunoraAPIURL)
        m_profileRepository = std::make_shared<WebProfileRepository>(*m_tunoraAPIURL, m_auth, std::make_shared<URLSessionHTTPClient>());
    AuthenticationViewModel::setDefaultProfileRepository(m_profileRepository);
    NewsletterConsentPromptModel::setDefaultProfileRepository(m_profileRepository);
    RequireNameDialogModel::setDefaultProfileRepository(m_profileRepository);
    NewsDetailViewModel::setDefaults(m_library.get(), m_clerkSession.get());

    m_imageCache->setLocalFolder(m_downloads->root());
    ImageCache::setShared(m_imageCache.get());
    DownloadManager::setShared(m_downloads.get());
    LibraryController::setShared(m_libraryController.get());
    currentApp = this;
    // A deleted account takes its listening with it; downloads are the user's files and stay.
    connect(m_clerk.get(), &AuthClient::accountDeleted, m_player.get(), &PlayerController::forgetListening);

    // The library state belongs to one account: it empties whenever the signed-in user changes.
    // So do the recommendations, whichever page is on screen.
    m_libraryController->setCurrentUser(m_clerkSession->userId());
    m_library->setCurrentUser(m_clerkSession->userId());
    connect(m_clerkSession.get(), &ClerkAuthSession::userChanged, m_libraryController.get(),
            [controller = m_libraryController.get(), library = m_library.get(), session = m_clerkSession.get()] {
                controller->setCurrentUser(session->userId());
                library->setCurrentUser(session->userId());
            });
    connect(m_clerk.get(), &AuthClient::accountDeleted, m_library.get(), &MusicLibrary::forgetUser);

    // The start-up task: the player finds downloaded files through the download manager, and songs
    // through the store without keeping it alive.
    m_player->setDownloadManager(new DownloadManagerPlaybackDownloads(*m_downloads, m_downloads.get()));
    // A video that starts pauses the music: one sound at a time.
    VideoPlayerViewModel::setPlayer(m_player.get());
    VideoPlayerViewModel::setEmbedCheck(m_playerHttp.get());
    m_player->setCatalogProvider([library = QPointer<MusicLibrary>(m_library.get())] {
        return library ? library->knownSongs() : QList<Song>{};
    });
}

void TunoraApp::startServicesAfterFirstFrame(QQuickWindow &window, std::chrono::milliseconds fallback,
                                             std::chrono::milliseconds settle)
{
    // The catalogue's answers come back through the event loop, which turns only after this call:
    // held from here, none is built into the window before its first frame.
    m_library->holdAnswers();
    // frameSwapped comes from the render thread; the services start on this object's thread.
    auto *firstFrame = new QObject(this);
    connect(&window, &QQuickWindow::frameSwapped, firstFrame, [this, firstFrame, settle] {
        firstFrame->deleteLater();
        m_library->releaseAnswers();
        // Started with the released answers, they took the GUI thread while the first page's
        // pictures came back.
        QTimer::singleShot(settle, this, &TunoraApp::startDeferredServices);
    }, Qt::QueuedConnection);
    // A window that is not shown draws no frame.
    QTimer::singleShot(fallback, firstFrame, [this] { startDeferredServices(); });
}

void TunoraApp::startDeferredServices()
{
    m_library->releaseAnswers();
    if (m_mpris)
        return;
    m_reachability->ask();
    m_mpris = std::make_unique<MprisService>(*m_nowPlaying);
}

TunoraApp::~TunoraApp()
{
    AuthenticationViewModel::setDefaultProfileRepository(nullptr);
    NewsletterConsentPromptModel::setDefaultProfileRepository(nullptr);
    RequireNameDialogModel::setDefaultProfileRepository(nullptr);
    NewsDetailViewModel::setDefaults(nullptr, nullptr);
    DownloadManager::setShared(nullptr);
    ImageCache::setShared(nullptr);
    LibraryController::setShared(nullptr);
    VideoPlayerViewModel::setEmbedCheck(nullptr);
}

AppConfiguration TunoraApp::readConfiguration()
{
    try {
        return AppConfiguration::live();
    } catch (const CatalogError &error) {
        std::printf("%s\n", qPrintable(AppConfiguration::fallbackLine(error)));
        std::fflush(stdout);
        return AppConfiguration::fallback();
    }
}

TunoraApp *TunoraApp::create(QQmlEngine *, QJSEngine *)
{
    if (currentApp)
        QJSEngine::setObjectOwnership(currentApp, QJSEngine::CppOwnership);
    return currentApp;
}

QObject *TunoraApp::libraryObject() const
{
    return m_library.get();
}

QObject *TunoraApp::profileRepositoryObject() const
{
    return m_profileRepository.get();
}

QObject *TunoraApp::authSessionObject() const
{
    return m_clerkSession.get();
}

QObject *TunoraApp::downloadsObject() const
{
    return m_downloads.get();
}

QObject *TunoraApp::playerObject() const
{
    return m_player.get();
}

QVariant TunoraApp::analyticsValue() const
{
    return m_analytics ? QVariant::fromValue(m_analytics.get()) : QVariant();
}

QObject *TunoraApp::lyricsSourceObject() const
{
    return m_lyricsSource.get();
}

QString TunoraApp::downloadsFolder() const
{
    return m_downloads->root();
}

TunoraApp::Folders TunoraApp::defaultFolders()
{
    // Downloads are the user's own files, so they live where the user keeps documents.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return {ImageCache::defaultDirectory(), QDir(documents).filePath(QStringLiteral("TunoraDownloads")),
            UserDefaults::standardFilePath()};
}

} // namespace tunora
