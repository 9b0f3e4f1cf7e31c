#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tunora {

// The fixed colours every page and panel draws with, in sRGB at full opacity.
class AppPalette final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor orangeLight READ orangeLight CONSTANT)
    Q_PROPERTY(QColor peach READ peach CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor backgroundDeep READ backgroundDeep CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor cardFill READ cardFill CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor nearBlack READ nearBlack CONSTANT)

public:
    static QColor orange() { return QColor(255, 106, 0); }
    static QColor orangeLight() { return QColor(255, 138, 61); }
    static QColor peach() { return QColor(255, 173, 136); }
    static QColor accent() { return peach(); }
    static QColor background() { return QColor(22, 21, 26); }
    static QColor backgroundDeep() { return QColor(22, 21, 26); }
    static QColor border() { return QColor(52, 50, 64); }
    static QColor cardFill() { return QColor(35, 34, 43); }
    static QColor secondaryText() { return QColor(184, 168, 158); }
    static QColor nearBlack() { return QColor(20, 20, 20); }

    explicit AppPalette(QObject *parent = nullptr) : QObject(parent) {}
};

} // namespace tunora
