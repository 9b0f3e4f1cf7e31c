#pragma once

#include "BackgroundFileWriter.h"
#include "Song.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tunora {

class StrictJsonReader;
class StrictJsonWriter;

// catalog.json: the songs kept for offline listening, in the order they were listed, each with the
// size of its audio when it was saved. Read once at the start; every write replaces the whole file
// atomically off the GUI thread and is numbered by a ticket that `written` reports. Main thread only.
class DownloadCatalog final : public QObject {
    Q_OBJECT
public:
    // One song of catalog.json: the song in its own form, and the size of its audio when it was
    // saved. A reader that knows only songs skips the extra key; an entry without it still reads.
    struct Entry {
        Song song;
        std::optional<qint64> audioBytes;

        static Entry fromJson(const StrictJsonReader &json);
        void writeJson(StrictJsonWriter &json) const;
    };

    explicit DownloadCatalog(QString path, QObject *parent = nullptr);

    const QString &path() const { return m_path; }
    const QList<Song> &songs() const { return m_songs; }
    bool contains(const QString &songID) const;
    std::optional<qint64> audioBytes(const QString &songID) const;
    QList<Entry> entries() const;

    // Reads the file; an unreadable one is set aside, an unreadable entry skipped.
    void load();
    // Drops the listed songs whose audio is gone, empty, or not the size it was saved with;
    // `audioFile` finds a song's audio. True when any went.
    bool dropIncomplete(const std::function<std::optional<QString>(const QString &songID)> &audioFile);
    // Lists `song` last, in place of an earlier listing of its id.
    void list(const Song &song, std::optional<qint64> audioBytes);
    void unlist(const QString &songID);

    // Queues `entries` as the file's next content; the write's ticket.
    quint64 write(const QList<Entry> &entries);
    // Returns once every write asked for is on disk.
    void flush();

Q_SIGNALS:
    // Every write up to `ticket` has settled; `ok` is the last one's outcome.
    void written(quint64 ticket, bool ok, const QString &error);

private:
    QString m_path;
    QList<Song> m_songs;
    // The audio size each listed song was saved with, where the file knows it.
    QHash<QString, qint64> m_audioBytes;
    BackgroundFileWriter m_writer;
};

} // namespace tunora
