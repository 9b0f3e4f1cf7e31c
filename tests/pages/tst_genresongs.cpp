/*
 * Drives GenreSongsViewModel through a MusicLibrary and SupabaseCatalogRepository against a
 * fixture server, and checks rows, loading state and error text. A test first queues replies on
 * m_server, then builds a model and puts it on screen, which starts the search. It then waits for
 * isLoading() to fall before reading any result, because answers arrive through the event loop.
 * Most tests share m_library, rebuilt around every test run, while the unreachable-worker test
 * builds its own from a different configuration.
 */
#include "../catalog/CatalogTestSupport.h"
#include "../catalog/RepositoryTestCase.h"
#include "ClosedPort.h"
#include "FixtureServer.h"
#include "GenreSongsViewModel.h"
#include "MusicLibrary.h"
#include "SupabaseCatalogRepository.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

// Lets a FixtureResponse travel through QVariant, as addColumn and QFETCH need; the macro has to
// stand outside the namespaces.
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

namespace {

// Joins raw bytes without JSON escaping, so arguments must hold no quotes or backslashes. For
// example, id "g2" gives slug "g2-slug" and title "Title g2".
QByteArray workerSong(const QByteArray &id, const QByteArray &primary, const QByteArray &secondary = {})
{
    QByteArray song = "{\"id\":\"" + id + "\",\"slug\":\"" + id + "-slug\",\"title\":\"Title " + id
                      + "\",\"primaryGenre\":\"" + primary + "\"";
    // With no secondary genre the key is left out altogether, rather than sent as an empty string.
    if (!secondary.isEmpty())
        song += ",\"secondaryGenre\":\"" + secondary + "\"";
    return song + ",\"artist\":{\"id\":\"a1\",\"name\":\"Meddy\",\"slug\":\"meddy\"}}";
}

// Only "songs" is ever filled, so no row can stem from the other two lists. An empty argument
// gives "songs":[], a valid answer without matches.
FixtureResponse answer(const QList<QByteArray> &songs)
{
    return FixtureResponse::ok("{\"topResults\":[],\"songs\":[" + songs.join(',') + "],\"artists\":[]}");
}

// Keeps order and repeats, so comparing the result also checks sorting and duplicates.
QStringList idsOf(const QList<Song> &songs)
{
    QStringList ids;
    for (const Song &song : songs)
        ids.append(song.id);
    return ids;
}

} // namespace

// The genre list over the real repository and a loopback search worker: which songs of the
// answer it keeps, its loading, failed and empty states, and which load may write them.
class GenreSongsTest : public RepositoryTestCase {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void keepsTheSongsOfTheGenre_data();
    void keepsTheSongsOfTheGenre();
    void failedSearchesShowTheirText_data();
    void failedSearchesShowTheirText();
    void unreachableWorkersShowTheirText_data();
    void unreachableWorkersShowTheirText();
    void anErrorHidesEarlierRowsUntilALoadSucceeds();
    void aSupersededLoadWritesNothing();
    void leavingCancelsSilentlyAndReturningLoadsAgain();

private:
    std::unique_ptr<GenreSongsViewModel> makeModel(const QString &genre);
    // Models get this as a raw pointer, so it must outlive them. They are locals of the test
    // functions, which end before cleanup() resets it.
    std::unique_ptr<MusicLibrary> m_library;
};

void GenreSongsTest::init()
{
    // The base goes first because the library is built from its dataApi() and m_client.
    RepositoryTestCase::init();
    m_library = std::make_unique<MusicLibrary>(std::make_shared<SupabaseCatalogRepository>(dataApi(true), m_client),
                                               nullptr, nullptr, nullptr, nullptr);
}

void GenreSongsTest::cleanup()
{
    // Undoes init() in reverse: the library goes before the fixture it was built on.
    m_library.reset();
    RepositoryTestCase::cleanup();
}

// Returns a model that is ready but still off screen, so a test can attach spies or hold answers
// before the first request. The fixed locale keeps the machine's own settings out of the results.
std::unique_ptr<GenreSongsViewModel> GenreSongsTest::makeModel(const QString &genre)
{
    auto model = std::make_unique<GenreSongsViewModel>();
    model->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    model->setGenre(genre);
    model->setLibrary(m_library.get());
    return model;
}

