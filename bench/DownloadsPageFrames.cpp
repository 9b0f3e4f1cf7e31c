// The downloads page over 1,000 downloaded songs, 1180 x 720, software renderer:
//   xvfb-run -a -s "-screen 0 1280x800x24" tunora_downloads_frames
// 1. From making the page to its first frame, which must already hold rows.
// 2. A removal, 20 times: from the catalogue's change to the next frame, which must no longer
//    show the row.
// 3. A finished download, 10 times over loopback: from the catalogue's change to the next frame,
//    which must show the new row's title.
// 4. A scroll of 5 s at 1,500 px/s: the share of frame gaps within 16.7 ms, and the longest.
#include "DownloadFixtures.h"
#include "DownloadRig.h"
#include "FixtureServer.h"
#include "FrameBench.h"
#include "PageBench.h"
#include "StrictJsonWriter.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_DownloadsPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

using bench::findItem;
using bench::percentile;

Song benchSong(int index)
{
    Song song = songAt(QStringLiteral("song-%1").arg(index, 4, 10, QLatin1Char('0')), {});
    song.title = QStringLiteral("Song %1").arg(index);
    song.artist = ArtistSummary{std::nullopt, QStringLiteral("Artist %1").arg(index % 40), std::nullopt};
    return song;
}

// Whether an item named `name` is in the list's view right now.
bool rowShown(QQuickItem *list, const QString &name)
{
    QQuickItem *found = findItem(list, name);
    return found && found->isVisible();
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);

    DownloadRig rig;
    QDir().mkpath(rig.file("audio"));
    QList<Song> songs;
    for (int i = 0; i < 1000; ++i) {
        songs.append(benchSong(i));
        QFile audio(rig.file("audio/" + songs.last().id + ".mp3"));
        if (!audio.open(QIODevice::WriteOnly) || audio.write("x") != 1)
            return 1;
    }
    {
        QFile catalog(rig.file("catalog.json"));
        if (!catalog.open(QIODevice::WriteOnly) || catalog.write(StrictJsonWriter::write(songs)) < 0)
            return 1;
    }
    const auto downloads = rig.makeManager();
    if (downloads->downloadedSongs().size() != 1000) {
        std::fprintf(stderr, "the catalogue lists %lld songs\n", qint64(downloads->downloadedSongs().size()));
        return 1;
    }

    bench::BenchWindow view;
    QQuickWindow &window = view.window;
    if (!view.exposed())
        return 1;
    bench::FrameStamps frames(window);

    // 1. The first frame.
    QQmlComponent component(&view.engine);
    component.setData("import Tunora.Downloads\nDownloadsView {}\n", QUrl());
    frames.restart();
    std::unique_ptr<QQuickItem> object = view.makePage(component,
        {{QStringLiteral("downloads"), QVariant::fromValue<QObject *>(downloads.get())},
         {QStringLiteral("player"), QVariant::fromValue<QObject *>(nullptr)}});
    QQuickItem *page = object.get();
    if (!page)
        return 1;
    QQuickItem *list = findItem(page, QStringLiteral("list"));
    bool rowsInFirstFrame = false;
    QMetaObject::Connection firstCheck = QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
        if (frames.stamps.isEmpty())
            rowsInFirstFrame = rowShown(list, QStringLiteral("downloaded:song-0000"));
    }, Qt::DirectConnection);
    (void)QTest::qWaitFor([&] { return !frames.stamps.isEmpty(); }, 10000);
    QObject::disconnect(firstCheck);
    const double firstFrame = frames.firstMs();
    QTest::qWait(300);

    // 2. Removals of rows in view, and 3. finished downloads, each timed from the catalogue's
    // change to the next frame.
    qint64 changedAt = 0;
    QString watched;
    bool wantShown = false;
    bool rightInFrame = false;
    QMetaObject::Connection frameCheck = QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
        if (changedAt != 0 && frames.stamps.isEmpty())
            rightInFrame = rowShown(list, QStringLiteral("downloaded:") + watched) == wantShown;
    }, Qt::DirectConnection);
    QObject::connect(downloads.get(), &DownloadManager::downloadedSongsChanged, &window, [&] {
        changedAt = frames.clock.nsecsElapsed();
        frames.stamps.clear();
    }, Qt::DirectConnection);
    QList<double> removalToFrame;
    int removalsRight = 0;
    for (int i = 0; i < 20; ++i) {
        watched = songs.at(i).id;
        wantShown = false;
        rightInFrame = false;
        changedAt = 0;
        downloads->remove(watched);
        (void)QTest::qWaitFor([&] { return !frames.stamps.isEmpty(); }, 2000);
        if (!frames.stamps.isEmpty())
            removalToFrame.append((frames.stamps.first() - changedAt) / 1e6);
        removalsRight += rightInFrame ? 1 : 0;
        QTest::qWait(50);
    }

    FixtureServer server;
    server.respond("GET", "/song.wav", FixtureResponse::ok(waveFile(), "audio/wav"));
    // The new rows go to the end of the list: it is scrolled there first.
    list->setProperty("contentY", list->property("contentHeight").toDouble());
    QTest::qWait(300);
    QList<double> finishToFrame;
    int finishesRight = 0;
    for (int i = 0; i < 10; ++i) {
        Song song = benchSong(2000 + i);
        song.audioUrl = server.url("/song.wav").toString();
        watched = song.id;
        wantShown = true;
        rightInFrame = false;
        changedAt = 0;
        test::waitFor(downloads->download(detailOf(song)));
        (void)QTest::qWaitFor([&] { return downloads->isDownloaded(song.id) && !frames.stamps.isEmpty(); }, 30000);
        if (!frames.stamps.isEmpty() && changedAt != 0)
            finishToFrame.append((frames.stamps.first() - changedAt) / 1e6);
        finishesRight += rightInFrame ? 1 : 0;
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTest::qWait(100);
    }
    QObject::disconnect(frameCheck);

    // 4. The scroll, from the top.
    list->setProperty("contentY", 0);
    QTest::qWait(500);
    const QList<double> gaps = bench::scrollSteadily(window, list, frames, 1.5, 5000);
    const auto within = std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap <= 16.7; });

    std::printf("downloads page, 1,000 songs, 1180 x 720, software renderer:\n");
    std::printf("  first frame %.1f ms after making the page (rows %s)\n", firstFrame,
                rowsInFirstFrame ? "in it" : "NOT in it");
    std::printf("  removal, 20 times: next frame %.1f ms median, %.1f ms longest after the change; row gone in it %d of 20\n",
                percentile(removalToFrame, 0.5), percentile(removalToFrame, 1.0), removalsRight);
    std::printf("  finished download, 10 times: next frame %.1f ms median, %.1f ms longest after the change; row in it %d of 10\n",
                percentile(finishToFrame, 0.5), percentile(finishToFrame, 1.0), finishesRight);
    std::printf("  scroll 5 s at 1,500 px/s: %lld frames, %.1f %% of gaps within 16.7 ms, 95th %.1f ms, longest %.1f ms\n",
                qint64(frames.stamps.size()), gaps.isEmpty() ? 0.0 : 100.0 * double(within) / double(gaps.size()),
                percentile(gaps, 0.95), percentile(gaps, 1.0));
    object.reset();
    return 0;
}
