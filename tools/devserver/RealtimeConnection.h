#pragma once

#include <QSslSocket>
#include <QWebSocket>

namespace tunora::devserver {

// What the realtime route reads of a socket's connection below Qt: the kernel's buffers, and
// whether the peer left a connection not read from.
class RealtimeConnection {
public:
    // What waits for `socket` in this process: its frames, and their encryption in `connection`.
    static qint64 queuedBytes(const QWebSocket &socket, const QSslSocket *connection);
    // What the kernel holds for `connection` that its peer has not taken.
    static qint64 unsentBytes(const QSslSocket &connection);
    // What the peer of `connection` sent that waits unread, in the kernel and in the connection:
    // a peer that writes.
    static qint64 unreadBytes(const QSslSocket &connection);
    // What the kernel's send buffer of `connection` still takes, about.
    static qint64 roomToSend(const QSslSocket &connection);
    // Whether the peer of `connection` has closed its side or reset it: a socket not read from
    // learns it no other way.
    static bool peerLeft(const QSslSocket &connection);
    // What a message of `payload` bytes adds to the queue of `socket`, at most: it goes out in
    // frames of at most the socket's outgoing size, each with its header.
    static qint64 frameBytes(const QWebSocket &socket, qint64 payload);
};

} // namespace tunora::devserver
