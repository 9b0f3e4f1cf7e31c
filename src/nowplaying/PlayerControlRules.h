#pragma once

#include <QString>
#include <QUrl>

#include "PlayerController.h"

namespace tunora {

struct Song;

// The rules every player form shares.
namespace PlayerControlRules {

// With fewer than two queue entries the skip buttons move 15 seconds within the song.
void previousOrSkipBack(PlayerController &player);
void nextOrSkipForward(PlayerController &player);
// Unmuting always gives 0.8: the volume before muting is not remembered.
void toggleMute(PlayerController &player);
QString volumeSymbol(double volume);
// "pause.fill" with "Pause" while playing, else "play.fill" with "Play".
QString playSymbol(bool isPlaying);
QString playHelp(bool isPlaying);
// "repeat.1" while one song repeats, else "repeat".
QString repeatSymbol(PlayerController::RepeatMode mode);
// What a mode button tells assistive technology beside its name, which stays: the colour and
// the symbol alone say nothing to a screen reader. "On" or "Off" for shuffle; "Off", "All" or
// "One" for repeat; "Shown" or "Hidden" for a panel's toggle.
QString shuffleState(bool isEnabled);
QString repeatState(PlayerController::RepeatMode mode);
QString panelState(bool isShown);
QString artistName(const Song &song);
// The downloaded cover when the player's download manager has one, else the cover address.
QUrl artworkURL(const PlayerController &player, const Song &song);
// "Auto Mix…" while a mix request runs, else "AutoPlay".
QString autoPlayLabel(bool isMixLoading);

} // namespace PlayerControlRules

} // namespace tunora
