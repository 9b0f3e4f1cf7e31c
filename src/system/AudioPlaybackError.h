#pragma once

#include "UserFacingError.h"

#include <QMetaType>

namespace tunora {

// Why the audio player could not play an item. The texts are ours: the engine's messages name
// files and addresses. The engine's own error code and end reason are kept for the log.
class AudioPlaybackError final : public UserFacingError {
public:
    enum class Kind {
        // Not an http(s) address or a local file.
        UnsupportedAddress,
        // The file or the server could not be read: missing file, refused or failed connection,
        // HTTP error, certificate not trusted.
        Unreachable,
        // Read, but not audio the engine can decode.
        UnsupportedFormat,
        // The audio engine itself could not be started.
        EngineUnavailable,
    };

    explicit AudioPlaybackError(Kind kind, int engineError = 0, QString engineReason = {})
        : m_kind(kind), m_engineError(engineError), m_engineReason(std::move(engineReason)) {}

    Kind kind() const { return m_kind; }
    // libmpv's error code (MPV_ERROR_*), 0 when the engine was not involved.
    int engineError() const { return m_engineError; }
    // The engine's end-of-file reason ("error", "redirect"), empty when none.
    QString engineReason() const { return m_engineReason; }
    QString userFacingText() const override;

private:
    Kind m_kind;
    int m_engineError;
    QString m_engineReason;
};

} // namespace tunora

Q_DECLARE_METATYPE(tunora::AudioPlaybackError)
