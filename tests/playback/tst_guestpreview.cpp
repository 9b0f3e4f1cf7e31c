// A guest's preview window on the real audio engine (null output), streamed over HTTPS from the
// loopback fixture server: where it starts, where it ends, the sign-in prompt, and what signing in
// or out and leaving the window change.

#include "PlaybackRig.h"

#include <QTest>

#include <algorithm>
#include <limits>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

// The first of the player's reported times at or past `end`; NaN when none reached it.
double firstTimeAtOrPast(const QList<double> &times, double end)
{
    // With no match, `first` equals end() and must not be dereferenced. The NaN survives the
    // callers' subtraction and cannot equal a finite reported position, so the comparison fails
    // instead of crashing.
    const auto first = std::find_if(times.begin(), times.end(), [end](double t) { return t >= end; });
    return first == times.end() ? std::numeric_limits<double>::quiet_NaN() : *first;
}

} // namespace

// Two time scales meet here. The player counts from the start of the file, the controller's
// position and duration from the start of the window: with a window from 1.5 s to 3.0 s, player
// time 2.0 is position 0.5. QObject has to stay the first base, as moc requires.
class TestGuestPreview : public QObject, private StreamedPlaybackFixture {
    Q_OBJECT

private:
    // One controller for the rows that only compute.
    std::unique_ptr<PlaybackRig> m_computeRig;

    // A guest's song: the preview window from 1.5 s, 1.5 s long.
    Song preview(const QString &id, const QByteArray &path = {})
    {
        // The window ends at 1.5 + 1.5 = 3.0 s, inside the 5 s audio, so its end comes before the
        // end of the file. The tests write 1.5 and 3.0 out, so they must change along with these
        // fields.
        Song song = streamed(id, 1, path);
        song.previewStartSeconds = 1.5;
        song.previewDurationSeconds = 1.5;
        return song;
    }

    // The controller belongs to the rig, so the reference holds until cleanup() or the next
    // launch() destroys that rig.
    PlayerController &launch()
    {
        m_rig = std::make_unique<PlaybackRig>();
        return m_rig->startWithoutMix();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // One server serves the whole run while the rigs come and go. The 5.0 is the length in
        // seconds that the tests expect as the duration of a full session.
        m_audio = std::make_unique<AudioServer>(2, 5.0);
        QVERIFY2(m_audio->isValid(), "sox could not make the test audio: run tools/install-deps.sh");
        // The same song from a server slow to answer: the start of a preview must wait for it.
        const QByteArray bytes = m_audio->audio().bytes(1);
        // The bytes are captured by value because the handler runs long after this function has
        // returned.
        m_audio->server().handle("GET", "/slow/1.mp3", [bytes](const RecordedRequest &request) {
            return FixtureResponse::byteRange(request, bytes, "audio/mpeg").after(400ms);
        });
    }

    // Qt Test calls this after each test function and each data row, so the telemetry counts and
    // the sign-in flag of one row's rig never reach the next row.
    void cleanup() { m_rig.reset(); }
    void cleanupTestCase() { m_computeRig.reset(); }

