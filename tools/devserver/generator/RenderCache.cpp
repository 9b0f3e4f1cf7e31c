/*
 * Holds one JSON object per song id, with the fingerprint of the song's inputs and the timings its
 * rendering gave. The constructor loads the file once, lookups and stores work on the object in
 * memory, and the file changes only in save. A lookup answers only when the fingerprint matches,
 * so a song with changed inputs looks like one not yet rendered.
 */
#include "RenderCache.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <stdexcept>

namespace tunora::devserver {

RenderCache::RenderCache(QString path) : m_path(std::move(path))
{
    // A missing or malformed file leaves the object empty, so nothing is found and the songs are
    // rendered afresh.
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        m_entries = QJsonDocument::fromJson(file.readAll()).object();
}

std::optional<RenderedSong> RenderCache::find(const QString &songId, const QString &fingerprint) const
{
    const QJsonObject entry = m_entries.value(songId).toObject();
    if (entry.value(QStringLiteral("fingerprint")).toString() != fingerprint)
        return std::nullopt;
    RenderedSong song;
    song.durationSeconds = entry.value(QStringLiteral("duration")).toDouble();
    song.previewStartSeconds = entry.value(QStringLiteral("previewStart")).toDouble();
    song.previewDurationSeconds = entry.value(QStringLiteral("previewDuration")).toDouble();
    for (const QJsonValue &value : entry.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject line = value.toObject();
        song.lines.append({line.value(QStringLiteral("text")).toString(), line.value(QStringLiteral("startMs")).toInteger(),
                           line.value(QStringLiteral("endMs")).toInteger()});
    }
    // An entry with no positive duration or no lines counts as a miss, so a damaged one leads to a
    // new rendering, not a song of zero length.
    if (song.durationSeconds <= 0 || song.lines.isEmpty())
        return std::nullopt;
    return song;
}

void RenderCache::store(const QString &songId, const QString &fingerprint, const RenderedSong &song)
{
    QJsonArray lines;
    for (const TimedLine &line : song.lines)
        lines.append(QJsonObject{{"text", line.text}, {"startMs", line.startMs}, {"endMs", line.endMs}});
    // Replaces the song's earlier entry: only the latest fingerprint is kept.
    m_entries.insert(songId, QJsonObject{{"fingerprint", fingerprint},
                                         {"duration", song.durationSeconds},
                                         {"previewStart", song.previewStartSeconds},
                                         {"previewDuration", song.previewDurationSeconds},
                                         {"lines", lines}});
}

void RenderCache::save() const
{
    // QSaveFile replaces the old file only in commit, which also reports an earlier failed write.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(m_path).toStdString());
    file.write(QJsonDocument(m_entries).toJson());
    if (!file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(m_path).toStdString());
}

} // namespace tunora::devserver
