#pragma once

#include "AudioPlayer.h"

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <memory>

struct mpv_handle;
struct mpv_event;
struct mpv_event_property;
class QTemporaryFile;

namespace tunora {

// AudioPlayer over libmpv. mpv runs on its own threads; its wakeup callback only queues a drain
// of its events on this object's (the GUI) thread, and every command and property write is
// asynchronous, so no call here waits for the engine. State is read from observed properties.
//
// Items play audio only, with mpv's user configuration, scripts and key bindings off. HTTPS
// peers are verified against the system's authorities plus TUNORA_EXTRA_CA_CERTS when set.
//
// The engine, its library and its threads start with the first load: nothing needs them before
// there is something to play.
class MpvAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    struct Options {
        // No sound device: for tests and headless runs.
        bool nullOutput = false;
        // With nullOutput: decode as fast as possible instead of in real time.
        bool untimed = false;

        // nullOutput when TUNORA_AUDIO_OUTPUT is "null".
        static Options fromEnvironment();
    };

    explicit MpvAudioPlayer(QObject *parent = nullptr);
    explicit MpvAudioPlayer(Options options, QObject *parent = nullptr);
    ~MpvAudioPlayer() override;

    void load(const QUrl &source) override;
    void unload() override;
    void play() override;
    void pause() override;
    void seek(double seconds, SeekCompletion completion = {}) override;
    void setVolume(double volume) override;

    ItemStatus itemStatus() const override { return m_status; }
    bool isPlaying() const override;
    double currentTime() const override;
    std::optional<double> duration() const override { return m_duration; }
    double volume() const override { return m_volume; }
    QUrl source() const override { return m_source; }

private:
    struct PendingSeek {
        quint64 id = 0;
        double target = 0;
        SeekCompletion completion;
        // mpv has taken the command: the next playback restart is this seek landing.
        bool acknowledged = false;
    };

    // Once: a failure is logged, and every load then fails with EngineUnavailable.
    void startEngine();
    void sendLoad();
    void configure(const Options &options);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void handlePropertyChange(const mpv_event &event);
    void handleEndOfFile(const mpv_event &event);
    void handleCommandReply(const mpv_event &event);
    void handleFileLoaded();
    void updateDuration(const mpv_event_property &property);
    void handleEofReached(bool reached);
    void finishPass();
    void startNewPass();
    void completeSeek(bool finished);
    void sendSeek();
    void supersedeSeek();
    void setEnginePaused(bool paused);
    void command(quint64 reply, std::initializer_list<const char *> args);
    void resetItemState();
    void setStatus(ItemStatus status);
    void fail(const AudioPlaybackError &error);
    void failLater(const AudioPlaybackError &error);
    void updateTicker();
    void tick();

    Options m_options;
    bool m_engineStarted = false;
    mpv_handle *m_mpv = nullptr;
    std::atomic<bool> m_drainQueued = false;
    std::unique_ptr<QTemporaryFile> m_authorities;

    ItemStatus m_status = ItemStatus::None;
    QUrl m_source;
    double m_volume = 1.0;

    // Each load() starts a generation. mpv names the entry it opens only in its start-file event;
    // events of any other entry belong to an item we already replaced and are dropped.
    quint64 m_loadGeneration = 0;
    bool m_loadAcknowledged = false;
    bool m_awaitingStart = false;
    qint64 m_entryId = -1;

    bool m_wantsToPlay = false;
    bool m_enginePaused = true;
    double m_timePos = 0;
    double m_lastReportedTime = 0;
    std::optional<double> m_duration;

    bool m_playingTail = false;
    double m_tailFrom = 0;
    bool m_passEnded = false;
    QElapsedTimer m_tailClock;

    quint64 m_seekCounter = 0;
    std::optional<PendingSeek> m_seek;

    QTimer m_ticker;
};

} // namespace tunora
