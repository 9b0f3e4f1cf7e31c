#pragma once

#include "SongRenderer.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tunora::devserver {

// What earlier runs rendered, so that a second generation only makes the audio whose inputs
// changed. Kept as JSON beside the media.
class RenderCache {
public:
    explicit RenderCache(QString path);

    std::optional<RenderedSong> find(const QString &songId, const QString &fingerprint) const;
    void store(const QString &songId, const QString &fingerprint, const RenderedSong &song);
    // Throws std::runtime_error.
    void save() const;

private:
    QString m_path;
    QJsonObject m_entries;
};

} // namespace tunora::devserver
