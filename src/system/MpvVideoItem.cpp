#include "MpvVideoItem.h"

#include "Clock.h"
#include "MpvAudioPlayer.h"
#include "MpvLibrary.h"

#include <QFile>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QTemporaryFile>
#include <QThread>

#include <clocale>

Q_LOGGING_CATEGORY(lcVideo, "tunora.video")
Q_LOGGING_CATEGORY(lcMpvVideo, "tunora.video.mpv")

namespace tunora {

namespace {

const MpvLibrary &mpv()
{
    return MpvLibrary::loaded();
}

std::atomic<int> engines = 0;
Clock *clockOverride = nullptr;

Clock &watchdogClock()
{
    return clockOverride ? *clockOverride : SteadyClock::instance();
}

enum Property : quint64 { Pause = 1, TimePos, Duration, Mute, FrameDrops };
// Each load watches the end anew from this number on (see FILE_LOADED).
constexpr quint64 kEndReachedBase = 1000;

// A stream that ends this far before the video's length was cut off, not played to its end.
constexpr double kEarlyEndSeconds = 0.5;

// Frames are drawn at the item's size in device pixels, within bounds that keep one frame's
// image small.
constexpr int kMinimumSide = 16;
constexpr int kMaximumSide = 4096;

} // namespace

struct MpvFrameSlot {
    QMutex mutex;
    QImage frame;
    bool fresh = false;
    std::atomic<int> width = kMinimumSide;
    std::atomic<int> height = kMinimumSide;
};

// Lives on the item's render thread and owns mpv's render context; render() runs there only.
class MpvFrameRenderer final : public QObject {
public:
    MpvFrameRenderer(mpv_render_context *context, std::shared_ptr<MpvFrameSlot> slot, std::function<void()> shown)
        : m_context(context), m_slot(std::move(slot)), m_shown(std::move(shown))
    {
    }

    // From mpv's threads or the GUI thread: one queued render until it has run.
    void request(bool force)
    {
        if (force)
            m_force = true;
        if (!m_queued.exchange(true))
            QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
    }

    mpv_render_context *context() const { return m_context; }

private:
    void render()
    {
        m_queued = false;
        const uint64_t flags = mpv().render_context_update(m_context);
        const bool force = m_force.exchange(false);
        if (!(flags & MPV_RENDER_UPDATE_FRAME) && !force)
            return;
        int size[2] = {m_slot->width.load(), m_slot->height.load()};
        QImage image(size[0], size[1], QImage::Format_RGBX8888);
        size_t stride = size_t(image.bytesPerLine());
        char format[] = "rgb0";
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv().render_context_render(m_context, params) < 0)
            return;
        {
            QMutexLocker lock(&m_slot->mutex);
            m_slot->frame = std::move(image);
            m_slot->fresh = true;
        }
        m_shown();
    }

    mpv_render_context *m_context;
    std::shared_ptr<MpvFrameSlot> m_slot;
    std::function<void()> m_shown;
    std::atomic<bool> m_queued = false;
    std::atomic<bool> m_force = false;
};

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickItem(parent), m_slot(std::make_shared<MpvFrameSlot>())
{
    setFlag(ItemHasContents, true);
}

MpvVideoItem::~MpvVideoItem()
{
    release();
}

int MpvVideoItem::liveEngines()
{
    return engines;
}

void MpvVideoItem::setClock(Clock *clock)
{
    clockOverride = clock;
}

void MpvVideoItem::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    ++m_generation;
    m_loaded = false;
    m_position = 0;
    m_duration = 0;
    Q_EMIT positionChanged();
    Q_EMIT durationChanged();
    setPlaying(false);
    if (m_source.isEmpty()) {
        if (m_mpv)
            command({"stop"});
        setStatus(Status::Idle);
        return;
    }
    load();
}

void MpvVideoItem::retry()
{
    if (m_status != Status::Failed || m_source.isEmpty())
        return;
    ++m_generation;
    m_loaded = false;
    load();
}

void MpvVideoItem::load()
{
    setStatus(Status::Loading);
    noteProgress();
    if (!MpvLibrary::isSettled()) {
        // Mapping libmpv and what it pulls in would freeze the window for a moment.
        MpvLibrary::loadInBackground(this, [this, generation = m_generation] {
            if (generation == m_generation)
                sendLoad();
        });
        return;
    }
    sendLoad();
}

