/*
 * Drives MusicLibrary through its seven sections with fake repositories, then once with the real
 * catalogue repository against a local TLS server. A Section describes one part of the store and
 * the fake behind it by functions, so that a single test body can run for each section as a table
 * row. The usual path is to prepare the fake, build the store from Neighbours, start a load,
 * release or stop it, and compare state, value, signals and call counts. Fakes are shared between
 * test and store, so answers can change after the store is built, but a repository has to be
 * dropped before that.
 */
#include "CatalogTestSupport.h"
#include "FakeRepositories.h"
#include "FixtureServer.h"
#include "MusicLibrary.h"
#include "RecordPrinting.h"
#include "SupabaseCatalogRepository.h"
#include "TestCertificateAuthority.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

// The store's neighbours, all present unless a test drops one.
struct Neighbours {
    // Shared ownership lets the test keep steering a fake after the store has received it.
    std::shared_ptr<FakeCatalogRepository> catalog = std::make_shared<FakeCatalogRepository>();
    std::shared_ptr<FakeRecommendationsRepository> recommendations = std::make_shared<FakeRecommendationsRepository>();
    std::shared_ptr<FakeStationsRepository> stations = std::make_shared<FakeStationsRepository>();
    std::shared_ptr<FakeEventsRepository> events = std::make_shared<FakeEventsRepository>();
    std::shared_ptr<FakeNewsRepository> news = std::make_shared<FakeNewsRepository>();

    // Hands the store its own copies of the pointers. Resetting a member later leaves the store's
    // copy in place, so a test that drops a repository does so before calling this.
    std::unique_ptr<MusicLibrary> library() const
    {
        return std::make_unique<MusicLibrary>(catalog, recommendations, stations, events, news);
    }
};

// The id also serves as the slug and as part of the title: "x1" gives the title "Title x1". Two
// songs made from one id are therefore the same in these fields.
Song song(const QString &id)
{
    return Song{.id = id, .slug = id, .title = "Title " + id};
}

QList<Song> songs(const QStringList &ids)
{
    QList<Song> list;
    for (const QString &id : ids)
        list.append(song(id));
    return list;
}

QStringList idsOf(const QList<Song> &list)
{
    QStringList ids;
    for (const Song &song : list)
        ids.append(song.id);
    return ids;
}

// What a section holds, as item ids ("absent" for an absent catalogue), whatever its type.
QStringList ids(const std::optional<HomeCatalog> &home)
{
    // "absent" keeps a missing catalogue apart from one that is there with no songs, which gives
    // an empty list. Only the trending list is looked at.
    return home ? idsOf(home->trending) : QStringList{"absent"};
}
QStringList ids(const std::optional<RecommendedCatalog> &catalog)
{
    return catalog ? idsOf(catalog->songs) : QStringList{"absent"};
}
// Serves the sections whose value is a plain list. Those have no absent form, so their empty value
// is an empty list.
template<typename T>
QStringList ids(const QList<T> &list)
{
    QStringList result;
    for (const T &item : list)
        result.append(item.id);
    return result;
}

// Drives one section of the store and the fake behind it in the same terms for all seven: a load
// brings the items with the given ids.
struct Section {
    // Used both as the row label and as the key for sectionNamed(). Some tests compare it with
    // literals such as "home", so a new name has to be changed there too.
    const char *name;
    // The flag forces a load on a section that is already loading, loaded or failed. The token
    // lets the test stop the load.
    std::function<QCoro::Task<>(MusicLibrary &, bool, std::stop_token)> load;
    std::function<LoadState(const MusicLibrary &)> state;
    std::function<QStringList(const MusicLibrary &)> value;
    // What value() gives before any load: "absent" for the two optional catalogues, an empty list
    // for the other five.
    QStringList emptyValue;
    // Both signals are kept as member pointers so that a QSignalSpy can be set on whichever store
    // the test has built.
    void (MusicLibrary::*valueChanged)();
    void (MusicLibrary::*stateChanged)();
    // The latest of answer, fail and hold decides how the next call ends. Tests rely on this when
    // they prepare an answer and then hold, or hold and later go back to answering.
    std::function<void(Neighbours &, QStringList)> answer;
    std::function<void(Neighbours &, std::exception_ptr)> fail;
    std::function<void(Neighbours &)> hold;
    // Ends a held call with the given items. With two calls held, the one started first is ended
    // first.
    std::function<void(Neighbours &, QStringList)> release;
    std::function<int(const Neighbours &)> calls;
    std::function<void(Neighbours &)> drop; // removes the repository, for the sections that may lack one
};

// Declared without a body: each item type needs its own specialisation. T appears only as the
// return type, so callers have to name it.
template<typename T>
T itemsWithIds(const QStringList &ids);

template<>
HomeCatalog itemsWithIds(const QStringList &ids)
{
    return HomeCatalog{.trending = songs(ids)};
}
// The recommendation id and source are constant, so two catalogues made from the same ids are
// equal. The test of repeated equal values depends on that.
template<>
RecommendedCatalog itemsWithIds(const QStringList &ids)
{
    return RecommendedCatalog{.recommendationID = "r1", .source = RecommendationSource::gemini, .songs = songs(ids)};
}
template<>
QList<Song> itemsWithIds(const QStringList &ids)
{
    return songs(ids);
}
// The fields are filled by position: id, name and then slug, with the id used again as the slug.
template<>
QList<Station> itemsWithIds(const QStringList &ids)
{
    QList<Station> list;
    for (const QString &id : ids)
        list.append(Station{id, "Station " + id, id});
    return list;
}
template<>
QList<Event> itemsWithIds(const QStringList &ids)
{
    QList<Event> list;
    for (const QString &id : ids)
        list.append(Event{id, "Event " + id, id});
    return list;
}
template<>
QList<NewsArticle> itemsWithIds(const QStringList &ids)
{
    QList<NewsArticle> list;
    for (const QString &id : ids)
        list.append(NewsArticle{id, "Article " + id, id});
    return list;
}

