#include "MacWindowManager.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QVariantAnimation>

#include <algorithm>

namespace tunora {

namespace {

// Qt's bound for a window's size, which means no limit.
constexpr QSize unboundedSize{(1 << 24) - 1, (1 << 24) - 1};

constexpr Qt::WindowFlags miniChrome = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

constexpr Qt::WindowStates screenFillingStates = Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

MacWindowManager::MacWindowManager(QObject *parent) : QObject(parent)
{
    m_leaveMaximisedTimeout.setSingleShot(true);
    connect(&m_leaveMaximisedTimeout, &QTimer::timeout, this, &MacWindowManager::finishWaitingUntilUnmaximised);
}

bool MacWindowManager::isAnimatingFrame() const
{
    return m_frameAnimation && m_frameAnimation->state() != QAbstractAnimation::Stopped;
}

MacWindowManager &MacWindowManager::shared()
{
    // Parented to the application, so that it goes before the windows' platform does.
    static QPointer<MacWindowManager> manager;
    if (!manager)
        manager = new MacWindowManager(QCoreApplication::instance());
    return *manager;
}

MacWindowManager *MacWindowManager::create(QQmlEngine *, QJSEngine *)
{
    MacWindowManager *manager = &shared();
    QJSEngine::setObjectOwnership(manager, QJSEngine::CppOwnership);
    return manager;
}

bool MacWindowManager::isStandardSized(const QRect &frame)
{
    return frame.width() >= standardMinimumWidth && frame.height() >= standardMinimumHeight;
}

bool MacWindowManager::canPlaceWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QRect MacWindowManager::visibleFrame(QWindow *window)
{
    QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : visibleFrameWithoutScreen;
}

QRect MacWindowManager::defaultStandardFrame(QWindow *window)
{
    return defaultStandardFrame(visibleFrame(window));
}

QRect MacWindowManager::defaultStandardFrame(const QRect &visible)
{
    const int width = std::min(visible.width() - 60, 1180);
    const int height = std::min(visible.height() - 60, 740);
    return QRect(visible.x() + (visible.width() - width) / 2, visible.y() + (visible.height() - height) / 2, width,
                 height);
}

void MacWindowManager::setToolbarVisible(bool visible)
{
    if (m_toolbarVisible == visible)
        return;
    m_toolbarVisible = visible;
    Q_EMIT toolbarVisibleChanged();
}

void MacWindowManager::setMovableByBackground(bool movable)
{
    if (m_movableByBackground == movable)
        return;
    m_movableByBackground = movable;
    Q_EMIT movableByBackgroundChanged();
}

void MacWindowManager::setStandardWindowButtonsVisible(bool visible)
{
    if (m_standardWindowButtonsVisible == visible)
        return;
    m_standardWindowButtonsVisible = visible;
    Q_EMIT standardWindowButtonsVisibleChanged();
}

void MacWindowManager::zoom(QWindow *window)
{
    if (!window)
        return;
    if (window->windowStates() & Qt::WindowMaximized)
        window->showNormal();
    else
        window->showMaximized();
}

void MacWindowManager::setMiniMode(bool mini)
{
    if (m_isMiniMode == mini)
        return;
    m_isMiniMode = mini;
    Q_EMIT isMiniModeChanged();
}

QWindow *MacWindowManager::resolveWindow() const
{
    if (m_targetWindow && m_targetWindow->isVisible())
        return m_targetWindow;
    QWindow *focus = QGuiApplication::focusWindow();
    if (focus && focus->isTopLevel() && focus->type() == Qt::Window)
        return focus;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    const auto it = std::find_if(windows.begin(), windows.end(), [](QWindow *window) {
        return window->type() == Qt::Window && window->isVisible();
    });
    return it == windows.end() ? nullptr : *it;
}

void MacWindowManager::setFrame(QWindow *window, const QRect &frame)
{
    if (canPlaceWindows())
        window->setGeometry(frame);
    else
        window->resize(frame.size());
}

void MacWindowManager::attach(QWindow *window)
{
    if (!window)
        return;
    m_targetWindow = window;
    const QRect frame = window->geometry();
    if (isStandardSized(frame))
        m_lastStandardFrame = frame;
    else if (!m_lastStandardFrame)
        m_lastStandardFrame = defaultStandardFrame(window);
    installObservers(window);
}

void MacWindowManager::installObservers(QWindow *window)
{
    // Once in the manager's life, for the first window attached; they are never removed.
    if (m_observersInstalled)
        return;
    m_observersInstalled = true;
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, this, &MacWindowManager::handleWindowChange);
}

void MacWindowManager::handleWindowChange()
{
    QWindow *window = m_targetWindow ? m_targetWindow.data() : resolveWindow();
    // A maximised window's frame is the screen's, not one the user gave it; nor are the frames it
    // passes through on its way back to its own.
    if (!window || m_isMiniMode || m_pendingMini || (window->windowStates() & screenFillingStates))
        return;
    const QRect frame = window->geometry();
    if (isStandardSized(frame))
        m_lastStandardFrame = frame;
}

void MacWindowManager::enterMiniMode(int width, int height)
{
    QWindow *window = resolveWindow();
    if (!window)
        return;
    const QSize size(width, height);
    if (m_pendingMini) {
        m_pendingMini->size = size;
        return;
    }
    // A window manager keeps a maximised or full-screen window at the screen's size, and X11
    // takes it out of that state later: the frame to record and to start from is the one the
    // window has once it is back to its own.
    if (!m_isMiniMode && (window->windowStates() & screenFillingStates)) {
        waitUntilUnmaximised(window, size);
        return;
    }
    applyMiniMode(window, size);
}

void MacWindowManager::waitUntilUnmaximised(QWindow *window, QSize size)
{
    m_pendingMini = PendingMiniMode{window, size, window->geometry()};
    // Connected before the request: a platform may answer it at once.
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged}) {
        // A window manager may pass through other frames on the way back: the wait ends when the
        // window has the frame it had before it was maximised.
        m_pendingConnections.append(connect(window, signal, this, [this] {
            if (m_pendingMini && m_pendingMini->window && m_lastStandardFrame
                && m_pendingMini->window->geometry() == *m_lastStandardFrame)
                finishWaitingUntilUnmaximised();
        }));
    }
    // A server that never changes the frame (no window manager) must not hold the mini form back.
    m_leaveMaximisedTimeout.start(leaveMaximisedTimeoutMilliseconds);
    window->setWindowStates(Qt::WindowNoState);
}

