#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace tunora::devserver {

// The realtime route's own record of what ended: sessions and accounts, with the reason their
// sockets close with, and the server's clock. A socket is checked against it as it arrives and
// whenever it carries a message, so that whatever ended before it arrived reaches it too.
class RealtimeEndings {
public:
    // `clockOffset`: the server's clock, in seconds past the system's.
    explicit RealtimeEndings(qint64 clockOffset) : m_clockOffset(clockOffset) {}

    void endSession(const QString &sessionId, const QString &reason) { m_sessions.insert(sessionId, reason); }
    void endUser(const QString &userId, const QString &reason) { m_users.insert(userId, reason); }
    void moveClock(qint64 clockOffset) { m_clockOffset = clockOffset; }
    // Seconds since the epoch on the server's clock.
    qint64 now() const;
    // Why a socket of `userId`'s session `sessionId`, whose token expires at `expiresAt`, may no
    // longer carry messages, if it may not.
    std::optional<QString> reason(const QString &userId, const QString &sessionId, qint64 expiresAt) const;

private:
    QHash<QString, QString> m_sessions;
    QHash<QString, QString> m_users;
    qint64 m_clockOffset = 0;
};

} // namespace tunora::devserver
