#include "OrvoPlatform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <mutex>
#include <malloc.h>
#include <tuple>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace tunora::devserver {

namespace {

Q_LOGGING_CATEGORY(lcRealtime, "tunora.devserver.realtime", QtWarningMsg)

// The platform's message limit, the one its client refuses to send past: a frame the client
// lets through is never one the server drops the connection for.
constexpr qint64 maximumRealtimeMessageBytes = 1024 * 1024;
// How far one reader may fall behind (what waits here and in the network): a reader that stops
// reading is dropped past it, so that it cannot make the server hold every broadcast for it. Well above what one read of a busy sender
// can queue for a reader that keeps up.
constexpr qint64 maximumQueuedBytes = 16 * 1024 * 1024;
// What may wait unsent on all sockets together, checked as each reader's queue grows: a reader
// whose next message would pass it is closed instead, so that many silent readers cannot each
// hold their own bound. Ten users' writers of the largest messages cost 50-60 MB more than this
// counts (what they send, while it waits to be served, and the heap's slack): at 48 MiB the
// server's peak passed 100 MB over its figure with the sockets open, at 40 it stays below.
constexpr qint64 maximumTotalQueuedBytes = 40 * 1024 * 1024;
// What the server reads of a socket ahead of serving it: one message of the largest kind and a little.
constexpr qint64 incomingBufferBytes = maximumRealtimeMessageBytes + 64 * 1024;
// Sockets one user may hold open at once, whatever the sessions they were opened with: a user
// signs in as often as they like.
constexpr int maximumSocketsPerUser = 64;
// A server frame's header, at most; the budget counts them with the payload.
constexpr qint64 frameHeaderBytes = 10;
// What the TLS layer keeps of what it encrypted at once, over that: its buffer grows by a third
// each time it is short, and never shrinks (1.28 measured after 1 MiB messages).
constexpr qint64 keptEncryptionNumerator = 4;
constexpr qint64 keptEncryptionDenominator = 3;
// A sender this far behind is not read from until it is below the second figure: two of the
// largest messages, so that a sender that reads is never held up by the one it just sent.
constexpr qint64 pauseSenderBytes = 2 * maximumRealtimeMessageBytes;
constexpr qint64 resumeSenderBytes = maximumRealtimeMessageBytes;
// Nothing tells when a peer takes what the kernel holds for it: paused senders are looked at
// this often.
constexpr int resumeCheckMs = 20;
// After the last socket goes: its deletion waits for the event loop.
constexpr int releaseDelayMs = 500;
// A reader closed rarely reads its close frame when it waits behind a queue: its connection goes
// after this grace, or sooner when the budget needs its queue.
constexpr int closedReaderGraceMs = 2000;

// The TLS connection that carries `socket`: a child of one of the server's listeners.
QSslSocket *connectionOf(const QHttpServer &server, const QWebSocket *socket)
{
    for (const QTcpServer *listener : server.servers()) {
        for (QSslSocket *connection : listener->findChildren<QSslSocket *>()) {
            if (connection->peerPort() == socket->peerPort() && connection->peerAddress() == socket->peerAddress())
                return connection;
        }
    }
    return nullptr;
}

// What the kernel's send buffer of `connection` still takes, about.
qint64 roomToSend(const QSslSocket &connection)
{
    const int descriptor = int(connection.socketDescriptor());
    int size = 0;
    socklen_t length = sizeof size;
    int unsent = 0;
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0
        || ::ioctl(descriptor, SIOCOUTQ, &unsent) != 0)
        return 0;
    return std::max(0, size - unsent);
}

// Whether the peer of `connection` has closed its side or reset it: a socket not read from
// learns it no other way.
bool peerLeft(const QSslSocket &connection)
{
    pollfd watched{int(connection.socketDescriptor()), POLLRDHUP, 0};
    if (watched.fd < 0)
        return true;
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

QByteArray bearerOf(const QByteArray &authorization)
{
    const QByteArray trimmed = authorization.trimmed();
    return trimmed.startsWith("Bearer ") ? trimmed.mid(7).trimmed() : QByteArray();
}

std::optional<QString> channelOf(const QUrl &url)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString channel = QUrlQuery(url).queryItemValue(QStringLiteral("channel"), QUrl::FullyDecoded);
    if (!pattern.match(channel).hasMatch())
        return std::nullopt;
    return channel;
}

} // namespace