void MacWindowManager::finishWaitingUntilUnmaximised()
{
    if (!m_pendingMini)
        return;
    const PendingMiniMode pending = *m_pendingMini;
    cancelWaitingUntilUnmaximised();
    if (!pending.window)
        return;
    // The frame it comes back to is the last one of its own, which a maximised window's frames
    // never replaced, also when the server has not answered in time.
    applyMiniMode(pending.window, pending.size, m_lastStandardFrame);
}

void MacWindowManager::cancelWaitingUntilUnmaximised()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_pendingConnections))
        disconnect(connection);
    m_pendingConnections.clear();
    m_leaveMaximisedTimeout.stop();
    m_pendingMini.reset();
}

QRect MacWindowManager::targetFrame(QWindow *window) const
{
    // While a frame change runs, the frame it goes to is the window's frame.
    return isAnimatingFrame() ? m_frameAnimation->endValue().toRect() : window->geometry();
}

void MacWindowManager::applyMiniMode(QWindow *window, QSize size, std::optional<QRect> comingBackTo)
{
    const int width = size.width();
    const int height = size.height();
    const QRect current = comingBackTo.value_or(targetFrame(window));
    if (isStandardSized(current))
        m_lastStandardFrame = current;
    else if (!m_lastStandardFrame)
        m_lastStandardFrame = defaultStandardFrame(window);

    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    if (!m_isMiniMode) {
        m_saved = SavedWindowState{
            *m_lastStandardFrame,
            window->flags(),
            quickWindow ? std::optional<QColor>(quickWindow->color()) : std::nullopt,
            m_movableByBackground,
            m_toolbarVisible,
        };
        setMiniMode(true);
    }

    window->setFlags(window->flags() | miniChrome);
    if (quickWindow)
        quickWindow->setColor(Qt::transparent);
    setMovableByBackground(true);
    setToolbarVisible(false);
    setStandardWindowButtonsVisible(false);

    // The mini window takes over the top-right corner of the current frame, kept inside the
    // visible frame; where the two bounds conflict, the right and the top win.
    const QRect visible = visibleFrame(window);
    const int x = std::min(std::max(current.x() + current.width() - width, visible.x() + miniWindowMargin),
                           visible.x() + visible.width() - width - miniWindowMargin);
    const int y = std::max(std::min(current.y(), visible.y() + visible.height() - height - miniWindowMargin),
                           visible.y() + miniWindowMargin);
    changeFrame(window, QRect(x, y, width, height), size, size, true);
}

