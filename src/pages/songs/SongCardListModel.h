#pragma once

#include "Song.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

// Songs as rows of song cards. Each row's `song` is what a card shows: id, slug, title,
// artistName and artistSlug (empty without one), hasArtist, coverURL (as text: a script makes an
// object of each address it reads, and a card only passes it on), and the play and heart counts
// as short texts. Its `record` is the whole tunora::Song, for the song's action menu.
class SongCardListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the page models")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { SongRole = Qt::UserRole + 1, SongIDRole, RecordRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(rowsHeld()); }
    const QList<Song> &songs() const { return m_songs; }
    // Each call may name its rows by `keys`, one per song and unlike each other (a song's place in
    // the caller's own list): while the rows before and after both have keys, a key tells which
    // rows hold the same song, without comparing songs. Keys stand for the same songs until the
    // caller starts over with setSongs().

    // Resets the rows unless the list is the same as before, or holds the same songs in the same
    // places with new values (counts), which change their rows in place; true when they changed.
    bool setSongs(QList<Song> songs, std::optional<QList<qsizetype>> keys = std::nullopt);
    // The same list as setSongs() gives, reached by removing and inserting rows where the new list
    // keeps most rows in their order (a narrower or wider filter), so that views keep the cards of
    // the rows that stay; by a reset otherwise.
    bool updateSongs(QList<Song> songs, std::optional<QList<qsizetype>> keys = std::nullopt);
    // The same list as setSongs() gives, announced as a new order of the same rows when it holds
    // the same songs (a new sort), so that views keep their cards and only show other songs in
    // them; by a reset otherwise.
    bool reorderSongs(QList<Song> songs, std::optional<QList<qsizetype>> keys = std::nullopt);

    static QVariantMap cardValue(const Song &song);

Q_SIGNALS:
    void countChanged();

private:
    bool isKeyed(const std::optional<QList<qsizetype>> &keys, const QList<Song> &songs) const;
    bool isSame(const QList<Song> &songs, const std::optional<QList<qsizetype>> &keys) const;
    // For each row, the row of the new list that holds its song, or -1; a row of the new list is
    // given to one row at most, and only to a later row than the one before it when `inOrder`.
    QList<qsizetype> matchRows(const QList<Song> &songs, const std::optional<QList<qsizetype>> &keys,
                               bool inOrder) const;
    bool changeByRows(const QList<Song> &songs, const std::optional<QList<qsizetype>> &keys);
    void resetTo(QList<Song> songs, std::optional<QList<qsizetype>> keys);

    qsizetype rowsHeld() const { return m_songs.size() + m_passing.size() - m_passed; }
    const Song &songAt(qsizetype row) const
    {
        return row < m_songs.size() ? m_songs.at(row) : m_passing.at(m_passed + row - m_songs.size());
    }

    // The rows. While changeByRows() removes and inserts rows, only those it has passed, and the
    // rest from m_passing, at m_passed on: each row moves once, where removing or inserting in
    // place would move every row after each run.
    QList<Song> m_songs;
    QList<Song> m_passing;
    qsizetype m_passed = 0;
    std::optional<QList<qsizetype>> m_keys;
};

} // namespace tunora
