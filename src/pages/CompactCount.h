#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tunora {

// The short count of the song cards: "2.3M", "1.5K", "999". One decimal always, a point whatever
// the locale, and a value just under a unit's threshold may round up within it (999,999 gives
// "1000.0K").
QString formatCompactCount(qint64 count);
// The heart figure of a song card: the larger of a quarter of the plays and a third of the views,
// each rounded toward zero.
qint64 heartFigure(qint64 playCount, qint64 viewCount);

// The same two for the views.
class CompactCount final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString format(qint64 count) { return formatCompactCount(count); }
    Q_INVOKABLE static qint64 heart(qint64 playCount, qint64 viewCount) { return heartFigure(playCount, viewCount); }
};

} // namespace tunora