std::optional<ApiError> OrvoPlatform::realtimeRefusal(const QByteArray &target, const QByteArray &authorization)
{
    const QUrl url(QString::fromLatin1(target));
    if (url.path() != QLatin1String("/orvo/realtime"))
        return ApiError(404, QJsonObject{{"message", "Not found"}});
    const auto claims = m_tokens->verify(bearerOf(authorization));
    if (!claims || !m_sessions.value(claims->sessionId).active || !m_users.byId(claims->userId))
        return ApiError(401, QJsonObject{{"message", "Invalid or expired token"}});
    if (!channelOf(url))
        return ApiError(400, QJsonObject{{"message", "The channel must be 1 to 64 of A-Z, a-z, 0-9, _ and -"}});
    if (socketsOfUser(claims->userId) >= maximumSocketsPerUser)
        return ApiError(429, QJsonObject{{"message", "Too many realtime sockets for this user"}});
    return std::nullopt;
}

int OrvoPlatform::socketsOfUser(const QString &userId) const
{
    const QMutexLocker locker(&m_socketCountMutex);
    return m_socketCounts.value(userId);
}

void OrvoPlatform::uncount(RealtimeSocket &socket)
{
    if (!std::exchange(socket.counted, false))
        return;
    const QMutexLocker locker(&m_socketCountMutex);
    if (--m_socketCounts[socket.userId] <= 0)
        m_socketCounts.remove(socket.userId);
}

qint64 OrvoPlatform::queuedBytes(QWebSocket *socket) const
{
    // Over TLS most of what waits is encrypted bytes in the connection, which the web socket does
    // not count.
    const QPointer<QSslSocket> connection = m_realtimeSockets.value(socket).connection;
    return socket->bytesToWrite() + (connection ? connection->encryptedBytesToWrite() : 0);
}

qint64 OrvoPlatform::heldBytes(QWebSocket *socket) const
{
    return queuedBytes(socket)
        + m_realtimeSockets.value(socket).largestTurnBytes * keptEncryptionNumerator / keptEncryptionDenominator;
}

qint64 OrvoPlatform::behindBytes(QWebSocket *socket) const
{
    // A reader that stops reading fills the kernel's send buffer first, before anything waits
    // here: counted, it tells that reader from one whose last message is merely not written yet.
    const QPointer<QSslSocket> connection = m_realtimeSockets.value(socket).connection;
    int unsent = 0;
    if (connection && connection->socketDescriptor() >= 0 && ::ioctl(int(connection->socketDescriptor()), SIOCOUTQ, &unsent) != 0)
        unsent = 0;
    return queuedBytes(socket) + unsent;
}

qint64 OrvoPlatform::frameBytes(const QWebSocket *socket, qint64 payload)
{
    // A message goes out in frames of at most the socket's outgoing size, each with its header.
    const qint64 frameSize = qint64(socket->outgoingFrameSize());
    const qint64 frames = std::max<qint64>(1, (payload + frameSize - 1) / frameSize);
    return payload + frames * frameHeaderBytes;
}

qint64 OrvoPlatform::totalHeldBytes() const
{
    // Closed readers count until they are gone: their queues are still held. So does what each
    // reader's encryption keeps: a message costs that too, for as long as its reader stays.
    qint64 total = 0;
    for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it)
        total += heldBytes(it.key());
    return total;
}

