#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <thread>

struct mpv_handle;

namespace tunora {

class Clock;

// Whether a saved file is audio the player can play: the check a finished download passes before
// it is listed. Main thread only.
class PlayabilityProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True when the file opens with an audio track; false when it does not, or when the answer
    // takes too long. Never throws.
    virtual QCoro::Task<bool> isPlayable(QString path) = 0;
};

// The check on an mpv engine of its own, with null outputs and paused, so that nothing is heard:
// playable when the file opens with an audio track within 10 s. One file is probed at a time;
// later requests wait their turn.
class MpvPlayabilityProbe final : public PlayabilityProbe {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds timeLimit{10'000};

    explicit MpvPlayabilityProbe(Clock &clock, QObject *parent = nullptr);
    ~MpvPlayabilityProbe() override;

    QCoro::Task<bool> isPlayable(QString path) override;

private:
    struct Request;

    enum class Engine { NotStarted, Starting, Running, Failed };

    void startEngine();
    void engineStarted(mpv_handle *mpv);
    void startNext();
    void drainEvents();
    void finishCurrent(bool playable);

    Clock &m_clock;
    Engine m_engine = Engine::NotStarted;
    mpv_handle *m_mpv = nullptr;
    std::deque<std::shared_ptr<Request>> m_waiting;
    std::shared_ptr<Request> m_current;
    quint64 m_generation = 0;
    std::atomic_bool m_drainQueued = false;
    // Starts the engine; joined when the probe goes.
    std::thread m_starter;
};

} // namespace tunora
