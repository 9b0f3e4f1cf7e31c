/*
 * Fetches the session's token, sends the request with it and handles a refusal, all under one time
 * limit. `send` sets up a shared Deadline and a detached timer, then hands the work to an
 * Exchange, whose steps all wait on the deadline's stop token. The caller's stop and the timer
 * both end the exchange through that token, so `send` sorts out afterwards which of them it was.
 * Without a session the request goes straight to the transport, with no deadline of its own.
 */
#include "SessionHTTPClient.h"

#include "AuthSession.h"
#include "BoundTask.h"
#include "Clock.h"
#include "TransportError.h"
#include "UserFacingError.h"

namespace tunora {

namespace {

constexpr int unauthorized = 401;

void removeAuthorization(HttpRequest &request)
{
    request.headers.removeIf([](const auto &header) { return header.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
}

// The caller's time for the whole exchange: `ends` is stopped by the caller's own stop, or once
// the time is out.
struct Deadline {
    std::stop_source ends;
    // Stopped when the exchange is over, so that the timer's sleep does not outlast it.
    std::stop_source finished;
    // Tells a stop by the timer from a stop by the caller, as both arrive as Cancelled.
    bool timedOut = false;
};

struct Exchange {
    std::shared_ptr<AuthSession> auth;
    std::shared_ptr<HTTPClient> transport;
    SessionHTTPClient::WithoutToken withoutToken;
    SessionHTTPClient::EmptyToken emptyToken;
    Clock *clock;
    std::chrono::milliseconds started;
    std::stop_token stop;

    // The whole seconds spent so far come off a send's own wait for its next byte; the deadline
    // ends it in any case.
    QCoro::Task<HttpResult> sendOnce(HttpRequest request) const
    {
        // `started` is the start of the whole exchange and `request` still has its full timeout,
        // so the subtraction is right for a second send too. With a timeout of 30 s and 12.7 s
        // spent, 12 s come off and 18 s remain; the result never drops below one second.
        const auto spent = std::chrono::floor<std::chrono::seconds>(clock->now() - started);
        request.timeout = std::max<std::chrono::milliseconds>(request.timeout - spent, std::chrono::seconds(1));
        co_return co_await transport->send(std::move(request), stop);
    }

    QCoro::Task<HttpResult> asGuest(HttpRequest request) const
    {
        removeAuthorization(request);
        co_return co_await sendOnce(std::move(request));
    }

    QCoro::Task<HttpResult> run(HttpRequest request) const
    {
        const bool guestsToo = withoutToken == SessionHTTPClient::WithoutToken::SentAsGuest;
        std::optional<QString> token;
        try {
            token = co_await auth->sessionToken(stop);
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            // For guests the error is dropped and `token` stays unset, which leads to the guest's
            // send below.
            if (!guestsToo)
                throw;
        }
        const bool emptyIsNone = guestsToo || emptyToken == SessionHTTPClient::EmptyToken::MeansSignedOut;
        if (!token || (token->isEmpty() && emptyIsNone)) {
            if (!guestsToo)
                throw SignInRequired{};
            co_return co_await asGuest(std::move(request));
        }
        // An empty token that is sent was never believed good: it is not renewed.
        request.setHeader("Authorization", "Bearer " + token->toUtf8());
        // The request is copied here, not moved, because a retry or a guest's send may still need
        // it.
        HttpResult result = co_await sendOnce(request);
        if (result.response.statusCode != unauthorized || token->isEmpty())
            co_return result;

        std::optional<QString> renewed;
        std::exception_ptr renewalFailure;
        try {
            renewed = co_await auth->renewRefusedToken(*token, stop);
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            renewalFailure = std::current_exception();
        }
        // A refused token fresh from the service fails this request only: the endpoint's refusal
        // says nothing about the session, which only the sign-in service ends.
        if (renewed && !renewed->isEmpty()) {
            request.setHeader("Authorization", "Bearer " + renewed->toUtf8());
            co_return co_await sendOnce(std::move(request));
        }
        // Guests are handled first, so a failed renewal never reaches them as an error. A renewal
        // that gave no token while the session is still signed in matches neither test, and the
        // 401 is returned.
        if (guestsToo && (renewalFailure || !auth->isSignedIn()))
            co_return co_await asGuest(std::move(request));
        if (renewalFailure && auth->isSignedIn())
            std::rethrow_exception(renewalFailure);
        co_return result;
    }
};

} // namespace

SessionHTTPClient::SessionHTTPClient(std::shared_ptr<AuthSession> auth, std::shared_ptr<HTTPClient> transport,
                                     WithoutToken withoutToken, EmptyToken emptyToken)
    : m_auth(std::move(auth)), m_transport(std::move(transport)), m_withoutToken(withoutToken), m_emptyToken(emptyToken)
{
}

QCoro::Task<HttpResult> SessionHTTPClient::send(HttpRequest request, std::stop_token stop)
{
    if (!m_auth) {
        removeAuthorization(request);
        co_return co_await m_transport->send(std::move(request), std::move(stop));
    }
    if (stop.stop_requested())
        throw Cancelled{};
    Clock *clock = request.clock ? request.clock : &SteadyClock::instance();
    auto deadline = std::make_shared<Deadline>();
    // The callback stays registered until this coroutine ends; if the caller has already stopped,
    // it runs right here.
    const std::stop_callback callerStops(stop, [deadline] { deadline->ends.request_stop(); });
    // The detached timer holds its own reference to the deadline, as it may still be running when
    // `send` has returned.
    startDetached([deadline, clock, timeout = request.timeout](std::stop_token finished) -> QCoro::Task<> {
        co_await clock->sleep(timeout, finished);
        // The flag is set before the stop, because stop callbacks run inside request_stop and may
        // already resume the waiting exchange.
        deadline->timedOut = true;
        deadline->ends.request_stop();
    }, deadline->finished.get_token());

    const Exchange exchange{m_auth, m_transport, m_withoutToken, m_emptyToken, clock, clock->now(), deadline->ends.get_token()};
    std::exception_ptr failure;
    try {
        HttpResult result = co_await exchange.run(std::move(request));
        deadline->finished.request_stop();
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    deadline->finished.request_stop();
    // A stop by the caller wins over a timeout, so a caller who cancelled gets Cancelled even if
    // the time ran out as well.
    if (deadline->timedOut && !stop.stop_requested()) {
        try {
            // Rethrown only to test its type: Cancelled becomes TimedOut, while any other error
            // leaves this block unchanged.
            std::rethrow_exception(failure);
        } catch (const Cancelled &) {
            throw TransportError(TransportError::Kind::TimedOut);
        }
    }
    std::rethrow_exception(failure);
}

} // namespace tunora
