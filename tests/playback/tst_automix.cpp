// The Auto Mix of the player: when it asks, the recommendations worker against the ranking on this
// device, the retry schedule on the manual clock, stale answers, and the session record across a
// relaunch. The worker is a fixture server; the songs play from downloaded files.

#include "PersistedMixState.h"
#include "PlaybackRig.h"
#include "ScriptedAuthSession.h"
#include "StrictJsonReader.h"
#include "WorkerRecommendationsRepository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;
using Delays = std::vector<std::chrono::milliseconds>;

// Lets a whole response be a column of a data table, read back with QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

namespace {

const QString mixRoute = QStringLiteral("/v1/mix");

// What the process writes to standard output meanwhile (the Auto Mix's console line).
class StandardOutputCapture {
public:
    // Points the descriptor itself at a temporary file, so output is caught whichever way the
    // process writes it.
    StandardOutputCapture()
    {
        m_file.open();
        // Text buffered before the capture would otherwise be flushed into the file later and
        // count as captured.
        std::fflush(stdout);
        // Keeps a second handle on the real output, which finish() needs to put it back.
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    // A failed check returns from the test before its own finish(), and the output must still be
    // restored.
    ~StandardOutputCapture() { finish(); }

    // Stops capturing and gives the Auto Mix's lines among what was written (the test log goes to
    // standard output too).
    QString finish()
    {
        // m_saved doubles as the "still capturing" mark, so a second call skips the restore and
        // returns the same text.
        if (m_saved >= 0) {
            // The buffer has to be emptied while the descriptor still points at the file, or the
            // last lines would be lost to the capture.
            std::fflush(stdout);
            ::dup2(m_saved, STDOUT_FILENO);
            ::close(m_saved);
            m_saved = -1;
            // The writes through the duplicated descriptor moved the shared file offset, so
            // reading has to start over from the beginning.
            m_file.seek(0);
            for (const QByteArray &line : m_file.readAll().split('\n')) {
                if (line.startsWith("[AutoMix]"))
                    m_text += QString::fromUtf8(line) + u'\n';
            }
        }
        return m_text;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QString m_text;
};

// The songs carry no audio address. A test that wants one to play must register its id as a
// download first, through song() or songs().
QByteArray mixAnswer(const QStringList &ids, bool cycleReset = false, const QByteArray &mixID = "mix-1")
{
    QJsonArray songs;
    for (const QString &id : ids)
        songs.append(QJsonObject{{"id", id}, {"slug", "slug-" + id}, {"title", "Title " + id}});
    return QJsonDocument(QJsonObject{{"mix_id", QString::fromLatin1(mixID)},
                                     {"recommendation_id", "rec-1"},
                                     {"source", "gemini"},
                                     {"cycle_reset", cycleReset},
                                     {"songs", songs}})
        .toJson(QJsonDocument::Compact);
}

// A body that isn't a JSON object gives an empty one, so later lookups come back empty and fail
// their comparison instead of crashing.
QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// For comparisons where the order is not part of what the test promises. It takes a copy, so the
// caller's list keeps its order.
QStringList sorted(QStringList ids)
{
    ids.sort();
    return ids;
}

QStringList textsOf(const QJsonArray &array)
{
    QStringList texts;
    for (const QJsonValue &value : array)
        texts.append(value.toString());
    return texts;
}

} // namespace

// Each test gets a new rig, worker and repository from init(), but no controller: the test first
// sets the answers, sign-in state and catalogue it needs, then calls launch(). Time comes from two
// sources. Retry waits stand on the rig's manual clock and move when a test advances it, while
// requests and delayed answers take real time in the event loop.
class TestAutoMix : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<GeneratedAudio> m_audio;
    // Implicit destruction would run from the last member up and end the repository and worker
    // before the rig that uses them, so cleanup() resets them explicitly in the opposite order.
    std::unique_ptr<PlaybackRig> m_rig;
    std::unique_ptr<FixtureServer> m_worker;
    std::unique_ptr<WorkerRecommendationsRepository> m_repository;
    // The controller reads this through a callback at the time it asks, so a change after launch()
    // counts from the next attempt on.
    QList<Song> m_catalogue;

    PlayerController &player() { return m_rig->controller(); }

