// Frames and CPU of the full-screen player while a song with timed lyrics plays, with the lyrics
// panel shown or the queue panel in its place. Run under Xvfb with the software renderer:
//   QT_QUICK_BACKEND=software xvfb-run -s "-screen 0 1280x800x24" tunora_nowplaying_frames lyrics 20 3
// (panel, seconds measured, seconds between two lyric lines).
#include "Lyrics.h"
#include "MacPlayerPresentationViewModel.h"
#include "PlaybackRig.h"
#include "StrictJsonWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

#include <sys/resource.h>

#include <cstdio>

using namespace tunora;
using namespace tunora::test;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const bool lyricsShown = argc < 2 || qstrcmp(argv[1], "queue") != 0;
    const int seconds = argc >= 3 ? std::max(3, atoi(argv[2])) : 15;
    const double lineSeconds = argc >= 4 ? std::max(0.2, atof(argv[3])) : 3.0;

    GeneratedAudio audio(1, seconds + 6);
    if (!audio.isValid()) {
        std::fprintf(stderr, "sox could not make the audio\n");
        return 1;
    }
    QTemporaryDir downloads;
    QDir(downloads.path()).mkpath(QStringLiteral("lyrics"));
    Lyrics lyrics;
    for (int i = 0; i * lineSeconds < seconds + 6; ++i)
        lyrics.lines.append(LyricLine{i * lineSeconds, std::nullopt,
                                      QStringLiteral("Line %1 of the song, long enough to wrap over two lines of the "
                                                     "panel")
                                          .arg(i)});
    QFile file(downloads.filePath(QStringLiteral("lyrics/A.json")));
    file.open(QIODevice::WriteOnly);
    file.write(StrictJsonWriter::write(lyrics));
    file.close();

    PlaybackRig rig;
    PlayerController &player = rig.start();
    player.setDownloadManager(&rig.downloads);
    if (player.isAutoPlayEnabled())
        player.toggleAutoPlay();
    player.setMacPlayerMode(PlayerController::MacPlayerMode::FullScreen);
    Song song = testSong(QStringLiteral("A"), seconds + 6);
    rig.downloads.audio.insert(song.id, QUrl::fromLocalFile(audio.path(0)));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(1180, 720);
    QQmlComponent component(&engine);
    component.setData("import Tunora.NowPlaying\nMacPlayerPresentationView {}\n", QUrl());
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("player"), QVariant::fromValue(&player)},
         {QStringLiteral("downloadsFolder"), downloads.path()}}));
    auto *view = qobject_cast<QQuickItem *>(object.get());
    if (!view) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view->setParentItem(window.contentItem());
    view->setSize(window.size());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }

    player.play(PlaybackQueueEntry{rig.random.uuid(), song, std::nullopt, QStringLiteral("catalog")});
    auto *presentation = view->property("presentation").value<MacPlayerPresentationViewModel *>();
    if (!QTest::qWaitFor([&] { return presentation->hasLyricLines() && player.position() > 0.5; }, 15000)) {
        std::fprintf(stderr, "the song did not start\n");
        return 1;
    }
    if (!lyricsShown)
        presentation->showQueue();
    QTest::qWait(500);

    QElapsedTimer clock;
    QList<qint64> frames;
    // When the lyrics list scrolled: a frame missing then is a dropped frame.
    QList<std::pair<qint64, qint64>> scrolls;
    QObject *list = view->findChild<QObject *>(QStringLiteral("lyricsList"));
    QObject::connect(list, SIGNAL(isScrollingChanged()), &window, SLOT(requestUpdate()));
    QMetaObject::Connection scrollWatch = QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
        const bool scrolling = list->property("isScrolling").toBool();
        if (scrolling && (scrolls.isEmpty() || scrolls.last().second >= 0))
            scrolls.append({clock.nsecsElapsed(), -1});
        else if (!scrolling && !scrolls.isEmpty() && scrolls.last().second < 0)
            scrolls.last().second = clock.nsecsElapsed();
    });
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                     [&] { frames.append(clock.nsecsElapsed()); }, Qt::DirectConnection);
    const double cpuBefore = cpuSeconds();
    clock.start();
    QTest::qWait(seconds * 1000);
    const double wall = clock.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;

    QObject::disconnect(scrollWatch);
    if (!scrolls.isEmpty() && scrolls.last().second < 0)
        scrolls.last().second = clock.nsecsElapsed();

    // While the list scrolls, a gap of more than 1.5 refresh periods between two frames is a
    // dropped frame. Outside scrolls the view only redraws when the times change.
    int dropped = 0;
    int scrollFrames = 0;
    qint64 longest = 0;
    for (qsizetype i = 1; i < frames.size(); ++i) {
        const bool inScroll = std::any_of(scrolls.begin(), scrolls.end(), [&](const auto &scroll) {
            return frames[i - 1] >= scroll.first && frames[i] <= scroll.second;
        });
        if (!inScroll)
            continue;
        ++scrollFrames;
        const qint64 gap = frames[i] - frames[i - 1];
        longest = std::max(longest, gap);
        if (gap > 25'000'000)
            ++dropped;
    }
    std::printf("%s panel, a line every %.1f s: %lld frames in %.1f s (%.1f fps); %lld scrolls, %d frames in them, "
                "%d dropped, longest gap %.1f ms; CPU %.1f%% of one core\n",
                lyricsShown ? "lyrics" : "queue", lineSeconds, qint64(frames.size()), wall, frames.size() / wall,
                qint64(scrolls.size()), scrollFrames, dropped, longest / 1e6, 100.0 * cpu / wall);
    object.reset();
    return 0;
}
