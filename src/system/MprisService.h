#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>

namespace tunora {

class MprisPlayerAdaptor;
class NowPlayingCenter;

// Puts a NowPlayingCenter on the session bus as an MPRIS 2 player: the desktop's media keys,
// sound menu and lock screen see what plays and send their commands to the center.
//
// The bus name is org.mpris.MediaPlayer2.tunora, or ...tunora.instance<pid> when another
// process holds it. Changes go out as PropertiesChanged (never for Position, which clients
// extrapolate; jumps go out as Seeked): playback status at once, so a pause shows without
// delay, the rest coalesced over 100 ms, as track changes set several values in a row.
class MprisService final : public QObject {
    Q_OBJECT
public:
    explicit MprisService(NowPlayingCenter &center, QDBusConnection connection = QDBusConnection::sessionBus(),
                          QObject *parent = nullptr);
    ~MprisService() override;

    static QString objectPath();
    // The bus name held, empty when there is no bus or no name could be had.
    QString serviceName() const { return m_serviceName; }
    bool isRegistered() const { return !m_serviceName.isEmpty(); }

private:
    void markChanged(std::initializer_list<const char *> properties);
    void sendChanges();

    NowPlayingCenter &m_center;
    QDBusConnection m_connection;
    // The object on the bus: it carries the two adaptors and nothing else.
    std::unique_ptr<QObject> m_host;
    MprisPlayerAdaptor *m_player = nullptr;
    bool m_objectRegistered = false;
    QString m_serviceName;
    QSet<QByteArray> m_changed;
    QTimer m_coalesce;
};

} // namespace tunora
