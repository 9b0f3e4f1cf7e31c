#include "RealtimeEndings.h"

#include <QDateTime>

namespace tunora::devserver {

qint64 RealtimeEndings::now() const
{
    return QDateTime::currentSecsSinceEpoch() + m_clockOffset;
}

std::optional<QString> RealtimeEndings::reason(const QString &userId, const QString &sessionId, qint64 expiresAt) const
{
    if (const auto user = m_users.constFind(userId); user != m_users.cend())
        return *user;
    if (const auto session = m_sessions.constFind(sessionId); session != m_sessions.cend())
        return *session;
    if (expiresAt <= now())
        return QStringLiteral("token expired");
    return std::nullopt;
}

} // namespace tunora::devserver
