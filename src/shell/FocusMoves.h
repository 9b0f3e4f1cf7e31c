#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tunora {

// Moves the keyboard focus on the user's behalf with the reason of the input that asked for it.
// A control rings itself only when focused for a keyboard reason, so a page opened, a sheet
// closed or a row removed by a click leaves no ring, and the same done from the keyboard does.
// It watches the application's input from its start: the latest key press or pointer press
// decides the reason.
class FocusMoves final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool lastInputWasKeyboard READ lastInputWasKeyboard NOTIFY lastInputWasKeyboardChanged)

public:
    // No default argument: Qt 6.4 makes a singleton with its default constructor when it has
    // one, passing over create(), and it would then miss the input before QML first asked.
    explicit FocusMoves(QObject *parent);

    static FocusMoves &shared();
    static FocusMoves *create(QQmlEngine *, QJSEngine *);

    // True until a pointer is pressed: a ring where none was needed does less harm than a
    // keyboard user left without one.
    bool lastInputWasKeyboard() const { return m_keyboard; }

    // Tab after a key press, Mouse after a pointer press.
    Q_INVOKABLE Qt::FocusReason reason() const;

    // Gives `item` the active focus for `reason`. A control that held the focus already (Qt
    // handed it back by itself, or a list to its current row) keeps the reason it had, and its
    // ring with it: the reason is set on it too.
    Q_INVOKABLE static void give(QQuickItem *item, Qt::FocusReason reason);

    // The first control under `scope`, in the order of its children, that Tab stops on: shown,
    // enabled and taking the focus on Tab. Null when it has none yet.
    Q_INVOKABLE static QQuickItem *firstStopIn(QQuickItem *scope);

    // Takes the active focus out of `scope` to the window's root item, which no assistive
    // technology reports, without a focus event of its own. A stack that pushes a page hands the
    // focus to the page's pane first: with the focus set aside before, the control given it next is
    // the first thing a screen reader hears of, not an unnamed pane.
    Q_INVOKABLE static void setAside(QQuickItem *scope);

    // The item under `scope` that says what the scope is doing while it has no control yet (a
    // LoadingStateView with a label: "Loading song…", an offline notice), shown; null when it has
    // none.
    Q_INVOKABLE static QQuickItem *loadingStandIn(QQuickItem *scope);

    // Gives the focus to the first control of `scope` for `reason`. A scope still loading has
    // none: the focus then waits on what stands in for its content, or on the scope itself where
    // nothing does, and goes to its first control as soon as one shows (or to what stands in next,
    // when the load ends without one), unless the user moves it first or the scope goes. One
    // scope waits at a time: the latest asked.
    Q_INVOKABLE void enter(QQuickItem *scope, Qt::FocusReason reason);

Q_SIGNALS:
    void lastInputWasKeyboardChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setKeyboard(bool keyboard);
    void stopWaiting();
    void retryEntering();

    bool m_keyboard = true;
    QPointer<QQuickItem> m_waitingScope;
    Qt::FocusReason m_waitingReason = Qt::OtherFocusReason;
    QMetaObject::Connection m_frameConnection;
};

} // namespace tunora