void OrvoPlatform::routeTurn(const std::function<void()> &work)
{
    if (m_inRouteTurn) {
        work();
        return;
    }
    takeArrivals();
    m_inRouteTurn = true;
    ++m_routeTurns;
    m_turnFirstMessage = m_messagesServed + 1;
    for (auto it = m_realtimeSockets.begin(); it != m_realtimeSockets.end(); ++it) {
        it->offeredTurnBefore = it->offered;
        it->offered = std::max(it->offered, it->queuedTotal - queuedBytes(it.key()));
    }
    const auto done = qScopeGuard([this] {
        m_inRouteTurn = false;
        m_standings.clear();
    });
    work();
    // What arrives while these are served (dropping a reader flushes it, which reads) waits for the next turn,
    // after the event loop has run: a turn ends however fast the senders write, and everyone
    // else is served between turns.
    const QList<Incoming> batch = std::exchange(m_incoming, {});
    QElapsedTimer timer;
    timer.start();
    for (const Incoming &next : batch)
        serve(next);
    if (!batch.isEmpty() && lcRealtime().isDebugEnabled()) {
        QFile statm(QStringLiteral("/proc/self/statm"));
        statm.open(QIODevice::ReadOnly);
        qint64 incoming = 0;
        for (const Incoming &waiting : m_incoming)
            incoming += waiting.text.size() * 2 + waiting.bytes.size();
        qCDebug(lcRealtime).nospace() << "turn: " << batch.size() << " served in " << timer.elapsed() << " ms, " << m_incoming.size()
                                      << " arrived meanwhile (" << incoming << " bytes), all here " << totalHeldBytes()
                                      << ", sockets " << m_realtimeSockets.size() << ", resident pages " << statm.readAll().split(' ').value(1)
                                      << ", heap in use " << mallinfo2().uordblks;
    }
}

void OrvoPlatform::receive(Incoming message)
{
    // Whatever its socket delivered before it moved goes first; inside a turn only sockets the
    // route holds deliver.
    if (!m_inRouteTurn)
        takeArrivals();
    enqueue(std::move(message));
}

void OrvoPlatform::enqueue(Incoming message)
{
    m_incoming.append(std::move(message));
    // Served from the event loop, never inside the socket's own delivery: a flush of the sender
    // there would read into the frame its socket is still parsing.
    if (std::exchange(m_serveScheduled, true))
        return;
    QMetaObject::invokeMethod(m_socketContext.get(), [this] {
        m_serveScheduled = false;
        routeTurn([] {});
    }, Qt::QueuedConnection);
}

std::optional<QString> OrvoPlatform::endedReason(const RealtimeSocket &socket)
{
    if (socket.expiresAt <= now())
        return QStringLiteral("token expired");
    return std::nullopt;
}

void OrvoPlatform::serve(const Incoming &message)
{
    if (!message.from)
        return;
    const auto found = m_realtimeSockets.constFind(message.from);
    // A socket closed already sends nothing more; one dropped is gone.
    if (found == m_realtimeSockets.cend() || found->closing)
        return;
    if (const std::optional<QString> reason = endedReason(*found)) {
        closeReader(message.from, *reason);
        return;
    }
    m_realtimeSockets[message.from].lastSent = ++m_messagesServed;
    if (!message.binary) {
        broadcast(message.from, message.text);
    } else if (const qint64 bytes = frameBytes(message.from, message.bytes.size()); mayQueue(message.from, bytes)) {
        queued(message.from, bytes);
        message.from->sendBinaryMessage(message.bytes);
    }
    pauseIfBehind(message.from);
}

void OrvoPlatform::pauseIfBehind(QWebSocket *sender)
{
    // A sender that writes faster than it takes its own echoes would otherwise fall behind until
    // the limits close it: it waits in the network instead, as any flow-controlled peer does.
    const auto found = m_realtimeSockets.find(sender);
    if (found == m_realtimeSockets.end() || found->closing || found->paused || behindBytes(sender) < pauseSenderBytes)
        return;
    found->paused = true;
    // A read buffer smaller than a frame keeps the rest of the frame in the network.
    sender->setReadBufferSize(1);
    if (!m_resumeTimer) {
        m_resumeTimer = new QTimer(m_socketContext.get());
        m_resumeTimer->setInterval(resumeCheckMs);
        QObject::connect(m_resumeTimer, &QTimer::timeout, m_socketContext.get(), [this] { resumeSenders(); });
    }
    m_resumeTimer->start();
}