// The fields of Section that talk to one fake operation.
template<typename T>
void drive(Section &section, FakeOperation<T> *(*operation)(Neighbours &))
{
    // The lambdas keep the accessor function and not the fake's address, because a Section is
    // built before the Neighbours of a test exist. The fake is looked up at each call.
    section.answer = [operation](Neighbours &n, QStringList ids) { operation(n)->answer(itemsWithIds<T>(ids)); };
    // An exception_ptr hides the type of its error, so it is thrown again and caught by type to
    // hand fail() the concrete error. A type without a handler here leaves the lambda as an
    // exception, so a new kind of error needs its own catch.
    section.fail = [operation](Neighbours &n, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const CatalogError &e) {
            operation(n)->fail(e);
        } catch (const TransportError &e) {
            operation(n)->fail(e);
        } catch (const RecommendationsError &e) {
            operation(n)->fail(e);
        } catch (const Cancelled &e) {
            operation(n)->fail(e);
        }
    };
    section.hold = [operation](Neighbours &n) { operation(n)->hold(); };
    section.release = [operation](Neighbours &n, QStringList ids) { operation(n)->release(itemsWithIds<T>(ids)); };
    // The accessor takes a non-const reference, while counting calls should work on const
    // neighbours. The cast serves only to read the counter.
    section.calls = [operation](const Neighbours &n) { return operation(const_cast<Neighbours &>(n))->calls(); };
}

// Builds the table the data slots loop over. Each initialiser fills the fields that face the
// store, in the order Section declares them; drive() then adds those that face the fake. The drop
// field stays empty unless it is set by hand.
QList<Section> sections()
{
    QList<Section> all;
    Section home{"home",
                 [](MusicLibrary &l, bool force, std::stop_token s) { return l.loadHome(force, s); },
                 &MusicLibrary::state,
                 [](const MusicLibrary &l) { return ids(l.homeCatalog()); },
                 {"absent"},
                 &MusicLibrary::homeCatalogChanged,
                 &MusicLibrary::stateChanged};
    // No drop for this section: home and all songs both come from the catalogue repository, which
    // no test takes away.
    drive<HomeCatalog>(home, [](Neighbours &n) { return &n.catalog->home; });
    all.append(home);

    Section recommendations{"recommendations",
                            [](MusicLibrary &l, bool force, std::stop_token s) { return l.loadRecommendations(force, s); },
                            &MusicLibrary::recommendationState,
                            [](const MusicLibrary &l) { return ids(l.recommendedCatalog()); },
                            {"absent"},
                            &MusicLibrary::recommendedCatalogChanged,
                            &MusicLibrary::recommendationStateChanged};
    drive<RecommendedCatalog>(recommendations, [](Neighbours &n) { return &n.recommendations->recommended; });
    recommendations.drop = [](Neighbours &n) { n.recommendations.reset(); };
    all.append(recommendations);

    Section stations{"stations",
                     [](MusicLibrary &l, bool force, std::stop_token s) { return l.loadStations(force, s); },
                     &MusicLibrary::stationsState,
                     [](const MusicLibrary &l) { return ids(l.stations()); },
                     {},
                     &MusicLibrary::stationsChanged,
                     &MusicLibrary::stationsStateChanged};
    drive<QList<Station>>(stations, [](Neighbours &n) { return &n.stations->stations; });
    stations.drop = [](Neighbours &n) { n.stations.reset(); };
    all.append(stations);

    Section events{"events",
                   [](MusicLibrary &l, bool force, std::stop_token s) { return l.loadEvents(force, s); },
                   &MusicLibrary::eventsState,
                   [](const MusicLibrary &l) { return ids(l.events()); },
                   {},
                   &MusicLibrary::eventsChanged,
                   &MusicLibrary::eventsStateChanged};
    drive<QList<Event>>(events, [](Neighbours &n) { return &n.events->upcoming; });
    // This section and all events share one repository, so dropping it for either one removes it
    // for both.
    events.drop = [](Neighbours &n) { n.events.reset(); };
    all.append(events);

    Section allEvents{"all events",
                      [](MusicLibrary &l, bool force, std::stop_token s) { return l.loadAllEvents(force, s); },
                      &MusicLibrary::allEventsState,
                      [](const MusicLibrary &l) { return ids(l.allEvents()); },
                      {},
                      &MusicLibrary::allEventsChanged,
                      &MusicLibrary::allEventsStateChanged};
    // Same fake repository as the events section but another operation, so the two sections count
    // and hold their calls separately.
    drive<QList<Event>>(allEvents, [](Neighbours &n) { return &n.events->all; });
    allEvents.drop = [](Neighbours &n) { n.events.reset(); };
    all.append(allEvents);

    Section news{"news",
                 [](MusicLibrary &l, bool force, std::stop_token s) { return l.loadNews(force, s); },
                 &MusicLibrary::newsState,
                 [](const MusicLibrary &l) { return ids(l.news()); },
                 {},
                 &MusicLibrary::newsChanged,
                 &MusicLibrary::newsStateChanged};
    drive<QList<NewsArticle>>(news, [](Neighbours &n) { return &n.news->articles; });
    news.drop = [](Neighbours &n) { n.news.reset(); };
    all.append(news);

    Section allSongs{"all songs",
                     [](MusicLibrary &l, bool force, std::stop_token s) { return l.loadAllSongs(force, s); },
                     &MusicLibrary::allSongsState,
                     [](const MusicLibrary &l) { return ids(l.allCatalogSongs()); },
                     {},
                     &MusicLibrary::allCatalogSongsChanged,
                     &MusicLibrary::allSongsStateChanged};
    drive<QList<Song>>(allSongs, [](Neighbours &n) { return &n.catalog->allSongs; });
    all.append(allSongs);
    return all;
}

// Returns a copy, since the list it searches is a temporary. An unknown name ends the whole test
// program, because qFatal does not return; that is also why no return follows it.
Section sectionNamed(const QString &name)
{
    for (const Section &section : sections()) {
        if (name == QLatin1String(section.name))
            return section;
    }
    qFatal("no section %s", qPrintable(name));
}

// Runs a load to its end.
void load(const Section &section, MusicLibrary &library, bool force, std::stop_token stop = {})
{
    // Runs an event loop until the task is finished. A load that the fake still holds would wait
    // here without end, so held loads go through startLoad().
    QCoro::waitFor(section.load(library, force, std::move(stop)));
}

// Starts a load that the fake holds; the returned task ends once the test releases it.
QCoro::Task<> startLoad(const Section &section, MusicLibrary &library, bool force, std::stop_token stop = {})
{
    // A QCoro task runs at once up to its first suspension, not when it is awaited. So the section
    // already shows loading and the fake has counted the call when this returns.
    return section.load(library, force, std::move(stop));
}

// Shared by three transport errors, not connected, connection lost and host not found, and by the
// tests that fail a section with the first of them.
const QString noConnection = "No internet connection. Check your network and try again.";

} // namespace

// Lets the data table of failureTexts() hold errors of unrelated types in one column.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace tunora {

