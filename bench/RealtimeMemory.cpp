// The local backend's resident memory under readers that never read: one user signs in
// [sign-ins, default 10] times and opens 64 realtime sockets with each (the server refuses what
// passes its per-user limit), then a writer of that user sends [frames, default 3] text messages of
// 1 MiB on their channel (sign-ins 0: the writer alone, for what a message costs by itself).
// Printed: the devserver's resident memory idle with the readers open, after each message and
// after every socket closed, and how long a plain read of another user took while each message
// went out.
//     tunora_realtime_memory [sign-ins] [frames]
// TUNORA_DEVSERVER names another devserver binary, e.g. one built from an older commit.
#include "DevServerProcess.h"
#include "LocalBackend.h"
#include "OrvoAuth.h"
#include "OrvoRealtime.h"
#include "ProcessMemory.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSslSocket>
#include <QTest>
#include <QWebSocket>

#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace tunora;

namespace {

// A web socket that upgrades and then reads nothing more: the server's frames stay in the
// network's buffers, then in the server's queue.
class SilentReader final : public QObject {
public:
    SilentReader(const test::DevServerProcess &server, const QString &token)
    {
        m_socket.setSslConfiguration(URLSessionHTTPClient::sslConfiguration());
        connect(&m_socket, &QSslSocket::encrypted, this, [this, host = server.host(), token] {
            m_socket.write("GET /orvo/realtime?channel=room HTTP/1.1\r\nHost: " + host.toLatin1()
                           + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nAuthorization: Bearer "
                           + token.toLatin1() + "\r\n\r\n");
        });
        connect(&m_socket, &QSslSocket::readyRead, this, [this] {
            if (m_answered)
                return;
            m_head += m_socket.read(4096);
            if (m_head.contains("\r\n\r\n")) {
                m_answered = true;
                m_upgraded = m_head.startsWith("HTTP/1.1 101");
                m_socket.setReadBufferSize(1024);
            }
        });
        connect(&m_socket, &QSslSocket::disconnected, this, [this] { m_answered = true; });
        connect(&m_socket, &QSslSocket::errorOccurred, this, [this] { m_answered = true; });
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(server.origin().port()));
    }
    bool isAnswered() const { return m_answered; }
    bool isUpgraded() const { return m_upgraded; }

private:
    QSslSocket m_socket;
    QByteArray m_head;
    bool m_answered = false;
    bool m_upgraded = false;
};

// The process id of the devserver: this process's one child.
QString devserverPid()
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!entry.front().isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() == getpid())
            return entry;
    }
    return {};
}

QString signIn(const OrvoProject &project, const QString &email)
{
    return test::waitFor(OrvoAuth(OrvoURLSession::shared(), project)
                             .signIn(email, QString::fromLatin1(test::DevServerProcess::demoPassword)))
        .accessToken;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int signIns = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    const int frames = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    bench::LocalBackend backend(TUNORA_DEVSERVER_BINARY, TUNORA_DEVSERVER_DATA_DIR);
    if (!backend.started())
        return 1;
    test::DevServerProcess &server = backend.server();
    const OrvoProject project = server.orvoProject();
    const QString pid = devserverPid();
    const auto resident = [&] { return bench::statusMegabytes(pid, "VmRSS"); };
    std::printf("devserver resident at start: %.0f MB\n", resident());

    HttpRequest plainRead = server.request("GET", "/orvo/v1/whoami");
    plainRead.setHeader("Authorization", "Bearer " + signIn(project, QStringLiteral("kalisa@tunora.test")).toUtf8());
    URLSessionHTTPClient http;
    const auto timedRead = [&] {
        QElapsedTimer timer;
        timer.start();
        const int status = test::waitFor(http.send(plainRead)).response.statusCode;
        return std::pair(status, double(timer.nsecsElapsed()) / 1e6);
    };

    // The writer first: once the readers are open, the user may hold no more sockets.
    QStringList tokens;
    for (int i = 0; i < signIns; ++i)
        tokens.append(signIn(project, QStringLiteral("ada@tunora.test")));
    QWebSocket writer;
    writer.setSslConfiguration(URLSessionHTTPClient::sslConfiguration());
    int echoes = 0;
    QObject::connect(&writer, &QWebSocket::textMessageReceived, &writer, [&echoes] { ++echoes; });
    QNetworkRequest request(OrvoRealtime::webSocketURL(project.projectAPIURL, QStringLiteral("realtime"),
                                                       {{QStringLiteral("channel"), QStringLiteral("room")}}));
    request.setRawHeader("Authorization", "Bearer " + signIn(project, QStringLiteral("ada@tunora.test")).toUtf8());
    writer.open(request);
    if (!QTest::qWaitFor([&] { return echoes == 1; }, 60'000)) {
        std::fprintf(stderr, "the writer got no welcome\n");
        return 1;
    }

    std::vector<std::unique_ptr<SilentReader>> readers;
    for (const QString &token : tokens) {
        for (int i = 0; i < 64; ++i)
            readers.push_back(std::make_unique<SilentReader>(server, token));
        if (!QTest::qWaitFor([&] { return std::all_of(readers.begin(), readers.end(), [](const auto &r) { return r->isAnswered(); }); },
                             120'000))
            std::fprintf(stderr, "some readers got no answer within 2 minutes\n");
    }
    const auto upgraded = std::count_if(readers.begin(), readers.end(), [](const auto &r) { return r->isUpgraded(); });
    const auto [idleStatus, idleMs] = timedRead();
    std::printf("readers: %lld upgraded of %zu over %d sign-ins\n", qint64(upgraded), readers.size(), signIns);
    std::printf("idle with the readers open: %.0f MB; a plain read: %d in %.0f ms\n", resident(), idleStatus, idleMs);

    const QString message(1024 * 1024, QLatin1Char('w'));
    for (int frame = 1; frame <= frames; ++frame) {
        writer.sendTextMessage(message);
        writer.flush();
        const auto [status, ms] = timedRead();
        const bool echoed = QTest::qWaitFor([&] { return echoes == 1 + frame || writer.state() != QAbstractSocket::ConnectedState; },
                                            60'000);
        std::printf("message %d: a plain read meanwhile %d in %.0f ms; echo %s; resident %.0f MB (peak %.0f MB)\n", frame,
                    status, ms, echoed && echoes == 1 + frame ? "back" : "lost", resident(),
                    bench::statusMegabytes(pid, "VmHWM"));
    }

    writer.abort();
    readers.clear();
    // The server learns of the closes on its own time; a read answered after a pause has seen them.
    QTest::qWait(3000);
    const auto [afterStatus, afterMs] = timedRead();
    std::printf("every socket closed: %.0f MB; a plain read: %d in %.0f ms\n", resident(), afterStatus, afterMs);
    return server.stop() == 0 ? 0 : 1;
}
