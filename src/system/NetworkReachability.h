#pragma once

#include <QObject>

namespace tunora {

// Whether the machine can reach the network: the app's one source of the online flag.
// Main thread only.
class NetworkReachability : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isOnline() const = 0;

Q_SIGNALS:
    // Emitted only when the answer changes.
    void isOnlineChanged(bool online);
};

// The system's answer through QNetworkInformation: only "disconnected" is offline; any other
// answer, or a system with no backend that can tell, is online. TUNORA_NETWORK=offline pins the
// flag to offline (for demonstrating the offline pages).
class SystemNetworkReachability final : public NetworkReachability {
    Q_OBJECT
public:
    // Loading the system's backend takes a while (GIO loads its modules): the app asks `Later`,
    // once its window is drawn, and counts itself online until then.
    enum class Asking { Now, Later };

    explicit SystemNetworkReachability(Asking asking = Asking::Now, QObject *parent = nullptr);

    bool isOnline() const override { return m_online; }
    // Asks the system, and follows its answers from now on; once.
    void ask();

private:
    void update();

    bool m_online = true;
    bool m_forcedOffline = false;
    bool m_asked = false;
};

// A flag the owner sets: tests, and hosts with nothing to ask.
class ManualNetworkReachability final : public NetworkReachability {
    Q_OBJECT
public:
    explicit ManualNetworkReachability(bool online = true, QObject *parent = nullptr)
        : NetworkReachability(parent), m_online(online)
    {
    }

    bool isOnline() const override { return m_online; }
    void setOnline(bool online)
    {
        if (m_online == online)
            return;
        m_online = online;
        Q_EMIT isOnlineChanged(online);
    }

private:
    bool m_online;
};

} // namespace tunora
