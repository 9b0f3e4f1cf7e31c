#pragma once

#include "Song.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace tunora {

// Songs as the detail pages list them: each row's `song` holds id, slug, title, coverURL, the
// artist's name ("Unknown Artist" without one) and the card's caption line (the release year,
// else the artist's name).
class DetailSongListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the detail page models")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { SongRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_songs.size()); }
    const QList<Song> &songs() const { return m_songs; }
    void setSongs(QList<Song> songs);

    static QString artistName(const Song &song);
    // The first four characters of the release date, else the artist's name.
    static QString caption(const Song &song);
    static QVariantMap rowValue(const Song &song);

Q_SIGNALS:
    void countChanged();

private:
    QList<Song> m_songs;
};

} // namespace tunora
