/*
 * Reads the state of one connection from Qt's own counters and from Linux calls on its descriptor.
 * Nothing is kept between calls, so each result is a snapshot, and a kernel byte count that can't
 * be read counts as 0.
 */
#include "RealtimeConnection.h"

#include <algorithm>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace tunora::devserver {

namespace {

// A server frame's header, at most; the budget counts them with the payload.
constexpr qint64 frameHeaderBytes = 10;

} // namespace

qint64 RealtimeConnection::queuedBytes(const QWebSocket &socket, const QSslSocket *connection)
{
    // Over TLS most of what waits is encrypted bytes in the connection, which the web socket does
    // not count.
    return socket.bytesToWrite() + (connection ? connection->encryptedBytesToWrite() : 0);
}

qint64 RealtimeConnection::unsentBytes(const QSslSocket &connection)
{
    const int descriptor = int(connection.socketDescriptor());
    int unsent = 0;
    if (descriptor < 0 || ::ioctl(descriptor, SIOCOUTQ, &unsent) != 0)
        return 0;
    return unsent;
}

qint64 RealtimeConnection::unreadBytes(const QSslSocket &connection)
{
    const int descriptor = int(connection.socketDescriptor());
    int unread = 0;
    if (descriptor < 0 || ::ioctl(descriptor, FIONREAD, &unread) != 0)
        unread = 0;
    // Bytes Qt has already pulled from the kernel have left FIONREAD's count, so the two parts
    // don't overlap.
    return unread + connection.encryptedBytesAvailable();
}

qint64 RealtimeConnection::roomToSend(const QSslSocket &connection)
{
    const int descriptor = int(connection.socketDescriptor());
    int size = 0;
    socklen_t length = sizeof size;
    int unsent = 0;
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0
        || ::ioctl(descriptor, SIOCOUTQ, &unsent) != 0)
        return 0;
    // Linux counts its own bookkeeping space in SO_SNDBUF, which makes this an estimate.
    return std::max(0, size - unsent);
}

bool RealtimeConnection::peerLeft(const QSslSocket &connection)
{
    pollfd watched{int(connection.socketDescriptor()), POLLRDHUP, 0};
    if (watched.fd < 0)
        return true;
    // A timeout of 0 keeps this from blocking; POLLHUP and POLLERR are reported without being
    // asked for.
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

qint64 RealtimeConnection::frameBytes(const QWebSocket &socket, qint64 payload)
{
    const qint64 frameSize = qint64(socket.outgoingFrameSize());
    // Rounds up, and an empty payload still costs one frame: with 512-byte frames, 1000 bytes take
    // 2 frames, 1020 bytes in all.
    const qint64 frames = std::max<qint64>(1, (payload + frameSize - 1) / frameSize);
    return payload + frames * frameHeaderBytes;
}

} // namespace tunora::devserver
