/*
 * Drives the stations repository against a local fixture server and checks both directions: the
 * requests that leave and the meaning given to each reply. Every case passes through one
 * coroutine, which takes an operation as a list of words, runs it and flattens the result or the
 * failure into one string, so the tables can compare plain text. The request table reads back what
 * the server and the recording client saw; the answer table sets the replies first and compares
 * the text and the number of requests. The last test has no base address and expects nothing to be
 * sent.
 */
#include "../catalog/CatalogTestSupport.h"
#include "ApiStationsRepository.h"
#include "CatalogError.h"
#include "FixtureServer.h"
#include "JsonReadError.h"
#include "MusicLibrary.h"
#include "ScriptedAuthSession.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

// Lets a fixture reply travel in a QVariant, which QTest needs for the table columns of this type.
// The macro has to stand at global scope, outside every namespace, and ahead of the first
// addColumn that uses the type.
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

namespace {

// Flattens a station into one line so that a single string compare covers all these fields.
// Booleans print as 1 or 0, and a missing cover or first song prints as "none", which keeps
// absence visible in a mismatch.
QString describeStation(const Station &station)
{
    return QStringLiteral("%1 (%2) cover %3 plays %4 likes %5 songs %6 active %7 liked %8 first %9")
        .arg(station.name, station.slug, station.coverURL ? station.coverURL->toString() : QStringLiteral("none"))
        .arg(station.playCount)
        .arg(station.likeCount)
        .arg(station.songCount)
        .arg(station.isActive)
        .arg(station.isLiked)
        .arg(station.firstSong ? station.firstSong->title : QStringLiteral("none"));
}

// Writes each song as slug@position with its artist and audio, with "-" where an optional field is
// missing. An empty list gives "[]", so an empty result still differs from an error text.
QString describeSongs(const QList<StationSong> &songs)
{
    QStringList parts;
    for (const StationSong &song : songs)
        parts.append(QStringLiteral("%1@%2 by %3/%4 audio %5").arg(song.slug).arg(song.position)
                         .arg(song.artistName, song.artistSlug.value_or("-"), song.audioURL.value_or("-")));
    return QStringLiteral("[%1]").arg(parts.join(", "));
}

// Runs one operation ("list sort limit offset [search]", "detail slug", ...) and describes its
// result or its failure as a user would read it; never throws.
QCoro::Task<QString> perform(ApiStationsRepository &repository, QStringList operation)
{
    // Taking the name off shifts the arguments down: "list trending 20 0" leaves the sort at index
    // 0, the limit at 1 and the offset at 2. The list is a by-value parameter, so the coroutine
    // owns its copy; the repository is a reference and must outlive the task.
    const QString name = operation.takeFirst();
    try {
        if (name == u"list") {
            // A fourth argument is the search. Without it the repository gets no search at all,
            // which is a different input from an empty or blank one.
            const std::optional<QString> search = operation.size() > 3 ? std::optional(operation[3]) : std::nullopt;
            // The sort word must be one that StationSort recognises, because the result is
            // dereferenced directly. Limit and offset go through as parsed, so -5 reaches the
            // repository as -5 and any clamping is its own work.
            const QList<Station> stations = co_await repository.fetchStations(
                *StationSort::fromRawValue(operation[0]), operation[1].toLongLong(), operation[2].toLongLong(), search);
            QStringList parts;
            for (const Station &station : stations)
                parts.append(describeStation(station));
            co_return parts.join(u" | ");
        }
        if (name == u"detail") {
            // Reading with value(0) gives an empty string when the argument is missing, where
            // indexing would require it to exist.
            const StationDetail detail = co_await repository.fetchStation(operation.value(0));
            co_return describeStation(detail.station) + u' ' + describeSongs(detail.songs);
        }
        if (name == u"songs")
            co_return describeSongs(co_await repository.fetchStationSongs(operation.value(0)));
        if (name == u"play") {
            co_await repository.recordStationPlay(operation.value(0));
            co_return QStringLiteral("reported");
        }
        // No name is tested here: whatever was not matched above runs as a like.
        const StationLike like = co_await repository.toggleStationLike(operation.value(0));
        co_return QStringLiteral("liked %1, %2").arg(like.isLiked).arg(like.likeCount);
    } catch (const JsonReadError &error) {
        // The reader's own error, with the place it names, and what a page shows of it.
        co_return QStringLiteral("reader: %1 (%2)").arg(error.path(), MusicLibrary::userFacingMessage(std::current_exception()));
    } catch (const UserFacingError &error) {
        // Errors with their own wording come out unchanged, so a table row can hold the very
        // sentence, such as "The catalog request failed (500)."
        co_return error.userFacingText();
    } catch (const Cancelled &) {
        // No row of the answer table expects this text or the one below, so a cancelled call or a
        // foreign exception shows up there as a mismatch naming what happened.
        co_return QStringLiteral("cancelled");
    } catch (const std::exception &other) {
        co_return QStringLiteral("other: ") + QString::fromUtf8(other.what());
    }
}

// The counts 5, 2 and 9 all differ, so a reader that swapped two fields would change the described
// text. There is no is_active key, which leaves that field to its default.
const QByteArray stationJson = R"({"id":"st1","name":"Night Drive","slug":"night-drive","cover_url":"https://img.example/c.png",)"
                               R"("play_count":5,"like_count":2,"is_liked":true,"song_count":9,"first_song":{"id":"s1","title":"Blue Hour"}})";
const QByteArray songJson = R"({"id":"s1","title":"Blue Hour","slug":"blue-hour","audio_url":"/m/s1.mp3","artist_id":"a1",)"
                            R"("artist_name":"Kaze","position":1})";
// What describeStation makes of stationJson. "active 1" comes from the default, since the JSON
// does not mention it.
const QString stationText = "Night Drive (night-drive) cover https://img.example/c.png plays 5 likes 2 songs 9 active 1 liked 1 first Blue Hour";
// The JSON has no artist slug, hence the "-", and the audio path is expected just as sent, still
// relative.
const QString songsText = "[blue-hour@1 by Kaze/- audio /m/s1.mp3]";
// The list, songs and like operations report bad data with this sentence. A detail failure instead
// arrives as a reader error with a JSON path and the wording below.
const QString unreadable = "Tunora returned data the app could not read.";
const QString readerText = "The data couldn't be read because it isn't in the correct format.";

} // namespace