    // A downloaded song: it plays in full from its file, and as a mix answer it can play too.
    Song song(const QString &id) { return songs({id}).first(); }
    // Also registers a file for each id in the rig's downloads. Some tests call it for that effect
    // alone and drop the result.
    QList<Song> songs(const QStringList &ids) { return m_rig->downloadedSongs(ids, *m_audio); }

    PlaybackQueueEntry entry(const QString &id)
    {
        return m_rig->entry(song(id));
    }

    // A launch with the worker as its recommendations client and the catalogue the test sets.
    PlayerController &launch()
    {
        // Unlike startWithoutMix(), this leaves autoplay as the store has it, since the mix is
        // what is under test.
        PlayerController &controller = m_rig->start();
        controller.setDownloadManager(&m_rig->downloads);
        controller.setCatalogProvider([this] { return m_catalogue; });
        return controller;
    }

    // Covers the whole queue, with entries already played, so the first id isn't necessarily the
    // current song.
    QStringList queueIDs()
    {
        QStringList ids;
        for (const PlaybackQueueEntry &entry : player().queue())
            ids.append(entry.song.id);
        return ids;
    }

    QList<RecordedRequest> mixRequests() const { return m_worker->requestsTo("POST", mixRoute); }

    // The mix task runs from the event loop; a request or wait left over is what it settled on.
    void settle() { QTest::qWait(50); }

private Q_SLOTS:
    void initTestCase()
    {
        // Three tones because downloadedSongs() picks among three files, and 6 s because that is
        // the length it gives its songs.
        m_audio = std::make_unique<GeneratedAudio>(3, 6.0);
        QVERIFY2(m_audio->isValid(), "sox could not make the test audio: run tools/install-deps.sh");
    }

    void init()
    {
        m_rig = std::make_unique<PlaybackRig>();
        m_worker = std::make_unique<FixtureServer>();
        // The worker must exist by now for its base address. This session is signed in throughout;
        // whether the user is a guest is decided by the rig's signedIn.
        m_repository = std::make_unique<WorkerRecommendationsRepository>(m_worker->baseUrl(),
                                                                          ScriptedAuthSession::signedIn());
        // The rig holds a plain pointer and doesn't own the repository, which therefore has to
        // outlive the controller.
        m_rig->mixRepository = m_repository.get();
        m_catalogue.clear();
    }

    void cleanup()
    {
        // A request still on the wire ends with the controller: let it unwind (and print its line)
        // before the next test listens.
        m_rig.reset();
        QTest::qWait(50);
        // The repository and worker go after the wait, because a request that is still unwinding
        // may need them.
        m_repository.reset();
        m_worker.reset();
    }

    void guestsGetTheOnDeviceMixWithoutAWord()
    {
        m_rig->signedIn = false;
        // The worker has a good answer ready, so the missing "r1" and the zero requests below show
        // that it was not asked.
        m_worker->respond("POST", mixRoute, FixtureResponse::ok(mixAnswer({"r1"})));
        m_catalogue = songs({"c1", "c2", "c3"});
        launch();

        // Starts before play(), as the mix begins there and a line could be printed at any time
        // after.
        StandardOutputCapture output;
        player().play(entry("a"));
        QTRY_COMPARE(player().queue().size(), 4);
        const QString printed = output.finish();

        // Sorted, because the order of the on-device ranking is not what this test fixes. mid(1)
        // leaves out the song the user chose.
        QCOMPARE(sorted(queueIDs().mid(1)), (QStringList{"c1", "c2", "c3"}));
        for (const PlaybackQueueEntry &added : player().queue().mid(1)) {
            QCOMPARE(added.source, QString("mix_local"));
            QCOMPARE(added.recommendationID, std::optional<QString>("local_reasoning"));
        }
        QVERIFY(!player().isMixLoading());
        QVERIFY(!player().mixTask());
        QCOMPARE(m_worker->requests().size(), 0);
        QCOMPARE(printed, QString());
        // The played song counts as seen along with the three that were offered.
        QCOMPARE(sorted(player().mixSeenSongIDs()), (QStringList{"a", "c1", "c2", "c3"}));
    }

