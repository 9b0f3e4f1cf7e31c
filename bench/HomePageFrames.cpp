// The home page filled: the devserver's home catalogue (releases, artists, charts with covers over
// HTTPS) and, scripted until their services exist, 10 stations, 6 events and 3 articles. It times
// the page's first frame, then scrolls it from the top to the bottom and back over 6 s, driving
// one step per frame, and reports the frames per second and the longest gap. Run under Xvfb with
// the software renderer:
//   QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1280x800x24" tunora_home_frames [picture.png]
// With a file name it also saves the first screen once its covers are in.
#include "NewsListRepository.h"
#include "FrameBench.h"
#include "EventsRepository.h"
#include "MacHomeViewModel.h"
#include "MusicLibrary.h"
#include "NewsRepository.h"
#include "PageBench.h"
#include "PlaybackRig.h"
#include "StationsRepository.h"
#include "SupabaseCatalogRepository.h"

#include <QFile>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

// Fills the home page from two kinds of source and times it in two runs. The catalogue goes
// through a repository built on the harness's configuration and HTTP client, while stations,
// events and news come from the scripted classes here; MusicLibrary joins them for the page. One
// FrameStamps serves both runs, restarted before the page is made and again before the scroll. The
// stages depend on their order: window shown, first frame, all four sections filled, covers,
// scroll. A failure before the scroll ends the program with 1.
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_NewsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_News_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PlaybackPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

using bench::findItem;
using bench::percentile;

// The sections whose services come later, answered at once with lists made here.
class ScriptedStations final : public StationsRepository {
public:
    // Ignores sort, paging and the stop token. Nothing is awaited, so the list is ready by the
    // time the call returns its task.
    QCoro::Task<QList<Station>> fetchStations(StationSort, qint64, qint64, std::optional<QString>,
                                              std::stop_token = {}) override
    {
        QList<Station> list;
        // Play counts and song counts grow with the index, so the rows differ: station 10 gets
        // 12,000 plays and 30 songs.
        for (int i = 1; i <= 10; ++i)
            list.append(Station{.id = QStringLiteral("st%1").arg(i), .name = QStringLiteral("Station %1").arg(i),
                                .slug = QStringLiteral("station-%1").arg(i), .description = "Mood playlist",
                                .playCount = 1200 * i, .songCount = 20 + i});
        co_return list;
    }
    // These answer with default-made values instead of throwing, so a caller sees a success with
    // nothing in it.
    QCoro::Task<StationDetail> fetchStation(QString, std::stop_token = {}) override { co_return StationDetail{}; }
    QCoro::Task<QList<StationSong>> fetchStationSongs(QString, std::stop_token = {}) override { co_return {}; }
    QCoro::Task<> recordStationPlay(QString, std::stop_token = {}) override { co_return; }
    QCoro::Task<StationLike> toggleStationLike(QString, std::stop_token = {}) override { co_return StationLike{}; }
};

class ScriptedEvents final : public EventsRepository {
public:
    QCoro::Task<QList<Event>> fetchUpcomingEvents(qint64, std::stop_token = {}) override
    {
        QList<Event> list;
        // Only the id, title and slug vary; the six events share one date, venue and pair of
        // artists.
        for (int i = 1; i <= 6; ++i)
            list.append(Event{.id = QStringLiteral("e%1").arg(i), .title = QStringLiteral("Festival %1").arg(i),
                              .slug = QStringLiteral("festival-%1").arg(i), .eventDate = "2026-03-07",
                              .startTime = "7 PM", .endTime = "11 PM", .venue = "Arena", .address = "Kigali",
                              .artists = {EventArtist{"a1", "Kaze"}, EventArtist{"a2", "Teta"}}});
        co_return list;
    }
    QCoro::Task<QList<Event>> fetchAllEvents(std::stop_token = {}) override { co_return QList<Event>{}; }
    QCoro::Task<Event> fetchEvent(QString, std::stop_token = {}) override { co_return Event{}; }
};

// Supplies only the list; the calls for a single article, its comments and its likes keep the base
// class's answers.
class ScriptedNews final : public bench::NewsListRepository {
public:
    QCoro::Task<QList<NewsArticle>> fetchArticles(qint64, std::stop_token = {}) override
    {
        QList<NewsArticle> list;
        // The three articles share one slug, so only the id and the title tell them apart.
        for (int i = 1; i <= 3; ++i)
            list.append(NewsArticle{.id = QStringLiteral("n%1").arg(i), .title = QStringLiteral("Backstage %1").arg(i),
                                    .slug = "backstage", .excerpt = "Stories from the road and the studio.",
                                    .category = "Interviews", .badgeLabel = "New", .authorName = "Desk",
                                    .commentsCount = 12, .publishedAt = "2026-01-01T10:00:00Z"});
        co_return list;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Declared first and so destroyed last: the window, engine and HTTP client used below all come
    // from it.
    bench::PageBench harness(argc, argv, {TUNORA_DEVSERVER_BINARY, TUNORA_DEVSERVER_DATA_DIR});
    if (!harness.backend.started())
        return 1;
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(harness.configuration(), harness.http), nullptr,
                         std::make_shared<ScriptedStations>(), std::make_shared<ScriptedEvents>(),
                         std::make_shared<ScriptedNews>());
    PlaybackRig rig;
    PlayerController &player = rig.start();
    if (!harness.showWindow())
        return 1;

