#pragma once

#include "FixtureServer.h"
#include "ManualClock.h"
#include "MpvAudioPlayer.h"
#include "NowPlayingCenter.h"
#include "PlaybackDownloads.h"
#include "PlaybackTelemetry.h"
#include "PlayerController.h"
#include "RandomSource.h"
#include "ScopedEnvironmentVariable.h"
#include "URLSessionHTTPClient.h"
#include "UserDefaults.h"

#include <QHash>
#include <QTemporaryDir>

#include <memory>

namespace tunora::test {

// Short sine tones made with sox at test time, one per pitch, in one folder.
class GeneratedAudio {
public:
    // MP3 files of `seconds`, at 440, 550, 660 ... Hz: "tone0.mp3", "tone1.mp3", ...
    GeneratedAudio(int count, double seconds);

    bool isValid() const { return m_valid; }
    QString path(int index) const;
    QByteArray bytes(int index) const;
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// The tones served at "/audio/<index>.mp3" over HTTPS with byte ranges, by a fixture server
// whose authority the audio engine and the transport trust (made before any player).
class AudioServer {
public:
    AudioServer(int count, double seconds);

    bool isValid() const { return m_audio.isValid(); }
    GeneratedAudio &audio() { return m_audio; }
    FixtureServer &server() { return *m_server; }
    QString url(int tone) const;
    // A 5 s song streamed from here: `tone`'s file, or `path` where the test serves one of its own.
    Song streamedSong(const QString &id, int tone = 0, const QByteArray &path = {}) const;

private:
    GeneratedAudio m_audio;
    ScopedEnvironmentVariable m_trust;
    std::unique_ptr<FixtureServer> m_server;
};

// A song of the catalogue for the tests; audio and cover are set by the test.
Song testSong(const QString &id, std::optional<double> durationSeconds = 5.0);

// How long, in ms, a test waits at most for the engine to reach a state it is heading for. Only a
// guard against a hang: each wait ends when the state is reached, and real audio on a loaded
// machine may take many seconds to play its first second.
constexpr int kEngineWait = 120'000;

// Waits until `controller` has played past `position` seconds; the test fails if it never does.
void waitUntilPlaying(PlayerController &controller, double position = 0.2);

// The downloads, as the player asks them: files by song id.
class FakeDownloads final : public PlaybackDownloads {
public:
    std::optional<QUrl> localAudioURL(const QString &songID) const override;
    std::optional<QUrl> localArtworkURL(const QString &songID) const override;
    QList<Song> downloadedSongs() const override { return songs; }

    QHash<QString, QUrl> audio;
    QHash<QString, QUrl> artwork;
    QList<Song> songs;
};

// Records what the player reports.
class RecordingTelemetry final : public PlaybackTelemetry {
public:
    struct Event {
        enum class Kind { started, checkpoint, ended } kind;
        QUuid entryID;
        QString songID;
        QUuid sessionID;
        double position = 0;
        double duration = 0;
        std::optional<PlaybackTerminalReason> reason;
    };

    void playbackStarted(const PlaybackQueueEntry &entry, const QUuid &sessionID) override;
    void playbackCheckpoint(const PlaybackQueueEntry &entry, const QUuid &sessionID, double position,
                            double duration) override;
    void playbackEnded(const PlaybackQueueEntry &entry, const QUuid &sessionID, double position, double duration,
                       PlaybackTerminalReason reason) override;

    QList<Event> of(Event::Kind kind) const;

    QList<Event> events;
};

// One player controller over the real null-output audio player, a user-defaults file in a
// temporary folder, a manual clock and a seeded random source.
class PlaybackRig {
public:
    explicit PlaybackRig(bool untimed = false);
    ~PlaybackRig();

    // Creates the controller (again: a new launch over the same store, which is reread from
    // its file).
    PlayerController &start();
    // start(), playing downloads from `downloads` and with Auto Mix off, so that only what the
    // test queues plays.
    PlayerController &startWithoutMix();
    // Ends the controller as the process would, and writes the store.
    void stop();
    PlayerController &controller() { return *m_controller; }
    // `song` as queued from `source`, its id from the seeded random source.
    PlaybackQueueEntry entry(const Song &song, const QString &source = QStringLiteral("catalog"));
    // Downloaded songs of 6 s, each playing in full from one of `audio`'s first three files, picked
    // by its id.
    QList<Song> downloadedSongs(const QStringList &ids, const GeneratedAudio &audio);

    QString defaultsPath() const { return folder.filePath(QStringLiteral("user-defaults.json")); }

    // The store, the covers the player keeps, and whatever files a test adds.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    MpvAudioPlayer player;
    ManualClock clock;
    NowPlayingCenter center;
    URLSessionHTTPClient http;
    SeededRandomSource random{2024};
    RecordingTelemetry telemetry;
    FakeDownloads downloads;
    bool signedIn = true;
    // The Auto Mix's recommendations client, if the test gives one; it outlives the controller.
    RecommendationsRepository *mixRepository = nullptr;
    // What the controller drives instead of `player`, if the test wraps it; it outlives the
    // controller.
    AudioPlayer *audioPlayer = nullptr;

private:
    std::unique_ptr<PlayerController> m_controller;
};

// What the tests of streamed playback share: the tones served over loopback, made once, and the
// rig each test launches.
class StreamedPlaybackFixture {
protected:
    using Kind = RecordingTelemetry::Event::Kind;
    using Status = NowPlayingCenter::PlaybackStatus;

    static constexpr int kWait = kEngineWait;

    std::unique_ptr<AudioServer> m_audio;
    std::unique_ptr<PlaybackRig> m_rig;

    PlaybackRig &rig() { return *m_rig; }
    Song streamed(const QString &id, int tone = 0, const QByteArray &path = {})
    {
        return m_audio->streamedSong(id, tone, path);
    }
    PlaybackQueueEntry entry(const Song &song) { return m_rig->entry(song); }
};

} // namespace tunora::test
