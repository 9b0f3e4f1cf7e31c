/*
 * Drives a MacHomeViewModel over a real MusicLibrary and checks what the page's sections show,
 * which requests go out and what the user's recommendations do. One group of tests feeds the
 * library fakes that answer, fail or hold a request until it is released; the later group puts a
 * real catalogue repository over a local fixture server, so status codes and broken bodies take
 * the real path. Answers are scripted before the step that starts their load, since coming on
 * screen, a retry, a refresh or a new user sends requests. Results that arrive later are awaited
 * with QTRY macros, while plain checks right after a call demand that the effect is immediate. The
 * library outlives the model, which is handed its bare address.
 */
#include "../catalog/CatalogRows.h"
#include "../catalog/CatalogTestSupport.h"
#include "../catalog/FakeRepositories.h"
#include "../catalog/RepositoryTestCase.h"
#include "ScriptedAuthSession.h"
#include "FixtureServer.h"
#include "MacHomeViewModel.h"
#include "MacSidebarItem.h"
#include "MusicLibrary.h"
#include "ScopedEnvironmentVariable.h"
#include "SupabaseCatalogRepository.h"
#include "WorkerRecommendationsRepository.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;
using State = MacHomeViewModel::SectionState;
using Section = MacHomeViewModel::Section;

namespace {

// The lists get ids with prefixes of their own, so a section filled from the wrong list is
// noticed: catalogue(3, 2) holds n1 to n3 as new releases, t1 to t3 as trending and the artists a1
// and a2. A count of zero leaves its list empty.
HomeCatalog catalogue(int releases = 3, int artists = 2)
{
    HomeCatalog home;
    for (int i = 1; i <= releases; ++i) {
        home.newReleases.append(song(QStringLiteral("n%1").arg(i)));
        home.trending.append(song(QStringLiteral("t%1").arg(i)));
    }
    for (int i = 1; i <= artists; ++i)
        home.featuredArtists.append(artist(QStringLiteral("a%1").arg(i)));
    return home;
}

// The stations differ in nothing but their id, st1 upwards, so tests tell order and cuts by id
// alone.
QList<Station> stations(int count)
{
    QList<Station> list;
    for (int i = 1; i <= count; ++i)
        list.append(Station{.id = QStringLiteral("st%1").arg(i), .name = "Station", .slug = "station"});
    return list;
}

// All events share one date, so their order is simply that of the list, e1 upwards.
QList<Event> events(int count)
{
    QList<Event> list;
    for (int i = 1; i <= count; ++i)
        list.append(Event{.id = QStringLiteral("e%1").arg(i), .title = "Event", .slug = "event",
                          .eventDate = "2025-03-07"});
    return list;
}

// The ids start with n like those of the new releases; the two kinds sit in separate lists, so
// they do not clash.
QList<NewsArticle> articles(int count)
{
    QList<NewsArticle> list;
    for (int i = 1; i <= count; ++i)
        list.append(NewsArticle{.id = QStringLiteral("n%1").arg(i), .title = "Article", .slug = "article"});
    return list;
}

// Takes the addresses QDesktopServices would open in the browser.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name through the meta-object, so open must stay a slot that
    // takes a QUrl; renaming it without changing these strings still compiles. Both schemes are
    // taken, so no web address reaches a real browser during a test.
    OpenedUrls()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    // URL handlers are registered for the whole process, so they must go with this object and not
    // last into the next test or data row.
    ~OpenedUrls() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    // The addresses in the order they were opened; repeats are kept, so a page opened twice shows
    // as two entries.
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

// The home page's state: what each section shows for its data and load, the loads it starts and
// stops, the signed-in user's recommendations, and how bad answers of a real server end.
class HomeModelTest : public RepositoryTestCase {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void sectionStatesFollowDataAndLoad();
    void sectionsWithoutAServiceKeepTheirPlaceholders();
    void capsAndCards();
    void comingOnScreenLoadsOnceAndLeavingFailsNothing();
    void tryAgainAndComingBackOnlineReloadFailedSections();
    void recommendationsFollowTheUser();
    void anotherUserNeverSeesThePreviousOnesForYou();
    void comingBackKeepsTheForYouRows_data();
    void comingBackKeepsTheForYouRows();
    void sidebarAndNewsLinks_data();
    void sidebarAndNewsLinks();
    void playsAFreshCatalogEntry();

