#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace tunora::devserver {

// The realtime route's own record of what ended: sessions and accounts, with the reason their
// sockets close with, and the server's clock. A socket is checked against it as it arrives and
// whenever it carries a message, so that whatever ended before it arrived reaches it too.
//
// Sockets are numbered as the main thread admits them, and each ending notes the last number
// admitted before it: no socket of an ended session or account is admitted after it, so once
// every socket up to that number has arrived (and met the ending) or is gone, the ending goes.
class RealtimeEndings {
public:
    // `clockOffset`: the server's clock, in seconds past the system's.
    explicit RealtimeEndings(qint64 clockOffset) : m_clockOffset(clockOffset) {}

    void endSession(const QString &sessionId, const QString &reason, quint64 lastAdmitted)
    {
        m_sessions.insert(sessionId, {reason, lastAdmitted});
    }
    void endUser(const QString &userId, const QString &reason, quint64 lastAdmitted)
    {
        m_users.insert(userId, {reason, lastAdmitted});
    }
    // Every socket admitted before `firstStillArriving` has arrived or is gone: what only they
    // could still meet is forgotten.
    void forgetBefore(quint64 firstStillArriving);
    // Sessions and accounts remembered.
    qsizetype size() const { return m_sessions.size() + m_users.size(); }
    void moveClock(qint64 clockOffset) { m_clockOffset = clockOffset; }
    // Seconds since the epoch on the server's clock.
    qint64 now() const;
    // Milliseconds from now until `secondsSinceEpoch` on the server's clock: once they have passed,
    // now() is at least that.
    qint64 msecsUntil(qint64 secondsSinceEpoch) const;
    // Why a socket of `userId`'s session `sessionId`, whose token expires at `expiresAt`, may no
    // longer carry messages, if it may not.
    std::optional<QString> reason(const QString &userId, const QString &sessionId, qint64 expiresAt) const;

private:
    struct Ending {
        QString reason;
        quint64 lastAdmitted = 0;
    };

    QHash<QString, Ending> m_sessions;
    QHash<QString, Ending> m_users;
    qint64 m_clockOffset = 0;
};

} // namespace tunora::devserver
