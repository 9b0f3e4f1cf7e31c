// What the desktop shows as playing (title, artist, album, window length, position, cover) and
// the media commands it sends back: media keys, the sound menu, the lock screen.

#include "PlayerController.h"

#include "AudioPlayer.h"
#include "BoundTask.h"
#include "HTTPClient.h"
#include "NowPlayingCenter.h"
#include "UserFacingError.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcNowPlaying, "tunora.nowplaying")

namespace tunora {

namespace {

using Command = NowPlayingCenter::Command;

constexpr qsizetype kRememberedArtworkFailures = 64;

QString defaultArtworkFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/now-playing");
}

// Clients fetch the cover themselves from what we name; we fetch only secure addresses.
bool isFetchableArtwork(const QUrl &address)
{
    return address.isValid() && address.scheme().compare(u"https", Qt::CaseInsensitive) == 0
        && !address.host().isEmpty();
}

} // namespace

void PlayerController::configureRemoteCommands()
{
    // Each command runs from the event loop, after the bus call that asked for it has returned.
    const auto add = [this](auto signal, auto handler) {
        m_remoteCommandTargets.append(connect(&m_nowPlaying, signal, this, handler, Qt::QueuedConnection));
    };
    add(&NowPlayingCenter::playRequested, [this] {
        if (!m_isPlaying)
            togglePlayPause();
    });
    add(&NowPlayingCenter::pauseRequested, [this] {
        if (m_isPlaying)
            togglePlayPause();
    });
    // The media key and PlayPause of MPRIS.
    add(&NowPlayingCenter::togglePlayPauseRequested, [this] { togglePlayPause(); });
    add(&NowPlayingCenter::nextRequested, [this] { next(PlaybackTerminalReason::next); });
    add(&NowPlayingCenter::previousRequested, [this] { previous(); });
    // Positions from the desktop are relative to the playable window, as published.
    add(&NowPlayingCenter::setPositionRequested, [this](const QUuid &, double seconds) {
        if (m_duration > 0)
            seek(seconds / m_duration);
    });
    add(&NowPlayingCenter::seekRequested, [this](double offset) { skip(offset); });
    Q_EMIT remoteCommandTargetsChanged();
    updateRemoteCommandAvailability();
}

void PlayerController::updateRemoteCommandAvailability()
{
    const bool hasCurrent = m_current.has_value();
    const bool canMove = hasCurrent && m_queue.size() > 1;
    m_nowPlaying.setCommandEnabled(Command::Play, hasCurrent);
    m_nowPlaying.setCommandEnabled(Command::Pause, hasCurrent);
    m_nowPlaying.setCommandEnabled(Command::NextTrack, canMove);
    m_nowPlaying.setCommandEnabled(Command::PreviousTrack, canMove);
    // Guests cannot scrub from the desktop, even in a downloaded song.
    m_nowPlaying.setCommandEnabled(Command::ChangePosition, m_hasFullPlaybackAccess());
}

void PlayerController::updateNowPlayingInfo()
{
    if (!m_current) {
        m_nowPlaying.clear();
        return;
    }
    const Song song = *m_current;
    if (m_cachedArtworkSongID != song.id && m_downloadManager) {
        const std::optional<QUrl> file = m_downloadManager->localArtworkURL(song.id);
        if (file && file->isLocalFile() && !m_failedArtwork.contains(*file)) {
            if (isDecodableImage(*file))
                setCachedArtwork(song.id, *file);
            else
                rememberArtworkFailure(*file);
        }
    }
    const std::optional<PlaybackQueueEntry> entry = currentEntry();
    NowPlayingMetadata metadata{
        .trackId = entry ? entry->id : QUuid(),
        .title = song.title,
        .artist = song.artistDisplayName(),
        .album = song.album.value_or(QString()),
        .length = m_duration,
        .artUrl = m_cachedArtworkSongID == song.id ? m_cachedArtworkImage : QUrl(),
    };
    m_nowPlaying.setMetadata(metadata);
    m_nowPlaying.setPlaybackStatus(m_isPlaying ? NowPlayingCenter::PlaybackStatus::Playing
                                               : NowPlayingCenter::PlaybackStatus::Paused);
    m_nowPlaying.setPosition(m_position);
    if (m_cachedArtworkSongID != song.id && song.coverURL)
        startArtworkDownload(*song.coverURL, song.id);
}