    void badAnswersShowTheirText_data();
    void badAnswersShowTheirText();
    void aFailedReloadLosesNoCard();
    void emptyAnswersShowTheEmptyForms();
    void recommendationsRefusedOnlyHideTheRail();

private:
    // The returned model keeps working with the given library, so the library has to be declared
    // before the model and destroyed after it.
    std::unique_ptr<MacHomeViewModel> shownModel(MusicLibrary &library);

    // The fakes are shared with the library: the test keeps its own handle and can script new
    // answers or read the recorded calls while the library uses the same object.
    std::shared_ptr<FakeCatalogRepository> m_catalog;
    std::shared_ptr<FakeRecommendationsRepository> m_recommendations;
    std::shared_ptr<FakeStationsRepository> m_stations;
    std::shared_ptr<FakeEventsRepository> m_events;
    std::shared_ptr<FakeNewsRepository> m_news;
    std::unique_ptr<MusicLibrary> m_library;
};

// Qt Test runs this before each test function and each data row, so call counts and scripted
// answers start afresh. It hides the base's function of the same name, hence the explicit call,
// which comes first so that the base is ready for what is built here.
void HomeModelTest::init()
{
    RepositoryTestCase::init();
    m_catalog = std::make_shared<FakeCatalogRepository>();
    m_recommendations = std::make_shared<FakeRecommendationsRepository>();
    m_stations = std::make_shared<FakeStationsRepository>();
    m_events = std::make_shared<FakeEventsRepository>();
    m_news = std::make_shared<FakeNewsRepository>();
    m_library = std::make_unique<MusicLibrary>(m_catalog, m_recommendations, m_stations, m_events, m_news);
}

// Tears down in the reverse order of init(): the library goes while the base's parts still stand.
// The models are gone by now, as they are local to the test functions.
void HomeModelTest::cleanup()
{
    m_library.reset();
    RepositoryTestCase::cleanup();
}

// Coming on screen is the last step because it starts the loads, and by then the library and
// locale must be in place. The fixed locale keeps formatted text independent of the machine's
// settings.
std::unique_ptr<MacHomeViewModel> HomeModelTest::shownModel(MusicLibrary &library)
{
    auto model = std::make_unique<MacHomeViewModel>();
    model->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    model->setLibrary(&library);
    model->setIsOnScreen(true);
    return model;
}

void HomeModelTest::sectionStatesFollowDataAndLoad()
{
    // Held requests keep the loads running for as long as the test needs, so the state before the
    // first answer can be checked without a race.
    m_catalog->home.hold();
    m_stations->stations.hold();
    m_events->upcoming.hold();
    m_news->articles.hold();
    auto model = shownModel(*m_library);

    // Nothing yet, every load running: placeholders, pulsing.
    for (Section section : {Section::HomeCatalog, Section::Stations, Section::Events, Section::News}) {
        // The state and the running load are two separate facts: a placeholder also stands where
        // nothing loads, so the pulse must follow loadRunning() and not the state.
        QCOMPARE(model->sectionState(section), State::Placeholder);
        QVERIFY(model->loadRunning(section));
    }
    QVERIFY(model->isHomeCatalogLoading() && model->isStationsLoading() && model->isEventsLoading()
            && model->isNewsLoading());

    // Data, nothing, a failure, and nothing after a success.
    m_catalog->home.release(catalogue());
    // Each section gets a different outcome, which shows that a failure or an empty answer in one
    // does not spill over into another.
    m_stations->stations.releaseWithError(CatalogError::server(503));
    m_events->upcoming.release({});
    m_news->articles.release(articles(1));
    // The answers arrive after release() returns, and in no promised order. The states are
    // compared once all four loads have ended; before that a section could still show its
    // placeholder.
    QTRY_VERIFY(!model->loadRunning(Section::News) && !model->loadRunning(Section::Events)
                && !model->loadRunning(Section::Stations) && !model->loadRunning(Section::HomeCatalog));
    QCOMPARE(model->homeCatalogState(), State::Content);
    QCOMPARE(model->stationsState(), State::Failed);
    // The status code goes into the text: 503 gives "(503)".
    QCOMPARE(model->stationsMessage(), QStringLiteral("The catalog request failed (503)."));
    QCOMPARE(model->eventsState(), State::Empty);
    // An empty list is a success, so there is no message to show beside it.
    QCOMPARE(model->eventsMessage(), QString());
    QCOMPARE(model->newsState(), State::Content);
    QVERIFY(!model->isStationsLoading() && !model->isEventsLoading());

    // A forced reload keeps what is shown while it runs.
    m_news->articles.hold();
    // The request is held again before the refresh, so the old single article can be seen during
    // the reload; releasing two articles then takes the count from 1 to 2.
    model->refresh();
    QTRY_VERIFY(model->loadRunning(Section::News));
    QCOMPARE(model->newsState(), State::Content);
    QCOMPARE(model->news().size(), 1);
    m_news->articles.release(articles(2));
    QTRY_COMPARE(model->news().size(), 2);
}

void HomeModelTest::sectionsWithoutAServiceKeepTheirPlaceholders()
{
    // A null repository is how the library is told that a section has no service. Only the
    // catalogue is given here, so the other three have nothing to load.
    MusicLibrary library(m_catalog, nullptr, nullptr, nullptr, nullptr);
    m_catalog->home.answer(catalogue());
    auto model = shownModel(library);
    QTRY_COMPARE(model->homeCatalogState(), State::Content);
    for (Section section : {Section::Stations, Section::Events, Section::News}) {
        QCOMPARE(model->sectionState(section), State::Placeholder);
        // Idle: nothing runs, so nothing pulses.
        QVERIFY(!model->loadRunning(section));
    }
    QVERIFY(model->stations().isEmpty() && model->events().isEmpty() && model->news().isEmpty());
}

// The scripted lists are longer than what the page shows, so the cuts become visible: 13 releases
// give 12, 25 stations 10, 9 events 6, 5 articles 3 and 13 trending songs 5 top singles. The 20
// artists all stay.
void HomeModelTest::capsAndCards()
{
    m_catalog->home.answer(catalogue(13, 20));
    m_stations->stations.answer(stations(25));
    QList<Event> nine = events(9);
    // Five artists on the first event check a cut inside a card: its map carries three of them.
    nine[0].artists = {EventArtist{"p1", "One"}, EventArtist{"p2", "Two"}, EventArtist{"p3", "Three"},
                       EventArtist{"p4", "Four"}, EventArtist{"p5", "Five"}};
    m_events->upcoming.answer(nine);
    m_news->articles.answer(articles(5));
    auto model = shownModel(*m_library);
    QTRY_COMPARE(model->newsState(), State::Content);
    QTRY_COMPARE(model->homeCatalogState(), State::Content);

    QCOMPARE(model->newReleases()->count(), 12);
    QCOMPARE(model->newReleases()->songs().first().id, QStringLiteral("n1"));
    // The cut falls at the end and keeps the order: n13 is the one dropped.
    QCOMPARE(model->newReleases()->songs().last().id, QStringLiteral("n12"));
    QCOMPARE(model->artists().size(), 20);
    QCOMPARE(model->stations().size(), 10);
    QCOMPARE(model->stations().first().toMap().value("id").toString(), QStringLiteral("st1"));
    QCOMPARE(model->events().size(), 6);
    QCOMPARE(model->events().first().toMap().value("artists").toList().size(), 3);
    QCOMPARE(model->news().size(), 3);
    QCOMPARE(model->news().last().toMap().value("id").toString(), QStringLiteral("n3"));
    QCOMPARE(model->topSingles().size(), 5);
    // The requests ask for twice what is shown: 20 stations for 10 cards, 12 events for 6 and 6
    // articles for 3. The fakes are scripted with more than the section shows, so the page's own
    // cut is what the checks above measure.
    QCOMPARE(m_stations->stationArguments.first().limit, 20);
    QCOMPARE(m_events->limits.first(), 12);
    QCOMPARE(m_news->limits.first(), 6);
}

void HomeModelTest::comingOnScreenLoadsOnceAndLeavingFailsNothing()
{
    m_catalog->home.hold();
    m_stations->stations.answer(stations(2));
    m_events->upcoming.answer({});
    m_news->articles.answer({});
    auto model = shownModel(*m_library);
    // The request must be under way before the page is left; otherwise the next step would not
    // show a load being stopped.
    QTRY_COMPARE(m_catalog->home.waiting(), 1);

    // Leaving mid-load: no failure, the section is idle again and shows its placeholders.
    model->setIsOnScreen(false);
    // Leaving gives up the held request, so nobody waits on it any more.
    QTRY_COMPARE(m_catalog->home.waiting(), 0);
    // A load stopped by leaving ends as idle and not as failed, which is what lets it start again
    // on the next visit without a failure row in between.
    QCOMPARE(m_library->state(), LoadState::idle());
    QCOMPARE(model->homeCatalogState(), State::Placeholder);

    // Back: only the idle section loads again.
    m_catalog->home.answer(catalogue());
    model->setIsOnScreen(true);
    QTRY_COMPARE(model->homeCatalogState(), State::Content);
    // The two calls are the abandoned one and the one after coming back. The stations had loaded
    // on the first visit, so they stay at one.
    QCOMPARE(m_catalog->home.calls(), 2);
    QCOMPARE(m_stations->stations.calls(), 1);
}

void HomeModelTest::tryAgainAndComingBackOnlineReloadFailedSections()
{
    m_catalog->home.fail(CatalogError::server(500));
    m_stations->stations.fail(CatalogError::server(500));
    m_events->upcoming.answer({});
    m_news->articles.answer({});
    auto model = shownModel(*m_library);
    QTRY_COMPARE(model->homeCatalogState(), State::Failed);
    QTRY_COMPARE(model->stationsState(), State::Failed);

    // The new answer is scripted before the retry, which asks at once. The stations' failure is
    // left in place to show that a retry touches its own section alone.
    m_catalog->home.answer(catalogue());
    model->retry(Section::HomeCatalog);
    QTRY_COMPARE(model->homeCatalogState(), State::Content);
    QCOMPARE(model->stationsState(), State::Failed);

    // Offline and back: the failed section loads again by itself, the others do not.
    m_stations->stations.answer(stations(1));
    // Going through false first makes the following true a real change from offline to online, and
    // that change is what triggers the reload.
    model->setIsOnline(false);
    model->setIsOnline(true);
    QTRY_COMPARE(model->stationsState(), State::Content);
    // The catalogue's two calls are the failed load and the retry; being online again adds none.
    // The events' empty answer counts as loaded, so it is not asked for again either.
    QCOMPARE(m_catalog->home.calls(), 2);
    QCOMPARE(m_events->upcoming.calls(), 1);
}

void HomeModelTest::recommendationsFollowTheUser()
{
    m_catalog->home.answer(catalogue());
    m_stations->stations.answer({});
    m_events->upcoming.answer({});
    m_news->articles.answer({});
    // The spies are attached before the model exists, so a signal sent during its set-up would be
    // counted too.
    QSignalSpy catalogChanges(m_library.get(), &MusicLibrary::recommendedCatalogChanged);
    QSignalSpy stateChanges(m_library.get(), &MusicLibrary::recommendationStateChanged);

    // A guest's first visit changes nothing: both already hold the cleared values.
    auto model = shownModel(*m_library);
    QCOMPARE(catalogChanges.size(), 0);
    QCOMPARE(stateChanges.size(), 0);
    QVERIFY(!model->showsForYou());

    // Signing in loads the recommendations at once.
    m_recommendations->recommended.answer(RecommendedCatalog{"rec-1", RecommendationSource{}, {song("r1"), song("r2")}});
    model->setUserId(QStringLiteral("user_1"));
    QTRY_VERIFY(model->showsForYou());
    QCOMPARE(model->forYouSongs()->count(), 2);
    // One entry means one request so far, and it asked for 12 songs.
    QCOMPARE(m_recommendations->counts, QList<qint64>{12});

    // Another user reloads; signing out hides the rail at once and clears the store.
    model->setUserId(QStringLiteral("user_2"));
    // The second request is awaited before signing out, so the sign-out meets a user whose
    // recommendations were asked for, whether or not the answer is in.
    QTRY_COMPARE(m_recommendations->recommended.calls(), 2);
    model->setUserId(QString());
    // These checks do not wait: the rail and the stored songs must be gone when setUserId()
    // returns, not after some later answer.
    QVERIFY(!model->showsForYou());
    QVERIFY(!m_library->recommendedCatalog());
    QCOMPARE(m_library->recommendationState(), LoadState::idle());

    // An empty recommendation shows no rail.
    m_recommendations->recommended.answer(RecommendedCatalog{"rec-2", RecommendationSource{}, {}});
    model->setUserId(QStringLiteral("user_1"));
    // The loaded state is awaited first because the rail is hidden before the answer too; without
    // the wait the check below would pass without testing the empty list.
    QTRY_COMPARE(m_library->recommendationState(), LoadState::loaded());
    QVERIFY(!model->showsForYou());
}

void HomeModelTest::anotherUserNeverSeesThePreviousOnesForYou()
{
    m_catalog->home.answer(catalogue());
    m_stations->stations.answer({});
    m_events->upcoming.answer({});
    m_news->articles.answer({});
    m_recommendations->recommended.answer(RecommendedCatalog{"rec-1", RecommendationSource{}, {song("r1"), song("r2")}});
    auto model = shownModel(*m_library);
    model->setUserId(QStringLiteral("user_1"));
    QTRY_VERIFY(model->showsForYou());

    // Home left first: the next account's sign-in still clears the rail's songs at once.
    model->setIsOnScreen(false);
    model->setUserId(QStringLiteral("user_2"));
    QVERIFY(!m_library->recommendedCatalog());
    QVERIFY(!model->showsForYou());
    QCOMPARE(model->forYouSongs()->count(), 0);
    QCOMPARE(m_recommendations->recommended.calls(), 1);

    // Back on Home, the new account's own recommendations load.
    m_recommendations->recommended.answer(RecommendedCatalog{"rec-2", RecommendationSource{}, {song("r3")}});
    model->setIsOnScreen(true);
    QTRY_VERIFY(model->showsForYou());
    // One song, r3, shows that the new list replaces the old pair and is not added to it.
    QCOMPARE(model->forYouSongs()->count(), 1);
}

void HomeModelTest::comingBackKeepsTheForYouRows_data()
{
    // The second answer, compared with a first one of r1, r2 and r3 with their counts untouched.
    QTest::addColumn<QList<Song>>("again");
    // The rows that change in place, by their row; empty when the rows are made anew.
    QTest::addColumn<QList<int>>("changedRows");
    // Only a count differs while the id stays, so the row is the same song with new numbers: r2
    // sits at row 1, r1 at row 0.
    Song read = song("r2");
    read.viewCount += 1;
    Song played = song("r1");
    played.playCount += 3;
    QTest::addRow("the song just read counts a view") << QList<Song>{song("r1"), read, song("r3")} << QList<int>{1};
    QTest::addRow("two songs count anew") << QList<Song>{played, read, song("r3")} << QList<int>{0, 1};
    // No row changes here either, but because there is nothing to change; the test tells this from
    // rows made anew by comparing the two answers.
    QTest::addRow("the same songs") << QList<Song>{song("r1"), song("r2"), song("r3")} << QList<int>{};
    QTest::addRow("another song") << QList<Song>{song("r1"), song("r4"), song("r3")} << QList<int>{};
    QTest::addRow("another order") << QList<Song>{song("r2"), song("r1"), song("r3")} << QList<int>{};
}

// Coming back to Home reloads the recommendations: a song page read in between has moved its
// counts on. The rail keeps its cards (the focus on one of them stays), and shows the new counts.
void HomeModelTest::comingBackKeepsTheForYouRows()
{
    QFETCH(QList<Song>, again);
    QFETCH(QList<int>, changedRows);
    m_catalog->home.answer(catalogue());
    m_stations->stations.answer({});
    m_events->upcoming.answer({});
    m_news->articles.answer({});
    const QList<Song> first{song("r1"), song("r2"), song("r3")};
    m_recommendations->recommended.answer(RecommendedCatalog{"rec-1", RecommendationSource{}, first});
    auto model = shownModel(*m_library);
    model->setUserId(QStringLiteral("user_1"));
    QTRY_COMPARE(model->forYouSongs()->count(), 3);
    // The same list model must serve both visits, as the spies and the later checks hold on to
    // this pointer. They are attached after the first answer, so they count only what the second
    // one causes.
    SongCardListModel *rows = model->forYouSongs();
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy removals(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);

    model->setIsOnScreen(false);
    m_recommendations->recommended.answer(RecommendedCatalog{"rec-2", RecommendationSource{}, again});
    model->setIsOnScreen(true);
    // The number of calls is awaited before the state, since a loaded state alone could still be
    // that of the first answer.
    QTRY_COMPARE(m_recommendations->recommended.calls(), 2);
    QTRY_COMPARE(m_library->recommendationState(), LoadState::loaded());
    QCOMPARE(rows->songs(), again);
    // For r1, r4, r3 the answers differ and no changed row is named, so this is true; for the same
    // songs the answers are equal, and for new counts rows are named, so both give false.
    const bool madeAnew = again != first && changedRows.isEmpty();
    // A reset or a removed row would destroy the cards and the focus with them, so either one
    // counts as making the rows anew.
    QCOMPARE(resets.size() + removals.size() > 0, madeAnew);
    QList<int> changed;
    // A signal covers a range of rows, so the ranges are written out: one signal for rows 0 to 1
    // and two signals for 0 and then 1 both give {0, 1}. A row reported twice would fail the
    // comparison.
    for (const QList<QVariant> &change : std::as_const(changes)) {
        const auto from = change.at(0).value<QModelIndex>(), to = change.at(1).value<QModelIndex>();
        for (int row = from.row(); row <= to.row(); ++row)
            changed.append(row);
    }
    QCOMPARE(changed, changedRows);
    for (int row : changedRows) {
        // The row is read through both roles: the card's map must still belong to the right song,
        // and the record must carry the new counts.
        const QVariantMap card = rows->data(rows->index(row), SongCardListModel::SongRole).toMap();
        QCOMPARE(card.value("id").toString(), again.at(row).id);
        QCOMPARE(rows->data(rows->index(row), SongCardListModel::RecordRole).value<Song>(), again.at(row));
    }
}

void HomeModelTest::sidebarAndNewsLinks_data()
{
    // The web API's address varies from row to row while the expected page stays the same,
    // including for an empty address.
    QTest::addColumn<QUrl>("webAPI");
    QTest::addColumn<QList<QUrl>>("opened");

    // The public site serves the news pages, whatever the web API's address (it serves none).
    const QList<QUrl> siteNews{QUrl("https://tunora.app/news")};
    QTest::newRow("a hosted web API") << QUrl("https://tunora.example/api/") << siteNews;
    QTest::newRow("the local backend") << QUrl("https://127.0.0.1:8443") << siteNews;
    QTest::newRow("no web API") << QUrl() << siteNews;
}

void HomeModelTest::sidebarAndNewsLinks()
{
    QFETCH(QUrl, webAPI);
    QFETCH(QList<QUrl>, opened);
    OpenedUrls browser;
    // The model has no library and is not on screen: the links depend on neither.
    MacHomeViewModel model;
    model.setWebAPIURL(webAPI);
    // The return value tells whether a page was opened, so it must agree with the list of
    // addresses the handler caught.
    QCOMPARE(model.openAllNews(), !opened.isEmpty());
    QCOMPARE(browser.urls, opened);

    // The model does not switch the sidebar itself; it sends one request with the item as an int
    // and leaves the selection to whoever listens.
    QSignalSpy requests(&model, &MacHomeViewModel::sidebarSelectionRequested);
    model.selectSidebar(int(MacSidebarItem::Stations));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().first().toInt(), int(MacSidebarItem::Stations));
}