// QCOMPARE finds this by the namespace of LoadState and uses it to print both sides of a mismatch,
// for example "failed: The request timed out. Try again.". QTest frees the text with delete[], so
// it has to come from qstrdup.
char *toString(const LoadState &state)
{
    // Indexed by the numeric value of the status, so the names have to stay in the order of
    // LoadState::Status.
    const char *names[] = {"idle", "loading", "loaded", "failed"};
    QByteArray text = names[int(state.status())];
    if (state.status() == LoadState::Status::Failed)
        text += ": " + state.message().toUtf8();
    return qstrdup(text.constData());
}

} // namespace tunora

// The slots are defined below the class: moc misreads some of the raw strings in their bodies.
class TestMusicLibrary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstLoadFillsTheSection_data();
    void firstLoadFillsTheSection();
    void unforcedLoadLeavesABusyOrSettledSectionAlone_data();
    void unforcedLoadLeavesABusyOrSettledSectionAlone();
    void forcedLoadRunsAgain_data();
    void forcedLoadRunsAgain();
    void failureKeepsTheValueAndShowsItsText_data();
    void failureKeepsTheValueAndShowsItsText();
    void cancelledLoadIsNeverAFailure_data();
    void cancelledLoadIsNeverAFailure();
    void launchSectionsAreAskedOnceTogether();
    void heldAnswersWaitForTheRelease_data();
    void heldAnswersWaitForTheRelease();
    void loadsSideBySideLastToFinishWins_data();
    void loadsSideBySideLastToFinishWins();
    void equalValuesNotifyOnlyWhereTheyHaveEquality_data();
    void equalValuesNotifyOnlyWhereTheyHaveEquality();
    void failureTexts_data();
    void failureTexts();
    void repositoriesGetTheirArguments();
    void absentRepositoriesLeaveSectionsEmptyAndIdle_data();
    void absentRepositoriesLeaveSectionsEmptyAndIdle();
    void recommendationWithoutSongsIsAbsent();
    void failedRecommendationIsCleared();
    void anotherUserSeesNothingOfThePrevious_data();
    void anotherUserSeesNothingOfThePrevious();
    void failedSongListFallsBackToKnownSongs();
    void knownSongsAreEverySongOnce();
    void passThroughs();
    void storeGoneBeforeItsLoadEnds();
    void throughTheRealRepository();

private:
    std::optional<ScopedEnvironmentVariable> m_trust;
};

void TestMusicLibrary::firstLoadFillsTheSection_data()
{
    QTest::addColumn<QString>("section");
    for (const Section &section : sections())
        QTest::addRow("%s", section.name) << QString::fromLatin1(section.name);
}

void TestMusicLibrary::firstLoadFillsTheSection()
{
    QFETCH(QString, section);
    const Section s = sectionNamed(section);
    Neighbours neighbours;
    s.answer(neighbours, {"x1", "x2"});
    // Without the hold the fake would answer inside startLoad() and the loading state could not be
    // seen.
    s.hold(neighbours);
    const auto library = neighbours.library();
    // Set up before the load starts, so that it counts the change to loading as well.
    QSignalSpy states(library.get(), s.stateChanged);

    QCOMPARE(s.state(*library), LoadState::idle());
    QCOMPARE(s.value(*library), s.emptyValue);
    QCoro::Task<> running = startLoad(s, *library, false);
    QCOMPARE(s.state(*library), LoadState::loading());
    s.release(neighbours, {"x1", "x2"});
    QCoro::waitFor(running);

    QCOMPARE(s.state(*library), LoadState::loaded());
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the macro argument at the comma.
    QCOMPARE(s.value(*library), (QStringList{"x1", "x2"}));
    QCOMPARE(s.calls(neighbours), 1);
    QCOMPARE(states.size(), 2); // loading, loaded
}

void TestMusicLibrary::unforcedLoadLeavesABusyOrSettledSectionAlone_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("before"); // loading, loaded or failed
    for (const Section &section : sections()) {
        // Three starting states for each of the seven sections make 21 rows.
        for (const char *before : {"loading", "loaded", "failed"})
            QTest::addRow("%s, %s", section.name, before) << QString::fromLatin1(section.name) << QString::fromLatin1(before);
    }
}

void TestMusicLibrary::unforcedLoadLeavesABusyOrSettledSectionAlone()
{
    QFETCH(QString, section);
    QFETCH(QString, before);
    const Section s = sectionNamed(section);
    Neighbours neighbours;
    const auto library = neighbours.library();
    // Stays empty in the loaded and failed cases. In the loading case it keeps the held load,
    // which is finished at the end of the slot.
    QCoro::Task<> first;
    if (before == u"loading") {
        s.hold(neighbours);
        first = startLoad(s, *library, false);
    } else if (before == u"loaded") {
        s.answer(neighbours, {"x1"});
        load(s, *library, false);
    } else {
        s.fail(neighbours, std::make_exception_ptr(CatalogError::server(500)));
        load(s, *library, false);
    }
    // State and value are noted after the preparation, and the spies are set up after it too. The
    // checks below then hold for all three starting states, with signal counts that begin at zero.
    const LoadState state = s.state(*library);
    const QStringList value = s.value(*library);
    QSignalSpy states(library.get(), s.stateChanged);
    QSignalSpy values(library.get(), s.valueChanged);

    // Returns at once: no request, nothing changes.
    QCoro::Task<> second = startLoad(s, *library, false);
    // A task that is ready straight away has not waited for anything, even while the first load is
    // still held.
    QVERIFY(second.isReady());

    // The one call is that of the preparation.
    QCOMPARE(s.calls(neighbours), 1);
    QCOMPARE(s.state(*library), state);
    QCOMPARE(s.value(*library), value);
    QCOMPARE(states.size(), 0);
    QCOMPARE(values.size(), 0);
    if (before == u"loading") {
        s.release(neighbours, {"x1"});
        QCoro::waitFor(first);
        QCOMPARE(s.state(*library), LoadState::loaded());
    }
}

void TestMusicLibrary::forcedLoadRunsAgain_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("failedBefore");
    for (const Section &section : sections()) {
        QTest::addRow("%s, after a load", section.name) << QString::fromLatin1(section.name) << false;
        QTest::addRow("%s, after a failure", section.name) << QString::fromLatin1(section.name) << true;
    }
}

