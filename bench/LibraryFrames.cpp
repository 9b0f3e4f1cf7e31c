// The library's two frame figures, under Xvfb with the software renderer:
//   QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1280x800x24" tunora_library_frames
// 1. "Like" in the song action menu, 50 times on 50 songs, while the web API holds each answer
//    for 2 s: the time from the click to the next swapped frame, which must already show the
//    menu's label and an item bound to isLiked changed.
// 2. The liked songs page over 1,000 songs: from making the page to the first frame with rows,
//    then a scroll of 5 s at 1,500 px/s, reported as frames per second and the longest gap.
#include "FrameBench.h"
#include "FixtureServer.h"
#include "LibraryController.h"
#include "PageBench.h"
#include "PlaybackRig.h"
#include "ProfileSummary.h"
#include "ScriptedAuthSession.h"
#include "URLSessionHTTPClient.h"
#include "WebLibraryRepository.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

// Times a like click and a long list in one window, with one LibraryController and one
// FrameStamps. The controller's repository talks to a local fixture server that answers late, so a
// change drawn within those 2 s did not come from the reply. The controller is shared before any
// QML is made. Between the parts the program waits for the held answers, so that late replies do
// not disturb the second figure.
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_LibraryPlugin)

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

using bench::findItem;
using bench::percentile;

// The same index gives the same song, so the click rounds and the liked list can each make songs
// on demand. Artists repeat every 40 songs: songs 1 and 41 are both by "Artist 1".
Song benchSong(int index)
{
    Song song;
    song.id = QStringLiteral("song-%1").arg(index);
    song.slug = song.id;
    song.title = QStringLiteral("Song %1").arg(index);
    song.artist = ArtistSummary{std::nullopt, QStringLiteral("Artist %1").arg(index % 40), std::nullopt};
    return song;
}

