#include "OrvoRealtimeRoute.h"

#include "RealtimeConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <algorithm>
#include <limits>
#include <mutex>
#include <malloc.h>
#include <tuple>

namespace tunora::devserver {

namespace {

Q_LOGGING_CATEGORY(lcRealtime, "tunora.devserver.realtime", QtWarningMsg)

// How far one reader may fall behind (what waits here and in the network): a reader that stops
// reading is dropped past it, so that it cannot make the server hold every broadcast for it. Well
// above what one read of a busy sender can queue for a reader that keeps up.
constexpr qint64 maximumQueuedBytes = 16 * 1024 * 1024;
// What may be held for all sockets together, checked as each reader's queue grows: a reader whose
// next message would pass it is closed instead, so that many silent readers cannot each hold their
// own bound. What senders sent is not in it: closing a reader frees none of that, and a writer that
// reads was closed for it; it has its own bound below. Ten users' writers of the largest messages
// cost 50-60 MB more than the queues alone: at 48 MiB for the queues the server's peak passed
// 100 MB over its figure with the sockets open.
constexpr qint64 maximumTotalQueuedBytes = 40 * 1024 * 1024;
// Of that, what the user holding the most leaves to the others: a few of the largest messages, so
// that between two of that user's steps the others' messages are queued without closing anything.
constexpr qint64 othersQueuedBytes = 4 * OrvoRealtimeRoute::maximumMessageBytes;
// What one user's messages waiting to be served may hold before that user's senders are not read
// from until they are served: a text is held as UTF-16, twice its size on the wire. Two texts of
// the largest size. What a sender's connection reads ahead is bounded by its read buffer: one
// message; a user's senders are then read again a few at a time, as room is made, so that one
// pass of the event loop never reads every sender of a flood (32 writers of the largest messages
// made each pass over a second long).
constexpr qint64 maximumIncomingBytes = 4 * OrvoRealtimeRoute::maximumMessageBytes;
constexpr int sendersReadPerTurn = 2;
// What one turn queues for each user's readers, at least one message, so that a turn lasts about
// that long per user, however long a user's backlog or wide its fan-out. A quarter of a full
// fan-out of the largest messages: at one message, ten users' crowds of 64 sockets stalled their
// writers (each step of the budget walks every reader); at 16 they moved what the route moved
// serving everything at once.
constexpr qint64 turnShareBytes = 16 * OrvoRealtimeRoute::maximumMessageBytes;
// And about this long, checked at every reader: on a loaded machine a turn of 16 MiB per user took
// over half a second, which another user's messages waited for. At 25 and 75 ms ten users' crowds
// of one writer and 63 silent readers stalled their writers and grew the server by 127 MB: their
// first messages reached silent readers one a turn, each sent before the budget could close them.
constexpr qint64 turnShareMs = 150;
// A sender this far behind is not read from until it is below the second figure. A client that
// reads only between its sends cannot read while a send of the largest message blocks, and its
// echoes fill the network meanwhile: at two such messages, nine of ten such writers waited until
// their send timed out. Eight, well below the per-socket limit, so that one that never reads is
// still held back instead of closed.
constexpr qint64 pauseSenderBytes = 8 * OrvoRealtimeRoute::maximumMessageBytes;
constexpr qint64 resumeSenderBytes = 4 * OrvoRealtimeRoute::maximumMessageBytes;
// Nothing tells when a peer takes what the kernel holds for it: paused senders are looked at
// this often.
constexpr int resumeCheckMs = 20;
// After the last socket goes: its deletion waits for the event loop.
constexpr int releaseDelayMs = 500;
// A reader closed rarely reads its close frame when it waits behind a queue: its connection goes
// after this grace, or sooner when the budget needs its queue.
constexpr int closedReaderGraceMs = 2000;

qint64 bytesOf(const OrvoRealtimeRoute::Incoming &message)
{
    return message.text.size() * qint64(sizeof(QChar)) + message.bytes.size();
}

} // namespace

OrvoRealtimeRoute::OrvoRealtimeRoute(qint64 clockOffset)
    : m_endings(clockOffset), m_budget({maximumTotalQueuedBytes, maximumQueuedBytes, othersQueuedBytes}, *this)
{
    m_thread.setObjectName(QStringLiteral("realtime"));
    moveToThread(&m_thread);
    m_thread.start();
}

OrvoRealtimeRoute::~OrvoRealtimeRoute()
{
    release();
    if (m_thread.isRunning())
        shutDown();
}

void OrvoRealtimeRoute::shutDown()
{
    // The sockets go on the route's thread, which they belong to; those already dropped go as the
    // thread ends, with its deferred deletions (or, disconnected and still waiting for the main
    // thread to let them go, with the process). None calls back into the route after.
    QMetaObject::invokeMethod(this, [this] {
        if (m_resumeTimer)
            m_resumeTimer->stop();
        if (m_expiryTimer)
            m_expiryTimer->stop();
        QList<std::pair<QPointer<QWebSocket>, QPointer<QSslSocket>>> sockets;
        for (auto it = m_sockets.cbegin(); it != m_sockets.cend(); ++it)
            sockets.append({it.key(), it->connection});
        m_sockets.clear();
        m_readers.clear();
        {
            const QMutexLocker locker(&m_arrivalsMutex);
            for (const Arrival &arrival : std::exchange(m_arrivals, {}))
                sockets.append({arrival.socket, arrival.admission.connection});
        }
        for (const auto &[socket, connection] : sockets) {
            if (socket) {
                socket->disconnect(this);
                socket->abort();
                delete socket.get();
            }
            // No call queued on the main thread reads it any more: the server that queued them
            // goes right after the platform, with its calls, and no event loop runs between.
            delete connection.get();
        }
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void OrvoRealtimeRoute::uncount(const QString &userId, bool &counted)
{
    if (std::exchange(counted, false))
        m_counts.giveBack(userId);
}

std::optional<QString> OrvoRealtimeRoute::endedReason(const Socket &socket) const
{
    return m_endings.reason(socket.userId, socket.sessionId, socket.expiresAt);
}

quint64 OrvoRealtimeRoute::admit()
{
    const QMutexLocker locker(&m_arrivalsMutex);
    m_stillArriving.insert(++m_admitted);
    return m_admitted;
}

void OrvoRealtimeRoute::admissionGone(quint64 number)
{
    const QMutexLocker locker(&m_arrivalsMutex);
    m_stillArriving.remove(number);
}

quint64 OrvoRealtimeRoute::lastAdmitted()
{
    const QMutexLocker locker(&m_arrivalsMutex);
    return m_admitted;
}

void OrvoRealtimeRoute::settleAdmissions(const QList<quint64> &numbers)
{
    quint64 firstStillArriving = 0;
    {
        const QMutexLocker locker(&m_arrivalsMutex);
        for (const quint64 number : numbers)
            m_stillArriving.remove(number);
        firstStillArriving = m_admitted + 1;
        for (const quint64 number : std::as_const(m_stillArriving))
            firstStillArriving = std::min(firstStillArriving, number);
    }
    m_endings.forgetBefore(firstStillArriving);
}

void OrvoRealtimeRoute::arrive(QWebSocket *socket, const Admission &admission, const QList<Incoming> &early)
{
    const QPointer<QWebSocket> from(socket);
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, from](const QString &text) { receive({from, false, text, {}}); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, from](const QByteArray &bytes) { receive({from, true, {}, bytes}); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (m_sockets.contains(socket)) {
            const Socket &gone = m_sockets[socket];
            qCDebug(lcRealtime).nospace() << "gone #" << gone.reader << (gone.closing ? " (closed)" : " (its peer left)")
                                          << ", last sent " << m_budget.lastSent(gone.reader) << " of " << m_budget.messagesServed();
            forget(socket);
        } else {
            // Gone before the route took it in.
            const QMutexLocker locker(&m_arrivalsMutex);
            for (qsizetype i = 0; i < m_arrivals.size(); ++i) {
                if (m_arrivals[i].socket == socket) {
                    m_counts.giveBack(m_arrivals[i].admission.userId);
                    m_stillArriving.remove(m_arrivals[i].admission.number);
                    m_arrivals.removeAt(i);
                    break;
                }
            }
        }
        // What the last sockets held was freed into the allocator's heap, which keeps it (their
        // buffers were many and large): handed back once they are deleted.
        if (m_sockets.isEmpty())
            QTimer::singleShot(releaseDelayMs, this, [] { ::malloc_trim(0); });
    });
    // Listed before it moves: whatever it delivers on the route's thread finds it there.
    const QMutexLocker locker(&m_arrivalsMutex);
    m_arrivals.append({from, admission, early, false});
}

void OrvoRealtimeRoute::moved(QWebSocket *socket)
{
    {
        const QMutexLocker locker(&m_arrivalsMutex);
        for (Arrival &arrival : m_arrivals) {
            if (arrival.socket == socket)
                arrival.moved = true;
        }
    }
    QMetaObject::invokeMethod(this, [this] { takeArrivals(); }, Qt::QueuedConnection);
}

void OrvoRealtimeRoute::takeArrivals(const QWebSocket *delivering)
{
    // Only those on this thread already: one that delivers here has moved, whether or not the
    // main thread has said so yet.
    QList<Arrival> arrivals;
    {
        const QMutexLocker locker(&m_arrivalsMutex);
        for (qsizetype i = 0; i < m_arrivals.size();) {
            if (m_arrivals[i].moved || (delivering && m_arrivals[i].socket == delivering))
                arrivals.append(m_arrivals.takeAt(i));
            else
                ++i;
        }
    }
    QList<std::pair<QPointer<QWebSocket>, QString>> ended;
    for (Arrival &arrival : arrivals) {
        QWebSocket *socket = arrival.socket.get();
        if (!socket)
            continue;
        const Admission &admitted = arrival.admission;
        const Socket open{++m_opened, admitted.userId, admitted.sessionId, admitted.channel, admitted.expiresAt,
                          admitted.connection};
        m_sockets.insert(socket, open);
        m_readers.insert(open.reader, socket);
        m_budget.add(open.reader, open.userId);
        // Whatever ended while it was on its way here ends it too, before it carries anything.
        if (const std::optional<QString> reason = endedReason(open)) {
            ended.append({socket, *reason});
            continue;
        }
        // Whatever it buffered before it came here is looked at once; what it reads later, as it comes.
        if (const QPointer<QSslSocket> connection = admitted.connection) {
            QObject::connect(connection, &QIODevice::readyRead, this, [this, socket = QPointer<QWebSocket>(socket)] {
                if (socket)
                    reviewReadAhead(socket);
            }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(this, [this, socket = QPointer<QWebSocket>(socket)] {
                if (socket)
                    reviewReadAhead(socket);
            }, Qt::QueuedConnection);
        }
        const QString welcome = QStringLiteral(R"({"type":"welcome"})");
        queued(socket, RealtimeConnection::frameBytes(*socket, welcome.size()));
        socket->sendTextMessage(welcome);
        for (Incoming &message : arrival.early)
            enqueue(admitted.userId, std::move(message));
    }
    if (!arrivals.isEmpty()) {
        QList<quint64> numbers;
        for (const Arrival &arrival : std::as_const(arrivals))
            numbers.append(arrival.admission.number);
        settleAdmissions(numbers);
        scheduleExpiry();
    }
    if (ended.isEmpty())
        return;
    routeTurn([&] {
        for (const auto &[socket, reason] : ended) {
            if (socket)
                closeReader(socket, reason);
        }
    });
}

void OrvoRealtimeRoute::forget(QWebSocket *socket)
{
    const auto found = m_sockets.find(socket);
    if (found == m_sockets.end())
        return;
    uncount(found->userId, found->counted);
    m_budget.remove(found->reader);
    m_readers.remove(found->reader);
    if (found->readingAhead) {
        --m_readAheads[found->userId].reading;
        // Later: whatever a grant reads must not reach the caller's loop.
        QMetaObject::invokeMethod(this, [this, userId = found->userId] { grantReadAhead(userId); }, Qt::QueuedConnection);
    }
    m_sockets.erase(found);
}

qint64 OrvoRealtimeRoute::queuedBytes(QWebSocket *socket) const
{
    return RealtimeConnection::queuedBytes(*socket, m_sockets.value(socket).connection);
}

qint64 OrvoRealtimeRoute::waiting(RealtimeBudget::Reader reader) const
{
    QWebSocket *socket = m_readers.value(reader);
    return socket ? queuedBytes(socket) : 0;
}

qint64 OrvoRealtimeRoute::inNetwork(RealtimeBudget::Reader reader) const
{
    const QPointer<QSslSocket> connection = m_sockets.value(m_readers.value(reader)).connection;
    return connection ? RealtimeConnection::unsentBytes(*connection) : 0;
}

void OrvoRealtimeRoute::routeTurn(const std::function<void()> &work)
{
    if (m_inRouteTurn) {
        work();
        return;
    }
    takeArrivals();
    m_inRouteTurn = true;
    m_budget.beginTurn();
    const auto done = qScopeGuard([this] {
        m_inRouteTurn = false;
        m_budget.endTurn();
    });
    work();
    // Each user's share, in the order they came: its oldest messages, and its message being
    // delivered to its readers, up to a share of what is queued for them. What arrives meanwhile
    // (dropping a reader flushes it, which reads) waits for a later turn. Users whose first
    // message came since the last turn go first: a user that sends now and then never waits
    // behind the share of a user with a backlog.
    QList<QString> users = std::exchange(m_waitingUsers, {});
    std::stable_partition(users.begin(), users.end(), [this](const QString &userId) { return !m_carriedOver.contains(userId); });
    if (m_sharesServed && !users.isEmpty()) {
        QStringList noted;
        for (const QString &userId : std::as_const(users))
            noted.append((m_carriedOver.contains(userId) ? QStringLiteral("+") : QString()) + userId);
        m_sharesServed->append(noted);
    }
    m_carriedOver.clear();
    qsizetype served = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString &userId : users) {
        qsizetype available = m_backlogs.value(userId).messages.size();
        qint64 share = turnShareBytes;
        QElapsedTimer userTimer;
        userTimer.start();
        // At least one step, however long the user's share ran already.
        for (bool begun = false; share > 0 && (!begun || userTimer.elapsed() < turnShareMs); begun = true) {
            if (m_fanouts.contains(userId)) {
                share -= continueFanout(userId, share, userTimer);
                continue;
            }
            const auto backlog = m_backlogs.find(userId);
            if (available == 0 || backlog == m_backlogs.end() || backlog->messages.isEmpty())
                break;
            --available;
            const Incoming next = backlog->messages.takeFirst();
            backlog->bytes -= bytesOf(next);
            share -= serve(userId, next);
            ++served;
        }
    }
    // Those with more waiting are served again next turn, in the same order, after any user whose
    // first message came since.
    for (const QString &userId : users) {
        if (m_fanouts.contains(userId) || !m_backlogs.value(userId).messages.isEmpty()) {
            m_carriedOver.insert(userId);
            if (!m_waitingUsers.contains(userId))
                m_waitingUsers.append(userId);
        }
    }
    // Senders held back for what waited to be served are read again as room is made; those whose
    // turn has not come yet are looked at again next turn.
    // Reading may deliver, and so change the backlogs: each is looked up again.
    bool holding = false;
    const QList<QString> backlogUsers = m_backlogs.keys();
    for (const QString &userId : backlogUsers) {
        if (const auto backlog = m_backlogs.find(userId); backlog != m_backlogs.end() && backlog->rationed)
            holding = releaseIncoming(*backlog) || holding;
        if (const auto backlog = m_backlogs.find(userId); backlog != m_backlogs.end() && backlog->messages.isEmpty() && !backlog->rationed)
            m_backlogs.erase(backlog);
    }
    if (!m_waitingUsers.isEmpty() || holding)
        scheduleTurn();
    if (!users.isEmpty())
        logTurn(served, timer.elapsed());
}

void OrvoRealtimeRoute::logTurn(qsizetype served, qint64 elapsedMs)
{
    if (!lcRealtime().isDebugEnabled())
        return;
    QFile statm(QStringLiteral("/proc/self/statm"));
    statm.open(QIODevice::ReadOnly);
    qsizetype waiting = 0;
    qint64 waitingBytes = 0;
    for (const Backlog &backlog : std::as_const(m_backlogs)) {
        waiting += backlog.messages.size();
        waitingBytes += backlog.bytes;
    }
    qCDebug(lcRealtime).nospace() << "turn: " << served << " served in " << elapsedMs << " ms, " << waiting
                                  << " waiting of " << m_waitingUsers.size() << " users (" << waitingBytes << " bytes), all here " << m_budget.total()
                                  << ", sockets " << m_sockets.size() << ", resident pages " << statm.readAll().split(' ').value(1)
                                  << ", heap in use " << mallinfo2().uordblks;
}

void OrvoRealtimeRoute::receive(Incoming message)
{
    // Whatever its socket delivered before it moved goes first; inside a turn only sockets the
    // route holds deliver.
    QWebSocket *const from = message.from.get();
    if (!m_inRouteTurn)
        takeArrivals(from);
    const auto found = m_sockets.find(from);
    // A socket dropped already sends nothing more.
    if (!from || found == m_sockets.end())
        return;
    const QString userId = found->userId;
    // Its large frame, if it read one, is delivered: the room it read it in may go to another.
    if (found->readingAhead) {
        QMetaObject::invokeMethod(this, [this, socket = message.from] {
            if (socket)
                reviewReadAhead(socket);
        }, Qt::QueuedConnection);
    }
    enqueue(userId, std::move(message));
    // Past the bound, the user's senders wait in the network until what they sent is served; the
    // other users' go on. Once there, a sender that delivers waits for its next turn to be read.
    Backlog &backlog = m_backlogs[userId];
    if (!backlog.rationed && backlog.bytes > maximumIncomingBytes) {
        backlog.rationed = true;
        QList<QWebSocket *> senders;
        for (auto it = m_sockets.cbegin(); it != m_sockets.cend(); ++it) {
            if (it->userId == userId)
                senders.append(it.key());
        }
        for (QWebSocket *sender : senders)
            holdIncoming(backlog, sender);
    } else if (backlog.rationed) {
        holdIncoming(backlog, from);
    }
}

void OrvoRealtimeRoute::enqueue(const QString &userId, Incoming message)
{
    Backlog &backlog = m_backlogs[userId];
    if (backlog.messages.isEmpty() && !m_waitingUsers.contains(userId))
        m_waitingUsers.append(userId);
    backlog.bytes += bytesOf(message);
    backlog.messages.append(std::move(message));
    scheduleTurn();
}

void OrvoRealtimeRoute::scheduleTurn()
{
    // Served from the event loop, never inside the socket's own delivery: a flush of the sender
    // there would read into the frame its socket is still parsing.
    if (std::exchange(m_serveScheduled, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        m_serveScheduled = false;
        if (!m_servingHeld)
            routeTurn([] {});
    }, Qt::QueuedConnection);
}

qint64 OrvoRealtimeRoute::serve(const QString &userId, const Incoming &message)
{
    if (!message.from)
        return 0;
    const auto found = m_sockets.constFind(message.from);
    // A socket closed already sends nothing more; one dropped is gone.
    if (found == m_sockets.cend() || found->closing)
        return 0;
    if (const std::optional<QString> reason = endedReason(*found)) {
        closeReader(message.from, *reason);
        return 0;
    }
    const quint64 number = m_budget.served(found->reader);
    if (!message.binary) {
        startFanout(userId, message.from, message.text, number);
        return 0;
    }
    const qint64 bytes = RealtimeConnection::frameBytes(*message.from, message.bytes.size());
    if (mayQueue(message.from, bytes, number)) {
        queued(message.from, bytes);
        message.from->sendBinaryMessage(message.bytes);
        encryptNow(message.from);
    }
    pauseIfBehind(message.from);
    return bytes;
}

void OrvoRealtimeRoute::applyReading(QWebSocket *socket)
{
    const auto found = m_sockets.constFind(socket);
    // A read buffer smaller than a frame keeps the rest of the frame in the network.
    const bool held = found != m_sockets.cend() && !found->closing && (found->paused || found->heldIncoming);
    // One whose buffer cannot be looked at reads as much as any.
    const bool readsAhead = found == m_sockets.cend() || found->readingAhead || !found->connection;
    socket->setReadBufferSize(held ? 1 : readsAhead ? incomingBufferBytes : readAheadBytes);
}

void OrvoRealtimeRoute::reviewReadAhead(QWebSocket *socket)
{
    const auto found = m_sockets.find(socket);
    if (found == m_sockets.end() || !found->connection)
        return;
    // A frame waits in the buffer until it is whole: a full buffer holds one larger than it.
    const bool wants = !found->closing && found->connection->bytesAvailable() >= readAheadBytes;
    const QString userId = found->userId;
    ReadAhead &readAhead = m_readAheads[userId];
    if (wants && !found->readingAhead) {
        if (readAhead.reading < readAheadSocketsPerUser) {
            found->readingAhead = true;
            ++readAhead.reading;
            applyReading(socket);
        } else if (!readAhead.waiting.contains(socket)) {
            readAhead.waiting.append(socket);
            // The room of those that hold none of a large frame now goes to it.
            QList<QPointer<QWebSocket>> idle;
            for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
                if (it->userId == userId && it->readingAhead && (!it->connection || it->connection->bytesAvailable() < readAheadBytes)) {
                    it->readingAhead = false;
                    --readAhead.reading;
                    idle.append(it.key());
                }
            }
            for (const QPointer<QWebSocket> &holder : idle) {
                if (holder)
                    applyReading(holder);
            }
            grantReadAhead(userId);
        }
    } else if (!wants && found->readingAhead) {
        // Kept while no other socket of its user waits for it: a sender of large messages reads
        // them one after another without its buffer shrinking and growing for each.
        if (readAhead.waiting.isEmpty())
            return;
        found->readingAhead = false;
        --readAhead.reading;
        applyReading(socket);
        grantReadAhead(userId);
    } else if (readAhead.reading == 0 && readAhead.waiting.isEmpty()) {
        m_readAheads.remove(userId);
    }
}

void OrvoRealtimeRoute::grantReadAhead(const QString &userId)
{
    const auto readAhead = m_readAheads.find(userId);
    if (readAhead == m_readAheads.end())
        return;
    // Chosen first, read again after: reading may deliver, and change what is held here.
    QList<QPointer<QWebSocket>> granted;
    while (readAhead->reading < readAheadSocketsPerUser && !readAhead->waiting.isEmpty()) {
        const QPointer<QWebSocket> socket = readAhead->waiting.takeFirst();
        const auto found = m_sockets.find(socket.get());
        if (!socket || found == m_sockets.end() || found->closing || found->readingAhead || !found->connection
            || found->connection->bytesAvailable() < readAheadBytes)
            continue;
        found->readingAhead = true;
        ++readAhead->reading;
        granted.append(socket);
    }
    if (readAhead->reading == 0 && readAhead->waiting.isEmpty())
        m_readAheads.erase(readAhead);
    for (const QPointer<QWebSocket> &socket : granted) {
        if (socket)
            applyReading(socket);
    }
}

void OrvoRealtimeRoute::pauseIfBehind(QWebSocket *sender)
{
    // A sender that writes faster than it takes its own echoes would otherwise fall behind until
    // the limits close it: it waits in the network instead, as any flow-controlled peer does.
    const auto found = m_sockets.find(sender);
    if (found == m_sockets.end() || found->closing || found->paused || m_budget.behind(found->reader) < pauseSenderBytes)
        return;
    found->paused = true;
    applyReading(sender);
    if (!m_resumeTimer) {
        m_resumeTimer = new QTimer(this);
        m_resumeTimer->setInterval(resumeCheckMs);
        QObject::connect(m_resumeTimer, &QTimer::timeout, this, [this] { resumeSenders(); });
    }
    m_resumeTimer->start();
}

void OrvoRealtimeRoute::resumeSenders()
{
    // Chosen first, read again after: nothing a socket does then can touch the map being walked.
    QList<QPointer<QWebSocket>> resumed;
    bool anyPaused = false;
    for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
        if (!it->paused)
            continue;
        // One whose peer left reads its end and goes as every other socket does.
        if (it->closing || m_budget.behind(it->reader) <= resumeSenderBytes || !it->connection || RealtimeConnection::peerLeft(*it->connection)) {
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
            applyReading(socket);
    }
}

void OrvoRealtimeRoute::holdIncoming(Backlog &backlog, QWebSocket *socket)
{
    const auto found = m_sockets.find(socket);
    if (found == m_sockets.end() || found->closing || found->heldIncoming)
        return;
    found->heldIncoming = true;
    backlog.held.append(socket);
    applyReading(socket);
}

bool OrvoRealtimeRoute::releaseIncoming(Backlog &backlog)
{
    // Each sender read again may deliver one of the largest messages before it is held again.
    qint64 room = maximumIncomingBytes - backlog.bytes;
    QList<QPointer<QWebSocket>> released;
    while (!backlog.held.isEmpty() && room >= maximumMessageBytes && released.size() < sendersReadPerTurn) {
        const QPointer<QWebSocket> socket = backlog.held.takeFirst();
        const auto found = m_sockets.find(socket.get());
        if (!socket || found == m_sockets.end() || !found->heldIncoming)
            continue;
        found->heldIncoming = false;
        released.append(socket);
        room -= maximumMessageBytes;
    }
    if (backlog.held.isEmpty() && backlog.messages.isEmpty())
        backlog.rationed = false;
    const bool stillHeld = !backlog.held.isEmpty();
    // Chosen first, read again after: reading may deliver, and change the backlog.
    for (const QPointer<QWebSocket> &socket : released) {
        if (socket)
            applyReading(socket);
    }
    return stillHeld;
}

void OrvoRealtimeRoute::endSession(const QString &sessionId, const QString &reason)
{
    // No socket of the session is admitted after this: the main thread ended it first.
    QMetaObject::invokeMethod(this, [this, sessionId, reason, lastAdmitted = lastAdmitted()] {
        m_endings.endSession(sessionId, reason, lastAdmitted);
        closeWhere([&](const Socket &open) { return open.sessionId == sessionId; }, reason);
        settleAdmissions({});
    }, Qt::QueuedConnection);
}

void OrvoRealtimeRoute::endUser(const QString &userId, const QString &reason)
{
    QMetaObject::invokeMethod(this, [this, userId, reason, lastAdmitted = lastAdmitted()] {
        m_endings.endUser(userId, reason, lastAdmitted);
        closeWhere([&](const Socket &open) { return open.userId == userId; }, reason);
        settleAdmissions({});
    }, Qt::QueuedConnection);
}

void OrvoRealtimeRoute::moveClock(qint64 clockOffset)
{
    QMetaObject::invokeMethod(this, [this, clockOffset] {
        m_endings.moveClock(clockOffset);
        closeExpired();
    }, Qt::QueuedConnection);
}

void OrvoRealtimeRoute::closeExpired()
{
    closeWhere([this](const Socket &open) { return open.expiresAt <= m_endings.now(); }, QStringLiteral("token expired"));
    scheduleExpiry();
}

void OrvoRealtimeRoute::scheduleExpiry()
{
    // A socket whose token expires closes then, whether or not a message passes.
    std::optional<qint64> first;
    for (const Socket &open : std::as_const(m_sockets)) {
        if (!open.closing && (!first || open.expiresAt < *first))
            first = open.expiresAt;
    }
    if (!first) {
        if (m_expiryTimer)
            m_expiryTimer->stop();
        return;
    }
    if (!m_expiryTimer) {
        m_expiryTimer = new QTimer(this);
        m_expiryTimer->setSingleShot(true);
        m_expiryTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_expiryTimer, &QTimer::timeout, this, [this] { closeExpired(); });
    }
    m_expiryTimer->start(int(std::clamp<qint64>(m_endings.msecsUntil(*first), 0, std::numeric_limits<int>::max())));
}

