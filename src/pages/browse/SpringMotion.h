#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tunora {

// A spring given as its response (the period of one undamped swing, in seconds) and damping
// fraction (1 settles without overshoot), turned into the `spring` and `damping` of Qt Quick's
// SpringAnimation. That animation steps every 16 ms as v += spring * (to - x) - damping * v and
// x += v * 0.016; the two are chosen so that those steps land exactly on the wanted spring's
// curve (the step's two roots are the continuous ones taken over 16 ms), since the textbook
// w^2 and 2 zeta w, so coarse a step, damp the overshoot away.
class SpringMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static constexpr double step = 0.016;

    static double springOf(double response, double dampingFraction);
    static double dampingOf(double response, double dampingFraction);

    Q_INVOKABLE double spring(double response, double dampingFraction) const
    {
        return springOf(response, dampingFraction);
    }
    Q_INVOKABLE double damping(double response, double dampingFraction) const
    {
        return dampingOf(response, dampingFraction);
    }
};

} // namespace tunora
