#include "PlayabilityProbe.h"

#include "BoundTask.h"
#include "Clock.h"
#include "Wakeup.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QCoreApplication>
#include <QCoroSignal>

#include "MpvLibrary.h"

#include <clocale>

#include <sys/resource.h>

Q_LOGGING_CATEGORY(lcProbe, "tunora.playability")

namespace tunora {

struct MpvPlayabilityProbe::Request {
    QString path;
    std::optional<bool> answer;
    Wakeup answered;
    std::stop_source timeLimit;
};

MpvPlayabilityProbe::MpvPlayabilityProbe(Clock &clock, QObject *parent) : PlayabilityProbe(parent), m_clock(clock)
{
    std::setlocale(LC_NUMERIC, "C");
}

namespace {

constexpr int backgroundNice = 10;

// Mapping the library and starting an engine take a few hundred milliseconds: never on the GUI thread.
// The calling thread is lowered to the background priority first: the engine's threads, and every
// thread they start to open a file, inherit it, so that checking one song never takes the CPU from
// the transfers still running or from the interface.
mpv_handle *createEngine()
{
    // On Linux, 0 names the calling thread alone.
    setpriority(PRIO_PROCESS, 0, backgroundNice);
    if (!MpvLibrary::load())
        return nullptr;
    mpv_handle *mpv = MpvLibrary::loaded().create();
    if (!mpv) {
        qCWarning(lcProbe) << "The playability check could not create its engine";
        return nullptr;
    }
    const auto set = [mpv](const char *name, const char *value) { MpvLibrary::loaded().set_option_string(mpv, name, value); };
    // Only opens files: nothing is heard or shown.
    for (const char *off : MpvLibrary::switchedOff)
        set(off, "no");
    set("ao", "null");
    set("vo", "null");
    set("idle", "yes");
    set("pause", "yes");
    if (MpvLibrary::loaded().initialize(mpv) < 0) {
        qCWarning(lcProbe) << "The playability check could not start its engine";
        MpvLibrary::loaded().terminate_destroy(mpv);
        return nullptr;
    }
    return mpv;
}

} // namespace

// The engine starts with the first question: most starts ask none.
void MpvPlayabilityProbe::startEngine()
{
    if (m_engine != Engine::NotStarted)
        return;
    m_engine = Engine::Starting;
    // A thread of its own, not a pooled one: the priority it lowers cannot be raised again.
    m_starter = std::thread([guard = QPointer(this)] {
        mpv_handle *mpv = createEngine();
        // Posted to the application object, which outlives the probe; the guard is read on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, mpv] {
                if (guard) {
                    guard->engineStarted(mpv);
                } else if (mpv) {
                    MpvLibrary::loaded().terminate_destroy(mpv);
                }
            },
            Qt::QueuedConnection);
    });
}

void MpvPlayabilityProbe::engineStarted(mpv_handle *mpv)
{
    m_mpv = mpv;
    m_engine = mpv ? Engine::Running : Engine::Failed;
    if (!m_mpv) {
        while (!m_waiting.empty()) {
            const std::shared_ptr<Request> request = m_waiting.front();
            m_waiting.pop_front();
            request->answer = false;
            request->answered.fireLater();
        }
        return;
    }
    MpvLibrary::loaded().set_wakeup_callback(
        m_mpv,
        [](void *context) {
            auto *self = static_cast<MpvPlayabilityProbe *>(context);
            if (!self->m_drainQueued.exchange(true))
                QMetaObject::invokeMethod(self, &MpvPlayabilityProbe::drainEvents, Qt::QueuedConnection);
        },
        this);
    startNext();
}

MpvPlayabilityProbe::~MpvPlayabilityProbe()
{
    if (m_starter.joinable())
        m_starter.join();
    if (m_current)
        m_current->timeLimit.request_stop();
    for (const auto &request : m_waiting)
        request->timeLimit.request_stop();
    if (!m_mpv)
        return;
    MpvLibrary::loaded().set_wakeup_callback(m_mpv, nullptr, nullptr);
    MpvLibrary::loaded().terminate_destroy(m_mpv);
}

QCoro::Task<bool> MpvPlayabilityProbe::isPlayable(QString path)
{
    if (!QFileInfo(path).isFile())
        co_return false;
    startEngine();
    if (m_engine == Engine::Failed)
        co_return false;
    auto request = std::make_shared<Request>();
    request->path = std::move(path);
    m_waiting.push_back(request);
    if (!m_current && m_mpv)
        startNext();
    if (!request->answer)
        co_await qCoro(&request->answered, &Wakeup::fired);
    co_return request->answer.value_or(false);
}

void MpvPlayabilityProbe::startNext()
{
    if (m_current || m_waiting.empty())
        return;
    m_current = m_waiting.front();
    m_waiting.pop_front();
    ++m_generation;
    const QByteArray file = QFile::encodeName(QFileInfo(m_current->path).absoluteFilePath());
    const char *command[] = {"loadfile", file.constData(), "replace", nullptr};
    if (MpvLibrary::loaded().command_async(m_mpv, m_generation, command) < 0) {
        finishCurrent(false);
        return;
    }
    // The time limit runs on the injected clock; an answer in time stops it.
    startDetached([self = QPointer(this), request = std::weak_ptr(m_current), generation = m_generation,
                   &clock = m_clock](std::stop_token stop) -> QCoro::Task<> {
        co_await clock.sleep(timeLimit, stop);
        if (self && self->m_current && self->m_current == request.lock() && self->m_generation == generation) {
            qCInfo(lcProbe) << "The playability check ran out of time";
            self->finishCurrent(false);
        }
    }, m_current->timeLimit.get_token());
}

void MpvPlayabilityProbe::drainEvents()
{
    m_drainQueued = false;
    while (m_mpv) {
        mpv_event *event = MpvLibrary::loaded().wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (!m_current)
            continue;
        if (event->event_id == MPV_EVENT_COMMAND_REPLY && event->reply_userdata == m_generation && event->error < 0) {
            finishCurrent(false);
        } else if (event->event_id == MPV_EVENT_FILE_LOADED) {
            // Any audio track counts; "current-tracks/audio" is absent without one.
            mpv_node track{};
            const bool hasAudio = MpvLibrary::loaded().get_property(m_mpv, "current-tracks/audio", MPV_FORMAT_NODE, &track) >= 0
                && track.format == MPV_FORMAT_NODE_MAP;
            if (track.format != MPV_FORMAT_NONE)
                MpvLibrary::loaded().free_node_contents(&track);
            const char *stop[] = {"stop", nullptr};
            MpvLibrary::loaded().command_async(m_mpv, 0, stop);
            finishCurrent(hasAudio);
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                finishCurrent(false);
        }
    }
}

void MpvPlayabilityProbe::finishCurrent(bool playable)
{
    if (!m_current)
        return;
    const std::shared_ptr<Request> request = std::move(m_current);
    m_current.reset();
    request->timeLimit.request_stop();
    request->answer = playable;
    request->answered.fireLater();
    startNext();
}

} // namespace tunora
