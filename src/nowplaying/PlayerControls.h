#pragma once

#include "PlayerController.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tunora {

// The shared player controls' look and actions for the views that draw them: one place for the
// play symbol and its help text, the repeat symbol, what the mode buttons say of their state and
// the short-queue rule of the skip buttons.
class PlayerControls final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit PlayerControls(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static QString playSymbol(bool isPlaying);
    Q_INVOKABLE static QString playHelp(bool isPlaying);
    Q_INVOKABLE static QString repeatSymbol(int mode);
    Q_INVOKABLE static bool isRepeatOn(int mode);
    Q_INVOKABLE static QString shuffleState(bool isEnabled);
    Q_INVOKABLE static QString repeatState(int mode);
    Q_INVOKABLE static QString panelState(bool isShown);
    Q_INVOKABLE static void previousOrSkipBack(tunora::PlayerController *player);
    Q_INVOKABLE static void nextOrSkipForward(tunora::PlayerController *player);
};

} // namespace tunora
