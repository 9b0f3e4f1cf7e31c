#pragma once

#include <QImage>
#include <QMutex>
#include <QQuickItem>
#include <QUrl>

#include "BoundTask.h"

#include <atomic>
#include <chrono>
#include <memory>

struct mpv_handle;
struct mpv_event;
class QTemporaryFile;
class QThread;

namespace tunora {

class Clock;
class MpvFrameRenderer;

// A video played by libmpv and drawn by this item. mpv renders each frame in software into an
// image on a thread of its own; the item shows the newest one as a texture, so it draws the same
// on the OpenGL and the software scene graph. The engine starts with the first source and is
// freed with release() or the item.
class MpvVideoItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool muted READ isMuted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool engineRunning READ isEngineRunning NOTIFY engineRunningChanged)
    Q_PROPERTY(qint64 droppedFrames READ droppedFrames NOTIFY droppedFramesChanged)
    Q_PROPERTY(qint64 framesShown READ framesShown NOTIFY framesShownChanged)
public:
    enum class Status { Idle, Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    QUrl source() const { return m_source; }
    // Plays the address at once; the same address again changes nothing.
    void setSource(const QUrl &source);
    Status status() const { return m_status; }
    bool isPlaying() const { return m_playing; }
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted);
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    bool isEngineRunning() const { return m_mpv != nullptr; }
    qint64 droppedFrames() const { return m_droppedFrames; }
    qint64 framesShown() const { return m_framesShown; }

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePlaying();
    Q_INVOKABLE void seek(double seconds);
    // Pauses and frees the engine and its threads; a new source starts another one.
    Q_INVOKABLE void release();
    // Loads the same address again after a failure.
    Q_INVOKABLE void retry();

    // A video that should play but gets no further for this long has failed.
    static constexpr std::chrono::seconds stallLimit{15};
    // The clock the stall watchdog reads; the steady clock unless a test sets another.
    static void setClock(Clock *clock);

    // Engines alive in the process, for tests and measurements of what Close leaves behind.
    static int liveEngines();

Q_SIGNALS:
    void sourceChanged();
    void statusChanged();
    void playingChanged();
    void mutedChanged();
    void positionChanged();
    void durationChanged();
    void engineRunningChanged();
    void droppedFramesChanged();
    void framesShownChanged();
    // The video began to play (at its start or after a pause).
    void playbackStarted();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void startEngine();
    void sendLoad();
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void setStatus(Status status);
    void setPlaying(bool playing);
    void frameReady();
    void command(std::initializer_list<const char *> args);
    void setEngineFlag(const char *name, bool value);
    void updateTargetSize();
    void load();
    // Restarts the stall watchdog's count; starts it when it is not running.
    void noteProgress();
    bool awaitsProgress() const;
    void fail(const char *why);

    QUrl m_source;
    Status m_status = Status::Idle;
    bool m_playing = false;
    bool m_muted = false;
    bool m_loaded = false;
    double m_position = 0;
    double m_duration = 0;
    qint64 m_droppedFrames = 0;
    qint64 m_framesShown = 0;
    quint64 m_generation = 0;
    bool m_engineReportsPause = false;
    quint64 m_endObserver = 0;
    std::chrono::milliseconds m_lastProgress{0};
    BoundTask m_watchdog;

    mpv_handle *m_mpv = nullptr;
    std::unique_ptr<QTemporaryFile> m_authorities;
    std::atomic<bool> m_drainQueued = false;
    QThread *m_renderThread = nullptr;
    MpvFrameRenderer *m_renderer = nullptr;
    // Shared with the renderer: it writes the newest frame, the scene graph takes it.
    std::shared_ptr<struct MpvFrameSlot> m_slot;
};

} // namespace tunora