// The stations client of the web API: the exact requests it builds and what it makes of every
// answer, on a real socket.
class StationsRepositoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requests_data();
    void requests();
    void answers_data();
    void answers();
    void withoutHost();
};

// Each row gives the words of an operation, the state of the session and the requests expected on
// the wire, written as method and target without the base's "/prefix". An empty list means that
// nothing may be sent; the header and timeout columns are then not compared, which is why such
// rows carry 0 seconds.
void StationsRepositoryTest::requests_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("timeoutSeconds");

    const QByteArray bearer = "Bearer tok-1";
    QTest::addRow("the store's list") << "list trending 20 0" << "ada"
                                      << QStringList{"GET /api/stations?sort=trending&limit=20&offset=0"} << bearer << 15;
    // Out-of-range paging is clamped rather than refused: the limit ends up between 1 and 100, and
    // a negative offset becomes 0.
    QTest::addRow("limit 0 is 1, offset -5 is 0") << "list popular 0 -5" << "ada"
                                                  << QStringList{"GET /api/stations?sort=popular&limit=1&offset=0"} << bearer << 15;
    QTest::addRow("limit 500 is 100") << "list recent 500 7" << "ada"
                                      << QStringList{"GET /api/stations?sort=recent&limit=100&offset=7"} << bearer << 15;
    // The fifth word is a single tab. It does reach the repository as a search, and the expected
    // target has no search parameter.
    QTest::addRow("blank search is left out") << "list trending 50 0 \t" << "ada"
                                              << QStringList{"GET /api/stations?sort=trending&limit=50&offset=0"} << bearer << 15;
    // Characters with a meaning in a query have to be escaped, or "&c=d" would read as another
    // parameter and "#" would end the query. The é becomes its two UTF-8 bytes, %C3%A9.
    QTest::addRow("search sent as typed, encoded") << "list trending 50 0 a+b&c=d#é" << "ada"
        << QStringList{"GET /api/stations?sort=trending&limit=50&offset=0&search=a%2Bb%26c%3Dd%23%C3%A9"} << bearer << 15;
    QTest::addRow("signed out list") << "list trending 20 0" << "out"
                                     << QStringList{"GET /api/stations?sort=trending&limit=20&offset=0"} << QByteArray() << 15;
    // The list is readable without an account, so an error while getting the token costs only the
    // header and not the request.
    QTest::addRow("a failing token step leaves the list without one") << "list trending 20 0" << "failing"
        << QStringList{"GET /api/stations?sort=trending&limit=20&offset=0"} << QByteArray() << 15;
    QTest::addRow("detail") << "detail night-drive" << "ada" << QStringList{"GET /api/stations/night-drive"} << bearer << 15;
    QTest::addRow("a space in a slug") << "detail night drive" << "ada" << QStringList{"GET /api/stations/night%20drive"} << bearer << 15;
    // Unescaped, this slug would give /api/stations/a/like, the path of the like operation for
    // station "a".
    QTest::addRow("a slash stays inside its segment") << "detail a/like" << "ada" << QStringList{"GET /api/stations/a%2Flike"} << bearer << 15;
    // The session is signed in here, yet no authorization header is expected.
    QTest::addRow("songs never carry the token") << "songs night-drive" << "ada" << QStringList{"GET /api/stations/night-drive/songs"} << QByteArray() << 15;
    // Play and like are POSTs with 10 seconds to finish, against 15 for the reads.
    QTest::addRow("play report") << "play night-drive" << "ada" << QStringList{"POST /api/stations/night-drive/play"} << bearer << 10;
    QTest::addRow("signed out play report") << "play night-drive" << "out" << QStringList{"POST /api/stations/night-drive/play"} << QByteArray() << 10;
    QTest::addRow("like") << "like night-drive" << "ada" << QStringList{"POST /api/stations/night-drive/like"} << bearer << 10;
    // A play report goes out without a token, but a like needs one and stops before the network.
    QTest::addRow("signed out like sends nothing") << "like night-drive" << "out" << QStringList{} << QByteArray() << 0;
    QTest::addRow("an empty token likes nothing") << "like night-drive" << "empty" << QStringList{} << QByteArray() << 0;
    // "." and ".." are path segments that URL handling may resolve away: /api/stations/../play
    // would turn into /api/play. Such slugs therefore must not produce a request.
    QTest::addRow("a dot slug sends nothing") << "detail ." << "ada" << QStringList{} << QByteArray() << 0;
    QTest::addRow("a dot-dot slug reports nothing") << "play .." << "ada" << QStringList{} << QByteArray() << 0;
}

