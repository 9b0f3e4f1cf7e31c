/*
 * Loads one song's lyrics and keeps the index of the line that matches the followed player's
 * position. A load tries the downloaded file synchronously and only then starts a coroutine that
 * asks the source. Both paths end in setLyrics(), which announces the lines and recomputes the
 * active index, as do the player's timing signals. The setters emit only on a real change, so
 * repeated calls are quiet. load() and follow() are independent and may come in either order:
 * until both have supplied their part, the active index is -1.
 */
#include "NowPlayingLyrics.h"

#include "DownloadFolder.h"
#include "LyricTimeline.h"
#include "PlayerController.h"
#include "SongLyricsSource.h"
#include "StrictJsonReader.h"
#include "UserFacingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tunora {

std::optional<QString> NowPlayingLyrics::lyricsFilePath(const QString &downloadsFolder, const QString &songID)
{
    return DownloadFolder(downloadsFolder).lyricsFile(songID);
}

QStringList NowPlayingLyrics::lineTexts() const
{
    // Stays empty both without lyrics and with lyrics that hold no lines.
    QStringList texts;
    if (m_lyrics) {
        texts.reserve(m_lyrics->lines.size());
        for (const LyricLine &line : m_lyrics->lines)
            texts.append(line.text);
    }
    return texts;
}

void NowPlayingLyrics::load(const std::optional<Song> &song, const QString &downloadsFolder, SongLyricsSource *source,
                            bool force)
{
    const std::optional<QString> songID = song ? std::optional(song->id) : std::nullopt;
    // A finished load that found nothing leaves m_lyrics empty with no task running, so asking
    // again for the same id does retry.
    if (!force && songID == m_songID && (m_task.isRunning() || m_lyrics || !song))
        return;
    const bool songChanged = songID != m_songID;
    m_songID = songID;
    // Stops the older request before any state changes, including when the new song is none or its
    // lyrics come from a file.
    m_task.cancel();
    // A superseded catalogue request leaves no spinner behind.
    setLoading(false);
    // The lines of the song before must not be shown, followed or clicked against this song's
    // position while its own lyrics load.
    if (!song || songChanged)
        setLyrics(std::nullopt);
    if (!song)
        return;
    // A readable file is set before load() returns, so isLoading() never turns true for it.
    if (const auto path = lyricsFilePath(downloadsFolder, song->id)) {
        QFile file(*path);
        if (file.open(QIODevice::ReadOnly)) {
            try {
                setLyrics(StrictJsonReader::read<Lyrics>(file.readAll()));
                return;
            } catch (const std::exception &) {
                // An unreadable file is as good as none: ask the catalogue.
            }
        }
    }
    if (!source) {
        // After a forced reload of the same song the old lines are still in place, so they are
        // cleared here.
        setLyrics(std::nullopt);
        return;
    }
    setLoading(true);
    // Weak pointers and a copied slug: this object may be destroyed while the answer is awaited,
    // and the source before it is asked.
    m_task.start([self = QPointer(this), source = QPointer(source), slug = song->slug](std::stop_token stop)
                     -> QCoro::Task<> {
        std::optional<Lyrics> lyrics;
        try {
            if (source)
                lyrics = co_await source->lyrics(slug, stop);
        } catch (const Cancelled &) {
            // Passed on ahead of the general handler, so a cancelled load writes nothing, while
            // other errors count as "no lyrics".
            throw;
        } catch (const std::exception &) {
            lyrics.reset();
        }
        // The source may still answer after a stop was requested. Without this check song A's late
        // lines could replace those of song B.
        if (!self || stop.stop_requested())
            co_return;
        self->setLyrics(std::move(lyrics));
        self->setLoading(false);
    });
}

void NowPlayingLyrics::setLyrics(std::optional<Lyrics> lyrics)
{
    if (m_lyrics == lyrics)
        return;
    // Lines are stored and announced before the index is recomputed, so a new index arrives when
    // views can already read the lines it points into.
    m_lyrics = std::move(lyrics);
    Q_EMIT lyricsChanged();
    updateActiveIndex();
}

void NowPlayingLyrics::follow(PlayerController *player)
{
    // Also runs when the same player is followed again, which keeps each signal connected once.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (player) {
        // The window's start, length and whole-song flag matter as much as the position: each can
        // change which line is active.
        for (auto signal : {&PlayerController::positionChanged, &PlayerController::durationChanged,
                            &PlayerController::playbackStartSecondsChanged,
                            &PlayerController::isFullPlaybackSessionChanged})
            connect(player, signal, this, &NowPlayingLyrics::updateActiveIndex);
    }
    updateActiveIndex();
}

LyricTimeline NowPlayingLyrics::timeline(const PlayerController &player)
{
    return {.windowStart = player.playbackStartSeconds(),
            .windowDuration = player.duration(),
            .wholeSong = player.isFullPlaybackSession()};
}

bool NowPlayingLyrics::seekToLine(int index)
{
    // The range check comes before at(), so an index from a view that still shows older lines
    // gives false.
    if (!m_player || !m_lyrics || index < 0 || index >= m_lyrics->lines.size())
        return false;
    const auto fraction = timeline(*m_player).seekFraction(m_lyrics->lines.at(index));
    if (!fraction)
        return false;
    m_player->seek(*fraction);
    return true;
}

void NowPlayingLyrics::updateActiveIndex()
{
    int active = -1;
    if (m_player && m_lyrics) {
        if (const auto index = timeline(*m_player).activeIndex(m_lyrics->lines, m_player->position()))
            active = int(*index);
    }
    // Position updates that stay within one line emit nothing.
    if (active == m_activeIndex)
        return;
    m_activeIndex = active;
    Q_EMIT activeIndexChanged();
}

void NowPlayingLyrics::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

} // namespace tunora
