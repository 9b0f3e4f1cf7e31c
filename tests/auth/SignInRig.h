#pragma once

#include "AuthFixtures.h"
#include "ClerkClient.h"
#include "ClientStore.h"
#include "DevServerProcess.h"
#include "ManualClock.h"
#include "ScopedEnvironmentVariable.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <memory>

namespace tunora::test {

// A sign-in client of a running devserver, with the browser captured.
struct SignInClient {
    std::shared_ptr<CapturingUrlOpener> browser = std::make_shared<CapturingUrlOpener>();
    qint64 clockOffsetMs = 0;
    // Counts a received token's lifetime down, and a browser sign-in's: the device stays awake.
    ManualClock clock;
    std::shared_ptr<ClerkClient> client;

    SignInClient(DevServerProcess &server, std::shared_ptr<ClientStore> store = std::make_shared<MemoryClientStore>())
    {
        ClerkClient::Services services;
        services.http = std::make_shared<URLSessionHTTPClient>();
        services.store = std::move(store);
        services.browser = browser;
        services.wallClock = [this] { return QDateTime::currentMSecsSinceEpoch() + clockOffsetMs; };
        services.clock = &clock;
        services.lifetimeClock = &clock;
        client = std::make_shared<ClerkClient>(server.authPublishableKey(), QStringLiteral("app.tunora.Tunora"), std::move(services));
        test::waitFor(client->restore());
    }
};

// One plain request as the browser makes it: no redirect followed. Returns the status and the
// Location header (or the body).
inline std::pair<int, QByteArray> browse(const QUrl &url, const QByteArray &form = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = nullptr;
    if (form.isNull()) {
        reply = network.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = network.post(request, form);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return {status, status == 302 ? reply->rawHeader("Location") : reply->readAll()};
}

// Fills in the provider's page as a person would and returns the callback it sends the browser to.
inline QUrl completeProviderPage(const QUrl &page, const QString &email, const QString &first = {}, const QString &last = {},
                                 bool emailVerified = true)
{
    const auto [status, html] = browse(page);
    if (status != 200 || !html.contains("E-mail verified"))
        return {};
    const QString attempt = QUrlQuery(page).queryItemValue(QStringLiteral("attempt"));
    QByteArray form = "attempt=" + QUrl::toPercentEncoding(attempt) + "&email_address=" + QUrl::toPercentEncoding(email)
        + "&first_name=" + QUrl::toPercentEncoding(first) + "&last_name=" + QUrl::toPercentEncoding(last);
    if (emailVerified)
        form += "&email_verified=true";
    const auto [posted, location] = browse(QUrl(page.toString(QUrl::RemoveQuery)), form);
    return posted == 302 ? QUrl(QString::fromUtf8(location)) : QUrl();
}

} // namespace tunora::test
