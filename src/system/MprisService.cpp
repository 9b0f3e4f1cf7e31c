/*
 * Exports one host object with the two adaptors, takes a bus name for it and turns the center's
 * signals into D-Bus signals. A change only records property names in m_changed; sendChanges()
 * later reads their values from the player adaptor and sends them in one message. It runs from the
 * timer, or directly when the playback status changes. An empty m_serviceName means that nothing
 * is announced.
 */
#include "MprisService.h"

#include "MprisPlayerAdaptor.h"
#include "MprisRootAdaptor.h"
#include "NowPlayingCenter.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcMpris, "tunora.mpris")

namespace tunora {

namespace {

const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.tunora");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
constexpr int kCoalesceMs = 100;

} // namespace

MprisService::MprisService(NowPlayingCenter &center, QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_center(center)
    , m_connection(std::move(connection))
    , m_host(std::make_unique<QObject>())
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(kCoalesceMs);
    connect(&m_coalesce, &QTimer::timeout, this, &MprisService::sendChanges);

    // The host owns both adaptors as their QObject parent, so m_player stays valid as long as
    // m_host does.
    new MprisRootAdaptor(m_host.get());
    m_player = new MprisPlayerAdaptor(m_host.get(), m_center);

    // The names passed to markChanged() must match the adaptor's Q_PROPERTY names exactly, since
    // sendChanges() looks the values up by them.
    connect(&m_center, &NowPlayingCenter::metadataChanged, this, [this] { markChanged({"Metadata"}); });
    connect(&m_center, &NowPlayingCenter::volumeChanged, this, [this] { markChanged({"Volume"}); });
    connect(&m_center, &NowPlayingCenter::commandsChanged, this, [this] {
        markChanged({"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"});
    });
    // Sending at once also flushes what was already waiting, so metadata marked just before goes
    // out in the same message.
    connect(&m_center, &NowPlayingCenter::playbackStatusChanged, this, [this] {
        markChanged({"PlaybackStatus"});
        sendChanges();
    });
    connect(&m_center, &NowPlayingCenter::seeked, this,
            [this](double seconds) { Q_EMIT m_player->Seeked(std::llround(seconds * 1e6)); });

    if (!m_connection.isConnected()) {
        qCInfo(lcMpris) << "No session bus: the desktop's media controls will not see Tunora";
        return;
    }
    // The object is registered before the name is requested, so a client that sees the name appear
    // finds the player already there.
    m_objectRegistered = m_connection.registerObject(objectPath(), m_host.get(), QDBusConnection::ExportAdaptors);
    if (!m_objectRegistered) {
        qCWarning(lcMpris) << "Could not register" << objectPath() << ":" << m_connection.lastError().message();
        return;
    }
    // A second instance (or another build) may hold the plain name; MPRIS allows one name per
    // instance under it.
    for (const QString &name :
         {kServiceName, kServiceName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        // With process id 4321 the second try is org.mpris.MediaPlayer2.tunora.instance4321.
        if (m_connection.registerService(name)) {
            m_serviceName = name;
            break;
        }
    }
    if (m_serviceName.isEmpty())
        qCWarning(lcMpris) << "Could not take an MPRIS bus name:" << m_connection.lastError().message();
}

MprisService::~MprisService()
{
    // The name goes first, while the object can still answer; m_host is destroyed only after this
    // body.
    if (!m_serviceName.isEmpty())
        m_connection.unregisterService(m_serviceName);
    if (m_objectRegistered)
        m_connection.unregisterObject(objectPath());
}

QString MprisService::objectPath()
{
    return QStringLiteral("/org/mpris/MediaPlayer2");
}

void MprisService::markChanged(std::initializer_list<const char *> properties)
{
    for (const char *property : properties)
        m_changed.insert(property);
    // A running timer is not restarted, so steady changes cannot put off the message: marks at 0,
    // 40 and 90 ms go out together at about 100 ms.
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

void MprisService::sendChanges()
{
    m_coalesce.stop();
    // Without a bus name the marks are dropped, so they do not pile up.
    if (m_changed.isEmpty() || m_serviceName.isEmpty()) {
        m_changed.clear();
        return;
    }
    QVariantMap changed;
    // Values are read now, not when marked: a volume going from 0.2 to 0.5 within the interval is
    // sent once, as 0.5.
    for (const QByteArray &property : std::as_const(m_changed))
        changed.insert(QString::fromLatin1(property), m_player->property(property.constData()));
    m_changed.clear();
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // QtDBus does not send PropertiesChanged for adaptors, so it is built by hand. The last
    // argument lists properties invalidated without a value; it is empty because the values are
    // included.
    signal << kPlayerInterface << changed << QStringList();
    m_connection.send(signal);
}

} // namespace tunora
