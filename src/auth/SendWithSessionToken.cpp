/*
 * Sends a request that already carries a token and looks at the answer; only a 401 leads any
 * further. The session is then asked to replace the refused token, and the request goes again with
 * the new one. What is left without a usable token ends as a guest's send, as the renewal's error
 * or as the 401 itself. A cancelled renewal skips all three and is thrown at once.
 */
#include "SendWithSessionToken.h"

#include "AuthSession.h"
#include "UserFacingError.h"

namespace tunora {

namespace {

constexpr int unauthorized = 401;

QString bearerOf(const HttpRequest &request)
{
    const QByteArray value = request.header("Authorization");
    // The prefix is seven characters long, so "Bearer abc" gives "abc"; any other value gives an
    // empty string, which stops the renewal below.
    return value.startsWith("Bearer ") ? QString::fromUtf8(value.mid(7)) : QString();
}

void removeAuthorization(HttpRequest &request)
{
    request.headers.removeIf([](const auto &header) { return header.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
}

} // namespace

QCoro::Task<HttpResult> sendWithSessionToken(std::shared_ptr<AuthSession> auth, std::shared_ptr<HTTPClient> client,
                                             HttpRequest request, WithoutToken withoutToken, std::stop_token stop)
{
    HttpResult result = co_await client->send(request, stop);
    const QString refused = bearerOf(request);
    // An empty token was never believed good; it is the caller's to send or not.
    if (result.response.statusCode != unauthorized || !auth || refused.isEmpty())
        co_return result;

    std::optional<QString> renewed;
    std::exception_ptr renewalFailure;
    try {
        renewed = co_await auth->renewRefusedToken(refused, stop);
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        renewalFailure = std::current_exception();
    }
    if (renewed && !renewed->isEmpty()) {
        // `request` was copied into the first send, so it is still whole here and only its header
        // changes.
        request.setHeader("Authorization", "Bearer " + renewed->toUtf8());
        result = co_await client->send(request, stop);
        if (result.response.statusCode != unauthorized)
            co_return result;
        // Refused fresh from the service: renewing again would only loop.
        auth->endRefusedSession(*renewed);
    }

    if (withoutToken == WithoutToken::SentAsGuest && (renewalFailure || !auth->isSignedIn())) {
        removeAuthorization(request);
        co_return co_await client->send(std::move(request), stop);
    }
    // If the session ended during the failed renewal, the caller gets the 401 instead of the
    // renewal's error.
    if (renewalFailure && auth->isSignedIn())
        std::rethrow_exception(renewalFailure);
    co_return result;
}

} // namespace tunora
