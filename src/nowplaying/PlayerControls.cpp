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
    return PlayerControlRules::repeatSymbol(static_cast<PlayerController::RepeatMode>(mode));
}

bool PlayerControls::isRepeatOn(int mode)
{
    return static_cast<PlayerController::RepeatMode>(mode) != PlayerController::RepeatMode::Off;
}

void PlayerControls::previousOrSkipBack(PlayerController *player)
{
    if (player)
        PlayerControlRules::previousOrSkipBack(*player);
}

void PlayerControls::nextOrSkipForward(PlayerController *player)
{
    if (player)
        PlayerControlRules::nextOrSkipForward(*player);
}

} // namespace tunora