void OrvoRealtimeRoute::closeWhere(const std::function<bool(const Socket &)> &ends, const QString &reason)
{
    // Those still arriving are taken in first, and those ending meet their end there.
    takeArrivals();
    // Closing may drop any socket from the map: the ones to close are chosen first.
    QList<QPointer<QWebSocket>> chosen;
    for (auto it = m_sockets.cbegin(); it != m_sockets.cend(); ++it) {
        if (!it->closing && ends(*it))
            chosen.append(it.key());
    }
    routeTurn([&] {
        for (const QPointer<QWebSocket> &socket : chosen) {
            if (socket)
                closeReader(socket, reason);
        }
    });
}

void OrvoRealtimeRoute::closeReader(QWebSocket *socket, const QString &reason, const char *limit)
{
    const auto found = m_sockets.find(socket);
    if (found == m_sockets.end() || found->closing)
        return;
    qCDebug(lcRealtime).nospace() << "close #" << found->reader << " (" << limit << ", " << reason << "): behind "
                                  << m_budget.behind(found->reader) << ", here " << queuedBytes(socket) << ", last sent "
                                  << m_budget.lastSent(found->reader) << " of " << m_budget.messagesServed() << ", stopped at "
                                  << m_budget.standing(found->reader).since << ", all here " << m_budget.total();
    found->closing = true;
    m_budget.close(found->reader);
    uncount(found->userId, found->counted);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    QTimer::singleShot(closedReaderGraceMs, this, [this, socket = QPointer<QWebSocket>(socket)] {
        if (socket)
            routeTurn([&] { dropClosedReader(socket); });
    });
}

