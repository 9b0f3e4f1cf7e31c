// The song list page over a large catalogue: 1,000 songs of the devserver's synthetic catalogue in
// the store (read by a test repository: the app's own stops at 100), covers over HTTPS. It times
// the page's first frame with its grid, a scroll from top to bottom at 3,000 px/s, filter
// keystrokes and sort changes, and Play All. Run under Xvfb with the software renderer:
//   QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1280x800x24" tunora_songs_frames [picture.png]
// after building the data (target tunora_devserver_synthetic_data). With a file name it also saves
// the first screen once its covers are in, and the screen after the scroll. Under callgrind
// (valgrind --tool=callgrind --instr-atstart=no) only the scroll is counted, or with
// TUNORA_CALLGRIND_FIRST_FRAME=1 the page's making up to its first frame. There, where time means
// little, TUNORA_SCROLL_STEP moves the grid that many pixels a frame and TUNORA_SCROLL_LENGTH stops
// it after that many pixels, so that two builds do the same work. TUNORA_CALLGRIND_CHANGES=1 counts
// only the filter keystrokes and sort changes, each up to its frame.
#include "FrameBench.h"
#include "DataApi.h"
#include "MacSongsViewModel.h"
#include "MusicLibrary.h"
#include "PageBench.h"
#include "PlaybackRig.h"
#include "SupabaseCatalogRepository.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

using bench::findItem;
using bench::percentile;

// The app's repository, but the full list holds up to 1,000 songs.
class LargeCatalogRepository final : public CatalogRepository {
public:
    LargeCatalogRepository(AppConfiguration configuration, std::shared_ptr<HTTPClient> client)
        : m_api(configuration, client), m_app(configuration, client)
    {
    }

    QCoro::Task<HomeCatalog> fetchHomeCatalog(std::stop_token stop = {}) override { return m_app.fetchHomeCatalog(stop); }
    QCoro::Task<SearchCatalog> search(QString query, std::stop_token stop = {}) override { return m_app.search(query, stop); }
    QCoro::Task<SongDetail> songDetail(QString slug, std::stop_token stop = {}) override { return m_app.songDetail(slug, stop); }
    QCoro::Task<Artist> artist(QString slug, std::stop_token stop = {}) override { return m_app.artist(slug, stop); }
    QCoro::Task<QList<Song>> songs(Artist artist, std::stop_token stop = {}) override { return m_app.songs(artist, stop); }
    QCoro::Task<QList<Song>> fetchAllSongs(std::stop_token stop = {}) override
    {
        return m_api.fetchSongs({{QStringLiteral("publication_status"), QStringLiteral("eq.published")},
                                 {QStringLiteral("order"), QStringLiteral("play_count.desc.nullslast")},
                                 {QStringLiteral("limit"), QStringLiteral("1000")}},
                                stop);
    }

private:
    DataApi m_api;
    SupabaseCatalogRepository m_app;
};