void HomeModelTest::playsAFreshCatalogEntry()
{
    // Without a player nothing happens; the card's entry is checked in the view test.
    m_catalog->home.answer(catalogue());
    auto model = shownModel(*m_library);
    QTRY_COMPARE(model->homeCatalogState(), State::Content);
    model->playSong(QStringLiteral("n1"));
    // The id does exist in the loaded catalogue, so the empty current song comes from the absent
    // player and not from a failed lookup.
    QCOMPARE(model->currentSongID(), QString());
}

void HomeModelTest::badAnswersShowTheirText_data()
{
    // This answer goes to the songs requests alone; the artists' request succeeds in all rows.
    QTest::addColumn<FixtureResponse>("songs");
    QTest::addColumn<QString>("message");

    QTest::newRow("server error") << FixtureResponse::withStatus(500) << "The catalog request failed (500).";
    // The status is 200 and the array breaks off in the middle, so this failure arises in reading
    // the body, not in the request.
    QTest::newRow("malformed JSON") << FixtureResponse::ok("[{\"id\":") << "Tunora returned data the app could not read.";
    QTest::newRow("unauthorised") << FixtureResponse::withStatus(401) << "The catalog request failed (401).";
    QTest::newRow("not found") << FixtureResponse::withStatus(404) << "The catalog request failed (404).";
    // The server accepts the request and stays silent, so the client's time limit is what ends the
    // load.
    QTest::newRow("no answer in time") << FixtureResponse::stall() << MusicLibrary::timedOutMessage;
}