void MacWindowManager::resizeMiniWindow(int width, int height, bool animated)
{
    QWindow *window = resolveWindow();
    if (!window)
        return;
    const QRect current = targetFrame(window);
    const QRect visible = visibleFrame(window);
    // The top edge stays unless the bottom would come within 10 points of the visible bottom.
    const int lowestTop = visible.y() + visible.height() - lowestMiniBottomMargin - height;
    const int y = std::min(current.y(), lowestTop);
    const QSize size(width, height);
    changeFrame(window, QRect(current.x(), y, width, height), size, size, animated);
}

void MacWindowManager::stopFrameAnimation()
{
    if (!m_frameAnimation)
        return;
    // Stopped on its way: its end must not set the limits of a frame no longer wanted.
    m_frameAnimation->disconnect(this);
    m_frameAnimation->stop();
    m_frameAnimation = nullptr;
}

void MacWindowManager::changeFrame(QWindow *window, const QRect &frame, QSize minimum, QSize maximum, bool animated)
{
    stopFrameAnimation();
    const QRect from = window->geometry();
    if (!animated || !canPlaceWindows() || !window->isVisible() || from == frame) {
        window->setMinimumSize(minimum);
        window->setMaximumSize(maximum);
        setFrame(window, frame);
        return;
    }
    // X11 window managers do not animate a client's own frame change: the steps are ours. On
    // its way the window takes sizes the final limits refuse, so the limits span both frames
    // until it arrives.
    window->setMinimumSize(from.size().boundedTo(frame.size()));
    window->setMaximumSize(from.size().expandedTo(frame.size()));
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(frameAnimationMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(frame);
    const QPointer<QWindow> target(window);
    connect(animation, &QVariantAnimation::valueChanged, this, [target](const QVariant &value) {
        if (target)
            setFrame(target, value.toRect());
    });
    connect(animation, &QVariantAnimation::finished, this, [target, frame, minimum, maximum] {
        if (!target)
            return;
        target->setMinimumSize(minimum);
        target->setMaximumSize(maximum);
        setFrame(target, frame);
    });
    m_frameAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MacWindowManager::restoreStandardWindow()
{
    // A mini form still waiting for the window to leave the maximised state is not made.
    cancelWaitingUntilUnmaximised();
    QWindow *window = resolveWindow();
    if (!window || !m_isMiniMode)
        return;
    setMiniMode(false);

    Qt::WindowFlags flags = window->flags() & ~miniChrome;
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    if (m_saved) {
        flags = m_saved->flags;
        if (quickWindow && m_saved->backgroundColor)
            quickWindow->setColor(*m_saved->backgroundColor);
        setMovableByBackground(m_saved->movableByBackground);
        setToolbarVisible(m_saved->toolbarVisible);
    }
    window->setFlags(flags);
    setStandardWindowButtonsVisible(true);

    const QRect fallback = defaultStandardFrame(window);
    QRect frame = m_saved ? m_saved->frame : m_lastStandardFrame.value_or(fallback);
    if (!isStandardSized(frame))
        frame = m_lastStandardFrame.value_or(fallback);
    if (!isStandardSized(frame))
        frame = fallback;
    // The window may not come back smaller than the minimum it gets now (a frame recorded
    // between 700 by 500 and that minimum, or the default frame of a small screen).
    frame.setSize(frame.size().expandedTo(restoredMinimumSize));

    changeFrame(window, frame, restoredMinimumSize, unboundedSize, true);
    m_saved.reset();
}

} // namespace tunora
