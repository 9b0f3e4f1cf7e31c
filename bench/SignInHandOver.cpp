// How long a browser sign-in takes to show in the running app once the browser hands the callback
// to a second start of Tunora: the second start reaching the first over its socket (hand-over),
// the client reading the finished sign-in and making its session active, which is when the account
// button shows the user (client read), and the first session token (token). Against the
// devserver; build in Release without sanitizers:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUNORA_SANITIZE=OFF
//         -DTUNORA_BUILD_TESTS=ON -DTUNORA_BUILD_BENCH=ON
//   cmake --build build/release --target tunora tunora-devserver tunora_signin_handover
//   TUNORA_DEVSERVER=build/release/tools/devserver/tunora-devserver
//   TUNORA_DEVSERVER_DATA=build/test/devserver-data QT_QPA_PLATFORM=offscreen
//       build/release/bench/tunora_signin_handover build/release/Tunora/tunora
// (each line after the first continues the command above it)

#include "BoundTask.h"
#include "ClerkClient.h"
#include "ClientStore.h"
#include "DevServerProcess.h"
#include "SignInRig.h"
#include "SingleInstance.h"
#include "URLSessionHTTPClient.h"
#include "UrlOpener.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>

using namespace tunora;
using namespace tunora::test;

namespace {

bool waitUntil(const std::function<bool()> &done, int timeoutMs = 30'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tunora_signin_handover <path of the tunora binary> [runs]\n");
        return 2;
    }
    const QString tunora = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 10;

    DevServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorString()));
        return 1;
    }
    qputenv("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());

    const QString applicationId = QStringLiteral("app.tunora.Tunora");
    auto browser = std::make_shared<CapturingUrlOpener>();
    ClerkClient::Services services;
    services.http = std::make_shared<URLSessionHTTPClient>();
    services.store = std::make_shared<MemoryClientStore>();
    services.browser = browser;
    ClerkClient client(server.authPublishableKey(), applicationId, services);
    test::waitFor(client.restore());

    // The running app: the socket a second start reaches, handed to the client as main() does.
    SingleInstance running(applicationId);
    if (running.start({QStringLiteral("tunora")}) != SingleInstance::Role::Primary) {
        std::fprintf(stderr, "another Tunora is running for this user; close it first\n");
        return 1;
    }
    QElapsedTimer clock;
    qint64 handedOver = -1;
    QObject::connect(&running, &SingleInstance::callbackReceived, &client, [&](const QUrl &url) {
        handedOver = clock.nsecsElapsed();
        client.handleCallback(url);
    });

    std::vector<double> handOver, clientRead, token, total;
    for (int run = 0; run < runs; ++run) {
        bool finished = false;
        startDetached([&](std::stop_token) -> QCoro::Task<> {
            try {
                const TransferResult result = co_await client.authenticateWithRedirect(OAuthProvider::Google);
                co_await client.setActive(*std::get<ClerkSignIn>(result).createdSessionId);
            } catch (...) {
            }
            finished = true;
        });
        if (!waitUntil([&] { return browser->opened.size() == run + 1; }))
            return 1;
        const QUrl page = browser->opened.last();
        const QString attempt = QUrlQuery(page).queryItemValue(QStringLiteral("attempt"));
        const auto [status, location] = browse(QUrl(page.toString(QUrl::RemoveQuery)),
                                               "attempt=" + QUrl::toPercentEncoding(attempt)
                                                   + "&email_address=ada%40tunora.test&email_verified=true");
        if (status != 302)
            return 1;

        handedOver = -1;
        clock.start();
        QProcess second;
        second.start(tunora, {QString::fromUtf8(location)});
        if (!waitUntil([&] { return handedOver >= 0; }) || !waitUntil([&] { return finished && client.isSignedIn(); }))
            return 1;
        const qint64 signedIn = clock.nsecsElapsed();
        std::optional<QString> jwt = test::waitFor(client.sessionToken(std::chrono::seconds(10)));
        const qint64 tokened = clock.nsecsElapsed();
        second.waitForFinished();
        if (!jwt)
            return 1;
        handOver.push_back(handedOver / 1e6);
        clientRead.push_back((signedIn - handedOver) / 1e6);
        token.push_back((tokened - signedIn) / 1e6);
        total.push_back(tokened / 1e6);
        test::waitFor(client.signOut());
    }
    std::printf("runs: %d\n", runs);
    std::printf("hand-over (second start to the first's socket): median %.1f ms, max %.1f ms\n", median(handOver),
                *std::max_element(handOver.begin(), handOver.end()));
    std::printf("client read (sign-in read, session active, user shown): median %.1f ms, max %.1f ms\n", median(clientRead),
                *std::max_element(clientRead.begin(), clientRead.end()));
    std::printf("token (first session token): median %.1f ms, max %.1f ms\n", median(token),
                *std::max_element(token.begin(), token.end()));
    std::printf("total: median %.1f ms, max %.1f ms\n", median(total), *std::max_element(total.begin(), total.end()));
    server.stop();
    return 0;
}