void OrvoPlatform::resumeSenders()
{
    // Chosen first, read again after: nothing a socket does then can touch the map being walked.
    QList<QPointer<QWebSocket>> resumed;
    bool anyPaused = false;
    for (auto it = m_realtimeSockets.begin(); it != m_realtimeSockets.end(); ++it) {
        if (!it->paused)
            continue;
        // One whose peer left reads its end and goes as every other socket does.
        if (it->closing || behindBytes(it.key()) <= resumeSenderBytes || !it->connection || peerLeft(*it->connection)) {
            it->paused = false;
            resumed.append(it.key());
        } else {
            anyPaused = true;
        }
    }
    if (!anyPaused)
        m_resumeTimer->stop();
    for (const QPointer<QWebSocket> &socket : resumed) {
        if (socket)
            socket->setReadBufferSize(incomingBufferBytes);
    }
}

void OrvoPlatform::closeSockets(const std::function<bool(const RealtimeSocket &)> &ends, const QString &reason)
{
    // After every upgrade the main thread handed over before: those sockets are closed too.
    QMetaObject::invokeMethod(m_socketContext.get(), [this, ends, reason] {
        // Closing may drop any socket from the map: the ones to close are chosen first.
        QList<QPointer<QWebSocket>> chosen;
        for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it) {
            if (!it->closing && ends(*it))
                chosen.append(it.key());
        }
        routeTurn([&] {
            for (const QPointer<QWebSocket> &socket : chosen) {
                if (socket)
                    closeReader(socket, reason);
            }
        });
    }, Qt::QueuedConnection);
}

void OrvoPlatform::closeReader(QWebSocket *socket, const QString &reason, const char *limit)
{
    const auto found = m_realtimeSockets.find(socket);
    if (found == m_realtimeSockets.end() || found->closing)
        return;
    qCDebug(lcRealtime).nospace() << "close #" << found->opened << " (" << limit << ", " << reason << "): behind "
                                  << behindBytes(socket) << ", here " << queuedBytes(socket) << ", last sent "
                                  << found->lastSent << " of " << m_messagesServed << ", stopped at "
                                  << m_standings.value(socket).since << ", all here " << totalHeldBytes();
    found->closing = true;
    uncount(*found);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    QTimer::singleShot(closedReaderGraceMs, m_socketContext.get(), [this, socket = QPointer<QWebSocket>(socket)] {
        if (socket)
            routeTurn([&] { dropClosedReader(socket); });
    });
}

void OrvoPlatform::closeSlowReader(QWebSocket *socket, const char *limit)
{
    const auto found = m_realtimeSockets.find(socket);
    if (found == m_realtimeSockets.end() || found->closing)
        return;
    // Closing flushes the whole queue to put the close frame behind it: for a reader whose
    // buffers cannot take it all, that only encrypts, and holds twice, what is about to be
    // dropped. Such a reader never gets its close frame: its connection ends now.
    if (const QPointer<QSslSocket> connection = found->connection; connection && queuedBytes(socket) > roomToSend(*connection)) {
        qCDebug(lcRealtime).nospace() << "end #" << found->opened << " (" << limit << "): behind " << behindBytes(socket)
                                      << ", here " << queuedBytes(socket) << ", last sent " << found->lastSent << " of "
                                      << m_messagesServed << ", stopped at " << m_standings.value(socket).since;
        dropClosedReader(socket);
        return;
    }
    closeReader(socket, QStringLiteral("reader too slow"), limit);
}

void OrvoPlatform::dropClosedReader(QWebSocket *socket)
{
    const auto found = m_realtimeSockets.find(socket);
    if (found == m_realtimeSockets.end())
        return;
    const QPointer<QSslSocket> connection = found->connection;
    qCDebug(lcRealtime).nospace() << "drop #" << found->opened << ": behind " << behindBytes(socket) << ", here "
                                  << queuedBytes(socket) << ", all here " << totalHeldBytes();
    const qint64 here = queuedBytes(socket);
    uncount(*found);
    // Gone from the map (and its queue no longer counted) before anything reads the socket.
    m_realtimeSockets.erase(found);
    // Its close frame may still wait for the event loop to encrypt and write it; a reader whose
    // buffers have room for all that waits gets it before the connection ends, and learns why.
    // For one without room, encrypting its queue would only cost time and memory.
    if (connection && here <= roomToSend(*connection))
        connection->flush();
    // Deleted once the main thread let its connection go (see handOver()).
    socket->abort();
}

