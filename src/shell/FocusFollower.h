#pragma once

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class QPropertyAnimation;

namespace tunora {

// Keeps the control that holds keyboard focus in view. Placed once in a page, it watches the
// window's focus; when the focused item sits inside `scope`, every view between the two that the
// user can scroll (the page's column, a horizontal rail inside it, a list) is scrolled just far
// enough to show it. In a lazy grid or list that builds the next rows, so Tab walks on.
//
// An item that is one stop for many rows (a keyboard list) names the part to show in a
// `focusRevealItem` property; when that property changes, the follower follows it.
class FocusFollower : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem *scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)

public:
    explicit FocusFollower(QObject *parent = nullptr);
    ~FocusFollower() override;

    QQuickItem *scope() const { return m_scope; }
    void setScope(QQuickItem *scope);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);
    // Milliseconds the scroll takes; 0 (the pages' way, as a wheel step) jumps.
    int duration() const { return m_duration; }
    void setDuration(int duration);

    // Scrolls every scrolling view between `item` and the scope so that `item` shows.
    Q_INVOKABLE void reveal(QQuickItem *item);

    // Where a view showing [start, start + length) of its content, within [minimum, maximum], must
    // move to show [itemStart, itemStart + itemLength) with `margin` around it, moving least.
    static qreal scrolledTo(qreal start, qreal length, qreal minimum, qreal maximum, qreal itemStart,
                            qreal itemLength, qreal margin);

Q_SIGNALS:
    void scopeChanged();
    void enabledChanged();
    void marginChanged();
    void durationChanged();

private Q_SLOTS:
    void schedule();

private:
    void watchWindow();
    void follow();
    void scrollTo(QQuickItem *flickable, const char *property, qreal value);

    QPointer<QQuickItem> m_scope;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_watchedItem;
    QMetaObject::Connection m_windowConnection;
    QMetaObject::Connection m_scopeWindowConnection;
    QMetaObject::Connection m_revealItemConnection;
    QHash<QPair<QObject *, QByteArray>, QPointer<QPropertyAnimation>> m_animations;
    bool m_enabled = true;
    bool m_scheduled = false;
    qreal m_margin = 24;
    int m_duration = 0;
};

} // namespace tunora
