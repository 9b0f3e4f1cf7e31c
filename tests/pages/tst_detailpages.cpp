/*
 * Runs the song and artist page models against scripted HTTPS answers and checks the state, texts
 * and rows they show. Every test function and data row gets a new server, client, library and
 * download manager from init(). A test scripts the answers, makes a page and puts it on screen,
 * which starts the load; leaving the screen stops it. Results of a request come through the event
 * loop and are awaited with the QTRY macros, while a direct comparison after a call demands that
 * the change happened inside it. The download rig supplies the network switch and offline files.
 */
#include "../catalog/CatalogRows.h"
#include "../catalog/CatalogTestSupport.h"
#include "ArtistDetailViewModel.h"
#include "DownloadRig.h"
#include "FixtureServer.h"
#include "LibraryController.h"
#include "MusicLibrary.h"
#include "ScopedEnvironmentVariable.h"
#include "SongDetailViewModel.h"
#include "StrictJsonWriter.h"
#include "SupabaseCatalogRepository.h"
#include "TestCertificateAuthority.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

using PageState = SongDetailViewModel::PageState;
using Content = ArtistDetailViewModel::Content;

// Lets a scripted answer be a column of a data table and come back through QFETCH.
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

namespace {

// Extra members for a song row. The artist has the same id and slug as the one in artistAnswer, so
// the song and the artist read agree on who it is.
const QByteArray artistMembers = "\"artist\":{\"id\":\"a1\",\"name\":\"Meddy\",\"slug\":\"meddy\"},\"audio_url\":\"https://cdn.test/s.mp3\"";

// The data API answers a read with an array, so even a single song comes in brackets; an empty
// array is what an unknown slug gets.
QByteArray songAnswer(const QByteArray &id)
{
    return '[' + songRow(id, artistMembers) + ']';
}

// The plain text alone has to count as lyrics, since content is null here and the "loaded" row
// still expects hasLyrics().
const QByteArray lyricsAnswer = R"([{"plain_text":"One line","content":null}])";
const QByteArray artistAnswer =
    "[{\"id\":\"a1\",\"name\":\"Meddy\",\"slug\":\"meddy\",\"social_links\":[{\"label\":\"x\",\"url\":\"https://x.test/m\"}]}]";

// Matches any part of the query, so "slug=eq." finds a read by whatever slug, while
// "slug=eq.slug-old" finds the read of one song only.
bool asks(const RecordedRequest &request, const QByteArray &part)
{
    return request.query.contains(part);
}

} // namespace

// The song and artist page models over the real repository and a loopback data API: what each
// answer shows, and which load may write.
class DetailPagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void songPageAnswers_data();
    void songPageAnswers();
    void artistPageAnswers_data();
    void artistPageAnswers();
    void aSilentServerKeepsTheSpinnerUntilItsTimeout();
    void moreByLeavesOutTheSongAndHidesOnFailure();
    void leavingAbortsTheLoadAndShowsNoError();
    void aSupersededLoadWritesNothing();
    void networkFlipsSwapViewsAndStartNoLoad();
    void theOfflineCopyReplacesAnEarlierError();
    void aFailingNetworkFallsBackToTheDownload_data();
    void aFailingNetworkFallsBackToTheDownload();
    void theArtistsSongsFailAfterTheArtist();

private:
    void scriptSong(const FixtureResponse &song, const FixtureResponse &lyrics = FixtureResponse::ok(lyricsAnswer));
    void scriptArtist(const FixtureResponse &artist, const FixtureResponse &songs);
    std::unique_ptr<SongDetailViewModel> songPage(const QString &slug);
    std::unique_ptr<ArtistDetailViewModel> artistPage(const QString &slug);

    // Set once for the whole run, before the first client exists, and kept as long as the test
    // object, because the server of each test is reached over TLS.
    std::optional<ScopedEnvironmentVariable> m_trust;
    std::unique_ptr<FixtureServer> m_server;
    // Shared with the repository inside m_library. The tests keep their own reference to read the
    // recorded requests and to ask whether all transfers have settled.
    std::shared_ptr<RecordingHTTPClient> m_client;
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<DownloadRig> m_rig;
    std::unique_ptr<DownloadManager> m_downloads;
    // Not renewed by init(), so it is the one model dependency that carries over from test to
    // test.
    LibraryController m_preferences{nullptr};
};

