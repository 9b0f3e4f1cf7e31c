#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tunora {

// What Artwork asks of the offline store: the cover file of a downloaded song.
class LocalArtworkLookup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The offline store is made by the app")

public:
    using QObject::QObject;

    // The downloaded cover of the song with this id, or an empty address when there is none.
    Q_INVOKABLE virtual QUrl localArtworkURL(const QString &songID) const = 0;

Q_SIGNALS:
    // A cover was stored or removed; views showing that song look again.
    void localArtworkChanged(const QString &songID);
};

} // namespace tunora
