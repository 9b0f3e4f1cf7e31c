#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tunora {

class PlayerController;

// The History page: the songs the player remembers as recently played, the last one first,
// numbered from 1. Follows every change of that list.
class MacHistoryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    // Song card values with their `rank`.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    using QObject::QObject;

    QObject *player() const;
    void setPlayer(QObject *player);
    QVariantList rows() const { return m_rows; }

    // A row's click: that song as a new one-entry "catalog" queue, even when it is the one playing.
    Q_INVOKABLE void playSong(const QString &songID);

Q_SIGNALS:
    void playerChanged();
    void rowsChanged();

private:
    void rebuild();

    QPointer<PlayerController> m_player;
    QVariantList m_rows;
};

} // namespace tunora