void OrvoRealtimeRoute::closeSlowReader(QWebSocket *socket, const char *limit)
{
    const auto found = m_sockets.find(socket);
    if (found == m_sockets.end() || found->closing)
        return;
    // Closing flushes the whole queue to put the close frame behind it: for a reader whose
    // buffers cannot take it all, that only encrypts, and holds twice, what is about to be
    // dropped. Such a reader never gets its close frame: its connection ends now.
    if (const QPointer<QSslSocket> connection = found->connection; connection && queuedBytes(socket) > RealtimeConnection::roomToSend(*connection)) {
        qCDebug(lcRealtime).nospace() << "end #" << found->reader << " (" << limit << "): behind "
                                      << m_budget.behind(found->reader) << ", here " << queuedBytes(socket) << ", last sent "
                                      << m_budget.lastSent(found->reader) << " of " << m_budget.messagesServed();
        dropClosedReader(socket);
        return;
    }
    closeReader(socket, QStringLiteral("reader too slow"), limit);
}

void OrvoRealtimeRoute::dropClosedReader(QWebSocket *socket)
{
    if (!m_sockets.contains(socket))
        return;
    const QPointer<QSslSocket> connection = m_sockets.value(socket).connection;
    const qint64 here = queuedBytes(socket);
    qCDebug(lcRealtime).nospace() << "drop #" << m_sockets.value(socket).reader << ": here " << here << ", all here "
                                  << m_budget.total();
    // Gone from the map (and its queue no longer counted) before anything reads the socket.
    forget(socket);
    // Its close frame may still wait for the event loop to encrypt and write it; a reader whose
    // buffers have room for all that waits gets it before the connection ends, and learns why.
    // For one without room, encrypting its queue would only cost time and memory.
    if (connection && here <= RealtimeConnection::roomToSend(*connection))
        connection->flush();
    // Deleted once the main thread let its connection go (see OrvoPlatform::handOver()).
    socket->abort();
}

