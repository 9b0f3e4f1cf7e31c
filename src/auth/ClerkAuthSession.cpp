/*
 * Adapts the sign-in client to the session interface: signed-in state, user id and tokens are
 * passed through on each call, so nothing here can go stale. The client's change signal is
 * repeated as this object's own, which makes bindings read again. Sign-out runs detached, so its
 * failure ends up as a message in a property instead of an exception.
 */
#include "ClerkAuthSession.h"

#include "AuthClient.h"
#include "BoundTask.h"
#include "SocialAuthenticationError.h"

#include <QPointer>

namespace tunora {

ClerkAuthSession::ClerkAuthSession(std::shared_ptr<AuthClient> clerk, QObject *parent)
    : QObject(parent), m_clerk(std::move(clerk))
{
    connect(m_clerk.get(), &AuthClient::userChanged, this, &ClerkAuthSession::userChanged);
}

bool ClerkAuthSession::isSignedIn() const
{
    return m_clerk->isSignedIn();
}

QString ClerkAuthSession::userId() const
{
    return m_clerk->userId();
}

QCoro::Task<std::optional<QString>> ClerkAuthSession::sessionToken(std::stop_token stop)
{
    co_return co_await m_clerk->sessionToken(expirationBuffer, stop);
}

QCoro::Task<std::optional<QString>> ClerkAuthSession::renewRefusedToken(QString refused, std::stop_token stop)
{
    co_return co_await m_clerk->renewRefusedToken(std::move(refused), expirationBuffer, stop);
}

QObject *ClerkAuthSession::clerkObject() const
{
    return m_clerk.get();
}

void ClerkAuthSession::signOut()
{
    if (!m_signOutError.isEmpty()) {
        m_signOutError.clear();
        Q_EMIT signOutErrorChanged();
    }
    // The task holds its own share of the client, so the request can end after this object is
    // gone; just the message needs the guarded pointer.
    startDetached([self = QPointer<ClerkAuthSession>(this), clerk = m_clerk](std::stop_token) -> QCoro::Task<> {
        try {
            co_await clerk->signOut();
        } catch (const Cancelled &) {
        } catch (const std::exception &error) {
            if (self) {
                self->m_signOutError = authErrorMessage(error);
                Q_EMIT self->signOutErrorChanged();
            }
        }
    });
}

void ClerkAuthSession::setAuthenticationPresented(bool presented)
{
    if (presented == m_isAuthenticationPresented)
        return;
    m_isAuthenticationPresented = presented;
    Q_EMIT isAuthenticationPresentedChanged();
}

} // namespace tunora