std::pair<QWebSocket *, qint64> OrvoPlatform::largestClosedQueue() const
{
    std::pair<QWebSocket *, qint64> largest{nullptr, 0};
    for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it) {
        const qint64 queued = it->closing ? heldBytes(it.key()) : 0;
        if (queued > largest.second)
            largest = {it.key(), queued};
    }
    return largest;
}

void OrvoPlatform::queued(QWebSocket *socket, qint64 bytes)
{
    const auto found = m_realtimeSockets.find(socket);
    if (found == m_realtimeSockets.end())
        return;
    const qint64 start = found->queuedTotal;
    found->queuedTotal += bytes;
    if (found->turn != m_routeTurns) {
        found->turn = m_routeTurns;
        found->turnBytes = 0;
    }
    found->turnBytes += bytes;
    found->largestTurnBytes = std::max(found->largestTurnBytes, found->turnBytes);
    // A reader that stops under a flood of small messages would hold an entry for each: past a
    // few, the newest ones share one, which counts as sent with the oldest of them. What decides
    // is where the reader stopped, and that entry stays exact.
    constexpr qsizetype mostPending = 64;
    if (!found->pending.isEmpty() && (found->pending.last().message == m_messagesServed || found->pending.size() >= mostPending))
        found->pending.last().end = found->queuedTotal;
    else
        found->pending.append({m_messagesServed, start, found->queuedTotal});
}

OrvoPlatform::Standing OrvoPlatform::standing(QWebSocket *socket)
{
    // As it stood when first measured in this turn: what the turn queued for it, it has had no
    // chance to take yet.
    if (const auto before = m_standings.constFind(socket); before != m_standings.cend())
        return *before;
    const auto still = m_realtimeSockets.find(socket);
    if (still == m_realtimeSockets.end())
        return {m_turnFirstMessage, 0};
    const qint64 behind = behindBytes(socket);
    // What waits encrypted is a little more than its messages (TLS records): allowed for, a
    // message taken whole counts as taken.
    const qint64 taken = still->queuedTotal - behind + behind / 128;
    QList<RealtimeSocket::Pending> &pending = still->pending;
    while (!pending.isEmpty() && pending.first().end <= taken)
        pending.removeFirst();
    qint64 turnStart = still->queuedTotal;
    for (const RealtimeSocket::Pending &message : pending) {
        if (message.message >= m_turnFirstMessage) {
            turnStart = message.start;
            break;
        }
    }
    // Behind only by what was in the network for it when the last turn began, and is still
    // there: a reader that reads takes what it is handed between two turns, one that does not
    // leaves it; what was handed to it a moment ago, or waits here unwritten, tells nothing
    // about either.
    Standing standing{m_turnFirstMessage, 0};
    const qint64 hadChance = std::min(still->offeredTurnBefore, turnStart);
    if (taken < hadChance && !pending.isEmpty()) {
        standing.since = pending.first().message;
        standing.behind = hadChance - taken;
    }
    m_standings.insert(socket, standing);
    return standing;
}

std::tuple<qint64, qint64, qint64> OrvoPlatform::rank(QWebSocket *socket)
{
    // Where it stopped first: readers of a busy channel hold more bytes after a moment's pause
    // than a reader of a quiet one that stopped long ago. Then by what it has not taken, in
    // steps, so that what the kernel happened to take of a message decides nothing; among equals
    // the one that sent least lately is behind (one that writes is there).
    constexpr qint64 step = 64 * 1024;
    const Standing behind = standing(socket);
    return {-qint64(behind.since), behind.behind / step, -qint64(m_realtimeSockets.value(socket).lastSent)};
}

QWebSocket *OrvoPlatform::furthestBehind(QWebSocket *than)
{
    // Only a reader that has not taken something, and holds something here, is a candidate: one
    // that took all it was sent goes for nothing but the buffers any reader keeps.
    QWebSocket *furthest = than;
    auto behind = rank(than);
    const QList<QWebSocket *> open = m_realtimeSockets.keys();
    for (QWebSocket *const socket : open) {
        const auto found = m_realtimeSockets.constFind(socket);
        if (found == m_realtimeSockets.cend() || found->closing || socket == than || heldBytes(socket) == 0
            || behindBytes(socket) == 0)
            continue;
        if (const auto other = rank(socket); other > behind) {
            furthest = socket;
            behind = other;
        }
    }
    return furthest;
}

