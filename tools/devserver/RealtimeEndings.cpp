/*
 * Answers whether a socket may go on by looking up recorded endings first and the token's expiry
 * last, on a clock shifted from the system's by an offset.
 */
#include "RealtimeEndings.h"

#include <QDateTime>

namespace tunora::devserver {

void RealtimeEndings::forgetBefore(quint64 firstStillArriving)
{
    // An ending noted at socket 7 goes once 8 is the first still arriving, but stays while 7 is.
    const auto settled = [firstStillArriving](const Ending &ending) { return ending.lastAdmitted < firstStillArriving; };
    m_sessions.removeIf([&](const auto &entry) { return settled(entry.value()); });
    m_users.removeIf([&](const auto &entry) { return settled(entry.value()); });
}

qint64 RealtimeEndings::now() const
{
    return QDateTime::currentSecsSinceEpoch() + m_clockOffset;
}

qint64 RealtimeEndings::msecsUntil(qint64 secondsSinceEpoch) const
{
    return secondsSinceEpoch * 1000 - (QDateTime::currentMSecsSinceEpoch() + m_clockOffset * 1000);
}

std::optional<QString> RealtimeEndings::reason(const QString &userId, const QString &sessionId, qint64 expiresAt) const
{
    // An account's ending outranks its session's, so its reason is the one given.
    if (const auto user = m_users.constFind(userId); user != m_users.cend())
        return user->reason;
    if (const auto session = m_sessions.constFind(sessionId); session != m_sessions.cend())
        return session->reason;
    if (expiresAt <= now())
        return QStringLiteral("token expired");
    return std::nullopt;
}

} // namespace tunora::devserver