void GenreSongsTest::keepsTheSongsOfTheGenre_data()
{
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QList<QByteArray>>("answer");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("kept");

    // g1 matches by its primary genre and g2 by its secondary one, x1 by neither; the second g1
    // stays, giving g1, g2, g1.
    QTest::newRow("any case, either genre, repeats kept, in order")
        << "gakondo"
        << QList<QByteArray>{workerSong("g1", "Gakondo"), workerSong("x1", "Pop"), workerSong("g2", "Pop", "GAKONDO"),
                             workerSong("g1", "Gakondo")}
        << "gakondo" << QStringList{"g1", "g2", "g1"};
    // Both songs carry the very name asked for, one in each field, and both are dropped; the
    // search is still sent.
    QTest::newRow("Other is never a genre")
        << "Other" << QList<QByteArray>{workerSong("o1", "Other"), workerSong("o2", "Pop", "Other")} << "Other"
        << QStringList{};
    // z1 differs by its accent and is dropped; z2 differs only by case, so case is ignored for É
    // as well.
    QTest::newRow("accents count")
        << "Zouké" << QList<QByteArray>{workerSong("z1", "Zouke"), workerSong("z2", "ZOUKÉ")} << "Zouké"
        << QStringList{"z2"};
    QTest::newRow("a padded name matches no genre, though the search is trimmed")
        << " Gospel\n" << QList<QByteArray>{workerSong("p1", "Gospel")} << "Gospel" << QStringList{};
    QTest::newRow("a part of the name is no match")
        << "Afro" << QList<QByteArray>{workerSong("a1", "Afrobeat")} << "Afro" << QStringList{};
    QTest::newRow("an empty answer") << "Gospel" << QList<QByteArray>{} << "Gospel" << QStringList{};
}

void GenreSongsTest::keepsTheSongsOfTheGenre()
{
    QFETCH(QString, genre);
    QFETCH(QList<QByteArray>, answer);
    QFETCH(QString, query);
    QFETCH(QStringList, kept);
    // The leading :: is needed because QFETCH has just declared a local named answer, which hides
    // the function.
    m_server->respond("GET", workerSearchPath, ::answer(answer));
    auto model = makeModel(genre);
    // A fresh page shows the loading row before anything has started.
    QVERIFY(model->isLoading());

    model->setIsOnScreen(true);
    QVERIFY(model->isLoading());
    QTRY_VERIFY(!model->isLoading());
    QVERIFY(!model->hasError());
    QCOMPARE(idsOf(model->songs()->songs()), kept);
    QCOMPARE(lastWorkerQuery(), query);
    // The name is stored as given: " Gospel\n" keeps its padding here although the query sent was
    // "Gospel".
    QCOMPARE(model->genre(), genre);
}

void GenreSongsTest::failedSearchesShowTheirText_data()
{
    QTest::addColumn<FixtureResponse>("response");
    QTest::addColumn<QString>("message");

    QTest::newRow("not found") << FixtureResponse::withStatus(404) << "The catalog request failed (404).";
    QTest::newRow("server error") << FixtureResponse::withStatus(500) << "The catalog request failed (500).";
    QTest::newRow("unreadable body") << FixtureResponse::ok("<html>down</html>", "text/html")
                                     << "Tunora returned data the app could not read.";
    QTest::newRow("no answer in time") << FixtureResponse::stall() << MusicLibrary::timedOutMessage;
}

void GenreSongsTest::failedSearchesShowTheirText()
{
    QFETCH(FixtureResponse, response);
    QFETCH(QString, message);
    m_server->respond("GET", workerSearchPath, response);
    // Only a silent server needs the short limit; an answer slowed by a busy machine must not meet it.
    if (response.stalls())
        m_client->shortenedTimeout = 500ms;
    auto model = makeModel(QStringLiteral("Gospel"));
    model->setIsOnScreen(true);
    // The limit only bounds a hang; the wait ends as soon as loading does.
    QTRY_VERIFY_WITH_TIMEOUT(!model->isLoading(), 20000);
    QVERIFY(model->hasError());
    QCOMPARE(model->errorMessage(), message);
    QCOMPARE(model->songs()->count(), 0);
}

void GenreSongsTest::unreachableWorkersShowTheirText_data()
{
    QTest::addColumn<QString>("worker");
    QTest::addColumn<QString>("message");

    QTest::newRow("nothing listens") << QStringLiteral("https://127.0.0.1:%1").arg(closedPort())
                                     << "Could not connect to the server.";
    // A name that never resolves, as on a machine without network.
    QTest::newRow("no network") << "https://no-such-host.invalid" << MusicLibrary::noConnectionMessage;
}

void GenreSongsTest::unreachableWorkersShowTheirText()
{
    QFETCH(QString, worker);
    QFETCH(QString, message);
    AppConfiguration configuration{.supabaseURL = m_server->baseUrl(), .supabaseKey = "pk-test"};
    configuration.searchAPIURL = QUrl(worker);
    // Only the search address points elsewhere, while supabaseURL still names the fixture server.
    // Zero requests there at the end show that a failed search does not fall back on it.
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(configuration, m_client), nullptr, nullptr,
                         nullptr, nullptr);
    // Declared after the library, so it is destroyed first and never outlives the pointer it was
    // given.
    GenreSongsViewModel model;
    model.setGenre(QStringLiteral("Gospel"));
    model.setLibrary(&library);
    model.setIsOnScreen(true);
    QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 20000);
    QCOMPARE(model.errorMessage(), message);
    QCOMPARE(m_server->requests().size(), 0);
}

