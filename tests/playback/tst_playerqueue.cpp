// The queue operations, the modes and what the player keeps across launches, on the real audio
// player (null output) playing downloaded files.

#include "PersistedMixState.h"
#include "PlaybackRig.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <set>

using namespace tunora;
using namespace tunora::test;
using Repeat = PlayerController::RepeatMode;
using Tab = PlayerController::MacRightSidebarTab;
using Kind = RecordingTelemetry::Event::Kind;

// Drives a PlayerController built by a PlaybackRig and checks what comes out of it: queue order,
// signals, telemetry events, the desktop status and the values kept in the defaults store. Each
// test launches the controller, acts on it, then compares its memory with the stored copy, so a
// change that updates one and forgets the other fails here. The generated audio is made once for
// the whole run, while the rig is made anew for every test and data row. Restart tests stop the
// rig and launch again on the same store; restore tests fill the store before the first launch.
// The QML plugin is linked in statically by this macro so that the view test can import its
// module.
Q_IMPORT_QML_PLUGIN(Tunora_PlaybackPlugin)

class TestPlayerQueue : public QObject {
    Q_OBJECT

private:
    // Made once in initTestCase and lent to each rig that needs downloaded files, because
    // generating sound for every row would be wasted work.
    std::unique_ptr<GeneratedAudio> m_audio;
    // Owns the controller, player, store and telemetry that a test sees. Replacing it inside a
    // test gives a launch with nothing carried over, and leaves any reference taken from the old
    // rig dangling.
    std::unique_ptr<PlaybackRig> m_rig;

    // Looks the rig up on each call, so after a test replaces m_rig the same expression reaches
    // the new one.
    PlaybackRig &rig() { return *m_rig; }
    PlayerController &player() { return m_rig->controller(); }

    // A downloaded song: it plays in full from its file.
    Song song(const QString &id) { return songs({id}).first(); }
    // Goes through the current rig, so after m_rig is replaced the songs have to be asked for
    // again before they are used there.
    QList<Song> songs(const QStringList &ids) { return m_rig->downloadedSongs(ids, *m_audio); }

    PlaybackQueueEntry entry(const QString &id, const QString &source = QStringLiteral("catalog"))
    {
        return m_rig->entry(song(id), source);
    }

    // Whatever the controller should restore must already be in the defaults when this is called.
    // It can be called again on the same rig after stop(), which is how a restart is played out;
    // the download manager is then handed over anew.
    PlayerController &launch()
    {
        PlayerController &controller = m_rig->start();
        controller.setDownloadManager(&m_rig->downloads);
        return controller;
    }

    // Reduces the queue to song ids so that an order can be compared at a glance. Entry ids,
    // sources and recommendation ids are lost, so tests that care about those compare whole
    // entries.
    QStringList queueIDs() const
    {
        QStringList ids;
        for (const PlaybackQueueEntry &entry : m_rig->controller().queue())
            ids.append(entry.song.id);
        return ids;
    }

    // Decodes what the store holds now. A missing key and a stored empty array both come back as
    // an empty list, so a test that must tell them apart asks the store with contains().
    QList<PlaybackQueueEntry> storedQueue()
    {
        const auto data = m_rig->defaults->data(PlayerController::queueKey);
        return data ? StrictJsonReader::read<QList<PlaybackQueueEntry>>(*data) : QList<PlaybackQueueEntry>();
    }

    // The ids come in stored order, which is newest first, and a missing key gives an empty list.
    QStringList storedHistoryIDs()
    {
        QStringList ids;
        if (const auto data = m_rig->defaults->data(PlayerController::recentlyPlayedKey)) {
            for (const Song &song : StrictJsonReader::read<QList<Song>>(*data))
                ids.append(song.id);
        }
        return ids;
    }

private Q_SLOTS:
    // Qt Test runs this once before the tests and skips them all if it fails, so a machine without
    // sox gets this one message instead of a failure in each test.
    void initTestCase()
    {
        // Long enough that no song ends while a test looks at it.
        m_audio = std::make_unique<GeneratedAudio>(3, 6.0);
        QVERIFY2(m_audio->isValid(), "sox could not make the test audio: run tools/install-deps.sh");
    }

    // Runs before every data row as well as every plain test, so no row sees the queue, store or
    // telemetry of the row before it.
    void init() { m_rig = std::make_unique<PlaybackRig>(); }
    // Destroys the rig right after each row, while m_audio stays for the next one.
    void cleanup() { m_rig.reset(); }

    void playNextAndAddToQueuePlaceTheNewEntry_data()
    {
        QTest::addColumn<bool>("next");
        QTest::addColumn<QStringList>("expected");
        // A is current at index 0, so play next puts N at index 1, ahead of B, while add to queue
        // puts it at index 3, behind C.
        QTest::addRow("play next") << true << QStringList{"A", "N", "B", "C"};
        QTest::addRow("add to queue") << false << QStringList{"A", "B", "C", "N"};
    }

