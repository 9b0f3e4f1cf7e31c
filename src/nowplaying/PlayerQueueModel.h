#pragma once

#include "PlayerController.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tunora {


// The play queue as list rows, keyed by entry: title, artist, cover, whether the row is the
// current entry, and the Auto Mix badge.
class PlayerQueueModel final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the now-playing view models")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { TitleRole = Qt::UserRole + 1, ArtistRole, CoverRole, IsCurrentRole, BadgeRole, EntryIDRole };

    enum class Rows { whole, upcoming };

    // `downloadedCovers`: prefer the downloaded cover over the cover address. `upcoming`: only
    // the entries after the current one.
    PlayerQueueModel(PlayerController *player, bool downloadedCovers, Rows rows = Rows::whole,
                     QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // "Reasoned" for a mix ranked on the device, "Auto Mix" for another mix entry, else empty.
    static QString badge(const QString &source);

Q_SIGNALS:
    void countChanged();

private:
    void reload();
    void currentMoved();
    // Queue index of the first row.
    qsizetype firstEntry() const;

    QPointer<PlayerController> m_player;
    bool m_downloadedCovers;
    Rows m_rows;
    qint64 m_currentIndex = -1;
};

} // namespace tunora
