// Text frames of 256 bytes echoed by the local backend's realtime socket, at most 1,000 in flight:
// through OrvoRealtime against a bare QWebSocket on the same endpoint. Rounds alternate in one
// run so that the machine's load falls on both alike; messages per second of each are printed,
// and their ratio.
//     tunora_realtime_throughput [frames, default 100000] [rounds, default 4]
#include "DevServerProcess.h"
#include "LocalBackend.h"
#include "OrvoAuth.h"
#include "OrvoRealtime.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkRequest>
#include <QWebSocket>

#include <cstdio>

using namespace tunora;

namespace {

// With frames of 256 bytes this keeps at most 256,000 bytes of payload unanswered. Both runs share
// it, so neither gains from a deeper queue.
constexpr int inFlight = 1000;
// ASCII only, so the 256 characters are also 256 bytes once sent as UTF-8.
const QString frame = QString(256, QLatin1Char('x'));

// The count of one run. `sent - received` is the number of frames in flight; `received` starts at
// -1 so that the welcome brings it to 0 and is not taken for an echo.
struct Pump {
    qint64 total = 0;
    qint64 sent = 0;
    qint64 received = 0;
};

// Seconds to have `count` frames echoed through the platform client.
double throughClient(const QUrl &project, const QString &token, qint64 count, int round)
{
    OrvoProject configured;
    configured.projectAPIURL = project;
    // The round is part of the channel name, so each round talks on a channel of its own, apart
    // from the bare socket's too.
    OrvoRealtime client(QStringLiteral("realtime"), {{QStringLiteral("channel"), QStringLiteral("client-%1").arg(round)}},
                        [token]() -> QCoro::Task<QString> { co_return token; }, configured);
    const auto stream = client.messages();
    QEventLoop loop;
    Pump pump{count, 0, -1}; // the welcome comes first
    QElapsedTimer timer;
    // Refills the window. With a total of 25,000 the welcome lets 1,000 frames out; after that
    // each echo counted frees one place, until `sent` reaches the total.
    const auto sendMore = [&] {
        while (pump.sent < pump.total && pump.sent - pump.received < inFlight) {
            client.send(frame);
            ++pump.sent;
        }
    };
    // Connected before start(), so the welcome cannot pass unseen; without it no frame would ever
    // be sent.
    QObject::connect(stream.get(), &OrvoRealtimeStream::messageReceived, &loop, [&] {
        // One signal may find several messages waiting, so the stream is drained before the window
        // is refilled.
        while (stream->hasMessage()) {
            stream->takeMessage();
            if (++pump.received == 0) {
                // The clock starts at the welcome, which leaves connecting and the TLS handshake
                // out of the result.
                timer.start();
                sendMore();
            }
        }
        if (pump.received >= pump.total)
            loop.quit();
        else
            sendMore();
    });
    client.start();
    loop.exec();
    // Read before close(), so that closing is not timed.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    client.close();
    return seconds;
}

// The same with a bare socket.
double throughBareSocket(const QUrl &project, const QString &token, qint64 count, int round)
{
    QWebSocket socket;
    socket.setSslConfiguration(URLSessionHTTPClient::sslConfiguration());
    QNetworkRequest request(OrvoRealtime::webSocketURL(project, QStringLiteral("realtime"),
                                                       {{QStringLiteral("channel"), QStringLiteral("bare-%1").arg(round)}}));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QEventLoop loop;
    Pump pump{count, 0, -1};
    QElapsedTimer timer;
    const auto sendMore = [&] {
        while (pump.sent < pump.total && pump.sent - pump.received < inFlight) {
            socket.sendTextMessage(frame);
            ++pump.sent;
        }
    };
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &loop, [&] {
        // Here one signal carries one message, so there is nothing to drain. The welcome sends the
        // first window and returns.
        if (++pump.received == 0) {
            timer.start();
            sendMore();
            return;
        }
        if (pump.received >= pump.total)
            loop.quit();
        else
            sendMore();
    });
    socket.open(request);
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    socket.close();
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 frames = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 4;
    bench::LocalBackend backend(TUNORA_DEVSERVER_BINARY, TUNORA_DEVSERVER_DATA_DIR);
    if (!backend.started())
        return 1;
    test::DevServerProcess &server = backend.server();
    const OrvoProject project = server.orvoProject();
    const QString token = test::waitFor(OrvoAuth(OrvoURLSession::shared(), project)
                                            .signIn(QStringLiteral("ada@tunora.test"),
                                                    QString::fromLatin1(test::DevServerProcess::demoPassword)))
                              .accessToken;
    // Whole division drops the remainder: 10 frames over 4 rounds give 2 a round, 8 in all. The
    // rates and the printed count therefore use `perRound * rounds`, not `frames`.
    const qint64 perRound = frames / rounds;
    double clientSeconds = 0;
    double bareSeconds = 0;
    for (int round = 0; round < rounds; ++round) {
        bareSeconds += throughBareSocket(project.projectAPIURL, token, perRound, round);
        clientSeconds += throughClient(project.projectAPIURL, token, perRound, round);
    }
    // All frames over the summed seconds, so a slow round weighs by its time rather than as one
    // rate among equals.
    const double clientRate = double(perRound * rounds) / clientSeconds;
    const double bareRate = double(perRound * rounds) / bareSeconds;
    std::printf("frames %lld of 256 bytes, %d rounds, at most %d in flight\n", perRound * rounds, rounds, inFlight);
    std::printf("OrvoRealtime: %.0f messages/s\nbare QWebSocket: %.0f messages/s\nratio: %.2fx (goal at least 0.8x)\n",
                clientRate, bareRate, clientRate / bareRate);
    // The exit status tells only whether the server stopped with 0; a ratio under the goal does
    // not fail the run.
    return server.stop() == 0 ? 0 : 1;
}
