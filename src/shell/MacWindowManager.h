#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;
class QVariantAnimation;

namespace tunora {

// Turns the main window into the small floating window of the mini player and back, restoring
// the frame the user last gave the standard window. It follows the standard window's moves and
// resizes so that it always knows that frame.
//
// Where the display server lets no client place or raise its windows (Wayland), the mini window
// is only resized and made frameless; the compositor decides where it goes.
class MacWindowManager final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isMiniMode READ isMiniMode NOTIFY isMiniModeChanged)
    // The root view's toolbar follows this; the mini form hides it.
    Q_PROPERTY(bool toolbarVisible READ toolbarVisible WRITE setToolbarVisible NOTIFY toolbarVisibleChanged)
    // While true, a drag anywhere on the window's background moves the window.
    Q_PROPERTY(bool movableByBackground READ movableByBackground NOTIFY movableByBackgroundChanged)
    // The window has no system title bar: the root view draws close, minimise and zoom buttons,
    // which the mini form hides.
    Q_PROPERTY(bool standardWindowButtonsVisible READ standardWindowButtonsVisible NOTIFY
                   standardWindowButtonsVisibleChanged)

public:
    static constexpr int standardMinimumWidth = 700;
    static constexpr int standardMinimumHeight = 500;
    static constexpr QSize restoredMinimumSize{960, 600};
    static constexpr QRect visibleFrameWithoutScreen{0, 0, 1440, 900};
    static constexpr int miniWindowMargin = 20;
    static constexpr int lowestMiniBottomMargin = 10;
    // Animated frame changes take this long where the display server lets us place windows.
    static constexpr int frameAnimationMilliseconds = 200;
    // How long the mini form waits for the display server to bring a maximised window back to its
    // frame before it goes on with the frame it has.
    static constexpr int leaveMaximisedTimeoutMilliseconds = 5000;

    // No default argument: Qt 6.4 makes a singleton with its default constructor when it has
    // one, passing over create(), and QML would then drive a second manager.
    explicit MacWindowManager(QObject *parent);

    static MacWindowManager &shared();
    static MacWindowManager *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void attach(QWindow *window);
    Q_INVOKABLE void enterMiniMode(int width, int height);
    Q_INVOKABLE void resizeMiniWindow(int width, int height, bool animated);
    Q_INVOKABLE void restoreStandardWindow();
    // Maximises the window, or brings a maximised one back to its frame.
    Q_INVOKABLE static void zoom(QWindow *window);

    bool isMiniMode() const { return m_isMiniMode; }
    bool toolbarVisible() const { return m_toolbarVisible; }
    void setToolbarVisible(bool visible);
    bool movableByBackground() const { return m_movableByBackground; }
    bool standardWindowButtonsVisible() const { return m_standardWindowButtonsVisible; }

    std::optional<QRect> lastStandardFrame() const { return m_lastStandardFrame; }
    // True while an animated frame change runs.
    bool isAnimatingFrame() const;
    static bool isStandardSized(const QRect &frame);
    // min(visible width - 60, 1180) by min(visible height - 60, 740), centred on the visible frame.
    static QRect defaultStandardFrame(QWindow *window);
    static QRect defaultStandardFrame(const QRect &visibleFrame);
    static QRect visibleFrame(QWindow *window);
    // False where the display server places windows itself.
    static bool canPlaceWindows();

Q_SIGNALS:
    void isMiniModeChanged();
    void toolbarVisibleChanged();
    void movableByBackgroundChanged();
    void standardWindowButtonsVisibleChanged();

private:
    // The standard form's chrome, saved on entering the mini form.
    struct SavedWindowState {
        QRect frame;
        Qt::WindowFlags flags;
        std::optional<QColor> backgroundColor;
        bool movableByBackground = false;
        bool toolbarVisible = true;
    };

    QWindow *resolveWindow() const;
    void installObservers(QWindow *window);
    void handleWindowChange();
    // `comingBackTo`: the frame the window is about to get back, when the server has not yet
    // reported it.
    void applyMiniMode(QWindow *window, QSize size, std::optional<QRect> comingBackTo = std::nullopt);
    void waitUntilUnmaximised(QWindow *window, QSize size);
    void finishWaitingUntilUnmaximised();
    void cancelWaitingUntilUnmaximised();
    // Sets the frame and the size limits, stepping through the frames between where the platform
    // allows and `animated` asks for it.
    void changeFrame(QWindow *window, const QRect &frame, QSize minimum, QSize maximum, bool animated);
    void stopFrameAnimation();
    QRect targetFrame(QWindow *window) const;
    void setMiniMode(bool mini);
    void setMovableByBackground(bool movable);
    void setStandardWindowButtonsVisible(bool visible);
    static void setFrame(QWindow *window, const QRect &frame);

    // A mini form asked for while the window was maximised, waiting for the server to unmaximise it.
    struct PendingMiniMode {
        QPointer<QWindow> window;
        QSize size;
        QRect maximisedFrame;
    };

    QPointer<QWindow> m_targetWindow;
    std::optional<PendingMiniMode> m_pendingMini;
    QList<QMetaObject::Connection> m_pendingConnections;
    QTimer m_leaveMaximisedTimeout;
    QPointer<QVariantAnimation> m_frameAnimation;
    std::optional<SavedWindowState> m_saved;
    std::optional<QRect> m_lastStandardFrame;
    bool m_isMiniMode = false;
    bool m_observersInstalled = false;
    bool m_toolbarVisible = true;
    bool m_movableByBackground = false;
    bool m_standardWindowButtonsVisible = true;
};

} // namespace tunora
