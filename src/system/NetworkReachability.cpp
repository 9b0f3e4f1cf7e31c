/*
 * Keeps one online flag that starts true and announces it only when an answer from the system
 * flips it. The constructor pins the flag offline, asks at once, or leaves that to a later ask(),
 * which connects the system's change signal to update() and then runs update() itself.
 */
#include "NetworkReachability.h"

#include <QLoggingCategory>
#include <QNetworkInformation>

Q_LOGGING_CATEGORY(lcReachability, "tunora.network")

namespace tunora {

SystemNetworkReachability::SystemNetworkReachability(Asking asking, QObject *parent)
    : NetworkReachability(parent),
      m_forcedOffline(qgetenv("TUNORA_NETWORK").compare("offline", Qt::CaseInsensitive) == 0)
{
    if (m_forcedOffline) {
        m_online = false;
        return;
    }
    if (asking == Asking::Now)
        ask();
}

void SystemNetworkReachability::ask()
{
    if (m_forcedOffline || m_asked)
        return;
    // Set before the backend is tried, so a failed load is not repeated by a later call.
    m_asked = true;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcReachability) << "No network information backend; the app counts itself online";
        return;
    }
    QNetworkInformation *information = QNetworkInformation::instance();
    connect(information, &QNetworkInformation::reachabilityChanged, this, &SystemNetworkReachability::update);
    // The signal tells only of later changes, so the current state is read here.
    update();
}

void SystemNetworkReachability::update()
{
    const QNetworkInformation *information = QNetworkInformation::instance();
    const bool online = !information
        || information->reachability() != QNetworkInformation::Reachability::Disconnected;
    if (online == m_online)
        return;
    m_online = online;
    Q_EMIT isOnlineChanged(online);
}

} // namespace tunora