void TestMusicLibrary::forcedLoadRunsAgain()
{
    QFETCH(QString, section);
    QFETCH(bool, failedBefore);
    const Section s = sectionNamed(section);
    Neighbours neighbours;
    const auto library = neighbours.library();
    if (failedBefore)
        s.fail(neighbours, std::make_exception_ptr(CatalogError::server(500)));
    else
        s.answer(neighbours, {"old"});
    load(s, *library, false);
    // Set after the first load has ended, so only the forced one is held and its loading state can
    // be checked.
    s.hold(neighbours);

    QCoro::Task<> running = startLoad(s, *library, true);
    QCOMPARE(s.state(*library), LoadState::loading());
    // The second request is already counted while its answer is still out. The release below then
    // brings "new", which replaces "old" or fills a section that had failed.
    QCOMPARE(s.calls(neighbours), 2);
    s.release(neighbours, {"new"});
    QCoro::waitFor(running);

    QCOMPARE(s.state(*library), LoadState::loaded());
    QCOMPARE(s.value(*library), QStringList{"new"});
}

void TestMusicLibrary::failureKeepsTheValueAndShowsItsText_data()
{
    QTest::addColumn<QString>("section");
    for (const Section &section : sections())
        QTest::addRow("%s", section.name) << QString::fromLatin1(section.name);
}

void TestMusicLibrary::failureKeepsTheValueAndShowsItsText()
{
    QFETCH(QString, section);
    const Section s = sectionNamed(section);
    Neighbours neighbours;
    const auto library = neighbours.library();
    // The section needs a value first, otherwise keeping it and dropping it would look the same
    // after the failure.
    s.answer(neighbours, {"kept"});
    load(s, *library, false);
    s.fail(neighbours, std::make_exception_ptr(TransportError(TransportError::Kind::NotConnectedToInternet)));

    // Forced, because an unforced load would leave the loaded section alone and the prepared
    // failure would never be met.
    load(s, *library, true);

    QCOMPARE(s.state(*library), LoadState::failed(noConnection));
    // A failed recommendation may be another user's: it alone is dropped.
    QCOMPARE(s.value(*library), section == u"recommendations" ? QStringList{"absent"} : QStringList{"kept"});
    // A failed section stays failed for unforced loads.
    s.answer(neighbours, {"new"});
    load(s, *library, false);
    QCOMPARE(s.state(*library), LoadState::failed(noConnection));
    // The first load and the forced one. The unforced load after the failure sent nothing,
    // although an answer was ready for it.
    QCOMPARE(s.calls(neighbours), 2);
}

void TestMusicLibrary::cancelledLoadIsNeverAFailure_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("loadedBefore");
    // Two ways to be cancelled: the caller's stop token, or a repository that ends with Cancelled
    // while no stop was requested. Both have to leave the section without a failure.
    QTest::addColumn<bool>("byStop"); // else the repository itself ends with Cancelled
    for (const Section &section : sections()) {
        const QString name = QString::fromLatin1(section.name);
        QTest::addRow("%s, stopped before any data", section.name) << name << false << true;
        QTest::addRow("%s, stopped after a load", section.name) << name << true << true;
        QTest::addRow("%s, cancelled by the repository", section.name) << name << false << false;
    }
}

void TestMusicLibrary::cancelledLoadIsNeverAFailure()
{
    QFETCH(QString, section);
    QFETCH(bool, loadedBefore);
    QFETCH(bool, byStop);
    const Section s = sectionNamed(section);
    Neighbours neighbours;
    const auto library = neighbours.library();
    if (loadedBefore) {
        s.answer(neighbours, {"earlier"});
        load(s, *library, false);
    }

    if (byStop) {
        // The call has to be still out when the stop is requested, or the load would be over
        // before it could be cancelled.
        s.hold(neighbours);
        std::stop_source stop;
        QCoro::Task<> running = startLoad(s, *library, true, stop.get_token());
        QCOMPARE(s.state(*library), LoadState::loading());
        // Nothing releases the held call, so the wait below ends only because the stop reaches it.
        stop.request_stop();
        QCoro::waitFor(running);
    } else {
        s.fail(neighbours, std::make_exception_ptr(Cancelled{}));
        load(s, *library, true);
    }

    // Loading is undone: a section that holds data goes back to loaded, one without goes back to
    // idle.
    QCOMPARE(s.state(*library), loadedBefore ? LoadState::loaded() : LoadState::idle());
    QCOMPARE(s.value(*library), loadedBefore ? QStringList{"earlier"} : s.emptyValue);
    // Back to idle, the next unforced load tries again; a loaded section stays as it is.
    s.answer(neighbours, {"again"});
    load(s, *library, false);
    QCOMPARE(s.value(*library), loadedBefore ? QStringList{"earlier"} : QStringList{"again"});
    // Two in every row, by different ways. With earlier data they are the first load and the
    // cancelled one, and the last load is skipped. Without it they are the cancelled load and the
    // retry from idle.
    QCOMPARE(s.calls(neighbours), 2);
}

// The app asks for the first page's sections as it starts, and the shell asks again once it is
// made: the second ask finds them loading and sends nothing; the others are left alone.
void TestMusicLibrary::launchSectionsAreAskedOnceTogether()
{
    // These have to match the names given in sections(). The other three, recommendations, all
    // events and all songs, are expected to stay untouched.
    const QStringList launched{"home", "stations", "events", "news"};
    Neighbours neighbours;
    const auto library = neighbours.library();
    const QList<Section> all = sections();
    // All four are held before the first ask. One that answered at once would already be loaded at
    // the second ask, and the test is about finding them loading.
    for (const Section &s : all) {
        if (launched.contains(QLatin1String(s.name)))
            s.hold(neighbours);
    }

    QCoro::Task<> first = library->loadLaunchSections();
    QCoro::Task<> second = library->loadLaunchSections();
    // The first task covers all the launch loads and stays open while they are held. The second
    // found nothing to start, so it is ready at once and needs no waiting later.
    QVERIFY(!first.isReady());
    QVERIFY(second.isReady());
    for (const Section &s : all) {
        const bool isLaunched = launched.contains(QLatin1String(s.name));
        // The section name is passed as the message because a failure inside the loop would not
        // otherwise say which section it was.
        QVERIFY2(s.calls(neighbours) == (isLaunched ? 1 : 0), s.name);
        QVERIFY2(s.state(*library) == (isLaunched ? LoadState::loading() : LoadState::idle()), s.name);
    }

    for (const Section &s : all) {
        if (launched.contains(QLatin1String(s.name)))
            s.release(neighbours, {"x1"});
    }
    // Ends once every launch section has its answer. The loop before it has to release all four,
    // since a single one left held would keep this waiting.
    QCoro::waitFor(first);
    for (const Section &s : all) {
        if (!launched.contains(QLatin1String(s.name)))
            continue;
        QVERIFY2(s.state(*library) == LoadState::loaded(), s.name);
        QVERIFY2(s.value(*library) == QStringList{"x1"}, s.name);
    }
}