void OrvoRealtimeRoute::encryptNow(QWebSocket *socket)
{
    // Left to the event loop, the encryption of what a share queued would run after the turn,
    // counted in no user's share, and every other user would wait for it.
    if (const QPointer<QSslSocket> connection = m_sockets.value(socket).connection)
        connection->flush();
}

void OrvoRealtimeRoute::queued(QWebSocket *socket, qint64 bytes)
{
    if (const auto found = m_sockets.constFind(socket); found != m_sockets.cend())
        m_budget.queued(found->reader, bytes);
}

bool OrvoRealtimeRoute::mayQueue(QWebSocket *socket, qint64 bytes, quint64 message)
{
    if (!m_sockets.contains(socket) || m_sockets.value(socket).closing)
        return false;
    const RealtimeBudget::Reader reader = m_sockets.value(socket).reader;
    // A second message for it in one turn: what waits is encrypted first, so that the buffer its
    // TLS layer keeps grows to what one message needs, not to all that a busy turn brings it.
    if (m_budget.restartTurn(reader)) {
        if (const QPointer<QSslSocket> connection = m_sockets.value(socket).connection)
            connection->flush();
        // Flushing reads too: it may have ended.
        if (!m_sockets.contains(socket))
            return false;
    }
    for (;;) {
        if (!m_sockets.contains(socket) || m_sockets.value(socket).closing)
            return false;
        const RealtimeBudget::Step step = m_budget.nextStep(reader, bytes, message);
        switch (step.kind) {
        case RealtimeBudget::Step::Kind::queue:
            return true;
        case RealtimeBudget::Step::Kind::tooFarBehind:
            closeSlowReader(socket, "per-socket limit");
            return false;
        case RealtimeBudget::Step::Kind::closeThis:
            closeSlowReader(socket, "budget, this reader");
            return false;
        case RealtimeBudget::Step::Kind::dropClosed:
            if (QWebSocket *closed = m_readers.value(step.reader))
                dropClosedReader(closed);
            else
                m_budget.remove(step.reader);
            break;
        case RealtimeBudget::Step::Kind::closeBehind:
            if (QWebSocket *slowest = m_readers.value(step.reader))
                closeSlowReader(slowest, "budget, furthest behind");
            else
                m_budget.remove(step.reader);
            break;
        }
    }
}

