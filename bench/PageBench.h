#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace tunora::bench {

// The window a page benchmark draws in and the engine that makes its pages, shown at once at the
// app's size unless the benchmark asks for another.
class BenchWindow {
public:
    explicit BenchWindow(QSize size = QSize(1180, 720))
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(size);
        window.show();
    }

    // Whether the window came on screen; said on stderr when it never did.
    bool exposed()
    {
        if (QTest::qWaitForWindowExposed(&window))
            return true;
        std::fprintf(stderr, "the window was never shown\n");
        return false;
    }

    // A navigator for the pages that push others; it goes nowhere.
    std::unique_ptr<QObject> makeNavigator()
    {
        QQmlComponent component(&engine);
        component.setData("import QtQml\nQtObject { function push(value) {} }\n", QUrl());
        return std::unique_ptr<QObject>(component.create());
    }

    // The page `component` makes with `properties`, filling the window; null, with the component's
    // errors on stderr, when it cannot be made.
    std::unique_ptr<QQuickItem> makePage(QQmlComponent &component, const QVariantMap &properties)
    {
        std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
        auto *page = qobject_cast<QQuickItem *>(object.get());
        if (!page) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return nullptr;
        }
        object.release();
        page->setParentItem(window.contentItem());
        page->setSize(window.size());
        return std::unique_ptr<QQuickItem>(page);
    }

    QQmlEngine engine;
    QQuickWindow window;
};

// The time from a page's making to the first frame that shows its content: the clock starts with
// this; the content is marked in the moment the page's model says so, which asks for a frame.
class ContentFrame {
public:
    explicit ContentFrame(QQuickWindow &window) : m_window(window)
    {
        m_frames = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] {
            if (m_loaded && m_shown < 0)
                m_shown = m_clock.nsecsElapsed() / 1e6;
        }, Qt::DirectConnection);
        m_clock.start();
    }
    ~ContentFrame() { QObject::disconnect(m_frames); }
    ContentFrame(const ContentFrame &) = delete;
    ContentFrame &operator=(const ContentFrame &) = delete;

    void check(bool contentIn)
    {
        if (m_loaded || !contentIn)
            return;
        m_loaded = true;
        m_window.requestUpdate();
    }
    bool loaded() const { return m_loaded; }
    // Milliseconds to that frame; negative until it is drawn.
    double shown() const { return m_shown; }

private:
    QQuickWindow &m_window;
    QElapsedTimer m_clock;
    QMetaObject::Connection m_frames;
    bool m_loaded = false;
    double m_shown = -1;
};

// What the app's root gives a catalogue page: its navigator, the store, the player, and that the
// page is on screen.
inline QVariantMap cataloguePage(QObject *navigator, QObject *library, QObject *player)
{
    return {{QStringLiteral("navigator"), QVariant::fromValue(navigator)},
            {QStringLiteral("library"), QVariant::fromValue(library)},
            {QStringLiteral("player"), QVariant::fromValue(player)},
            {QStringLiteral("isOnScreen"), true}};
}

// How a moved view went: whether it came to its end in time, and after how long.
struct Motion {
    bool ended;
    double milliseconds;
};

// Moves a view as a hand would, frame by frame: before each frame is synchronised, `step` is
// given the milliseconds since the motion began, places the view, and says whether to go on.
template <typename Step>
Motion moveByFrame(QQuickWindow &window, Step step, int limitMs)
{
    QElapsedTimer clock;
    bool moving = true;
    const QMetaObject::Connection connection = QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&] {
        if (!moving)
            return;
        if (step(double(clock.elapsed())))
            window.requestUpdate();
        else
            moving = false;
    }, Qt::DirectConnection);
    clock.start();
    window.requestUpdate();
    const bool ended = QTest::qWaitFor([&] { return !moving; }, limitMs);
    QObject::disconnect(connection);
    return {ended, double(clock.elapsed())};
}

// One page's time to its content.
struct PageTiming {
    QString slug;
    double milliseconds;
};

// The figures of the pages that showed their content; the others are named, not averaged in.
inline void reportPages(const char *pages, QList<PageTiming> timings, const QStringList &missed)
{
    std::sort(timings.begin(), timings.end(), [](const PageTiming &a, const PageTiming &b) {
        return a.milliseconds < b.milliseconds;
    });
    if (!timings.isEmpty()) {
        const double median = timings.size() % 2 ? timings.at(timings.size() / 2).milliseconds
                                                 : (timings.at(timings.size() / 2 - 1).milliseconds
                                                    + timings.at(timings.size() / 2).milliseconds) / 2;
        std::printf("%s: %lld, median %.1f ms, worst %.1f ms (%s)\n", pages, qint64(timings.size()), median,
                    timings.last().milliseconds, qPrintable(timings.last().slug));
        for (qsizetype i = timings.size() - 1; i >= std::max<qsizetype>(0, timings.size() - 3); --i)
            std::printf("  %-28s %7.1f ms\n", qPrintable(timings.at(i).slug), timings.at(i).milliseconds);
    }
    if (!missed.isEmpty())
        std::printf("%s missed: %lld (%s)\n", pages, qint64(missed.size()), qPrintable(missed.join(u", ")));
    std::fflush(stdout);
}

} // namespace tunora::bench