// Runs one operation to its end, then compares what the server received and what the client was
// asked to send. The outcome text is dropped, so an operation that fails on its reply is still
// judged by its request.
void StationsRepositoryTest::requests()
{
    QFETCH(QString, operation);
    QFETCH(QString, session);
    QFETCH(QStringList, sent);
    QFETCH(QByteArray, authorization);
    QFETCH(int, timeoutSeconds);

    FixtureServer server;
    server.respond({}, "/prefix/api/stations", FixtureResponse::ok("{\"stations\":[]}"));
    auto client = std::make_shared<RecordingHTTPClient>();
    auto auth = session == u"failing" ? ScriptedAuthSession::failing() : ScriptedAuthSession::signedIn("tok-1");
    // Signed out means no token at all, while the "empty" session below holds a token with no
    // characters. They are separate cases because both have to stop a like.
    if (session == u"out")
        auth->token.reset();
    if (session == u"empty")
        auth->token = QString();
    // The base keeps its own path.
    ApiStationsRepository repository(server.url("/prefix"), auth, client);

    QStringList words = operation.split(u' ');
    // A slug or search may hold spaces: everything after the fixed words is one argument.
    const int fixed = words[0] == u"list" ? 4 : 1;
    // Joins a split last argument again. "detail night drive" gives three words with one fixed,
    // and 3 > 2, so the tail becomes the single slug "night drive". A list with a one-word search
    // has exactly five words and stays as it is.
    if (words.size() > fixed + 1)
        words = words.mid(0, fixed) + QStringList{words.mid(fixed).join(u' ')};
    tunora::test::waitFor(perform(repository, words));

    QStringList described;
    for (const RecordedRequest &request : server.requests()) {
        // Shows that the base's own path is kept in front of the API path. The next line then cuts
        // the seven characters of "/prefix", leaving a target that starts with a slash.
        QVERIFY(request.target.startsWith("/prefix/"));
        described.append(QString::fromLatin1(request.method + ' ' + request.target.mid(7)));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("Authorization"), authorization);
        // The POSTs are covered too: play and like carry everything in their path.
        QVERIFY(request.body.isEmpty());
    }
    // Comparing whole lists catches an extra, a missing or a reordered request, and also the rows
    // where nothing may be sent.
    QCOMPARE(described, sent);
    // A timeout is not visible to the server, so it is read from the requests the client recorded.
    for (const HttpRequest &request : client->requests)
        QCOMPARE(request.timeout, std::chrono::milliseconds(std::chrono::seconds(timeoutSeconds)));
}