    void guestHearsThePreviewWindowOnce_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("expanded");
        QTest::addRow("prompt at once") << QByteArray() << false;
        QTest::addRow("prompt after the expanded player closed") << QByteArray() << true;
        // Ticks sent from 0:00 while the file is still on its way would land below 1.5 and fail
        // this row.
        QTest::addRow("slow server") << QByteArray("/slow/1.mp3") << false;
    }

    // The window starts at its start, ends once with the sign-in prompt, and the queue waits;
    // next still moves on.
    void guestHearsThePreviewWindowOnce()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, expanded);
        PlayerController &controller = launch();
        // The flag is set before play(), which picks the window. The next test changes it during a
        // session and then calls refreshPlaybackAccess() to have it applied.
        rig().signedIn = false;
        controller.setShowExpandedPlayer(expanded);
        QList<double> times;
        // Connected before play() so that the earliest tick is in the list; the check on the
        // smallest time depends on that.
        connect(&rig().player, &AudioPlayer::timeTicked, &controller, [&](double t) { times.append(t); });
        controller.play(QList<Song>{preview("A", path), streamed("B")}, 0, "catalog");
        QCOMPARE(controller.playbackStartSeconds(), 1.5);
        QCOMPARE(controller.duration(), 1.5);
        QVERIFY(!controller.isFullPlaybackSession());
        QTRY_VERIFY_WITH_TIMEOUT(controller.hasFinishedCurrent(), kWait);
        QVERIFY(!times.isEmpty());
        // Nothing before the window was heard.
        QVERIFY2(*std::min_element(times.begin(), times.end()) >= 1.5 - 1e-6, qPrintable(QString::number(times.first())));

        // Position is held at the window's length, 1.5, even when the last tick overshot it. The
        // index stays at 0 although B is waiting in the queue.
        QCOMPARE(controller.position(), controller.duration());
        QVERIFY(!controller.isPlaying());
        QCOMPARE(controller.currentIndex(), 0);
        QCOMPARE(controller.showExpandedPlayer(), false);
        // With the expanded player open, the prompt waits 350 ms after the end. The test moves the
        // rig's own clock, so both sides of that limit can be checked exactly: nothing at 349 ms,
        // the prompt at 350.
        if (expanded) {
            QVERIFY(!controller.showPlaybackAuthentication());
            rig().clock.advance(349ms);
            QVERIFY(!controller.showPlaybackAuthentication());
            rig().clock.advance(1ms);
        }
        QVERIFY(controller.showPlaybackAuthentication());
        // Real time passes here so that a second end or a late move to B would show up in the
        // counts below.
        QTest::qWait(300);
        const auto ended = rig().telemetry.of(Kind::ended);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().reason, std::optional(PlaybackTerminalReason::completed));
        // Reported at the first time the player gave at or past the window's end, however late a
        // busy machine delivered it.
        QCOMPARE(ended.first().position, firstTimeAtOrPast(times, 3.0) - 1.5);
        QCOMPARE(controller.currentIndex(), 0);

        // Next (here the desktop's) still moves on after the window played out.
        QVERIFY(rig().center.isCommandEnabled(NowPlayingCenter::Command::NextTrack));
        rig().center.requestNext();
        QTRY_COMPARE(controller.currentIndex(), 1);
        QVERIFY(controller.isPlaying());
        // B adds a second start, but leaving A adds no second end, because A's end was already
        // reported when its window ran out.
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 2);
        QCOMPARE(rig().telemetry.of(Kind::ended).size(), 1);
    }

    // One session is taken through a replay, a sign-in and a sign-out. The session id and the
    // single start event have to survive all three.
    void guestReplaysTheWindowAndSigningInOpensTheSong()
    {
        PlayerController &controller = launch();
        rig().signedIn = false;
        controller.play(entry(preview("A")));
        QTRY_VERIFY_WITH_TIMEOUT(controller.showPlaybackAuthentication(), kWait);
        // Kept from the finished run, to show that neither the replay nor the sign-in opens a new
        // session.
        const QUuid session = controller.playbackSessionID();

        // Play again: the same session, from the window's start.
        controller.togglePlayPause();
        QVERIFY(controller.isPlaying());
        QVERIFY(!controller.hasFinishedCurrent());
        QCOMPARE(controller.playbackSessionID(), session);
        QVERIFY(rig().player.currentTime() >= 1.5);
        // Waiting until playback has moved on makes the jump to 0:00 after signing in a real
        // change of place.
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() > 0.1, kWait);

        // Signing in: the whole song from 0:00, still playing, prompt gone.
        rig().signedIn = true;
        controller.refreshPlaybackAccess();
        // These checks follow with no turn of the event loop in between, so they see the state
        // that refreshPlaybackAccess() itself left behind.
        QVERIFY(controller.isFullPlaybackSession());
        QCOMPARE(controller.playbackStartSeconds(), 0.0);
        QCOMPARE(controller.duration(), 5.0);
        QCOMPARE(controller.position(), 0.0);
        QVERIFY(!controller.showPlaybackAuthentication());
        QVERIFY(controller.isPlaying());
        QCOMPARE(controller.playbackSessionID(), session);
        QCOMPARE(rig().player.currentTime(), 0.0);
        // The desktop may move the position in a full session only; the same command is expected
        // to be off again after signing out.
        QVERIFY(rig().center.isCommandEnabled(NowPlayingCenter::Command::ChangePosition));

        // Signing out: back to the window's start; playing or not stays as it was.
        controller.togglePlayPause();
        // The song was paused just before, so the check further down shows that the switch back to
        // the preview does not start it again.
        rig().signedIn = false;
        controller.refreshPlaybackAccess();
        QVERIFY(!controller.isFullPlaybackSession());
        QCOMPARE(controller.playbackStartSeconds(), 1.5);
        QVERIFY(!controller.isPlaying());
        QCOMPARE(rig().player.currentTime(), 1.5);
        QVERIFY(!rig().center.isCommandEnabled(NowPlayingCenter::Command::ChangePosition));
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 1);
    }

    // A seek after the end must not lose the limit: without it, the second run would go on past
    // 3.0 s to the end of the file.
    void aGuestWhoSeeksBackAfterThePreviewStillStopsAtItsEnd()
    {
        PlayerController &controller = launch();
        rig().signedIn = false;
        controller.play(entry(preview("A")));
        QTRY_VERIFY_WITH_TIMEOUT(controller.hasFinishedCurrent(), kWait);
        QVERIFY(!controller.isPlaying());

        // Back into the window, then play: the progress moves and the window's end holds.
        controller.seek(0.2);
        // Seeking finishes later, not inside seek(). The times are collected only after it, so a
        // tick at or past 3.0 from the first run cannot be taken for the second end.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.isSeeking(), kWait);
        QList<double> times;
        connect(&rig().player, &AudioPlayer::timeTicked, &controller, [&](double t) { times.append(t); });
        controller.togglePlayPause();
        QVERIFY(controller.isPlaying());
        QVERIFY(!controller.hasFinishedCurrent());
        // Read from the controller instead of assuming 0.2, since a seek need not land exactly
        // there.
        const double resumedAt = controller.position();
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() > resumedAt + 0.2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(controller.hasFinishedCurrent(), kWait);
        QVERIFY(!controller.isPlaying());
        // Stopped once more, at the first time the player gave at or past the window's end.
        const auto ended = rig().telemetry.of(Kind::ended);
        // Each run to the window's end reports its own end, so the second one is read with last().
        QCOMPARE(ended.size(), 2);
        QCOMPARE(ended.last().reason, std::optional(PlaybackTerminalReason::completed));
        QCOMPARE(ended.last().position, firstTimeAtOrPast(times, 3.0) - 1.5);
        QCOMPARE(controller.currentIndex(), 0);
    }

    // Being downloaded and being signed in count differently: a download gives a guest the whole
    // song, yet only signing in keeps it playing in the background.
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
        // A window of 3 s leaves time to reach 0.1 s and go to the background before the preview
        // ends by itself.
        song.previewDurationSeconds = 3.0;
        if (downloaded) {
            // Without a stream address, the downloads entry is the one place the audio can come
            // from.
            song.audioUrl.reset();
            rig().downloads.audio.insert("D", QUrl::fromLocalFile(m_audio->audio().path(1)));
        }
        controller.play(entry(song));
        QCOMPARE(controller.isFullPlaybackSession(), signedIn || downloaded);
        QCOMPARE(controller.duration(), signedIn || downloaded ? 5.0 : 3.0);
        if (downloaded)
            QCOMPARE(rig().player.source(), QUrl::fromLocalFile(m_audio->audio().path(1)));
        waitUntilPlaying(controller, 0.1);
        controller.handleDidEnterBackground();
        QCOMPARE(controller.isPlaying(), keepsPlaying);
        const auto ended = rig().telemetry.of(Kind::ended);
        // Going to the background reports an end while the session stays unfinished, so an end
        // event alone does not mean that the song played out.
        QCOMPARE(ended.size(), keepsPlaying ? 0 : 1);
        if (!keepsPlaying) {
            QCOMPARE(ended.first().reason, std::optional(PlaybackTerminalReason::backgrounded));
            QCOMPARE(rig().center.playbackStatus(), Status::Paused);
            // The same session goes on when the guest plays again.
            QVERIFY(!controller.hasFinishedCurrent());
            controller.togglePlayPause();
            QVERIFY(controller.isPlaying());
            // Resuming sends no second start, although an end was already reported.
            QCOMPARE(rig().telemetry.of(Kind::started).size(), 1);
        }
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
        // The label drops the fraction: 125.4 s is two minutes and 5 s, so "-2:05".
        QTest::addRow("full") << true << D(125.4) << D(45) << D(30) << 0.0 << 125.4 << "-2:05";
        QTest::addRow("full, no length") << true << D() << D(45) << D(30) << 0.0 << 0.0 << "-0:00";
        QTest::addRow("full, negative length") << true << D(-3) << D() << D() << 0.0 << 0.0 << "-0:00";
        QTest::addRow("preview") << false << D(200) << D(45) << D(30) << 45.0 << 30.0 << "-0:30";
        // 45 + 300 runs past the song's 200 s, so the duration is cut to 200 - 45 = 155 s.
        QTest::addRow("preview past the end") << false << D(200) << D(45) << D(300) << 45.0 << 155.0 << "-2:35";
        QTest::addRow("preview, no length") << false << D() << D(45) << D(30) << 45.0 << 30.0 << "-0:30";
        QTest::addRow("no preview fields") << false << D(200) << D() << D() << 0.0 << 200.0 << "-3:20";
        QTest::addRow("no fields at all") << false << D() << D() << D() << 0.0 << 0.0 << "-0:00";
        // Zero or less counts as no window length, which leaves the rest of the song: 200 - 45 =
        // 155.
        QTest::addRow("window of 0") << false << D(200) << D(45) << D(0) << 45.0 << 155.0 << "-2:35";
        QTest::addRow("negative window") << false << D(200) << D(45) << D(-5) << 45.0 << 155.0 << "-2:35";
        QTest::addRow("negative start") << false << D(200) << D(-10) << D(30) << 0.0 << 30.0 << "-0:30";
        QTest::addRow("start not a number") << false << D(200) << D(nan) << D(30) << 0.0 << 30.0 << "-0:30";
        // Here 60 - 90 is negative, so the length cannot limit anything: the start stays at 90 and
        // the window keeps its 30 s.
        QTest::addRow("start past the end") << false << D(60) << D(90) << D(30) << 90.0 << 30.0 << "-0:30";
        // 3725 s is 62 minutes and 5 s; the minutes simply run past 59.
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
        // Built by the first row and moved out of m_rig, so cleanup() finds nothing to destroy and
        // later rows use it again. cleanupTestCase() drops it.
        if (!m_computeRig) {
            launch();
            m_computeRig = std::move(m_rig);
        }
        PlayerController &controller = m_computeRig->controller();
        // Set in each row because the rig is shared and still holds the previous row's value.
        m_computeRig->signedIn = signedIn;
        Song song = testSong("W", length);
        song.previewStartSeconds = start;
        song.previewDurationSeconds = window;
        controller.configurePlaybackWindow(song, false);
        // A guest's session is not full even when the song has no preview fields and the duration
        // covers all of it.
        QCOMPARE(controller.isFullPlaybackSession(), signedIn);
        QCOMPARE(controller.playbackStartSeconds(), expectedStart);
        QCOMPARE(controller.duration(), expectedDuration);
        QCOMPARE(controller.formattedRemainingTime(), remaining);
        // Rows with a duration of 0 pass here too, so progress must not come from dividing 0 by 0,
        // which gives NaN.
        QCOMPARE(controller.progress(), 0.0);
        // A downloaded file always plays whole.
        controller.configurePlaybackWindow(song, true);
        // The song still carries its preview fields and the guest rows are still signed out, so
        // the download alone decides this.
        QVERIFY(controller.isFullPlaybackSession());
        QCOMPARE(controller.playbackStartSeconds(), 0.0);
    }
};

// Creates the application object whose event loop the QTRY macros and qWait() run.
QTEST_MAIN(TestGuestPreview)
#include "tst_guestpreview.moc"
