#pragma once

#include "RealtimeBudget.h"
#include "RealtimeEndings.h"
#include "RealtimeSocketCounts.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <condition_variable>
#include <functional>
#include <optional>

namespace tunora::devserver {

// The platform's realtime route: its sockets, their fan-out on each user's channels, the limits and
// the budget of what waits for readers. It lives on a thread of its own, so that its fan-out and its
// sockets' encryption never hold up the rest of the server, and everything it holds belongs to that
// thread. The main thread upgrades sockets and hands them over (arrive()), and tells it what ended
// (a session, an account, the clock moved); both reach it as calls queued on its thread, in either
// order, so it decides there, against its own record of what ended, for the sockets it holds and
// for those still arriving. Only the per-user count of open sockets is shared, under a lock: the
// main thread's gate reads it before each upgrade.
class OrvoRealtimeRoute final : public QObject, private RealtimeBudget::Readings {
public:
    // Sockets one user may hold open at once, whatever the sessions they were opened with: a user
    // signs in as often as they like.
    static constexpr int maximumSocketsPerUser = 64;
    // The platform's message limit, the one its client refuses to send past: a frame the client
    // lets through is never one the server drops the connection for.
    static constexpr qint64 maximumMessageBytes = 1024 * 1024;
    // What the server reads of a socket ahead of serving it: one message of the largest kind and a little.
    static constexpr qint64 incomingBufferBytes = maximumMessageBytes + 64 * 1024;
    // What a socket reads ahead otherwise: any but the largest messages fit. A frame that fills it
    // is read further only while fewer than `readAheadSocketsPerUser` of its user's sockets read
    // theirs, so that what one user's unfinished frames hold is bounded for that user; the rest
    // wait in the network until one of those is delivered. One user's 64 sockets each leaving a
    // frame of the largest size one byte short grew the server by 110 MB when all read it, 65 MB
    // at 32; at 8 (29 MB), a user's 32 writers of the largest messages waited out 10 s sends.
    static constexpr qint64 readAheadBytes = 64 * 1024;
    static constexpr int readAheadSocketsPerUser = 32;

    // What the main thread learned of a socket as it upgraded it.
    struct Admission {
        QString userId;
        QString sessionId;
        QString channel;
        qint64 expiresAt = 0;
        // The TLS connection under the web socket, where its encrypted queue waits.
        QPointer<QSslSocket> connection;
        // Its number, from admit().
        quint64 number = 0;
    };
    // A message a socket delivered, served in its turn.
    struct Incoming {
        QPointer<QWebSocket> from;
        bool binary = false;
        QString text;
        QByteArray bytes;
    };
    struct Counts {
        int open = 0;
        // Senders not read from: behind on their own echoes, or their user's messages waiting
        // past their bound (`held`).
        int paused = 0;
        int held = 0;
        // Sockets with a frame larger than `readAheadBytes` waiting for one of their user's
        // others to deliver theirs.
        int waitingToReadAhead = 0;
    };

    // `clockOffset`: the server's clock, in seconds past the system's.
    explicit OrvoRealtimeRoute(qint64 clockOffset);
    ~OrvoRealtimeRoute() override;

    // Any thread: the open sockets of each user. The main thread takes a place at each upgrade
    // and gives it back for a socket that never reached the route.
    RealtimeSocketCounts &socketCounts() { return m_counts; }

