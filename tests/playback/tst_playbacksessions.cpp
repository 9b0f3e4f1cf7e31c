// Playback sessions on the real audio engine (null output): songs streamed over HTTPS with byte
// ranges from the loopback fixture server, and downloaded files. The guest's preview window is
// in tst_guestpreview.

#include "YouTubeMediaEngine.h"
#include "PlaybackRig.h"
#include "StrictJsonWriter.h"

#include <QSignalSpy>

#include <limits>
#include <utility>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

// The real player whose seek completions are held back while `holding`, so that a test can hand
// them to the controller one at a time, in the order the engine reported them. Its time ticks are
// held back too while `holdingTicks`, so that a test can put a report of its own after them.
class HeldSeekPlayer final : public AudioPlayer {
public:
    explicit HeldSeekPlayer(AudioPlayer &inner)
        : m_inner(inner)
    {
        connect(&inner, &AudioPlayer::timeTicked, this, [this](double seconds) {
            if (holdingTicks)
                heldTicks.append(seconds);
            else
                Q_EMIT timeTicked(seconds);
        });
        connect(&inner, &AudioPlayer::durationChanged, this, &AudioPlayer::durationChanged);
        connect(&inner, &AudioPlayer::itemStatusChanged, this, &AudioPlayer::itemStatusChanged);
        connect(&inner, &AudioPlayer::playedToEnd, this, &AudioPlayer::playedToEnd);
        connect(&inner, &AudioPlayer::itemFailed, this, &AudioPlayer::itemFailed);
    }

    void load(const QUrl &source) override { m_inner.load(source); }
    void unload() override { m_inner.unload(); }
    void play() override { m_inner.play(); }
    void pause() override { m_inner.pause(); }
    void seek(double seconds, SeekCompletion completion) override
    {
        if (!holding || !completion) {
            m_inner.seek(seconds, std::move(completion));
            return;
        }
        const qsizetype asked = m_seeksAsked++;
        m_inner.seek(seconds, [this, asked, completion](bool finished) {
            held.append({asked, completion, finished});
        });
    }
    void setVolume(double volume) override { m_inner.setVolume(volume); }
    ItemStatus itemStatus() const override { return m_inner.itemStatus(); }
    bool isPlaying() const override { return m_inner.isPlaying(); }
    double currentTime() const override { return m_inner.currentTime(); }
    std::optional<double> duration() const override { return m_inner.duration(); }
    double volume() const override { return m_inner.volume(); }
    QUrl source() const override { return m_inner.source(); }

    struct Held {
        qsizetype asked; // which seek, in the order they were asked
        SeekCompletion completion;
        bool finished;
    };

    // mpv may report a landed seek before the one it overtook: the test picks by the order asked.
    const Held *reportOf(qsizetype asked) const
    {
        for (const Held &report : held)
            if (report.asked == asked)
                return &report;
        return nullptr;
    }

    // Hands the controller the completion of the `asked`-th seek.
    bool release(qsizetype asked)
    {
        const Held *report = reportOf(asked);
        if (!report)
            return false;
        report->completion(report->finished);
        return true;
    }

    // A time report, as the engine's observer makes them.
    void report(double seconds) { Q_EMIT timeTicked(seconds); }

    bool holding = true;
    QList<Held> held;
    bool holdingTicks = false;
    QList<double> heldTicks;

private:
    AudioPlayer &m_inner;
    qsizetype m_seeksAsked = 0;
};

} // namespace

class TestPlaybackSessions : public QObject, private StreamedPlaybackFixture {
    Q_OBJECT

private:
    // Outlives the controller that drives it.
    std::unique_ptr<HeldSeekPlayer> m_heldSeeks;

    FixtureServer &server() { return m_audio->server(); }

