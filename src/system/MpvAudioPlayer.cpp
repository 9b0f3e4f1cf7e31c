#include "MpvAudioPlayer.h"

#include "MpvLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>

#include <algorithm>
#include <clocale>
#include <cmath>

Q_LOGGING_CATEGORY(lcAudio, "tunora.audio")
// The engine's own chatter: its warnings and errors unless debug output is enabled for it.
Q_LOGGING_CATEGORY(lcMpv, "tunora.audio.mpv", QtInfoMsg)

namespace tunora {

namespace {

const MpvLibrary &mpv()
{
    return MpvLibrary::loaded();
}

enum ObservedProperty : uint64_t { TimePos = 1, Duration, Pause, EofReached };

// A command's reply carries what it answers in its user data: the kind in the top byte, the
// load generation or seek id below.
enum class Reply : uint64_t { Other = 0, Load = 1, Seek = 2, Duration = 3 };
constexpr int kReplyKindShift = 56;
constexpr uint64_t kReplyIdMask = (uint64_t(1) << kReplyKindShift) - 1;

uint64_t replyTag(Reply kind, quint64 id)
{
    return (uint64_t(kind) << kReplyKindShift) | (id & kReplyIdMask);
}

constexpr int kTickIntervalMs = 33;
// Bounds one drain so that a flood of events (untimed output) cannot starve the event loop.
constexpr int kMaxEventsPerDrain = 256;

// mpv's volume is cubic (100 * cbrt(gain) gives the gain); the player's volume is a linear gain.
double engineVolume(double gain)
{
    return 100.0 * std::cbrt(gain);
}

AudioPlaybackError::Kind kindOfEngineError(int error)
{
    switch (error) {
    case MPV_ERROR_UNKNOWN_FORMAT:
    case MPV_ERROR_NOTHING_TO_PLAY:
        return AudioPlaybackError::Kind::UnsupportedFormat;
    case MPV_ERROR_AO_INIT_FAILED:
        return AudioPlaybackError::Kind::EngineUnavailable;
    default:
        return AudioPlaybackError::Kind::Unreachable;
    }
}

// Signed storage addresses carry their credentials in the query: keep them out of the log.
QString loggable(const QUrl &source)
{
    const QUrl bare = source.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    return bare == source ? source.toString() : bare.toString() + QStringLiteral("?…");
}

QString withoutCredentials(QString text, const QUrl &source)
{
    if (source.hasQuery() || !source.userInfo().isEmpty())
        text.replace(source.toString(QUrl::FullyEncoded), loggable(source));
    return text;
}

void logEngineMessage(const mpv_event_log_message &message, const QUrl &source)
{
    const QString line = QStringLiteral("[%1] %2").arg(QString::fromUtf8(message.prefix),
                                                       withoutCredentials(QString::fromUtf8(message.text).trimmed(), source));
    switch (message.log_level) {
    case MPV_LOG_LEVEL_FATAL:
    case MPV_LOG_LEVEL_ERROR:
        qCWarning(lcMpv).noquote() << line;
        break;
    case MPV_LOG_LEVEL_WARN:
        qCInfo(lcMpv).noquote() << line;
        break;
    default:
        qCDebug(lcMpv).noquote() << line;
        break;
    }
}

} // namespace

MpvAudioPlayer::Options MpvAudioPlayer::Options::fromEnvironment()
{
    Options options;
    options.nullOutput = qgetenv("TUNORA_AUDIO_OUTPUT") == "null";
    return options;
}

MpvAudioPlayer::MpvAudioPlayer(QObject *parent)
    : MpvAudioPlayer(Options{}, parent)
{
}

MpvAudioPlayer::MpvAudioPlayer(Options options, QObject *parent)
    : AudioPlayer(parent), m_options(options)
{
    m_ticker.setInterval(kTickIntervalMs);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &MpvAudioPlayer::tick);

    // mpv reads and writes numbers with the C library, in LC_NUMERIC, and refuses to start in a
    // locale with a decimal comma; QCoreApplication has set the user's locale.
    std::setlocale(LC_NUMERIC, "C");
}