void TestMusicLibrary::heldAnswersWaitForTheRelease_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("fails");
    for (const Section &section : sections()) {
        QTest::addRow("%s, answered", section.name) << QString::fromLatin1(section.name) << false;
        QTest::addRow("%s, failed", section.name) << QString::fromLatin1(section.name) << true;
    }
}

// While the store holds answers, one that is in still shows its section loading; released, it
// lands as it would have.
void TestMusicLibrary::heldAnswersWaitForTheRelease()
{
    QFETCH(QString, section);
    QFETCH(bool, fails);
    const Section s = sectionNamed(section);
    Neighbours neighbours;
    const auto library = neighbours.library();
    // The fake answers at once: without the hold the load would end inside startLoad().
    if (fails)
        s.fail(neighbours, std::make_exception_ptr(TransportError(TransportError::Kind::NotConnectedToInternet)));
    else
        s.answer(neighbours, {"x1", "x2"});
    // Has to come before the load starts, as the fake's answer is in as soon as it is asked.
    library->holdAnswers();
    QSignalSpy values(library.get(), s.valueChanged);

    QCoro::Task<> running = startLoad(s, *library, false);
    // Gives anything queued in the event loop the chance to run, so the checks below would notice
    // an answer that slipped past the hold.
    QCoreApplication::processEvents();
    // The hold delays the landing of an answer, not the request for it: the repository has been
    // asked already.
    QCOMPARE(s.calls(neighbours), 1);
    QCOMPARE(s.state(*library), LoadState::loading());
    QCOMPARE(values.size(), 0);
    QVERIFY(!running.isReady());

    library->releaseAnswers();
    QCoro::waitFor(running);
    // Checked for both kinds of row. The failed rows only have to leave loading here; the answered
    // rows go on to check the state and the value.
    QVERIFY(s.state(*library).status() != LoadState::Status::Loading);
    if (!fails) {
        QCOMPARE(s.state(*library), LoadState::loaded());
        QCOMPARE(s.value(*library), (QStringList{"x1", "x2"}));
    }
    // Not held any more: the next answer lands at once.
    s.answer(neighbours, {"x3"});
    load(s, *library, true);
    QCOMPARE(s.value(*library), QStringList{"x3"});
}

void TestMusicLibrary::loadsSideBySideLastToFinishWins_data()
{
    QTest::addColumn<QString>("section");
    for (const Section &section : sections())
        QTest::addRow("%s", section.name) << QString::fromLatin1(section.name);
}

// A forced load beside a running one starts a second call; each writes its own outcome.
void TestMusicLibrary::loadsSideBySideLastToFinishWins()
{
    QFETCH(QString, section);
    const Section s = sectionNamed(section);
    Neighbours neighbours;
    const auto library = neighbours.library();
    // Both calls are held, so the test decides the order in which they end.
    s.hold(neighbours);
    QSignalSpy states(library.get(), s.stateChanged);

    QCoro::Task<> first = startLoad(s, *library, false);
    QCoro::Task<> second = startLoad(s, *library, true);
    QCOMPARE(s.calls(neighbours), 2);
    // The section is already loading when the forced load begins, so its state does not change and
    // no signal is sent.
    QCOMPARE(states.size(), 1); // loading is not announced twice
    s.release(neighbours, {"first"});
    QCoro::waitFor(first);
    // The first outcome is written although a newer load is still running. It is replaced as soon
    // as the second one lands.
    QCOMPARE(s.value(*library), QStringList{"first"});
    s.release(neighbours, {"second"});
    QCoro::waitFor(second);

    QCOMPARE(s.value(*library), QStringList{"second"});
    QCOMPARE(s.state(*library), LoadState::loaded());
}

void TestMusicLibrary::equalValuesNotifyOnlyWhereTheyHaveEquality_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("valueNotifications");
    // The name is a plain char pointer, so it is compared through a string_view; comparing it with
    // the literal directly would compare addresses and not text.
    for (const Section &section : sections()) {
        // The home catalogue has no equality: every assignment notifies.
        QTest::addRow("%s", section.name) << QString::fromLatin1(section.name) << (section.name == std::string_view("home") ? 2 : 1);
    }
}

void TestMusicLibrary::equalValuesNotifyOnlyWhereTheyHaveEquality()
{
    QFETCH(QString, section);
    QFETCH(int, valueNotifications);
    const Section s = sectionNamed(section);
    Neighbours neighbours;
    const auto library = neighbours.library();
    // One answer serves both loads, so the second brings a value equal to the first.
    s.answer(neighbours, {"same"});
    QSignalSpy values(library.get(), s.valueChanged);
    QSignalSpy states(library.get(), s.stateChanged);
    QSignalSpy known(library.get(), &MusicLibrary::knownSongsChanged);

    load(s, *library, false);
    load(s, *library, true);

    QCOMPARE(values.size(), valueNotifications);
    // The state changes on both loads even when the value does not, because the forced load passes
    // through loading again.
    QCOMPARE(states.size(), 4); // loading, loaded, loading, loaded
    // The known songs are put together from these three sections. Their signal follows the value
    // signal: two for home, one each for recommendations and all songs, and none for the other
    // four.
    const bool feedsKnownSongs = section == u"home" || section == u"recommendations" || section == u"all songs";
    QCOMPARE(known.size(), feedsKnownSongs ? valueNotifications : 0);
}

void TestMusicLibrary::failureTexts_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("message");

    using Kind = TransportError::Kind;
    // Wraps the kind in an exception_ptr, the form in which userFacingMessage() takes an error.
    const auto transport = [](Kind kind) { return std::make_exception_ptr(TransportError(kind)); };
    QTest::addRow("not connected") << transport(Kind::NotConnectedToInternet) << noConnection;
    QTest::addRow("connection lost") << transport(Kind::ConnectionLost) << noConnection;
    QTest::addRow("host name not found") << transport(Kind::CannotFindHost) << noConnection;
    QTest::addRow("timed out") << transport(Kind::TimedOut) << "The request timed out. Try again.";
    QTest::addRow("refused") << transport(Kind::CannotConnect) << "Could not connect to the server.";
    QTest::addRow("TLS") << transport(Kind::SecureConnectionFailed)
                         << "A secure connection to the server could not be made.";
    QTest::addRow("server") << std::make_exception_ptr(CatalogError::server(503)) << "The catalog request failed (503).";
    QTest::addRow("server, negative") << std::make_exception_ptr(CatalogError::server(-1)) << "The catalog request failed (-1).";
    QTest::addRow("unreadable") << std::make_exception_ptr(CatalogError::invalidResponse())
                                << "Tunora returned data the app could not read.";
    QTest::addRow("not configured") << std::make_exception_ptr(CatalogError::invalidConfiguration())
                                    << "The catalog is not configured.";
    QTest::addRow("not found") << std::make_exception_ptr(CatalogError::notFound()) << "This item is no longer available.";
    QTest::addRow("recommendations server") << std::make_exception_ptr(RecommendationsError::server(503))
                                            << "Recommendations are unavailable (503).";
    QTest::addRow("recommendations unauthorized") << std::make_exception_ptr(RecommendationsError::unauthorized())
                                                  << "Sign in to see your recommendations.";
    QTest::addRow("recommendations unreadable") << std::make_exception_ptr(RecommendationsError::invalidResponse())
                                                << "Tunora returned recommendations the app could not read.";
    QTest::addRow("recommendations not configured") << std::make_exception_ptr(RecommendationsError::invalidConfiguration())
                                                    << "Recommendations are not configured.";
    // An error of no special type shows its own what() text unchanged.
    QTest::addRow("another error") << std::make_exception_ptr(std::runtime_error("Session expired")) << "Session expired";
}