    void signedInUsersGetTheWorkersMix()
    {
        // "a" is already playing, so four songs in the answer add three entries, giving a queue of
        // 1 + 3 = 4.
        m_worker->respond("POST", mixRoute, FixtureResponse::ok(mixAnswer({"r1", "r2", "a", "r3"})));
        launch();

        player().play(entry("a"));
        QTRY_COMPARE(player().queue().size(), 4);

        // Not sorted: the worker's order has to survive, with "a" simply left out.
        QCOMPARE(queueIDs(), (QStringList{"a", "r1", "r2", "r3"}));
        for (const PlaybackQueueEntry &added : player().queue().mid(1)) {
            QCOMPARE(added.source, QString("mix"));
            QCOMPARE(added.recommendationID, std::optional<QString>("rec-1"));
        }
        QCOMPARE(player().mixID(), std::optional<QString>("mix-1"));
        QCOMPARE(mixRequests().size(), 1);
        const QJsonObject first = bodyOf(mixRequests().first());
        // No mix exists before the first answer, so the request must not name one.
        QVERIFY(!first.contains("mixId"));
        QCOMPARE(first.value("seedSongId").toString(), QString("a"));
        QCOMPARE(first.value("currentSongId").toString(), QString("a"));
        QCOMPARE(textsOf(first.value("excludeSongIds").toArray()), QStringList{"a"});
        QCOMPARE(textsOf(first.value("recentSongIds").toArray()), QStringList{"a"});
        QCOMPARE(first.value("count").toInt(), 12);

        // Four entries left: the top-up asks again, naming the mix and everything it offered.
        player().requestMoreMixIfRunningLow();
        QTRY_COMPARE(mixRequests().size(), 2);
        const QJsonObject second = bodyOf(mixRequests().last());
        QCOMPARE(second.value("mixId").toString(), QString("mix-1"));
        // The exclusions have grown from the seed alone to the seed and the three songs delivered.
        QCOMPARE(sorted(textsOf(second.value("excludeSongIds").toArray())), (QStringList{"a", "r1", "r2", "r3"}));
        // The second answer must be taken in before the test ends, so that no request is left for
        // cleanup() to cut off.
        QTRY_VERIFY(!player().isMixLoading());
    }

    void aFailedOrEmptyAnswerFallsBackOnDevice_data()
    {
        // The response is the worker's answer; the line is the exact console text expected for it,
        // with its newline.
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<QString>("line");

        const QString fallback = ". Falling back to on-device LocalReasoningEngine.\n";
        QTest::addRow("503") << FixtureResponse::withStatus(503)
                             << "[AutoMix] Remote AI mix unavailable: Recommendations are unavailable (503)." + fallback;
        QTest::addRow("401") << FixtureResponse::withStatus(401)
                             << "[AutoMix] Remote AI mix unavailable: Sign in to see your recommendations." + fallback;
        QTest::addRow("unreadable") << FixtureResponse::ok("{}")
                                    << "[AutoMix] Remote AI mix unavailable: Tunora returned recommendations the "
                                       "app could not read." + fallback;
        // A readable answer without songs is no failure, so it falls back without a console line.
        QTest::addRow("no songs") << FixtureResponse::ok(mixAnswer({})) << QString();
    }

    void aFailedOrEmptyAnswerFallsBackOnDevice()
    {
        QFETCH(FixtureResponse, answer);
        QFETCH(QString, line);
        m_worker->respond("POST", mixRoute, answer);
        m_catalogue = songs({"c1"});
        launch();

        StandardOutputCapture output;
        player().play(entry("a"));
        QTRY_COMPARE(player().queue().size(), 2);
        const QString printed = output.finish();

        // One request: the failure leads straight to the on-device mix and not to a second try at
        // the worker.
        QCOMPARE(mixRequests().size(), 1);
        QCOMPARE(player().queue().last().song.id, QString("c1"));
        QCOMPARE(player().queue().last().source, QString("mix_local"));
        QCOMPARE(printed, line);
        // The "no songs" answer does carry "mix-1", yet its id must not be kept when the songs
        // came from the device.
        QCOMPARE(player().mixID(), std::nullopt);
    }