    PlayerController &launch(bool untimed = false, bool holdSeeks = false)
    {
        m_rig = std::make_unique<PlaybackRig>(untimed);
        if (holdSeeks) {
            m_heldSeeks = std::make_unique<HeldSeekPlayer>(m_rig->player);
            m_rig->audioPlayer = m_heldSeeks.get();
        }
        return m_rig->startWithoutMix();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_audio = std::make_unique<AudioServer>(2, 5.0);
        QVERIFY2(m_audio->isValid(), "sox could not make the test audio: run tools/install-deps.sh");
        server().respond("GET", "/missing.mp3", FixtureResponse::withStatus(404, "not here"));
        server().respond("GET", "/notes.mp3", FixtureResponse::ok(QByteArray(20000, 'x'), "audio/mpeg"));
    }

    void cleanup()
    {
        m_rig.reset();
        m_heldSeeks.reset();
    }

    void streamsOverHttpsWithRangesAndPauses()
    {
        PlayerController &controller = launch();
        server().clearRequests();
        controller.play(entry(streamed("A")));
        QVERIFY(controller.isPlaying());
        QCOMPARE(rig().center.playbackStatus(), Status::Playing);
        waitUntilPlaying(controller);
        QVERIFY(!controller.errorMessage());
        QVERIFY2(std::abs(controller.duration() - 5.0) < 0.1, qPrintable(QString::number(controller.duration())));
        const auto requests = server().requestsTo("GET", "/audio/0.mp3");
        QVERIFY(!requests.isEmpty());
        QVERIFY(std::any_of(requests.begin(), requests.end(),
                            [](const RecordedRequest &r) { return r.header("Range").startsWith("bytes="); }));

        // A pause shows on the desktop at once and the time stands still.
        QSignalSpy status(&rig().center, &NowPlayingCenter::playbackStatusChanged);
        controller.togglePlayPause();
        QVERIFY(!controller.isPlaying());
        QTRY_COMPARE(rig().center.playbackStatus(), Status::Paused);
        QCOMPARE(status.count(), 1);
        QCOMPARE(rig().telemetry.of(Kind::checkpoint).last().position, controller.position());
        QTest::qWait(300);
        const double pausedAt = controller.position();
        QTest::qWait(300);
        QCOMPARE(controller.position(), pausedAt);
        // The desktop's position stands still too (near where the pause was published).
        QVERIFY(std::abs(rig().center.position() - pausedAt) < 0.25);
        const double shown = rig().center.position();
        QTest::qWait(200);
        QCOMPARE(rig().center.position(), shown);

        controller.togglePlayPause();
        QVERIFY(controller.isPlaying());
        QTRY_COMPARE(rig().center.playbackStatus(), Status::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() > pausedAt + 0.2, kWait);
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 1);
    }

    void seekMovesWithinTheWindowAndOnlyTheLastCompletionCounts()
    {
        PlayerController &controller = launch(false, true);
        HeldSeekPlayer &engine = *m_heldSeeks;
        controller.play(entry(streamed("A")));
        waitUntilPlaying(controller, 0.1);
        controller.togglePlayPause();
        QSignalSpy seeking(&controller, &PlayerController::isSeekingChanged);
        controller.seek(0.2);
        controller.seek(0.6);
        QVERIFY(controller.isSeeking());
        const double target = 0.6 * controller.duration();
        QCOMPARE(controller.position(), target);
        // The engine reports both, in either order: the first landed or overtaken, as mpv's timing
        // has it (on a busy machine it may land before the second arrives), the second landed.
        QTRY_COMPARE_WITH_TIMEOUT(engine.held.size(), 2, kWait);
        QCOMPARE(engine.reportOf(1)->finished, true);
        // The first seek's completion ends nothing: the second is still on its way.
        engine.release(0);
        QVERIFY(controller.isSeeking());
        QCOMPARE(controller.position(), target);
        engine.release(1);
        QVERIFY(!controller.isSeeking());
        // Set once, cleared once.
        QCOMPARE(seeking.count(), 2);
        // Delivered as they come, a landed seek leaves the paused position on its target.
        engine.holding = false;
        controller.seek(0.6);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.isSeeking(), kWait);
        QTest::qWait(100);
        QCOMPARE(controller.position(), target);
        // mpv's null output reports a paused time up to its buffer (about 0.2 s) early; playing on
        // goes on from the target.
        controller.togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() > target + 0.1, kWait);
        controller.togglePlayPause();

        // Out of range lands on the ends of the window.
        controller.seek(1.5);
        QCOMPARE(controller.position(), controller.duration());
        controller.seek(-1);
        QCOMPARE(controller.position(), 0.0);
        controller.skip(-15);
        QCOMPARE(controller.position(), 0.0);
        controller.skip(2);
        QCOMPARE(controller.position(), 2.0);
    }

    // mpv takes a pause and a seek right after it together: its pause report, or its paused time
    // (up to its output buffer, about 0.2 s, early), may reach the controller only after the seek
    // has landed. Paused, the position stands on the target until playback goes on.
    void aPausedSeekStandsOnItsTarget_data()
    {
        QTest::addColumn<bool>("pauseFirst");
        QTest::addColumn<bool>("earlyTime");
        QTest::addRow("paused, then sought; the pause's time comes last") << true << false;
        QTest::addRow("paused, then sought; the early paused time comes last") << true << true;
        QTest::addRow("sought, then paused before it landed") << false << true;
    }

    void aPausedSeekStandsOnItsTarget()
    {
        QFETCH(bool, pauseFirst);
        QFETCH(bool, earlyTime);
        PlayerController &controller = launch(false, true);
        HeldSeekPlayer &engine = *m_heldSeeks;
        controller.play(entry(streamed("A")));
        waitUntilPlaying(controller, 0.1);
        engine.holdingTicks = true;
        const double playedTo = controller.position();
        if (pauseFirst)
            controller.togglePlayPause();
        controller.seek(0.6);
        if (!pauseFirst)
            controller.togglePlayPause();
        QVERIFY(!controller.isPlaying());
        const double target = 0.6 * controller.duration();
        QTRY_COMPARE_WITH_TIMEOUT(engine.held.size(), 1, kWait);
        QVERIFY(engine.release(0));
        QVERIFY(!controller.isSeeking());
        QCOMPARE(controller.position(), target);

        engine.report(earlyTime ? target - 0.19 : playedTo);
        QCOMPARE(controller.position(), target);
        // What the engine itself reported meanwhile changes nothing either.
        for (const double seconds : std::exchange(engine.heldTicks, {}))
            engine.report(seconds);
        QCOMPARE(controller.position(), target);

        // Playing on moves the position again, and the next pause takes the engine's report.
        engine.holdingTicks = false;
        controller.togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() > target + 0.1, kWait);
        engine.holdingTicks = true;
        controller.togglePlayPause();
        const double pausedAt = controller.position() + 0.05;
        engine.report(pausedAt);
        QCOMPARE(controller.position(), pausedAt);
    }

    void failedLoadEndsAsAFailure_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("message");
        QTest::addRow("not found") << QByteArray("/missing.mp3") << "This song's audio could not be loaded.";
        QTest::addRow("not audio") << QByteArray("/notes.mp3")
                                   << "This song's audio is in a format that cannot be played.";
    }

    void failedLoadEndsAsAFailure()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, message);
        PlayerController &controller = launch();
        controller.play(entry(streamed("A", 0, path)));
        QVERIFY(controller.isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(controller.errorMessage(), std::optional(message), kWait);
        QVERIFY(!controller.isPlaying());
        QTRY_COMPARE(rig().center.playbackStatus(), Status::Paused);
        QCOMPARE(controller.position(), 0.0);

        // Play tries the song again.
        server().clearRequests();
        controller.togglePlayPause();
        QVERIFY(controller.isPlaying());
        QVERIFY(!controller.errorMessage());
        QTRY_VERIFY_WITH_TIMEOUT(!server().requestsTo("GET", QString::fromLatin1(path)).isEmpty(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(controller.errorMessage(), std::optional(message), kWait);
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 2);
    }

    // Songs the queue reaches by itself (the song before ended) that cannot play are passed over,
    // with the reason shown while the next one plays; three in a row at most.
    void theQueuePassesOverSongsThatCannotPlay_data()
    {
        const QString notLoaded = QStringLiteral("This song's audio could not be loaded.");
        const QString noAddress = QStringLiteral("Verified R2 audio is unavailable for this song.");
        const QString notAudio = QStringLiteral("This song's audio is in a format that cannot be played.");
        // The entries after the first (ok: plays; missing, notes: fail in the engine; none: no
        // address), and the entries the queue stops at in turn: each plays out but the last.
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QList<int>>("stops");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("message");
        QTest::addRow("not found") << QStringList{"missing", "ok"} << QList<int>{2} << true << notLoaded;
        QTest::addRow("no address") << QStringList{"none", "ok"} << QList<int>{2} << true << noAddress;
        QTest::addRow("not audio") << QStringList{"notes", "ok"} << QList<int>{2} << true << notAudio;
        QTest::addRow("three in a row") << QStringList{"missing", "none", "notes", "ok"} << QList<int>{4} << true
                                        << notAudio;
        QTest::addRow("a fourth one stays") << QStringList{"missing", "none", "notes", "missing", "ok"}
                                            << QList<int>{4} << false << notLoaded;
        QTest::addRow("the last entry stays") << QStringList{"missing"} << QList<int>{1} << false << notLoaded;
        QTest::addRow("a song that plays between counts again")
            << QStringList{"missing", "ok", "none", "notes", "missing", "ok"} << QList<int>{2, 6} << true << notLoaded;
    }

    void theQueuePassesOverSongsThatCannotPlay()
    {
        QFETCH(QStringList, kinds);
        QFETCH(QList<int>, stops);
        QFETCH(bool, playing);
        QFETCH(QString, message);
        PlayerController &controller = launch();
        QList<Song> list{streamed("S0", 0)};
        for (const QString &kind : kinds) {
            const QString id = QStringLiteral("S%1").arg(list.size());
            Song song = streamed(id, 1);
            if (kind == u"missing")
                song = streamed(id, 0, "/missing.mp3");
            else if (kind == u"notes")
                song = streamed(id, 0, "/notes.mp3");
            else if (kind == u"none")
                song.audioUrl.reset();
            list.append(song);
        }
        controller.play(list, 0, "catalog");
        for (int stop : stops) {
            // The song that plays now plays out its last half second.
            waitUntilPlaying(controller, 0.1);
            controller.seek(0.9);
            QTRY_COMPARE_WITH_TIMEOUT(int(controller.currentIndex()), stop, kWait);
        }
        const int landsOn = stops.last();
        QTRY_COMPARE_WITH_TIMEOUT(controller.errorMessage(), std::optional(message), kWait);
        if (playing) {
            waitUntilPlaying(controller, 0.1);
            QVERIFY(controller.isPlaying());
            // The reason stays while the next song plays.
            QCOMPARE(controller.errorMessage(), std::optional(message));
        } else {
            QTest::qWait(300);
            QVERIFY(!controller.isPlaying());
        }
        QCOMPARE(int(controller.currentIndex()), landsOn);
        // Each skipped song that started ended as a skip; nothing after the stop was started.
        for (const auto &event : rig().telemetry.of(Kind::ended)) {
            if (kinds.value(event.songID.mid(1).toInt() - 1, "ok") != u"ok")
                QCOMPARE(event.reason, std::optional(PlaybackTerminalReason::skipped));
        }
        for (const auto &event : rig().telemetry.of(Kind::started))
            QVERIFY2(event.songID.mid(1).toInt() <= landsOn, qPrintable(event.songID));

        // The user's next choice clears the reason.
        controller.playQueueEntry(0);
        QVERIFY(!controller.errorMessage());
    }

    // A song the user moves to stays with its error; nothing is skipped for the user.
    void aSongTheUserChoseStaysWithItsError_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("next") << "next";
        QTest::addRow("a queue entry") << "entry";
        QTest::addRow("previous") << "previous";
        QTest::addRow("the desktop's next") << "remote";
    }

    void aSongTheUserChoseStaysWithItsError()
    {
        QFETCH(QString, how);
        PlayerController &controller = launch();
        const QList<Song> list{streamed("A", 0), streamed("M", 0, "/missing.mp3"), streamed("B", 1)};
        controller.play(list, how == u"previous" ? 2 : 0, "catalog");
        waitUntilPlaying(controller, 0.1);
        if (how == u"next")
            controller.next(PlaybackTerminalReason::next);
        else if (how == u"entry")
            controller.playQueueEntry(1);
        else if (how == u"previous")
            controller.previous();
        else
            rig().center.requestNext();
        QTRY_COMPARE_WITH_TIMEOUT(controller.errorMessage(), std::optional<QString>("This song's audio could not be loaded."),
                                  kWait);
        QCOMPARE(int(controller.currentIndex()), 1);
        QTest::qWait(300);
        QCOMPARE(int(controller.currentIndex()), 1);
        QVERIFY(!controller.isPlaying());
        QCOMPARE(controller.current()->id, QStringLiteral("M"));
    }

    void songWithoutAudioDoesNotPlayThePreviousOne_data()
    {
        QTest::addColumn<std::optional<QString>>("audioUrl");
        QTest::addRow("no address") << std::optional<QString>();
        QTest::addRow("a local file") << std::optional<QString>(QUrl::fromLocalFile(m_audio->audio().path(0)).toString());
        QTest::addRow("another scheme") << std::optional<QString>("ftp://127.0.0.1/a.mp3");
        QTest::addRow("not an address") << std::optional<QString>("::not an address::");
    }

    void songWithoutAudioDoesNotPlayThePreviousOne()
    {
        QFETCH(std::optional<QString>, audioUrl);
        PlayerController &controller = launch();
        controller.play(entry(streamed("A")));
        waitUntilPlaying(controller, 0.1);
        Song silent = testSong("S", 5.0);
        silent.audioUrl = audioUrl;
        controller.play(entry(silent));
        QCOMPARE(controller.errorMessage(), std::optional<QString>("Verified R2 audio is unavailable for this song."));
        QCOMPARE(controller.current(), std::optional(silent));
        QCOMPARE(controller.recentlyPlayed().first(), silent);
        QVERIFY(!rig().player.hasItem());
        QVERIFY(!controller.isPlaying());
        QCOMPARE(rig().center.metadata()->title, silent.title);
        QCOMPARE(rig().center.playbackStatus(), Status::Paused);
        // Play does not bring back the song before it.
        controller.togglePlayPause();
        QVERIFY(!rig().player.hasItem());
        QVERIFY(!controller.isPlaying());
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 1);
    }

    void emptyQueueHasNoSongToStart()
    {
        PlayerController &controller = launch();
        controller.startPlayback();
        QCOMPARE(controller.errorMessage(), std::optional<QString>("No song selected."));
        QVERIFY(!controller.current());
    }

    // Untimed output plays the queue in milliseconds: each song ends once (by its item end or
    // by the end of its window, whichever comes first) and the queue moves one step per song.
    void eachSongEndsOnceAndTheQueueMovesOneStep()
    {
        PlayerController &controller = launch(true);
        rig().downloads.audio.insert("L", QUrl::fromLocalFile(m_audio->audio().path(0)));
        QList<Song> list{streamed("A", 0), testSong("L", 5.0), streamed("B", 1)};
        list[0].durationSeconds = 4.0; // the catalogue's length is not the file's
        controller.play(list, 0, "station");
        QTRY_COMPARE_WITH_TIMEOUT(rig().telemetry.of(Kind::ended).size(), 3, kWait);
        QTest::qWait(300);
        const auto ended = rig().telemetry.of(Kind::ended);
        QCOMPARE(ended.size(), 3);
        QStringList songs;
        for (const auto &event : ended) {
            songs << event.songID;
            QCOMPARE(event.reason, std::optional(PlaybackTerminalReason::completed));
            QVERIFY2(std::abs(event.position - 5.0) < 0.1, qPrintable(QString::number(event.position)));
        }
        QCOMPARE(songs, (QStringList{"A", "L", "B"}));
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 3);
        QCOMPARE(controller.currentIndex(), 2);
        QVERIFY(!controller.isPlaying());
        QCOMPARE(controller.position(), controller.duration());
        QCOMPARE(rig().center.playbackStatus(), Status::Paused);
    }

    void restoredSongLoadsAtTheFirstPlay()
    {
        m_rig = std::make_unique<PlaybackRig>();
        const QList<PlaybackQueueEntry> stored{entry(streamed("A", 0)), entry(streamed("B", 1))};
        rig().defaults->setData(PlayerController::queueKey, StrictJsonWriter::write(stored));
        rig().defaults->setInteger(PlayerController::queueIndexKey, 1);
        PlayerController &controller = rig().start();
        QCOMPARE(controller.current(), std::optional(stored[1].song));
        QVERIFY(!rig().player.hasItem());
        QVERIFY(!controller.isPlaying());
        QCOMPARE(controller.duration(), 5.0);
        QCOMPARE(controller.formattedPosition(), QStringLiteral("0:00"));
        QCOMPARE(controller.formattedRemainingTime(), QStringLiteral("-0:05"));
        QTest::qWait(100);
        QVERIFY(!rig().player.hasItem());

        controller.togglePlayPause();
        QVERIFY(controller.isPlaying());
        QCOMPARE(rig().player.source(), QUrl(*stored[1].song.audioUrl));
        waitUntilPlaying(controller, 0.1);
        QCOMPARE(rig().telemetry.of(Kind::started).first().entryID, stored[1].id);
    }

    // With a video engine attached, play, pause, seek and volume go to its page and the audio
    // player's ticks move nothing; a seek stays under way until its settling time has passed.
    void anAttachedVideoEngineTakesTheControls()
    {
        struct Page final : VideoScriptHost {
            void evaluate(const QString &script) override { calls.append(script); }
            QStringList calls;
        } page;
        YouTubeMediaEngine engine;
        engine.webView = &page;
        engine.handleReady();
        PlayerController &controller = launch();
        controller.play(entry(streamed("A")));
        waitUntilPlaying(controller, 0.1);
        controller.setYoutubeEngine(&engine);
        page.calls.clear();

        controller.togglePlayPause();
        QVERIFY(!controller.isPlaying());
        controller.togglePlayPause();
        QVERIFY(controller.isPlaying());
        controller.setVolume(0.5);
        controller.seek(0.5);
        const double target = 0.5 * controller.duration();
        QCOMPARE(page.calls, QStringList({"player.pauseVideo()", "player.playVideo()",
                                          "player.setVolume(Math.round(0.5 * 100))",
                                          "player.seekTo(" + YouTubeMediaEngine::scriptNumber(target) + ", true)"}));
        QVERIFY(controller.isSeeking());
        QCOMPARE(engine.pendingSeek, std::optional<double>(target));

        // The audio player plays on underneath, but its time is not the controller's.
        const QSignalSpy position(&controller, &PlayerController::positionChanged);
        rig().clock.advance(1199ms);
        QVERIFY(controller.isSeeking());
        rig().clock.advance(1ms);
        QVERIFY(!controller.isSeeking());
        const double audioTime = rig().player.currentTime();
        QTRY_VERIFY_WITH_TIMEOUT(rig().player.currentTime() > audioTime + 0.3, kWait);
        QCOMPARE(position.count(), 0);
        QCOMPARE(controller.position(), target);
        controller.setYoutubeEngine(nullptr);
    }

    void volumeIsClamped()
    {
        PlayerController &controller = launch();
        QSignalSpy volume(&controller, &PlayerController::volumeChanged);
        controller.setVolume(1.7);
        QCOMPARE(controller.volume(), 1.0);
        QCOMPARE(volume.count(), 0);
        controller.setVolume(-0.2);
        QCOMPARE(controller.volume(), 0.0);
        QCOMPARE(rig().player.volume(), 0.0);
        controller.setVolume(0.5);
        QCOMPARE(rig().player.volume(), 0.5);
        QCOMPARE(volume.count(), 2);
        controller.play(entry(streamed("A")));
        QCOMPARE(rig().player.volume(), 0.5);
        // A value that is no number silences rather than keeping what was.
        controller.setVolume(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(controller.volume(), 0.0);
        QCOMPARE(rig().player.volume(), 0.0);
    }

};

QTEST_MAIN(TestPlaybackSessions)
#include "tst_playbacksessions.moc"