void DetailPagesTest::initTestCase()
{
    m_trust.emplace(TestCertificateAuthority::trusted().trustThroughEnvironment());
}

void DetailPagesTest::init()
{
    // The server comes first because its address goes into the configuration below, and the
    // repository needs both that and the client.
    m_server = std::make_unique<FixtureServer>(FixtureServer::Transport::Tls);
    m_client = std::make_shared<RecordingHTTPClient>();
    const AppConfiguration configuration{.supabaseURL = m_server->baseUrl(), .supabaseKey = "pk-test"};
    m_library = std::make_unique<MusicLibrary>(std::make_shared<SupabaseCatalogRepository>(configuration, m_client),
                                               nullptr, nullptr, nullptr, nullptr);
    m_rig = std::make_unique<DownloadRig>();
    m_downloads = m_rig->makeManager();
}

void DetailPagesTest::cleanup()
{
    // Taken down in the reverse order of init(), so nothing goes while something made from it is
    // still there. The page models are locals of the test functions and are already gone, which
    // matters because they were handed plain pointers to the library and the manager.
    m_downloads.reset();
    m_rig.reset();
    m_library.reset();
    m_client.reset();
    m_server.reset();
}

// Scripts all four tables a song page may read. Calling it again during a test changes what the
// next load gets, which is how a retry is made to succeed.
void DetailPagesTest::scriptSong(const FixtureResponse &song, const FixtureResponse &lyrics)
{
    // The answer is captured by copy, since the handler runs long after the reference passed in
    // may have ended.
    m_server->handle("GET", "/rest/v1/songs", [=](const RecordedRequest &request) {
        // The song by its slug; any other song read is the "More by" strip's, which has none.
        return asks(request, "slug=eq.") ? song : FixtureResponse::ok("[]");
    });
    m_server->respond("GET", "/rest/v1/lyrics", lyrics);
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(artistAnswer));
    m_server->respond("GET", "/rest/v1/track_artists", FixtureResponse::ok("[]"));
}

// Answers the same artists and songs paths as scriptSong(), but without looking at the query:
// every songs read gets the same list.
void DetailPagesTest::scriptArtist(const FixtureResponse &artist, const FixtureResponse &songs)
{
    m_server->respond("GET", "/rest/v1/artists", artist);
    m_server->respond("GET", "/rest/v1/songs", songs);
    m_server->respond("GET", "/rest/v1/track_artists", FixtureResponse::ok("[]"));
}

// Returns a page that is still off screen and has asked for nothing, so a test can hold answers or
// flip the network before the load starts. The slug is set last, when all that a load needs is in
// place. The fixture keeps ownership of what it hands over.
std::unique_ptr<SongDetailViewModel> DetailPagesTest::songPage(const QString &slug)
{
    auto model = std::make_unique<SongDetailViewModel>();
    model->setLibrary(m_library.get());
    model->setDownloads(m_downloads.get());
    model->setPreferences(&m_preferences);
    model->setSlug(slug);
    return model;
}

// The counterpart of songPage() for an artist, likewise off screen when returned.
std::unique_ptr<ArtistDetailViewModel> DetailPagesTest::artistPage(const QString &slug)
{
    auto model = std::make_unique<ArtistDetailViewModel>();
    model->setLibrary(m_library.get());
    model->setDownloads(m_downloads.get());
    model->setPreferences(&m_preferences);
    model->setSlug(slug);
    return model;
}