bool OrvoPlatform::mayQueue(QWebSocket *socket, qint64 bytes)
{
    if (!m_realtimeSockets.contains(socket) || m_realtimeSockets.value(socket).closing)
        return false;
    // A second message for it in one turn: what waits is encrypted first, so that the buffer its
    // TLS layer keeps grows to what one message needs, not to all that a busy turn brings it.
    if (auto found = m_realtimeSockets.find(socket); found->turn == m_routeTurns && found->turnBytes > 0) {
        found->turnBytes = 0;
        if (const QPointer<QSslSocket> connection = found->connection)
            connection->flush();
        // Flushing reads too: it may have ended.
        if (!m_realtimeSockets.contains(socket))
            return false;
    }
    // Its client reconnects; what waited for it goes with the socket. Behind by that much, it is
    // too slow wherever the bytes wait.
    if (behindBytes(socket) + bytes > maximumQueuedBytes) {
        closeSlowReader(socket, "per-socket limit");
        return false;
    }
    // Its encryption keeps more when this turn hands it more than any turn before.
    const RealtimeSocket &reader = m_realtimeSockets.value(socket);
    const qint64 turnBytes = (reader.turn == m_routeTurns ? reader.turnBytes : 0) + bytes;
    const qint64 cost = bytes
        + std::max<qint64>(0, turnBytes - reader.largestTurnBytes) * keptEncryptionNumerator / keptEncryptionDenominator;
    // Measured afresh each time: closing or dropping a reader frees a queue, or moves it into the
    // network, by amounts known only after.
    while (totalHeldBytes() + cost > maximumTotalQueuedBytes) {
        // A reader already closed had its chance at its close frame: its queue goes first.
        if (QWebSocket *const closed = largestClosedQueue().first) {
            dropClosedReader(closed);
            continue;
        }
        // Then the reader furthest behind, by what it has not taken: this one only when no
        // other is further behind than it already is, so that one that reads never goes for
        // one that does not.
        QWebSocket *const slowest = furthestBehind(socket);
        if (slowest == socket)
            break;
        closeSlowReader(slowest, "budget, furthest behind");
    }
    if (totalHeldBytes() + cost > maximumTotalQueuedBytes) {
        closeSlowReader(socket, "budget, this reader");
        return false;
    }
    return true;
}

void OrvoPlatform::broadcast(QWebSocket *sender, const QString &text)
{
    const RealtimeSocket from = m_realtimeSockets.value(sender);
    // Readers least behind are served first, so that the budget closes the slow ones; among equal
    // ones the sender first (it is there: it just wrote), then in the order the sockets opened.
    // A reader whose session ended is closed instead.
    struct Receiver {
        std::tuple<qint64, qint64, qint64> behind;
        bool other;
        quint64 opened;
        QPointer<QWebSocket> socket;
    };
    QList<QPointer<QWebSocket>> chosen;
    for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it) {
        if (it->userId == from.userId && it->channel == from.channel && !it->closing)
            chosen.append(it.key());
    }
    // Each measured as it stood before this message.
    QList<Receiver> receivers;
    for (const QPointer<QWebSocket> &socket : chosen) {
        if (socket && m_realtimeSockets.contains(socket))
            receivers.append({rank(socket), socket != sender, m_realtimeSockets.value(socket).opened, socket});
    }
    std::sort(receivers.begin(), receivers.end(), [](const Receiver &a, const Receiver &b) {
        return std::tuple(a.behind, a.other, a.opened) < std::tuple(b.behind, b.other, b.opened);
    });
    const qint64 bytes = frameBytes(sender, QStringView(text).toUtf8().size());
    // Closing a reader may drop another from the map; the pointers and the map tell which are gone.
    for (const Receiver &receiver : receivers) {
        if (!receiver.socket || !m_realtimeSockets.contains(receiver.socket))
            continue;
        if (const std::optional<QString> reason = endedReason(m_realtimeSockets.value(receiver.socket))) {
            closeReader(receiver.socket, *reason);
            continue;
        }
        if (mayQueue(receiver.socket, bytes)) {
            queued(receiver.socket, bytes);
            receiver.socket->sendTextMessage(text);
        }
    }
}

