#include "CatalogError.h"
#include "../catalog/FakeRepositories.h"
#include "ManualClock.h"
#include "MusicLibrary.h"
#include "PlaybackRig.h"
#include "StationDetailViewModel.h"
#include "StationsViewModel.h"
#include "TransportError.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

QList<Station> stationsNamed(const QString &prefix, int count)
{
    QList<Station> list;
    for (int i = 0; i < count; ++i)
        list.append(Station{.id = prefix + QString::number(i), .name = prefix, .slug = prefix + QString::number(i)});
    return list;
}

StationSong songOf(int i)
{
    return StationSong{.id = QStringLiteral("s%1").arg(i), .title = QStringLiteral("Song %1").arg(i),
                       .slug = QStringLiteral("song-%1").arg(i), .audioURL = QStringLiteral("https://127.0.0.1:1/%1.mp3").arg(i),
                       .artistId = "a", .artistName = "Artist", .position = i};
}

StationDetail detailWith(int songs, qint64 songCount, std::optional<QString> description = std::nullopt)
{
    StationDetail detail{Station{.id = "st", .name = "Night Drive", .slug = "night-drive", .description = description,
                                 .likeCount = 4, .isLiked = false, .songCount = songCount},
                         {}};
    for (int i = 0; i < songs; ++i)
        detail.songs.append(songOf(i));
    return detail;
}

struct Page {
    std::shared_ptr<FakeStationsRepository> stations = std::make_shared<FakeStationsRepository>();
    MusicLibrary library{std::make_shared<FakeCatalogRepository>(), nullptr, stations, nullptr, nullptr};
    ManualClock clock;
    StationsViewModel model;

    Page()
    {
        model.setClock(&clock);
        model.setLibrary(&library);
    }

    QString names() const
    {
        QStringList names;
        for (const Station &station : model.stations())
            names.append(station.name);
        names.removeDuplicates();
        return QStringLiteral("%1x%2").arg(names.join(u',')).arg(model.stations().size());
    }
};

QString argumentsText(const FakeStationsRepository::Arguments &arguments)
{
    return QStringLiteral("%1 %2 %3 %4").arg(arguments.sort.rawValue()).arg(arguments.limit).arg(arguments.offset)
        .arg(arguments.search.value_or(QStringLiteral("-")));
}

} // namespace