void HomeModelTest::badAnswersShowTheirText()
{
    QFETCH(FixtureResponse, songs);
    QFETCH(QString, message);
    // One load of the catalogue asks for songs twice, hence two equal answers. The artists answer
    // well, which shows that failed songs are enough to fail the whole catalogue.
    m_server->respondInOrder("GET", "/rest/v1/songs", {songs, songs});
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(list({artistRow("a1")})));
    // Only a silent server needs the short limit; an answer slowed by a busy machine must not meet it.
    if (songs.stalls())
        m_client->shortenedTimeout = 1000ms;
    AppConfiguration configuration{.supabaseURL = m_server->baseUrl(), .supabaseKey = "pk-test"};
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(configuration, m_client), nullptr, nullptr,
                         nullptr, nullptr);
    auto model = shownModel(library);

    QTRY_COMPARE_WITH_TIMEOUT(model->homeCatalogState(), State::Failed, 20000);
    QCOMPARE(model->homeCatalogMessage(), message);

    // Try Again recovers.
    m_client->shortenedTimeout.reset();
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok(list({songRow("s1")})));
    model->retry(Section::HomeCatalog);
    // The failure gives way to the placeholder as soon as retry() returns, since no catalogue is
    // held that could be shown meanwhile.
    QCOMPARE(model->homeCatalogState(), State::Placeholder);
    QTRY_COMPARE_WITH_TIMEOUT(model->homeCatalogState(), State::Content, 20000);
    // Both songs requests get the same s1, and the new releases still hold it once.
    QCOMPARE(model->newReleases()->count(), 1);
    QCOMPARE(model->artists().size(), 1);
}