    void asksOnlyWhenFiveOrFewerRemain()
    {
        // Every answer repeats the queue, so the queue stays as it is.
        m_worker->respond("POST", mixRoute, FixtureResponse::ok(mixAnswer({"a"})));
        launch();

        // Starting a list asks once straight away, even with all seven songs still to play.
        player().play(songs({"a", "b", "c", "d", "e", "f", "g"}), 0, "catalog");
        QTRY_COMPARE(mixRequests().size(), 1);
        QTRY_VERIFY(!player().isMixLoading());
        // The current entry counts as remaining: 7 - 0 = 7 here, then 7 - 1 = 6 at index 1 and 7 -
        // 2 = 5 at index 2, where the limit is met.
        player().requestMoreMixIfRunningLow();
        player().playQueueEntry(1); // six remain
        // A request sent by mistake would need the event loop to reach the worker, so the count is
        // checked after a pause.
        settle();
        QCOMPARE(mixRequests().size(), 1);
        player().playQueueEntry(2); // five remain
        QTRY_COMPARE(mixRequests().size(), 2);
        QCOMPARE(queueIDs().size(), 7);
    }

    void oneRequestOrWaitAtATime()
    {
        launch();
        // Nothing current: not even a forced request.
        player().requestMoreMixIfNeeded(true);
        // Without a current song there is no seed to ask with, so neither a task nor a loading
        // state may appear.
        QVERIFY(!player().mixTask());
        QVERIFY(!player().isMixLoading());

        // The delay keeps the first request open while the two further calls are made.
        m_worker->respond("POST", mixRoute, FixtureResponse::ok(mixAnswer({"r1"})).after(300ms));
        player().play(entry("a"));
        // The loading state is already set when play() returns, before the event loop has run.
        QVERIFY(player().isMixLoading());
        QVERIFY(player().mixTask());
        player().requestMoreMixIfNeeded(true);
        player().requestMoreMixIfRunningLow();
        QTRY_COMPARE(player().queue().size(), 2);
        // Checked after the answer has arrived, by which time an extra request would have had 300
        // ms to show up.
        QCOMPARE(mixRequests().size(), 1);
    }

    void retriesWaitLongerEachTime()
    {
        // As a guest with an empty catalogue, the player never gets a song to add, and each
        // attempt ends in another wait.
        m_rig->signedIn = false;
        launch();
        // The only known song is the one playing: the ranking has nothing to offer.
        player().play(entry("a"));

        // Also lets the first attempt finish, since the wait begins after it.
        QTRY_COMPARE(m_rig->clock.pendingDelays(), Delays{2s});
        // A forced request while the wait is held does nothing.
        player().requestMoreMixIfNeeded(true);
        settle();

        // The waits grow to 60 s and stay there; the repeated entries check that the schedule
        // neither ends nor starts over.
        const Delays expected{2s, 5s, 15s, 30s, 60s, 60s, 60s};
        for (std::size_t attempt = 0; attempt < expected.size(); ++attempt) {
            QTRY_COMPARE(m_rig->clock.pendingDelays(), Delays{expected[attempt]});
            QVERIFY(!player().isMixLoading());
            // The count includes the attempt that led to this wait: the first wait of 2 s shows 1,
            // and the 30 s wait shows 4.
            QCOMPARE(player().mixRetryAttempt(), qint64(attempt + 1));
            QCOMPARE(player().queue().size(), 1);
            // Stops one millisecond short, at 1999 ms for the first wait, to prove that the
            // sleeper doesn't wake early.
            m_rig->clock.advance(expected[attempt] - 1ms);
            QCOMPARE(m_rig->clock.sleeperCount(), 1);
            m_rig->clock.advance(1ms);
        }

        // A song turns up: the next attempt finds it, and the count starts over.
        m_catalogue = songs({"b"});
        // This is the eighth wait, still 60 s. The attempt at its end reads the new catalogue
        // through the provider set in launch().
        QTRY_COMPARE(m_rig->clock.pendingDelays(), Delays{60s});
        m_rig->clock.advance(60s);
        QTRY_COMPARE(player().queue().size(), 2);
        // Back to zero, so a later dry spell would begin at 2 s again.
        QCOMPARE(player().mixRetryAttempt(), 0);
        QCOMPARE(m_rig->clock.sleeperCount(), 0);
        QVERIFY(!player().mixTask());
    }

    void staleAnswersChangeNothing_data()
    {
        QTest::addColumn<int>("step");
        QTest::addRow("another song played") << 0;
        QTest::addRow("mix mode left") << 1;
        QTest::addRow("autoplay turned off") << 2;
    }

