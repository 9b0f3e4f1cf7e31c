#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tunora {

// What a click on a button does, for a press that comes another way: voice control and switch
// access press through the Action interface of assistive technology. Qt 6.4's AbstractButton has
// no click() of its own, and the pressed state and pressed() of a click cannot be set off from QML.
class ButtonClick final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ButtonClick(QObject *parent = nullptr) : QObject(parent) {}

    // Clicks `button`, a Qt Quick AbstractButton, with its own key click: Space pressed and
    // released. That sets off what a pointer's click does, in the same order: pressed() while it
    // is down, the next check state with toggled(), released(), then clicked() (or its action).
    Q_INVOKABLE static void click(QQuickItem *button);
};

} // namespace tunora
