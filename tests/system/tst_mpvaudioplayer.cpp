/*
 * Runs MpvAudioPlayer against the real mpv library with a null output, so no sound device is
 * needed. initTestCase() makes short tones and unusable files that the tests share, while players
 * are created per test. A test calls the player and then waits with the QTRY macros, which run the
 * event loop; the outcomes come back as signals, kept by Recorder, and as seek completions, kept
 * by SeekOutcome. Much of what is checked is order: what must be true at once, what must come
 * later, and what must not come at all after an item was replaced. The test of calls made before
 * the library is loaded has to stay first.
 */
#include "ClosedPort.h"
#include "MpvAudioPlayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <mpv/client.h>

using namespace tunora;
using Kind = AudioPlaybackError::Kind;
using Status = AudioPlayer::ItemStatus;

// Lets Kind be stored in a QVariant, as the data column in the failure test needs. The macro has
// to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(tunora::AudioPlaybackError::Kind)

namespace {

// An upper limit in milliseconds. The waits return as soon as their condition holds, so a generous
// value costs time just when something fails.
constexpr int kWait = 10000;

// Everything a player reports, with the moment it came.
struct Recorder {
    // The media time in seconds, beside the arrival in milliseconds on the recorder's clock.
    // Comparing the two shows whether playback keeps pace with real time.
    struct Tick {
        double time;
        qint64 at;
    };
    QElapsedTimer clock;
    QList<Tick> ticks;
    QList<Status> statuses;
    QList<AudioPlaybackError> failures;
    // Counted, not flagged, so that an end reported twice is noticed.
    int ends = 0;
    qint64 endedAt = -1;

    // The lambdas hold the address of this object, so a Recorder must not be copied or moved once
    // built. It notes just what comes after its construction, which replacedItemReportsNothing()
    // uses to leave out earlier events.
    explicit Recorder(AudioPlayer &player)
    {
        clock.start();
        QObject::connect(&player, &AudioPlayer::timeTicked, &player,
                         [this](double t) { ticks.append({t, clock.elapsed()}); });
        QObject::connect(&player, &AudioPlayer::itemStatusChanged, &player, [this](Status s) { statuses.append(s); });
        QObject::connect(&player, &AudioPlayer::itemFailed, &player,
                         [this](const AudioPlaybackError &e) { failures.append(e); });
        QObject::connect(&player, &AudioPlayer::playedToEnd, &player, [this] {
            ++ends;
            endedAt = clock.elapsed();
        });
    }

    // A tick in the very millisecond of the given moment counts as since.
    QList<Tick> ticksSince(qint64 moment) const
    {
        QList<Tick> recent;
        for (const Tick &tick : ticks) {
            if (tick.at >= moment)
                recent.append(tick);
        }
        return recent;
    }
};

// The outcome of one seek: how often its completion ran and with what.
struct SeekOutcome {
    int calls = 0;
    bool finished = false;
    // The returned function points at this object, so the outcome must stay where it is and still
    // exist when the seek completes.
    AudioPlayer::SeekCompletion completion()
    {
        return [this](bool f) {
            ++calls;
            finished = f;
        };
    }
};

// By default the null output takes as long as a real device would. Untimed, it takes audio as fast
// as it is decoded, which shortens tests that have to reach the end.
MpvAudioPlayer::Options nullOutput(bool untimed = false)
{
    MpvAudioPlayer::Options options;
    options.nullOutput = true;
    options.untimed = untimed;
    return options;
}

} // namespace