    void staleAnswersChangeNothing()
    {
        QFETCH(int, step);
        // The first answer is held for 400 ms so that the step below happens while it is on its
        // way. The second serves the new session that playing another song opens.
        m_worker->respondInOrder("POST", mixRoute,
                                 {FixtureResponse::ok(mixAnswer({"old1", "old2"}, false, "old-mix")).after(400ms),
                                  FixtureResponse::ok(mixAnswer({"new1"}, false, "new-mix"))});
        launch();
        player().play(entry("a"));
        QTRY_COMPARE(mixRequests().size(), 1);
        // Read while the old request is open, as the steps are measured against the generation it
        // was sent in.
        const qint64 generation = player().mixGeneration();

        switch (step) {
        case 0: player().play(entry("b")); break;
        case 1: player().leaveMixMode(); break;
        case 2: player().toggleAutoPlay(); break;
        }
        // Each of the three steps ends the running session by raising the generation exactly once.
        QCOMPARE(player().mixGeneration(), generation + 1);
        // Longer than the 400 ms delay, so the stale answer has had time to arrive and be ignored.
        QTest::qWait(600);

        QVERIFY(!queueIDs().contains("old1"));
        QVERIFY(player().mixID() != std::optional<QString>("old-mix"));
        // Playing another song starts a fresh mix and gets the second answer. The other two steps
        // leave the mix, so no second request may follow.
        if (step == 0) {
            QTRY_COMPARE(queueIDs(), (QStringList{"b", "new1"}));
            QCOMPARE(player().mixID(), std::optional<QString>("new-mix"));
        } else {
            QCOMPARE(queueIDs(), QStringList{"a"});
            QVERIFY(!player().isMixMode());
            QVERIFY(!player().isMixLoading());
            QCOMPARE(mixRequests().size(), 1);
        }
    }

    void repeatedSongsAreNotQueuedAgain()
    {
        m_worker->respond("POST", mixRoute, FixtureResponse::ok(mixAnswer({"a", "b"})));
        launch();
        player().play(songs({"a", "b"}), 0, "catalog");
        // Attached after play(), so it leaves out the signals of setting the queue.
        QSignalSpy queueChanges(&player(), &PlayerController::queueChanged);

        QTRY_COMPARE(mixRequests().size(), 1);
        QTRY_VERIFY(!player().isMixLoading());

        QCOMPARE(queueIDs(), (QStringList{"a", "b"}));
        // One signal comes although the answer adds nothing to the queue.
        QCOMPARE(queueChanges.size(), 1);
        // An answer made up of repeats doesn't count as a failed attempt while a song is playing,
        // so no retry wait is set.
        QCOMPARE(player().mixRetryAttempt(), 0);
        QCOMPARE(m_rig->clock.sleeperCount(), 0);
        QVERIFY(!player().mixTask());
    }

    void aSongNamedTwiceInOneAnswerIsQueuedOnce()
    {
        m_worker->respond("POST", mixRoute, FixtureResponse::ok(mixAnswer({"r1", "r2", "r1", "a", "r2", "r3"})));
        launch();
        player().play(entry("a"));
        // Waits for the delivery first, then for the loading state to end, so the checks see the
        // finished queue.
        QTRY_VERIFY(player().queue().size() > 1);
        QTRY_VERIFY(!player().isMixLoading());
        // Repeats within the answer keep their first place: "r1" and "r2" come once, "r3" still
        // follows, and the playing "a" is left out.
        QCOMPARE(queueIDs(), (QStringList{"a", "r1", "r2", "r3"}));
        QCOMPARE(sorted(player().mixSeenSongIDs()), (QStringList{"a", "r1", "r2", "r3"}));
    }

    // The queue ran out while mixing; the user then chooses what plays before the mix arrives.
    void aChoiceOfTheUserEndsTheWaitForTheMix_data()
    {
        QTest::addColumn<QString>("choice");
        // "b" is the late answer to the old session and "d" the answer to a new one. The first
        // three choices stay in the session, so "b" joins; the last two replace it, so "b" is
        // dropped and "d" comes.
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("playing");
        QTest::addRow("play") << "play" << QStringList{"a", "b"} << "a" << true;
        // Going back doesn't start playback, so this is the one row that ends up not playing.
        QTest::addRow("previous") << "previous" << QStringList{"a", "b"} << "a" << false;
        QTest::addRow("an entry of the queue") << "entry" << QStringList{"a", "b"} << "a" << true;
        QTest::addRow("another song") << "song" << QStringList{"c", "d"} << "c" << true;
        QTest::addRow("another list") << "list" << QStringList{"c", "e", "d"} << "c" << true;
    }