void TestMusicLibrary::failureTexts()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, message);
    // Checked directly first, then once more through a section below, where the same text has to
    // arrive in the failed state.
    QCOMPARE(MusicLibrary::userFacingMessage(error), message);
    QVERIFY(!MusicLibrary::isCancellation(error));
    QVERIFY(MusicLibrary::isCancellation(std::make_exception_ptr(Cancelled{})));

    // Through a section, as a page sees it.
    Neighbours neighbours;
    const auto library = neighbours.library();
    // The section is first made to fail with another text. The final check then shows that a new
    // failure replaces the message of the old one.
    neighbours.catalog->home.hold();
    QCoro::Task<> running = library->loadHome(false);
    neighbours.catalog->home.releaseWithError(std::runtime_error("placeholder"));
    QCoro::waitFor(running);
    // Thrown again to recover the concrete type for fail(). The runtime_error handler stands last,
    // so it cannot take an error that has a handler of its own.
    try {
        std::rethrow_exception(error);
    } catch (const TransportError &e) {
        neighbours.catalog->home.fail(e);
    } catch (const CatalogError &e) {
        neighbours.catalog->home.fail(e);
    } catch (const RecommendationsError &e) {
        neighbours.catalog->home.fail(e);
    } catch (const std::runtime_error &e) {
        neighbours.catalog->home.fail(e);
    }
    // Forced, because the section has already failed and an unforced load would leave it so.
    QCoro::waitFor(library->loadHome(true));
    QCOMPARE(library->state(), LoadState::failed(message));
}

void TestMusicLibrary::repositoriesGetTheirArguments()
{
    Neighbours neighbours;
    const auto library = neighbours.library();

    // No answers are prepared: the test looks only at the arguments the fakes have recorded.
    QCoro::waitFor(library->loadRecommendations(false));
    QCoro::waitFor(library->loadStations(false));
    QCoro::waitFor(library->loadEvents(false));
    QCoro::waitFor(library->loadNews(false));

    // Comparing with a list of one entry checks the requested count and also that there was just
    // one request.
    QCOMPARE(neighbours.recommendations->counts, QList<qint64>{12});
    QCOMPARE(neighbours.stations->stationArguments.size(), 1);
    const FakeStationsRepository::Arguments stations = neighbours.stations->stationArguments.first();
    QCOMPARE(stations.sort, StationSort::trending);
    QCOMPARE(stations.limit, 20);
    QCOMPARE(stations.offset, 0);
    // Absent, which is not the same as a search for an empty text.
    QCOMPARE(stations.search, std::optional<QString>());
    QCOMPARE(neighbours.events->limits, QList<qint64>{12});
    QCOMPARE(neighbours.news->limits, QList<qint64>{6});
}

void TestMusicLibrary::absentRepositoriesLeaveSectionsEmptyAndIdle_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("force");
    for (const Section &section : sections()) {
        // Home and all songs have no drop. The remaining five sections give ten rows, each
        // unforced and forced.
        if (!section.drop)
            continue;
        QTest::addRow("%s", section.name) << QString::fromLatin1(section.name) << false;
        QTest::addRow("%s, forced", section.name) << QString::fromLatin1(section.name) << true;
    }
}

void TestMusicLibrary::absentRepositoriesLeaveSectionsEmptyAndIdle()
{
    QFETCH(QString, section);
    QFETCH(bool, force);
    const Section s = sectionNamed(section);
    Neighbours neighbours;
    // Comes before library(), which copies the pointers into the store.
    s.drop(neighbours);
    const auto library = neighbours.library();
    if (section == u"recommendations") {
        // The home page may have set these itself.
        library->setRecommendedCatalog(itemsWithIds<RecommendedCatalog>({"r1"}));
        // Starts from a failed state with a value, so the idle and absent results below have to be
        // brought about by the load itself.
        library->setRecommendationState(LoadState::failed("earlier"));
    }

    // Loaded twice to show that the first load leaves the section in a state from which the second
    // changes nothing.
    load(s, *library, force);
    load(s, *library, force);

    QCOMPARE(s.state(*library), LoadState::idle());
    QCOMPARE(s.value(*library), s.emptyValue);
}

void TestMusicLibrary::recommendationWithoutSongsIsAbsent()
{
    Neighbours neighbours;
    const auto library = neighbours.library();
    // A catalogue with a song comes first, so the empty one has a value to take away.
    neighbours.recommendations->recommended.answer(itemsWithIds<RecommendedCatalog>({"r1"}));
    QCoro::waitFor(library->loadRecommendations(false));
    neighbours.recommendations->recommended.answer(itemsWithIds<RecommendedCatalog>({}));

    QCoro::waitFor(library->loadRecommendations(true));

    // An answer without songs clears the value but still counts as a success, so the state is
    // loaded and not failed.
    QCOMPARE(library->recommendedCatalog(), std::optional<RecommendedCatalog>());
    QCOMPARE(library->recommendationState(), LoadState::loaded());
}

void TestMusicLibrary::failedRecommendationIsCleared()
{
    Neighbours neighbours;
    const auto library = neighbours.library();
    neighbours.recommendations->recommended.answer(itemsWithIds<RecommendedCatalog>({"r1"}));
    QCoro::waitFor(library->loadRecommendations(false));
    // Set up after the first load, so the one signal expected below is that of the clearing.
    QSignalSpy catalogs(library.get(), &MusicLibrary::recommendedCatalogChanged);
    neighbours.recommendations->recommended.fail(RecommendationsError::server(502));

    QCoro::waitFor(library->loadRecommendations(true));

    QCOMPARE(library->recommendedCatalog(), std::optional<RecommendedCatalog>());
    // The failed state keeps the text of the error while the old value is gone. In the other
    // sections a failure leaves the value in place.
    QCOMPARE(library->recommendationState(), LoadState::failed("Recommendations are unavailable (502)."));
    QCOMPARE(catalogs.size(), 1);
}