    // The main thread numbers each socket it admits, before the upgrade's endings can pass it, and
    // says when one never reaches the route.
    quint64 admit();
    void admissionGone(quint64 number);
    // The main thread hands over an upgraded socket: arrive() lists it, with what it delivered so
    // far, before the socket moves to the route's thread; moved() once it has.
    void arrive(QWebSocket *socket, const Admission &admission, const QList<Incoming> &early);
    void moved(QWebSocket *socket);
    QThread *routeThread() { return &m_thread; }
    // Any thread; each queued on the route's thread, and kept there for the sockets still arriving.
    void endSession(const QString &sessionId, const QString &reason);
    void endUser(const QString &userId, const QString &reason);
    // The server's clock now stands `clockOffset` seconds past the system's: sockets whose token
    // expired by then close.
    void moveClock(qint64 clockOffset);
    // Blocking: closes every socket with 1001, as a restarting server does.
    void dropAll();
    // Blocking: the sockets open, and the senders not read from.
    Counts counts();
    // Tests: keeps the route's thread busy until released; `held` runs there as the hold begins.
    void hold(const std::function<void()> &held);
    void release();
    // Tests, blocking: the route goes on reading its sockets, but serves none of what they deliver
    // until released, so that a user's messages pile up whatever the machine's speed.
    void holdServing();
    void releaseServing();
    // Blocking: returns once the route has run every call queued before.
    void settle();
    // Tests, blocking: from the first call on, the route notes the users each turn served, in
    // the order their shares came, with "+" before those whose share of the turn before left
    // something waiting; each call hands over the turns noted since the one before.
    QList<QStringList> sharesServed();
    // Blocking: ends every socket; none calls into the route after. The thread ends after it.
    void shutDown();

private:
    struct Socket {
        RealtimeBudget::Reader reader = 0;
        QString userId;
        QString sessionId;
        QString channel;
        qint64 expiresAt = 0;
        QPointer<QSslSocket> connection;
        // Closed (for its queue, or its session ended): sent nothing more, its messages ignored,
        // aborted after a grace or when the budget needs its queue.
        bool closing = false;
        // Still counted among its user's open sockets.
        bool counted = true;
        // Not read from while its own echoes wait: a sender that writes faster than it reads
        // waits in the network instead of falling behind until it is closed.
        bool paused = false;
        // Not read from while its user's messages waiting to be served are past their bound, until
        // its turn to be read comes.
        bool heldIncoming = false;
        // One of its user's few sockets read with room for a frame of the largest kind.
        bool readingAhead = false;
    };
    // A user's text being delivered to its readers, across turns.
    struct Fanout {
        QPointer<QWebSocket> sender;
        QString text;
        qint64 bytes = 0;
        // Its number, as the budget counts messages served.
        quint64 message = 0;
        QList<QPointer<QWebSocket>> receivers;
    };
    // What one user's sockets delivered and waits to be served, oldest first.
    struct Backlog {
        QList<Incoming> messages;
        qint64 bytes = 0;
        // Once past its bound, until it is served: its senders are held back, and read again a
        // few at a time, those held longest first, as what they sent is served.
        bool rationed = false;
        QList<QPointer<QWebSocket>> held;
    };
    // A user's sockets reading large frames ahead of the route, and those waiting to, oldest first.
    struct ReadAhead {
        int reading = 0;
        QList<QPointer<QWebSocket>> waiting;
    };
    struct Arrival {
        QPointer<QWebSocket> socket;
        Admission admission;
        QList<Incoming> early;
        bool moved = false;
    };

    // RealtimeBudget::Readings
    qint64 waiting(RealtimeBudget::Reader reader) const override;
    qint64 inNetwork(RealtimeBudget::Reader reader) const override;

