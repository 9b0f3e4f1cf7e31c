/*
 * Checks NowPlayingCenter on its own, with no desktop or player attached. Test functions push
 * state in through the setters, as a player would, and send requests in, as a desktop would, then
 * watch the resulting signals with spies or connected lambdas. Time comes from a ManualClock that
 * moves only when a test advances it, so running positions are exact and no test sleeps. Each test
 * function builds its own clock and center, so no state passes from one to the next. The clock is
 * declared before the center that takes it, and so outlives it.
 */
#include "HeardRequests.h"
#include "ManualClock.h"
#include "NowPlayingCenter.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using tunora::test::ManualClock;
using Status = NowPlayingCenter::PlaybackStatus;
using Command = NowPlayingCenter::Command;

namespace {

// The id is fixed, so two calls with the same length describe the same track and their results can
// stand in for each other. Tests rely on this when they publish song() twice or pass
// song().trackId as the id of the current track. A test that needs another track must replace
// trackId itself.
NowPlayingMetadata song(double length = 200)
{
    return {QUuid::fromString(QStringLiteral("6f1c2a5e-8a3b-4d2e-9c1f-0b7a5d3e2f10")), QStringLiteral("Ndagukunda"),
            QStringLiteral("Meddy"), QStringLiteral("Ubushyuhe"), length, {}};
}

// Requests are dropped while their command is off, so a test about another reason for dropping one
// calls this first.
void enableAll(NowPlayingCenter &center)
{
    for (Command command : {Command::Play, Command::Pause, Command::NextTrack, Command::PreviousTrack,
                            Command::ChangePosition})
        center.setCommandEnabled(command, true);
}

} // namespace

