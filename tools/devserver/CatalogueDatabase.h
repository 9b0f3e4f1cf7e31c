#pragma once

#include "CatalogueRecords.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QUrl>

namespace tunora::devserver {

// The generated catalogue, copied into an in-memory SQLite database when the server starts, so
// that the file stays as generated and several servers can share it. Media paths in the file are
// relative ("media/audio/<id>.mp3"); the copy holds them as addresses under the server's origin.
class CatalogueDatabase {
public:
    // All: every song the generator made, those made with an audio fault too, for the downloads'
    // tests to fail on. Playable: those left out, with their lyrics and credits, as the demo
    // serves it.
    enum class Songs { All, Playable };

    // Throws std::runtime_error when the file cannot be read as a catalogue.
    CatalogueDatabase(const QString &cataloguePath, const QUrl &origin, Songs songs = Songs::All);
    ~CatalogueDatabase();
    CatalogueDatabase(const CatalogueDatabase &) = delete;
    CatalogueDatabase &operator=(const CatalogueDatabase &) = delete;

    QSqlDatabase connection() const;

    // The events of an events seed (seed/events.json), their days counted from `today` (the
    // server's UTC day unless a test sets it), so that upcoming events stay upcoming. A picture
    // under media/ (the generator draws each event's) gets the server's address. Throws
    // std::runtime_error on an unreadable seed.
    void seedEvents(const QString &seedPath, const QDate &today);

    QList<SongRecord> publishedSongs() const;
    // The slugs of the songs left out (Songs::Playable).
    QSet<QString> withheldSongSlugs() const { return m_withheldSlugs; }
    QList<ArtistRecord> artists() const;
    bool isPublishedSong(const QString &songId) const;
    // Counts a play or a view of a song; false when there is no such song.
    bool incrementCount(const QString &songId, bool play);

private:
    QString m_connectionName;
    QString m_mediaBase; // the origin with a slash, which relative media addresses follow
    QSet<QString> m_withheldSlugs;
};

} // namespace tunora::devserver