void OrvoPlatform::acceptSockets(QHttpServer &server)
{
    // Taken with its responder and answered with nothing, the request is upgraded.
    server.route("/orvo/realtime", [](const QHttpServerRequest &, QHttpServerResponder &&) {});
    // The upgrade happens here, on the main thread; the socket then goes to the route's thread.
    QObject::connect(&server, &QAbstractHttpServer::newWebSocketConnection, &server, [this, &server] {
        while (server.hasPendingWebSocketConnections()) {
            QWebSocket *socket = server.nextPendingWebSocketConnection().release();
            const QNetworkRequest request = socket->request();
            const auto claims = m_tokens->verify(bearerOf(request.rawHeader("Authorization")));
            const std::optional<QString> channel = channelOf(request.url());
            // The gate counted before the upgrade; upgrades under way at once are counted here.
            // A session or account that ended meanwhile is refused too: the route's thread
            // learns of endings only from here on.
            bool admitted = claims && channel && m_sessions.value(claims->sessionId).active && m_users.byId(claims->userId);
            if (admitted) {
                const QMutexLocker locker(&m_socketCountMutex);
                int &count = m_socketCounts[claims->userId];
                admitted = count < maximumSocketsPerUser;
                count += admitted ? 1 : 0;
                if (count == 0)
                    m_socketCounts.remove(claims->userId);
            }
            if (!admitted) {
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
                socket->deleteLater();
                continue;
            }
            // The frame limit too: a frame over it is refused at its header, before its body is read.
            socket->setMaxAllowedIncomingMessageSize(maximumRealtimeMessageBytes);
            socket->setMaxAllowedIncomingFrameSize(maximumRealtimeMessageBytes);
            // What a sender may have read ahead of the route: a flood waits in the network, not here.
            socket->setReadBufferSize(incomingBufferBytes);
            // Qt's websocket server may still have calls queued on this thread that read the
            // connection (one for each time it was told data had come before the upgrade): the
            // socket moves after them. What it delivers until then is kept, in order.
            auto early = std::make_shared<QList<Incoming>>();
            const QPointer<QWebSocket> from(socket);
            QObject::connect(socket, &QWebSocket::textMessageReceived, m_handOverContext.get(),
                             [early, from](const QString &text) { early->append({from, false, text, {}}); });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, m_handOverContext.get(),
                             [early, from](const QByteArray &bytes) { early->append({from, true, {}, bytes}); });
            m_waitingHandOver.insert(socket, early);
            const RealtimeSocket open{claims->userId, claims->sessionId, *channel, claims->expiresAt,
                                      connectionOf(server, socket), false};
            QMetaObject::invokeMethod(m_handOverContext.get(), [this, from, open, early] {
                m_waitingHandOver.remove(from.get());
                handOver(from, open, *early);
            }, Qt::QueuedConnection);
        }
    });
}

