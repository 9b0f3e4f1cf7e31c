#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tunora {

class PlayerController;

// The History page: the songs the player remembers as recently played, the last one first,
// numbered from 1. Follows every change of that list by moving, inserting and removing rows, so a
// song played again moves to the top with its row (and the row's state) kept.
class MacHistoryViewModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // `song` is a song card value, `rank` the row's position counted from 1.
    enum Role { SongRole = Qt::UserRole + 1, SongIDRole, RankRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QObject *player() const;
    void setPlayer(QObject *player);
    int count() const { return int(m_rows.size()); }

    // A row's click: that song as a new one-entry "catalog" queue, even when it is the one playing.
    Q_INVOKABLE void playSong(const QString &songID);

Q_SIGNALS:
    void playerChanged();
    void countChanged();

private:
    struct Row {
        QString id;
        QVariantMap song;
    };

    void update();

    QPointer<PlayerController> m_player;
    QList<Row> m_rows;
};

} // namespace tunora
