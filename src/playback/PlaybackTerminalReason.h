#pragma once

namespace tunora {

// Why a playback session ended.
enum class PlaybackTerminalReason { completed, skipped, next, replaced, stopped, backgrounded };

} // namespace tunora