void TestMusicLibrary::anotherUserSeesNothingOfThePrevious_data()
{
    // What the previous user's load still out does when it ends after the change.
    QTest::addColumn<QString>("lateEnding");
    QTest::addRow("answered") << "answer";
    QTest::addRow("failed") << "fail";
    QTest::addRow("cancelled") << "cancel";
}

void TestMusicLibrary::anotherUserSeesNothingOfThePrevious()
{
    QFETCH(QString, lateEnding);
    Neighbours neighbours;
    const auto library = neighbours.library();
    // Set before the first load, so that "a1" belongs to this user.
    library->setCurrentUser("user_a");
    neighbours.recommendations->recommended.answer(itemsWithIds<RecommendedCatalog>({"a1"}));
    QCoro::waitFor(library->loadRecommendations(false));
    neighbours.recommendations->recommended.hold();
    std::stop_source stop;
    // Only the old user's load gets a token. Stopping it cannot touch the new user's load, which
    // is started without one.
    QCoro::Task<> late = library->loadRecommendations(true, stop.get_token());
    QCOMPARE(library->recommendationState(), LoadState::loading());

    QSignalSpy catalogs(library.get(), &MusicLibrary::recommendedCatalogChanged);
    library->setCurrentUser("user_b");
    // At once, with no page asking.
    QCOMPARE(library->recommendedCatalog(), std::optional<RecommendedCatalog>());
    // Although the old load is still held, the section no longer shows loading, because that load
    // does not count for the new user.
    QCOMPARE(library->recommendationState(), LoadState::idle());
    QCOMPARE(catalogs.size(), 1);
    // The new user's own load starts while the old one is still out.
    QCoro::Task<> current = library->loadRecommendations(true);

    // Two calls are held at this point. A release ends the older one, which is the previous
    // user's; the cancel row ends it through its token instead.
    if (lateEnding == u"answer")
        neighbours.recommendations->recommended.release(itemsWithIds<RecommendedCatalog>({"a2"}));
    else if (lateEnding == u"fail")
        neighbours.recommendations->recommended.releaseWithError(RecommendationsError::server(502));
    else
        stop.request_stop();
    // Once the late load has ended, however it ended, the section has to look as the new user's
    // running load left it: no value and still loading. Had the late one written its outcome,
    // "a2", a failure or idle would show here.
    QCoro::waitFor(std::move(late));
    QCOMPARE(library->recommendedCatalog(), std::optional<RecommendedCatalog>());
    QCOMPARE(library->recommendationState(), LoadState::loading());

    // The new user's call is now the one still held, so this release goes to it.
    neighbours.recommendations->recommended.release(itemsWithIds<RecommendedCatalog>({"b1"}));
    QCoro::waitFor(std::move(current));
    QCOMPARE(ids(library->recommendedCatalog()), QStringList{"b1"});
    QCOMPARE(library->recommendationState(), LoadState::loaded());

    // Signing in as the same user again forgets nothing; an account deletion does.
    library->setCurrentUser("user_b");
    QCOMPARE(ids(library->recommendedCatalog()), QStringList{"b1"});
    // Clears the recommendation without a change to another user.
    library->forgetUser();
    QCOMPARE(library->recommendedCatalog(), std::optional<RecommendedCatalog>());
}

void TestMusicLibrary::failedSongListFallsBackToKnownSongs()
{
    Neighbours neighbours;
    const auto library = neighbours.library();
    // "t1" stands in both lists on purpose: the known songs are then "t1", "t2", "n1", with the
    // repeat left out.
    neighbours.catalog->home.answer(HomeCatalog{.trending = songs({"t1", "t2"}), .newReleases = songs({"n1", "t1"})});
    QCoro::waitFor(library->loadHome(false));
    neighbours.catalog->allSongs.fail(CatalogError::server(500));

    QCoro::waitFor(library->loadAllSongs(false));

    // The failure is still reported although the list below has been filled from the known songs.
    QCOMPARE(library->allSongsState(), LoadState::failed("The catalog request failed (500)."));
    QCOMPARE(idsOf(library->allCatalogSongs()), (QStringList{"t1", "t2", "n1"}));

    // A list already held is kept as it is.
    neighbours.catalog->allSongs.answer(songs({"a1"}));
    // Forced, as the section has failed. This gives it a real list, which the next failure then
    // has to leave alone.
    QCoro::waitFor(library->loadAllSongs(true));
    neighbours.catalog->allSongs.fail(CatalogError::server(500));
    QCoro::waitFor(library->loadAllSongs(true));
    QCOMPARE(idsOf(library->allCatalogSongs()), QStringList{"a1"});
}

void TestMusicLibrary::knownSongsAreEverySongOnce()
{
    Neighbours neighbours;
    const auto library = neighbours.library();
    QVERIFY(library->knownSongs().isEmpty());

    // Marked by its play count, so it can be told from the song with the same id in the full list.
    Song trendingCopy = song("both");
    trendingCopy.playCount = 1;
    // "t1" is repeated within home, and "n1" comes again with the recommendations. The artist "t9"
    // has to stay out of the songs.
    neighbours.catalog->home.answer(HomeCatalog{.trending = {song("t1"), trendingCopy},
                                                .newReleases = songs({"n1", "t1"}),
                                                .featuredArtists = {Artist{.id = "t9", .name = "A", .slug = "a"}}});
    neighbours.recommendations->recommended.answer(itemsWithIds<RecommendedCatalog>({"r1", "n1"}));
    neighbours.catalog->allSongs.answer(songs({"a1", "both", "r1"}));
    QCoro::waitFor(library->loadAllSongs(false));
    // With only the full list loaded, the known songs are that list in its own order.
    QCOMPARE(idsOf(library->knownSongs()), (QStringList{"a1", "both", "r1"}));
    QCoro::waitFor(library->loadHome(false));
    QCoro::waitFor(library->loadRecommendations(false));

    // Trending gives "t1" and "both", new releases add "n1", recommendations add "r1" and the full
    // list adds "a1"; repeats are skipped. The order follows the sections and not the loads, since
    // the full list was loaded first.
    QCOMPARE(idsOf(library->knownSongs()), (QStringList{"t1", "both", "n1", "r1", "a1"}));
    // The first of an id wins: the trending copy, not the one of the full list.
    QCOMPARE(library->knownSongs()[1].playCount, 1);
}