// Functions ending in _data fill the table for the test of the same name, which Qt Test then runs
// once per row.
class TestNowPlayingCenter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void positionRunsOnWhilePlayingOnly()
    {
        ManualClock clock;
        NowPlayingCenter center(clock);
        center.setMetadata(song(30));
        center.setPosition(10);
        QCOMPARE(center.position(), 10.0);
        clock.advance(5s);
        QCOMPARE(center.position(), 10.0);

        // The 5 s that passed before playing must not be added now: the position runs from 10 at
        // this moment, and 2.5 s later reads 12.5.
        center.setPlaybackStatus(Status::Playing);
        clock.advance(2500ms);
        QCOMPARE(center.position(), 12.5);
        center.setPlaybackStatus(Status::Paused);
        clock.advance(5s);
        QCOMPARE(center.position(), 12.5);

        // Resumes from 12.5. A further 60 s would give 72.5, but the position stops at the track's
        // length of 30.
        center.setPlaybackStatus(Status::Playing);
        clock.advance(60s);
        QCOMPARE(center.position(), 30.0);
    }

    // A published position that disagrees with the running one is a jump the desktop must hear.
    void jumpsAreAnnouncedAsSeeked_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<double>("published");
        QTest::addColumn<bool>("seeked");
        // The running position starts at 10 and gains afterMs only while playing. Here it has
        // reached 11, so 11.02 is 0.02 off and 10.3 in the next row is 0.7 behind: both pass as
        // ordinary drift. The stalled row expects 13 and gets 10.5, and a gap of 2.5 is announced.
        // The rows thus pin the tolerance between 0.7 and 2.5 seconds without fixing its exact
        // value.
        QTest::addRow("playing on time") << Status::Playing << 1000 << 11.02 << false;
        QTest::addRow("playing slightly late") << Status::Playing << 1000 << 10.3 << false;
        QTest::addRow("seek forward") << Status::Playing << 1000 << 40.0 << true;
        QTest::addRow("restart") << Status::Playing << 200 << 0.0 << true;
        QTest::addRow("stalled") << Status::Playing << 3000 << 10.5 << true;
        QTest::addRow("paused, same place") << Status::Paused << 3000 << 10.0 << false;
        QTest::addRow("paused, seek") << Status::Paused << 3000 << 25.0 << true;
    }

    void jumpsAreAnnouncedAsSeeked()
    {
        QFETCH(Status, status);
        QFETCH(int, afterMs);
        QFETCH(double, published);
        QFETCH(bool, seeked);
        ManualClock clock;
        NowPlayingCenter center(clock);
        center.setMetadata(song());
        center.setPosition(10);
        center.setPlaybackStatus(status);
        // Made after the set-up, so that the first setPosition(10) is not counted.
        QSignalSpy spy(&center, &NowPlayingCenter::seeked);
        clock.advance(std::chrono::milliseconds(afterMs));
        center.setPosition(published);
        QCOMPARE(spy.size(), seeked ? 1 : 0);
        if (seeked)
            QCOMPARE(spy.first().first().toDouble(), published);
        // The published value is taken over even when no seek is announced: in the slightly late
        // row the position becomes 10.3, not 11.
        QCOMPARE(center.position(), published);
    }

    void anotherTrackStartsAtZeroWithoutSeek()
    {
        ManualClock clock;
        NowPlayingCenter center(clock);
        center.setMetadata(song());
        center.setPlaybackStatus(Status::Playing);
        center.setPosition(150);
        // The spy starts only after the move to 150, which is itself a jump.
        QSignalSpy seeked(&center, &NowPlayingCenter::seeked);
        // The new id alone makes this another track: the position drops from 150 to 0, and the
        // desktop learns of it through the metadata, not through a seek.
        NowPlayingMetadata next = song(180);
        next.trackId = QUuid::createUuid();
        center.setMetadata(next);
        QCOMPARE(center.position(), 0.0);
        clock.advance(30ms);
        center.setPosition(0.03);
        QCOMPARE(seeked.size(), 0);

        // The same track with its cover added keeps its position.
        clock.advance(2s);
        // Only the cover differs and the id stays, so the position runs on: 0.03 published plus 2
        // s played gives 2.03.
        NowPlayingMetadata withCover = next;
        withCover.artUrl = QUrl(QStringLiteral("https://images.example/cover.jpg"));
        center.setMetadata(withCover);
        QCOMPARE(center.position(), 2.03);
    }

    void changesAreSignalledOnlyWhenSomethingChanged()
    {
        ManualClock clock;
        NowPlayingCenter center(clock);
        QSignalSpy metadata(&center, &NowPlayingCenter::metadataChanged);
        QSignalSpy status(&center, &NowPlayingCenter::playbackStatusChanged);
        QSignalSpy volume(&center, &NowPlayingCenter::volumeChanged);
        QSignalSpy commands(&center, &NowPlayingCenter::commandsChanged);

        center.setMetadata(song());
        center.setMetadata(song());
        center.setPlaybackStatus(Status::Playing);
        center.setPlaybackStatus(Status::Playing);
        // Three volume calls give one signal in all: 1.7 changes nothing, the first 0.5 does, and
        // the second repeats it.
        center.setVolume(1.7);
        center.setVolume(0.5);
        center.setVolume(0.5);
        // On, on again, off: two changes, which also shows that the command starts disabled.
        center.setCommandEnabled(Command::NextTrack, true);
        center.setCommandEnabled(Command::NextTrack, true);
        center.setCommandEnabled(Command::NextTrack, false);
        QCOMPARE(metadata.size(), 1);
        QCOMPARE(status.size(), 1);
        QCOMPARE(volume.size(), 1);
        QCOMPARE(center.volume(), 0.5);
        QCOMPARE(commands.size(), 2);

        // Clearing drops the track and stops playback, with one signal for each. The second call
        // finds nothing left to change and stays silent.
        center.clear();
        QVERIFY(!center.metadata());
        QCOMPARE(center.playbackStatus(), Status::Stopped);
        QCOMPARE(metadata.size(), 2);
        QCOMPARE(status.size(), 2);
        center.clear();
        QCOMPARE(metadata.size(), 2);
        QCOMPARE(status.size(), 2);
    }

    // Each request reaches the app only while its command is enabled.
    void requestsFollowTheEnabledCommands_data()
    {
        // "needs" is the command that must be enabled, and "signal" is what the app then hears.
        // The two can differ from the request: a stop arrives as a pause and depends on Pause,
        // while a toggle depends on Pause when playing and on Play when paused.
        QTest::addColumn<QString>("request");
        QTest::addColumn<Status>("status");
        QTest::addColumn<Command>("needs");
        QTest::addColumn<QString>("signal");
        QTest::addRow("play") << "play" << Status::Paused << Command::Play << "play";
        QTest::addRow("pause") << "pause" << Status::Playing << Command::Pause << "pause";
        QTest::addRow("toggle while playing") << "toggle" << Status::Playing << Command::Pause << "toggle";
        QTest::addRow("toggle while paused") << "toggle" << Status::Paused << Command::Play << "toggle";
        QTest::addRow("stop") << "stop" << Status::Playing << Command::Pause << "pause";
        QTest::addRow("next") << "next" << Status::Playing << Command::NextTrack << "next";
        QTest::addRow("previous") << "previous" << Status::Playing << Command::PreviousTrack << "previous";
        QTest::addRow("seek") << "seek" << Status::Playing << Command::ChangePosition << "seek";
        QTest::addRow("set position") << "setPosition" << Status::Playing << Command::ChangePosition << "setPosition";
    }

    void requestsFollowTheEnabledCommands()
    {
        QFETCH(QString, request);
        QFETCH(Status, status);
        QFETCH(Command, needs);
        QFETCH(QString, signal);
        ManualClock clock;
        NowPlayingCenter center(clock);
        center.setMetadata(song());
        center.setPlaybackStatus(status);
        QStringList heard;
        test::noteRequests(center, this, heard);
        // These two requests carry arguments, so they are connected here, where the values can be
        // checked. The lambdas hold references to locals, which is fine because the connections
        // end with the center in the same scope.
        connect(&center, &NowPlayingCenter::seekRequested, this, [&](double offset) {
            // A failed comparison returns from the lambda only, so the name is not noted and the
            // final comparison of the heard list fails too.
            QCOMPARE(offset, -15.0);
            heard << "seek";
        });
        connect(&center, &NowPlayingCenter::setPositionRequested, this, [&](const QUuid &id, double seconds) {
            QCOMPARE(id, song().trackId);
            QCOMPARE(seconds, 42.5);
            heard << "setPosition";
        });
        // The last branch takes every name not listed above it, so a new kind of request in the
        // table needs a branch of its own.
        const auto send = [&] {
            if (request == u"play") center.requestPlay();
            else if (request == u"pause") center.requestPause();
            else if (request == u"toggle") center.requestPlayPause();
            else if (request == u"stop") center.requestStop();
            else if (request == u"next") center.requestNext();
            else if (request == u"previous") center.requestPrevious();
            else if (request == u"seek") center.requestSeek(-15);
            else center.requestSetPosition(song().trackId, 42.5);
        };

        // Everything except the needed command is on, so silence after the first send can only
        // come from that one. The list is still empty at the second send and must then hold
        // exactly one entry.
        enableAll(center);
        center.setCommandEnabled(needs, false);
        send();
        QCOMPARE(heard, QStringList());
        center.setCommandEnabled(needs, true);
        send();
        QCOMPARE(heard, QStringList{signal});
    }

    void setPositionChecksTrackAndLength_data()
    {
        QTest::addColumn<bool>("sameTrack");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("accepted");
        // With a length of 200, both ends are accepted and 200.5 is not. NaN has its own row
        // because every ordering comparison with it is false, so a check that only rejects values
        // below 0 or above the length would let it through.
        QTest::addRow("start") << true << 0.0 << true;
        QTest::addRow("end") << true << 200.0 << true;
        QTest::addRow("past the end") << true << 200.5 << false;
        QTest::addRow("negative") << true << -1.0 << false;
        QTest::addRow("not a number") << true << qQNaN() << false;
        QTest::addRow("another track") << false << 10.0 << false;
    }

    void setPositionChecksTrackAndLength()
    {
        QFETCH(bool, sameTrack);
        QFETCH(double, seconds);
        QFETCH(bool, accepted);
        ManualClock clock;
        NowPlayingCenter center(clock);
        enableAll(center);
        center.setMetadata(song(200));
        QSignalSpy spy(&center, &NowPlayingCenter::setPositionRequested);
        // The default song() has the same id as the song(200) set above, while createUuid() gives
        // one that matches no track.
        center.requestSetPosition(sameTrack ? song().trackId : QUuid::createUuid(), seconds);
        QCOMPARE(spy.size(), accepted ? 1 : 0);
    }

    void setPositionWithoutTrackIsDropped()
    {
        ManualClock clock;
        NowPlayingCenter center(clock);
        // With all commands on, the missing track is the only reason left to drop the request,
        // even though 0 would be a valid position.
        enableAll(center);
        QSignalSpy spy(&center, &NowPlayingCenter::setPositionRequested);
        center.requestSetPosition(QUuid(), 0);
        QCOMPARE(spy.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestNowPlayingCenter)
#include "tst_nowplayingcenter.moc"