    void aChoiceOfTheUserEndsTheWaitForTheMix()
    {
        QFETCH(QString, choice);
        QFETCH(QStringList, queue);
        QFETCH(QString, current);
        QFETCH(bool, playing);
        // The first answer brings nothing new, which leaves "a" alone in the queue. The second is
        // delayed so that the choice falls before it.
        m_worker->respondInOrder("POST", mixRoute,
                                 {FixtureResponse::ok(mixAnswer({"a"})), FixtureResponse::ok(mixAnswer({"b"})).after(400ms),
                                  FixtureResponse::ok(mixAnswer({"d"}))});
        // Registers files for both songs, so that a mix which wrongly took over could really play
        // them.
        song("b");
        song("d");
        launch();
        player().play(entry("a"));
        QTRY_COMPARE(mixRequests().size(), 1);
        QTRY_VERIFY(!player().isMixLoading());
        // "a" is the last entry, so this runs off the end and leaves the player waiting for the
        // mix.
        player().next(PlaybackTerminalReason::next);
        QVERIFY(player().resumeWhenMixArrives());
        // The second request must have reached the worker before the choice is made, or a new
        // session could receive the answer meant for the old one.
        QTRY_COMPARE(mixRequests().size(), 2);

        if (choice == u"play")
            player().togglePlayPause();
        else if (choice == u"previous")
            player().previous();
        else if (choice == u"entry")
            player().playQueueEntry(0);
        else if (choice == u"song")
            player().play(entry("c"));
        else
            player().play(songs({"c", "e"}), 0, "catalog");
        // The choice itself must clear the wait, before any event is handled.
        QVERIFY(!player().resumeWhenMixArrives());

        // The late answer joins the queue (or is dropped with its session) and moves nothing.
        QTRY_COMPARE_WITH_TIMEOUT(queueIDs(), queue, 5000);
        // The queue is already right here; the pause gives an unwanted jump to the new song time
        // to show.
        QTest::qWait(100);
        QCOMPARE(player().current()->id, current);
        QCOMPARE(player().currentIndex(), 0);
        QCOMPARE(player().isPlaying(), playing);
    }

    // A song waiting at the end of the queue whose session was opened again (here by signing out,
    // which restarts it at its preview window) ends that session before the mix moves on.
    void theSongWaitingForTheMixEndsItsSessionBeforeTheNext()
    {
        m_worker->serveBytes(QStringLiteral("/s.mp3"), m_audio->bytes(0), "audio/mpeg");
        m_worker->respond("POST", mixRoute, FixtureResponse::ok(mixAnswer({"s"})));
        launch();
        // Made with testSong() and not song(), so it has no downloaded file and has to stream from
        // the worker.
        Song streamed = testSong("s", 6.0);
        streamed.audioUrl = m_worker->url("/s.mp3").toString();
        // A preview of 2 s starting at 1 s, which takes effect once the user is signed out.
        streamed.previewStartSeconds = 1.0;
        streamed.previewDurationSeconds = 2.0;
        player().play(PlaybackQueueEntry{m_rig->random.uuid(), streamed, std::nullopt, QStringLiteral("catalog")});
        QTRY_COMPARE(mixRequests().size(), 1);
        QTRY_VERIFY(!player().isMixLoading());
        player().next(PlaybackTerminalReason::next);
        // Nothing new: the mix waits to ask again.
        QTRY_COMPARE(m_rig->clock.pendingDelays(), Delays{2s});
        QVERIFY(player().resumeWhenMixArrives());

        // The running controller sees the change through the rig's callback, and
        // refreshPlaybackAccess() makes it act on it.
        m_rig->signedIn = false;
        player().refreshPlaybackAccess();
        // The song had ended with next(); signing out opened it again, so it now has a session
        // that must be ended.
        QVERIFY(!player().hasFinishedCurrent());
        // The user is a guest now, so the retry uses the on-device ranking, which needs "b" in the
        // catalogue before the clock moves.
        m_catalogue = songs({"b"});
        m_rig->clock.advance(2s);
        QTRY_COMPARE(player().current()->id, QString("b"));

        // Checkpoints are left out, since their number depends on how long the song happened to
        // play.
        QStringList events;
        for (const auto &event : m_rig->telemetry.events) {
            if (event.kind != RecordingTelemetry::Event::Kind::checkpoint)
                events.append((event.kind == RecordingTelemetry::Event::Kind::started ? "start " : "end ")
                              + event.songID);
        }
        // The first "end s" comes from next() and the second from the mix moving on. Opening the
        // session again reports no start of its own.
        QCOMPARE(events, (QStringList{"start s", "end s", "end s", "start b"}));
    }

