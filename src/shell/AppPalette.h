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
    Q_PROPERTY(QColor placeholderText READ placeholderText CONSTANT)
    // Colours the player views and the window chrome repeat, named once.
    Q_PROPERTY(QColor playerGrey READ playerGrey CONSTANT)
    Q_PROPERTY(QColor artistGrey READ artistGrey CONSTANT)
    Q_PROPERTY(QColor ambientMiddle READ ambientMiddle CONSTANT)
    Q_PROPERTY(QColor ambientDeep READ ambientDeep CONSTANT)
    Q_PROPERTY(QColor playerSurface READ playerSurface CONSTANT)
    Q_PROPERTY(QColor flyoutRed READ flyoutRed CONSTANT)
    Q_PROPERTY(QColor alertRed READ alertRed CONSTANT)
    Q_PROPERTY(QColor windowClose READ windowClose CONSTANT)
    Q_PROPERTY(QColor windowMinimize READ windowMinimize CONSTANT)
    Q_PROPERTY(QColor windowZoom READ windowZoom CONSTANT)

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
    // Every text field's placeholder: the grey of the player's placeholder texts, dimmer than
    // typed text and than the secondary lines around a field, still legible on the fields' fills.
    static QColor placeholderText() { return QColor(142, 142, 147); }

    // Secondary text, times and idle icons of the now-playing views.
    static QColor playerGrey() { return QColor(142, 142, 147); }
    // The artist under a title in the sidebar player and the full screen.
    static QColor artistGrey() { return QColor(158, 158, 167); }
    // The full screen's gradient below the artwork's colour; also its cover placeholder.
    static QColor ambientMiddle() { return QColor(62, 62, 68); }
    static QColor ambientDeep() { return QColor(42, 42, 48); }
    // The compact bar and the mini card's volume popover.
    static QColor playerSurface() { return QColor(27, 27, 34); }
    // An open flyout's toggle and the flyout's "Clear".
    static QColor flyoutRed() { return QColor(255, 59, 48); }
    // The full screen's "Clear" and a playback failure's text.
    static QColor alertRed() { return QColor(224, 108, 117); }
    static QColor windowClose() { return QColor(255, 95, 86); }
    static QColor windowMinimize() { return QColor(255, 189, 46); }
    static QColor windowZoom() { return QColor(39, 201, 63); }

    explicit AppPalette(QObject *parent = nullptr) : QObject(parent) {}
};

} // namespace tunora