// A row with an error text expects the Failure page and one without it expects Loaded;
// songPageAnswers() derives the state from the text.
void DetailPagesTest::songPageAnswers_data()
{
    QTest::addColumn<FixtureResponse>("song");
    QTest::addColumn<FixtureResponse>("lyrics");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("hasLyrics");

    const FixtureResponse lyrics = FixtureResponse::ok(lyricsAnswer);
    QTest::addRow("loaded") << FixtureResponse::ok(songAnswer("s1")) << lyrics << "" << true;
    QTest::addRow("no lyrics row") << FixtureResponse::ok(songAnswer("s1")) << FixtureResponse::ok("[]") << "" << false;
    QTest::addRow("unknown slug") << FixtureResponse::ok("[]") << lyrics << "This item is no longer available." << false;
    // The message in the body is not shown to the user; only the status number reaches the text.
    QTest::addRow("401") << FixtureResponse::withStatus(401, R"({"message":"bad key"})") << lyrics
                         << "The catalog request failed (401)." << false;
    QTest::addRow("500") << FixtureResponse::withStatus(500) << lyrics << "The catalog request failed (500)." << false;
    QTest::addRow("malformed JSON") << FixtureResponse::ok("[{\"id\":") << lyrics
                                    << "Tunora returned data the app could not read." << false;
    // Valid JSON, but a bare object where an array of rows is expected. It gets the same text as
    // JSON that breaks off.
    QTest::addRow("wrong shape") << FixtureResponse::ok(R"({"id":"s1"})") << lyrics
                                 << "Tunora returned data the app could not read." << false;
    // A failed lyrics read fails the whole page although the song itself was read. That differs
    // from the "no lyrics row" case, where an empty list is a sound answer and the page loads
    // without lyrics.
    QTest::addRow("the lyrics request fails") << FixtureResponse::ok(songAnswer("s1"))
                                              << FixtureResponse::withStatus(503)
                                              << "The catalog request failed (503)." << false;
}

void DetailPagesTest::songPageAnswers()
{
    QFETCH(FixtureResponse, song);
    QFETCH(FixtureResponse, lyrics);
    QFETCH(QString, error);
    QFETCH(bool, hasLyrics);
    scriptSong(song, lyrics);
    auto model = songPage("slug-s1");
    // The page shows as loading before it has asked for anything, so no empty or failed page
    // flashes up first.
    QCOMPARE(model->pageState(), PageState::Loading);

    model->setIsOnScreen(true);

    QTRY_VERIFY(!model->isLoading());
    QCOMPARE(model->errorMessage(), error);
    QCOMPARE(model->pageState(), error.isEmpty() ? PageState::Loaded : PageState::Failure);
    QCOMPARE(model->hasLyrics(), hasLyrics);
    if (error.isEmpty()) {
        QCOMPARE(model->title(), QStringLiteral("Title s1"));
        QCOMPARE(model->artistSlug(), QStringLiteral("meddy"));
    }

    // "Try Again" asks again, and an answer that is now sound shows the song.
    scriptSong(FixtureResponse::ok(songAnswer("s1")));
    // The count proves that the retry really asked: in the rows that were loaded already, the
    // state alone would look the same without a request. It is compared as greater, not as one
    // more, because the "More by" strip reads the same path.
    const qsizetype before = m_server->requestsTo("GET", "/rest/v1/songs").size();
    model->retryLoad();
    // Loading must be on as soon as retryLoad() returns. Otherwise the wait below would pass at
    // once on the outcome of the first load.
    QVERIFY(model->isLoading());
    QTRY_VERIFY(!model->isLoading());
    QCOMPARE(model->pageState(), PageState::Loaded);
    QVERIFY(m_server->requestsTo("GET", "/rest/v1/songs").size() > before);
}