void GenreSongsTest::anErrorHidesEarlierRowsUntilALoadSucceeds()
{
    // Replies are used up in order, one per load: a row, a failure, then two rows.
    m_server->respondInOrder("GET", workerSearchPath,
                             {answer({workerSong("g1", "Gospel")}), FixtureResponse::withStatus(500),
                              answer({workerSong("g1", "Gospel"), workerSong("g2", "gospel")})});
    auto model = makeModel(QStringLiteral("Gospel"));
    model->setIsOnScreen(true);
    QTRY_VERIFY(!model->isLoading());
    QCOMPARE(idsOf(model->songs()->songs()), QStringList{"g1"});

    // Back from the song page: the loading row, then the failure over the rows kept below it.
    model->setIsOnScreen(false);
    model->setIsOnScreen(true);
    QVERIFY(model->isLoading());
    QVERIFY(!model->hasError());
    QTRY_VERIFY(!model->isLoading());
    QCOMPARE(model->errorMessage(), QStringLiteral("The catalog request failed (500)."));
    // The failure leaves the list model untouched; g1 is still in it while the error is set.
    QCOMPARE(idsOf(model->songs()->songs()), QStringList{"g1"});

    // Try Again clears the failure and shows the new list.
    model->load();
    // Checked before the event loop runs again, so load() itself must clear the error, not the
    // answer that follows.
    QVERIFY(!model->hasError());
    QTRY_VERIFY(!model->isLoading());
    QVERIFY(!model->hasError());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(idsOf(model->songs()->songs()), (QStringList{"g1", "g2"}));
    QCOMPARE(m_server->requestsTo("GET", workerSearchPath).size(), 3);
}

void GenreSongsTest::aSupersededLoadWritesNothing()
{
    // The first answer comes late and fails; the retry started after it answers at once.
    m_server->respondInOrder("GET", workerSearchPath,
                             {FixtureResponse::withStatus(500), answer({workerSong("g1", "Gospel")})});
    auto model = makeModel(QStringLiteral("Gospel"));
    // Counts changes of the text, so an error that appeared and was cleared again would still be
    // caught.
    QSignalSpy errors(model.get(), &GenreSongsViewModel::errorMessageChanged);
    m_server->holdAnswers();
    model->setIsOnScreen(true);
    // Waiting for the first request before starting the second load ties the 500 to the first and
    // the song to the second. With answers held, both are in flight together.
    QTRY_COMPARE(m_server->requestsTo("GET", workerSearchPath).size(), 1);
    model->load();
    QTRY_COMPARE(m_server->requestsTo("GET", workerSearchPath).size(), 2);
    m_server->releaseAnswers();
    QTRY_VERIFY(!model->isLoading());
    QCOMPARE(idsOf(model->songs()->songs()), QStringList{"g1"});

    // Both transfers have ended and been handled: nothing the first said has reached the page.
    QTRY_VERIFY(m_client->settled());
    // Delivers whatever is still queued, so a late write would show in the checks below.
    QCoreApplication::processEvents();
    QVERIFY(!model->hasError());
    QVERIFY(!model->isLoading());
    QCOMPARE(errors.size(), 0);
    QCOMPARE(idsOf(model->songs()->songs()), QStringList{"g1"});
}

void GenreSongsTest::leavingCancelsSilentlyAndReturningLoadsAgain()
{
    m_server->respondInOrder("GET", workerSearchPath, {FixtureResponse::stall(), answer({workerSong("g1", "Gospel")})});
    auto model = makeModel(QStringLiteral("Gospel"));
    QSignalSpy errors(model.get(), &GenreSongsViewModel::errorMessageChanged);
    model->setIsOnScreen(true);
    // The request must have reached the server before the page is left, or there would be no
    // transfer to cut.
    QTRY_COMPARE(m_server->requestsTo("GET", workerSearchPath).size(), 1);
    model->setIsOnScreen(false);
    // The stopped read may finish unseen for a grace; then its transfer is cut.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), 0,
                              int(std::chrono::milliseconds(URLSessionHTTPClient::stoppedReadGrace).count()) * 6);
    // Leaving is not a failure: the error text has not changed even once.
    QCOMPARE(errors.size(), 0);

    // Takes the second queued reply, since the stalled one was spent on the cancelled load.
    model->setIsOnScreen(true);
    QTRY_VERIFY(!model->isLoading());
    QCOMPARE(errors.size(), 0);
    QCOMPARE(idsOf(model->songs()->songs()), QStringList{"g1"});
}

// Supplies main() with an application object and event loop, on which the waits above depend. The
// moc file is included because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(GenreSongsTest)
#include "tst_genresongs.moc"
