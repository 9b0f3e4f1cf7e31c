// The native video player on the local backend's clip, software scene graph, 640 x 360: window
// frames per second, video frames drawn against the clip's 30 per second, frames mpv dropped, and
// resident memory before the first video, while it plays and after the engine is freed.
//
//   build/rel/bench/tunora_video_frames [seconds=10]
#include "DevServerProcess.h"
#include "LocalBackend.h"
#include "MpvVideoItem.h"
#include "ProcessMemory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Plays one clip in a QML view inside a real window and measures it from a single event loop on
// the main thread. The order of steps carries the result: memory is read once the empty window has
// settled, counting starts only after the first video frame has been drawn, and the counters are
// read before the view is deleted. Memory is read again after the engine count has had time to
// reach zero, so the last figure can be set against the first.
Q_IMPORT_QML_PLUGIN(Tunora_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using tunora::bench::residentMegabytes;

namespace {

// Tests the condition before the time limit, so one that already holds returns true without
// handling events. A condition that is never true makes this a fixed pause during which events
// still run.
template <typename Done>
bool spinUntil(Done done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("TUNORA_AUDIO_OUTPUT", "null");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Qt reads this attribute while the application object is built, so it must be set before
    // that.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    const double seconds = argc > 1 ? QByteArray(argv[1]).toDouble() : 10.0;

    tunora::bench::LocalBackend backend(TUNORA_DEVSERVER_BINARY, TUNORA_DEVSERVER_DATA_DIR);
    if (!backend.started())
        return 1;
    tunora::test::DevServerProcess &server = backend.server();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(640, 360);
    window.show();
    spinUntil([] { return false; }, 300);
    const double before = residentMegabytes();

    QQmlComponent component(&engine);
    component.setData("import Tunora.Playback\nVideoPlayerView {}\n", QUrl());
    const QString address = server.origin().toString() + QStringLiteral("/media/video/bands.webm");
    auto *view = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{QStringLiteral("videoUrl"), address}}));
    if (!view) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // An item made from a component has no visual parent and would not be drawn without this. It
    // does not pass ownership, hence the explicit delete later.
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(640, 360));
    tunora::MpvVideoItem *video = nullptr;
    spinUntil([&] {
        video = view->findChild<tunora::MpvVideoItem *>();
        return video && video->isPlaying() && video->framesShown() > 0;
    }, 60000);
    if (!video || !video->isPlaying()) {
        std::fprintf(stderr, "the clip did not play\n");
        return 1;
    }

    int windowFrames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++windowFrames; });
    // The clip lasts 4 s: it starts again from its beginning each time it ends.
    QObject::connect(video, &tunora::MpvVideoItem::playingChanged, video, [video] {
        // The signal also fires when playing starts; acting only on a stop keeps play() from
        // setting off another restart.
        if (!video->isPlaying()) {
            video->seek(0);
            video->play();
        }
    });
    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, &window, &QQuickWindow::update);
    // A zero interval asks for a repaint on each pass of the event loop, so the window rate is not
    // tied to the clip's rate.
    redraw.start(0);
    const qint64 shownBefore = video->framesShown();
    QElapsedTimer clock;
    clock.start();
    double peak = 0;
    while (clock.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        peak = std::max(peak, residentMegabytes());
    }
    const double elapsed = clock.elapsed() / 1000.0;
    redraw.stop();
    // Frames drawn before the clock started are taken off: 310 less 10 over 10 s gives 30.0 per
    // second.
    const qint64 shown = video->framesShown() - shownBefore;
    const qint64 dropped = video->droppedFrames();

    // The video item goes with its view, so its pointer must not be used from here on.
    delete view;
    spinUntil([] { return tunora::MpvVideoItem::liveEngines() == 0; }, 10000);
    spinUntil([] { return false; }, 500);
    const double after = residentMegabytes();

    std::printf("window: %.1f frames/s over %.1f s\n", windowFrames / elapsed, elapsed);
    std::printf("video: %.1f frames drawn/s (clip: 30), %lld dropped by mpv\n", shown / elapsed, static_cast<long long>(dropped));
    std::printf("resident: %.1f MB before, %.1f MB peak while playing (+%.1f), %.1f MB after Close; engines left: %d\n",
                before, peak, peak - before, after, tunora::MpvVideoItem::liveEngines());
    server.stop();
    return 0;
}