// As for the song page, the error text decides the expected state; each row that fails also
// expects an empty song list.
void DetailPagesTest::artistPageAnswers_data()
{
    QTest::addColumn<FixtureResponse>("artist");
    QTest::addColumn<FixtureResponse>("songs");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("songCount");

    const FixtureResponse songs = FixtureResponse::ok(list({songRow("s1"), songRow("s2")}));
    QTest::addRow("loaded") << FixtureResponse::ok(artistAnswer) << songs << "" << 2;
    QTest::addRow("no songs") << FixtureResponse::ok(artistAnswer) << FixtureResponse::ok("[]") << "" << 0;
    QTest::addRow("unknown slug") << FixtureResponse::ok("[]") << songs << "This item is no longer available." << 0;
    QTest::addRow("401") << FixtureResponse::withStatus(401) << songs << "The catalog request failed (401)." << 0;
    QTest::addRow("500") << FixtureResponse::withStatus(500) << songs << "The catalog request failed (500)." << 0;
    QTest::addRow("malformed JSON") << FixtureResponse::ok("[{") << songs
                                    << "Tunora returned data the app could not read." << 0;
    // The array is right, but its row has a number for the name and lacks the other members.
    QTest::addRow("wrong shape") << FixtureResponse::ok(R"([{"name":3}])") << songs
                                 << "Tunora returned data the app could not read." << 0;
    QTest::addRow("the songs request fails") << FixtureResponse::ok(artistAnswer) << FixtureResponse::withStatus(500)
                                             << "The catalog request failed (500)." << 0;
}

void DetailPagesTest::artistPageAnswers()
{
    QFETCH(FixtureResponse, artist);
    QFETCH(FixtureResponse, songs);
    QFETCH(QString, error);
    QFETCH(int, songCount);
    scriptArtist(artist, songs);
    auto model = artistPage("meddy");
    QCOMPARE(model->content(), Content::Loading);

    model->setIsOnScreen(true);

    QTRY_VERIFY(!model->isLoading());
    QCOMPARE(model->errorMessage(), error);
    QCOMPARE(model->content(), error.isEmpty() ? Content::Loaded : Content::Failure);
    QCOMPARE(model->songs()->count(), songCount);
    if (error.isEmpty()) {
        QCOMPARE(model->songsCountValue(), QString::number(songCount));
        // Both successful rows, with 0 and 2 songs, take the plural; the singular is checked in
        // theArtistsSongsFailAfterTheArtist().
        QCOMPARE(model->songsCountLabel(), QStringLiteral("Songs"));
    }
}

void DetailPagesTest::aSilentServerKeepsTheSpinnerUntilItsTimeout()
{
    scriptSong(FixtureResponse::stall());
    // Cuts the real wait to 300 ms while the recorded request keeps the timeout the catalogue
    // asked for, so the 20 seconds can be checked below without being sat through.
    m_client->shortenedTimeout = 300ms;
    auto model = songPage("slug-s1");
    model->setIsOnScreen(true);
    // The request may wait as long as the catalogue allows, with the spinner up.
    QCOMPARE(model->pageState(), PageState::Loading);
    QTRY_COMPARE(m_client->requests.size(), 1);
    QCOMPARE(m_client->requests.first().timeout, std::chrono::milliseconds(20s));

    QTRY_VERIFY(!model->isLoading());
    QCOMPARE(model->errorMessage(), QStringLiteral("The request timed out."));
    QCOMPARE(model->pageState(), PageState::Failure);
}