    // Plays A from a list of three, adds N in one of the two ways, and checks that the insertion
    // leaves the current song and its session alone.
    void playNextAndAddToQueuePlaceTheNewEntry()
    {
        QFETCH(bool, next);
        QFETCH(QStringList, expected);
        PlayerController &controller = launch();
        controller.play(songs({"A", "B", "C"}), 0, "station");
        // Attached after play(), so the count of 1 below belongs to the insertion alone.
        QSignalSpy queueChanged(&controller, &PlayerController::queueChanged);
        if (next)
            controller.playNext(song("N"), QStringLiteral("rec-1"), "recommendation");
        else
            controller.addToQueue(song("N"), QStringLiteral("rec-1"), "recommendation");
        QCOMPARE(queueIDs(), expected);
        QCOMPARE(queueChanged.count(), 1);
        QCOMPARE(controller.currentIndex(), 0);
        QCOMPARE(controller.current()->id, QStringLiteral("A"));
        // The expected order also tells where to look: index 1 for play next, index 3 for add to
        // queue.
        const PlaybackQueueEntry added = controller.queue()[expected.indexOf("N")];
        QCOMPARE(added.recommendationID, std::optional<QString>("rec-1"));
        QCOMPARE(added.source, QStringLiteral("recommendation"));
        // Compares complete entries with the store right after the call, with no wait between, so
        // the queue has to be persisted as part of adding.
        QCOMPARE(storedQueue(), controller.queue());
        // Only the one song started.
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 1);
    }

    // The rows cover an add that feeds a running mix, an add with no mix, and an add that has to
    // choose a current entry because the queue was empty.
    void aBatchAddIsOneAddPerSong_data()
    {
        QTest::addColumn<bool>("playingFirst");
        QTest::addColumn<bool>("autoPlay");
        QTest::addRow("after a list, in a mix") << true << true;
        QTest::addRow("after a list, autoplay off") << true << false;
        QTest::addRow("into an empty queue") << false << true;
    }

    // Runs the same steps in two separate launches and compares the results field by field. The
    // one difference allowed is the number of queueChanged signals.
    void aBatchAddIsOneAddPerSong()
    {
        QFETCH(bool, playingFirst);
        QFETCH(bool, autoPlay);
        // The same launch twice: one adds song by song, the other all at once.
        const auto run = [&](bool batch) {
            // Each run starts from its own rig, otherwise the second would find the queue and
            // store of the first.
            m_rig = std::make_unique<PlaybackRig>();
            PlayerController &controller = launch();
            // Toggled only when it differs from the wanted value, and before play(), because
            // playing with autoplay on is what starts the mix.
            if (controller.isAutoPlayEnabled() != autoPlay)
                controller.toggleAutoPlay();
            if (playingFirst)
                controller.play(songs({"A", "B"}), 0, "station");
            // C appears twice and B may already be queued. Duplicates are kept by both paths, so
            // A, B followed by C, B, D, C gives six entries.
            const QList<Song> added = songs({"C", "B", "D", "C"});
            // Attached after the list has started, so its own signal is not counted.
            QSignalSpy queueChanged(&controller, &PlayerController::queueChanged);
            if (batch) {
                controller.addToQueue(added, QStringLiteral("rec-2"), "recommendation");
            } else {
                for (const Song &song : added)
                    controller.addToQueue(song, QStringLiteral("rec-2"), "recommendation");
            }
            // The tuple holds copies, which is necessary because the next run destroys this
            // controller. The store is compared here for the same reason: afterwards its rig is
            // gone. Fields are read by position below: 0 queue, 1 index, 2 current, 3 playing, 4
            // mix mode, 5 seen songs, 6 store matches, 7 signal count.
            return std::tuple{controller.queue(), controller.currentIndex(), controller.current(),
                              controller.isPlaying(), controller.isMixMode(), controller.mixSeenSongIDs(),
                              storedQueue() == controller.queue(), queueChanged.count()};
        };
        const auto single = run(false);
        const auto batch = run(true);
        // Checked out here since a failing QVERIFY does a plain return, which the lambda above
        // cannot do because it returns a tuple.
        QVERIFY(std::get<6>(single));
        QVERIFY(std::get<6>(batch));
        // One notice for the whole batch, where one add per song gives one each.
        if (playingFirst)
            QCOMPARE(std::get<7>(batch), 1);
        QCOMPARE(std::get<0>(batch), std::get<0>(single));
        QCOMPARE(std::get<1>(batch), std::get<1>(single));
        QCOMPARE(std::get<2>(batch), std::get<2>(single));
        QCOMPARE(std::get<3>(batch), std::get<3>(single));
        QCOMPARE(std::get<4>(batch), std::get<4>(single));
        QCOMPARE(std::get<5>(batch), std::get<5>(single));
        // m_rig is still the one from the second run, so this reads the queue that the batch add
        // built.
        QCOMPARE(queueIDs(), playingFirst ? (QStringList{"A", "B", "C", "B", "D", "C"}) : (QStringList{"C", "B", "D", "C"}));
    }

    // The two ways of adding differ on an empty queue: play next loads the song and starts it,
    // while add to queue makes it current but loads nothing and reports nothing.
    void intoAnEmptyQueuePlayNextStartsAndAddToQueueWaits()
    {
        PlayerController &controller = launch();
        controller.playNext(song("A"), std::nullopt, "catalog");
        QCOMPARE(queueIDs(), QStringList{"A"});
        QVERIFY(controller.isPlaying());
        QVERIFY(rig().player.hasItem());
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 1);

        // The second half needs an empty queue, an unloaded player and no telemetry again, so it
        // gets its own rig.
        m_rig = std::make_unique<PlaybackRig>();
        PlayerController &other = launch();
        Song guestSong = testSong("G", 200);
        // The preview window runs for 30 s from second 45. The checks below expect exactly these:
        // a duration of 30, a start of 45 and a remaining time of -0:30.
        guestSong.previewStartSeconds = 45;
        guestSong.previewDurationSeconds = 30;
        // Signed out before the song is added, so that the window computed on adding is the
        // preview and not the full song.
        rig().signedIn = false;
        other.addToQueue(guestSong, std::nullopt, "catalog");
        QCOMPARE(other.current(), std::optional<Song>(guestSong));
        QCOMPARE(other.currentIndex(), 0);
        QVERIFY(!other.isPlaying());
        // Being current does not mean being loaded: the player has no item until playback is asked
        // for.
        QVERIFY(!rig().player.hasItem());
        // Its window shows before anything plays.
        QCOMPARE(other.duration(), 30.0);
        QCOMPARE(other.playbackStartSeconds(), 45.0);
        QCOMPARE(other.formattedRemainingTime(), QStringLiteral("-0:30"));
        QVERIFY(rig().telemetry.events.isEmpty());
        // The waiting entry is stored at once, although nothing has played.
        QCOMPARE(storedQueue().size(), 1);
    }

    // The queue is A, B, C, D with C current at index 2. The rows remove on each side of it, the
    // entry itself, and outside the range on both ends.
    void removeKeepsTheCurrentEntry_data()
    {
        QTest::addColumn<qint64>("remove");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<qint64>("index");
        // Taking A away moves C from index 2 to index 1, so the stored index must drop by one or
        // it would point at D.
        QTest::addRow("before the current") << qint64(0) << QStringList{"B", "C", "D"} << qint64(1);
        // Removing the current entry is refused: the queue and the index stay as they are.
        QTest::addRow("the current") << qint64(2) << QStringList{"A", "B", "C", "D"} << qint64(2);
        QTest::addRow("after the current") << qint64(3) << QStringList{"A", "B", "C"} << qint64(2);
        // An index outside 0 to 3 is ignored, not clamped; clamping 5 to 3 would have removed D.
        QTest::addRow("past the end") << qint64(5) << QStringList{"A", "B", "C", "D"} << qint64(2);
        QTest::addRow("negative") << qint64(-1) << QStringList{"A", "B", "C", "D"} << qint64(2);
    }

    void removeKeepsTheCurrentEntry()
    {
        QFETCH(qint64, remove);
        QFETCH(QStringList, expected);
        QFETCH(qint64, index);
        PlayerController &controller = launch();
        controller.play(songs({"A", "B", "C", "D"}), 2, "station");
        // The entry is followed by its own id, because its index is allowed to change and a song
        // id could occur twice in a queue.
        const QUuid currentID = controller.currentEntry()->id;
        controller.removeFromQueue(remove);
        QCOMPARE(queueIDs(), expected);
        QCOMPARE(controller.currentIndex(), index);
        QCOMPARE(controller.currentEntry()->id, currentID);
        // The stored index has to move together with the queue, or the next launch would restore
        // the wrong song as current.
        QCOMPARE(rig().defaults->integer(PlayerController::queueIndexKey), std::optional<qint64>(index));
    }

    // With four songs the valid starts are 0 to 3, so 9 becomes 3 and -1 becomes 0. Unlike
    // removal, a start out of range is corrected and playback goes ahead.
    void listPlaybackClampsItsStart_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("index");
        QTest::addRow("past the end") << qint64(9) << qint64(3);
        QTest::addRow("negative") << qint64(-1) << qint64(0);
        QTest::addRow("inside") << qint64(2) << qint64(2);
    }

    void listPlaybackClampsItsStart()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, index);
        PlayerController &controller = launch();
        controller.play(songs({"A", "B", "C", "D"}), start, "station");
        QCOMPARE(controller.currentIndex(), index);
        QCOMPARE(controller.current()->id, QStringList({"A", "B", "C", "D"})[index]);
        // The source given for the list is copied to every entry made from it, not just to the one
        // that starts.
        for (const PlaybackQueueEntry &entry : controller.queue())
            QCOMPARE(entry.source, QStringLiteral("station"));
        QVERIFY(controller.isPlaying());
    }

    // An empty list must be turned away before the running session is ended. Otherwise the current
    // song would stop with nothing to take its place.
    void emptyListChangesNothing()
    {
        PlayerController &controller = launch();
        controller.play(entry("A"));
        const auto before = controller.queue();
        // The session id changes with each start, so an equal id afterwards shows that the song
        // was not restarted behind the same queue.
        const QUuid session = controller.playbackSessionID();
        controller.play(QList<Song>{}, 0, "station");
        QCOMPARE(controller.queue(), before);
        QCOMPARE(controller.playbackSessionID(), session);
        QVERIFY(controller.isPlaying());
        QVERIFY(rig().telemetry.of(Kind::ended).isEmpty());
    }

    // Each row starts on the last entry, so one press of next meets the end of the queue. Only
    // repeat all with more than one entry has somewhere to go.
    void nextAtTheEndOfTheQueue_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<Repeat>("repeat");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<bool>("moves");
        QTest::addRow("repeat off stops") << 3 << Repeat::Off << qint64(2) << false;
        QTest::addRow("repeat all wraps") << 3 << Repeat::All << qint64(0) << true;
        // Wrapping from index 0 to index 0 would replay the same song, so a queue of one stops
        // even with repeat all.
        QTest::addRow("repeat all with one entry stops") << 1 << Repeat::All << qint64(0) << false;
        // Repeat one governs songs that finish by themselves. A press of next ignores it, and at
        // the last entry that means stopping.
        QTest::addRow("repeat one moves on like off") << 3 << Repeat::One << qint64(2) << false;
    }

    // Both outcomes end the old session exactly once. After that the wrapping row checks that the
    // desktop status stays steady, and the others check the stop and that a second press does
    // nothing.
    void nextAtTheEndOfTheQueue()
    {
        QFETCH(int, count);
        QFETCH(Repeat, repeat);
        QFETCH(qint64, index);
        QFETCH(bool, moves);
        PlayerController &controller = launch();
        controller.toggleAutoPlay(); // a mix would set repeat back to off
        // Pressing cycles off, all, one and back to off, so each wanted mode is reached in at most
        // two presses.
        while (controller.repeatMode() != repeat)
            controller.cycleRepeatMode();
        // mid(0, count) keeps the first count songs and count - 1 is the last of them: three songs
        // start at index 2, one song at index 0.
        controller.play(songs(QStringList({"A", "B", "C"}).mid(0, count)), count - 1, "station");
        const QUuid session = controller.playbackSessionID();
        // Both spies are attached once the song plays, so they count only what the press of next
        // causes.
        QSignalSpy playing(&controller, &PlayerController::isPlayingChanged);
        QSignalSpy desktopStatus(&rig().center, &NowPlayingCenter::playbackStatusChanged);
        controller.next(PlaybackTerminalReason::next);
        QCOMPARE(controller.currentIndex(), index);
        const auto ended = rig().telemetry.of(Kind::ended);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().reason, std::optional(PlaybackTerminalReason::next));
        // The ended event must carry the session that was left. In the wrapping row a new session
        // is already running by now, so the id was taken beforehand.
        QCOMPARE(ended.first().sessionID, session);
        if (moves) {
            QVERIFY(controller.isPlaying());
            QVERIFY(controller.playbackSessionID() != session);
            // The desktop never sees the pause between the two songs.
            QTest::qWait(50);
            // The wait above ran the event loop, so a status change put off until later would have
            // arrived and been counted by now.
            QCOMPARE(desktopStatus.count(), 0);
            QCOMPARE(rig().center.playbackStatus(), NowPlayingCenter::PlaybackStatus::Playing);
            return;
        }
        // The desktop status may follow the controller with a delay, so it is polled with the
        // event loop running instead of being compared once.
        QTRY_COMPARE(rig().center.playbackStatus(), NowPlayingCenter::PlaybackStatus::Paused);
        QVERIFY(!controller.isPlaying());
        // Stopping at the end leaves the position at the full duration and does not rewind to
        // zero.
        QCOMPARE(controller.position(), controller.duration());
        QCOMPARE(playing.count(), 1);
        // Nothing is left to move to: a second press changes nothing and reports nothing.
        const auto queue = controller.queue();
        // The session has ended already. A second ended event here would count the same listen
        // twice.
        controller.next(PlaybackTerminalReason::next);
        QCOMPARE(controller.queue(), queue);
        QCOMPARE(controller.currentIndex(), index);
        QVERIFY(!controller.isPlaying());
        QCOMPARE(playing.count(), 1);
        QCOMPARE(rig().telemetry.of(Kind::ended).size(), 1);
    }

    // The reason passed to next() decides: with repeat one, completed replays the same entry in a
    // new session, while a press of next leaves it for the following one.
    void completionRepeatsOneButNextMovesOn()
    {
        PlayerController &controller = launch();
        controller.toggleAutoPlay(); // a mix would set repeat back to off
        controller.cycleRepeatMode();
        controller.cycleRepeatMode();
        QCOMPARE(controller.repeatMode(), Repeat::One);
        controller.play(songs({"A", "B"}), 0, "station");
        const QUuid first = controller.playbackSessionID();
        controller.next(PlaybackTerminalReason::completed);
        QCOMPARE(controller.currentIndex(), 0);
        QVERIFY(controller.playbackSessionID() != first);
        QVERIFY(controller.isPlaying());
        // One start for the first play and one for the replay, so each pass through a repeated
        // song is reported as its own listen.
        QCOMPARE(rig().telemetry.of(Kind::started).size(), 2);
        controller.next(PlaybackTerminalReason::next);
        QCOMPARE(controller.currentIndex(), 1);
    }

    // The limit is strict: 3.5 s restarts the song, exactly 3.0 s still goes back. On the first
    // entry going back needs repeat all, which wraps from index 0 to index 4 of the five; without
    // it the song restarts.
    void previousRestartsOrGoesBack_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<double>("position");
        QTest::addColumn<Repeat>("repeat");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("newSession");
        QTest::addRow("past 3 s restarts") << qint64(2) << 3.5 << Repeat::Off << qint64(2) << false;
        QTest::addRow("at exactly 3 s goes back") << qint64(2) << 3.0 << Repeat::Off << qint64(1) << true;
        QTest::addRow("first entry with repeat all wraps") << qint64(0) << 0.0 << Repeat::All << qint64(4) << true;
        QTest::addRow("first entry restarts") << qint64(0) << 1.0 << Repeat::Off << qint64(0) << false;
    }

    // Puts the song at a chosen position and presses previous. Going back is a new session with an
    // ended event for the old one, while a restart stays in its session and reports nothing. Both
    // end at position 0.
    void previousRestartsOrGoesBack()
    {
        QFETCH(qint64, index);
        QFETCH(double, position);
        QFETCH(Repeat, repeat);
        QFETCH(qint64, expected);
        QFETCH(bool, newSession);
        PlayerController &controller = launch();
        controller.toggleAutoPlay(); // a mix would set repeat back to off
        while (controller.repeatMode() != repeat)
            controller.cycleRepeatMode();
        controller.play(songs({"A", "B", "C", "D", "E"}), index, "station");
        // seek() is given a fraction of the duration, so the item has to be ready before the
        // position is set.
        QTRY_VERIFY(rig().player.itemStatus() == AudioPlayer::ItemStatus::ReadyToPlay);
        controller.togglePlayPause(); // hold still
        // Turns seconds into the fraction that seek() takes. Playback is paused at this point, or
        // the position would run on past 3.0 before previous() reads it.
        controller.seek(position / controller.duration());
        QCOMPARE(controller.position(), position);
        const QUuid session = controller.playbackSessionID();
        controller.previous();
        QCOMPARE(controller.currentIndex(), expected);
        QCOMPARE(controller.playbackSessionID() != session, newSession);
        QCOMPARE(controller.position(), 0.0);
        QCOMPARE(rig().telemetry.of(Kind::ended).size(), newSession ? 1 : 0);
    }

    // Repeats the shuffle with 40 fixed seeds, which makes the set of orders the same on every
    // run. B is current at index 1, so A and B must stay and C, D, E may change places.
    void shuffleMovesOnlyTheEntriesAfterTheCurrent()
    {
        const QStringList ids{"A", "B", "C", "D", "E"};
        std::set<QStringList> orders;
        PlayerController &controller = launch();
        for (quint64 seed = 1; seed <= 40; ++seed) {
            // Seeded before the shuffle in each round, so that a round does not depend on how many
            // numbers the earlier ones drew.
            m_rig->random = SeededRandomSource(seed);
            // Playing the list again puts the queue back in its original order. Shuffle is off at
            // this point in each round, which the second toggle below sees to.
            controller.play(songs(ids), 1, "station");
            QSignalSpy queueChanged(&controller, &PlayerController::queueChanged);
            controller.toggleShuffle();
            QVERIFY(controller.isShuffleEnabled());
            QCOMPARE(queueChanged.count(), 1);
            const QStringList order = queueIDs();
            QCOMPARE(order.mid(0, 2), (QStringList{"A", "B"}));
            QStringList sorted = order;
            sorted.sort();
            // Sorted, the ids must equal the original five, so no entry was lost or doubled by the
            // shuffle.
            QCOMPARE(sorted, ids);
            orders.insert(order);
            QCOMPARE(storedQueue(), controller.queue());
            QCOMPARE(rig().defaults->boolValue(PlayerController::shuffleKey), std::optional<bool>(true));
            // Off keeps the shuffled order.
            controller.toggleShuffle();
            // The original order is not remembered: switching shuffle off changes the flag and its
            // stored value, not the queue.
            QCOMPARE(queueIDs(), order);
            QCOMPARE(rig().defaults->boolValue(PlayerController::shuffleKey), std::optional<bool>(false));
        }
        // 3! orders of the three entries after the current: all of them come up.
        QCOMPARE(orders.size(), size_t(6));
    }

    // With C current at index 2 of three there is nothing behind it to reorder, so the flag
    // changes and is stored but no queueChanged is sent.
    void shuffleOnTheLastEntryOnlyFlipsTheFlag()
    {
        PlayerController &controller = launch();
        controller.play(songs({"A", "B", "C"}), 2, "station");
        QSignalSpy queueChanged(&controller, &PlayerController::queueChanged);
        QSignalSpy shuffleChanged(&controller, &PlayerController::isShuffleEnabledChanged);
        controller.toggleShuffle();
        QCOMPARE(queueIDs(), (QStringList{"A", "B", "C"}));
        QCOMPARE(queueChanged.count(), 0);
        QCOMPARE(shuffleChanged.count(), 1);
        QCOMPARE(rig().defaults->boolValue(PlayerController::shuffleKey), std::optional<bool>(true));
    }

    // Repeat and mix exclude each other. Playing a song with autoplay on starts a mix, and the
    // first press of repeat ends it; coming round to off again does not bring it back.
    void repeatCyclesAndEndsTheMix()
    {
        PlayerController &controller = launch();
        controller.play(entry("A"));
        QVERIFY(controller.isMixMode());
        QStringList written;
        for (int press = 0; press < 3; ++press) {
            controller.cycleRepeatMode();
            QVERIFY(!controller.isMixMode());
            // The stored text is read after each press, so the list shows the cycle order as well
            // as the exact words written: all, one, off.
            written << *rig().defaults->string(PlayerController::repeatKey);
        }
        QCOMPARE(written, (QStringList{"all", "one", "off"}));
        QVERIFY(!rig().defaults->contains(PlayerController::mixKey));
        // A new song starts a new mix, and a mix sets repeat back to off.
        controller.cycleRepeatMode();
        // Repeat stands at all after the press above, so off afterwards can only come from the new
        // mix resetting it.
        controller.play(entry("B"));
        QVERIFY(controller.isMixMode());
        QCOMPARE(controller.repeatMode(), Repeat::Off);
        QCOMPARE(rig().defaults->string(PlayerController::repeatKey), std::optional<QString>("off"));
    }

    // Clearing replaces the queue with one new entry for the song that plays. The song goes on
    // without an ended event, but the entry has a new id and the source catalog, whatever list it
    // came from, and the index goes from 1 to 0.
    void clearingKeepsWhatPlays()
    {
        PlayerController &controller = launch();
        controller.play(songs({"A", "B", "C"}), 1, "station");
        const PlaybackQueueEntry before = *controller.currentEntry();
        controller.clearQueue();
        QCOMPARE(controller.queue().size(), 1);
        const PlaybackQueueEntry kept = controller.queue().first();
        QCOMPARE(kept.song, before.song);
        QCOMPARE(kept.source, QStringLiteral("catalog"));
        QVERIFY(kept.id != before.id);
        QCOMPARE(controller.currentIndex(), 0);
        QVERIFY(controller.isPlaying());
        QVERIFY(rig().telemetry.of(Kind::ended).isEmpty());
        QCOMPARE(storedQueue(), controller.queue());
        QCOMPARE(rig().defaults->integer(PlayerController::queueIndexKey), std::optional<qint64>(0));
    }

    // A deleted account takes its listening along: playback stops (reported as stopped), and the
    // queue, the mix and the recently played songs go from memory, from the store and from the next
    // launch. The downloaded files are the user's: they stay and still play.
    void forgettingListeningKeepsTheDownloads()
    {
        // Two songs are played before forgetting, so there is a queue, a mix and a history of two
        // to lose.
        PlayerController &controller = launch();
        controller.play(songs({"A", "B", "C"}), 0, "station");
        controller.next(PlaybackTerminalReason::next);
        QVERIFY(controller.isPlaying());
        QVERIFY(controller.isMixMode());
        QCOMPARE(controller.recentlyPlayed().size(), 2);
        QSignalSpy history(&controller, &PlayerController::recentlyPlayedChanged);

        controller.forgetListening();

        QVERIFY(!controller.isPlaying());
        QVERIFY(!rig().player.hasItem());
        QVERIFY(controller.queue().isEmpty());
        QCOMPARE(controller.current(), std::nullopt);
        QVERIFY(!controller.isMixMode());
        QVERIFY(controller.mixSeenSongIDs().isEmpty());
        QVERIFY(controller.recentlyPlayed().isEmpty());
        // Clearing the history sends one signal for the whole list, not one for each song.
        QCOMPARE(history.size(), 1);
        const auto ended = rig().telemetry.of(Kind::ended);
        // The first ended event is A, left through next. The second is B, which was playing when
        // everything was forgotten.
        QCOMPARE(ended.size(), 2);
        QCOMPARE(ended.last().songID, QStringLiteral("B"));
        QCOMPARE(ended.last().reason, std::optional(PlaybackTerminalReason::stopped));
        // The keys themselves must be gone. An empty value left behind would still show that
        // something had been kept.
        for (const QString &key : {PlayerController::queueKey, PlayerController::queueIndexKey, PlayerController::mixKey,
                                   PlayerController::recentlyPlayedKey})
            QVERIFY2(!rig().defaults->contains(key), qPrintable(key));

        // Stops and launches on the same rig, so the new controller reads the same store and would
        // bring back anything that had been left in it.
        rig().stop();
        PlayerController &next = launch();
        QVERIFY(next.queue().isEmpty());
        QVERIFY(next.recentlyPlayed().isEmpty());
        QVERIFY(!next.isMixMode());
        // The downloaded song still plays from its file.
        QVERIFY(QFile::exists(rig().downloads.audio.value(QStringLiteral("A")).toLocalFile()));
        next.play(songs({"A"}), 0, "station");
        QVERIFY(next.isPlaying());
        QVERIFY(rig().player.hasItem());
    }

    // Pressing the tab that is already showing closes the sidebar and leaves that tab selected.
    // Any other press opens the sidebar, or keeps it open, and selects the pressed tab.
    void toggleRightSidebar_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<Tab>("tab");
        QTest::addColumn<Tab>("pressed");
        QTest::addColumn<bool>("openAfter");
        QTest::addColumn<Tab>("tabAfter");
        QTest::addRow("closed, lyrics") << false << Tab::Queue << Tab::Lyrics << true << Tab::Lyrics;
        QTest::addRow("open on lyrics, lyrics") << true << Tab::Lyrics << Tab::Lyrics << false << Tab::Lyrics;
        QTest::addRow("open on lyrics, queue") << true << Tab::Lyrics << Tab::Queue << true << Tab::Queue;
    }

    void toggleRightSidebar()
    {
        QFETCH(bool, open);
        QFETCH(Tab, tab);
        QFETCH(Tab, pressed);
        QFETCH(bool, openAfter);
        QFETCH(Tab, tabAfter);
        PlayerController &controller = launch();
        // Sets the starting state directly through the setters, so that the toggle is the only
        // step being judged.
        controller.setIsRightSidebarOpen(open);
        controller.setRightSidebarTab(tab);
        controller.toggleRightSidebar(pressed);
        QCOMPARE(controller.isRightSidebarOpen(), openAfter);
        QCOMPARE(controller.rightSidebarTab(), tabAfter);
    }

    // Assigns the same values twice. Where values can be compared the second pass must be silent,
    // which keeps bound views from updating for nothing.
    void assignmentsSignalOnlyChanges()
    {
        PlayerController &controller = launch();
        QSignalSpy expanded(&controller, &PlayerController::showExpandedPlayerChanged);
        QSignalSpy navigation(&controller, &PlayerController::pendingNavigationChanged);
        QSignalSpy mode(&controller, &PlayerController::macPlayerModeChanged);
        QSignalSpy provider(&controller, &PlayerController::catalogProviderChanged);
        for (int i = 0; i < 2; ++i) {
            controller.setShowExpandedPlayer(true);
            controller.setPendingNavigation(PendingNavigation::artist("meddy"));
            controller.setMacPlayerMode(PlayerController::MacPlayerMode::FullScreen);
            controller.setCatalogProvider([] { return QList<Song>(); });
        }
        QCOMPARE(expanded.count(), 1);
        QCOMPARE(navigation.count(), 1);
        QCOMPARE(mode.count(), 1);
        // Lambdas have no equality in C++, so the controller cannot tell the second provider from
        // the first and signals both times.
        QCOMPARE(provider.count(), 2);
        // The slug is the same as before but the kind is a song and not an artist, so it counts as
        // a change.
        controller.setPendingNavigation(PendingNavigation::song("meddy"));
        QCOMPARE(navigation.count(), 2);
        // The form views write from QML.
        controller.setPendingNavigationValue(QVariantMap{{"kind", "artist"}, {"slug", "bruce"}});
        QCOMPARE(controller.pendingNavigation(), std::optional(PendingNavigation::artist("bruce")));
        controller.setPendingNavigationValue(QVariant());
        QCOMPARE(controller.pendingNavigation(), std::nullopt);
    }

    // What the views will do: import the module, bind to the controller and call it.
    void viewsBindToTheController()
    {
        PlayerController &controller = launch();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The properties are bindings, so they follow the controller only if it sends its change
        // signals. press() calls back into it, which covers the other direction.
        component.setData(R"(
            import QtQuick
            import Tunora.Playback
            Item {
                required property PlayerController player
                readonly property bool playing: player.isPlaying
                readonly property string elapsed: player.formattedPosition
                readonly property bool repeatsAll: player.repeatMode === PlayerController.All
                readonly property bool onQueueTab: player.rightSidebarTab === PlayerController.Queue
                function press() { player.cycleRepeatMode(); player.toggleRightSidebar(PlayerController.Queue) }
            })",
                          QUrl());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The player property is required, so it has to be supplied while the object is created;
        // setting it afterwards would be too late and creation would fail.
        std::unique_ptr<QObject> view(
            component.createWithInitialProperties({{"player", QVariant::fromValue(&controller)}}));
        QVERIFY2(view, qPrintable(component.errorString()));
        QCOMPARE(view->property("playing"), QVariant(false));
        QCOMPARE(view->property("elapsed"), QVariant("0:00"));
        controller.play(entry("A"));
        QCOMPARE(view->property("playing"), QVariant(true));
        // From off, one press gives repeat all, and the sidebar opens on the queue tab. The checks
        // below read both through the view's bindings as well as from the controller.
        QMetaObject::invokeMethod(view.get(), "press");
        QCOMPARE(controller.repeatMode(), Repeat::All);
        QCOMPARE(view->property("repeatsAll"), QVariant(true));
        QVERIFY(controller.isRightSidebarOpen());
        QCOMPARE(view->property("onQueueTab"), QVariant(true));
    }

    // Walks a mix through its life: it starts with a list, grows with added songs, ends when
    // autoplay goes off and is seeded afresh when autoplay comes back.
    void mixSessionFollowsAutoplay()
    {
        PlayerController &controller = launch();
        controller.play(songs({"A", "B", "C"}), 1, "station");
        QVERIFY(controller.isMixMode());
        // The seed is the song that playback started on, B at index 1, not the first of the list.
        // Every listed song counts as seen, but only B as played.
        QCOMPARE(controller.mixSeedSongID(), std::optional<QString>("B"));
        QCOMPARE(controller.mixSeenSongIDs(), (QStringList{"A", "B", "C"}));
        QCOMPARE(controller.mixRecentSongIDs(), QStringList{"B"});
        // Play next adds to what the mix has seen, once.
        controller.playNext(song("C"), std::nullopt, "catalog");
        controller.addToQueue(song("N"), std::nullopt, "catalog");
        QCOMPARE(controller.mixSeenSongIDs(), (QStringList{"A", "B", "C", "N"}));
        // The data is there to dereference because a running mix is kept in the store, and it must
        // already contain N, which was added just before.
        const auto stored = StrictJsonReader::read<PersistedMixState>(*rig().defaults->data(PlayerController::mixKey));
        QCOMPARE(stored.seedSongID, QStringLiteral("B"));
        QCOMPARE(stored.seenSongIDs, controller.mixSeenSongIDs());

        // Autoplay off ends the mix; on again seeds one from the current song.
        controller.toggleAutoPlay();
        QVERIFY(!controller.isMixMode());
        QVERIFY(controller.mixSeenSongIDs().isEmpty());
        QVERIFY(!rig().defaults->contains(PlayerController::mixKey));
        QCOMPARE(rig().defaults->boolValue(PlayerController::autoPlayKey), std::optional<bool>(false));
        // With autoplay off a new song starts no mix, so there is no seed until the next toggle
        // takes the current song, D.
        controller.play(entry("D"));
        QVERIFY(!controller.isMixMode());
        QCOMPARE(controller.mixSeedSongID(), std::nullopt);
        controller.toggleAutoPlay();
        QVERIFY(controller.isMixMode());
        QCOMPARE(controller.mixSeedSongID(), std::optional<QString>("D"));
    }

    // The list runs from oldest to newest without repeats and holds ten. After s0 to s11 it is s2
    // to s11.
    void mixRemembersTheLastTenSongsPlayed()
    {
        PlayerController &controller = launch();
        QStringList ids;
        for (int i = 0; i < 12; ++i)
            ids << QStringLiteral("s%1").arg(i);
        controller.play(songs(ids), 0, "station");
        for (int i = 1; i < 12; ++i)
            controller.next(PlaybackTerminalReason::next);
        // s3 again: it moves to the end.
        controller.playQueueEntry(3);
        QCOMPARE(controller.mixRecentSongIDs(),
                 (QStringList{"s2", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "s3"}));
        // Playing s1 pushes out s2, leaving s4 to s11, s3, s1. Playing s2 then pushes out s4, so
        // s5 is first and s2 last.
        controller.playQueueEntry(1);
        controller.playQueueEntry(2);
        QCOMPARE(controller.mixRecentSongIDs().size(), 10);
        QCOMPARE(controller.mixRecentSongIDs().first(), QStringLiteral("s5"));
        QCOMPARE(controller.mixRecentSongIDs().last(), QStringLiteral("s2"));
    }

    // The history holds thirty songs with the newest in front. Of the 31 played, s0 falls off the
    // end, leaving s30 down to s1.
    void historyKeepsThirtyDistinctSongsNewestFirst()
    {
        PlayerController &controller = launch();
        QStringList ids;
        for (int i = 0; i < 31; ++i)
            ids << QStringLiteral("s%1").arg(i);
        controller.play(songs(ids), 0, "station");
        for (int i = 1; i < 31; ++i)
            controller.next(PlaybackTerminalReason::next);
        QCOMPARE(controller.recentlyPlayed().size(), 30);
        QCOMPARE(controller.recentlyPlayed().first().id, QStringLiteral("s30"));
        QCOMPARE(controller.recentlyPlayed().last().id, QStringLiteral("s1"));
        QCOMPARE(storedHistoryIDs().size(), 30);
        // The third newest moves to the front; the length stays.
        controller.playQueueEntry(28);
        QCOMPARE(controller.recentlyPlayed().size(), 30);
        QCOMPARE(controller.recentlyPlayed()[0].id, QStringLiteral("s28"));
        QCOMPARE(controller.recentlyPlayed()[1].id, QStringLiteral("s30"));
        QCOMPARE(controller.recentlyPlayed()[2].id, QStringLiteral("s29"));
        QCOMPARE(storedHistoryIDs().first(), QStringLiteral("s28"));
    }

    // Everything the player keeps comes back after a restart, with its types, and the restore
    // never loads audio nor writes.
    void stateSurvivesARestart()
    {
        PlayerController &controller = launch();
        controller.play(songs({"A", "B", "C", "D"}), 0, "station");
        // Jumping inside the queue keeps the mix going, so its seed stays A although C is now
        // current. The restored seed is checked for that below.
        controller.playQueueEntry(2);
        controller.toggleShuffle();
        controller.addToQueue(song("E"), QStringLiteral("rec-7"), "recommendation");
        const auto queue = controller.queue();
        const qint64 index = controller.currentIndex();
        const auto history = controller.recentlyPlayed();
        const auto seen = controller.mixSeenSongIDs();
        QVERIFY(controller.isMixMode());
        // The file is read after stopping, so that its bytes are the final ones to compare with.
        rig().stop();
        QFile file(rig().defaultsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        file.close();
        // The rig's player outlives the controller and may still hold the last song. Emptied here,
        // it can have an item later only if the restore loads one.
        rig().player.unload();

        PlayerController &restored = launch();
        QCOMPARE(restored.queue(), queue);
        QCOMPARE(restored.currentIndex(), index);
        QCOMPARE(restored.current(), std::optional(queue[index].song));
        QVERIFY(restored.isShuffleEnabled());
        QCOMPARE(restored.repeatMode(), Repeat::Off);
        QVERIFY(restored.isAutoPlayEnabled());
        QCOMPARE(restored.recentlyPlayed(), history);
        QVERIFY(restored.isMixMode());
        QCOMPARE(restored.mixSeedSongID(), std::optional<QString>("A"));
        QCOMPARE(restored.mixSeenSongIDs(), seen);
        QVERIFY(!restored.isPlaying());
        QCOMPARE(restored.position(), 0.0);
        QVERIFY(!rig().player.hasItem());
        // Gives delayed work time to run, and the sync below pushes pending changes out, so a
        // write made by the restore would show up in the file's bytes.
        QTest::qWait(50);
        rig().defaults->sync();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
    }

    // The rows vary the stored queue, index and autoplay flag. The mix comes back only together
    // with a queue that can be read, and mixMode also needs autoplay on.
    void restoreReadsWhatItCanAndIgnoresTheRest_data()
    {
        QTest::addColumn<QByteArray>("queue");
        QTest::addColumn<std::optional<qint64>>("index");
        QTest::addColumn<bool>("autoPlay");
        QTest::addColumn<QStringList>("expectedQueue");
        QTest::addColumn<qint64>("expectedIndex");
        QTest::addColumn<bool>("mixMode");
        QTest::addColumn<bool>("mixRestored");

        // Builds the stored bytes with the same writer that the tests use elsewhere, so the rows
        // start from valid data before some are damaged on purpose.
        const auto entries = [](const QStringList &ids) {
            QList<PlaybackQueueEntry> list;
            for (const QString &id : ids)
                list.append(PlaybackQueueEntry{QUuid::createUuid(), testSong(id), std::nullopt, "catalog"});
            return StrictJsonWriter::write(list);
        };
        const QByteArray three = entries({"A", "B", "C"});
        // Three entries allow indexes 0 to 2, so 7 becomes 2. The next two rows come out at 0,
        // once from a negative index and once from no stored index at all.
        QTest::addRow("index past the end") << three << std::optional<qint64>(7) << true << QStringList{"A", "B", "C"}
                                            << qint64(2) << true << true;
        QTest::addRow("negative index") << three << std::optional<qint64>(-4) << true << QStringList{"A", "B", "C"}
                                        << qint64(0) << true << true;
        QTest::addRow("no index") << three << std::optional<qint64>() << true << QStringList{"A", "B", "C"} << qint64(0)
                                  << true << true;
        // The mix data is read, so its id and seen songs are there, but the mode itself stays off.
        QTest::addRow("autoplay off keeps the mix off") << three << std::optional<qint64>(1) << false
                                                        << QStringList{"A", "B", "C"} << qint64(1) << false << true;
        // With no entries the index falls back to 0 and the stored mix is passed over too, since
        // it has no queue to belong to.
        QTest::addRow("empty array") << QByteArray("[]") << std::optional<qint64>(2) << true << QStringList{} << qint64(0)
                                     << false << false;
        QByteArray withoutSource = three;
        // The pattern ends with the bracket that closes the array, so only the last entry, C,
        // loses its source.
        withoutSource.replace(",\"source\":\"catalog\"}]", "}]");
        // If the writer ever ordered or spaced its output differently, the replacement would find
        // nothing and the row would test intact data. This check catches that.
        QVERIFY(withoutSource != three);
        // One entry that cannot be read costs the whole queue: A and B are intact but are not
        // restored either.
        QTest::addRow("an entry without source") << withoutSource << std::optional<qint64>(1) << true << QStringList{}
                                                 << qint64(0) << false << false;
        QTest::addRow("not JSON") << QByteArray("[{\"id\":") << std::optional<qint64>(1) << true << QStringList{}
                                  << qint64(0) << false << false;
    }

    // Fills the store by hand, launches once and compares. Shuffle, history and mix are stored the
    // same way in every row, so any difference comes from the row's own values.
    void restoreReadsWhatItCanAndIgnoresTheRest()
    {
        QFETCH(QByteArray, queue);
        QFETCH(std::optional<qint64>, index);
        QFETCH(bool, autoPlay);
        QFETCH(QStringList, expectedQueue);
        QFETCH(qint64, expectedIndex);
        QFETCH(bool, mixMode);
        QFETCH(bool, mixRestored);
        UserDefaults &defaults = *rig().defaults;
        defaults.setData(PlayerController::queueKey, queue);
        // Without a value the key is left out altogether, which is not the same case as a stored
        // 0.
        if (index)
            defaults.setInteger(PlayerController::queueIndexKey, *index);
        defaults.setBool(PlayerController::autoPlayKey, autoPlay);
        defaults.setBool(PlayerController::shuffleKey, true);
        defaults.setData(PlayerController::recentlyPlayedKey, StrictJsonWriter::write(QList<Song>{testSong("H")}));
        // Stored as an active mix, so when mix mode is off after the launch it is the queue or the
        // autoplay flag that kept it off.
        const PersistedMixState mix{true, "mix-3", "B", {"A", "B"}, {"B"}};
        defaults.setData(PlayerController::mixKey, StrictJsonWriter::write(mix));

        PlayerController &controller = launch();
        QCOMPARE(queueIDs(), expectedQueue);
        QCOMPARE(controller.currentIndex(), expectedIndex);
        QCOMPARE(controller.current().has_value(), !expectedQueue.isEmpty());
        // An empty queue has no current song and expectedQueue no element to index, so this check
        // is left out for it.
        if (!expectedQueue.isEmpty())
            QCOMPARE(controller.current()->id, expectedQueue[expectedIndex]);
        // The modes and the history come back whatever the queue did.
        QVERIFY(controller.isShuffleEnabled());
        QCOMPARE(controller.isAutoPlayEnabled(), autoPlay);
        QCOMPARE(controller.recentlyPlayed().size(), 1);
        QCOMPARE(controller.isMixMode(), mixMode);
        QCOMPARE(controller.mixID(), mixRestored ? std::optional<QString>("mix-3") : std::nullopt);
        QCOMPARE(controller.mixSeenSongIDs(), mixRestored ? (QStringList{"A", "B"}) : QStringList());
        QVERIFY(!rig().player.hasItem());
        QVERIFY(!controller.isPlaying());
        // Nothing that could not be read is deleted.
        QCOMPARE(rig().defaults->data(PlayerController::queueKey), std::optional(queue));
    }

    // A stored mode counts only with the right type and spelling: repeat as lower-case text,
    // autoplay as a real boolean. Otherwise repeat falls back to off and autoplay to on, so the
    // text "false" and the integer 0 both leave autoplay on.
    void restoredModesFallBackToTheirDefaults_data()
    {
        QTest::addColumn<QVariant>("repeat");
        QTest::addColumn<QVariant>("autoPlay");
        QTest::addColumn<Repeat>("expectedRepeat");
        QTest::addColumn<bool>("expectedAutoPlay");
        QTest::addRow("one") << QVariant("one") << QVariant(false) << Repeat::One << false;
        QTest::addRow("all") << QVariant("all") << QVariant(true) << Repeat::All << true;
        QTest::addRow("upper case") << QVariant("ONE") << QVariant() << Repeat::Off << true;
        QTest::addRow("capitalised") << QVariant("All") << QVariant("false") << Repeat::Off << true;
        QTest::addRow("other text") << QVariant("shuffle") << QVariant(qint64(0)) << Repeat::Off << true;
        QTest::addRow("a boolean") << QVariant(true) << QVariant(1.0) << Repeat::Off << true;
    }

    void restoredModesFallBackToTheirDefaults()
    {
        QFETCH(QVariant, repeat);
        QFETCH(QVariant, autoPlay);
        QFETCH(Repeat, expectedRepeat);
        QFETCH(bool, expectedAutoPlay);
        UserDefaults &defaults = *rig().defaults;
        // Picks the setter by the variant's own type so that the store keeps that type; turning
        // the values into text first would make the rows alike.
        const auto store = [&](const QString &key, const QVariant &value) {
            switch (value.typeId()) {
            case QMetaType::QString:
                defaults.setString(key, value.toString());
                break;
            case QMetaType::Bool:
                defaults.setBool(key, value.toBool());
                break;
            case QMetaType::LongLong:
                defaults.setInteger(key, value.toLongLong());
                break;
            case QMetaType::Double:
                defaults.setDouble(key, value.toDouble());
                break;
            // An invalid QVariant, as in the upper case row, ends here and leaves the key unset.
            default:
                break;
            }
        };
        store(PlayerController::repeatKey, repeat);
        store(PlayerController::autoPlayKey, autoPlay);
        // The text "true" is not a boolean, so shuffle must come up off in every row.
        defaults.setString(PlayerController::shuffleKey, "true");
        PlayerController &controller = launch();
        QCOMPARE(controller.repeatMode(), expectedRepeat);
        QCOMPARE(controller.isAutoPlayEnabled(), expectedAutoPlay);
        QVERIFY(!controller.isShuffleEnabled());
    }

    // Starts from a stored empty array and an index of 5, which no empty queue can have. The
    // launch shows index 0 but leaves the stored values as they are until persistQueue() is
    // called.
    void emptyQueueRemovesItsKeyAndStillWritesTheIndex()
    {
        rig().defaults->setData(PlayerController::queueKey, "[]");
        rig().defaults->setInteger(PlayerController::queueIndexKey, 5);
        PlayerController &controller = launch();
        QVERIFY(controller.queue().isEmpty());
        QCOMPARE(controller.currentIndex(), 0);
        controller.clearQueue(); // nothing to clear, nothing written
        // The key is still there because clearing an empty queue returns without writing.
        QVERIFY(rig().defaults->contains(PlayerController::queueKey));
        controller.persistQueue();
        // An empty queue is kept as a missing key, not as an empty array, while the index is
        // written as 0 and replaces the old 5.
        QVERIFY(!rig().defaults->contains(PlayerController::queueKey));
        QCOMPARE(rig().defaults->integer(PlayerController::queueIndexKey), std::optional<qint64>(0));
    }
};

// Supplies main() with the application object that the waits and polls above need for their event
// loop. The moc include after it is needed because the Q_OBJECT class is defined in this source
// and not in a header.
QTEST_MAIN(TestPlayerQueue)
#include "tst_playerqueue.moc"
