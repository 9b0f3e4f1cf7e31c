// The station page over the demo stations: for every seeded station, the time from pushing its
// navigation value (making its page on screen) to the first frame that shows its header and rows;
// then, for the stations that have songs, the time from "Play Station" (the play report included)
// to the player's first position tick. Run with the offscreen platform and the software renderer:
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software tunora_station_frames
// It prints the median and the worst of each, and the slowest stations.
#include "../tests/catalog/FakeRepositories.h"
#include "ApiStationsRepository.h"
#include "LoopbackOnlyHTTPClient.h"
#include "MusicLibrary.h"
#include "PageBench.h"
#include "PlaybackRig.h"
#include "ScriptedAuthSession.h"
#include "StationDetailViewModel.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_DownloadsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_StationsPlugin)

using namespace tunora;
using namespace tunora::test;

int main(int argc, char **argv)
{
    bench::PageBench harness(argc, argv, {.devserver = TUNORA_DEVSERVER_BINARY, .data = TUNORA_DEVSERVER_DATA_DIR,
                                          .pictures = std::make_shared<LoopbackOnlyHTTPClient>()});
    if (!harness.backend.started())
        return 1;
    auto auth = ScriptedAuthSession::signedIn(QString::fromLatin1(harness.server().bearerToken()));
    auto repository = std::make_shared<ApiStationsRepository>(harness.server().origin(), auth, harness.http);
    MusicLibrary library(std::make_shared<FakeCatalogRepository>(), nullptr, repository, nullptr, nullptr);
    PlaybackRig rig;
    PlayerController &player = rig.start();

    QList<Station> stations = tunora::test::waitFor(repository->fetchStations(StationSort::trending, 100, 0, std::nullopt));
    if (stations.isEmpty()) {
        std::fprintf(stderr, "the devserver answered no stations\n");
        return 1;
    }
    std::printf("stations: %lld\n", qint64(stations.size()));
    std::fflush(stdout);
    if (!harness.showWindow())
        return 1;

    QQmlComponent component(&harness.engine());
    component.setData("import Tunora.Stations\nStationDetailView {}\n", QUrl());

    // One page on screen, timed to the first frame after its station is in; kept for playing.
    const auto showPage = [&](const QString &slug, double &shown) -> std::unique_ptr<QObject> {
        bench::ContentFrame content(harness.window());
        std::unique_ptr<QQuickItem> page =
            harness.view().makePage(component, {{"slug", slug},
                                                {"library", QVariant::fromValue<QObject *>(&library)},
                                                {"player", QVariant::fromValue<QObject *>(&player)},
                                                {"isSignedIn", true},
                                                {"isOnScreen", true}});
        if (!page)
            std::exit(1);
        auto *model = page->property("model").value<StationDetailViewModel *>();
        const auto check = [&] { content.check(!model->isLoading() && model->hasDetail()); };
        const QMetaObject::Connection state = QObject::connect(model, &StationDetailViewModel::isLoadingChanged, check);
        check();
        (void)QTest::qWaitFor([&] { return content.shown() >= 0 || !model->errorMessage().isEmpty(); },
                              bench::pageLimitMs);
        QObject::disconnect(state);
        shown = content.shown();
        if (shown < 0)
            std::fprintf(stderr, "%s showed no station: %s\n", qPrintable(slug), qPrintable(model->errorMessage()));
        return page;
    };

    double warmUp = 0;
    showPage(stations.first().slug, warmUp);

    QList<bench::PageTiming> pages;
    QList<bench::PageTiming> plays;
    QStringList missedPages;
    QStringList missedPlays;
    for (const Station &station : std::as_const(stations)) {
        double shown = -1;
        std::unique_ptr<QObject> page = showPage(station.slug, shown);
        if (shown < 0) {
            missedPages.append(station.slug);
            continue;
        }
        pages.append({station.slug, shown});
        auto *model = page->property("model").value<StationDetailViewModel *>();
        if (!model->canPlay())
            continue;
        // A station whose first song has no audio never ticks; it is named, not timed.
        QElapsedTimer clock;
        double ticked = -1;
        const double startPosition = player.position();
        const QMetaObject::Connection tick = QObject::connect(&player, &PlayerController::positionChanged, &player, [&] {
            if (ticked < 0 && player.isPlaying() && player.current() && player.current()->id == model->detail()->songs.first().id
                && player.position() != startPosition)
                ticked = clock.nsecsElapsed() / 1e6;
        });
        clock.start();
        model->playStation();
        (void)QTest::qWaitFor([&] { return ticked >= 0; }, bench::pageLimitMs);
        QObject::disconnect(tick);
        if (ticked >= 0)
            plays.append({station.slug, ticked});
        else
            missedPlays.append(station.slug);
        player.togglePlayPause();
    }
    bench::reportPages("station page to first frame", pages, missedPages);
    bench::reportPages("Play Station to first tick", plays, missedPlays);
    return 0;
}