void DetailPagesTest::moreByLeavesOutTheSongAndHidesOnFailure()
{
    const FixtureResponse song = FixtureResponse::ok(songAnswer("s1"));
    m_server->handle("GET", "/rest/v1/songs", [=](const RecordedRequest &request) {
        if (asks(request, "slug=eq."))
            return song;
        // The strip's answer has the page's own song in the middle. The model has to drop s1 and
        // keep the order of the rest, so three rows become s2 and s3.
        return FixtureResponse::ok(list({songRow("s2"), songRow("s1", artistMembers), songRow("s3")}));
    });
    m_server->respond("GET", "/rest/v1/lyrics", FixtureResponse::ok("[]"));
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(artistAnswer));
    m_server->respond("GET", "/rest/v1/track_artists", FixtureResponse::ok("[]"));
    auto model = songPage("slug-s1");
    model->setIsOnScreen(true);
    QTRY_COMPARE(model->moreFromArtist()->count(), 2);
    QCOMPARE(model->moreFromArtist()->songs().at(0).id, QStringLiteral("s2"));
    QCOMPARE(model->moreFromArtist()->songs().at(1).id, QStringLiteral("s3"));

    // The page comes back and the artist cannot be read: the strip is hidden, the song shown.
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::withStatus(500));
    // Leaving and coming back starts a new load of the same slug.
    model->setIsOnScreen(false);
    model->setIsOnScreen(true);
    // No event has run since the page came back, so the old strip must have been emptied at the
    // start of the load and not when the answer came.
    QCOMPARE(model->moreFromArtist()->count(), 0);
    // One artist read for each of the two loads. Waiting for the second makes sure that the checks
    // below judge the load that meets the failure.
    QTRY_COMPARE(m_server->requestsTo("GET", "/rest/v1/artists").size(), 2);
    QTRY_VERIFY(!model->isLoading());
    // Every read has ended and been handled: a strip filled despite the failure would show now.
    QTRY_VERIFY(m_client->settled());
    QCoreApplication::processEvents();
    QCOMPARE(model->moreFromArtist()->count(), 0);
    QCOMPARE(model->pageState(), PageState::Loaded);
    QCOMPARE(model->errorMessage(), QString());
}

void DetailPagesTest::leavingAbortsTheLoadAndShowsNoError()
{
    scriptSong(FixtureResponse::stall());
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::stall());
    // Far longer than the test can run, so that only leaving the page, and never a timeout, can
    // end the request.
    m_client->shortenedTimeout = 24h;

    // Each page's request is stopped when it leaves, and the cancellation shows as no error. The
    // stopped read may finish unseen for a grace, then its transfer is cut.
    auto model = songPage("slug-s1");
    model->setIsOnScreen(true);
    QTRY_COMPARE(m_server->requestsTo("GET", "/rest/v1/songs").size(), 1);
    model->setIsOnScreen(false);
    QTRY_VERIFY(m_client->settled());
    // The wait is a multiple of the grace because the connection may stay open for all of it; it
    // ends as soon as the count reaches 0.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), 0,
                              int(std::chrono::milliseconds(URLSessionHTTPClient::stoppedReadGrace).count()) * 6);
    QCOMPARE(model->errorMessage(), QString());
    QCOMPARE(model->hasDetail(), false);

    auto artist = artistPage("meddy");
    artist->setIsOnScreen(true);
    QTRY_COMPARE(m_server->requestsTo("GET", "/rest/v1/artists").size(), 1);
    artist->setIsOnScreen(false);
    QTRY_VERIFY(m_client->settled());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), 0,
                              int(std::chrono::milliseconds(URLSessionHTTPClient::stoppedReadGrace).count()) * 6);
    QCOMPARE(artist->errorMessage(), QString());
}

void DetailPagesTest::aSupersededLoadWritesNothing()
{
    // The two song reads are told apart by slug, and their titles, "Title old" and "Title new",
    // show whose answer was written. Any other song read gets an empty list.
    m_server->handle("GET", "/rest/v1/songs", [](const RecordedRequest &request) {
        if (asks(request, "slug=eq.slug-old"))
            return FixtureResponse::ok(songAnswer("old"));
        if (asks(request, "slug=eq.slug-new"))
            return FixtureResponse::ok(songAnswer("new"));
        return FixtureResponse::ok("[]");
    });
    m_server->respond("GET", "/rest/v1/lyrics", FixtureResponse::ok("[]"));
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(artistAnswer));
    m_server->respond("GET", "/rest/v1/track_artists", FixtureResponse::ok("[]"));
    auto model = songPage("slug-old");
    // The old song's answer is held until the new song is asked for, then both go out.
    m_server->holdAnswers();
    model->setIsOnScreen(true);
    QTRY_COMPARE(m_server->requestsTo("GET", "/rest/v1/songs").size(), 1);

    // A new slug on a page that is on screen starts its load by itself, without a retry.
    model->setSlug("slug-new");
    // Both requests must have reached the server before the answers go out, or the old one would
    // not be there to compete.
    QTRY_COMPARE(m_server->requestsTo("GET", "/rest/v1/songs").size(), 2);
    m_server->releaseAnswers();
    QTRY_COMPARE(model->title(), QStringLiteral("Title new"));
    // Every transfer has ended and its answer, the old one's too, has been handled.
    QTRY_VERIFY(m_client->settled());
    QCoreApplication::processEvents();
    // Checked a second time because the old answer may arrive after the new one; a late write
    // would have put the old title back.
    QCOMPARE(model->title(), QStringLiteral("Title new"));
}

