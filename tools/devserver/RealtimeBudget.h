#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <tuple>

namespace tunora::devserver {

// What the realtime route's readers hold in the server, and which of them goes when all of them
// together would hold more than the budget: the accounting alone, with no sockets. The readers are
// numbers; what each holds right now is read through `Readings`, so that a table of readers stands
// in for the sockets in tests.
//
// Each reader belongs to a user, and the user whose readers hold the most makes the room: one user's
// backlog never closes another user's sockets. Among that user's readers, how far behind a reader
// is is where it stopped taking what it was handed, and then how much of it it has not taken: a
// reader that stopped at an early message of a quiet channel is further behind than one of a busy
// channel that holds more after a moment's pause.
class RealtimeBudget {
public:
    using Reader = quint64;

    // What a reader holds as it stands now.
    class Readings {
    public:
        virtual ~Readings() = default;
        // What waits in this process to be written to it: its frames and their encryption.
        virtual qint64 waiting(Reader reader) const = 0;
        // What the network holds for it that its peer has not taken yet.
        virtual qint64 inNetwork(Reader reader) const = 0;
    };

    struct Limits {
        // What all readers together may hold: their queues and what their encryption keeps. What
        // senders sent and waits to be served is bounded apart, by not reading from them: closing
        // a reader frees none of it, so it decides no close.
        qint64 total = 0;
        // How far one reader may fall behind, here and in the network.
        qint64 perReader = 0;
        // What the user whose readers hold the most leaves of `total` to the others: it makes room
        // in its own steps before the others run short, so that another user's message finds room
        // without closing that user's readers in its own step.
        qint64 othersRoom = 0;
    };

    // What to do before `bytes` more may wait for a reader.
    struct Step {
        enum class Kind {
            // It fits: queue it.
            queue,
            // Past what one reader may hold: close this reader.
            tooFarBehind,
            // End the connection of `reader`, closed already, to free what it holds.
            dropClosed,
            // Close `reader`, further behind than the one being served, or of a user that holds more.
            closeBehind,
            // No other reader is further behind: close the one being served.
            closeThis,
        };
        Kind kind = Kind::queue;
        Reader reader = 0;
        bool operator==(const Step &) const = default;
    };

    // How far behind a reader is: since which message it has not taken what it was handed (the
    // turn's first message, for one that has taken all it could), and how much of that it has
    // not taken.
    struct Standing {
        quint64 since = 0;
        qint64 behind = 0;
    };

    RealtimeBudget(Limits limits, const Readings &readings);

    // A reader of `user` opened: later ones are served after it among equals.
    void add(Reader reader, const QString &user);
    void remove(Reader reader);
    bool contains(Reader reader) const { return m_readers.contains(reader); }
    // Closed, and held until its connection ends: first to go when room is needed.
    void close(Reader reader);
    bool isClosed(Reader reader) const;

    // A turn of the route begins: what each reader was handed so far is noted, to tell after
    // the next turn what it took of it. Standings are measured once a turn.
    void beginTurn();
    void endTurn();
    // A message from `sender` is served: the number of the message.
    quint64 served(Reader sender);
    quint64 messagesServed() const { return m_messagesServed; }
    quint64 lastSent(Reader reader) const { return m_readers.value(reader).lastSent; }
    // `bytes` of the message being served wait for `reader`.
    void queued(Reader reader, qint64 bytes);
    // Whether this turn queued for `reader` already; the count starts again after it, as what
    // waited was just encrypted.
    bool restartTurn(Reader reader);

    // What to do next before `bytes` of message `message` (the number served() gave it) more wait
    // for `reader`; ask again after each step taken. Of its own user's readers, only those that
    // stopped before that message are closed for it: one that took none of it yet is no further
    // behind than one still to get it, however many turns its delivery takes.
    Step nextStep(Reader reader, qint64 bytes, quint64 message);

    // What `reader` holds here: its queue and what its encryption keeps.
    qint64 held(Reader reader) const;
    // How far behind it is in bytes: what waits here and in the network.
    qint64 behind(Reader reader) const;
    qint64 total() const;
    Standing standing(Reader reader);
    // Orders readers by how far behind they are, the furthest greatest.
    std::tuple<qint64, qint64, qint64> rank(Reader reader);
    // The open reader of the same user furthest behind that holds something worth closing it
    // for and stopped before `message`, when it is further behind than `than`; else `than`.
    Reader furthestBehind(Reader than, quint64 message);

private:
    struct Pending {
        quint64 message = 0;
        qint64 start = 0;
        qint64 end = 0;
    };
    struct Entry {
        QString user;
        bool closed = false;
        // When it last sent a message, in messages served; 0 if it never has.
        quint64 lastSent = 0;
        // What was queued for it, counted from its opening, and where each message it may not
        // have taken yet ends, with the number of the message served then.
        qint64 queuedTotal = 0;
        QList<Pending> pending;
        // What had been handed to the network for it when this turn began, and when the one
        // before it did.
        qint64 offered = 0;
        qint64 offeredTurnBefore = 0;
        // What one turn handed it at most, and the turn it counts: the TLS layer encrypts a
        // turn's frames in one go into a buffer it keeps, as large, until the connection ends.
        qint64 largestTurnBytes = 0;
        qint64 turnBytes = 0;
        quint64 turn = 0;
    };

    // The closed reader that holds the most, if any holds anything.
    std::optional<Reader> largestClosed() const;
    // Whether closing `reader` frees something: it has not taken all it was handed, and holds
    // more than the buffers any reader keeps.
    bool worthClosing(Reader reader) const;
    // The user other than `served`'s whose open readers hold the most, when they hold more than
    // `served`'s do.
    std::optional<QString> heavierUser(const QString &served) const;
    // The reader of `user` to close for room: the one furthest behind worth closing, else the
    // one holding the most.
    std::optional<Reader> readerToClose(const QString &user);

    Limits m_limits;
    const Readings &m_readings;
    QHash<Reader, Entry> m_readers;
    quint64 m_messagesServed = 0;
    quint64 m_turns = 0;
    // The first message the current turn serves.
    quint64 m_turnFirstMessage = 0;
    // How far behind each reader measured in this turn was when first measured.
    QHash<Reader, Standing> m_standings;
};

} // namespace tunora::devserver
