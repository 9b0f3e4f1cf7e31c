// Playback sessions on the real audio engine (null output): songs streamed over HTTPS with byte
// ranges from the loopback fixture server, and downloaded files.

#include "PlaybackRig.h"
#include "StrictJsonWriter.h"
#include "TestCertificateAuthority.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;
using Kind = RecordingTelemetry::Event::Kind;
using Status = NowPlayingCenter::PlaybackStatus;

namespace {

constexpr int kWait = 10000;

} // namespace

class TestPlaybackSessions : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<GeneratedAudio> m_audio;
    std::optional<ScopedEnvironmentVariable> m_trust;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<PlaybackRig> m_rig;
    // One controller for the rows that only compute.
    std::unique_ptr<PlaybackRig> m_computeRig;

    PlaybackRig &rig() { return *m_rig; }

    // A 5 s song streamed from the fixture server.
    Song streamed(const QString &id, int tone = 0, const QByteArray &path = {})
    {
        Song song = testSong(id, 5.0);
        song.audioUrl = m_server->url(path.isEmpty() ? "/audio/" + QByteArray::number(tone) + ".mp3" : path).toString();
        return song;
    }

    // A guest's song: the preview window from 1.5 s, 1.5 s long.
    Song preview(const QString &id, const QByteArray &path = {})
    {
        Song song = streamed(id, 1, path);
        song.previewStartSeconds = 1.5;
        song.previewDurationSeconds = 1.5;
        return song;
    }

    PlaybackQueueEntry entry(const Song &song)
    {
        return PlaybackQueueEntry{m_rig->random.uuid(), song, std::nullopt, QStringLiteral("catalog")};
    }

    PlayerController &launch(bool untimed = false)
    {
        m_rig = std::make_unique<PlaybackRig>(untimed);
        PlayerController &controller = m_rig->start();
        controller.setDownloadManager(&m_rig->downloads);
        controller.toggleAutoPlay(); // no mix in these tests
        return controller;
    }

    void waitUntilPlaying(PlayerController &controller, double position = 0.2)
    {
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() > position, kWait);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_audio = std::make_unique<GeneratedAudio>(2, 5.0);
        QVERIFY2(m_audio->isValid(), "sox could not make the test audio: run tools/install-deps.sh");
        m_trust.emplace(TestCertificateAuthority::trusted().trustThroughEnvironment());
        m_server = std::make_unique<FixtureServer>(FixtureServer::Transport::Tls);
        for (int tone = 0; tone < 2; ++tone)
            m_server->serveBytes(QStringLiteral("/audio/%1.mp3").arg(tone), m_audio->bytes(tone), "audio/mpeg");
        // The same song from a server slow to answer: the start of a preview must wait for it.
        const QByteArray bytes = m_audio->bytes(1);
        m_server->handle("GET", "/slow/1.mp3", [bytes](const RecordedRequest &request) {
            return FixtureResponse::byteRange(request, bytes, "audio/mpeg").after(400ms);
        });
        m_server->respond("GET", "/missing.mp3", FixtureResponse::withStatus(404, "not here"));
        m_server->respond("GET", "/notes.mp3", FixtureResponse::ok(QByteArray(20000, 'x'), "audio/mpeg"));
    }

    void cleanup() { m_rig.reset(); }
    void cleanupTestCase() { m_computeRig.reset(); }

    void streamsOverHttpsWithRangesAndPauses()
    {
        PlayerController &controller = launch();
        m_server->clearRequests();
        controller.play(entry(streamed("A")));
        QVERIFY(controller.isPlaying());
        QCOMPARE(rig().center.playbackStatus(), Status::Playing);
        waitUntilPlaying(controller);
        QVERIFY(!controller.errorMessage());
        QVERIFY2(std::abs(controller.duration() - 5.0) < 0.1, qPrintable(QString::number(controller.duration())));
        const auto requests = m_server->requestsTo("GET", "/audio/0.mp3");
        QVERIFY(!requests.isEmpty());
        QVERIFY(std::any_of(requests.begin(), requests.end(),
                            [](const RecordedRequest &r) { return r.header("Range").startsWith("bytes="); }));

        // A pause shows on the desktop at once and the time stands still.
        QSignalSpy status(&rig().center, &NowPlayingCenter::playbackStatusChanged);
        controller.togglePlayPause();
        QVERIFY(!controller.isPlaying());
        QCOMPARE(rig().center.playbackStatus(), Status::Paused);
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
        QCOMPARE(rig().center.playbackStatus(), Status::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() > pausedAt + 0.2, kWait);
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 1);
    }

    void seekMovesWithinTheWindowAndOnlyTheLastCompletionCounts()
    {
        PlayerController &controller = launch();
        controller.play(entry(streamed("A")));
        waitUntilPlaying(controller, 0.1);
        controller.togglePlayPause();
        QSignalSpy seeking(&controller, &PlayerController::isSeekingChanged);
        controller.seek(0.2);
        controller.seek(0.6);
        QVERIFY(controller.isSeeking());
        QCOMPARE(controller.position(), 0.6 * controller.duration());
        QTRY_VERIFY_WITH_TIMEOUT(!controller.isSeeking(), kWait);
        // Set once, cleared once: the first completion was overtaken.
        QCOMPARE(seeking.count(), 2);
        QTest::qWait(100);
        const double target = 0.6 * controller.duration();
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

    void guestHearsThePreviewWindowOnce_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("expanded");
        QTest::addRow("prompt at once") << QByteArray() << false;
        QTest::addRow("prompt after the expanded player closed") << QByteArray() << true;
        QTest::addRow("slow server") << QByteArray("/slow/1.mp3") << false;
    }

    // The window starts at its start, ends once with the sign-in prompt, and the queue waits;
    // next still moves on.
    void guestHearsThePreviewWindowOnce()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, expanded);
        PlayerController &controller = launch();
        rig().signedIn = false;
        controller.setShowExpandedPlayer(expanded);
        QList<double> times;
        connect(&rig().player, &AudioPlayer::timeTicked, &controller, [&](double t) { times.append(t); });
        controller.play(QList<Song>{preview("A", path), streamed("B")}, 0, "catalog");
        QCOMPARE(controller.playbackStartSeconds(), 1.5);
        QCOMPARE(controller.duration(), 1.5);
        QVERIFY(!controller.isFullPlaybackSession());
        QTRY_VERIFY_WITH_TIMEOUT(controller.hasFinishedCurrent(), kWait);
        QVERIFY(!times.isEmpty());
        // Nothing before the window was heard.
        QVERIFY2(*std::min_element(times.begin(), times.end()) >= 1.5 - 1e-6, qPrintable(QString::number(times.first())));

        QCOMPARE(controller.position(), controller.duration());
        QVERIFY(!controller.isPlaying());
        QCOMPARE(controller.currentIndex(), 0);
        QCOMPARE(controller.showExpandedPlayer(), false);
        if (expanded) {
            QVERIFY(!controller.showPlaybackAuthentication());
            rig().clock.advance(349ms);
            QVERIFY(!controller.showPlaybackAuthentication());
            rig().clock.advance(1ms);
        }
        QVERIFY(controller.showPlaybackAuthentication());
        QTest::qWait(300);
        const auto ended = rig().telemetry.of(Kind::ended);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().reason, std::optional(PlaybackTerminalReason::completed));
        // Reported where the tick that crossed the end found it.
        QVERIFY2(ended.first().position >= 1.5 && ended.first().position < 3.0,
                 qPrintable(QString::number(ended.first().position)));
        QCOMPARE(controller.currentIndex(), 0);

        // Next (here the desktop's) still moves on after the window played out.
        QVERIFY(rig().center.isCommandEnabled(NowPlayingCenter::Command::NextTrack));
        rig().center.requestNext();
        QTRY_COMPARE(controller.currentIndex(), 1);
        QVERIFY(controller.isPlaying());
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 2);
        QCOMPARE(rig().telemetry.of(Kind::ended).size(), 1);
    }

    void guestReplaysTheWindowAndSigningInOpensTheSong()
    {
        PlayerController &controller = launch();
        rig().signedIn = false;
        controller.play(entry(preview("A")));
        QTRY_VERIFY_WITH_TIMEOUT(controller.showPlaybackAuthentication(), kWait);
        const QUuid session = controller.playbackSessionID();

        // Play again: the same session, from the window's start.
        controller.togglePlayPause();
        QVERIFY(controller.isPlaying());
        QVERIFY(!controller.hasFinishedCurrent());
        QCOMPARE(controller.playbackSessionID(), session);
        QVERIFY(rig().player.currentTime() >= 1.5);
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() > 0.1, kWait);

        // Signing in: the whole song from 0:00, still playing, prompt gone.
        rig().signedIn = true;
        controller.refreshPlaybackAccess();
        QVERIFY(controller.isFullPlaybackSession());
        QCOMPARE(controller.playbackStartSeconds(), 0.0);
        QCOMPARE(controller.duration(), 5.0);
        QCOMPARE(controller.position(), 0.0);
        QVERIFY(!controller.showPlaybackAuthentication());
        QVERIFY(controller.isPlaying());
        QCOMPARE(controller.playbackSessionID(), session);
        QCOMPARE(rig().player.currentTime(), 0.0);
        QVERIFY(rig().center.isCommandEnabled(NowPlayingCenter::Command::ChangePosition));

        // Signing out: back to the window's start; playing or not stays as it was.
        controller.togglePlayPause();
        rig().signedIn = false;
        controller.refreshPlaybackAccess();
        QVERIFY(!controller.isFullPlaybackSession());
        QCOMPARE(controller.playbackStartSeconds(), 1.5);
        QVERIFY(!controller.isPlaying());
        QCOMPARE(rig().player.currentTime(), 1.5);
        QVERIFY(!rig().center.isCommandEnabled(NowPlayingCenter::Command::ChangePosition));
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 1);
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
        QCOMPARE(rig().center.playbackStatus(), Status::Paused);
        QCOMPARE(controller.position(), 0.0);

        // Play tries the song again.
        m_server->clearRequests();
        controller.togglePlayPause();
        QVERIFY(controller.isPlaying());
        QVERIFY(!controller.errorMessage());
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->requestsTo("GET", QString::fromLatin1(path)).isEmpty(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(controller.errorMessage(), std::optional(message), kWait);
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 2);
    }

    void songWithoutAudioDoesNotPlayThePreviousOne_data()
    {
        QTest::addColumn<std::optional<QString>>("audioUrl");
        QTest::addRow("no address") << std::optional<QString>();
        QTest::addRow("a local file") << std::optional<QString>(QUrl::fromLocalFile(m_audio->path(0)).toString());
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
        rig().downloads.audio.insert("L", QUrl::fromLocalFile(m_audio->path(0)));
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

    void downloadedSongsPlayInFullAndGuestsPauseInTheBackground_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<bool>("keepsPlaying");
        QTest::addRow("guest, downloaded") << false << true << false;
        QTest::addRow("guest, streamed") << false << false << false;
        QTest::addRow("signed in, streamed") << true << false << true;
    }

    void downloadedSongsPlayInFullAndGuestsPauseInTheBackground()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, downloaded);
        QFETCH(bool, keepsPlaying);
        PlayerController &controller = launch();
        rig().signedIn = signedIn;
        Song song = preview("D");
        song.previewDurationSeconds = 3.0;
        if (downloaded) {
            song.audioUrl.reset();
            rig().downloads.audio.insert("D", QUrl::fromLocalFile(m_audio->path(1)));
        }
        controller.play(entry(song));
        QCOMPARE(controller.isFullPlaybackSession(), signedIn || downloaded);
        QCOMPARE(controller.duration(), signedIn || downloaded ? 5.0 : 3.0);
        if (downloaded)
            QCOMPARE(rig().player.source(), QUrl::fromLocalFile(m_audio->path(1)));
        waitUntilPlaying(controller, 0.1);
        controller.handleDidEnterBackground();
        QCOMPARE(controller.isPlaying(), keepsPlaying);
        const auto ended = rig().telemetry.of(Kind::ended);
        QCOMPARE(ended.size(), keepsPlaying ? 0 : 1);
        if (!keepsPlaying) {
            QCOMPARE(ended.first().reason, std::optional(PlaybackTerminalReason::backgrounded));
            QCOMPARE(rig().center.playbackStatus(), Status::Paused);
            // The same session goes on when the guest plays again.
            QVERIFY(!controller.hasFinishedCurrent());
            controller.togglePlayPause();
            QVERIFY(controller.isPlaying());
            QCOMPARE(rig().telemetry.of(Kind::started).size(), 1);
        }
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
    }

    void playableWindow_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<std::optional<double>>("length");
        QTest::addColumn<std::optional<double>>("start");
        QTest::addColumn<std::optional<double>>("window");
        QTest::addColumn<double>("expectedStart");
        QTest::addColumn<double>("expectedDuration");
        QTest::addColumn<QString>("remaining");
        using D = std::optional<double>;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addRow("full") << true << D(125.4) << D(45) << D(30) << 0.0 << 125.4 << "-2:05";
        QTest::addRow("full, no length") << true << D() << D(45) << D(30) << 0.0 << 0.0 << "-0:00";
        QTest::addRow("full, negative length") << true << D(-3) << D() << D() << 0.0 << 0.0 << "-0:00";
        QTest::addRow("preview") << false << D(200) << D(45) << D(30) << 45.0 << 30.0 << "-0:30";
        QTest::addRow("preview past the end") << false << D(200) << D(45) << D(300) << 45.0 << 155.0 << "-2:35";
        QTest::addRow("preview, no length") << false << D() << D(45) << D(30) << 45.0 << 30.0 << "-0:30";
        QTest::addRow("no preview fields") << false << D(200) << D() << D() << 0.0 << 200.0 << "-3:20";
        QTest::addRow("no fields at all") << false << D() << D() << D() << 0.0 << 0.0 << "-0:00";
        QTest::addRow("window of 0") << false << D(200) << D(45) << D(0) << 45.0 << 155.0 << "-2:35";
        QTest::addRow("negative window") << false << D(200) << D(45) << D(-5) << 45.0 << 155.0 << "-2:35";
        QTest::addRow("negative start") << false << D(200) << D(-10) << D(30) << 0.0 << 30.0 << "-0:30";
        QTest::addRow("start not a number") << false << D(200) << D(nan) << D(30) << 0.0 << 30.0 << "-0:30";
        QTest::addRow("start past the end") << false << D(60) << D(90) << D(30) << 90.0 << 30.0 << "-0:30";
        QTest::addRow("hours not folded") << true << D(3725) << D() << D() << 0.0 << 3725.0 << "-62:05";
    }

    void playableWindow()
    {
        QFETCH(bool, signedIn);
        QFETCH(std::optional<double>, length);
        QFETCH(std::optional<double>, start);
        QFETCH(std::optional<double>, window);
        QFETCH(double, expectedStart);
        QFETCH(double, expectedDuration);
        QFETCH(QString, remaining);
        if (!m_computeRig) {
            launch();
            m_computeRig = std::move(m_rig);
        }
        PlayerController &controller = m_computeRig->controller();
        m_computeRig->signedIn = signedIn;
        Song song = testSong("W", length);
        song.previewStartSeconds = start;
        song.previewDurationSeconds = window;
        controller.configurePlaybackWindow(song, false);
        QCOMPARE(controller.isFullPlaybackSession(), signedIn);
        QCOMPARE(controller.playbackStartSeconds(), expectedStart);
        QCOMPARE(controller.duration(), expectedDuration);
        QCOMPARE(controller.formattedRemainingTime(), remaining);
        QCOMPARE(controller.progress(), 0.0);
        // A downloaded file always plays whole.
        controller.configurePlaybackWindow(song, true);
        QVERIFY(controller.isFullPlaybackSession());
        QCOMPARE(controller.playbackStartSeconds(), 0.0);
    }
};

QTEST_MAIN(TestPlaybackSessions)
#include "tst_playbacksessions.moc"