void DetailPagesTest::networkFlipsSwapViewsAndStartNoLoad()
{
    scriptSong(FixtureResponse::withStatus(500));
    scriptArtist(FixtureResponse::withStatus(500), FixtureResponse::ok("[]"));
    m_rig->reachability.setOnline(false);
    auto song = songPage("slug-s1");
    auto artist = artistPage("meddy");
    // The artist page shows the offline view even before its first load.
    QCOMPARE(artist->content(), Content::Offline);
    song->setIsOnScreen(true);
    artist->setIsOnScreen(true);
    QTRY_VERIFY(!song->isLoading() && !artist->isLoading());
    QCOMPARE(song->pageState(), PageState::OfflineFailure);
    QCOMPARE(artist->content(), Content::Offline);
    const qsizetype requests = m_client->requests.size();

    // Each flip is checked without waiting: the state follows from the finished load and the
    // network switch together, so the same error shows as Failure online and as the offline view
    // otherwise.
    m_rig->reachability.setOnline(true);
    QCOMPARE(song->pageState(), PageState::Failure);
    QCOMPARE(artist->content(), Content::Failure);
    m_rig->reachability.setOnline(false);
    QCOMPARE(song->pageState(), PageState::OfflineFailure);
    QCOMPARE(artist->content(), Content::Offline);
    // A load started by a flip, at once or from the event loop, would have asked the transport.
    QCoreApplication::processEvents();
    QCOMPARE(m_client->requests.size(), requests);
}

void DetailPagesTest::theOfflineCopyReplacesAnEarlierError()
{
    scriptSong(FixtureResponse::withStatus(500));
    auto model = songPage("slug-s1");
    model->setIsOnScreen(true);
    QTRY_COMPARE(model->pageState(), PageState::Failure);

    // The song is downloaded meanwhile (here: the manager reads its catalogue at start).
    Song song = tunora::test::song("s1");
    song.audioUrl = "https://cdn.test/s.mp3";
    // The manager reads its files only when it starts, so it is replaced by a new one after they
    // are written.
    m_downloads.reset();
    QFile catalogue(m_rig->file("catalog.json"));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write(StrictJsonWriter::write(QList<Song>{song}));
    catalogue.close();
    QFile audio(m_rig->file("audio/s1.mp3"));
    // A single byte will do as audio, since nothing is played here.
    QVERIFY(QDir().mkpath(m_rig->file("audio")) && audio.open(QIODevice::WriteOnly) && audio.write("x") == 1);
    audio.close();
    m_downloads = m_rig->makeManager();
    // The model still refers to the old manager and has to be given the new one.
    model->setDownloads(m_downloads.get());
    m_rig->reachability.setOnline(false);
    QCOMPARE(model->pageState(), PageState::OfflineFailure);

    // Back on screen offline: the downloaded copy, not the stale error behind the offline notice.
    const qsizetype requests = m_server->requests().size();
    model->setIsOnScreen(false);
    model->setIsOnScreen(true);
    // Compared without waiting, so the copy has to be shown by the time setIsOnScreen() returns.
    // The unchanged request count below shows that the server was not asked.
    QCOMPARE(model->pageState(), PageState::Loaded);
    QCOMPARE(model->errorMessage(), QString());
    QCOMPARE(model->title(), QStringLiteral("Title s1"));
    QCOMPARE(m_server->requests().size(), requests);
}

