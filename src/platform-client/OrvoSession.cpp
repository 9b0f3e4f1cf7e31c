#include "OrvoSession.h"

#include "OrvoBackendError.h"

#include <QDateTime>
#include <QJsonValue>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tunora {

namespace {

// 9999-12-31T23:59:59Z
constexpr double latestExpirySeconds = 253402300799.0;

} // namespace

OrvoSession::OrvoSession(OrvoAuth auth, std::shared_ptr<OrvoSessionStore> store, WallClock wallClock,
                         const Clock *lifetimeClock)
    : m_auth(std::move(auth)), m_store(std::move(store)), m_wallClock(std::move(wallClock)),
      m_lifetimeClock(lifetimeClock)
{
}

qint64 OrvoSession::systemWallClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<std::shared_ptr<OrvoSession>> OrvoSession::create(OrvoAuth auth, std::shared_ptr<OrvoSessionStore> store,
                                                              WallClock wallClock, const Clock *lifetimeClock)
{
    std::shared_ptr<OrvoSession> session(new OrvoSession(std::move(auth), store, std::move(wallClock), lifetimeClock));
    if (const std::optional<QJsonObject> record = co_await store->load())
        session->restore(*record);
    co_return session;
}

QCoro::Task<std::shared_ptr<OrvoSession>> OrvoSession::shared()
{
    // Kept for the process; never destroyed, so no exit order can reach a dead one.
    static auto *instance = new std::shared_ptr<OrvoSession>();
    static auto *restoring = new SharedRenewal<std::shared_ptr<OrvoSession>>();
    // Returned as copies: QCoro's co_return moves from an lvalue it is given, which emptied the
    // kept one, so every later caller restored a session of its own.
    if (*instance)
        co_return std::shared_ptr<OrvoSession>(*instance);
    std::shared_ptr<OrvoSession> session = co_await restoring->join([](std::stop_token) {
        return create(OrvoAuth(), std::make_shared<OrvoKeychainSessionStore>(OrvoSessionScope::accountKey()));
    });
    if (!*instance)
        *instance = session;
    co_return std::shared_ptr<OrvoSession>(*instance);
}

QJsonObject OrvoSession::record() const
{
    QJsonObject record;
    if (m_accessToken)
        record.insert(QStringLiteral("accessToken"), *m_accessToken);
    if (m_refreshToken)
        record.insert(QStringLiteral("refreshToken"), *m_refreshToken);
    if (m_expiresAtMs)
        record.insert(QStringLiteral("expiresAt"), double(*m_expiresAtMs) / 1000.0);
    return record;
}

void OrvoSession::restore(const QJsonObject &record)
{
    const QJsonValue access = record.value(QLatin1String("accessToken"));
    m_accessToken = access.isString() ? std::optional(access.toString()) : std::nullopt;
    const QJsonValue refresh = record.value(QLatin1String("refreshToken"));
    m_refreshToken = refresh.isString() ? std::optional(refresh.toString()) : std::nullopt;
    const QJsonValue expires = record.value(QLatin1String("expiresAt"));
    m_expiresAtMs.reset();
    if (expires.isDouble()) {
        const double seconds = expires.toDouble();
        if (std::isfinite(seconds) && seconds >= 0 && seconds <= latestExpirySeconds)
            m_expiresAtMs = qint64(std::llround(seconds * 1000.0));
    }
    // When a stored token came only the wall clock can tell, however wrong it is now.
    m_renewedOnRefusal = false;
    m_receivedAtMs = lifetimeNowMs();
    m_endsAtMs.reset();
    if (m_expiresAtMs)
        m_endsAtMs = m_receivedAtMs + (*m_expiresAtMs - m_wallClock());
}

void OrvoSession::apply(const OrvoAuthResponse &response)
{
    m_accessToken = response.accessToken;
    if (response.refreshToken && !response.refreshToken->isEmpty())
        m_refreshToken = response.refreshToken;
    const qint64 lifetimeMs = std::clamp<qint64>(response.expiresIn, 0, longestExpiresInSeconds) * 1000;
    m_expiresAtMs = m_wallClock() + lifetimeMs;
    m_receivedAtMs = lifetimeNowMs();
    m_endsAtMs = m_receivedAtMs + lifetimeMs;
    persist();
}

void OrvoSession::persist()
{
    if (!m_accessToken && !m_refreshToken)
        m_store->clear();
    else
        m_store->save(record());
}