class TestMpvAudioPlayer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QUrl m_mp3;
    QUrl m_wav;
    QUrl m_corrupt;
    QUrl m_text;

    // Ready does not mean that the duration is known; tests that need it wait for it separately. A
    // failure here returns from this helper alone, so the calling test carries on.
    void loadReady(AudioPlayer &player, const QUrl &source)
    {
        player.load(source);
        QTRY_COMPARE_WITH_TIMEOUT(player.itemStatus(), Status::ReadyToPlay, kWait);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
        QVERIFY2(!sox.isEmpty(), "sox is missing: run tools/install-deps.sh");
        for (const QString &name : {QStringLiteral("sine.mp3"), QStringLiteral("sine.wav")}) {
            // sox picks the format from the file name. Three seconds of a 440 Hz tone in stereo is
            // the length the tests rely on: the expected duration of 3.0 and seeks up to 2.5.
            const int exit = QProcess::execute(sox, {"-n", "-r", "44100", "-c", "2", m_dir.filePath(name), "synth",
                                                     "3", "sine", "440", "vol", "0.3"});
            QCOMPARE(exit, 0);
        }
        m_mp3 = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("sine.mp3")));
        m_wav = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("sine.wav")));

        // Noise with an audio file's name: no format recognises it.
        QByteArray broken(8000, 0);
        // A fixed start value gives the same noise in each run, so a failure can be repeated. The
        // byte is taken from the top eight bits, since the low bits of such a generator repeat
        // after a short cycle.
        quint32 state = 12345;
        for (char &byte : broken) {
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        QFile corrupt(m_dir.filePath(QStringLiteral("corrupt.mp3")));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(broken);
        // Both files are flushed and closed when their QFile objects go out of scope at the end of
        // this function, before the first test reads them.
        m_corrupt = QUrl::fromLocalFile(corrupt.fileName());

        QFile text(m_dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Ndagukunda\nlyrics, not audio\n");
        m_text = QUrl::fromLocalFile(text.fileName());
    }

    // First of all: the engine's library is loaded once per process, off the GUI thread, on the
    // first load. What is asked meanwhile (a replacing load, a seek, the volume, play) all takes
    // effect once it is there, and the replaced item reports nothing.
    void callsBeforeTheLibraryIsLoadedTakeEffect()
    {
        MpvAudioPlayer player(nullOutput());
        Recorder recorder(player);
        // Replaced on the next line. Were it opened and reported all the same, its failure would
        // show in recorder.failures at the end.
        player.load(m_corrupt);
        player.load(m_mp3);
        SeekOutcome seek;
        player.seek(1.5, seek.completion());
        player.setVolume(0.5);
        player.play();
        // The event loop has not run since the first load, so these checks see the state that the
        // calls themselves set.
        QCOMPARE(player.itemStatus(), Status::Loading);
        QVERIFY(player.isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(seek.calls, 1, kWait);
        QVERIFY(seek.finished);
        // Past the target of 1.5, so both the seek and the play took effect.
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 1.7, kWait);
        QCOMPARE(player.volume(), 0.5);
        // Loading is there once despite two loads: a status that stays the same is not reported
        // again.
        QCOMPARE(recorder.statuses, (QList<Status>{Status::Loading, Status::ReadyToPlay}));
        QVERIFY(recorder.failures.isEmpty());
    }

    void loadsAndPlaysLocalFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addRow("mp3") << QStringLiteral("sine.mp3");
        QTest::addRow("wav") << QStringLiteral("sine.wav");
    }

    // Real-time null output: ticks come about 30 times a second and follow the clock.
    void loadsAndPlaysLocalFiles()
    {
        QFETCH(QString, name);
        MpvAudioPlayer player(nullOutput());
        Recorder recorder(player);
        player.load(QUrl::fromLocalFile(m_dir.filePath(name)));
        QCOMPARE(player.itemStatus(), Status::Loading);
        player.play();
        QVERIFY(player.isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(player.itemStatus(), Status::ReadyToPlay, kWait);
        QCOMPARE(recorder.statuses, (QList<Status>{Status::Loading, Status::ReadyToPlay}));
        // The duration may arrive after the ready status, which is why it is an optional and is
        // waited for.
        QTRY_VERIFY_WITH_TIMEOUT(player.duration().has_value(), kWait);
        QVERIFY2(std::abs(*player.duration() - 3.0) < 0.1, qPrintable(QString::number(*player.duration())));

        // Waits until sound is really running, so that the time needed to start the output does
        // not count in the measurement below.
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.05, kWait);
        const qint64 from = recorder.clock.elapsed();
        const double timeFrom = player.currentTime();
        QTest::qWait(600);
        const auto ticks = recorder.ticksSince(from);
        const double played = player.currentTime() - timeFrom;
        const double wall = (recorder.clock.elapsed() - from) / 1000.0;
        // At 30 a second, 600 ms give about 18 ticks. The limits allow for a busy machine but
        // still catch one tick per audio buffer or none at all.
        QVERIFY2(ticks.size() >= 9 && ticks.size() <= 25, qPrintable(QString::number(ticks.size())));
        for (int i = 1; i < ticks.size(); ++i)
            QVERIFY(ticks[i].time >= ticks[i - 1].time);
        QVERIFY2(std::abs(played - wall) < 0.3, qPrintable(QStringLiteral("%1 s played in %2 s").arg(played).arg(wall)));
        QVERIFY(recorder.failures.isEmpty());
        QCOMPARE(recorder.ends, 0);
    }

    void pauseStopsTimeAndTicks()
    {
        MpvAudioPlayer player(nullOutput());
        Recorder recorder(player);
        loadReady(player, m_wav);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.2, kWait);
        player.pause();
        QVERIFY(!player.isPlaying());
        // mpv refines the time once more when the output has stopped.
        QTest::qWait(300);
        // Taken after the wait, so the late correction is already in it and any further movement
        // is a real one.
        const double pausedAt = player.currentTime();
        const qint64 from = recorder.clock.elapsed();
        QTest::qWait(400);
        QVERIFY2(std::abs(player.currentTime() - pausedAt) < 0.02, "the time ran on while paused");
        QVERIFY(recorder.ticksSince(from).isEmpty());

        player.play();
        // Must go on from where it was paused; measuring from pausedAt also catches a restart from
        // the beginning, which would need far longer.
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > pausedAt + 0.2, kWait);
        QCOMPARE(recorder.ends, 0);
    }

    void seekLandsExactlyAndCompletesLater_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addRow("paused") << false;
        QTest::addRow("playing") << true;
    }

    void seekLandsExactlyAndCompletesLater()
    {
        QFETCH(bool, playing);
        MpvAudioPlayer player(nullOutput());
        Recorder recorder(player);
        loadReady(player, m_mp3);
        if (playing)
            player.play();
        SeekOutcome seek;
        player.seek(2.0, seek.completion());
        // The completion must not run inside seek(), so callers can finish their own work first.
        // The time, however, shows the target at once, so a slider does not jump back while the
        // engine is still seeking.
        QCOMPARE(seek.calls, 0);
        QCOMPARE(player.currentTime(), 2.0);
        QTRY_COMPARE_WITH_TIMEOUT(seek.calls, 1, kWait);
        QVERIFY(seek.finished);
        // A tick has to follow the seek even when paused, otherwise a display fed by ticks would
        // stay at the old position.
        QVERIFY(!recorder.ticks.isEmpty());
        QVERIFY2(std::abs(recorder.ticks.last().time - 2.0) < 0.1, qPrintable(QString::number(recorder.ticks.last().time)));
        // While playing, the time rightly moves on from 2.0, so holding still can be checked just
        // in the paused row.
        if (!playing) {
            QTest::qWait(200);
            QVERIFY(std::abs(player.currentTime() - 2.0) < 0.05);
        }
    }

    // Two seeks in quick succession: only the second lands.
    void laterSeekSupersedesEarlier()
    {
        MpvAudioPlayer player(nullOutput());
        loadReady(player, m_wav);
        player.play();
        SeekOutcome first;
        SeekOutcome second;
        player.seek(0.5, first.completion());
        player.seek(2.5, second.completion());
        QTRY_COMPARE_WITH_TIMEOUT(second.calls, 1, kWait);
        // A superseded seek is still completed, once and with false, so a caller waiting for it is
        // not left hanging. There is no wait here: it must have been answered by the time the
        // second one is.
        QCOMPARE(first.calls, 1);
        QVERIFY(!first.finished);
        QVERIFY(second.finished);
        // Playback goes on while a loaded machine gets round to looking, up to the 3 s file's end;
        // had the earlier seek landed, the time would be near 0.5. mpv may report the sample just
        // before the target (2.49998) until playback moves on.
        QVERIFY2(player.currentTime() >= 2.499, qPrintable(QString::number(player.currentTime())));
    }

    // A preview window starts at its beginning: the seek asked for right after the load waits
    // for the media and is applied before anything plays.
    void seekBeforeLoadIsParkedUntilLoaded()
    {
        MpvAudioPlayer player(nullOutput());
        Recorder recorder(player);
        player.load(m_mp3);
        SeekOutcome seek;
        player.seek(1.5, seek.completion());
        player.play();
        // Already the target, although nothing is loaded yet.
        QCOMPARE(player.currentTime(), 1.5);
        QTRY_COMPARE_WITH_TIMEOUT(seek.calls, 1, kWait);
        QVERIFY(seek.finished);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 1.7, kWait);
        QVERIFY(!recorder.ticks.isEmpty());
        // A tick below 1.5 would mean that the start of the song was played or shown before the
        // seek was applied.
        for (const auto &tick : recorder.ticks)
            QVERIFY2(tick.time >= 1.5, qPrintable(QStringLiteral("a tick at %1 s").arg(tick.time)));
    }

    void seekWithoutItemOrBeforeReplacementFails()
    {
        MpvAudioPlayer player(nullOutput());
        SeekOutcome noItem;
        player.seek(1.0, noItem.completion());
        // Even a seek that cannot work fails later and not within the call, so callers see one
        // behaviour in both cases.
        QCOMPARE(noItem.calls, 0);
        QTRY_COMPARE(noItem.calls, 1);
        QVERIFY(!noItem.finished);

        player.load(m_mp3);
        SeekOutcome parked;
        player.seek(1.0, parked.completion());
        // The parked seek belongs to the item being replaced. It fails, and must not be applied to
        // the new one: the time stays near 0 and not at 1.0, as the last check shows.
        player.load(m_wav);
        QCOMPARE(parked.calls, 0);
        QTRY_COMPARE(parked.calls, 1);
        QVERIFY(!parked.finished);
        QTRY_COMPARE_WITH_TIMEOUT(player.itemStatus(), Status::ReadyToPlay, kWait);
        QVERIFY(player.currentTime() < 0.5);
    }

    // The end is reported once per pass, after the output played the last notes, and the time
    // never runs past the duration.
    void playedToEndOncePerPass_data()
    {
        QTest::addColumn<bool>("untimed");
        QTest::addRow("real time") << false;
        // Arrivals at the end follow each other faster than mpv reports its properties.
        QTest::addRow("untimed") << true;
    }

    void playedToEndOncePerPass()
    {
        QFETCH(bool, untimed);
        MpvAudioPlayer player(nullOutput(untimed));
        Recorder recorder(player);
        loadReady(player, m_wav);
        // Needed before the seek, as the target is counted back from the end.
        QTRY_VERIFY_WITH_TIMEOUT(player.duration().has_value(), kWait);
        const double duration = *player.duration();
        SeekOutcome seek;
        player.seek(duration - 0.8, seek.completion());
        QTRY_COMPARE_WITH_TIMEOUT(seek.calls, 1, kWait);
        // Taken after the seek has landed, so the measured time is that of playing the last 0.8 s.
        const qint64 startedAt = recorder.clock.elapsed();
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, kWait);
        const qint64 took = recorder.endedAt - startedAt;
        // An end reported when decoding finished, with audio still waiting in the output, would
        // come too early. In real time 700 ms leaves 100 ms of tolerance; untimed there is no
        // lower limit.
        QVERIFY2(untimed || took >= 700, qPrintable(QStringLiteral("0.8 s of audio ended after %1 ms").arg(took)));
        QVERIFY(!player.isPlaying());
        // Reaching the end stops playback but keeps the item, so a seek back can start it again
        // without a new load.
        QCOMPARE(player.itemStatus(), Status::ReadyToPlay);
        QCOMPARE(player.currentTime(), duration);
        for (int i = 1; i < recorder.ticks.size(); ++i) {
            // A step back of up to 0.05 s is accepted between ticks, but the duration is a hard
            // limit.
            QVERIFY2(recorder.ticks[i].time >= recorder.ticks[i - 1].time - 0.05,
                     qPrintable(QStringLiteral("%1 s at %2 ms after %3 s at %4 ms")
                                    .arg(recorder.ticks[i].time).arg(recorder.ticks[i].at)
                                    .arg(recorder.ticks[i - 1].time).arg(recorder.ticks[i - 1].at)));
            QVERIFY(recorder.ticks[i].time <= duration);
        }
        QCOMPARE(recorder.ticks.last().time, duration);

        // Play at the end plays nothing and reports nothing.
        player.play();
        QTest::qWait(300);
        QCOMPARE(recorder.ends, 1);
        QVERIFY(!player.isPlaying());

        // A seek back starts a new pass, which ends once more.
        SeekOutcome back;
        // Play follows without waiting for the seek. The player must count as having left the end
        // already, or play() would do nothing, as it did just above.
        player.seek(duration - 0.3, back.completion());
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 2, kWait);
        QTest::qWait(300);
        QCOMPARE(recorder.ends, 2);
        QVERIFY(recorder.failures.isEmpty());
    }

    // A controller moves on from the last tick of an item (its time reached the end). The end
    // of the item that played must not then end the item it moved on to.
    void endIsNotReportedForTheItemLoadedByTheLastTick()
    {
        MpvAudioPlayer player(nullOutput(true));
        Recorder recorder(player);
        bool movedOn = false;
        QObject::connect(&player, &AudioPlayer::timeTicked, &player, [&](double t) {
            // The flag keeps the handler from loading again when the new item ticks. The duration
            // is checked for a value first, because it is empty until mpv has reported it.
            if (!movedOn && player.duration() && t >= *player.duration()) {
                movedOn = true;
                player.load(m_mp3);
            }
        });
        loadReady(player, m_wav);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(movedOn, kWait);
        // Time for a late end of the first item to arrive; it would be counted in recorder.ends.
        QTest::qWait(300);
        QCOMPARE(recorder.ends, 0);
        QCOMPARE(player.source(), m_mp3);
    }

    void untimedOutputPlaysFasterThanRealTime()
    {
        MpvAudioPlayer player(nullOutput(true));
        Recorder recorder(player);
        QElapsedTimer elapsed;
        elapsed.start();
        player.load(m_mp3);
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, kWait);
        // The tone lasts 3 s, so even with opening the file included, less than 2.5 s cannot be
        // real-time playback.
        QVERIFY2(elapsed.elapsed() < 2500, qPrintable(QString::number(elapsed.elapsed())));
        QTest::qWait(200);
        QCOMPARE(recorder.ends, 1);
    }

    // The fromEngine column separates the two kinds of failure: addresses the player refuses by
    // itself, and sources that mpv tried and gave an error or a reason for.
    void failureIsReportedOnceAndStopsPlaying_data()
    {
        QTest::addColumn<QUrl>("source");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("fromEngine");
        QTest::addRow("missing file") << QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.mp3")))
                                      << Kind::Unreachable << true;
        QTest::addRow("corrupt file") << m_corrupt << Kind::UnsupportedFormat << true;
        QTest::addRow("text file") << m_text << Kind::UnsupportedFormat << true;
        // A folder exists and can be reached, so it counts as a format problem and not as
        // unreachable.
        QTest::addRow("folder") << QUrl::fromLocalFile(m_dir.path()) << Kind::UnsupportedFormat << true;
        QTest::addRow("ftp") << QUrl(QStringLiteral("ftp://127.0.0.1/song.mp3")) << Kind::UnsupportedAddress << false;
        QTest::addRow("data") << QUrl(QStringLiteral("data:audio/mpeg;base64,AAAA")) << Kind::UnsupportedAddress << false;
        QTest::addRow("no scheme") << QUrl(QStringLiteral("song.mp3")) << Kind::UnsupportedAddress << false;
        QTest::addRow("empty") << QUrl() << Kind::UnsupportedAddress << false;
    }

    void failureIsReportedOnceAndStopsPlaying()
    {
        QFETCH(QUrl, source);
        QFETCH(Kind, kind);
        QFETCH(bool, fromEngine);
        MpvAudioPlayer player(nullOutput());
        Recorder recorder(player);
        player.load(source);
        player.play();
        // Nothing is reported from within load() or play(), not even for an address refused at
        // once, so a handler connected after load() still hears of it.
        QVERIFY(recorder.failures.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 1, kWait);
        const AudioPlaybackError &error = recorder.failures.first();
        QCOMPARE(error.kind(), kind);
        QVERIFY(!error.userFacingText().isEmpty());
        // The message for the user must not show the path. The second half lets rows without a
        // path through, because an empty string is contained in any text.
        QVERIFY(!error.userFacingText().contains(source.path()) || source.path().isEmpty());
        QCOMPARE(error.engineError() != 0 || !error.engineReason().isEmpty(), fromEngine);
        QCOMPARE(player.itemStatus(), Status::Failed);
        QVERIFY(!player.isPlaying());
        QTest::qWait(300);
        QCOMPARE(recorder.failures.size(), 1);
        QCOMPARE(recorder.ends, 0);
        QVERIFY(recorder.ticks.isEmpty());
        // A failed item cannot be started again; it takes a new load.
        player.play();
        QVERIFY(!player.isPlaying());
    }

    void failingServerIsReportedAsUnreachable()
    {
        MpvAudioPlayer player(nullOutput());
        Recorder recorder(player);
        // The port is a closed one on this machine, so the connection fails quickly and without a
        // network.
        player.load(QUrl(QStringLiteral("http://127.0.0.1:%1/song.mp3?token=secret").arg(test::closedPort())));
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 1, kWait);
        QCOMPARE(recorder.failures.first().kind(), Kind::Unreachable);
        QCOMPARE(recorder.failures.first().engineError(), int(MPV_ERROR_LOADING_FAILED));
        QVERIFY(!player.isPlaying());
    }

    // Events of a replaced item never reach its successor.
    void replacedItemReportsNothing_data()
    {
        QTest::addColumn<QUrl>("first");
        QTest::addColumn<int>("delayMs");
        QTest::addRow("corrupt replaced at once") << m_corrupt << 0;
        QTest::addRow("corrupt replaced while opening") << m_corrupt << 5;
        QTest::addRow("missing replaced at once") << QUrl::fromLocalFile(QStringLiteral("/nonexistent/x.mp3")) << 0;
        QTest::addRow("playing song replaced") << m_wav << 150;
    }

    // The first item is opened or playing when the second load comes, so some of its events may
    // already be on their way.
    void replacedItemReportsNothing()
    {
        QFETCH(QUrl, first);
        QFETCH(int, delayMs);
        MpvAudioPlayer player(nullOutput());
        player.load(first);
        player.play();
        // With a delay of 0 the event loop is not run, so the replacement comes before any event
        // of the first item could be handled.
        if (delayMs)
            QTest::qWait(delayMs);
        // Attached this late on purpose: a failure that the first item reported during the delay
        // is legitimate and must not be counted.
        Recorder recorder(player);
        player.load(m_mp3);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.3, kWait);
        QVERIFY(recorder.failures.isEmpty());
        QCOMPARE(recorder.ends, 0);
        QCOMPARE(player.itemStatus(), Status::ReadyToPlay);
        QCOMPARE(player.source(), m_mp3);
    }

    // mpv reports a property only when it differs from what it last reported: the next song of
    // the same length must still get its duration.
    void nextItemOfTheSameLengthKnowsItsDuration()
    {
        const QString copy = m_dir.filePath(QStringLiteral("same-length.wav"));
        // QFile::copy() does not overwrite and fails when the target exists, so an existing copy
        // is accepted.
        QVERIFY(QFile::exists(copy) || QFile::copy(m_wav.toLocalFile(), copy));
        MpvAudioPlayer player(nullOutput());
        loadReady(player, m_wav);
        QTRY_VERIFY_WITH_TIMEOUT(player.duration().has_value(), kWait);
        const double length = *player.duration();
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.1, kWait);
        player.load(QUrl::fromLocalFile(copy));
        // The old duration must be gone as soon as load() returns, or the wait below would succeed
        // with the previous item's value.
        QVERIFY(!player.duration().has_value());
        QTRY_COMPARE_WITH_TIMEOUT(player.itemStatus(), Status::ReadyToPlay, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(player.duration().has_value(), 3000);
        // Compared exactly, as the copy has the same bytes.
        QCOMPARE(*player.duration(), length);
    }

    void unloadDropsTheItem()
    {
        MpvAudioPlayer player(nullOutput());
        Recorder recorder(player);
        loadReady(player, m_wav);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.2, kWait);
        SeekOutcome seek;
        // Left pending on purpose. unload() resets the state at once, while the completion still
        // comes later, with false.
        player.seek(2.0, seek.completion());
        player.unload();
        QCOMPARE(player.itemStatus(), Status::None);
        QVERIFY(!player.hasItem());
        QVERIFY(!player.isPlaying());
        QCOMPARE(player.currentTime(), 0.0);
        QTRY_COMPARE(seek.calls, 1);
        QVERIFY(!seek.finished);
        QTRY_VERIFY(!player.duration().has_value());
        const qint64 from = recorder.clock.elapsed();
        QTest::qWait(300);
        QVERIFY(recorder.ticksSince(from).isEmpty());
        QVERIFY(recorder.failures.isEmpty());
        QCOMPARE(recorder.ends, 0);

        // Unloading must leave the player usable for a further item.
        loadReady(player, m_mp3);
        QCOMPARE(player.itemStatus(), Status::ReadyToPlay);
    }

    // A handler may drop the player it is told about.
    void playerDestroyedByItsOwnHandler()
    {
        // Created with new because the handler deletes it. The QPointer turns null at that moment,
        // which is what the test waits for; a player that touched itself after emitting the signal
        // could crash here.
        auto *player = new MpvAudioPlayer(nullOutput(true));
        QPointer<MpvAudioPlayer> watch(player);
        connect(player, &AudioPlayer::playedToEnd, player, [player] { delete player; });
        player->load(m_wav);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), kWait);

        // The same for the failure signal, which leaves the player by a different route.
        player = new MpvAudioPlayer(nullOutput());
        watch = player;
        connect(player, &AudioPlayer::itemFailed, player, [player] { delete player; });
        player->load(m_corrupt);
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), kWait);
    }

    void pendingSeekIsDroppedWithThePlayer()
    {
        // Declared outside the block so that it outlives the player and can be read afterwards.
        // The event loop does not run inside the block, so the seek is still waiting when the
        // player goes.
        SeekOutcome seek;
        {
            MpvAudioPlayer player(nullOutput());
            player.load(m_mp3);
            player.seek(1.0, seek.completion());
        }
        QTest::qWait(100);
        // Unlike unload(), destruction does not complete the seek with false: the completion is
        // dropped, since what it refers to may be gone along with the player.
        QCOMPARE(seek.calls, 0);
    }
};

QTEST_GUILESS_MAIN(TestMpvAudioPlayer)
#include "tst_mpvaudioplayer.moc"
