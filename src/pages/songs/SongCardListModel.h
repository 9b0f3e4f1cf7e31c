#pragma once

#include "Song.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace tunora {

// Songs as rows of song cards. Each row's `song` is what a card shows: id, slug, title,
// artistName and artistSlug (empty without one), hasArtist, coverURL, and the play and heart
// counts as short texts. Its `record` is the whole tunora::Song, for the song's action menu.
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

    int count() const { return int(m_songs.size()); }
    const QList<Song> &songs() const { return m_songs; }
    // Resets the rows unless the list is the same as before; true when they changed.
    bool setSongs(QList<Song> songs);
    // The same list as setSongs() gives, reached by removing and inserting rows where the new list
    // keeps most rows in their order (a narrower or wider filter), so that views keep the cards of
    // the rows that stay; by a reset otherwise.
    bool updateSongs(QList<Song> songs);
    // The same list as setSongs() gives, announced as a new order of the same rows when it holds
    // the same songs (a new sort), so that views keep their cards and only show other songs in
    // them; by a reset otherwise.
    bool reorderSongs(QList<Song> songs);

    static QVariantMap cardValue(const Song &song);

Q_SIGNALS:
    void countChanged();

private:
    bool changeByRows(const QList<Song> &songs);

    QList<Song> m_songs;
};

} // namespace tunora
