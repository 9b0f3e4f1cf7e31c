#pragma once

#include "Clock.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <optional>

namespace tunora {

// What the desktop shows as playing, and the media commands it sends back.
struct NowPlayingMetadata {
    // The queue entry's identity: the desktop names the track by it.
    QUuid trackId;
    QString title;
    QString artist;
    QString album;
    // Seconds; the length of what plays, 0 when unknown.
    double length = 0;
    // Cover: a local file or an https address; anything else is not shown.
    QUrl artUrl;

    friend bool operator==(const NowPlayingMetadata &, const NowPlayingMetadata &) = default;
};

// The system now-playing information and remote commands, without the bus: the app publishes
// what plays and which commands are available through the setters, and hears the desktop's
// requests through the ...Requested signals. The MPRIS service (MprisService) puts it on the
// session bus; tests and other front ends can drive it directly.
//
// The position is extrapolated from the last published one while playing, the way desktop
// clients do it; a published position that disagrees with the extrapolation by more than a
// second (a seek, a stall) is announced as seeked(). Main thread only.
class NowPlayingCenter final : public QObject {
    Q_OBJECT
public:
    enum class PlaybackStatus { Stopped, Paused, Playing };
    Q_ENUM(PlaybackStatus)

    // The remote commands whose availability the app controls.
    enum class Command { Play, Pause, NextTrack, PreviousTrack, ChangePosition };
    Q_ENUM(Command)

    explicit NowPlayingCenter(const Clock &clock = SteadyClock::instance(), QObject *parent = nullptr);

    // The app's side.
    void setMetadata(const NowPlayingMetadata &metadata);
    // Nothing is current: no metadata, stopped, position 0.
    void clear();
    void setPlaybackStatus(PlaybackStatus status);
    // Seconds since the start of what plays.
    void setPosition(double seconds);
    void setVolume(double volume);
    void setCommandEnabled(Command command, bool enabled);

    const std::optional<NowPlayingMetadata> &metadata() const { return m_metadata; }
    PlaybackStatus playbackStatus() const { return m_status; }
    double position() const;
    double volume() const { return m_volume; }
    bool isCommandEnabled(Command command) const;

    // The desktop's side. Each request is dropped while its command is disabled, as MPRIS asks.
    void requestPlay();
    void requestPause();
    void requestPlayPause();
    // The player keeps its song when stopped from outside: a stop is a pause.
    void requestStop();
    void requestNext();
    void requestPrevious();
    void requestSeek(double offsetSeconds);
    // Dropped unless `trackId` names the current track and `seconds` lies within it.
    void requestSetPosition(const QUuid &trackId, double seconds);

Q_SIGNALS:
    void playRequested();
    void pauseRequested();
    void togglePlayPauseRequested();
    void nextRequested();
    void previousRequested();
    void seekRequested(double offsetSeconds);
    void setPositionRequested(const QUuid &trackId, double seconds);

    void metadataChanged();
    void playbackStatusChanged();
    void volumeChanged();
    void commandsChanged();
    // The position jumped to `seconds` instead of running on.
    void seeked(double seconds);

private:
    void anchorPosition(double seconds);

    const Clock &m_clock;
    std::optional<NowPlayingMetadata> m_metadata;
    PlaybackStatus m_status = PlaybackStatus::Stopped;
    double m_anchorPosition = 0;
    std::chrono::milliseconds m_anchoredAt{0};
    double m_volume = 1.0;
    unsigned m_enabledCommands = 0;
};

} // namespace tunora