void TestMusicLibrary::passThroughs()
{
    Neighbours neighbours;
    const auto library = neighbours.library();
    neighbours.stations->detail.answer(StationDetail{Station{"st1", "Station", "hits"}, {StationSong{"s1", "Song", "song"}}});
    neighbours.stations->like.answer(StationLike{true, 42});
    neighbours.events->event.fail(CatalogError::notFound());

    // The results of run() carry a value and an error, so a call that throws can be checked like
    // one that returns.
    const auto detail = run([&] { return library->stationDetail("hits"); });
    const auto like = run([&] { return library->toggleStationLike("hits"); });
    const auto event = run([&] { return library->eventDetail("gone"); });

    QCOMPARE(detail.value->station.slug, u"hits"_qs);
    QCOMPARE(detail.value->songs.size(), 1);
    QCOMPARE(like.value, std::optional(StationLike{true, 42}));
    QCOMPARE(errorName(event.error), u"notFound"_qs);
    // The detail and the like were both asked with this slug, and the fake notes the two in one
    // list.
    QCOMPARE(neighbours.stations->slugs, (QStringList{"hits", "hits"}));
    QCOMPARE(neighbours.events->lookups, QStringList{"gone"});
    // Looking up a single station does not touch the state of the stations section.
    QCOMPARE(library->stationsState(), LoadState::idle());

    Neighbours without;
    // Dropped before library() is called, so the bare store is built without these two.
    without.stations.reset();
    without.events.reset();
    const auto bare = without.library();
    const auto noStation = run([&] { return bare->stationDetail("hits"); });
    const auto noLike = run([&] { return bare->toggleStationLike("hits"); });
    const auto noEvent = run([&] { return bare->eventDetail("e"); });
    // Without a repository these calls end with an error, whereas the load of a section just stays
    // idle.
    for (const std::exception_ptr &error : {noStation.error, noLike.error, noEvent.error}) {
        QCOMPARE(errorName(error), u"invalidConfiguration"_qs);
        QCOMPARE(MusicLibrary::userFacingMessage(error), u"The catalog is not configured."_qs);
    }
}

// A load whose store went first ends without touching it.
void TestMusicLibrary::storeGoneBeforeItsLoadEnds()
{
    Neighbours neighbours;
    // Not const, unlike in the other tests, because the store is destroyed halfway through.
    auto library = neighbours.library();
    neighbours.catalog->home.hold();
    QCoro::Task<> running = library->loadHome(false);
    // Still waiting for the catalogue when the store goes.
    QVERIFY(!running.isReady());
    library.reset();

    // Resumes the load after its store has been destroyed. The fake is still there, since the
    // neighbours own it too.
    neighbours.catalog->home.release(HomeCatalog{.trending = songs({"t1"})});
    // Polls with a time limit, so a task that never ends fails the test and does not block it.
    QTRY_VERIFY(running.isReady());
}

void TestMusicLibrary::throughTheRealRepository()
{
    // Comes before the server and the client, and stays in force until the end of the slot because
    // it is destroyed after both.
    const ScopedEnvironmentVariable trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
    FixtureServer server(FixtureServer::Transport::Tls);
    // Tells the requests apart by their order parameter. The one for all songs asks for this order
    // and gets a 500, while the song requests of the home catalogue get two rows.
    server.handle("GET", "/rest/v1/songs", [](const RecordedRequest &request) {
        if (decodeQuery(request.query).contains({u"order"_qs, u"play_count.desc.nullslast"_qs}))
            return FixtureResponse::withStatus(500);
        return FixtureResponse::ok(R"([{"id":"s1","slug":"s1","title":"One"},{"id":"s2","slug":"s2","title":"Two"}])");
    });
    server.respond("GET", "/rest/v1/artists", FixtureResponse::ok(R"([{"id":"a1","name":"A","slug":"a"}])"));
    const auto client = std::make_shared<RecordingHTTPClient>();
    const auto repository = std::make_shared<SupabaseCatalogRepository>(
        AppConfiguration{.supabaseURL = server.baseUrl(), .supabaseKey = "pk-test"}, client);
    // The four other repositories are absent; the two sections loaded here need only the
    // catalogue.
    MusicLibrary library(repository, nullptr, nullptr, nullptr, nullptr);

    QCoro::waitFor(library.loadHome(false));
    QCoro::waitFor(library.loadAllSongs(false));

    QCOMPARE(library.state(), LoadState::loaded());
    QVERIFY(library.homeCatalog());
    QCOMPARE(idsOf(library.homeCatalog()->trending), (QStringList{"s1", "s2"}));
    QCOMPARE(library.homeCatalog()->featuredArtists.size(), 1);
    QCOMPARE(library.allSongsState(), LoadState::failed("The catalog request failed (500)."));
    // The request for all songs failed, so the list was filled with the known songs of the home
    // catalogue.
    QCOMPARE(idsOf(library.allCatalogSongs()), (QStringList{"s1", "s2"}));
    // The requests of the home load and the all songs load together.
    QCOMPARE(server.requests().size(), 4);

    // A request that never answers times out as one, and a stopped one is no failure.
    server.respond("GET", "/rest/v1/songs", FixtureResponse::stall());
    // Shortened so that the stalled request runs into its timeout within about a second.
    client->shortenedTimeout = 1000ms;
    QCoro::waitFor(library.loadAllSongs(true));
    QCOMPARE(library.allSongsState(), LoadState::failed("The request timed out. Try again."));
    // Put back before the stop is tried, so that the short timeout cannot end the load first and
    // make it a failure.
    client->shortenedTimeout.reset();
    std::stop_source stop;
    // Stops only when the server has received the request, so it is certainly on its way and not
    // still waiting to be sent.
    connect(&server, &FixtureServer::requestReceived, this, [&] { stop.request_stop(); });
    QElapsedTimer elapsed;
    elapsed.start();
    QCoro::waitFor(library.loadAllSongs(true, stop.get_token()));
    QVERIFY2(elapsed.elapsed() < 3000, "the stop did not end the request");
    // The section had failed before this load. A stopped load still ends as loaded here, because
    // the section holds a list, the one taken over from the known songs.
    QCOMPARE(library.allSongsState(), LoadState::loaded());
    QCOMPARE(idsOf(library.allCatalogSongs()), (QStringList{"s1", "s2"}));
}

QTEST_GUILESS_MAIN(TestMusicLibrary)
#include "tst_musiclibrary.moc"
