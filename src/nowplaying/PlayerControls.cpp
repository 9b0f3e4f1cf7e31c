/*
 * Makes PlayerControlRules callable from QML by adapting argument types: repeat modes arrive as
 * plain integers and are cast to the enum, and players arrive as pointers that may be null.
 */
#include "PlayerControls.h"

#include "PlayerControlRules.h"

namespace tunora {

QString PlayerControls::playSymbol(bool isPlaying)
{
    return PlayerControlRules::playSymbol(isPlaying);
}

QString PlayerControls::playHelp(bool isPlaying)
{
    return PlayerControlRules::playHelp(isPlaying);
}

QString PlayerControls::repeatSymbol(int mode)
{
    // The integer must be a RepeatMode value, as the cast does not check it.
    return PlayerControlRules::repeatSymbol(static_cast<PlayerController::RepeatMode>(mode));
}

bool PlayerControls::isRepeatOn(int mode)
{
    // True for both All and One. Views need it because All and Off share the "repeat" symbol.
    return static_cast<PlayerController::RepeatMode>(mode) != PlayerController::RepeatMode::Off;
}

QString PlayerControls::shuffleState(bool isEnabled)
{
    return PlayerControlRules::shuffleState(isEnabled);
}

QString PlayerControls::repeatState(int mode)
{
    return PlayerControlRules::repeatState(static_cast<PlayerController::RepeatMode>(mode));
}

QString PlayerControls::panelState(bool isShown)
{
    return PlayerControlRules::panelState(isShown);
}

void PlayerControls::previousOrSkipBack(PlayerController *player)
{
    // The rules take a reference, so a null player from QML stops here and the press does nothing.
    if (player)
        PlayerControlRules::previousOrSkipBack(*player);
}

void PlayerControls::nextOrSkipForward(PlayerController *player)
{
    if (player)
        PlayerControlRules::nextOrSkipForward(*player);
}

} // namespace tunora