// The stations page and the station page over their models: which source a load takes, which
// answers may land, what each state shows, and how a station is played and liked.
class StationsModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadPaths_data()
    {
        using Path = StationsViewModel::LoadPath;
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<bool>("hasStations");
        QTest::addColumn<int>("path");
        const int loaded = int(LoadState::Status::Loaded);
        const int idle = int(LoadState::Status::Idle);
        const int failed = int(LoadState::Status::Failed);
        QTest::addRow("default view loaded") << false << loaded << "" << "trending" << true << int(Path::Unchanged);
        QTest::addRow("default view loaded but empty") << false << loaded << "" << "trending" << false << int(Path::Store);
        QTest::addRow("default view idle") << false << idle << "" << "trending" << false << int(Path::Store);
        QTest::addRow("a failure is not loaded") << false << failed << "" << "trending" << true << int(Path::Store);
        QTest::addRow("blank query is the default view") << false << idle << " \n\t" << "trending" << false << int(Path::Store);
        QTest::addRow("forced") << true << loaded << "" << "trending" << true << int(Path::Repository);
        QTest::addRow("another sort") << false << loaded << "" << "popular" << true << int(Path::Repository);
        QTest::addRow("a search") << false << loaded << "kigali" << "trending" << true << int(Path::Repository);
    }

    void loadPaths()
    {
        QFETCH(bool, force);
        QFETCH(int, status);
        QFETCH(QString, query);
        QFETCH(QString, sort);
        QFETCH(bool, hasStations);
        QFETCH(int, path);
        const LoadState state = status == int(LoadState::Status::Failed) ? LoadState::failed("x")
                                : status == int(LoadState::Status::Loaded) ? LoadState::loaded()
                                                                           : LoadState::idle();
        QCOMPARE(int(StationsViewModel::loadPath(force, state, query, *StationSort::fromRawValue(sort), hasStations)), path);
    }

    void resultsAndOffline_data()
    {
        using Results = StationsViewModel::Results;
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("hasStations");
        QTest::addColumn<bool>("isOnline");
        QTest::addColumn<int>("results");
        QTest::addColumn<bool>("offlineNotice");
        for (const bool online : {true, false}) {
            const char *where = online ? "online" : "offline";
            QTest::addRow("idle, empty, %s", where) << "idle" << false << online << int(Results::Loading) << !online;
            QTest::addRow("loading, empty, %s", where) << "loading" << false << online << int(Results::Loading) << !online;
            QTest::addRow("loading over a list, %s", where) << "loading" << true << online << int(Results::Loading) << false;
            QTest::addRow("failed, empty, %s", where) << "failed" << false << online << int(Results::Failed) << !online;
            QTest::addRow("failed over a list, %s", where) << "failed" << true << online << int(Results::Failed) << false;
            QTest::addRow("loaded, empty, %s", where) << "loaded" << false << online << int(Results::Empty) << false;
            QTest::addRow("loaded, %s", where) << "loaded" << true << online << int(Results::Grid) << false;
        }
    }

    void resultsAndOffline()
    {
        QFETCH(QString, state);
        QFETCH(bool, hasStations);
        QFETCH(bool, isOnline);
        QFETCH(int, results);
        QFETCH(bool, offlineNotice);
        const LoadState load = state == u"idle"      ? LoadState::idle()
                               : state == u"loading" ? LoadState::loading()
                               : state == u"failed"  ? LoadState::failed("x")
                                                     : LoadState::loaded();
        QCOMPARE(int(StationsViewModel::resultsFor(load, hasStations)), results);
        QCOMPARE(StationsViewModel::offlineNoticeFor(isOnline, hasStations, load), offlineNotice);
    }

    // Coming on screen: the store's 20 at once, then the repository's 50; in either order of
    // arrival the 50 stay.
    void comingOnScreen_data()
    {
        QTest::addColumn<bool>("storeFirst");
        QTest::addRow("the store answers first") << true;
        QTest::addRow("the repository answers first") << false;
    }

    void comingOnScreen()
    {
        QFETCH(bool, storeFirst);
        Page page;
        page.stations->stations.hold();
        page.model.setIsOnScreen(true);
        QTRY_COMPARE(page.stations->stations.waiting(), 2);
        QCOMPARE(argumentsText(page.stations->stationArguments[0]), QString("trending 20 0 -"));
        QCOMPARE(argumentsText(page.stations->stationArguments[1]), QString("trending 50 0 -"));
        QCOMPARE(page.model.results(), StationsViewModel::Results::Loading);
        if (storeFirst) {
            page.stations->stations.release(stationsNamed("store", 20));
            QTRY_COMPARE(page.names(), QString("storex20"));
            page.stations->stations.release(stationsNamed("page", 50));
        } else {
            page.stations->stations.releaseNewest(stationsNamed("page", 50));
            QTRY_COMPARE(page.names(), QString("pagex50"));
            page.stations->stations.release(stationsNamed("store", 20));
            QTRY_COMPARE(page.library.stations().size(), 20);
        }
        QTRY_COMPARE(page.names(), QString("pagex50"));
        QCOMPARE(page.model.results(), StationsViewModel::Results::Grid);
    }

    void aTrendingAnswerNeverLandsUnderAnotherSort()
    {
        Page page;
        page.stations->stations.hold();
        page.model.setIsOnScreen(true);
        QTRY_COMPARE(page.stations->stations.waiting(), 2);
        page.model.setSortValue("popular");
        // The forced trending load is stopped; the popular one asks.
        QTRY_COMPARE(page.stations->stations.waiting(), 2);
        QCOMPARE(argumentsText(page.stations->stationArguments.last()), QString("popular 50 0 -"));
        page.stations->stations.release(stationsNamed("trending", 20));
        QTRY_COMPARE(page.library.stations().size(), 20);
        QCOMPARE(page.model.stations().size(), 0);
        QCOMPARE(page.model.results(), StationsViewModel::Results::Loading);
        page.stations->stations.release(stationsNamed("popular", 3));
        QTRY_COMPARE(page.names(), QString("popularx3"));
        // The same chip again starts nothing.
        page.model.setSortValue("popular");
        page.model.setSortValue("Popular");
        QCOMPARE(page.stations->stationArguments.size(), 3);
    }

    void typingAsksOnceAfterTheLastKey()
    {
        Page page;
        page.stations->stations.answer(stationsNamed("all", 5));
        page.model.setIsOnScreen(true);
        QTRY_COMPARE(page.names(), QString("allx5"));
        const qsizetype before = page.stations->stationArguments.size();

        page.stations->stations.hold();
        for (const QString &text : {"k", "ki", " kig "}) {
            page.model.setQuery(text);
            page.clock.advance(299ms);
        }
        QCOMPARE(page.stations->stationArguments.size(), before);
        page.clock.advance(1ms);
        QTRY_COMPARE(page.stations->stationArguments.size(), before + 1);
        QCOMPARE(argumentsText(page.stations->stationArguments.last()), QString("trending 50 0 kig"));
        QCOMPARE(page.model.results(), StationsViewModel::Results::Loading);

        // A new key stops the search in flight: the stopped one writes nothing, the grid waits for
        // the next answer.
        page.model.setQuery("kigali");
        QTRY_COMPARE(page.stations->stations.waiting(), 0);
        QCOMPARE(page.model.results(), StationsViewModel::Results::Loading);
        QCOMPARE(page.names(), QString("allx5"));
        page.clock.advance(300ms);
        QTRY_COMPARE(page.stations->stations.waiting(), 1);
        page.stations->stations.release({});
        QTRY_COMPARE(page.model.results(), StationsViewModel::Results::Empty);

        // Cleared: a forced load without a search, not the store's list.
        page.stations->stations.answer(stationsNamed("again", 2));
        page.model.clearQuery();
        page.clock.advance(300ms);
        QTRY_COMPARE(page.names(), QString("againx2"));
        QCOMPARE(argumentsText(page.stations->stationArguments.last()), QString("trending 50 0 -"));
    }

    void aFailureKeepsTheListBehindTheErrorUntilRetried()
    {
        Page page;
        page.stations->stations.answer(stationsNamed("all", 5));
        page.model.setIsOnScreen(true);
        QTRY_COMPARE(page.model.results(), StationsViewModel::Results::Grid);
        page.stations->stations.fail(CatalogError::server(500));
        page.model.refresh();
        QTRY_COMPARE(page.model.results(), StationsViewModel::Results::Failed);
        QCOMPARE(page.model.message(), QString("The catalog request failed (500)."));
        QCOMPARE(page.model.stations().size(), 5);
        page.model.setIsOnline(false);
        QVERIFY(!page.model.showsOfflineNotice());
        page.stations->stations.answer(stationsNamed("back", 1));
        page.model.refresh();
        QTRY_COMPARE(page.model.results(), StationsViewModel::Results::Grid);
        QCOMPARE(page.names(), QString("backx1"));
    }

    // Loads that overlap, answered in the order a slow server answers: an older failure may show
    // while a newer load runs, but whichever load answers last with a list ends every failure.
    void overlappingLoads_data()
    {
        // Steps, each followed by ">" and the number of list requests then waiting:
        // "shown:<name>:<n>" the page comes on screen and its list of n arrives at once;
        // "appear" the page comes on screen with every answer held; "refresh"; "type:<text>" a
        // search 300 ms after typing; "fail503" / "timeout" the oldest waiting request fails;
        // "old:<name>:<n>" / "new:<name>:<n>" the oldest / newest waiting request answers n stations.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("message");

        QTest::addRow("the store fails, the page's load 503s, a refresh succeeds")
            << "appear>2 fail503>2 refresh>3 fail503>2 new:fresh:5>1 old:late:7>0" << "freshx5" << "";
        QTest::addRow("a search hangs, a refresh succeeds, the search times out")
            << "shown:all:4>0 type:kig>1 refresh>2 new:fresh:5>1 timeout>0" << "freshx5" << "";
        QTest::addRow("a search hangs, times out while a refresh runs, the refresh succeeds")
            << "shown:all:4>0 type:kig>1 refresh>2 timeout>1 new:fresh:5>0" << "freshx5" << "";
        QTest::addRow("the newest fails after an older list")
            << "shown:all:4>0 type:kig>1 refresh>2 old:search:3>1 fail503>0" << "searchx3"
            << "The catalog request failed (503).";
    }

    void overlappingLoads()
    {
        QFETCH(QString, steps);
        QFETCH(QString, names);
        QFETCH(QString, message);
        Page page;
        auto &list = page.stations->stations;
        list.hold();
        for (const QString &step : steps.split(u' ')) {
            const QStringList parts = step.section(u'>', 0, 0).split(u':');
            const int waiting = step.section(u'>', 1).toInt();
            const QString &action = parts.first();
            if (action == u"shown") {
                list.answer(stationsNamed(parts[1], parts[2].toInt()));
                page.model.setIsOnScreen(true);
                QTRY_COMPARE(page.model.results(), StationsViewModel::Results::Grid);
                list.hold();
            } else if (action == u"appear") {
                page.model.setIsOnScreen(true);
            } else if (action == u"refresh") {
                page.model.refresh();
            } else if (action == u"type") {
                page.model.setQuery(parts[1]);
                page.clock.advance(300ms);
            } else if (action == u"fail503") {
                list.releaseWithError(CatalogError::server(503));
            } else if (action == u"timeout") {
                list.releaseWithError(TransportError(TransportError::Kind::TimedOut));
            } else if (action == u"old") {
                list.release(stationsNamed(parts[1], parts[2].toInt()));
            } else if (action == u"new") {
                list.releaseNewest(stationsNamed(parts[1], parts[2].toInt()));
            } else {
                QFAIL(qPrintable(step));
            }
            // Every released call has been taken up before the next step.
            QTRY_VERIFY2(list.waiting() == waiting && list.unanswered() == waiting, qPrintable(step));
        }
        QTRY_COMPARE(page.names(), names);
        QCOMPARE(page.model.message(), message);
        QCOMPARE(page.model.results(), message.isEmpty() ? StationsViewModel::Results::Grid
                                                         : StationsViewModel::Results::Failed);
    }

    void withoutRepositoryTheCatalogIsNotConfigured()
    {
        MusicLibrary library(std::make_shared<FakeCatalogRepository>(), nullptr, nullptr, nullptr, nullptr);
        StationsViewModel model;
        model.setLibrary(&library);
        model.setIsOnScreen(true);
        QTRY_COMPARE(model.results(), StationsViewModel::Results::Failed);
        QCOMPARE(model.message(), QString("The catalog is not configured."));
    }

    void stationTexts_data()
    {
        QTest::addColumn<int>("songs");
        QTest::addColumn<qint64>("songCount");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("songsText");
        QTest::addColumn<QString>("totalText");
        QTest::addColumn<QString>("shownDescription");
        QTest::addColumn<bool>("canPlay");
        QTest::addRow("fewer delivered than counted") << 2 << qint64(5) << " calm " << "2 songs" << "· 5 total" << " calm " << true;
        QTest::addRow("as many as counted") << 3 << qint64(3) << "x" << "3 songs" << "" << "x" << true;
        QTest::addRow("more than counted") << 3 << qint64(1) << "" << "3 songs" << "" << "" << true;
        QTest::addRow("one song") << 1 << qint64(1) << " \n " << "1 songs" << "" << "" << true;
        QTest::addRow("no songs") << 0 << qint64(0) << "x" << "0 songs" << "" << "x" << false;
    }

    void stationTexts()
    {
        QFETCH(int, songs);
        QFETCH(qint64, songCount);
        QFETCH(QString, description);
        QFETCH(QString, songsText);
        QFETCH(QString, totalText);
        QFETCH(QString, shownDescription);
        QFETCH(bool, canPlay);
        Page page;
        page.stations->detail.answer(detailWith(songs, songCount, description));
        StationDetailViewModel model;
        model.setLibrary(&page.library);
        model.setSlug("night-drive");
        QVERIFY(model.isLoading());
        model.setIsOnScreen(true);
        QTRY_VERIFY(!model.isLoading());
        QVERIFY(model.hasDetail());
        QCOMPARE(model.songsText(), songsText);
        QCOMPARE(model.totalText(), totalText);
        QCOMPARE(model.stationValue().value("description").toString(), shownDescription);
        QCOMPARE(model.canPlay(), canPlay);
        QCOMPARE(model.songValues().size(), songs);
        QCOMPARE(page.stations->slugs, QStringList{"night-drive"});
    }

    void aLoadStoppedByLeavingWritesNothing()
    {
        Page page;
        page.stations->detail.hold();
        StationDetailViewModel model;
        model.setLibrary(&page.library);
        model.setSlug("night-drive");
        model.setIsOnScreen(true);
        QTRY_COMPARE(page.stations->detail.waiting(), 1);
        model.setIsOnScreen(false);
        QTRY_COMPARE(page.stations->detail.waiting(), 0);
        QVERIFY(model.errorMessage().isEmpty());
        QVERIFY(!model.hasDetail());

        page.stations->detail.fail(CatalogError::notFound());
        model.setIsOnScreen(true);
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.errorMessage(), QString("This item is no longer available."));
        // Try Again passes through loading; the answer then replaces the error.
        page.stations->detail.hold();
        model.load();
        QVERIFY(model.isLoading());
        QVERIFY(model.errorMessage().isEmpty());
        page.stations->detail.release(detailWith(2, 2));
        QTRY_VERIFY(!model.isLoading());
        QVERIFY(model.hasDetail());
    }

    void playing_data()
    {
        QTest::addColumn<int>("row");
        QTest::addRow("Play Station") << -1;
        QTest::addRow("the third row") << 2;
    }

    // "Play Station" reports first and plays after the report; a row plays at once and reports after.
    void playing()
    {
        QFETCH(int, row);
        Page page;
        PlaybackRig rig(true);
        PlayerController &player = rig.start();
        page.stations->detail.answer(detailWith(4, 4));
        StationDetailViewModel model;
        model.setLibrary(&page.library);
        model.setPlayer(&player);
        model.setSlug("night-drive");
        model.setIsOnScreen(true);
        QTRY_VERIFY(model.hasDetail());

        page.stations->play.hold();
        if (row < 0)
            model.playStation();
        else
            model.playStationStartingAt(row);
        QTRY_COMPARE(page.stations->play.waiting(), 1);
        QCOMPARE(page.stations->playSlugs, QStringList{"night-drive"});
        QCOMPARE(player.queue().size(), row < 0 ? 0 : 4);
        page.stations->play.releaseWithError(CatalogError::server(500));
        QTRY_COMPARE(player.queue().size(), 4);
        QCOMPARE(player.currentIndex(), qint64(std::max(row, 0)));
        QStringList ids;
        for (const PlaybackQueueEntry &entry : player.queue()) {
            QCOMPARE(entry.source, QString("station"));
            ids.append(entry.song.id);
        }
        QCOMPARE(ids, (QStringList{"s0", "s1", "s2", "s3"}));
    }

    void liking_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("showAuth");
        QTest::addColumn<bool>("isLiked");
        QTest::addColumn<qint64>("likeCount");
        QTest::addColumn<int>("calls");
        QTest::addRow("signed out") << false << "" << true << false << qint64(4) << 0;
        QTest::addRow("liked") << true << "ok" << false << true << qint64(9) << 1;
        QTest::addRow("no token") << true << "401" << true << false << qint64(4) << 1;
        QTest::addRow("another failure") << true << "500" << false << false << qint64(4) << 1;
    }

    void liking()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, answer);
        QFETCH(bool, showAuth);
        QFETCH(bool, isLiked);
        QFETCH(qint64, likeCount);
        QFETCH(int, calls);
        Page page;
        page.stations->detail.answer(detailWith(1, 1));
        StationDetailViewModel model;
        model.setLibrary(&page.library);
        model.setSlug("night-drive");
        model.setIsSignedIn(signedIn);
        model.setIsOnScreen(true);
        QTRY_VERIFY(model.hasDetail());

        page.stations->like.hold();
        model.toggleLike();
        QCOMPARE(model.isLikeInFlight(), signedIn);
        if (signedIn) {
            QTRY_COMPARE(page.stations->like.waiting(), 1);
            if (answer == u"ok")
                page.stations->like.release(StationLike{true, 9});
            else
                page.stations->like.releaseWithError(CatalogError::server(answer.toInt()));
        }
        QTRY_VERIFY(!model.isLikeInFlight());
        QCOMPARE(model.showAuth(), showAuth);
        QCOMPARE(model.isLiked(), isLiked);
        QCOMPARE(model.likeCount(), likeCount);
        QCOMPARE(page.stations->like.calls(), calls);
        // The loaded record keeps the values it was loaded with.
        QCOMPARE(model.detail()->station.likeCount, 4);
    }
};

QTEST_MAIN(StationsModelsTest)
#include "tst_stationsmodels.moc"