double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // The build's own devserver and synthetic catalogue unless the environment names others.
    bench::PageBench harness(argc, argv, {TUNORA_DEVSERVER_BINARY, TUNORA_SYNTHETIC_DATA, QSize(1280, 800)});
    if (!harness.backend.started()) {
        if (!QFile::exists(qEnvironmentVariable("TUNORA_DEVSERVER_DATA") + QStringLiteral("/catalogue.sqlite")))
            std::fprintf(stderr, "no synthetic catalogue: build the target tunora_devserver_synthetic_data first\n");
        return 1;
    }
    MusicLibrary library(std::make_shared<LargeCatalogRepository>(harness.configuration(), harness.http), nullptr,
                         nullptr, nullptr, nullptr);
    tunora::test::waitFor(library.loadAllSongs(true));
    if (library.allCatalogSongs().size() != 1000) {
        std::fprintf(stderr, "the store holds %lld songs, not 1,000 (%s)\n", qint64(library.allCatalogSongs().size()),
                     qPrintable(library.allSongsState().message()));
        return 1;
    }
    PlaybackRig rig;
    PlayerController &player = rig.start();
    if (player.isAutoPlayEnabled())
        player.toggleAutoPlay();

    if (!harness.showWindow())
        return 1;
    QQuickWindow &window = harness.window();
    // As in the app, whose window installs it: rows in the grid's cache buffer are built between
    // frames instead of in the frame that scrolls them in.
    harness.engine().setIncubationController(window.incubationController());

    // Navigation: from making the page to the first frame that shows its grid.
    bench::FrameStamps frames(window);
    QQmlComponent component(&harness.engine());
    component.setData("import Tunora.Pages\nMacSongsView {}\n", QUrl());
    const bool countFirstFrame = qEnvironmentVariableIntValue("TUNORA_CALLGRIND_FIRST_FRAME") > 0;
    const bool countChanges = qEnvironmentVariableIntValue("TUNORA_CALLGRIND_CHANGES") > 0;
    if (countFirstFrame)
        CALLGRIND_START_INSTRUMENTATION;
    frames.restart();
    std::unique_ptr<QQuickItem> object =
        harness.view().makePage(component, harness.view().cataloguePage(&library, &player));
    QQuickItem *page = object.get();
    if (!page)
        return 1;
    // A real event loop: QTest::qWaitFor sleeps 10 ms between its rounds, which would count here.
    if (!bench::waitUntil([&] { return !frames.stamps.isEmpty(); }, 5000)) {
        std::fprintf(stderr, "no frame\n");
        return 1;
    }
    const double firstFrame = frames.firstMs();
    if (countFirstFrame)
        CALLGRIND_STOP_INSTRUMENTATION;
    auto *model = page->property("model").value<MacSongsViewModel *>();
    auto *grid = findItem(page, QStringLiteral("songGrid"));

    // Let the covers of the first screen arrive, then scroll to the bottom at 3,000 px/s.
    QTest::qWait(1500);
    // The cards the grid lends its cells, made ahead while the page waited.
    QQuickItem *pool = findItem(page, QStringLiteral("cardPool"));
    const int cardsBeforeScroll = pool ? pool->property("made").toInt() : -1;
    const QString picture = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!picture.isEmpty())
        window.grabWindow().save(picture);
    const double contentHeight = grid->property("contentHeight").toDouble();
    const double originY = grid->property("originY").toDouble();
    const double top = originY - grid->property("topMargin").toDouble();
    double bottom = originY + contentHeight + grid->property("bottomMargin").toDouble() - grid->height();
    if (const int length = qEnvironmentVariableIntValue("TUNORA_SCROLL_LENGTH"); length > 0)
        bottom = std::min(bottom, top + length);
    const int step = qEnvironmentVariableIntValue("TUNORA_SCROLL_STEP");
    int steps = 0;
    frames.stamps.clear();
    QElapsedTimer scrollClock;
    bool scrolling = true;
    QMetaObject::Connection scroller = QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&] {
        if (!scrolling)
            return;
        const double y = std::min(bottom, top + (step > 0 ? double(step) * ++steps : 3.0 * scrollClock.elapsed()));
        grid->setProperty("contentY", y);
        if (y >= bottom)
            scrolling = false;
        else
            window.requestUpdate();
    }, Qt::DirectConnection);
    // Where each frame of the scroll goes: the turn of the event loop before it (new cells, their
    // songs and covers, timers), the scene-graph sync, and the drawing.
    struct FramePhases {
        qint64 synchronizing = 0, synchronized = 0, rendering = 0, rendered = 0, swapped = 0;
    };
    QList<FramePhases> phases;
    FramePhases phase;
    const auto stamp = [&](qint64 FramePhases::*field) {
        return [&phase, &scrollClock, field] { phase.*field = scrollClock.nsecsElapsed(); };
    };
    const QList<QMetaObject::Connection> phaseStamps{
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, stamp(&FramePhases::synchronizing),
                         Qt::DirectConnection),
        QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window, stamp(&FramePhases::synchronized),
                         Qt::DirectConnection),
        QObject::connect(&window, &QQuickWindow::beforeRendering, &window, stamp(&FramePhases::rendering),
                         Qt::DirectConnection),
        QObject::connect(&window, &QQuickWindow::afterRendering, &window, stamp(&FramePhases::rendered),
                         Qt::DirectConnection),
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
            phase.swapped = scrollClock.nsecsElapsed();
            phases.append(phase);
        }, Qt::DirectConnection)};
    // The app's own event loop drives the frames: QTest::qWaitFor sleeps 10 ms between its rounds
    // of events, which would put that sleep into every frame of the scroll.
    QEventLoop scrollLoop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &scrollLoop, [&] {
        if (!scrolling)
            scrollLoop.quit();
    });
    QTimer::singleShot(60000, &scrollLoop, [&] {
        std::fprintf(stderr, "the scroll did not reach the bottom in a minute\n");
        scrollLoop.quit();
    });
    scrollClock.start();
    window.requestUpdate();
    const bool countScroll = !countFirstFrame && !countChanges;
    if (countScroll)
        CALLGRIND_START_INSTRUMENTATION;
    scrollLoop.exec();
    if (countScroll)
        CALLGRIND_STOP_INSTRUMENTATION;
    QObject::disconnect(scroller);
    for (const QMetaObject::Connection &connection : phaseStamps)
        QObject::disconnect(connection);
    QList<double> beforeFrame, syncing, rendering;
    for (qsizetype i = 1; i < phases.size(); ++i) {
        beforeFrame.append((phases[i].synchronizing - phases[i - 1].swapped) / 1e6);
        syncing.append((phases[i].synchronized - phases[i].synchronizing) / 1e6);
        rendering.append((phases[i].rendered - phases[i].rendering) / 1e6);
    }
    if (!picture.isEmpty()) {
        QTest::qWait(1000);
        window.grabWindow().save(QFileInfo(picture).path() + QStringLiteral("/bottom-") + QFileInfo(picture).fileName());
    }
    const int cardsAfterScroll = pool ? pool->property("made").toInt() : -1;
    const QList<double> gaps = bench::frameGaps(frames.stamps);
    const qsizetype within = std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap <= 16.7; });
    const qsizetype over50 = std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap > 50; });

    // Keystrokes and sorts: the model's work, then the time until the frame that shows it.
    const auto timedChange = [&](const std::function<void()> &change, double &modelMs, double &frameMs) {
        QTest::qWait(100);
        frames.stamps.clear();
        if (countChanges)
            CALLGRIND_START_INSTRUMENTATION;
        frames.clock.restart();
        modelMs = millisecondsOf(change);
        window.requestUpdate();
        (void)bench::waitUntil([&] { return !frames.stamps.isEmpty(); }, 5000);
        frameMs = frames.firstMs();
        if (countChanges)
            CALLGRIND_STOP_INSTRUMENTATION;
    };
    grid->setProperty("contentY", top);
    QList<double> keystrokeModel, keystrokeFrame, sortModel, sortFrame;
    QString typed;
    for (QChar c : QStringLiteral("kigali")) {
        typed += c;
        double modelMs = 0, frameMs = 0;
        timedChange([&] { model->setSearchText(typed); }, modelMs, frameMs);
        keystrokeModel.append(modelMs);
        keystrokeFrame.append(frameMs);
    }
    for (int i = 0; i < 5; ++i) {
        double modelMs = 0, frameMs = 0;
        timedChange([&] { model->setSearchText(typed.left(typed.size() - 1 - i)); }, modelMs, frameMs);
        keystrokeModel.append(modelMs);
        keystrokeFrame.append(frameMs);
    }
    timedChange([&] { model->setSearchText(QString()); }, keystrokeModel.emplaceBack(), keystrokeFrame.emplaceBack());
    for (const QString &sort : {QStringLiteral("Latest"), QStringLiteral("A\u2013Z"), QStringLiteral("Popular"),
                                QStringLiteral("A\u2013Z"), QStringLiteral("Latest"), QStringLiteral("Popular")}) {
        double modelMs = 0, frameMs = 0;
        timedChange([&] { model->setSortOptionText(sort); }, modelMs, frameMs);
        sortModel.append(modelMs);
        sortFrame.append(frameMs);
    }

    // Play All over the whole list.
    QList<double> playAll;
    for (int i = 0; i < 3; ++i)
        playAll.append(millisecondsOf([&] { model->playAll(); }));
    const qsizetype queued = player.queue().size();

    std::printf("songs page, 1,000 songs at 1280 x 800:\n");
    std::printf("  first frame with the grid: %.1f ms\n", firstFrame);
    std::printf("  scroll %.0f px at 3,000 px/s: %lld frames, %.1f%% within 16.7 ms, %lld over 50 ms, "
                "median %.1f ms, 95th %.1f ms, longest %.1f ms\n",
                bottom - top, qint64(gaps.size()), gaps.isEmpty() ? 0.0 : 100.0 * within / gaps.size(), qint64(over50),
                percentile(gaps, 0.5), percentile(gaps, 0.95), percentile(gaps, 1.0));
    std::printf("  scroll frame phases, median and 95th: %.1f and %.1f ms between frames, sync %.1f and %.1f ms, "
                "drawing %.1f and %.1f ms\n",
                percentile(beforeFrame, 0.5), percentile(beforeFrame, 0.95), percentile(syncing, 0.5),
                percentile(syncing, 0.95), percentile(rendering, 0.5), percentile(rendering, 0.95));
    std::printf("  cards made: %d before the scroll, %d after it\n", cardsBeforeScroll, cardsAfterScroll);
    std::printf("  filter keystroke: model %.2f ms median, %.2f ms longest; shown in the next frame after %.1f ms "
                "median, %.1f ms longest\n",
                percentile(keystrokeModel, 0.5), percentile(keystrokeModel, 1.0), percentile(keystrokeFrame, 0.5),
                percentile(keystrokeFrame, 1.0));
    std::printf("  sort change: model %.2f ms median, %.2f ms longest; shown after %.1f ms median, %.1f ms longest\n",
                percentile(sortModel, 0.5), percentile(sortModel, 1.0), percentile(sortFrame, 0.5),
                percentile(sortFrame, 1.0));
    std::printf("  Play All of 1,000: %.1f ms median, %.1f ms longest (%lld queued)\n", percentile(playAll, 0.5),
                percentile(playAll, 1.0), qint64(queued));
    return 0;
}