void MpvAudioPlayer::startEngine()
{
    if (m_engineStarted)
        return;
    m_engineStarted = true;
    if (!MpvLibrary::load())
        return;
    m_mpv = mpv().create();
    if (!m_mpv) {
        qCWarning(lcAudio) << "The audio engine could not be created";
        return;
    }
    configure(m_options);
    if (const int error = mpv().initialize(m_mpv); error < 0) {
        qCWarning(lcAudio) << "The audio engine could not be started:" << mpv().error_string(error);
        mpv().terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    mpv().request_log_messages(m_mpv, lcMpv().isDebugEnabled() ? "v" : "warn");
    mpv().observe_property(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv().observe_property(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv().observe_property(m_mpv, Pause, "pause", MPV_FORMAT_FLAG);
    mpv().observe_property(m_mpv, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    // Called on mpv's threads: only queue a drain, once until it has run.
    mpv().set_wakeup_callback(
        m_mpv,
        [](void *context) {
            auto *self = static_cast<MpvAudioPlayer *>(context);
            if (!self->m_drainQueued.exchange(true))
                QMetaObject::invokeMethod(self, &MpvAudioPlayer::drainEvents, Qt::QueuedConnection);
        },
        this);
}

MpvAudioPlayer::~MpvAudioPlayer()
{
    if (!m_mpv)
        return;
    // Once this returns no callback is running or will run; queued drains die with the object.
    mpv().set_wakeup_callback(m_mpv, nullptr, nullptr);
    mpv().terminate_destroy(m_mpv);
}

void MpvAudioPlayer::configure(const Options &options)
{
    const auto set = [this](const char *name, const QByteArray &value) {
        if (const int error = mpv().set_option_string(m_mpv, name, value.constData()); error < 0)
            qCWarning(lcAudio) << "The audio engine refused option" << name << ":" << mpv().error_string(error);
    };
    for (const char *off : MpvLibrary::switchedOff)
        set(off, "no");
    set("vo", "null");
    set("idle", "yes");
    // Like the system player, an item that ends stays loaded and paused at its end, so that a
    // seek back can replay it.
    set("keep-open", "yes");
    set("keep-open-pause", "yes");
    set("audio-client-name", "Tunora");
    set("volume", QByteArray::number(engineVolume(m_volume)));
    set("tls-verify", "yes");
    m_authorities = MpvLibrary::combinedAuthorities();
    if (m_authorities)
        set("tls-ca-file", QFile::encodeName(m_authorities->fileName()));
    if (options.nullOutput) {
        set("ao", "null");
        if (options.untimed)
            set("ao-null-untimed", "yes");
    }
}

bool MpvAudioPlayer::isPlaying() const
{
    return m_wantsToPlay && (m_status == ItemStatus::Loading || m_status == ItemStatus::ReadyToPlay);
}

double MpvAudioPlayer::currentTime() const
{
    if (m_status == ItemStatus::None)
        return 0;
    if (m_seek)
        return m_seek->target;
    if (m_playingTail) {
        const double played = m_tailFrom + m_tailClock.elapsed() / 1000.0;
        return m_duration ? std::min(played, *m_duration) : played;
    }
    return m_timePos;
}

void MpvAudioPlayer::load(const QUrl &source)
{
    supersedeSeek();
    resetItemState();
    ++m_loadGeneration;
    m_source = source;
    m_loadAcknowledged = false;
    m_awaitingStart = true;
    m_entryId = -1;

    setStatus(ItemStatus::Loading);
    if (!m_engineStarted && !MpvLibrary::isSettled()) {
        // Mapping the library and the hundreds it pulls in would freeze the window for a moment:
        // it happens on a pool thread, and this load goes on afterwards unless replaced.
        MpvLibrary::loadInBackground(this, [this, generation = m_loadGeneration] {
            if (generation == m_loadGeneration && m_status == ItemStatus::Loading)
                sendLoad();
        });
        return;
    }
    sendLoad();
}

void MpvAudioPlayer::sendLoad()
{
    QByteArray address;
    const QString scheme = m_source.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        address = m_source.toString(QUrl::FullyEncoded).toUtf8();
    else if (m_source.isLocalFile())
        address = QFile::encodeName(QFileInfo(m_source.toLocalFile()).absoluteFilePath());

    startEngine();
    if (!m_mpv) {
        command(replyTag(Reply::Other, 0), {"stop"});
        failLater(AudioPlaybackError(AudioPlaybackError::Kind::EngineUnavailable));
        return;
    }
    if (address.isEmpty()) {
        // The item it replaces must not play on.
        command(replyTag(Reply::Other, 0), {"stop"});
        failLater(AudioPlaybackError(AudioPlaybackError::Kind::UnsupportedAddress));
        return;
    }
    // Held paused until loaded, so that a parked seek is applied before anything is heard.
    setEnginePaused(true);
    command(replyTag(Reply::Load, m_loadGeneration), {"loadfile", address.constData(), "replace"});
}

void MpvAudioPlayer::unload()
{
    if (m_status == ItemStatus::None)
        return;
    supersedeSeek();
    resetItemState();
    ++m_loadGeneration;
    m_awaitingStart = false;
    m_entryId = -1;
    m_source = QUrl();
    command(replyTag(Reply::Other, 0), {"stop"});
    setStatus(ItemStatus::None);
}

void MpvAudioPlayer::play()
{
    if (m_status != ItemStatus::Loading && m_status != ItemStatus::ReadyToPlay)
        return;
    // At the end of the item there is nothing to play until a seek moves away from it.
    if (m_passEnded && !m_seek)
        return;
    m_wantsToPlay = true;
    if (m_status == ItemStatus::ReadyToPlay)
        setEnginePaused(false);
    updateTicker();
}

void MpvAudioPlayer::pause()
{
    if (!m_wantsToPlay)
        return;
    m_wantsToPlay = false;
    if (m_status == ItemStatus::ReadyToPlay)
        setEnginePaused(true);
    updateTicker();
    // Like the system player's observer, report the time at which playback stopped.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT timeTicked(currentTime()); }, Qt::QueuedConnection);
}

void MpvAudioPlayer::seek(double seconds, SeekCompletion completion)
{
    if (m_status != ItemStatus::Loading && m_status != ItemStatus::ReadyToPlay) {
        if (completion)
            QMetaObject::invokeMethod(this, [completion] { completion(false); }, Qt::QueuedConnection);
        return;
    }
    supersedeSeek();
    m_seek = PendingSeek{++m_seekCounter, std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0,
                         std::move(completion)};
    // While the item loads the seek is parked: mpv refuses to seek in media it has not opened.
    if (m_status == ItemStatus::ReadyToPlay)
        sendSeek();
}

void MpvAudioPlayer::setVolume(double volume)
{
    m_volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    if (!m_mpv)
        return;
    double value = engineVolume(m_volume);
    mpv().set_property_async(m_mpv, 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

void MpvAudioPlayer::drainEvents()
{
    m_drainQueued = false;
    if (!m_mpv)
        return;
    const QPointer<MpvAudioPlayer> alive(this);
    for (int handled = 0; handled < kMaxEventsPerDrain; ++handled) {
        const mpv_event *event = mpv().wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        handleEvent(*event);
        // A handler may have destroyed the player.
        if (!alive)
            return;
    }
    if (!m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(this, &MpvAudioPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvAudioPlayer::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE:
        logEngineMessage(*static_cast<const mpv_event_log_message *>(event.data), m_source);
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(event);
        break;
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_GET_PROPERTY_REPLY:
        handleCommandReply(event);
        break;
    case MPV_EVENT_START_FILE:
        // The first entry to start after our load was accepted is ours; earlier ones are not.
        if (m_awaitingStart && m_loadAcknowledged) {
            m_entryId = static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
            m_awaitingStart = false;
        }
        break;
    case MPV_EVENT_FILE_LOADED:
        if (m_status == ItemStatus::Loading && !m_awaitingStart && m_entryId >= 0)
            handleFileLoaded();
        break;
    case MPV_EVENT_END_FILE:
        handleEndOfFile(event);
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_seek && m_seek->acknowledged)
            completeSeek(true);
        break;
    default:
        break;
    }
}

void MpvAudioPlayer::handlePropertyChange(const mpv_event &event)
{
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const bool hasValue = property->format != MPV_FORMAT_NONE && property->data;
    if (event.reply_userdata == Pause) {
        // Flags arrive as int.
        m_enginePaused = hasValue && *static_cast<const int *>(property->data) != 0;
        // Paused at the end by keep-open: the output has played the last sample.
        if (m_enginePaused && m_playingTail)
            finishPass();
        return;
    }
    // Until our entry has started, these describe the item being replaced.
    if (m_awaitingStart)
        return;
    switch (event.reply_userdata) {
    case TimePos:
        if (hasValue && std::isfinite(*static_cast<const double *>(property->data)))
            m_timePos = std::max(0.0, *static_cast<const double *>(property->data));
        break;
    case Duration:
        updateDuration(*property);
        break;
    case EofReached:
        handleEofReached(hasValue && *static_cast<const int *>(property->data) != 0);
        break;
    default:
        break;
    }
}

void MpvAudioPlayer::updateDuration(const mpv_event_property &property)
{
    std::optional<double> duration;
    if (property.format == MPV_FORMAT_DOUBLE && property.data) {
        const double value = *static_cast<const double *>(property.data);
        if (std::isfinite(value) && value > 0)
            duration = value;
    }
    if (duration != m_duration) {
        m_duration = duration;
        Q_EMIT durationChanged();
    }
}

void MpvAudioPlayer::handleEofReached(bool reached)
{
    // mpv coalesces property changes: a seek back and a new arrival at the end may show up as
    // "reached" twice, with no "not reached" between. So every "reached" counts unless the
    // pass already ended, and a landed seek starts a new pass by itself (completeSeek).
    if (m_status != ItemStatus::ReadyToPlay)
        return;
    if (!reached) {
        startNewPass();
        return;
    }
    if (m_passEnded || m_playingTail)
        return;
    if (!m_wantsToPlay) {
        // Sought to the end while paused: nothing played to it.
        m_passEnded = true;
        return;
    }
    if (m_enginePaused) {
        finishPass();
        return;
    }
    // mpv reaches the end when the decoder runs dry, while the output still holds up to a few
    // hundred milliseconds of sound; the pass ends when keep-open pauses after the output has
    // drained. Meanwhile the time runs on from the last reported time, not from mpv's jump to
    // the end, so that nobody moves to the next item over the last notes.
    m_playingTail = true;
    m_tailFrom = m_lastReportedTime;
    m_tailClock.start();
}

void MpvAudioPlayer::startNewPass()
{
    m_passEnded = false;
    m_playingTail = false;
    updateTicker();
}

void MpvAudioPlayer::finishPass()
{
    m_playingTail = false;
    m_passEnded = true;
    m_wantsToPlay = false;
    if (m_duration)
        m_timePos = *m_duration;
    updateTicker();
    const QPointer<MpvAudioPlayer> alive(this);
    const quint64 generation = m_loadGeneration;
    tick();
    // A tick handler may already have moved on to another item, or dropped this one: the end
    // belongs to the item that played, and must not end its successor.
    if (alive && generation == m_loadGeneration)
        Q_EMIT playedToEnd();
}

void MpvAudioPlayer::handleFileLoaded()
{
    // mpv reports an observed property only when it differs from the value it last reported,
    // so the next song of the same length would never announce its duration: ask once.
    mpv().get_property_async(m_mpv, replyTag(Reply::Duration, m_loadGeneration), "duration", MPV_FORMAT_DOUBLE);
    if (m_seek)
        sendSeek();
    setEnginePaused(!m_wantsToPlay);
    setStatus(ItemStatus::ReadyToPlay);
    updateTicker();
}

void MpvAudioPlayer::handleEndOfFile(const mpv_event &event)
{
    const auto *end = static_cast<const mpv_event_end_file *>(event.data);
    if (end->playlist_entry_id != m_entryId || m_entryId < 0)
        return;
    m_entryId = -1;
    switch (end->reason) {
    case MPV_END_FILE_REASON_ERROR:
        fail(AudioPlaybackError(kindOfEngineError(end->error), end->error, QStringLiteral("error")));
        return;
    case MPV_END_FILE_REASON_REDIRECT:
        // A playlist, not a song: mpv would go on to play whatever it lists.
        command(replyTag(Reply::Other, 0), {"stop"});
        fail(AudioPlaybackError(AudioPlaybackError::Kind::UnsupportedFormat, 0, QStringLiteral("redirect")));
        return;
    case MPV_END_FILE_REASON_EOF: {
        // keep-open holds an ended item; should mpv let it go anyway, the pass still ended.
        const QPointer<MpvAudioPlayer> alive(this);
        if (m_status == ItemStatus::ReadyToPlay && !m_passEnded && m_wantsToPlay)
            finishPass();
        if (!alive)
            return;
        break;
    }
    default:
        break;
    }
    supersedeSeek();
    resetItemState();
    setStatus(ItemStatus::None);
}

void MpvAudioPlayer::handleCommandReply(const mpv_event &event)
{
    const auto kind = static_cast<Reply>(event.reply_userdata >> kReplyKindShift);
    const quint64 id = event.reply_userdata & kReplyIdMask;
    if (kind == Reply::Load && id == (m_loadGeneration & kReplyIdMask) && m_status == ItemStatus::Loading) {
        if (event.error < 0)
            fail(AudioPlaybackError(kindOfEngineError(event.error), event.error));
        else
            m_loadAcknowledged = true;
    } else if (kind == Reply::Seek && m_seek && id == (m_seek->id & kReplyIdMask)) {
        if (event.error < 0)
            completeSeek(false);
        else
            m_seek->acknowledged = true;
    } else if (kind == Reply::Duration && id == (m_loadGeneration & kReplyIdMask) && event.error >= 0) {
        updateDuration(*static_cast<const mpv_event_property *>(event.data));
    } else if (event.error < 0 && kind == Reply::Other) {
        qCDebug(lcAudio) << "The audio engine refused a command:" << mpv().error_string(event.error);
    }
}

void MpvAudioPlayer::sendSeek()
{
    const QByteArray target = QByteArray::number(m_seek->target, 'f', 6);
    command(replyTag(Reply::Seek, m_seek->id), {"seek", target.constData(), "absolute+exact"});
}

void MpvAudioPlayer::completeSeek(bool finished)
{
    PendingSeek seek = std::move(*m_seek);
    m_seek.reset();
    if (finished) {
        // mpv seeks exactly, and its time may be reported after the seek has landed.
        m_timePos = m_duration ? std::min(seek.target, *m_duration) : seek.target;
        if (!m_duration || seek.target < *m_duration)
            startNewPass();
    }
    const QPointer<MpvAudioPlayer> alive(this);
    if (seek.completion)
        seek.completion(finished);
    if (alive && finished)
        tick();
}

void MpvAudioPlayer::supersedeSeek()
{
    if (!m_seek)
        return;
    if (SeekCompletion completion = std::move(m_seek->completion))
        QMetaObject::invokeMethod(this, [completion] { completion(false); }, Qt::QueuedConnection);
    m_seek.reset();
}

void MpvAudioPlayer::setEnginePaused(bool paused)
{
    if (!m_mpv)
        return;
    int flag = paused ? 1 : 0;
    mpv().set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvAudioPlayer::command(quint64 reply, std::initializer_list<const char *> args)
{
    if (!m_mpv)
        return;
    std::vector<const char *> argv(args);
    argv.push_back(nullptr);
    if (const int error = mpv().command_async(m_mpv, reply, argv.data()); error < 0)
        qCWarning(lcAudio) << "The audio engine refused" << args.begin()[0] << ":" << mpv().error_string(error);
}

void MpvAudioPlayer::resetItemState()
{
    m_wantsToPlay = false;
    m_timePos = 0;
    m_lastReportedTime = 0;
    m_playingTail = false;
    m_passEnded = false;
    if (m_duration) {
        m_duration.reset();
        QMetaObject::invokeMethod(this, &AudioPlayer::durationChanged, Qt::QueuedConnection);
    }
    updateTicker();
}

void MpvAudioPlayer::setStatus(ItemStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT itemStatusChanged(status);
}

void MpvAudioPlayer::fail(const AudioPlaybackError &error)
{
    QString detail;
    if (error.engineError() != 0 && MpvLibrary::load())
        detail = QStringLiteral(" (%1, %2)").arg(QString::fromUtf8(mpv().error_string(error.engineError())), error.engineReason());
    else if (!error.engineReason().isEmpty())
        detail = QStringLiteral(" (%1)").arg(error.engineReason());
    qCWarning(lcAudio).noquote() << "Could not play" << loggable(m_source) + detail;
    supersedeSeek();
    resetItemState();
    m_awaitingStart = false;
    m_entryId = -1;
    const QPointer<MpvAudioPlayer> alive(this);
    setStatus(ItemStatus::Failed);
    if (alive)
        Q_EMIT itemFailed(error);
}

void MpvAudioPlayer::failLater(const AudioPlaybackError &error)
{
    QMetaObject::invokeMethod(
        this,
        [this, error, generation = m_loadGeneration] {
            if (generation == m_loadGeneration && m_status == ItemStatus::Loading)
                fail(error);
        },
        Qt::QueuedConnection);
}

void MpvAudioPlayer::updateTicker()
{
    const bool running = m_wantsToPlay && m_status == ItemStatus::ReadyToPlay && !m_passEnded;
    if (running && !m_ticker.isActive())
        m_ticker.start();
    else if (!running)
        m_ticker.stop();
}

void MpvAudioPlayer::tick()
{
    m_lastReportedTime = currentTime();
    Q_EMIT timeTicked(m_lastReportedTime);
}

} // namespace tunora
