#pragma once

#include "AppConfiguration.h"
#include "BenchPictures.h"
#include "FrameBench.h"
#include "LocalBackend.h"
#include "URLSessionHTTPClient.h"

#include <QElapsedTimer>
#include <QGuiApplication>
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
#include <optional>

namespace tunora::bench {

// The size of the app's window as it first opens.
inline constexpr QSize appWindowSize(1180, 720);

// The window a page benchmark draws in and the engine that makes its pages, shown at once at the
// app's size unless the benchmark asks for another.
class BenchWindow {
public:
    explicit BenchWindow(QSize size = appWindowSize)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent navigator(&engine);
        navigator.setData("import QtQml\nQtObject { function push(value) {} }\n", QUrl());
        m_navigator.reset(navigator.create());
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
    QObject *navigator() const { return m_navigator.get(); }

    // What the app's root gives a catalogue page: the navigator, the store, the player, and that
    // the page is on screen.
    QVariantMap cataloguePage(QObject *library, QObject *player) const
    {
        return {{QStringLiteral("navigator"), QVariant::fromValue(navigator())},
                {QStringLiteral("library"), QVariant::fromValue(library)},
                {QStringLiteral("player"), QVariant::fromValue(player)},
                {QStringLiteral("isOnScreen"), true}};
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

private:
    // Gone before the engine that made it.
    std::unique_ptr<QObject> m_navigator;
};

// What a page benchmark over the local backend opens with: the app, the devserver (see
// LocalBackend), the app's transport, the pictures' cache every view reads through, and, once the
// benchmark has made what its pages read, the window they draw in.
class PageBench {
public:
    struct Setting {
        const char *devserver;
        const char *data;
        QSize size = appWindowSize;
        // The app's own transport unless another is named.
        std::shared_ptr<HTTPClient> http = nullptr;
        // What the pictures come over: the transport unless another is named.
        std::shared_ptr<HTTPClient> pictures = nullptr;
        // Without it the views read through the app's default cache.
        bool cachePictures = true;
    };

    PageBench(int &argc, char **argv, const Setting &setting)
        : app(argc, argv),
          backend(setting.devserver, setting.data),
          http(setting.http ? setting.http : std::make_shared<URLSessionHTTPClient>()),
          m_pictures(backend.started() && setting.cachePictures
                         ? std::make_unique<BenchPictures>(setting.pictures ? setting.pictures : http)
                         : nullptr),
          m_size(setting.size)
    {
    }
    PageBench(const PageBench &) = delete;
    PageBench &operator=(const PageBench &) = delete;

    test::DevServerProcess &server() { return backend.server(); }
    // The app's configuration of the catalogue, pointed at the devserver.
    AppConfiguration configuration()
    {
        return {.supabaseURL = server().origin(), .supabaseKey = QString::fromUtf8(server().publishableKey())};
    }

    // Shows the window; false, said on stderr, when it never came on screen. A benchmark shows it
    // once its store and player are made, so that their start settles outside what it measures.
    bool showWindow()
    {
        m_view.emplace(m_size);
        return m_view->exposed();
    }
    BenchWindow &view() { return *m_view; }
    QQmlEngine &engine() { return m_view->engine; }
    QQuickWindow &window() { return m_view->window; }

    QGuiApplication app;
    LocalBackend backend;
    const std::shared_ptr<HTTPClient> http;

private:
    const std::unique_ptr<BenchPictures> m_pictures;
    const QSize m_size;
    std::optional<BenchWindow> m_view;
};

// Longest wait for one page's content: far beyond the goal, short of the catalogue's 20 s timeout.
constexpr int pageLimitMs = 10000;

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

// A list scrolled down from its top at a steady `pxPerMs` for `durationMs`, one step per frame
// and no further than its end: the gaps between the frames swapped meanwhile, which `frames` keeps.
inline QList<double> scrollSteadily(QQuickWindow &window, QQuickItem *list, FrameStamps &frames, double pxPerMs,
                                    double durationMs)
{
    frames.stamps.clear();
    const double bottom = list->property("contentHeight").toDouble() - list->height();
    (void)moveByFrame(window, [&](double elapsed) {
        list->setProperty("contentY", std::min(bottom, pxPerMs * elapsed));
        return elapsed < durationMs;
    }, 20000);
    return frameGaps(frames.stamps);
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