void OrvoRealtimeRoute::startFanout(const QString &userId, QWebSocket *sender, const QString &text, quint64 message)
{
    const Socket from = m_sockets.value(sender);
    // Readers least behind are served first, so that the budget closes the slow ones; among equal
    // ones the sender first (it is there: it just wrote), then in the order the sockets opened.
    // Those that write are served before the rest as they are reached (see continueFanout()).
    struct Receiver {
        std::tuple<qint64, qint64, qint64> behind;
        bool other;
        RealtimeBudget::Reader opened;
        QPointer<QWebSocket> socket;
    };
    QList<QPointer<QWebSocket>> chosen;
    for (auto it = m_sockets.cbegin(); it != m_sockets.cend(); ++it) {
        if (it->userId == from.userId && it->channel == from.channel && !it->closing)
            chosen.append(it.key());
    }
    // Each measured as it stood before this message.
    QList<Receiver> receivers;
    for (const QPointer<QWebSocket> &socket : chosen) {
        if (socket && m_sockets.contains(socket)) {
            const RealtimeBudget::Reader reader = m_sockets.value(socket).reader;
            receivers.append({m_budget.rank(reader), socket != sender, reader, socket});
        }
    }
    std::sort(receivers.begin(), receivers.end(), [](const Receiver &a, const Receiver &b) {
        return std::tuple(a.behind, a.other, a.opened) < std::tuple(b.behind, b.other, b.opened);
    });
    Fanout fanout{sender, text, RealtimeConnection::frameBytes(*sender, QStringView(text).toUtf8().size()), message, {}};
    for (const Receiver &receiver : receivers)
        fanout.receivers.append(receiver.socket);
    m_fanouts.insert(userId, fanout);
}