void PlayerController::publishPlaybackState()
{
    // A pause shows on the desktop at once, not at the next full publication. Published once the
    // operation is over, so that moving to the next song (a pause, then play) shows no pause, and
    // with the time at which the player stopped.
    if (m_playbackStatePublishQueued)
        return;
    m_playbackStatePublishQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_playbackStatePublishQueued = false;
            if (!m_current || !m_nowPlaying.metadata())
                return;
            m_nowPlaying.setPlaybackStatus(m_isPlaying ? NowPlayingCenter::PlaybackStatus::Playing
                                                       : NowPlayingCenter::PlaybackStatus::Paused);
            m_nowPlaying.setPosition(m_position);
        },
        Qt::QueuedConnection);
}

void PlayerController::startArtworkDownload(const QUrl &address, const QString &songID)
{
    if (!isFetchableArtwork(address) || m_failedArtwork.contains(address) || m_artworkInFlight == address)
        return;
    m_artworkInFlight = address;
    startDetached([self = QPointer<PlayerController>(this), address, songID](std::stop_token stop) {
        return fetchArtwork(self, address, songID, stop);
    }, m_lifetime.get_token());
}

QCoro::Task<> PlayerController::fetchArtwork(QPointer<PlayerController> self, QUrl address, QString songID,
                                             std::stop_token stop)
{
    HttpRequest request;
    request.url = address;
    std::optional<HttpResult> result;
    try {
        result = co_await self->m_http.send(request, stop);
    } catch (const Cancelled &) {
        throw;
    } catch (const std::exception &) {
        // Transport failures are remembered like bad answers below.
    }
    if (!self)
        co_return;
    if (self->m_artworkInFlight == address)
        self->m_artworkInFlight = QUrl();

    QByteArray format;
    if (result && result->response.isSuccess()) {
        QBuffer buffer(&result->body);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        format = reader.format();
        if (reader.read().isNull())
            format.clear();
    }
    // A failure is remembered for the song it was fetched for only; the song that plays now
    // fetches its cover itself.
    const bool forCurrentSong = self->m_current && self->m_current->id == songID;
    if (format.isEmpty()) {
        if (forCurrentSong)
            self->rememberArtworkFailure(address);
        co_return;
    }

    // The desktop reads covers from files: keep it in our cache folder, named by its address.
    const QString folder = self->m_artworkFolder.isEmpty() ? defaultArtworkFolder() : self->m_artworkFolder;
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(address.toEncoded(), QCryptographicHash::Sha256).toHex().left(32));
    const QString path = folder + QStringLiteral("/cover-") + name + u'.' + QString::fromLatin1(format);
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(result->body) != result->body.size()
        || !file.commit()) {
        qCWarning(lcNowPlaying) << "Could not keep the cover for the desktop in" << folder;
        if (forCurrentSong)
            self->rememberArtworkFailure(address);
        co_return;
    }
    self->applyNowPlayingArtwork(QUrl::fromLocalFile(path), songID);
}

void PlayerController::applyNowPlayingArtwork(const QUrl &image, const QString &songID)
{
    const QString folder = m_artworkFolder.isEmpty() ? defaultArtworkFolder() : m_artworkFolder;
    const auto isOurs = [&](const QUrl &file) {
        return file.isLocalFile() && QFileInfo(file.toLocalFile()).absolutePath() == QFileInfo(folder).absoluteFilePath();
    };
    if (!m_current || m_current->id != songID) {
        // The song changed while its cover came: it is not shown and not kept.
        if (isOurs(image) && image != m_cachedArtworkImage)
            QFile::remove(image.toLocalFile());
        return;
    }
    const QUrl previous = m_cachedArtworkImage;
    setCachedArtwork(songID, image);
    // One cover is kept; a downloaded song's own cover is never ours to remove.
    if (previous != image && isOurs(previous))
        QFile::remove(previous.toLocalFile());
    const std::optional<PlaybackQueueEntry> entry = currentEntry();
    if (std::optional<NowPlayingMetadata> metadata = m_nowPlaying.metadata(); metadata && entry && metadata->trackId == entry->id) {
        metadata->artUrl = image;
        m_nowPlaying.setMetadata(*metadata);
    }
}

void PlayerController::rememberArtworkFailure(const QUrl &address)
{
    if (m_failedArtwork.contains(address))
        return;
    if (m_failedArtwork.size() >= kRememberedArtworkFailures)
        m_failedArtwork.removeFirst();
    m_failedArtwork.append(address);
}

bool PlayerController::isDecodableImage(const QUrl &file)
{
    QImageReader reader(file.toLocalFile());
    return !reader.read().isNull();
}

} // namespace tunora