void DetailPagesTest::aFailingNetworkFallsBackToTheDownload_data()
{
    // The system says online all along; only the transfer tells.
    QTest::addColumn<FixtureResponse>("answer");
    QTest::addColumn<PageState>("state");
    QTest::addColumn<QString>("error");
    QTest::addRow("connection cut") << FixtureResponse::closeWithoutAnswer() << PageState::Loaded << QString();
    QTest::addRow("captive portal's garbage") << FixtureResponse::ok("<html>").closedAfter(3) << PageState::Loaded << QString();
    // A server that answers is up: its error is the page's.
    QTest::addRow("server error") << FixtureResponse::withStatus(500) << PageState::Failure
                                  << QStringLiteral("The catalog request failed (500).");
}

// The song is on disk in every row, so the server's answer alone decides between the downloaded
// copy and the error.
void DetailPagesTest::aFailingNetworkFallsBackToTheDownload()
{
    QFETCH(FixtureResponse, answer);
    QFETCH(PageState, state);
    QFETCH(QString, error);
    // Qualified because the variable being declared already hides the helper of the same name in
    // its own initialiser.
    Song song = tunora::test::song("s1");
    // Has to equal the slug the page is opened with: when no answer can be read, the slug is all
    // the page has to find the copy by.
    song.slug = QStringLiteral("slug-s1");
    song.audioUrl = "https://cdn.test/s.mp3";
    m_downloads.reset();
    QFile catalogue(m_rig->file("catalog.json"));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write(StrictJsonWriter::write(QList<Song>{song}));
    catalogue.close();
    // Start-up lists only songs whose audio is there.
    QFile audio(m_rig->file("audio/s1.mp3"));
    QVERIFY(QDir().mkpath(m_rig->file("audio")) && audio.open(QIODevice::WriteOnly) && audio.write("x") == 1);
    audio.close();
    // Made only after both files are written and closed, so that it finds their full contents at
    // start.
    m_downloads = m_rig->makeManager();
    scriptSong(answer);
    auto model = songPage("slug-s1");

    model->setIsOnScreen(true);
    QTRY_VERIFY(!model->isLoading());
    QCOMPARE(model->pageState(), state);
    QCOMPARE(model->errorMessage(), error);
    if (state == PageState::Loaded)
        QCOMPARE(model->title(), QStringLiteral("Title s1"));
}

void DetailPagesTest::theArtistsSongsFailAfterTheArtist()
{
    // The delay opens a gap between the two answers, in which the artist is there and the load
    // still runs.
    scriptArtist(FixtureResponse::ok(artistAnswer), FixtureResponse::withStatus(500).after(200ms));
    auto model = artistPage("meddy");
    model->setIsOnScreen(true);
    // The artist is kept as soon as it comes, before its songs.
    QTRY_VERIFY(model->hasArtist());
    QVERIFY(model->isLoading());
    QTRY_VERIFY(!model->isLoading());
    QCOMPARE(model->content(), Content::Failure);
    // The failed songs read turns the page to Failure but does not throw away the artist already
    // read.
    QVERIFY(model->hasArtist());
    QCOMPARE(model->name(), QStringLiteral("Meddy"));

    // "Try Again" runs the whole load again.
    scriptArtist(FixtureResponse::ok(artistAnswer), FixtureResponse::ok(list({songRow("s1")})));
    model->retry();
    // Waits for the content itself, which stays away from Loaded until the retry has both answers.
    QTRY_COMPARE(model->content(), Content::Loaded);
    QCOMPARE(model->songs()->count(), 1);
    QCOMPARE(model->songsCountLabel(), QStringLiteral("Song"));
    // One read for each load: the retry asks for the artist again instead of using the one it
    // kept.
    QCOMPARE(m_server->requestsTo("GET", "/rest/v1/artists").size(), 2);
}

// Creates the application object whose event loop the QTRY macros run while they wait.
QTEST_MAIN(DetailPagesTest)
#include "tst_detailpages.moc"
