#include "SongDetailViewModel.h"

#include "AnalyticsService.h"
#include "AppConfiguration.h"
#include "ArtworkAverageColor.h"
#include "CatalogError.h"
#include "CatalogRepository.h"
#include "LibraryController.h"
#include "MusicLibrary.h"
#include "PublicSite.h"
#include "PlaybackQueueEntry.h"
#include "PlayerController.h"
#include "Settled.h"
#include "StrictJsonReader.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "UserFacingError.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>

namespace tunora {

SongDetailViewModel::SongDetailViewModel(QObject *parent) : DetailPageModel(parent)
{
    connect(this, &SongDetailViewModel::isLoadingChanged, this, &SongDetailViewModel::pageStateChanged);
    connect(this, &SongDetailViewModel::errorMessageChanged, this, &SongDetailViewModel::pageStateChanged);
    connect(this, &SongDetailViewModel::isOnlineChanged, this, &SongDetailViewModel::pageStateChanged);
    connect(this, &SongDetailViewModel::detailChanged, this, &SongDetailViewModel::pageStateChanged);
    connect(this, &SongDetailViewModel::detailChanged, this, &SongDetailViewModel::downloadStateChanged);
    connect(this, &SongDetailViewModel::detailChanged, this, &SongDetailViewModel::playbackChanged);
    connect(this, &SongDetailViewModel::detailChanged, this, &SongDetailViewModel::libraryStateChanged);
}

SongDetailViewModel::~SongDetailViewModel() = default;

QObject *SongDetailViewModel::player() const
{
    return m_player;
}

void SongDetailViewModel::setPlayer(QObject *player)
{
    auto *controller = qobject_cast<PlayerController *>(player);
    if (controller == m_player)
        return;
    m_player = controller;
    connectPlayer();
    Q_EMIT playerChanged();
    Q_EMIT playbackChanged();
}

QObject *SongDetailViewModel::preferences() const
{
    return m_preferences;
}

void SongDetailViewModel::setPreferences(QObject *preferences)
{
    auto *controller = qobject_cast<LibraryController *>(preferences);
    if (controller == m_preferences)
        return;
    m_preferences = controller;
    connectPreferences();
    Q_EMIT preferencesChanged();
    Q_EMIT libraryStateChanged();
}

QObject *SongDetailViewModel::downloads() const
{
    return m_downloads;
}

void SongDetailViewModel::setDownloads(QObject *downloads)
{
    auto *manager = qobject_cast<DownloadManager *>(downloads);
    if (manager == m_downloads)
        return;
    m_downloads = manager;
    connectDownloads();
    Q_EMIT downloadsChanged();
    Q_EMIT isOnlineChanged();
    Q_EMIT downloadStateChanged();
}

QVariant SongDetailViewModel::analyticsValue() const
{
    return m_analytics ? QVariant::fromValue(m_analytics) : QVariant();
}

void SongDetailViewModel::setAnalyticsValue(const QVariant &analytics)
{
    setAnalytics(analytics.value<AnalyticsService *>());
}

void SongDetailViewModel::setAnalytics(AnalyticsService *analytics)
{
    if (analytics == m_analytics)
        return;
    m_analytics = analytics;
    Q_EMIT analyticsChanged();
}

void SongDetailViewModel::setSlug(const QString &slug)
{
    setKey(this, &SongDetailViewModel::slugChanged, m_slug, slug);
}

void SongDetailViewModel::setRecommendationIDValue(const QString &id)
{
    const std::optional<QString> value = id.isEmpty() ? std::nullopt : std::optional(id);
    if (value == m_recommendationID)
        return;
    m_recommendationID = value;
    Q_EMIT recommendationIDChanged();
}

void SongDetailViewModel::setHttpClient(std::shared_ptr<HTTPClient> client)
{
    m_http = std::move(client);
}

void SongDetailViewModel::setLocale(const QLocale &locale)
{
    m_locale = locale;
    Q_EMIT detailChanged();
}

bool SongDetailViewModel::isOnline() const
{
    return !m_downloads || m_downloads->isOnline();
}

SongDetailViewModel::PageState SongDetailViewModel::pageState() const
{
    return pageStateFor(m_state.isLoading(), m_state.hasError(), isOnline(), m_detail.has_value());
}

void SongDetailViewModel::setShowDeleteConfirm(bool show)
{
    if (show == m_showDeleteConfirm)
        return;
    m_showDeleteConfirm = show;
    Q_EMIT showDeleteConfirmChanged();
}

// --- The page task ---

namespace {

bool isTransportFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void SongDetailViewModel::startWork()
{
    // Whatever the page was doing before it left (or before its song changed) is dropped.
    stopWork();
    if (m_detail)
        startKeyedTasks();
    if (!isOnline() && loadCachedDetail())
        return;
    load();
}

void SongDetailViewModel::stopWork()
{
    m_state.supersede();
    m_load.cancel();
    m_moreBy.cancel();
    m_colorTask.cancel();
    m_songStateTask.cancel();
}

std::optional<SongDetail> SongDetailViewModel::cachedDetail(const DownloadManager &downloads, const QString &idOrSlug)
{
    const std::optional<Song> song = downloads.downloadedSong(idOrSlug);
    if (!song)
        return std::nullopt;
    SongDetail detail{*song, std::nullopt};
    // The downloads' own path rule: an id that would lead out of the lyrics folder gives none.
    if (const std::optional<QString> path = downloads.lyricsPath(song->id)) {
        QFile file(*path);
        if (file.open(QIODevice::ReadOnly)) {
            try {
                detail.lyrics = StrictJsonReader::read<Lyrics>(file.readAll());
            } catch (const std::exception &) {
                // An unreadable lyrics file leaves the song without lyrics, silently.
            }
        }
    }
    return detail;
}

bool SongDetailViewModel::loadCachedDetail()
{
    if (!m_downloads)
        return false;
    std::optional<SongDetail> detail = cachedDetail(*m_downloads, m_slug);
    if (!detail)
        return false;
    setDetail(detail);
    // An error of an earlier online load would otherwise hide the downloaded copy behind the
    // offline notice.
    m_state.setErrorMessage(std::nullopt);
    m_state.setIsLoading(false);
    return true;
}

void SongDetailViewModel::load()
{
    m_load.cancel();
    m_moreBy.cancel();
    const PageLoad::Stamp stamp = m_state.begin();
    m_moreFromArtist.setSongs({});
    if (!m_library) {
        m_state.fail(stamp, CatalogError::invalidConfiguration().userFacingText());
        return;
    }
    m_load.start([self = QPointer(this), repository = m_library->repository(), slug = m_slug,
                  stamp](std::stop_token stop) -> QCoro::Task<> {
        auto reading = repository->songDetail(slug, stop);
        const auto [detail, failure] = co_await settled(reading);
        if (isStale(self, stop, stamp, failure))
            co_return;
        if (failure)
            self->failLoad(stamp, errorDescription(failure), isTransportFailure(failure));
        else
            self->finishLoad(stamp, *detail);
    });
}

void SongDetailViewModel::retryLoad()
{
    load();
}

void SongDetailViewModel::finishLoad(PageLoad::Stamp stamp, const SongDetail &detail)
{
    if (!m_state.isCurrent(stamp))
        return;
    setDetail(detail);
    m_state.succeed(stamp);
    reportView(detail.song.id);
    loadMoreFromArtist(detail.song, stamp);
}

void SongDetailViewModel::failLoad(PageLoad::Stamp stamp, const QString &message, bool transportFailure)
{
    if (!m_state.isCurrent(stamp))
        return;
    // A network that is up but failing (no DNS, a captive portal, a dead route) is as good as
    // offline for this page: a downloaded song still shows and plays.
    if (transportFailure && loadCachedDetail())
        return;
    // The song shown before, if any, stays in state: the error wins over it.
    m_state.fail(stamp, message);
}

void SongDetailViewModel::reportView(const QString &songID) const
{
    if (!m_analytics)
        return;
    // The report outlives the page; it never fails.
    startDetached([analytics = m_analytics, songID](std::stop_token) -> QCoro::Task<> {
        co_await analytics->trackPlay(songID, QStringLiteral("view"), QStringLiteral("app"));
    });
}

void SongDetailViewModel::loadMoreFromArtist(const Song &song, PageLoad::Stamp stamp)
{
    if (!song.artist || !song.artist->slug || !m_library)
        return;
    m_moreBy.start([self = QPointer(this), repository = m_library->repository(), artistSlug = *song.artist->slug,
                    songID = song.id, stamp](std::stop_token stop) -> QCoro::Task<> {
        QList<Song> songs;
        bool failed = false;
        try {
            const Artist artist = co_await repository->artist(artistSlug, stop);
            songs = co_await repository->songs(artist, stop);
        } catch (...) {
            failed = true;
        }
        if (isStale(self, stop, stamp))
            co_return;
        if (failed) {
            // A failed strip is hidden; nothing is shown for it.
            self->m_moreFromArtist.setSongs({});
            co_return;
        }
        songs.removeIf([&](const Song &other) { return other.id == songID; });
        self->m_moreFromArtist.setSongs(songs);
    });
}

void SongDetailViewModel::startKeyedTasks()
{
    if (!m_detail || !m_state.isOnScreen())
        return;
    const Song &song = m_detail->song;
    const std::optional<QUrl> cover = song.coverURL;
    if (!m_http)
        m_http = std::make_shared<URLSessionHTTPClient>();
    m_colorTask.start(QVariant(cover.value_or(QUrl())),
                      [self = QPointer(this), http = m_http, cover](std::stop_token stop) -> QCoro::Task<> {
                          const std::optional<QColor> color = co_await averageArtworkColor(*http, cover, stop);
                          if (!self || stop.stop_requested())
                              co_return;
                          // No colour keeps the one shown.
                          if (color)
                              self->setAmbientColor(*color);
                      });
    // The library keeps its own request per id; this task only asks again when the song changes.
    m_songStateTask.start(QVariant(song.id),
                          [preferences = m_preferences, songID = song.id](std::stop_token) -> QCoro::Task<> {
                              if (preferences)
                                  preferences->loadSongState(songID);
                              co_return;
                          });
}

// --- State ---

void SongDetailViewModel::setDetail(const std::optional<SongDetail> &detail)
{
    if (detail == m_detail)
        return;
    m_detail = detail;
    Q_EMIT detailChanged();
    startKeyedTasks();
}

void SongDetailViewModel::setAmbientColor(const QColor &color)
{
    if (color == m_ambientColor)
        return;
    m_ambientColor = color;
    Q_EMIT ambientColorChanged();
}

QVariantMap SongDetailViewModel::songValue() const
{
    return m_detail ? DetailSongListModel::rowValue(m_detail->song) : QVariantMap();
}

QVariant SongDetailViewModel::record() const
{
    return m_detail ? QVariant::fromValue(m_detail->song) : QVariant();
}

QString SongDetailViewModel::title() const
{
    return m_detail ? m_detail->song.title : QString();
}

QString SongDetailViewModel::artistName() const
{
    return m_detail ? DetailSongListModel::artistName(m_detail->song) : QString();
}

QString SongDetailViewModel::artistSlug() const
{
    if (!m_detail || !m_detail->song.artist)
        return {};
    return m_detail->song.artist->slug.value_or(QString());
}

QString SongDetailViewModel::genre() const
{
    if (!m_detail)
        return {};
    const QStringList genres = m_detail->song.genres();
    return genres.isEmpty() ? QString() : genres.first();
}

QString SongDetailViewModel::yearText() const
{
    return m_detail ? yearText(m_detail->song.releaseDate) : QString();
}

QString SongDetailViewModel::playsText() const
{
    return m_detail ? countText(m_detail->song.playCount, QStringLiteral("plays"), m_locale) : QString();
}

QString SongDetailViewModel::viewsText() const
{
    return m_detail ? countText(m_detail->song.viewCount, QStringLiteral("views"), m_locale) : QString();
}

QString SongDetailViewModel::videoUrl() const
{
    return m_detail ? m_detail->song.lyricsVideoUrl.value_or(QString()) : QString();
}

QString SongDetailViewModel::shareURLText() const
{
    return m_detail ? shareURL(m_detail->song.slug).toString(QUrl::FullyEncoded) : QString();
}

QString SongDetailViewModel::deleteMessage() const
{
    if (!m_detail)
        return {};
    return QLatin1Char('"') + m_detail->song.title + QStringLiteral("\" will be removed from your device.");
}

QUrl SongDetailViewModel::artworkURL() const
{
    if (!m_detail)
        return {};
    if (m_downloads) {
        const QUrl local = m_downloads->localArtworkURL(m_detail->song.id);
        if (!local.isEmpty())
            return local;
    }
    return m_detail->song.coverURL.value_or(QUrl());
}

bool SongDetailViewModel::isCurrentlyPlaying() const
{
    return m_detail && m_player && isCurrentlyPlaying(*m_player, m_detail->song);
}

bool SongDetailViewModel::isLiked() const
{
    return m_detail && m_preferences && m_preferences->likedSongIDs().contains(m_detail->song.id);
}

bool SongDetailViewModel::isSaved() const
{
    return m_detail && m_preferences && m_preferences->savedSongIDs().contains(m_detail->song.id);
}

bool SongDetailViewModel::isLikeUnknown() const
{
    return m_detail && m_preferences && m_preferences->isLikeUnknown(m_detail->song.id);
}

bool SongDetailViewModel::isSaveUnknown() const
{
    return m_detail && m_preferences && m_preferences->isSaveUnknown(m_detail->song.id);
}

bool SongDetailViewModel::isDownloaded() const
{
    return m_detail && m_downloads && m_downloads->isDownloaded(m_detail->song.id);
}

bool SongDetailViewModel::isPlayable() const
{
    return m_detail && isPlayable(m_detail->song, isDownloaded());
}

double SongDetailViewModel::downloadProgress() const
{
    if (!m_detail || !m_downloads)
        return 0;
    return std::max(m_downloads->progress(m_detail->song.id), 0.0);
}

SongDetailViewModel::DownloadControl SongDetailViewModel::control() const
{
    const bool active = m_detail && m_downloads && m_downloads->isActive(m_detail->song.id);
    const bool hasAudio = m_detail && m_detail->song.audioUrl.has_value();
    return downloadControlFor(isDownloaded(), active, hasAudio, downloadProgress());
}

QString SongDetailViewModel::phaseCaption() const
{
    if (!m_detail || !m_downloads)
        return {};
    const QString &id = m_detail->song.id;
    const int phase = m_downloads->phase(id);
    if (phase < 0)
        return {};
    return downloadProgressLabel(DownloadManager::DownloadPhase(phase), downloadProgress(),
                                 std::max<qint64>(m_downloads->bytes(id), 0));
}

QString SongDetailViewModel::errorCaption() const
{
    if (!m_detail || !m_downloads)
        return {};
    return m_downloads->errorMessage(m_detail->song.id);
}

bool SongDetailViewModel::showsAudioUnavailable() const
{
    return m_detail && !m_detail->song.audioUrl && !isDownloaded();
}

// --- Actions ---

void SongDetailViewModel::togglePlayback()
{
    if (m_detail && m_player)
        togglePlayback(*m_player, m_detail->song, m_recommendationID);
}

void SongDetailViewModel::toggleLike()
{
    // The library shows the change and settles it with the server; nothing is kept here.
    if (m_detail && m_preferences)
        m_preferences->toggleLike(m_detail->song.id);
}

void SongDetailViewModel::toggleSave()
{
    if (m_detail && m_preferences)
        m_preferences->toggleSave(m_detail->song.id);
}

void SongDetailViewModel::downloadAction()
{
    if (!m_detail || !m_downloads)
        return;
    const DownloadControl current = control();
    if (!current.enabled)
        return;
    switch (current.action) {
    case DownloadAction::ConfirmRemoval:
        setShowDeleteConfirm(true);
        break;
    case DownloadAction::Cancel:
        m_downloads->cancel(m_detail->song.id);
        break;
    case DownloadAction::Download:
        // The download goes on when the page leaves; the manager's tables show it wherever the
        // song is shown again.
        startDetached([downloads = m_downloads, detail = *m_detail](std::stop_token) -> QCoro::Task<> {
            if (downloads)
                co_await downloads->download(detail);
        });
        break;
    case DownloadAction::None:
        break;
    }
}

void SongDetailViewModel::removeDownload()
{
    if (m_detail && m_downloads)
        m_downloads->remove(m_detail->song.id);
}

void SongDetailViewModel::copyShareLink()
{
    const QString address = shareURLText();
    if (address.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(address);
}

// --- Rules ---

SongDetailViewModel::PageState SongDetailViewModel::pageStateFor(bool isLoading, bool hasError, bool isOnline,
                                                                 bool hasDetail)
{
    if (isLoading)
        return PageState::Loading;
    if (hasError)
        return isOnline ? PageState::Failure : PageState::OfflineFailure;
    return hasDetail ? PageState::Loaded : PageState::Empty;
}

bool SongDetailViewModel::isPlayable(const Song &song, bool downloaded)
{
    return song.audioUrl.has_value() || downloaded;
}

bool SongDetailViewModel::isCurrentlyPlaying(const PlayerController &player, const Song &song)
{
    return player.current() && player.current()->id == song.id && player.isPlaying();
}

void SongDetailViewModel::togglePlayback(PlayerController &player, const Song &song,
                                         const std::optional<QString> &recommendationID)
{
    if (player.current() && player.current()->id == song.id) {
        player.togglePlayPause();
    } else {
        player.play(PlaybackQueueEntry{QUuid::createUuid(), song, recommendationID,
                                       recommendationID ? QStringLiteral("recommendation") : QStringLiteral("catalog")});
    }
    if (player.isPlaying())
        player.setShowExpandedPlayer(true);
}

SongDetailViewModel::DownloadControl SongDetailViewModel::downloadControlFor(bool downloaded, bool active,
                                                                             bool hasAudio, double progress)
{
    DownloadControl control;
    // The face tests active before downloaded; the name and the action test downloaded first.
    control.face = active ? (progress > 0 ? DownloadFace::Ring : DownloadFace::Spinner)
                          : downloaded ? DownloadFace::Check : DownloadFace::Arrow;
    control.enabled = hasAudio || downloaded || active;
    control.opacity = control.enabled ? 1.0 : 0.5;
    if (downloaded) {
        control.accessibleName = QStringLiteral("Remove download");
        control.action = DownloadAction::ConfirmRemoval;
    } else if (active) {
        control.accessibleName = QStringLiteral("Stop download");
        control.action = DownloadAction::Cancel;
    } else {
        control.accessibleName = QStringLiteral("Download");
        control.action = control.enabled ? DownloadAction::Download : DownloadAction::None;
    }
    return control;
}

QString SongDetailViewModel::downloadProgressLabel(DownloadManager::DownloadPhase phase, double progress, qint64 bytes)
{
    switch (phase) {
    case DownloadManager::DownloadPhase::Queued:
        return QStringLiteral("Queued\u2026");
    case DownloadManager::DownloadPhase::Resolving:
        return QStringLiteral("Finding stream\u2026");
    case DownloadManager::DownloadPhase::Downloading:
        if (progress > 0)
            return QStringLiteral("Downloading %1%").arg(qint64(progress * 100));
        if (bytes < 1)
            return QStringLiteral("Downloading\u2026");
        // QString::number reads neither QLocale nor the C library's LC_NUMERIC (which a Qt
        // application takes from the session): the separator is always a point.
        return QStringLiteral("Downloading ") + QString::number(double(bytes) / 1048576.0, 'f', 1)
            + QStringLiteral(" MB");
    case DownloadManager::DownloadPhase::Finalizing:
        return QStringLiteral("Saving\u2026");
    }
    return {};
}

QString SongDetailViewModel::yearText(const std::optional<QString> &releaseDate)
{
    return releaseDate ? QStringLiteral("\u00B7 ") + releaseDate->left(4) : QString();
}

QString SongDetailViewModel::countText(qint64 count, const QString &unit, const QLocale &locale)
{
    QLocale grouped = locale;
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(count) + QLatin1Char(' ') + unit;
}

QUrl SongDetailViewModel::shareURL(const QString &slug)
{
    return PublicSite::songPage(slug);
}

// --- Connections ---

void SongDetailViewModel::connectDownloads()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_downloadConnections))
        disconnect(connection);
    m_downloadConnections.clear();
    if (!m_downloads)
        return;
    m_downloadConnections = {
        connect(m_downloads, &DownloadManager::isOnlineChanged, this, &SongDetailViewModel::isOnlineChanged),
        connect(m_downloads, &DownloadManager::downloadedSongsChanged, this,
                &SongDetailViewModel::downloadStateChanged),
        connect(m_downloads, &DownloadManager::songChanged, this,
                [this](const QString &songID) {
                    if (m_detail && m_detail->song.id == songID)
                        Q_EMIT downloadStateChanged();
                }),
    };
}

void SongDetailViewModel::connectPlayer()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_playerConnections))
        disconnect(connection);
    m_playerConnections.clear();
    if (!m_player)
        return;
    m_playerConnections = {
        connect(m_player, &PlayerController::currentChanged, this, &SongDetailViewModel::playbackChanged),
        connect(m_player, &PlayerController::isPlayingChanged, this, &SongDetailViewModel::playbackChanged),
    };
}

void SongDetailViewModel::connectPreferences()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_preferenceConnections))
        disconnect(connection);
    m_preferenceConnections.clear();
    if (!m_preferences)
        return;
    m_preferenceConnections = {
        connect(m_preferences, &LibraryController::likedSongIDsChanged, this,
                &SongDetailViewModel::libraryStateChanged),
        connect(m_preferences, &LibraryController::savedSongIDsChanged, this,
                &SongDetailViewModel::libraryStateChanged),
        connect(m_preferences, &LibraryController::unknownChanged, this, &SongDetailViewModel::libraryStateChanged),
    };
}

} // namespace tunora