qint64 OrvoRealtimeRoute::continueFanout(const QString &userId, qint64 share, const QElapsedTimer &shareTimer)
{
    // Closing a reader, or flushing one, may drop another from the map, or deliver: the pointers
    // and the map tell which are gone, and the fan-out is looked up again after each.
    qint64 spent = 0;
    bool served = false;
    for (;;) {
        const auto fanout = m_fanouts.find(userId);
        if (fanout == m_fanouts.end())
            return spent;
        if (fanout->receivers.isEmpty()) {
            const QPointer<QWebSocket> sender = fanout->sender;
            m_fanouts.erase(fanout);
            if (sender)
                pauseIfBehind(sender);
            // Counted even when nothing was queued, so that a turn always ends.
            return std::max<qint64>(spent, 1);
        }
        if (spent >= share || (served && shareTimer.elapsed() >= turnShareMs))
            return spent;
        served = true;
        const QPointer<QWebSocket> socket = fanout->receivers.takeAt(nextReceiver(userId, fanout->receivers));
        const QString text = fanout->text;
        const qint64 bytes = fanout->bytes;
        const quint64 message = fanout->message;
        if (!socket || !m_sockets.contains(socket))
            continue;
        // A reader whose session ended is closed instead.
        if (const std::optional<QString> reason = endedReason(m_sockets.value(socket))) {
            closeReader(socket, *reason);
            continue;
        }
        // A reader closed for the budget instead takes no share: the turn goes on.
        if (mayQueue(socket, bytes, message)) {
            spent += bytes;
            queued(socket, bytes);
            socket->sendTextMessage(text);
            encryptNow(socket);
        }
    }
}