    // Declared after the harness, so its destructor disconnects from the window while the window
    // still exists.
    bench::FrameStamps frames(harness.window());
    QQmlComponent component(&harness.engine());
    component.setData("import Tunora.Pages\nMacHomeView {}\n", QUrl());
    // Restarted after setData, which keeps that call out of the first-frame time and drops frames
    // the empty window has already swapped.
    frames.restart();
    // The page is given pointers to the library and the player, so it is declared after both and
    // destroyed before them.
    std::unique_ptr<QQuickItem> object =
        harness.view().makePage(component, harness.view().cataloguePage(&library, &player));
    QQuickItem *page = object.get();
    if (!page)
        return 1;
    if (!QTest::qWaitFor([&] { return !frames.stamps.isEmpty(); }, 5000)) {
        std::fprintf(stderr, "no frame\n");
        return 1;
    }
    // Kept now, because the restart before the scroll clears the stamps.
    const double firstFrame = frames.firstMs();
    auto *model = page->property("model").value<MacHomeViewModel *>();
    using State = MacHomeViewModel::SectionState;
    // The sections load separately, so each state is checked; the scroll range is read only after
    // this, from a filled page.
    if (!QTest::qWaitFor([&] {
            return model->homeCatalogState() == State::Content && model->stationsState() == State::Content
                && model->eventsState() == State::Content && model->newsState() == State::Content;
        }, 20000)) {
        std::fprintf(stderr, "the page did not fill: %s\n", qPrintable(model->homeCatalogMessage()));
        return 1;
    }

    // Let the covers arrive, then scroll down and back over 6 s, one step per frame.
    QTest::qWait(2500);
    // Grabbed before the restart below, so the time it takes never shows up as a gap in the
    // scroll.
    if (argc >= 2)
        harness.window().grabWindow().save(QString::fromLocal8Bit(argv[1]));
    auto *scroller = findItem(page, QStringLiteral("homeScroller"));
    // The largest contentY is the content less one view height: 3,000 px of content in a 700 px
    // view gives 2,300.
    const double bottom = scroller->property("contentHeight").toDouble() - scroller->height();
    constexpr double duration = 6000;
    frames.restart();
    // The position follows elapsed time, not a frame count, so a slow frame makes a bigger step
    // and not a longer scroll. At 1,500 ms t is 0.25 and the page is halfway down, at 3,000 ms it
    // is at the bottom, at 4,500 ms halfway back. The last call sets 0 before it returns false.
    const bench::Motion scroll = bench::moveByFrame(harness.window(), [&](double elapsed) {
        const double t = std::min(1.0, elapsed / duration);
        scroller->setProperty("contentY", bottom * (t < 0.5 ? 2 * t : 2 * (1 - t)));
        return t < 1.0;
    }, 60000);
    // Only a warning: the figures below are still printed for the part that ran.
    if (!scroll.ended)
        std::fprintf(stderr, "the scroll did not end in a minute\n");
    const double elapsed = scroll.milliseconds;

    // A list of n stamps gives n - 1 gaps, so the wait from the restart to the first scrolled
    // frame is not among them.
    const QList<double> gaps = bench::frameGaps(frames.stamps);
    const qsizetype over33 = std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap > 33; });

    // A fraction of 1.0 gives the longest gap, as percentile limits the index to the last value:
    // with 300 gaps, 300 becomes 299.
    std::printf("home page at 1180 x 720, %lld px of content:\n", qint64(bottom + scroller->height()));
    std::printf("  first frame: %.1f ms\n", firstFrame);
    std::printf("  scroll down and back over %.0f ms: %lld frames, %.1f frames/s, %lld over 33 ms, "
                "median %.1f ms, 95th %.1f ms, longest %.1f ms\n",
                elapsed, qint64(frames.stamps.size()), 1000.0 * frames.stamps.size() / elapsed, qint64(over33),
                percentile(gaps, 0.5), percentile(gaps, 0.95), percentile(gaps, 1.0));
    return 0;
}