void HomeModelTest::aFailedReloadLosesNoCard()
{
    // Answers are used up in pairs, as each load asks for songs twice: the first two serve the
    // first load, and the two failures meet the refresh.
    m_server->respondInOrder("GET", "/rest/v1/songs",
                             {FixtureResponse::ok(list({songRow("s1"), songRow("s2")})),
                              FixtureResponse::ok(list({songRow("s1"), songRow("s2")})),
                              FixtureResponse::withStatus(500), FixtureResponse::withStatus(500)});
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(list({artistRow("a1")})));
    AppConfiguration configuration{.supabaseURL = m_server->baseUrl(), .supabaseKey = "pk-test"};
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(configuration, m_client), nullptr, nullptr,
                         nullptr, nullptr);
    auto model = shownModel(library);
    QTRY_COMPARE_WITH_TIMEOUT(model->homeCatalogState(), State::Content, 20000);

    model->refresh();
    // The wait is on the library because the page's own state stays at Content throughout and
    // cannot tell when the reload has failed.
    QTRY_COMPARE_WITH_TIMEOUT(library.state().status(), LoadState::Status::Failed, 20000);
    QCOMPARE(model->homeCatalogState(), State::Content);
    QCOMPARE(model->newReleases()->count(), 2);
    QCOMPARE(model->artists().size(), 1);
}

