#include "AudioPlaybackError.h"

namespace tunora {

QString AudioPlaybackError::userFacingText() const
{
    switch (m_kind) {
    case Kind::UnsupportedAddress:
        return QStringLiteral("This song's audio address is not supported.");
    case Kind::Unreachable:
        return QStringLiteral("This song's audio could not be loaded.");
    case Kind::UnsupportedFormat:
        return QStringLiteral("This song's audio is in a format that cannot be played.");
    case Kind::EngineUnavailable:
        return QStringLiteral("Audio playback is not available on this system.");
    }
    return {};
}

} // namespace tunora