qsizetype OrvoRealtimeRoute::nextReceiver(const QString &userId, const QList<QPointer<QWebSocket>> &receivers) const
{
    // A socket that writes is there to read: one whose messages wait to be served or to be read
    // goes before those that never wrote. Which ones write is told as the fan-out goes: a user's
    // first message is served before its other writers have sent theirs, and those served last
    // are the ones closed for room.
    QSet<const QWebSocket *> delivered;
    const QList<Incoming> waiting = m_backlogs.value(userId).messages;
    for (const Incoming &message : waiting)
        delivered.insert(message.from.get());
    for (qsizetype i = 0; i < receivers.size(); ++i) {
        QWebSocket *const socket = receivers[i].get();
        const auto found = m_sockets.constFind(socket);
        if (!socket || found == m_sockets.cend())
            continue;
        if (delivered.contains(socket) || m_budget.lastSent(found->reader) > 0
            || (found->connection && RealtimeConnection::unreadBytes(*found->connection) > 0))
            return i;
    }
    return 0;
}

void OrvoRealtimeRoute::dropAll()
{
    QMetaObject::invokeMethod(this, [this] {
        takeArrivals();
        const QList<QPointer<QWebSocket>> sockets(m_sockets.keyBegin(), m_sockets.keyEnd());
        routeTurn([&] {
            for (const QPointer<QWebSocket> &socket : sockets) {
                if (socket && m_sockets.contains(socket))
                    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
            }
        });
    }, Qt::BlockingQueuedConnection);
}

