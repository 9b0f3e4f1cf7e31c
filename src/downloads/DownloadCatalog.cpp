/*
 * Keeps the list of offline songs in memory and reads and writes it as one JSON file. load() fills
 * the song list and the table of audio sizes, and the editing methods change the two together, so
 * that no size outlives its song. Writing is apart from editing: write() stores the entries it is
 * handed, and the caller decides what they are and when to save.
 */
#include "DownloadCatalog.h"

#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>

#include "DownloadFolder.h"

Q_DECLARE_LOGGING_CATEGORY(lcDownloads)

namespace tunora {

DownloadCatalog::Entry DownloadCatalog::Entry::fromJson(const StrictJsonReader &json)
{
    // The song's keys and audioBytes share one JSON object, which is why the song is read from the
    // same reader and not from a key of its own.
    return {Song::fromJson(json), json.optional<qint64>("audioBytes")};
}

void DownloadCatalog::Entry::writeJson(StrictJsonWriter &json) const
{
    song.writeJson(json);
    json.field("audioBytes", audioBytes);
}

DownloadCatalog::DownloadCatalog(QString path, QObject *parent) : QObject(parent), m_path(std::move(path))
{
    // The path is dropped from the report, since this writer is only ever given the catalogue's
    // own file.
    connect(&m_writer, &BackgroundFileWriter::written, this,
            [this](const QString &, quint64 ticket, bool ok, const QString &error) { Q_EMIT written(ticket, ok, error); });
}

bool DownloadCatalog::contains(const QString &songID) const
{
    return std::any_of(m_songs.begin(), m_songs.end(), [&songID](const Song &song) { return song.id == songID; });
}

std::optional<qint64> DownloadCatalog::audioBytes(const QString &songID) const
{
    const auto found = m_audioBytes.constFind(songID);
    return found == m_audioBytes.cend() ? std::nullopt : std::optional(*found);
}

QList<DownloadCatalog::Entry> DownloadCatalog::entries() const
{
    QList<Entry> entries;
    entries.reserve(m_songs.size());
    for (const Song &song : m_songs)
        entries.append({song, audioBytes(song.id)});
    return entries;
}

void DownloadCatalog::load()
{
    QFile file(m_path);
    // No file yet, as on a first start, leaves the catalogue empty.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    QList<QJsonValue> entries;
    try {
        // Read as raw values first, so that one bad entry costs that entry and not the whole list.
        entries = StrictJsonReader::read<QList<QJsonValue>>(bytes);
    } catch (const std::exception &) {
        // Kept aside, so that the next save does not destroy what a person might still recover.
        const QString aside = m_path + QStringLiteral(".unreadable");
        QFile::remove(aside);
        QFile::rename(m_path, aside);
        qCWarning(lcDownloads) << "The downloads catalogue could not be read; it was set aside";
        return;
    }
    for (const QJsonValue &entry : std::as_const(entries)) {
        try {
            Entry read = StrictJsonReader::read<Entry>(QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact));
            // toObject() makes an empty object of anything else, hence the isObject() test. The id
            // becomes part of file names, so one that cannot serve as such is refused.
            if (!entry.isObject() || !DownloadFolder::isSafeFileStem(read.song.id))
                throw std::runtime_error("unusable entry");
            // The size goes in first, because the song and its id are moved away below.
            if (read.audioBytes)
                m_audioBytes.insert(read.song.id, *read.audioBytes);
            m_songs.append(std::move(read.song));
        } catch (const std::exception &) {
            qCWarning(lcDownloads) << "A downloads catalogue entry could not be read and was skipped";
        }
    }
}

bool DownloadCatalog::dropIncomplete(const std::function<std::optional<QString>(const QString &songID)> &audioFile)
{
    // A removal or a save cut short, or a file changed behind our back.
    const qsizetype listed = m_songs.size();
    m_songs.removeIf([&](const Song &song) {
        const auto file = audioFile(song.id);
        // A missing file counts as 0 bytes. A song saved with 5000 bytes is dropped if its file
        // now has 4000; one without a saved size passes with any size above 0.
        const qint64 size = file ? QFileInfo(*file).size() : 0;
        const auto saved = m_audioBytes.constFind(song.id);
        const bool whole = size > 0 && (saved == m_audioBytes.cend() || *saved == size);
        if (!whole)
            m_audioBytes.remove(song.id);
        return !whole;
    });
    return m_songs.size() != listed;
}

void DownloadCatalog::list(const Song &song, std::optional<qint64> audioBytes)
{
    // Without a new size the old one has to go, or dropIncomplete() would measure the new file
    // against it.
    if (audioBytes)
        m_audioBytes.insert(song.id, *audioBytes);
    else
        m_audioBytes.remove(song.id);
    m_songs.removeIf([&song](const Song &listed) { return listed.id == song.id; });
    m_songs.append(song);
}

void DownloadCatalog::unlist(const QString &songID)
{
    m_songs.removeIf([&songID](const Song &song) { return song.id == songID; });
    m_audioBytes.remove(songID);
}

quint64 DownloadCatalog::write(const QList<Entry> &entries)
{
    // The songs in memory are not consulted, so the entries may include songs that are not listed
    // yet.
    return m_writer.write(m_path, StrictJsonWriter::write(entries));
}

void DownloadCatalog::flush()
{
    m_writer.flush(m_path);
}

} // namespace tunora