void HomeModelTest::emptyAnswersShowTheEmptyForms()
{
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok("[]"));
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok("[]"));
    AppConfiguration configuration{.supabaseURL = m_server->baseUrl(), .supabaseKey = "pk-test"};
    // The catalogue comes from the real repository and the other sections from fakes, so one test
    // compares how both kinds treat an empty answer.
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(configuration, m_client), nullptr, m_stations,
                         m_events, m_news);
    m_stations->stations.answer({});
    m_events->upcoming.answer({});
    m_news->articles.answer({});
    auto model = shownModel(library);
    QTRY_COMPARE_WITH_TIMEOUT(library.state(), LoadState::loaded(), 20000);

    // A catalogue that holds nothing: the sections stand without cards, not as placeholders.
    QCOMPARE(model->homeCatalogState(), State::Content);
    QCOMPARE(model->newReleases()->count(), 0);
    QVERIFY(model->artists().isEmpty() && model->topSingles().isEmpty());
    QTRY_COMPARE(model->stationsState(), State::Empty);
    QCOMPARE(model->eventsState(), State::Empty);
    QCOMPARE(model->newsState(), State::Empty);
}

void HomeModelTest::recommendationsRefusedOnlyHideTheRail()
{
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok(list({songRow("s1")})));
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok("[]"));
    m_server->respond("GET", "/worker/v1/recommendations", FixtureResponse::withStatus(401));
    AppConfiguration configuration{.supabaseURL = m_server->baseUrl(), .supabaseKey = "pk-test"};
    // The session does hand out a token, so the request is sent and refused by the server with
    // 401; it does not fail for want of a signed-in user.
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(configuration, m_client),
                         std::make_shared<WorkerRecommendationsRepository>(m_server->url("/worker/"),
                                                                           ScriptedAuthSession::signedIn("expired")),
                         nullptr, nullptr, nullptr);
    // Built by hand and not with shownModel(), which would bring the page on screen before the
    // user is set; here the first visit already has a user.
    auto model = std::make_unique<MacHomeViewModel>();
    model->setLibrary(&library);
    model->setUserId(QStringLiteral("user_1"));
    model->setIsOnScreen(true);

    // The refusal is awaited first, so the hidden rail is checked after the failure and not merely
    // before an answer.
    QTRY_COMPARE_WITH_TIMEOUT(library.recommendationState().status(), LoadState::Status::Failed, 20000);
    QVERIFY(!model->showsForYou());
    QTRY_COMPARE_WITH_TIMEOUT(model->homeCatalogState(), State::Content, 20000);
    // The refusal stays in the library's recommendation state; its text must not turn up as the
    // catalogue's message.
    QCOMPARE(model->homeCatalogMessage(), QString());
    QCOMPARE(model->newReleases()->count(), 1);
}

QTEST_MAIN(HomeModelTest)
#include "tst_homemodel.moc"