void OrvoPlatform::handOver(const QPointer<QWebSocket> &from, RealtimeSocket open, const QList<Incoming> &early)
{
    QWebSocket *socket = from.get();
    socket->disconnect(m_handOverContext.get());
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        // Its peer left before it could move.
        uncount(open);
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QWebSocket::textMessageReceived, m_socketContext.get(),
                     [this, from](const QString &text) { receive({from, false, text, {}}); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, m_socketContext.get(),
                     [this, from](const QByteArray &bytes) { receive({from, true, {}, bytes}); });
    QObject::connect(socket, &QWebSocket::disconnected, m_socketContext.get(), [this, socket] {
        if (const auto found = m_realtimeSockets.find(socket); found != m_realtimeSockets.end()) {
            qCDebug(lcRealtime).nospace() << "gone #" << found->opened << (found->closing ? " (closed)" : " (its peer left)")
                                          << ", last sent " << found->lastSent << " of " << m_messagesServed;
            uncount(*found);
            m_realtimeSockets.erase(found);
        } else {
            // Gone before the route took it in.
            const QMutexLocker locker(&m_arrivalsMutex);
            for (qsizetype i = 0; i < m_arrivals.size(); ++i) {
                if (m_arrivals[i].socket == socket) {
                    uncount(m_arrivals[i].open);
                    m_arrivals.removeAt(i);
                    break;
                }
            }
        }
        // What the last sockets held was freed into the allocator's heap, which keeps it
        // (their buffers were many and large): handed back once they are deleted.
        if (m_realtimeSockets.isEmpty())
            QTimer::singleShot(releaseDelayMs, m_socketContext.get(), [] { ::malloc_trim(0); });
    });
    // Qt's websocket server deletes the connection once it is disconnected, from a call it
    // queues on this thread and which reads the connection: the web socket, which may take its
    // connection with it, goes after that call, from a call queued behind it here. Nothing
    // else deletes either while the platform lives.
    if (QSslSocket *connection = open.connection) {
        QObject::connect(connection, &QAbstractSocket::disconnected, m_handOverContext.get(), [from] {
            if (from)
                from->deleteLater();
        }, Qt::QueuedConnection);
    } else {
        QObject::connect(socket, &QWebSocket::disconnected, m_socketContext.get(), [socket] { socket->deleteLater(); });
    }
    // Listed before it moves: whatever it delivers on the route's thread finds it there.
    {
        const QMutexLocker locker(&m_arrivalsMutex);
        m_arrivals.append({from, open, early});
    }
    // The connection is the listener's child: it can only move to another thread alone.
    if (QSslSocket *connection = open.connection) {
        connection->setParent(nullptr);
        connection->moveToThread(&m_realtimeThread);
    }
    socket->moveToThread(&m_realtimeThread);
    QMetaObject::invokeMethod(m_socketContext.get(), [this] { takeArrivals(); }, Qt::QueuedConnection);
}

void OrvoPlatform::takeArrivals()
{
    QList<Arrival> arrivals;
    {
        const QMutexLocker locker(&m_arrivalsMutex);
        arrivals.swap(m_arrivals);
    }
    for (Arrival &arrival : arrivals) {
        QWebSocket *socket = arrival.socket.get();
        arrival.open.opened = ++m_realtimeSocketsOpened;
        m_realtimeSockets.insert(socket, arrival.open);
        const QString welcome = QStringLiteral(R"({"type":"welcome"})");
        queued(socket, frameBytes(socket, welcome.size()));
        socket->sendTextMessage(welcome);
        for (Incoming &message : arrival.early)
            enqueue(std::move(message));
    }
}

void OrvoPlatform::advanceClock(std::chrono::seconds by)
{
    m_offset += by.count();
    closeSockets([this](const RealtimeSocket &open) { return open.expiresAt <= now(); }, QStringLiteral("token expired"));
}

void OrvoPlatform::dropSockets()
{
    QMetaObject::invokeMethod(m_socketContext.get(), [this] {
        const QList<QPointer<QWebSocket>> sockets(m_realtimeSockets.keyBegin(), m_realtimeSockets.keyEnd());
        routeTurn([&] {
            for (const QPointer<QWebSocket> &socket : sockets) {
                if (socket && m_realtimeSockets.contains(socket))
                    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
            }
        });
    }, Qt::BlockingQueuedConnection);
}

void OrvoPlatform::holdRealtime(const std::function<void()> &held)
{
    {
        const QMutexLocker locker(&m_holdMutex);
        m_holdReleased = false;
    }
    QMetaObject::invokeMethod(m_socketContext.get(), [this, held] {
        held();
        std::unique_lock<QMutex> locker(m_holdMutex);
        m_holdChanged.wait(locker, [this] { return m_holdReleased; });
    }, Qt::QueuedConnection);
}

OrvoPlatform::RealtimeCounts OrvoPlatform::realtimeCounts()
{
    RealtimeCounts counts;
    QMetaObject::invokeMethod(m_socketContext.get(), [this, &counts] {
        counts.open = int(m_realtimeSockets.size());
        counts.paused = int(std::count_if(m_realtimeSockets.cbegin(), m_realtimeSockets.cend(),
                                          [](const RealtimeSocket &socket) { return socket.paused; }));
    }, Qt::BlockingQueuedConnection);
    return counts;
}

void OrvoPlatform::releaseRealtime()
{
    const QMutexLocker locker(&m_holdMutex);
    m_holdReleased = true;
    m_holdChanged.notify_all();
}

} // namespace tunora::devserver
