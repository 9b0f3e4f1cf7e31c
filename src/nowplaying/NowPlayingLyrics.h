#pragma once

#include "BoundTask.h"
#include "Lyrics.h"
#include "Song.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace tunora {

class PlayerController;
class SongLyricsSource;
struct LyricTimeline;

// The lyrics of the song that plays, for the view models that show them: the downloaded lyrics
// file first, else the catalogue. Only the load of the current song writes: a load superseded
// by a newer song is stopped and its late answer dropped.
class NowPlayingLyrics final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // "lyrics/<song id>.json" under `downloadsFolder`; none when there is no folder or the id
    // would name a file anywhere else.
    static std::optional<QString> lyricsFilePath(const QString &downloadsFolder, const QString &songID);

    // Starts loading for `song` (none: clears). Another song's lines are dropped at once, not when
    // the answer comes. The same song id again does nothing unless forced (another folder or
    // source), and then keeps its lines until the new ones are read.
    void load(const std::optional<Song> &song, const QString &downloadsFolder, SongLyricsSource *source,
              bool force = false);

    const std::optional<Lyrics> &lyrics() const { return m_lyrics; }
    bool isLoading() const { return m_isLoading; }
    bool hasTimedLines() const { return m_lyrics && !m_lyrics->lines.isEmpty(); }
    QStringList lineTexts() const;

    // Follows `player`'s position: the active line, and seeking to a line.
    void follow(PlayerController *player);
    // -1 while no line is active.
    int activeIndex() const { return m_activeIndex; }
    // Seeks to the start of line `index`; false when the line has no time in the playable window.
    bool seekToLine(int index);
    // The playable window of what `player` plays now.
    static LyricTimeline timeline(const PlayerController &player);

Q_SIGNALS:
    void lyricsChanged();
    void isLoadingChanged();
    void activeIndexChanged();

private:
    void setLyrics(std::optional<Lyrics> lyrics);
    void setLoading(bool loading);
    void updateActiveIndex();

    BoundTask m_task;
    std::optional<QString> m_songID;
    std::optional<Lyrics> m_lyrics;
    bool m_isLoading = false;
    QPointer<PlayerController> m_player;
    int m_activeIndex = -1;
};

} // namespace tunora