void MpvVideoItem::sendLoad()
{
    startEngine();
    if (!m_mpv) {
        setStatus(Status::Failed);
        return;
    }
    const QByteArray address = m_source.toString(QUrl::FullyEncoded).toUtf8();
    setEngineFlag("pause", false);
    command({"loadfile", address.constData(), "replace"});
}

void MpvVideoItem::startEngine()
{
    if (m_mpv || !MpvLibrary::load())
        return;
    // mpv refuses to start under a locale that writes decimals with a comma.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv().create();
    if (!handle) {
        qCWarning(lcVideo) << "The video engine could not be created";
        return;
    }
    const auto set = [&](const char *name, const QByteArray &value) {
        if (const int error = mpv().set_option_string(handle, name, value.constData()); error < 0)
            qCWarning(lcVideo) << "The video engine refused option" << name << ":" << mpv().error_string(error);
    };
    for (const char *off : MpvLibrary::switchedOff) {
        if (qstrcmp(off, "vid") != 0 && qstrcmp(off, "audio-display") != 0)
            set(off, "no");
    }
    set("vo", "libmpv");
    set("hwdec", "no");
    set("idle", "yes");
    set("keep-open", "yes");
    set("network-timeout", "15");
    set("audio-client-name", "Tunora");
    set("tls-verify", "yes");
    m_authorities = MpvLibrary::combinedAuthorities();
    if (m_authorities)
        set("tls-ca-file", QFile::encodeName(m_authorities->fileName()));
    // Only network streams: no files or pipes, whatever a playlist or a redirect names.
    set("demuxer-lavf-o", "protocol_whitelist=[http,https,tls,tcp,crypto,data]");
    set("stream-lavf-o", "protocol_whitelist=[http,https,tls,tcp,crypto,data]");
    if (MpvAudioPlayer::Options::fromEnvironment().nullOutput)
        set("ao", "null");
    if (const int error = mpv().initialize(handle); error < 0) {
        qCWarning(lcVideo) << "The video engine could not be started:" << mpv().error_string(error);
        mpv().terminate_destroy(handle);
        return;
    }
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context *context = nullptr;
    if (const int error = mpv().render_context_create(&context, handle, params); error < 0) {
        qCWarning(lcVideo) << "The video engine cannot draw:" << mpv().error_string(error);
        mpv().terminate_destroy(handle);
        return;
    }
    m_mpv = handle;
    ++engines;
    mpv().request_log_messages(m_mpv, "warn");
    mpv().observe_property(m_mpv, Pause, "pause", MPV_FORMAT_FLAG);
    mpv().observe_property(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv().observe_property(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv().observe_property(m_mpv, Mute, "mute", MPV_FORMAT_FLAG);
    mpv().observe_property(m_mpv, FrameDrops, "frame-drop-count", MPV_FORMAT_INT64);
    if (m_muted)
        setEngineFlag("mute", true);
    updateTargetSize();

    m_renderThread = new QThread;
    m_renderThread->setObjectName(QStringLiteral("video frames"));
    m_renderer = new MpvFrameRenderer(context, m_slot, [this] {
        QMetaObject::invokeMethod(this, &MpvVideoItem::frameReady, Qt::QueuedConnection);
    });
    m_renderer->moveToThread(m_renderThread);
    m_renderThread->start();
    mpv().render_context_set_update_callback(
        context, [](void *renderer) { static_cast<MpvFrameRenderer *>(renderer)->request(false); }, m_renderer);
    // Called on mpv's threads: only queue a drain, once until it has run.
    mpv().set_wakeup_callback(
        m_mpv,
        [](void *item) {
            auto *self = static_cast<MpvVideoItem *>(item);
            if (!self->m_drainQueued.exchange(true))
                QMetaObject::invokeMethod(self, &MpvVideoItem::drainEvents, Qt::QueuedConnection);
        },
        this);
    Q_EMIT engineRunningChanged();
}

void MpvVideoItem::release()
{
    m_watchdog.cancel();
    if (!m_mpv)
        return;
    mpv_render_context *context = m_renderer->context();
    mpv().render_context_set_update_callback(context, nullptr, nullptr);
    mpv().set_wakeup_callback(m_mpv, nullptr, nullptr);
    m_renderThread->quit();
    m_renderThread->wait();
    delete m_renderer;
    m_renderer = nullptr;
    delete m_renderThread;
    m_renderThread = nullptr;
    // The render context goes first: the engine waits for it otherwise.
    mpv().render_context_free(context);
    mpv().terminate_destroy(m_mpv);
    m_mpv = nullptr;
    --engines;
    m_authorities.reset();
    {
        QMutexLocker lock(&m_slot->mutex);
        m_slot->frame = QImage();
        m_slot->fresh = false;
    }
    update();
    m_source = QUrl();
    m_loaded = false;
    m_engineReportsPause = false;
    m_endObserver = 0;
    ++m_generation;
    setPlaying(false);
    Q_EMIT sourceChanged();
    setStatus(Status::Idle);
    Q_EMIT engineRunningChanged();
}

void MpvVideoItem::play()
{
    if (m_mpv && m_loaded && m_status != Status::Failed) {
        setEngineFlag("pause", false);
        noteProgress();
    }
}

void MpvVideoItem::pause()
{
    if (m_mpv)
        setEngineFlag("pause", true);
}

void MpvVideoItem::togglePlaying()
{
    if (m_playing)
        pause();
    else
        play();
}

void MpvVideoItem::seek(double seconds)
{
    if (!m_mpv || !m_loaded)
        return;
    const QByteArray target = QByteArray::number(qMax(0.0, seconds), 'f', 3);
    command({"seek", target.constData(), "absolute"});
}

void MpvVideoItem::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    Q_EMIT mutedChanged();
    if (m_mpv)
        setEngineFlag("mute", muted);
}

void MpvVideoItem::command(std::initializer_list<const char *> args)
{
    std::vector<const char *> list(args);
    list.push_back(nullptr);
    mpv().command_async(m_mpv, 0, list.data());
}

void MpvVideoItem::setEngineFlag(const char *name, bool value)
{
    int flag = value ? 1 : 0;
    mpv().set_property_async(m_mpv, 0, name, MPV_FORMAT_FLAG, &flag);
}

void MpvVideoItem::drainEvents()
{
    m_drainQueued = false;
    while (m_mpv) {
        const mpv_event *event = mpv().wait_event(m_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvVideoItem::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<const mpv_event_log_message *>(event.data);
        const QString line = QStringLiteral("[%1] %2").arg(QString::fromUtf8(message->prefix),
                                                           QString::fromUtf8(message->text).trimmed());
        // A stream that cannot be read is shown in the view; only the engine's own faults warn.
        if (message->log_level <= MPV_LOG_LEVEL_FATAL)
            qCWarning(lcMpvVideo).noquote() << line;
        else if (message->log_level <= MPV_LOG_LEVEL_WARN)
            qCInfo(lcMpvVideo).noquote() << line;
        else
            qCDebug(lcMpvVideo).noquote() << line;
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        m_loaded = true;
        setStatus(Status::Ready);
        // Plays at once, also when loaded again after a failure: an engine that stood paused at
        // the end of the last attempt would keep the new one paused.
        setEngineFlag("pause", false);
        noteProgress();
        // Observed afresh for each load: the engine reports only changes since its last report,
        // and a short stream loaded again can be at its end once more before anyone looked.
        if (m_endObserver != 0)
            mpv().unobserve_property(m_mpv, m_endObserver);
        m_endObserver = m_endObserver == 0 ? kEndReachedBase : m_endObserver + 1;
        mpv().observe_property(m_mpv, m_endObserver, "eof-reached", MPV_FORMAT_FLAG);
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        // A replaced or stopped entry is no failure; an error, or an end before anything
        // could be shown (a page sent as video), is.
        if (m_status == Status::Loading && (end->reason == MPV_END_FILE_REASON_ERROR || end->reason == MPV_END_FILE_REASON_EOF)) {
            qCInfo(lcVideo) << "The video could not be played:"
                            << (end->reason == MPV_END_FILE_REASON_ERROR ? mpv().error_string(end->error) : "no content");
            setPlaying(false);
            setStatus(Status::Failed);
        } else if (m_status == Status::Ready && end->reason == MPV_END_FILE_REASON_ERROR) {
            fail("the stream failed");
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        if (!property->data)
            break;
        if (m_endObserver != 0 && event.reply_userdata == m_endObserver) {
            // The engine stops at the end of what arrived; a connection that closed early
            // leaves the video short of its length.
            if (*static_cast<int *>(property->data) != 0 && m_status == Status::Ready && m_duration > 0
                && m_position < m_duration - kEarlyEndSeconds)
                fail("the stream ended early");
            break;
        }
        switch (event.reply_userdata) {
        case Pause:
            m_engineReportsPause = *static_cast<int *>(property->data) != 0;
            setPlaying(!m_engineReportsPause && m_status != Status::Failed && m_mpv);
            // Playing again after a pause starts the count anew; while loading only the load does.
            if (m_playing && m_status == Status::Ready)
                noteProgress();
            break;
        case TimePos:
            if (const double position = *static_cast<double *>(property->data); position != m_position) {
                m_position = position;
                Q_EMIT positionChanged();
                noteProgress();
            }
            break;
        case Duration:
            m_duration = *static_cast<double *>(property->data);
            Q_EMIT durationChanged();
            break;
        case Mute:
            if (const bool muted = *static_cast<int *>(property->data) != 0; muted != m_muted) {
                m_muted = muted;
                Q_EMIT mutedChanged();
            }
            break;
        case FrameDrops:
            m_droppedFrames = *static_cast<int64_t *>(property->data);
            Q_EMIT droppedFramesChanged();
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

void MpvVideoItem::fail(const char *why)
{
    qCInfo(lcVideo) << "The video could not be played:" << why;
    m_watchdog.cancel();
    if (m_mpv)
        setEngineFlag("pause", true);
    setPlaying(false);
    setStatus(Status::Failed);
}

bool MpvVideoItem::awaitsProgress() const
{
    return m_status == Status::Loading || (m_status == Status::Ready && !m_engineReportsPause);
}

void MpvVideoItem::noteProgress()
{
    Clock &clock = watchdogClock();
    m_lastProgress = clock.now();
    if (m_watchdog.isRunning() || !awaitsProgress())
        return;
    // One sleeper for the whole video: each wake looks at how long it has been since the last
    // progress, so frames and ticks only note the time.
    m_watchdog.start([self = QPointer(this), &clock](std::stop_token stop) -> QCoro::Task<> {
        while (self && self->awaitsProgress()) {
            const std::chrono::milliseconds quiet = clock.now() - self->m_lastProgress;
            if (quiet >= stallLimit) {
                self->fail("nothing arrived for 15 s");
                co_return;
            }
            co_await clock.sleep(std::chrono::milliseconds(stallLimit) - quiet, stop);
        }
    });
}

void MpvVideoItem::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void MpvVideoItem::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged();
    if (playing)
        Q_EMIT playbackStarted();
}

void MpvVideoItem::frameReady()
{
    ++m_framesShown;
    Q_EMIT framesShownChanged();
    update();
}

void MpvVideoItem::updateTargetSize()
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    m_slot->width = qBound(kMinimumSide, qRound(width() * ratio), kMaximumSide);
    m_slot->height = qBound(kMinimumSide, qRound(height() * ratio), kMaximumSide);
    // A paused video is drawn again at its new size.
    if (m_renderer)
        m_renderer->request(true);
}

void MpvVideoItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        updateTargetSize();
}

void MpvVideoItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        updateTargetSize();
}

QSGNode *MpvVideoItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGSimpleTextureNode *>(oldNode);
    QImage frame;
    {
        QMutexLocker lock(&m_slot->mutex);
        if (m_slot->fresh) {
            frame = m_slot->frame;
            m_slot->fresh = false;
        }
    }
    if (!m_mpv) {
        delete node;
        return nullptr;
    }
    if (!node && frame.isNull())
        return nullptr;
    if (!node) {
        node = new QSGSimpleTextureNode;
        node->setOwnsTexture(true);
    }
    if (!frame.isNull())
        node->setTexture(window()->createTextureFromImage(frame));
    node->setRect(boundingRect());
    return node;
}

} // namespace tunora
