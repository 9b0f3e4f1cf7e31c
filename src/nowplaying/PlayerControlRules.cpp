/*
 * Stateless decisions shared by the player forms: what the buttons do to a given player, and which
 * symbol, label or cover stands for a given state. Each function works only from its arguments, so
 * callers ask again after a change.
 */
#include "PlayerControlRules.h"

#include "PlaybackDownloads.h"
#include "PlayerController.h"

namespace tunora::PlayerControlRules {

void previousOrSkipBack(PlayerController &player)
{
    // With one entry, or none, this is skip(-15); with two, previous() is called whichever entry
    // is current.
    if (player.queue().size() >= 2)
        player.previous();
    else
        player.skip(-15);
}

void nextOrSkipForward(PlayerController &player)
{
    if (player.queue().size() >= 2)
        player.next(PlaybackTerminalReason::next);
    else
        player.skip(15);
}

void toggleMute(PlayerController &player)
{
    // Any volume other than 0 counts as unmuted: 0.3 goes to 0, and the next call gives 0.8.
    player.setVolume(player.volume() == 0 ? 0.8 : 0);
}

QString volumeSymbol(double volume)
{
    // Only exactly 0 shows the slash, matching the test in toggleMute(); 0.01 still shows the
    // wave.
    return volume == 0 ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
}

QString playSymbol(bool isPlaying)
{
    return isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

QString playHelp(bool isPlaying)
{
    return isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play");
}

QString repeatSymbol(PlayerController::RepeatMode mode)
{
    return mode == PlayerController::RepeatMode::One ? QStringLiteral("repeat.1") : QStringLiteral("repeat");
}

QString shuffleState(bool isEnabled)
{
    return isEnabled ? QStringLiteral("On") : QStringLiteral("Off");
}

QString repeatState(PlayerController::RepeatMode mode)
{
    // Without a default label, compilers can warn when a new mode is not handled; such a value
    // falls through to "Off".
    switch (mode) {
    case PlayerController::RepeatMode::All:
        return QStringLiteral("All");
    case PlayerController::RepeatMode::One:
        return QStringLiteral("One");
    case PlayerController::RepeatMode::Off:
        break;
    }
    return QStringLiteral("Off");
}

QString panelState(bool isShown)
{
    return isShown ? QStringLiteral("Shown") : QStringLiteral("Hidden");
}

QString artistName(const Song &song)
{
    return song.artistDisplayName();
}

QUrl artworkURL(const PlayerController &player, const Song &song)
{
    // The player may have no download manager, and the manager no cover for this song; either way
    // the song's own address is used.
    if (PlaybackDownloads *downloads = player.downloadManager()) {
        if (auto local = downloads->localArtworkURL(song.id))
            return *local;
    }
    // A song without a cover address gives an empty URL.
    return song.coverURL.value_or(QUrl());
}

QString autoPlayLabel(bool isMixLoading)
{
    return isMixLoading ? QStringLiteral("Auto Mix\u2026") : QStringLiteral("AutoPlay");
}

} // namespace tunora::PlayerControlRules