    // An entry a mix delivery starts that cannot play is passed over, with the reason kept.
    void aDeliveredSongThatCannotPlayIsPassedOver_data()
    {
        QTest::addColumn<QList<QStringList>>("answers");
        // The first answer just repeats "a", so the player is waiting when "x" arrives, either
        // with "b" behind it or alone.
        QTest::addRow("a playable song after it") << QList<QStringList>{{"a"}, {"x", "b"}};
        QTest::addRow("in the next delivery") << QList<QStringList>{{"a"}, {"x"}, {"b"}};
    }

    void aDeliveredSongThatCannotPlayIsPassedOver()
    {
        QFETCH(QList<QStringList>, answers);
        QList<FixtureResponse> responses;
        for (const QStringList &ids : answers)
            responses.append(FixtureResponse::ok(mixAnswer(ids)));
        m_worker->respondInOrder("POST", mixRoute, responses);
        song("b"); // "x" is neither downloaded nor has an address
        launch();
        player().play(entry("a"));
        QTRY_COMPARE(mixRequests().size(), 1);
        QTRY_VERIFY(!player().isMixLoading());
        player().next(PlaybackTerminalReason::next);

        // The manual clock isn't advanced here, so in the second row the request that brings "b"
        // follows without a retry wait.
        QTRY_COMPARE(player().current()->id, QString("b"));
        QTRY_VERIFY(player().isPlaying());
        // "x" keeps its place in the queue although it was skipped.
        QCOMPARE(queueIDs(), (QStringList{"a", "x", "b"}));
        // The message about "x" must still be there once "b" is playing.
        QCOMPARE(player().errorMessage(), std::optional<QString>("Verified R2 audio is unavailable for this song."));
    }

    // A cycle reset lets songs heard earlier come back, but never one still ahead in the queue.
    void aCycleResetStartsTheSeenSongsOver()
    {
        m_worker->respond("POST", mixRoute, FixtureResponse::ok(mixAnswer({"a", "c", "d", "e"}, true)));
        launch();

        // Starts at index 2: "a" and "b" lie behind, "c" is current and "d" is ahead.
        player().play(songs({"a", "b", "c", "d"}), 2, "catalog");
        // Of the four songs offered, "a" may return and "e" is new, while "c" and "d" are refused:
        // 4 + 2 = 6.
        QTRY_COMPARE(player().queue().size(), 6);

        QCOMPARE(queueIDs(), (QStringList{"a", "b", "c", "d", "a", "e"}));
        // The record starts again from the current song and the two just added, so "b" is no
        // longer in it.
        QCOMPARE(sorted(player().mixSeenSongIDs()), (QStringList{"a", "c", "e"}));
    }