// The first reply goes to the operation's own route and the second to the station's songs route.
// The request count shows whether a detail was content with one reply or asked for its songs
// separately.
void StationsRepositoryTest::answers_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<FixtureResponse>("answer");
    QTest::addColumn<FixtureResponse>("songsAnswer");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("requests");

    const FixtureResponse songs = FixtureResponse::ok("{\"songs\":[" + songJson + "]}");
    // Fills the reply a row does not expect to be used. Should it be requested after all, it is a
    // 500 and the count no longer matches.
    const FixtureResponse none = FixtureResponse::withStatus(500);
    QTest::addRow("list") << "list" << FixtureResponse::ok("{\"stations\":[" + stationJson + "],\"total\":1}") << none
                          << stationText << 1;
    // An empty cover address counts as no cover, a null is_active as active, and the missing
    // counts as 0.
    QTest::addRow("list defaults") << "list" << FixtureResponse::ok(R"({"stations":[{"id":"x","name":"X","slug":"x","cover_url":"","is_active":null}]})")
                                   << none << "X (x) cover none plays 0 likes 0 songs 0 active 1 liked 0 first none" << 1;
    // Camel-case keys are accepted as well, and with both cover spellings present coverUrl wins
    // over coverURL.
    QTest::addRow("list keys under their own spelling")
        << "list" << FixtureResponse::ok(R"({"stations":[{"id":"x","name":"X","slug":"x","coverUrl":"https://i.example/a.png","coverURL":"https://i.example/b.png","playCount":3}]})")
        << none << "X (x) cover https://i.example/a.png plays 3 likes 0 songs 0 active 1 liked 0 first none" << 1;
    QTest::addRow("list 500") << "list" << FixtureResponse::withStatus(500) << none << "The catalog request failed (500)." << 1;
    QTest::addRow("list 401") << "list" << FixtureResponse::withStatus(401) << none << "The catalog request failed (401)." << 1;
    QTest::addRow("list 404") << "list" << FixtureResponse::withStatus(404) << none << "The catalog request failed (404)." << 1;
    QTest::addRow("list malformed") << "list" << FixtureResponse::ok("{\"stations\":[") << none << unreadable << 1;
    // A list has to be wrapped in an object, whereas the songs operation further down also takes a
    // bare array.
    QTest::addRow("list bare array") << "list" << FixtureResponse::ok("[" + stationJson + "]") << none << unreadable << 1;
    QTest::addRow("list empty body") << "list" << FixtureResponse::ok() << none << unreadable << 1;
    QTest::addRow("list stall") << "list" << FixtureResponse::stall() << none << "The request timed out." << 1;
    QTest::addRow("detail with songs") << "detail" << FixtureResponse::ok("{\"station\":" + stationJson + ",\"songs\":[" + songJson + "]}")
                                       << none << stationText + u' ' + songsText << 1;
    // An empty songs array is a complete answer and costs one request; only a missing or
    // unreadable one leads to the second.
    QTest::addRow("detail with no songs") << "detail" << FixtureResponse::ok("{\"station\":" + stationJson + ",\"songs\":[]}")
                                          << none << stationText + " []" << 1;
    QTest::addRow("detail without songs asks for them") << "detail" << FixtureResponse::ok("{\"station\":" + stationJson + "}")
                                                        << songs << stationText + u' ' + songsText << 2;
    // One song without a position makes the embedded songs unusable, so they are fetched again and
    // the separate reply supplies the whole list.
    QTest::addRow("detail with a song without position asks again")
        << "detail" << FixtureResponse::ok("{\"station\":" + stationJson + R"(,"songs":[{"id":"s2","title":"T","slug":"t","artist_id":"a","artist_name":"A"}]})")
        << songs << stationText + u' ' + songsText << 2;
    // The station itself was read, so losing the songs yields a station with an empty list and not
    // an error.
    QTest::addRow("detail whose songs fail is an empty station") << "detail" << FixtureResponse::ok("{\"station\":" + stationJson + "}")
                                                                 << FixtureResponse::withStatus(404) << stationText + " []" << 2;
    // The station's fields stand at the top level, with no "station" key. The error names the
    // place it looked, $.station, and the songs route is not asked although a good reply waits
    // there.
    QTest::addRow("detail in neither form") << "detail" << FixtureResponse::ok(stationJson) << songs
                                            << "reader: $.station (" + readerText + ")" << 1;
    QTest::addRow("detail empty body") << "detail" << FixtureResponse::ok() << songs << "reader: $ (" + readerText + ")" << 1;
    // Only the detail turns 404 into this sentence; the list and the songs report the bare status
    // code.
    QTest::addRow("detail 404") << "detail" << FixtureResponse::withStatus(404) << none << "This item is no longer available." << 1;
    QTest::addRow("detail 503") << "detail" << FixtureResponse::withStatus(503) << none << "The catalog request failed (503)." << 1;
    QTest::addRow("songs") << "songs" << none << songs << songsText << 1;
    QTest::addRow("songs bare array") << "songs" << none << FixtureResponse::ok("[" + songJson + "]") << songsText << 1;
    QTest::addRow("songs empty") << "songs" << none << FixtureResponse::ok("{\"songs\":[]}") << "[]" << 1;
    QTest::addRow("songs object without songs") << "songs" << none << FixtureResponse::ok("{}") << unreadable << 1;
    QTest::addRow("songs 404") << "songs" << none << FixtureResponse::withStatus(404) << "The catalog request failed (404)." << 1;
    // The body of a play reply is not read: success depends on the status alone, so text that is
    // not JSON still counts as reported.
    QTest::addRow("play") << "play" << FixtureResponse::ok("not json at all") << none << "reported" << 1;
    QTest::addRow("play 204") << "play" << FixtureResponse::withStatus(204) << none << "reported" << 1;
    QTest::addRow("play 500") << "play" << FixtureResponse::withStatus(500) << none << "The catalog request failed (500)." << 1;
    QTest::addRow("like") << "like" << FixtureResponse::ok(R"({"is_liked":true,"like_count":8})") << none << "liked 1, 8" << 1;
    // A like needs both fields, since a guessed count would be shown as real.
    QTest::addRow("like without like_count") << "like" << FixtureResponse::ok(R"({"is_liked":true})") << none << unreadable << 1;
    QTest::addRow("like empty body") << "like" << FixtureResponse::ok() << none << unreadable << 1;
    QTest::addRow("like 401") << "like" << FixtureResponse::withStatus(401) << none << "The catalog request failed (401)." << 1;
}