QCoro::Task<OrvoAuthResponse> OrvoSession::signIn(QString email, QString password, std::stop_token stop)
{
    return applyAnswer(m_auth.signIn(std::move(email), std::move(password), std::move(stop)));
}

QCoro::Task<OrvoAuthResponse> OrvoSession::signUp(QString email, QString password, std::stop_token stop)
{
    return applyAnswer(m_auth.signUp(std::move(email), std::move(password), std::move(stop)));
}

QCoro::Task<OrvoAuthResponse> OrvoSession::applyAnswer(QCoro::Task<OrvoAuthResponse> answer)
{
    QPointer<OrvoSession> self(this);
    OrvoAuthResponse response = co_await std::move(answer);
    if (self) {
        // Another sign-in: what was under way for the one before applies nothing.
        ++m_generation;
        m_renewedOnRefusal = false;
        apply(response);
    }
    co_return response;
}

QCoro::Task<QString> OrvoSession::validAccessToken(std::stop_token stop)
{
    if (m_accessToken && m_endsAtMs && *m_endsAtMs - lifetimeNowMs() > expiryLeewaySeconds * 1000) {
        QString token = *m_accessToken;
        co_return token;
    }
    co_return co_await refresh(stop);
}

QCoro::Task<QString> OrvoSession::refresh(std::stop_token stop)
{
    if (!m_refresh.isRunning() && !m_refreshToken)
        throw OrvoBackendError::notSignedIn();
    // Only used when this call starts the refresh.
    auto work = [self = QPointer<OrvoSession>(this), auth = m_auth, token = m_refreshToken.value_or(QString()),
                 stamp = m_generation](std::stop_token workStop) -> QCoro::Task<OrvoAuthResponse> {
        std::optional<OrvoAuthResponse> response;
        try {
            response = co_await auth.refresh(token, workStop);
        } catch (const Cancelled &) {
        }
        // A sign-out or deletion since the start wins: its answer is dropped for every waiter.
        if (!response || !self || self->m_generation != stamp)
            throw OrvoBackendError::notSignedIn();
        self->apply(*response);
        co_return *response;
    };
    const OrvoAuthResponse response = co_await m_refresh.join(std::move(work), stop);
    co_return response.accessToken;
}

QCoro::Task<std::optional<QString>> OrvoSession::renewRefused(QString refused, std::stop_token stop)
{
    // Only the refused token goes: one refreshed since, for another refused caller or as it neared
    // its end, is sent as it is, and a refresh under way is joined.
    const bool heldIsRefused = m_accessToken == refused;
    if (heldIsRefused && !m_refresh.isRunning() && m_renewedOnRefusal && m_endsAtMs
        && lifetimeNowMs() < m_receivedAtMs + (*m_endsAtMs - m_receivedAtMs) / 2)
        co_return std::nullopt;
    if (!heldIsRefused && !m_refresh.isRunning()) {
        std::optional<QString> held = co_await validAccessToken(stop);
        co_return held;
    }
    QPointer<OrvoSession> self(this);
    std::optional<QString> renewed = co_await refresh(stop);
    if (self && m_accessToken == renewed)
        m_renewedOnRefusal = true;
    co_return renewed;
}

void OrvoSession::forgetTokens()
{
    ++m_generation;
    m_accessToken.reset();
    m_refreshToken.reset();
    m_expiresAtMs.reset();
    m_endsAtMs.reset();
    m_renewedOnRefusal = false;
    m_refresh.cancel();
    persist();
}

QCoro::Task<> OrvoSession::signOut()
{
    const std::optional<QString> accessToken = m_accessToken;
    const std::optional<QString> refreshToken = m_refreshToken;
    forgetTokens();
    if (!accessToken)
        co_return;
    const OrvoAuth auth = m_auth;
    try {
        co_await auth.signOut(*accessToken, refreshToken);
    } catch (...) {
        // Signed out here whatever the server says.
    }
}

QCoro::Task<> OrvoSession::deleteAccount(std::optional<QString> password, std::stop_token stop)
{
    QPointer<OrvoSession> self(this);
    const quint64 stamp = m_generation;
    Call<void> deletion = [self, auth = m_auth, password, stop](QString token) -> QCoro::Task<> {
        if (!self)
            throw Cancelled{};
        co_await auth.deleteAccount(std::move(token), self->m_refreshToken, password, stop);
    };
    QCoro::Task<> deleting = authorized(std::move(deletion), stop);
    co_await std::move(deleting);
    if (self && m_generation == stamp)
        forgetTokens();
}

} // namespace tunora