    void anEmptiedQueueResumesWithTheNextNewSong()
    {
        // Two answers without news, then one with "b": the first comes while "a" plays, the second
        // while the player waits, the third after the retry.
        m_worker->respondInOrder("POST", mixRoute,
                                 {FixtureResponse::ok(mixAnswer({"a"})), FixtureResponse::ok(mixAnswer({"a"})),
                                  FixtureResponse::ok(mixAnswer({"b"}))});
        song("b");
        launch();
        player().play(entry("a"));
        QTRY_COMPARE(mixRequests().size(), 1);
        QTRY_VERIFY(!player().isMixLoading());
        // Playback must really have begun, or the check that it stops would pass for the wrong
        // reason.
        QTRY_VERIFY(player().isPlaying());

        // The queue runs out while mixing: playback stops and waits for the mix.
        player().next(PlaybackTerminalReason::next);
        QVERIFY(!player().isPlaying());
        QVERIFY(player().resumeWhenMixArrives());
        QTRY_COMPARE(mixRequests().size(), 2);

        // The answer brings nothing new: rather than stand silent for good, it asks again later.
        QTRY_COMPARE(m_rig->clock.pendingDelays(), Delays{2s});
        // The wait for the mix outlasts an empty-handed answer, so the next one can still start
        // playback.
        QVERIFY(player().resumeWhenMixArrives());
        QCOMPARE(player().currentIndex(), 0);

        m_rig->clock.advance(2s);
        QTRY_COMPARE(queueIDs(), (QStringList{"a", "b"}));
        // The new song is started as well as queued: the index moves from 0 to 1 without any call
        // from the test.
        QCOMPARE(player().currentIndex(), 1);
        QVERIFY(!player().resumeWhenMixArrives());
        QCOMPARE(player().current()->id, QString("b"));
        QTRY_VERIFY(player().isPlaying());
    }

    void theSessionSurvivesARelaunch()
    {
        m_worker->respond("POST", mixRoute, FixtureResponse::ok(mixAnswer({"r1", "r2"})));
        launch();
        player().play(entry("a"));
        QTRY_COMPARE(player().queue().size(), 3);
        // Copied before stop(), which destroys the controller that holds the list.
        const QStringList seen = player().mixSeenSongIDs();
        m_rig->stop();

        const auto stored = m_rig->defaults->data(PlayerController::mixKey);
        QVERIFY(stored);
        // "r1" and "r2" are among the seen songs because they were offered, but the recent songs
        // hold just "a", the one that was played.
        QCOMPARE(StrictJsonReader::read<PersistedMixState>(*stored),
                 (PersistedMixState{true, QString("mix-1"), "a", seen, {"a"}}));

        launch();
        QVERIFY(player().isMixMode());
        QCOMPARE(player().mixID(), std::optional<QString>("mix-1"));
        QCOMPARE(player().mixSeedSongID(), std::optional<QString>("a"));
        QCOMPARE(player().mixSeenSongIDs(), seen);
        QCOMPARE(player().mixRecentSongIDs(), QStringList{"a"});
        // Nothing is asked until something asks.
        settle();
        QVERIFY(!player().isMixLoading());
        // Still the one request from before the relaunch: restoring a session does not ask by
        // itself.
        QCOMPARE(mixRequests().size(), 1);

        // Three entries remain, which is within the limit of five, so this call does ask.
        player().requestMoreMixIfRunningLow();
        QTRY_COMPARE(mixRequests().size(), 2);
        // The restored mix is continued under its old id and seed, not begun anew.
        QCOMPARE(bodyOf(mixRequests().last()).value("mixId").toString(), QString("mix-1"));
        QCOMPARE(bodyOf(mixRequests().last()).value("seedSongId").toString(), QString("a"));
    }

    void aRelaunchWithAutoplayOffKeepsTheMixOff()
    {
        m_worker->respond("POST", mixRoute, FixtureResponse::ok(mixAnswer({"r1"})));
        launch();
        player().play(entry("a"));
        QTRY_COMPARE(player().queue().size(), 2);
        // Written to the store and not through the controller, so the running mix isn't left first
        // and its record is still there for the relaunch. stop() then saves both.
        m_rig->defaults->setBool(PlayerController::autoPlayKey, false);
        m_rig->stop();

        launch();
        QVERIFY(!player().isMixMode());
        // The id is read back even though the mix stays off.
        QCOMPARE(player().mixID(), std::optional<QString>("mix-1"));
        player().requestMoreMixIfRunningLow();
        // Shortening the queue is another occasion to ask, and with autoplay off it must not lead
        // to a request either.
        player().removeFromQueue(1);
        settle();
        QCOMPARE(mixRequests().size(), 1);
        // The record is gone from the store by now, so a later launch has no session to take up.
        QVERIFY(!m_rig->defaults->contains(PlayerController::mixKey));
    }
};

// Runs on a core application with an event loop but no display, which the timers, sockets and QTRY
// waits here can work with.
QTEST_GUILESS_MAIN(TestAutoMix)
#include "tst_automix.moc"