    // Why `socket` may no longer carry messages, if it may not.
    std::optional<QString> endedReason(const Socket &socket) const;
    // Any thread: the last number admit() gave.
    quint64 lastAdmitted();
    // Sockets admitted and arrived (or gone): the endings only they could meet go.
    void settleAdmissions(const QList<quint64> &numbers);
    // Outside a turn: takes in the sockets handed over so far (and `delivering`, which delivers
    // here), their early messages first in line.
    void takeArrivals(const QWebSocket *delivering = nullptr);
    void receive(Incoming message);
    // Queues a message of `userId`'s and makes sure a turn will serve it.
    void enqueue(const QString &userId, Incoming message);
    // Runs `work` as one turn of the route, then serves each user's share of what its sockets
    // delivered: its oldest messages, up to one of the largest. Whatever they deliver meanwhile (a
    // flush or a close reads them, and so re-enters the route) waits and is served after it, in
    // the order it came, so that nothing the route holds changes under it. What is left waits for
    // the next turn, after the event loop has run, behind the users whose first message came
    // since: no user waits for another's backlog.
    void routeTurn(const std::function<void()> &work);
    // Makes sure a turn will serve what waits.
    void scheduleTurn();
    // Serves a message of `userId`'s: a binary one is echoed, a text one begins its fan-out. What
    // it queued, in bytes.
    qint64 serve(const QString &userId, const Incoming &message);
    // A text goes to every socket of the sender's user on its channel, those least behind first,
    // holding all queues within the budget as each one grows: the readers are chosen here, and
    // served a share at a time, so that one user's fan-out never holds up another user's turn.
    void startFanout(const QString &userId, QWebSocket *sender, const QString &text, quint64 message);
    // Delivers the user's fan-out to its next readers, until `share` bytes were queued, the user's
    // share of the turn (`shareTimer`) ran its time or all have it: the bytes queued. One reader
    // at least.
    qint64 continueFanout(const QString &userId, qint64 share, const QElapsedTimer &shareTimer);
    // Where in `receivers`, the rest of a fan-out of `userId`'s, the next one to serve is.
    qsizetype nextReceiver(const QString &userId, const QList<QPointer<QWebSocket>> &receivers) const;
    // Whether `bytes` more of `message` may wait on `socket`: closed readers are dropped, and the
    // readers furthest behind closed, to make room. When not, the socket is closed first.
    bool mayQueue(QWebSocket *socket, qint64 bytes, quint64 message);
    void queued(QWebSocket *socket, qint64 bytes);
    // Encrypts what was just queued for `socket` and hands it to the network, within the share of
    // the user whose message it is. Reads too (see mayQueue()).
    void encryptNow(QWebSocket *socket);
    // Closes the sockets whose token expired on the server's clock, and waits for the next expiry.
    void closeExpired();
    void scheduleExpiry();
    // Closes (1008, with `reason`) every open socket `ends` picks.
    void closeWhere(const std::function<bool(const Socket &)> &ends, const QString &reason);
    // Closes `socket` (1008, with `reason`); its connection ends after a grace.
    void closeReader(QWebSocket *socket, const QString &reason, const char *limit = "session");
    // Closes `socket` for falling behind (1008, "reader too slow"), or ends its connection at
    // once when its close frame could not reach it.
    void closeSlowReader(QWebSocket *socket, const char *limit);
    // Ends the connection of a closed reader, with what the network takes of it.
    void dropClosedReader(QWebSocket *socket);
    // What waits for `socket` in this process: its frames and their encryption.
    qint64 queuedBytes(QWebSocket *socket) const;
    // Takes `socket` out of its user's count of open sockets, once.
    void uncount(const QString &userId, bool &counted);
    void forget(QWebSocket *socket);
    // Reads `socket` only while nothing holds it back.
    void applyReading(QWebSocket *socket);
    // A socket whose buffered frame fills its small read buffer reads it further when its user's
    // allowance has room, or waits for it; one that no longer needs the room gives it back.
    void reviewReadAhead(QWebSocket *socket);
    // Gives the room `userId`'s sockets gave back to those waiting for it, oldest first.
    void grantReadAhead(const QString &userId);
    void pauseIfBehind(QWebSocket *sender);
    void resumeSenders();
    // Holds back `socket`, a sender of `backlog`'s user, until its turn to be read comes again.
    void holdIncoming(Backlog &backlog, QWebSocket *socket);
    // Reads again as many of the user's held senders as its backlog has room for; whether some
    // still wait.
    bool releaseIncoming(Backlog &backlog);
    void logTurn(qsizetype served, qint64 elapsedMs);

    QThread m_thread;
    RealtimeEndings m_endings;

    QHash<QWebSocket *, Socket> m_sockets;
    QHash<RealtimeBudget::Reader, QWebSocket *> m_readers;
    RealtimeBudget::Reader m_opened = 0;
    RealtimeBudget m_budget;
    // What each user's sockets delivered and waits to be served; the users with something
    // waiting, in the order their shares are served.
    QHash<QString, Backlog> m_backlogs;
    QList<QString> m_waitingUsers;
    // Those of them whose share of the last turn left something waiting.
    QSet<QString> m_carriedOver;
    QHash<QString, Fanout> m_fanouts;
    QHash<QString, ReadAhead> m_readAheads;
    bool m_inRouteTurn = false;
    bool m_serveScheduled = false;
    bool m_servingHeld = false;
    QTimer *m_resumeTimer = nullptr;
    QTimer *m_expiryTimer = nullptr;

    // Handed over by the main thread, taken in here; the numbers of the sockets admitted and not
    // arrived yet.
    QMutex m_arrivalsMutex;
    QList<Arrival> m_arrivals;
    quint64 m_admitted = 0;
    QSet<quint64> m_stillArriving;
    // Open sockets per user: counted by the main thread at the upgrade, uncounted here.
    RealtimeSocketCounts m_counts{maximumSocketsPerUser};
    // Noted for sharesServed(), once a test asked.
    std::optional<QList<QStringList>> m_sharesServed;
    // What a test's hold of the thread waits for.
    QMutex m_holdMutex;
    bool m_holdReleased = false;
    std::condition_variable_any m_holdChanged;
};

} // namespace tunora::devserver