// Builds the summary the liked songs page is given directly, so its rows need no request to the
// server.
ProfileSummary likedSummary(int count)
{
    ProfileSummary summary;
    summary.profile.id = QStringLiteral("p1");
    summary.profile.email = QStringLiteral("ada@tunora.test");
    for (int i = 0; i < count; ++i) {
        const Song song = benchSong(i);
        summary.likedSongs.append({QStringLiteral("2026-01-01T00:00:00Z"),
                                   ProfileSummary::LibrarySong{song.id, song.title, song.slug, std::nullopt, song.artist}});
    }
    // Set by hand to match the list, as nothing here derives one from the other.
    summary.counts.likes = count;
    return summary;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    FixtureServer server;
    // Every toggle is answered "liked" after 2 s.
    server.respond("POST", "/api/library/likes", FixtureResponse::ok(R"({"liked":true})").after(2s));
    LibraryController library(std::make_shared<WebLibraryRepository>(server.baseUrl(), ScriptedAuthSession::signedIn(),
                                                                      std::make_shared<URLSessionHTTPClient>()));
    library.setCurrentUser(QStringLiteral("user_ada"));
    LibraryController::setShared(&library);
    PlaybackRig rig;
    PlayerController &player = rig.start();

    bench::BenchWindow view(QSize(1280, 800));
    QQuickWindow &window = view.window;
    if (!view.exposed())
        return 1;
    // Declared after the view, so it disconnects before the window is destroyed.
    bench::FrameStamps frames(window);

    // 1. The like click.
    QQmlComponent menuComponent(&view.engine);
    // The heart's colour reads likedSongIDs as well as calling isLiked, because a QML binding runs
    // again when a property it read changes, not when a function's answer would.
    menuComponent.setData(R"(import QtQuick
import Tunora.Library
Item {
    id: root
    property var song
    property QtObject player
    SongActionMenu { id: button; objectName: "button"; x: 20; y: 20; song: root.song; player: root.player }
    Rectangle {
        objectName: "heart"
        x: 300; y: 20; width: 40; height: 40
        color: LibraryController.likedSongIDs && LibraryController.isLiked(root.songID) ? "red" : "grey"
    }
    property string songID
}
)", QUrl());
    std::unique_ptr<QQuickItem> menuObject =
        view.makePage(menuComponent, {{QStringLiteral("song"), QVariant::fromValue(benchSong(0))},
                                      {QStringLiteral("songID"), QStringLiteral("song-0")},
                                      {QStringLiteral("player"), QVariant::fromValue<QObject *>(&player)}});
    QQuickItem *root = menuObject.get();
    if (!root)
        return 1;
    QQuickItem *button = findItem(root, QStringLiteral("button"));
    QQuickItem *heart = findItem(root, QStringLiteral("heart"));
    auto *menu = button->property("menu").value<QObject *>();

    QList<double> clickToFrame;
    int shownInFrame = 0;
    // A new song each round makes every click a like and never an unlike, and leaves the 50 liked
    // ids awaited before the second part.
    for (int i = 0; i < 50; ++i) {
        const Song song = benchSong(i);
        // The menu and the heart must move to the same song together; the heart then starts the
        // round from this song's state, not the last one's.
        root->setProperty("song", QVariant::fromValue(song));
        root->setProperty("songID", song.id);
        QTest::mouseClick(&window, Qt::LeftButton, {}, button->mapToScene({20, 20}).toPoint());
        (void)QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000);
        QTest::qWait(50);
        QQuickItem *likeRow = nullptr;
        // Looks the row up by object name, so the menu's order does not matter. An index may give
        // no item, hence the null test.
        for (int row = 0; row < menu->property("count").toInt() && !likeRow; ++row) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
            if (item && item->objectName() == QStringLiteral("like"))
                likeRow = item;
        }
        if (!likeRow) {
            std::fprintf(stderr, "no like row\n");
            return 1;
        }
        // Worked out before the clock is read, so finding the position is not part of the measured
        // time.
        const QPoint at = likeRow->mapToScene({likeRow->width() / 2, likeRow->height() / 2}).toPoint();
        // Drops the frames of the menu opening but leaves the clock running, since the click is
        // stamped on the same clock. A click at 5,000,000 ns and a first swap at 13,000,000 ns
        // make 8.0 ms.
        frames.stamps.clear();
        bool labelShown = false;
        bool heartShown = false;
        // afterAnimating comes before the frame's state is handed to the scene graph, so this
        // reads what the coming frame will draw. Once a swap is stamped the flags stay as they
        // are, and later frames cannot turn a miss into a hit.
        QMetaObject::Connection check = QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
            if (frames.stamps.isEmpty()) {
                labelShown = likeRow->property("text").toString() == QStringLiteral("Unlike");
                heartShown = heart->property("color").value<QColor>() == QColor("red");
            }
        }, Qt::DirectConnection);
        const qint64 clicked = frames.clock.nsecsElapsed();
        QTest::mouseClick(&window, Qt::LeftButton, {}, at);
        (void)QTest::qWaitFor([&] { return !frames.stamps.isEmpty(); }, 2000);
        // The lambda refers to this round's locals, so it must be gone before they are.
        QObject::disconnect(check);
        // A round with no frame within 2 s adds no time to the list.
        if (!frames.stamps.isEmpty())
            clickToFrame.append((frames.stamps.first() - clicked) / 1e6);
        if (labelShown && heartShown)
            ++shownInFrame;
        QTest::qWait(60);
    }

    // 2. The liked songs page.
    menuObject.reset();
    (void)QTest::qWaitFor([&] { return server.heldAnswerCount() == 0 && library.likedSongIDs().size() == 50; }, 10000);
    QQmlComponent likesComponent(&view.engine);
    likesComponent.setData("import Tunora.Library\nLikesView {}\n", QUrl());
    // The time from here takes in building the 1,000-song summary, making the page and drawing it.
    frames.restart();
    std::unique_ptr<QQuickItem> likesObject =
        view.makePage(likesComponent, {{QStringLiteral("summary"), QVariant::fromValue(likedSummary(1000))}});
    QQuickItem *page = likesObject.get();
    if (!page)
        return 1;
    QQuickItem *rows = findItem(page, QStringLiteral("rows"));
    (void)QTest::qWaitFor([&] { return !frames.stamps.isEmpty(); }, 5000);
    // Read before the scroll, which uses the same stamps.
    const double firstRows = frames.firstMs();
    const bool rowsInFirstFrame = rows && rows->isVisible() && rows->property("count").toInt() == 1000;

    QTest::qWait(500);
    // The speed is in px per ms: 1.5 over 5,000 ms is 7,500 px.
    const QList<double> gaps = bench::scrollSteadily(window, rows, frames, 1.5, 5000);
    // Measured from the first stamp to the last, so the rate below divides gaps and not frames:
    // 301 stamps over 5 s give 300 / 5 = 60 fps. With fewer than two stamps it stays 0 and the
    // rate is printed as 0.
    const double seconds = frames.stamps.size() > 1 ? (frames.stamps.last() - frames.stamps.first()) / 1e9 : 0;

    std::printf("library, 1280 x 800, software renderer:\n");
    // With all 50 samples, the sorted values at indexes 25, 47 and 49 are printed.
    std::printf("  Like with the answer held 2 s, 50 clicks: next frame after %.1f ms median, %.1f ms 95th, "
                "%.1f ms longest; label and bound item changed in that frame %d of 50\n",
                percentile(clickToFrame, 0.5), percentile(clickToFrame, 0.95), percentile(clickToFrame, 1.0),
                shownInFrame);
    std::printf("  liked songs page, 1,000 songs: first frame %.1f ms after the push (rows %s)\n", firstRows,
                rowsInFirstFrame ? "in it" : "NOT in it");
    std::printf("  scroll 5 s at 1,500 px/s: %lld frames, %.1f fps, median gap %.1f ms, 95th %.1f ms, longest %.1f ms\n",
                qint64(frames.stamps.size()), seconds > 0 ? (frames.stamps.size() - 1) / seconds : 0.0,
                percentile(gaps, 0.5), percentile(gaps, 0.95), percentile(gaps, 1.0));
    // The page goes first, while the controller its QML may read is still shared; the controller
    // is withdrawn before the local object is destroyed.
    likesObject.reset();
    LibraryController::setShared(nullptr);
    return 0;
}