// Sets both replies before the repository exists, runs the operation for one fixed slug, and
// compares the text and then the number of requests.
void StationsRepositoryTest::answers()
{
    QFETCH(QString, operation);
    QFETCH(FixtureResponse, answer);
    QFETCH(FixtureResponse, songsAnswer);
    QFETCH(QString, outcome);
    QFETCH(int, requests);

    FixtureServer server;
    // Detail and songs have no suffix. For the songs operation the first reply thus sits on the
    // detail route, where a request would be an unexpected one.
    const QByteArray suffix = operation == u"play" ? "/play" : operation == u"like" ? "/like" : "";
    server.respond({}, operation == u"list" ? "/api/stations" : "/api/stations/night-drive" + suffix, answer);
    server.respond({}, "/api/stations/night-drive/songs", songsAnswer);
    auto client = std::make_shared<RecordingHTTPClient>();
    // A stall is made to end soon: the timeout the repository asked for is checked on the recorded
    // request.
    if (answer.ending == FixtureResponse::Ending::Stall)
        client->shortenedTimeout = 400ms;
    ApiStationsRepository repository(server.baseUrl(), ScriptedAuthSession::signedIn("tok-1"), client);

    // The slug has to be the one in the routes set above, or the server would have no reply for
    // it.
    const QStringList words = operation == u"list" ? QStringList{"list", "trending", "20", "0"}
                                                   : QStringList{operation, "night-drive"};
    QCOMPARE(tunora::test::waitFor(perform(repository, words)), outcome);
    QCOMPARE(server.requests().size(), requests);
}

// Without a base address every operation has to fail with a readable sentence before anything
// reaches the client.
void StationsRepositoryTest::withoutHost()
{
    auto client = std::make_shared<RecordingHTTPClient>();
    ApiStationsRepository repository(std::nullopt, ScriptedAuthSession::signedIn("tok-1"), client);
    for (const QStringList &operation : {QStringList{"list", "trending", "20", "0"}, QStringList{"detail", "a"},
                                         QStringList{"songs", "a"}, QStringList{"play", "a"}, QStringList{"like", "a"}})
        QCOMPARE(tunora::test::waitFor(perform(repository, operation)), QString("The catalog is not configured."));
    // The session is checked before the address: a signed-out like reports 401 even though the
    // catalog is not configured either.
    auto signedOut = ScriptedAuthSession::signedIn("x");
    signedOut->token.reset();
    ApiStationsRepository guest(std::nullopt, signedOut, client);
    QCOMPARE(tunora::test::waitFor(perform(guest, {"like", "a"})), QString("The catalog request failed (401)."));
    // Both repositories share this client, so one check covers all the operations above.
    QVERIFY(client->requests.isEmpty());
}

// A QCoreApplication is enough: the sockets need its event loop, but nothing here opens a window.
QTEST_GUILESS_MAIN(StationsRepositoryTest)
#include "tst_stationsrepository.moc"