OrvoRealtimeRoute::Counts OrvoRealtimeRoute::counts()
{
    Counts counts;
    QMetaObject::invokeMethod(this, [this, &counts] {
        takeArrivals();
        counts.open = int(m_sockets.size());
        counts.paused = int(std::count_if(m_sockets.cbegin(), m_sockets.cend(),
                                          [](const Socket &socket) { return socket.paused || socket.heldIncoming; }));
        counts.held = int(std::count_if(m_sockets.cbegin(), m_sockets.cend(), [](const Socket &socket) { return socket.heldIncoming; }));
        for (const ReadAhead &readAhead : std::as_const(m_readAheads)) {
            counts.waitingToReadAhead += int(std::count_if(readAhead.waiting.cbegin(), readAhead.waiting.cend(), [this](const QPointer<QWebSocket> &socket) {
                const auto found = m_sockets.constFind(socket.get());
                return socket && found != m_sockets.cend() && !found->closing && !found->readingAhead && found->connection
                    && found->connection->bytesAvailable() >= readAheadBytes;
            }));
        }
    }, Qt::BlockingQueuedConnection);
    return counts;
}

void OrvoRealtimeRoute::hold(const std::function<void()> &held)
{
    {
        const QMutexLocker locker(&m_holdMutex);
        m_holdReleased = false;
    }
    QMetaObject::invokeMethod(this, [this, held] {
        held();
        std::unique_lock<QMutex> locker(m_holdMutex);
        m_holdChanged.wait(locker, [this] { return m_holdReleased; });
    }, Qt::QueuedConnection);
}

void OrvoRealtimeRoute::release()
{
    const QMutexLocker locker(&m_holdMutex);
    m_holdReleased = true;
    m_holdChanged.notify_all();
}

void OrvoRealtimeRoute::holdServing()
{
    QMetaObject::invokeMethod(this, [this] { m_servingHeld = true; }, Qt::BlockingQueuedConnection);
}

void OrvoRealtimeRoute::releaseServing()
{
    QMetaObject::invokeMethod(this, [this] {
        m_servingHeld = false;
        scheduleTurn();
    }, Qt::BlockingQueuedConnection);
}

void OrvoRealtimeRoute::settle()
{
    QMetaObject::invokeMethod(this, [] {}, Qt::BlockingQueuedConnection);
}

QList<QStringList> OrvoRealtimeRoute::sharesServed()
{
    QList<QStringList> served;
    QMetaObject::invokeMethod(this, [this, &served] { served = std::exchange(m_sharesServed, QList<QStringList>()).value_or(QList<QStringList>()); },
                              Qt::BlockingQueuedConnection);
    return served;
}

} // namespace tunora::devserver
