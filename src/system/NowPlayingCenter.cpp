/*
 * Holds the published playback state, turns changes to it into signals, and passes a desktop
 * request on only while its command's bit is set. The position is kept as an anchor, a number of
 * seconds plus the clock time it was taken, from which position() works out the current value.
 * Requests change nothing here: the state moves only when a setter or clear() is called.
 */
#include "NowPlayingCenter.h"

#include <algorithm>
#include <cmath>

namespace tunora {

namespace {

// Publications come about once a second; a stall or a seek shows as a larger disagreement.
constexpr double kJumpTolerance = 1.0;

// One bit per enum value: Play gives 1, Pause 2, NextTrack 4, so a mask of 3 allows Play and
// Pause.
unsigned bit(NowPlayingCenter::Command command)
{
    return 1u << static_cast<unsigned>(command);
}

} // namespace

NowPlayingCenter::NowPlayingCenter(const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void NowPlayingCenter::setMetadata(const NowPlayingMetadata &metadata)
{
    if (m_metadata == metadata)
        return;
    // Another track starts at its beginning; that is no seek.
    if (!m_metadata || m_metadata->trackId != metadata.trackId)
        anchorPosition(0);
    m_metadata = metadata;
    Q_EMIT metadataChanged();
}

void NowPlayingCenter::clear()
{
    // Noted before the reset, so that clearing an already empty center emits nothing; the signals
    // come last, when listeners can read the cleared state.
    const bool hadMetadata = m_metadata.has_value();
    const bool wasStopped = m_status == PlaybackStatus::Stopped;
    m_metadata.reset();
    m_status = PlaybackStatus::Stopped;
    anchorPosition(0);
    if (hadMetadata)
        Q_EMIT metadataChanged();
    if (!wasStopped)
        Q_EMIT playbackStatusChanged();
}

void NowPlayingCenter::setPlaybackStatus(PlaybackStatus status)
{
    if (status == m_status)
        return;
    // Freeze the position where it was (pause) or let it run on from there (play).
    anchorPosition(position());
    // Must follow the anchoring: position() depends on the old status, and with Paused already set
    // it would return the previous anchor and lose the time played since.
    m_status = status;
    Q_EMIT playbackStatusChanged();
}

void NowPlayingCenter::setPosition(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    seconds = std::max(seconds, 0.0);
    // Read before the anchor moves. Playing from an anchor of 10 taken one second ago, 11 is
    // expected: 11.6 only re-anchors, while 30 also emits seeked(30).
    const double expected = position();
    anchorPosition(seconds);
    if (std::abs(seconds - expected) > kJumpTolerance)
        Q_EMIT seeked(seconds);
}

void NowPlayingCenter::setVolume(double volume)
{
    volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    if (volume == m_volume)
        return;
    m_volume = volume;
    Q_EMIT volumeChanged();
}

void NowPlayingCenter::setCommandEnabled(Command command, bool enabled)
{
    const unsigned commands = enabled ? (m_enabledCommands | bit(command)) : (m_enabledCommands & ~bit(command));
    if (commands == m_enabledCommands)
        return;
    m_enabledCommands = commands;
    Q_EMIT commandsChanged();
}

double NowPlayingCenter::position() const
{
    if (m_status != PlaybackStatus::Playing)
        return m_anchorPosition;
    const double position = m_anchorPosition + std::chrono::duration<double>(m_clock.now() - m_anchoredAt).count();
    // Keeps the extrapolation from running past the end of the track; an unknown length sets no
    // cap.
    return m_metadata && m_metadata->length > 0 ? std::min(position, m_metadata->length) : position;
}

bool NowPlayingCenter::isCommandEnabled(Command command) const
{
    return (m_enabledCommands & bit(command)) != 0;
}

void NowPlayingCenter::requestPlay()
{
    if (isCommandEnabled(Command::Play))
        Q_EMIT playRequested();
}

void NowPlayingCenter::requestPause()
{
    if (isCommandEnabled(Command::Pause))
        Q_EMIT pauseRequested();
}

void NowPlayingCenter::requestPlayPause()
{
    // Checks the command the toggle amounts to: Pause while playing, Play when paused or stopped.
    if (isCommandEnabled(m_status == PlaybackStatus::Playing ? Command::Pause : Command::Play))
        Q_EMIT togglePlayPauseRequested();
}

void NowPlayingCenter::requestStop()
{
    requestPause();
}

void NowPlayingCenter::requestNext()
{
    if (isCommandEnabled(Command::NextTrack))
        Q_EMIT nextRequested();
}

void NowPlayingCenter::requestPrevious()
{
    if (isCommandEnabled(Command::PreviousTrack))
        Q_EMIT previousRequested();
}

void NowPlayingCenter::requestSeek(double offsetSeconds)
{
    if (isCommandEnabled(Command::ChangePosition) && std::isfinite(offsetSeconds))
        Q_EMIT seekRequested(offsetSeconds);
}

void NowPlayingCenter::requestSetPosition(const QUuid &trackId, double seconds)
{
    if (!isCommandEnabled(Command::ChangePosition) || !m_metadata || m_metadata->trackId != trackId)
        return;
    // The exact end is accepted, and with an unknown length there is no upper limit.
    if (!std::isfinite(seconds) || seconds < 0 || (m_metadata->length > 0 && seconds > m_metadata->length))
        return;
    Q_EMIT setPositionRequested(trackId, seconds);
}

void NowPlayingCenter::anchorPosition(double seconds)
{
    m_anchorPosition = seconds;
    m_anchoredAt = m_clock.now();
}

} // namespace tunora
