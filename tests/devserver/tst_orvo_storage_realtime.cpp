#include "DevServerProcess.h"
#include "ManualClock.h"
#include "OrvoBackendError.h"
#include "OrvoRealtime.h"
#include "OrvoSession.h"
#include "OrvoStorage.h"
#include "OrvoStorageRecords.h"
#include "ScopedEnvironmentVariable.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSslSocket>
#include <QTest>
#include <QUuid>
#include <QWebSocketProtocol>

#include <optional>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

namespace {

const QString demoPassword = QString::fromLatin1(DevServerProcess::demoPassword);

// The real transport, counting what it sends by method and path.
class CountingHttp final : public HTTPClient {
public:
    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop) override
    {
        sent.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.url.path());
        co_return co_await m_http.send(std::move(request), stop);
    }
    int count(const QString &line) const { return int(sent.count(line)); }
    QStringList sent;

private:
    URLSessionHTTPClient m_http;
};

QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const UserFacingError &error) {
        return error.userFacingText();
    }
    return QStringLiteral("no error");
}

std::shared_ptr<OrvoSession> signedIn(const OrvoProject &project, const QString &email,
                                      const Clock *sinceBoot = &BootClock::instance(),
                                      OrvoURLSession transport = OrvoURLSession::shared())
{
    auto session = test::waitFor(OrvoSession::create(OrvoAuth(transport, project), std::make_shared<OrvoMemorySessionStore>(),
                                                     OrvoSession::systemWallClock, sinceBoot));
    test::waitFor(session->signIn(email, demoPassword));
    return session;
}

// The address of an account made for one test, so that no other test's sockets count against it.
QString newAccount(const OrvoProject &project)
{
    const QString email = QStringLiteral("realtime-%1@tunora.test").arg(QUuid::createUuid().toString(QUuid::Id128));
    auto session = test::waitFor(OrvoSession::create(OrvoAuth(OrvoURLSession::shared(), project),
                                                     std::make_shared<OrvoMemorySessionStore>()));
    test::waitFor(session->signUp(email, demoPassword));
    return email;
}

OrvoRealtime::TokenProvider tokensOf(const std::shared_ptr<OrvoSession> &session)
{
    return [session]() -> QCoro::Task<QString> { co_return co_await session->validAccessToken(); };
}

// What a stream delivered, as texts ("bytes:" and hex for binary frames), kept until cleared.
struct Received {
    QStringList lines;
    explicit Received(const std::shared_ptr<OrvoRealtimeStream> &stream)
    {
        QObject::connect(stream.get(), &OrvoRealtimeStream::messageReceived, stream.get(), [this, raw = stream.get()] {
            while (raw->hasMessage()) {
                const OrvoRealtimeMessage message = raw->takeMessage();
                lines.append(message.kind == OrvoRealtimeMessage::Kind::string
                                 ? message.text
                                 : QStringLiteral("bytes:") + QString::fromLatin1(message.bytes.toHex()));
            }
        });
    }
};

// A client of one channel with its own manual clock and seeded randomness, started; it first
// hears the server's welcome.
struct ChannelClient {
    ManualClock clock;
    SeededRandomSource random{5};
    OrvoRealtime realtime;
    Received heard;

    ChannelClient(const OrvoProject &project, const std::shared_ptr<OrvoSession> &session, const QString &channel)
        : realtime(QStringLiteral("realtime"), {{QStringLiteral("channel"), channel}}, tokensOf(session), project, clock,
                   random),
          heard(realtime.messages())
    {
        realtime.start();
    }
};

// One client's view of a shared manual clock, telling whether it waits to reconnect: its waits
// before a reconnect are shorter than the opening limit of an attempt.
class BackoffWatch final : public Clock {
public:
    explicit BackoffWatch(ManualClock &clock) : m_clock(clock) {}
    std::chrono::milliseconds now() const override { return m_clock.now(); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration, std::stop_token stop) override
    {
        const bool backoff = duration < OrvoRealtime::openingLimit;
        // A sleep stopped by its client's end resumes on a later turn, when this watch may be gone
        // (a failed check leaves the test early): it counts on what it holds, never on the watch.
        const std::shared_ptr<int> waits = m_waits;
        *waits += backoff ? 1 : 0;
        const auto done = qScopeGuard([waits, backoff] { *waits -= backoff ? 1 : 0; });
        co_await m_clock.sleep(duration, std::move(stop));
    }
    bool waiting() const { return *m_waits > 0; }

private:
    ManualClock &m_clock;
    std::shared_ptr<int> m_waits = std::make_shared<int>(0);
};

// A web socket client written by hand, for what a QWebSocket will not do: announce a frame it
// never sends whole, or stop reading. It keeps the server's frames as (opcode, payload).
class RawSocketClient final : public QObject {
public:
    // `receiveBuffer`: the kernel's receive buffer in bytes (0: its default); a small one holds
    // little of what the server sends while the client does not read.
    RawSocketClient(const DevServerProcess &server, const QString &token, int receiveBuffer = 0)
    {
        if (receiveBuffer > 0)
            m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBuffer);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(server.certificateAuthorityPath()));
        m_socket.setSslConfiguration(tls);
        connect(&m_socket, &QSslSocket::readyRead, this, [this] { read(); });
        connect(&m_socket, &QSslSocket::disconnected, this, [this] { m_ended = true; });
        connect(&m_socket, &QSslSocket::errorOccurred, this, [this] { m_ended = true; });
        connect(&m_socket, &QSslSocket::encrypted, this, [this, host = server.host(), token] {
            m_socket.write("GET /orvo/realtime?channel=room HTTP/1.1\r\nHost: " + host.toLatin1()
                           + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nAuthorization: Bearer "
                           + token.toLatin1() + "\r\n\r\n");
        });
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(server.origin().port()));
    }

    bool isUpgraded() const { return m_upgraded; }
    bool isEnded() const { return m_ended; }
    const QList<std::pair<int, QByteArray>> &frames() const { return m_frames; }
    // The code of the close frame the server ended with, if it has.
    std::optional<int> closeCode() const
    {
        if (m_frames.isEmpty() || m_frames.last().first != 0x8 || m_frames.last().second.size() < 2)
            return std::nullopt;
        const QByteArray &payload = m_frames.last().second;
        return quint8(payload[0]) << 8 | quint8(payload[1]);
    }
    // The reason of that close frame.
    QByteArray closeReason() const { return closeCode() ? m_frames.last().second.mid(2) : QByteArray(); }
    QSslSocket &socket() { return m_socket; }
    // A masked text frame carrying `text`.
    void sendText(const QByteArray &text) { send(0x1, text); }
    // A masked binary frame carrying `bytes`.
    void sendBinary(const QByteArray &bytes) { send(0x2, bytes); }
    // Stops reading: what the server sends stays in the network's buffers, then in its own queue.
    void pause() { m_paused = true; m_socket.setReadBufferSize(1024); }
    void resume()
    {
        m_paused = false;
        m_socket.setReadBufferSize(0);
        read();
    }

    // A masked binary frame header announcing `length` bytes, and the first `sent` of them.
    void announce(quint64 length, int sent)
    {
        QByteArray frame;
        frame += char(0x82);
        frame += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char((length >> shift) & 0xff);
        frame += QByteArray(4, '\x5a');
        frame += QByteArray(sent, 'x');
        m_socket.write(frame);
    }

private:
    void send(int opcode, const QByteArray &payload)
    {
        QByteArray frame;
        frame += char(0x80 | opcode);
        if (payload.size() < 126) {
            frame += char(0x80 | payload.size());
        } else {
            frame += char(0x80 | 127);
            for (int shift = 56; shift >= 0; shift -= 8)
                frame += char((quint64(payload.size()) >> shift) & 0xff);
        }
        const QByteArray mask("\x11\x22\x33\x44", 4);
        frame += mask;
        for (qsizetype i = 0; i < payload.size(); ++i)
            frame += char(payload[i] ^ mask[i % 4]);
        m_socket.write(frame);
    }

    void read()
    {
        if (m_paused)
            return;
        m_input += m_socket.readAll();
        if (!m_upgraded) {
            const qsizetype end = m_input.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_upgraded = m_input.startsWith("HTTP/1.1 101");
            m_input.remove(0, end + 4);
        }
        while (m_input.size() >= 2) {
            quint64 length = quint8(m_input[1]) & 0x7f;
            int head = 2;
            if (length >= 126) {
                head = length == 126 ? 4 : 10;
                if (m_input.size() < head)
                    return;
                length = 0;
                for (int i = 2; i < head; ++i)
                    length = length << 8 | quint8(m_input[i]);
            }
            if (quint64(m_input.size()) < head + length)
                return;
            m_frames.append({quint8(m_input[0]) & 0x0f, m_input.mid(head, qsizetype(length))});
            m_input.remove(0, head + qsizetype(length));
        }
    }

    QSslSocket m_socket;
    QByteArray m_input;
    bool m_upgraded = false;
    bool m_ended = false;
    bool m_paused = false;
    QList<std::pair<int, QByteArray>> m_frames;
};

// The text messages a raw client got, continuation frames joined; one longer than 64 bytes as its
// size ("1048576 bytes").
QList<QByteArray> textMessages(const RawSocketClient &client)
{
    QList<QByteArray> texts;
    bool inText = false;
    for (const auto &[opcode, payload] : client.frames()) {
        if (opcode == 0x1)
            texts.append(payload);
        else if (opcode == 0x0 && inText)
            texts.last().append(payload);
        inText = opcode == 0x1 || (opcode == 0x0 && inText);
    }
    for (QByteArray &text : texts) {
        if (text.size() > 64)
            text = QByteArray::number(text.size()) + " bytes";
    }
    return texts;
}

// The first `length` bytes of each message a raw client got after the welcome, text and binary
// alike, continuation frames joined.
QList<QByteArray> messageHeads(const RawSocketClient &client, qsizetype length)
{
    QList<QByteArray> heads;
    bool inMessage = false;
    for (const auto &[opcode, payload] : client.frames()) {
        if (opcode == 0x1 || opcode == 0x2)
            heads.append(payload.left(length));
        else if (opcode == 0x0 && inMessage && heads.last().size() < length)
            heads.last().append(payload.left(length - heads.last().size()));
        inMessage = opcode == 0x1 || opcode == 0x2 || (opcode == 0x0 && inMessage);
    }
    return heads.mid(1);
}

// `count` sockets opened with `token`, each upgraded before the next is opened; fewer when one is
// not upgraded within a minute.
std::vector<std::unique_ptr<RawSocketClient>> upgradedSockets(const DevServerProcess &server, const QString &token, int count,
                                                              int receiveBuffer = 0)
{
    std::vector<std::unique_ptr<RawSocketClient>> open;
    for (int i = 0; i < count; ++i) {
        open.push_back(std::make_unique<RawSocketClient>(server, token, receiveBuffer));
        if (!QTest::qWaitFor([&] { return open.back()->isUpgraded(); }, 60'000)) {
            open.pop_back();
            break;
        }
    }
    return open;
}

// Sends `count` text messages of 60 KiB from `writer`, each beginning with its number, reading
// its own echoes as it goes: at most 40 of them (2.4 MB) wait for it. The texts sent, in order;
// fewer when an echo stopped coming.
QStringList sendFlood(OrvoRealtime &writer, const Received &echoes, int count)
{
    const QString chunk(60 * 1024, QLatin1Char('m'));
    const qsizetype echoesBefore = echoes.lines.size();
    QStringList sent;
    for (int i = 0; i < count; ++i) {
        sent.append(QString::number(i) + chunk.left(chunk.size() - 8));
        test::waitFor(writer.send(sent.last()));
        // Few in flight: a writer's own unread echoes must stay well below what waits for a silent
        // reader, or a busy machine makes the writer look as slow as they are.
        if (!QTest::qWaitFor([&] { return echoes.lines.size() - echoesBefore > i - 8; }, 60'000))
            break;
    }
    return sent;
}

// Peak resident memory of process `pid` in kB (VmHWM), as the kernel counts it.
qint64 peakResidentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// This process's children that run the devserver.
QSet<qint64> devserverChildren()
{
    QSet<qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype nameEnd = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
        if (line.contains("(tunora-devserv") && fields.value(1).toLongLong() == QCoreApplication::applicationPid())
            children.insert(entry.toLongLong());
    }
    return children;
}

// Starts `server` for a test that reads its peak memory, without the sanitizer's quarantine of
// freed blocks, which would hide the server's own peak. The server's process id; 0 when it did not
// start or cannot be told apart.
qint64 startMeasured(DevServerProcess &server)
{
    const ScopedEnvironmentVariable noQuarantine(
        "ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    const QSet<qint64> before = devserverChildren();
    if (!server.start())
        return 0;
    const QSet<qint64> started = devserverChildren() - before;
    return started.size() == 1 ? *started.begin() : 0;
}

} // namespace

// Object storage and the realtime socket of the backend platform, end to end on the devserver.
class TestOrvoStorageRealtime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("3600")});
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        qputenv("TUNORA_EXTRA_CA_CERTS", m_server.certificateAuthorityPath().toUtf8());
    }

    void storageEndToEnd()
    {
        const OrvoProject project = m_server.orvoProject();
        auto http = std::make_shared<CountingHttp>();
        const OrvoStorage storage(OrvoURLSession{http}, project);
        const auto session = signedIn(project, QStringLiteral("ada@tunora.test"));
        const QString token = test::waitFor(session->validAccessToken());
        QByteArray bytes(300 * 1024, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(QRandomGenerator::global()->bounded(256));

        const OrvoStorageObject uploaded = test::waitFor(
            storage.upload(bytes, "photos", "cover.png", QStringLiteral("image/png"), std::nullopt, std::nullopt, token));
        QCOMPARE(uploaded.status, QStringLiteral("ready"));
        QCOMPARE(uploaded.sizeBytes, bytes.size());
        QCOMPARE(http->count("POST /orvo/storage/uploads"), 1);
        const auto listed = test::waitFor(storage.list(QStringLiteral("photos"), 10, token));
        QVERIFY(!listed.isEmpty());
        QCOMPARE(listed.first().id, uploaded.id);
        QCOMPARE(test::waitFor(storage.download(uploaded.id, token)), bytes);

        // Someone else's object is not there for them.
        const auto other = signedIn(project, QStringLiteral("kalisa@tunora.test"));
        const QString otherToken = test::waitFor(other->validAccessToken());
        const QString notFound = QStringLiteral("Backend request failed with status 404: Object not found");
        QCOMPARE(errorOf([&] { test::waitFor(storage.download(uploaded.id, otherToken)); }), notFound);
        QCOMPARE(errorOf([&] { test::waitFor(storage.deleteObject(uploaded.id, otherToken)); }), notFound);

        QCOMPARE(test::waitFor(storage.deleteObject(uploaded.id, token)).id, uploaded.id);
        QCOMPARE(errorOf([&] { test::waitFor(storage.download(uploaded.id, token)); }), notFound);

        // An expired first instruction: exactly one more create, then it goes through.
        http->sent.clear();
        const OrvoStorageObject stale = test::waitFor(
            storage.upload("abc", "attachments", "stale-signature.txt", QStringLiteral("text/plain"), std::nullopt, std::nullopt, token));
        QCOMPARE(stale.status, QStringLiteral("ready"));
        QCOMPARE(http->count("POST /orvo/storage/uploads"), 2);
        QCOMPARE(http->sent.size(), 5);
        QCOMPARE(test::waitFor(storage.download(stale.id, token)), QByteArray("abc"));
    }

    void storageRefusals_data()
    {
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");

        QTest::addRow("no token") << "photos" << "a.png" << qint64(1) << false << 401;
        QTest::addRow("other bucket") << "videos" << "a.png" << qint64(1) << true << 400;
        QTest::addRow("empty filename") << "photos" << "" << qint64(1) << true << 400;
        QTest::addRow("slash in filename") << "photos" << "a/b.png" << qint64(1) << true << 400;
        QTest::addRow("control character") << "photos" << "a\tb.png" << qint64(1) << true << 400;
        QTest::addRow("filename over 255") << "photos" << QString(256, 'a') << qint64(1) << true << 400;
        QTest::addRow("negative size") << "photos" << "a.png" << qint64(-1) << true << 400;
        QTest::addRow("over 10 MiB") << "photos" << "a.png" << qint64(10 * 1024 * 1024 + 1) << true << 413;
    }

    void storageRefusals()
    {
        QFETCH(QString, bucket);
        QFETCH(QString, filename);
        QFETCH(qint64, size);
        QFETCH(bool, withToken);
        const OrvoProject project = m_server.orvoProject();
        const QString token = withToken ? test::waitFor(signedIn(project, "ada@tunora.test")->validAccessToken()) : QString();
        const OrvoStorage storage(OrvoURLSession::shared(), project);
        const QString error = errorOf([&] { test::waitFor(storage.createUpload(bucket, filename, std::nullopt, size, std::nullopt, token)); });
        QFETCH(int, status);
        QVERIFY2(error.startsWith(QStringLiteral("Backend request failed with status %1: ").arg(status)), qPrintable(error));
    }

    // The signed URL is the only credential of a transfer, and it holds to what was declared.
    void signedTransferRefusals()
    {
        const OrvoProject project = m_server.orvoProject();
        const OrvoStorage storage(OrvoURLSession::shared(), project);
        const QString token = test::waitFor(signedIn(project, QStringLiteral("ada@tunora.test"))->validAccessToken());
        const OrvoStorageUploadResponse created = test::waitFor(
            storage.createUpload("attachments", "note.txt", QStringLiteral("text/plain"), 3, std::nullopt, token));
        const auto put = [](QUrl url, const QByteArray &method, const QByteArray &type, const QByteArray &body) {
            HttpRequest request;
            request.method = method;
            request.url = url;
            request.setHeader("Content-Type", type);
            request.body = body;
            URLSessionHTTPClient http;
            return test::waitFor(http.send(request)).response.statusCode;
        };
        QUrl tampered = created.upload.url;
        tampered.setQuery(tampered.query().replace(QStringLiteral("signature="), QStringLiteral("signature=x")));
        QCOMPARE(put(tampered, "PUT", "text/plain", "abc"), 403);
        QCOMPARE(put(created.upload.url, "POST", "text/plain", "abc"), 403);
        QCOMPARE(put(created.upload.url, "PUT", "image/png", "abc"), 400);
        QCOMPARE(put(created.upload.url, "PUT", "text/plain", "abcd"), 413);
        QCOMPARE(errorOf([&] { test::waitFor(storage.confirmUpload(created.object.id, 3, std::nullopt, token)); }).left(43),
                 QStringLiteral("Backend request failed with status 409: The"));
        QCOMPARE(put(created.upload.url, "PUT", "text/plain", "abc"), 200);
        QCOMPARE(errorOf([&] { test::waitFor(storage.confirmUpload(created.object.id, 4, std::nullopt, token)); }).left(43),
                 QStringLiteral("Backend request failed with status 400: The"));
        QCOMPARE(test::waitFor(storage.confirmUpload(created.object.id, 3, std::nullopt, token)).status, QStringLiteral("ready"));
        // Confirmed, it stays as listed: the still-valid signed address cannot rewrite it.
        QCOMPARE(put(created.upload.url, "PUT", "text/plain", "xy"), 409);
        QCOMPARE(test::waitFor(storage.download(created.object.id, token)), QByteArray("abc"));
        QCOMPARE(errorOf([&] { test::waitFor(storage.list(std::nullopt, 101, token)); }),
                 QStringLiteral("Backend request failed with status 400: limit must be 0 to 100"));
        QCOMPARE(test::waitFor(storage.deleteObject(created.object.id, token)).id, created.object.id);
    }

    void realtimeGate_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");

        QTest::addRow("no token") << "/orvo/realtime?channel=room" << false << 401;
        QTest::addRow("channel with a space") << "/orvo/realtime?channel=a%20b" << true << 400;
        QTest::addRow("no channel") << "/orvo/realtime" << true << 400;
        QTest::addRow("channel over 64") << "/orvo/realtime?channel=" + QString(65, 'a') << true << 400;
        QTest::addRow("other path") << "/orvo/realtime/x?channel=room" << true << 404;
    }

    void realtimeGate()
    {
        QFETCH(QString, target);
        QFETCH(bool, withToken);
        HttpRequest request;
        request.url = QUrl(m_server.origin().toString() + target);
        request.setHeader("Connection", "Upgrade");
        request.setHeader("Upgrade", "websocket");
        if (withToken)
            request.setHeader("Authorization", "Bearer " + test::waitFor(signedIn(m_server.orvoProject(), "ada@tunora.test")->validAccessToken()).toUtf8());
        URLSessionHTTPClient http;
        QTEST(test::waitFor(http.send(request)).response.statusCode, "status");
    }

    // Two clients of one user on a channel; the server drops them; their tokens expire.
    void realtimeEndToEnd()
    {
        const OrvoProject project = m_server.orvoProject();
        ManualClock sinceBoot;
        auto http = std::make_shared<CountingHttp>();
        const auto session = signedIn(project, QStringLiteral("ada@tunora.test"), &sinceBoot, OrvoURLSession{http});
        ManualClock clock;
        SeededRandomSource random(5);
        const OrvoQueryItems room{{QStringLiteral("channel"), QStringLiteral("room")}};
        OrvoRealtime a(QStringLiteral("/realtime/"), room, tokensOf(session), project, clock, random);
        OrvoRealtime b(QStringLiteral("realtime"), room, tokensOf(session), project, clock, random);
        Received as(a.messages());
        Received bs(b.messages());
        a.start();
        b.start();
        const QString welcome = QStringLiteral(R"({"type":"welcome"})");
        QTRY_COMPARE_WITH_TIMEOUT(as.lines, QStringList{welcome}, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(bs.lines, QStringList{welcome}, 60'000);
        test::waitFor(a.send(QStringLiteral("hello")));
        test::waitFor(a.send(OrvoRealtimeMessage::data("\x01\x02")));
        QTRY_COMPARE_WITH_TIMEOUT(as.lines, QStringList({welcome, "hello", "bytes:0102"}), 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(bs.lines, QStringList({welcome, "hello"}), 60'000);

        // Dropped: sends wait, and go out in order once reconnected.
        as.lines.clear();
        bs.lines.clear();
        QVERIFY(m_server.dropSockets());
        // Both wait to reconnect; an open socket's ping timer sleeps on the clock too.
        const auto bothWaiting = [&] {
            return a.state() == OrvoRealtime::State::reconnecting && b.state() == OrvoRealtime::State::reconnecting
                   && clock.sleeperCount() == 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(bothWaiting(), 60'000);
        test::waitFor(a.send(QStringLiteral("q1")));
        test::waitFor(a.send(QStringLiteral("q2")));
        QCOMPARE(a.pendingSendCount(), 2);
        clock.advance(500ms);
        QTRY_COMPARE_WITH_TIMEOUT(as.lines, QStringList({welcome, "q1", "q2"}), 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(b.state(), OrvoRealtime::State::connected, 60'000);

        // The token expires: the server closes both sockets, one refresh serves both reconnects.
        http->sent.clear();
        sinceBoot.advance(901s);
        QVERIFY(m_server.advanceClock(901s));
        QTRY_VERIFY_WITH_TIMEOUT(bothWaiting(), 60'000);
        as.lines.clear();
        bs.lines.clear();
        clock.advance(500ms);
        QTRY_COMPARE_WITH_TIMEOUT(as.lines, QStringList{welcome}, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(bs.lines.value(0), welcome, 60'000);
        QCOMPARE(http->count("POST /orvo/auth/refresh"), 1);
        QCOMPARE(a.state(), OrvoRealtime::State::connected);
        a.close();
        b.close();
    }

    // A token's expiry closes every socket opened with it (1008), as many as a session may hold:
    // closing one while the server walks them must not pass over another.
    void realtimeClosesEverySocketWhenItsTokenExpires()
    {
        const QString token = test::waitFor(signedIn(m_server.orvoProject(), "kalisa@tunora.test")->validAccessToken());
        const auto open = upgradedSockets(m_server, token, 64);
        QCOMPARE(open.size(), 64u);
        QVERIFY(m_server.advanceClock(901s));
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(open.begin(), open.end(),
                                             [](const auto &client) {
                                                 return client->closeCode() == int(QWebSocketProtocol::CloseCodePolicyViolated);
                                             }),
                                 60'000);
    }

    // A socket lives no longer than its token: with the server's clock moved to a few seconds
    // before the expiry, and no message passing, it is closed (1008, "token expired") once the
    // expiry comes.
    void realtimeClosesASocketWhenItsTokenExpiresWithNothingPassing()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const QString token = test::waitFor(signedIn(server.orvoProject(), newAccount(server.orvoProject()))->validAccessToken());
        RawSocketClient client(server, token);
        QTRY_VERIFY_WITH_TIMEOUT(client.isUpgraded() && !client.frames().isEmpty(), 60'000);
        const QJsonObject claims = QJsonDocument::fromJson(QByteArray::fromBase64(token.section(QLatin1Char('.'), 1, 1).toLatin1(),
                                                                                  QByteArray::Base64UrlEncoding))
                                       .object();
        const qint64 expiresAt = claims.value("exp").toInteger();
        QVERIFY(expiresAt > 0);
        // The server's clock is the system's until moved.
        QVERIFY(server.advanceClock(std::chrono::seconds(expiresAt - QDateTime::currentSecsSinceEpoch() - 3)));
        QTRY_VERIFY_WITH_TIMEOUT(client.isEnded(), 60'000);
        QCOMPARE(client.closeCode(), std::optional<int>(int(QWebSocketProtocol::CloseCodePolicyViolated)));
        QCOMPARE(client.closeReason(), QByteArray("token expired"));
        QCOMPARE(textMessages(client), QList<QByteArray>{R"({"type":"welcome"})"});
        QCOMPARE(server.stop(), 0);
    }

    // A frame header over the limit is refused (1009) as it arrives: the server never waits for,
    // or holds, the body it announces.
    void realtimeRefusesAnOversizedFrameAtItsHeader()
    {
        const QString token = test::waitFor(signedIn(m_server.orvoProject(), "ada@tunora.test")->validAccessToken());
        RawSocketClient client(m_server, token);
        QTRY_VERIFY_WITH_TIMEOUT(client.isUpgraded(), 60'000);
        client.announce(quint64(256) * 1024 * 1024, 1024);
        QTRY_VERIFY_WITH_TIMEOUT(client.closeCode(), 60'000);
        QCOMPARE(*client.closeCode(), int(QWebSocketProtocol::CloseCodeTooMuchData));
    }

    // A reader that stops reading is dropped once its queue passes the bound, while the channel
    // goes on serving the others: it gets fewer than all of the broadcast, then its end.
    void realtimeDropsAReaderThatStopsReading()
    {
        const OrvoProject project = m_server.orvoProject();
        const auto session = signedIn(project, QStringLiteral("ada@tunora.test"));
        RawSocketClient reader(m_server, test::waitFor(session->validAccessToken()));
        QTRY_VERIFY_WITH_TIMEOUT(reader.isUpgraded() && !reader.frames().isEmpty(), 60'000);
        reader.pause();
        ChannelClient writer(project, session, QStringLiteral("room"));
        QTRY_COMPARE_WITH_TIMEOUT(writer.heard.lines.size(), 1, 60'000);
        // 60 MB in all, far past the bound and what the network's buffers hold.
        constexpr int count = 1000;
        QCOMPARE(sendFlood(writer.realtime, writer.heard, count).size(), count);
        QTRY_COMPARE_WITH_TIMEOUT(writer.heard.lines.size(), 1 + count, 120'000);
        QCOMPARE(writer.realtime.state(), OrvoRealtime::State::connected);
        reader.resume();
        QTRY_VERIFY_WITH_TIMEOUT(reader.isEnded(), 60'000);
        QVERIFY2(reader.frames().size() < 1 + count, qPrintable(QString::number(reader.frames().size())));
        writer.realtime.close();
    }

    // Forty clients on a channel are dropped, and dropped again while they reconnect: whatever
    // moment each socket died at, each client opens a socket that is served, and the next
    // broadcast reaches every one.
    void realtimeRecoversFromADropWhileItReconnects_data()
    {
        QTest::addColumn<int>("openBeforeTheDrop");
        QTest::addRow("none open again yet") << 0;
        QTest::addRow("the first open again") << 1;
        QTest::addRow("half open again") << 20;
        QTest::addRow("all but one open again") << 39;
    }

    void realtimeRecoversFromADropWhileItReconnects()
    {
        QFETCH(int, openBeforeTheDrop);
        const OrvoProject project = m_server.orvoProject();
        const auto session = signedIn(project, QStringLiteral("ada@tunora.test"));
        ManualClock clock;
        SeededRandomSource random(11);
        const OrvoQueryItems storm{{QStringLiteral("channel"), QStringLiteral("storm")}};
        constexpr int count = 40;
        std::vector<std::unique_ptr<BackoffWatch>> clocks;
        std::vector<std::unique_ptr<OrvoRealtime>> clients;
        std::vector<std::unique_ptr<Received>> heard;
        for (int i = 0; i < count; ++i) {
            clocks.push_back(std::make_unique<BackoffWatch>(clock));
            clients.push_back(std::make_unique<OrvoRealtime>(QStringLiteral("realtime"), storm, tokensOf(session),
                                                             project, *clocks.back(), random));
            heard.push_back(std::make_unique<Received>(clients.back()->messages()));
            clients.back()->start();
        }
        const auto connected = [&] {
            return int(std::count_if(clients.begin(), clients.end(),
                                     [](const auto &client) { return client->state() == OrvoRealtime::State::connected; }));
        };
        // No attempt is under way: each client is connected or waits to reconnect.
        const auto settled = [&] {
            for (int i = 0; i < count; ++i) {
                if (clients[i]->state() != OrvoRealtime::State::connected && !clocks[i]->waiting())
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(connected() == count, 60'000);
        QVERIFY(m_server.dropSockets());
        QTRY_VERIFY_WITH_TIMEOUT(connected() == 0 && settled(), 60'000);
        clock.advance(500ms);
        QTRY_VERIFY_WITH_TIMEOUT(connected() >= openBeforeTheDrop, 60'000);
        QVERIFY(m_server.dropSockets());

        // A client learns of its drop only when the close reaches it, so a probe sent meanwhile
        // may fail or be lost; each round waits until every client heard the probe or one is dropped.
        // A client that says connected on a socket the server has let go never hears it.
        const auto heardByAll = [&](const QString &probe) {
            return std::all_of(heard.begin(), heard.end(), [&](const auto &lines) { return lines->lines.contains(probe); });
        };
        bool served = false;
        for (int round = 0; round < 40 && !served; ++round) {
            QTRY_VERIFY_WITH_TIMEOUT(settled(), 60'000);
            if (connected() < count) {
                clock.advance(std::chrono::milliseconds(qint64(OrvoRealtime::maxBackoff * 1000)));
                continue;
            }
            const QString probe = QStringLiteral("probe %1").arg(round);
            try {
                test::waitFor(clients.front()->send(probe));
            } catch (const TransportError &) {
                // The sender's socket was already closing: its drop shows, and the next round sends again.
            }
            QTRY_VERIFY_WITH_TIMEOUT(heardByAll(probe) || connected() < count, 60'000);
            served = heardByAll(probe);
        }
        QVERIFY(served);
        for (const auto &client : clients)
            client->close();
        // A closed client's sleeps (an open socket's ping timer) end on a later turn: the clocks
        // they sleep on must outlive them.
        QTRY_COMPARE_WITH_TIMEOUT(clock.sleeperCount(), 0, 60'000);
    }

    // One user holds at most 64 sockets, however many times they signed in: the next upgrade is
    // refused at the gate whichever session asks, another user still gets one, and a socket that
    // goes makes room for one more.
    void realtimeLimitsTheSocketsOfAUser()
    {
        const OrvoProject project = m_server.orvoProject();
        const QString email = newAccount(project);
        QStringList tokens;
        for (int i = 0; i < 3; ++i)
            tokens.append(test::waitFor(signedIn(project, email)->validAccessToken()));
        auto open = upgradedSockets(m_server, tokens[0], 32);
        QCOMPARE(open.size(), 32u);
        const auto more = upgradedSockets(m_server, tokens[1], 32);
        QCOMPARE(more.size(), 32u);
        const auto upgrade = [&](const QString &token) {
            HttpRequest request;
            request.url = QUrl(m_server.origin().toString() + "/orvo/realtime?channel=room");
            request.setHeader("Connection", "Upgrade");
            request.setHeader("Upgrade", "websocket");
            request.setHeader("Authorization", "Bearer " + token.toUtf8());
            URLSessionHTTPClient http;
            try {
                return test::waitFor(http.send(request)).response.statusCode;
            } catch (const TransportError &) {
                return 0;
            }
        };
        QCOMPARE(upgrade(tokens[2]), 429);
        QCOMPARE(upgrade(tokens[0]), 429);
        RawSocketClient otherUser(m_server, test::waitFor(signedIn(project, "kalisa@tunora.test")->validAccessToken()));
        QTRY_VERIFY_WITH_TIMEOUT(otherUser.isUpgraded() || otherUser.isEnded(), 60'000);
        QVERIFY(otherUser.isUpgraded());
        open.back()->socket().abort();
        open.pop_back();
        RawSocketClient again(m_server, tokens[2]);
        QTRY_VERIFY_WITH_TIMEOUT(again.isUpgraded() || again.isEnded(), 60'000);
        QVERIFY(again.isUpgraded());
    }

    // What the client may send, the server carries: no send that succeeds kills the socket, and
    // the one the client refuses fails at the caller, leaving the socket as it was.
    void realtimeCarriesEveryMessageTheClientSends()
    {
        const OrvoProject project = m_server.orvoProject();
        const auto session = signedIn(project, QStringLiteral("ada@tunora.test"));
        ChannelClient client(project, session, QStringLiteral("sizes"));
        QTRY_COMPARE_WITH_TIMEOUT(client.heard.lines.size(), 1, 60'000);
        const QString overOld(64 * 1024 + 1, QLatin1Char('a'));
        const QByteArray atLimit(OrvoRealtime::maximumMessageBytes, 'b');
        test::waitFor(client.realtime.send(overOld));
        test::waitFor(client.realtime.send(OrvoRealtimeMessage::data(atLimit)));
        std::optional<TransportError::Kind> refused;
        try {
            test::waitFor(client.realtime.send(QString(OrvoRealtime::maximumMessageBytes + 1, QLatin1Char('c'))));
        } catch (const TransportError &error) {
            refused = error.kind();
        }
        QCOMPARE(refused, std::optional(TransportError::Kind::Other));
        test::waitFor(client.realtime.send(QStringLiteral("after")));
        QTRY_COMPARE_WITH_TIMEOUT(client.heard.lines.size(), 4, 60'000);
        QCOMPARE(client.heard.lines.at(1), overOld);
        QCOMPARE(client.heard.lines.at(2), QStringLiteral("bytes:") + QString::fromLatin1(atLimit.toHex()));
        QCOMPARE(client.heard.lines.at(3), QStringLiteral("after"));
        QCOMPARE(client.realtime.state(), OrvoRealtime::State::connected);
        client.realtime.close();
    }

    // One message that the user's sockets cannot all hold within the server's budget: the readers
    // it would pass the budget for are closed (1008) before it is queued for them and get none of
    // it; the others get it whole, and the sender and a reader that reads keep getting messages.
    void realtimeClosesReadersPastTheBudgetBeforeQueuing()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        const auto session = signedIn(project, QStringLiteral("ada@tunora.test"));
        const QString token = test::waitFor(session->validAccessToken());
        ChannelClient writer(project, session, QStringLiteral("room"));
        QTRY_COMPARE_WITH_TIMEOUT(writer.heard.lines.size(), 1, 60'000);
        RawSocketClient reading(server, token);
        QTRY_VERIFY_WITH_TIMEOUT(reading.isUpgraded() && !reading.frames().isEmpty(), 60'000);
        // The rest of the user's 64 never read: 64 MB for one message of 1 MiB, past the budget.
        auto silent = upgradedSockets(server, token, 62);
        QCOMPARE(silent.size(), 62u);
        for (const auto &reader : silent)
            reader->pause();

        const QByteArray welcome = R"({"type":"welcome"})";
        const QString large(OrvoRealtime::maximumMessageBytes, QLatin1Char('l'));
        test::waitFor(writer.realtime.send(large));
        test::waitFor(writer.realtime.send(QStringLiteral("after")));
        QTRY_COMPARE_WITH_TIMEOUT(writer.heard.lines.size(), 3, 60'000);
        QVERIFY(writer.heard.lines.at(1) == large);
        QCOMPARE(writer.heard.lines.at(2), QStringLiteral("after"));
        const QList<QByteArray> whole{welcome, QByteArray::number(large.size()) + " bytes", "after"};
        QTRY_COMPARE_WITH_TIMEOUT(textMessages(reading), whole, 60'000);

        for (const auto &reader : silent)
            reader->resume();
        const auto finished = [](const RawSocketClient &reader) {
            return reader.closeCode() || (!reader.frames().isEmpty() && reader.frames().last().second == "after");
        };
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(silent.begin(), silent.end(), [&](const auto &reader) { return finished(*reader); }),
                                 60'000);
        int closed = 0;
        for (const auto &reader : silent) {
            if (reader->closeCode()) {
                ++closed;
                QCOMPARE(*reader->closeCode(), int(QWebSocketProtocol::CloseCodePolicyViolated));
                QCOMPARE(textMessages(*reader), QList<QByteArray>{welcome});
            } else {
                QCOMPARE(textMessages(*reader), whole);
            }
        }
        QVERIFY(closed > 0);
        QCOMPARE(writer.realtime.state(), OrvoRealtime::State::connected);
        writer.realtime.close();
        QCOMPARE(server.stop(), 0);
    }

    // Largest messages to 62 readers that never read: what the server holds for them, the
    // buffers their encryption keeps included, stays within the budget and a little, not twice it.
    void realtimeHoldsLargeMessagesWithinTheBudget()
    {
        DevServerProcess server;
        const qint64 pid = startMeasured(server);
        QVERIFY2(pid > 0, qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        const auto session = signedIn(project, QStringLiteral("ada@tunora.test"));
        const QString token = test::waitFor(session->validAccessToken());
        ChannelClient writer(project, session, QStringLiteral("room"));
        QTRY_COMPARE_WITH_TIMEOUT(writer.heard.lines.size(), 1, 60'000);
        auto silent = upgradedSockets(server, token, 63);
        QCOMPARE(silent.size(), 63u);
        for (const auto &reader : silent)
            reader->pause();
        const qint64 peakBefore = peakResidentKb(pid);

        const QString large(OrvoRealtime::maximumMessageBytes, QLatin1Char('l'));
        constexpr int count = 3;
        for (int i = 0; i < count; ++i) {
            test::waitFor(writer.realtime.send(large));
            QTRY_COMPARE_WITH_TIMEOUT(writer.heard.lines.size(), 2 + i, 60'000);
        }
        QCOMPARE(writer.realtime.state(), OrvoRealtime::State::connected);
        const qint64 growthKb = peakResidentKb(pid) - peakBefore;
        qInfo("devserver peak resident memory: %lld kB with the sockets open, %lld kB more after %d messages", peakBefore,
              growthKb, count);
        // The budget, one message read and one being sent, and their copies.
        QVERIFY2(growthKb < 100 * 1024, qPrintable(QString::number(growthKb)));
        writer.realtime.close();
        QCOMPARE(server.stop(), 0);
    }

    // Twenty readers that never read, on one channel with a reader that does: the slowest are
    // closed once all queues together pass the server's budget, the server's peak memory stays
    // bounded, and the reading reader gets every message in order.
    void realtimeBoundsWhatWaitsForSilentReaders()
    {
        DevServerProcess server;
        const qint64 pid = startMeasured(server);
        QVERIFY2(pid > 0, qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        const auto session = signedIn(project, QStringLiteral("ada@tunora.test"));
        const QString token = test::waitFor(session->validAccessToken());
        std::vector<std::unique_ptr<RawSocketClient>> silent;
        for (int i = 0; i < 20; ++i)
            silent.push_back(std::make_unique<RawSocketClient>(server, token));
        for (const auto &reader : silent) {
            QTRY_VERIFY_WITH_TIMEOUT(reader->isUpgraded() && !reader->frames().isEmpty(), 60'000);
            reader->pause();
        }
        ManualClock clock;
        SeededRandomSource random(5);
        const OrvoQueryItems room{{QStringLiteral("channel"), QStringLiteral("room")}};
        OrvoRealtime reading(QStringLiteral("realtime"), room, tokensOf(session), project, clock, random);
        OrvoRealtime writer(QStringLiteral("realtime"), room, tokensOf(session), project, clock, random);
        Received read(reading.messages());
        Received echoes(writer.messages());
        reading.start();
        writer.start();
        QTRY_VERIFY_WITH_TIMEOUT(read.lines.size() == 1 && echoes.lines.size() == 1, 60'000);
        const qint64 peakBefore = peakResidentKb(pid);

        // 24 MB from the writer: 480 MB for the silent readers, were each held to its own bound.
        constexpr int count = 400;
        const QStringList sent = sendFlood(writer, echoes, count);
        QCOMPARE(sent.size(), count);
        QTRY_COMPARE_WITH_TIMEOUT(echoes.lines.size(), 1 + count, 120'000);
        QTRY_COMPARE_WITH_TIMEOUT(read.lines.size(), 1 + count, 120'000);
        QCOMPARE(read.lines.mid(1), sent);
        QCOMPARE(reading.state(), OrvoRealtime::State::connected);
        QCOMPARE(writer.state(), OrvoRealtime::State::connected);
        const qint64 growthKb = peakResidentKb(pid) - peakBefore;
        qInfo("devserver peak resident memory: %lld kB before the flood, %lld kB more during it", peakBefore, growthKb);
        QVERIFY2(growthKb < 256 * 1024, qPrintable(QString::number(growthKb)));
        // Reading again, each silent reader finds its connection closed before the end.
        for (const auto &reader : silent) {
            reader->resume();
            QTRY_VERIFY_WITH_TIMEOUT(reader->isEnded(), 60'000);
            QVERIFY(reader->frames().size() < 1 + count);
        }
        reading.close();
        writer.close();
        QCOMPARE(server.stop(), 0);
    }

    // A writer that never reads sends the largest messages as fast as the network takes them, on a
    // channel with a reader that reads and readers that stall, far past the budget. It falls behind
    // on its own echoes and is held back, and the reader that reads writes too: the writer is closed
    // and dropped while its next messages arrive (dropping it reads them): what it delivers then is
    // never served inside the route's turn. The reader that reads keeps its socket, and the server
    // stops cleanly (0) after the fan-out.
    void realtimeSurvivesAWriterDroppedWhileItWrites()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        const auto session = signedIn(project, QStringLiteral("ada@tunora.test"));
        const QString token = test::waitFor(session->validAccessToken());
        ChannelClient reading(project, session, QStringLiteral("room"));
        QTRY_COMPARE_WITH_TIMEOUT(reading.heard.lines.size(), 1, 60'000);
        auto stalled = upgradedSockets(server, token, 48);
        QCOMPARE(stalled.size(), 48u);
        for (const auto &reader : stalled)
            reader->pause();
        RawSocketClient writer(server, token);
        QTRY_VERIFY_WITH_TIMEOUT(writer.isUpgraded() && !writer.frames().isEmpty(), 60'000);
        writer.pause();
        const QByteArray large(OrvoRealtime::maximumMessageBytes, 'w');
        // The next message goes as soon as the network has taken most of the last.
        const auto writeMore = [&] {
            if (!writer.isEnded() && writer.socket().bytesToWrite() + writer.socket().encryptedBytesToWrite() < large.size() / 2)
                writer.sendText(large);
        };
        QObject::connect(&writer.socket(), &QSslSocket::encryptedBytesWritten, &writer, writeMore);
        writeMore();
        // Held back, the writer would wait with what it holds, within the budget, for as long as it
        // does not read: the reader's messages put it past.
        for (int i = 0; i < 1000 && !writer.isEnded() && server.isRunning(); i += 20)
            sendFlood(reading.realtime, reading.heard, 20);

        QTRY_VERIFY_WITH_TIMEOUT(writer.isEnded() || !server.isRunning(), 120'000);
        QVERIFY(server.isRunning());
        QCOMPARE(reading.realtime.state(), OrvoRealtime::State::connected);
        QVERIFY2(reading.heard.lines.contains(QString::fromLatin1(large)), qPrintable(QString::number(reading.heard.lines.size())));
        reading.realtime.close();
        QCOMPARE(server.stop(), 0);
    }

    // A reader that reads and readers that stall, on one channel under a fan-out past the budget:
    // the stalled ones are closed (1008, "reader too slow"), the one that reads gets every message
    // on its socket, and so does the writer.
    void realtimeClosesTheReaderThatFallsBehindNotTheOneThatReads()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        const auto session = signedIn(project, QStringLiteral("ada@tunora.test"));
        const QString token = test::waitFor(session->validAccessToken());
        RawSocketClient prompt(server, token);
        QTRY_VERIFY_WITH_TIMEOUT(prompt.isUpgraded() && !prompt.frames().isEmpty(), 60'000);
        ChannelClient writer(project, session, QStringLiteral("room"));
        QTRY_COMPARE_WITH_TIMEOUT(writer.heard.lines.size(), 1, 60'000);
        auto stalled = upgradedSockets(server, token, 62);
        QCOMPARE(stalled.size(), 62u);
        for (const auto &reader : stalled)
            reader->pause();

        const QString large(OrvoRealtime::maximumMessageBytes, QLatin1Char('l'));
        const QByteArray largeText = QByteArray::number(large.size()) + " bytes";
        // Past what one socket may hold: no reader that never reads outlasts it. The first message
        // cannot tell the readers apart (none has had one to take), each later one can.
        constexpr int count = 18;
        for (int i = 1; i <= count; ++i) {
            test::waitFor(writer.realtime.send(large));
            QTRY_VERIFY_WITH_TIMEOUT((writer.heard.lines.count(large) == i && textMessages(prompt).count(largeText) == i)
                                         || prompt.closeCode() || prompt.isEnded()
                                         || writer.realtime.state() != OrvoRealtime::State::connected,
                                     120'000);
            QVERIFY2(!prompt.closeCode() && !prompt.isEnded(), prompt.closeReason().constData());
            QCOMPARE(writer.realtime.state(), OrvoRealtime::State::connected);
        }
        for (const auto &reader : stalled)
            reader->resume();
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(stalled.begin(), stalled.end(), [](const auto &reader) { return reader->isEnded(); }),
                                 120'000);
        int told = 0;
        for (const auto &reader : stalled) {
            QVERIFY(textMessages(*reader).count(largeText) < count);
            if (reader->closeCode()) {
                ++told;
                QCOMPARE(*reader->closeCode(), int(QWebSocketProtocol::CloseCodePolicyViolated));
                QCOMPARE(reader->closeReason(), QByteArray("reader too slow"));
            }
        }
        // Each gets its close frame when the network's buffers have room for it, before the end.
        QVERIFY(told > 0);
        QVERIFY(!prompt.isEnded());
        writer.realtime.close();
        QCOMPARE(server.stop(), 0);
    }

    // Readers of one user that stopped at its first message, and another user's reader that stops
    // only later, but then holds more of that user's messages than each of those readers holds:
    // when the first user's messages pass the server's budget, readers of the first user are
    // closed, and the later one keeps its socket and gets every message once it reads again. (The
    // readers closed here are those being served: who goes when a reader that reads needs room is
    // realtimeMakesRoomFromAnotherUsersStalledReaders, and the ranking itself tst_realtime_budget.)
    void realtimeClosesTheReaderThatStoppedFirst()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        const auto first = signedIn(project, newAccount(project));
        ChannelClient writer(project, first, QStringLiteral("room"));
        QTRY_COMPARE_WITH_TIMEOUT(writer.heard.lines.size(), 1, 60'000);
        constexpr int smallBuffer = 4096;
        auto stopped = upgradedSockets(server, test::waitFor(first->validAccessToken()), 47, smallBuffer);
        QCOMPARE(stopped.size(), 47u);
        const QString large(OrvoRealtime::maximumMessageBytes, QLatin1Char('l'));
        const QByteArray largeText = QByteArray::number(large.size()) + " bytes";
        const auto send = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const qsizetype echoes = writer.heard.lines.size();
                test::waitFor(writer.realtime.send(large));
                QTRY_VERIFY_WITH_TIMEOUT(writer.heard.lines.size() > echoes
                                             || writer.realtime.state() != OrvoRealtime::State::connected,
                                         60'000);
                QCOMPARE(writer.realtime.state(), OrvoRealtime::State::connected);
            }
        };
        for (const auto &reader : stopped)
            reader->pause();
        send(1);

        // The other user's reader stops, then that user's writer sends: 8 MiB wait for the reader.
        const QString otherToken = test::waitFor(signedIn(project, newAccount(project))->validAccessToken());
        RawSocketClient otherStopped(server, otherToken, smallBuffer);
        RawSocketClient otherWriter(server, otherToken);
        QTRY_VERIFY_WITH_TIMEOUT(otherStopped.isUpgraded() && !otherStopped.frames().isEmpty() && otherWriter.isUpgraded()
                                     && !otherWriter.frames().isEmpty(),
                                 60'000);
        otherStopped.pause();
        constexpr int echoes = 8;
        for (int i = 0; i < echoes; ++i)
            otherWriter.sendText(large.toLatin1());
        // Served once the writer has them all back.
        QTRY_COMPARE_WITH_TIMEOUT(textMessages(otherWriter).count(largeText), echoes, 120'000);

        // The first user's messages: past the budget within a few.
        send(6);
        otherStopped.resume();
        QTRY_VERIFY_WITH_TIMEOUT(textMessages(otherStopped).count(largeText) == echoes || otherStopped.isEnded(), 120'000);
        QVERIFY2(!otherStopped.closeCode() && !otherStopped.isEnded(), otherStopped.closeReason().constData());
        for (const auto &reader : stopped)
            reader->resume();
        const auto finished = [&](const RawSocketClient &reader) {
            return reader.isEnded() || textMessages(reader).count(largeText) == 7;
        };
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(stopped.begin(), stopped.end(), [&](const auto &reader) { return finished(*reader); }),
                                 120'000);
        QVERIFY(std::count_if(stopped.begin(), stopped.end(), [](const auto &reader) { return reader->isEnded(); }) > 0);
        QVERIFY(!otherStopped.isEnded());
        QCOMPARE(writer.realtime.state(), OrvoRealtime::State::connected);
        writer.realtime.close();
        QCOMPARE(server.stop(), 0);
    }

    // One user's readers that stopped hold the budget; another user's sockets, which all read,
    // then need room for that user's messages: the room is made from the first user's stalled
    // readers, never from the sockets being served, and every socket of the second user gets
    // every message on a socket that stays open.
    void realtimeMakesRoomFromAnotherUsersStalledReaders()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        const QString stalledToken = test::waitFor(signedIn(project, newAccount(project))->validAccessToken());
        const QString readingToken = test::waitFor(signedIn(project, newAccount(project))->validAccessToken());
        const QByteArray large(OrvoRealtime::maximumMessageBytes, 'l');
        const QByteArray largeText = QByteArray::number(large.size()) + " bytes";
        const auto welcomed = [](const RawSocketClient &client) { return client.isUpgraded() && !client.frames().isEmpty(); };

        // The stalled user's readers stop; two of its messages are past the budget for them, and
        // wait for them up to it: each has had the first to take.
        RawSocketClient stalledWriter(server, stalledToken);
        QTRY_VERIFY_WITH_TIMEOUT(welcomed(stalledWriter), 60'000);
        auto stalled = upgradedSockets(server, stalledToken, 15);
        QCOMPARE(stalled.size(), 15u);
        for (const auto &reader : stalled) {
            QTRY_VERIFY_WITH_TIMEOUT(welcomed(*reader), 60'000);
            reader->pause();
        }
        for (int i = 1; i <= 2; ++i) {
            stalledWriter.sendText(large);
            QTRY_VERIFY_WITH_TIMEOUT(textMessages(stalledWriter).count(largeText) == i || stalledWriter.isEnded(), 120'000);
            QVERIFY2(!stalledWriter.closeCode() && !stalledWriter.isEnded(), stalledWriter.closeReason().constData());
        }

        // The reading user's messages need more room than the budget has left.
        RawSocketClient writer(server, readingToken);
        auto reading = upgradedSockets(server, readingToken, 7);
        QCOMPARE(reading.size(), 7u);
        QTRY_VERIFY_WITH_TIMEOUT(welcomed(writer), 60'000);
        for (const auto &reader : reading)
            QTRY_VERIFY_WITH_TIMEOUT(welcomed(*reader), 60'000);
        const auto received = [&](const RawSocketClient &client, int count) {
            return textMessages(client).count(largeText) == count || client.isEnded();
        };
        constexpr int count = 3;
        for (int i = 1; i <= count; ++i) {
            writer.sendText(large);
            QTRY_VERIFY_WITH_TIMEOUT(received(writer, i) && std::all_of(reading.begin(), reading.end(),
                                                                         [&](const auto &reader) { return received(*reader, i); }),
                                     120'000);
            QVERIFY2(!writer.closeCode() && !writer.isEnded(), writer.closeReason().constData());
            for (const auto &reader : reading)
                QVERIFY2(!reader->closeCode() && !reader->isEnded(), reader->closeReason().constData());
        }
        QCOMPARE(server.stop(), 0);
    }

    // A user's reader stops for a moment, with most of a message of its own user's still in the
    // network; then another user's flood passes the server's budget with readers that stopped
    // later, but hold megabytes. The flooding user, which holds the most, makes the room: the first
    // user's sockets stay open, and its reader gets its message once it reads again.
    void realtimeKeepsTheSocketsOfAUserThatHoldsLittle()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        const QString quietToken = test::waitFor(signedIn(project, newAccount(project))->validAccessToken());
        const QString floodToken = test::waitFor(signedIn(project, newAccount(project))->validAccessToken());
        const auto welcomed = [](const RawSocketClient &client) { return client.isUpgraded() && !client.frames().isEmpty(); };

        RawSocketClient quietWriter(server, quietToken);
        RawSocketClient quietReader(server, quietToken, 4096);
        QTRY_VERIFY_WITH_TIMEOUT(welcomed(quietWriter) && welcomed(quietReader), 60'000);
        quietReader.pause();
        // More than the reader's buffers take: the rest waits in the server's.
        const QByteArray before(256 * 1024, 'q');
        const QByteArray beforeText = QByteArray::number(before.size()) + " bytes";
        quietWriter.sendText(before);
        QTRY_COMPARE_WITH_TIMEOUT(textMessages(quietWriter).value(1), beforeText, 60'000);

        RawSocketClient floodWriter(server, floodToken);
        QTRY_VERIFY_WITH_TIMEOUT(welcomed(floodWriter), 60'000);
        auto silent = upgradedSockets(server, floodToken, 62, 4096);
        QCOMPARE(silent.size(), 62u);
        for (const auto &reader : silent) {
            QTRY_VERIFY_WITH_TIMEOUT(welcomed(*reader), 60'000);
            reader->pause();
        }
        // 62 MiB for the silent readers at each message: past the budget at the first, and again
        // once the network's buffers of those left are full.
        const QByteArray large(OrvoRealtime::maximumMessageBytes, 'f');
        const QByteArray largeText = QByteArray::number(large.size()) + " bytes";
        constexpr int count = 12;
        for (int i = 1; i <= count; ++i) {
            floodWriter.sendText(large);
            QTRY_VERIFY_WITH_TIMEOUT(textMessages(floodWriter).count(largeText) == i || floodWriter.isEnded() || quietReader.isEnded(),
                                     120'000);
            QVERIFY2(!quietReader.isEnded(), "the quiet user's reader was closed");
        }

        quietReader.resume();
        QTRY_VERIFY_WITH_TIMEOUT(textMessages(quietReader).contains(beforeText) || quietReader.isEnded(), 60'000);
        QVERIFY2(!quietReader.closeCode() && !quietReader.isEnded(), quietReader.closeReason().constData());
        quietWriter.sendText("after the flood");
        QTRY_VERIFY_WITH_TIMEOUT(textMessages(quietReader).contains("after the flood") || quietReader.isEnded(), 60'000);
        QCOMPARE(textMessages(quietReader),
                 QList<QByteArray>({R"({"type":"welcome"})", beforeText, "after the flood"}));
        QVERIFY(!quietWriter.isEnded());
        // The room was made from the flooding user's readers.
        for (const auto &reader : silent)
            reader->resume();
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(silent.begin(), silent.end(), [](const auto &reader) { return reader->isEnded(); }),
                                 60'000);
        QCOMPARE(server.stop(), 0);
    }

    // One user floods a channel with readers that read, so that the route serves it a share of
    // every turn; another user sends one message meanwhile. The turn after that message came
    // serves it before the share of any user whose share of the turn before left something
    // waiting: its user waits for no other user's backlog. Its sockets stay open.
    void realtimeServesAnotherUsersMessageBeforeABacklog()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        const QString floodToken = test::waitFor(signedIn(project, newAccount(project))->validAccessToken());
        const QString quietToken = test::waitFor(signedIn(project, newAccount(project))->validAccessToken());
        URLSessionHTTPClient http;
        const auto userOf = [&](const QString &token) {
            HttpRequest request = server.request("GET", "/orvo/v1/whoami");
            request.setHeader("Authorization", "Bearer " + token.toUtf8());
            return QJsonDocument::fromJson(test::waitFor(http.send(request)).body).object().value("id").toString();
        };
        const QString flooding = userOf(floodToken);
        const QString quiet = userOf(quietToken);
        QVERIFY(!flooding.isEmpty() && !quiet.isEmpty());
        const auto welcomed = [](const RawSocketClient &client) { return client.isUpgraded() && !client.frames().isEmpty(); };
        RawSocketClient quietWriter(server, quietToken);
        RawSocketClient quietReader(server, quietToken);
        RawSocketClient floodWriter(server, floodToken);
        auto floodReaders = upgradedSockets(server, floodToken, 15);
        QCOMPARE(floodReaders.size(), 15u);
        QTRY_VERIFY_WITH_TIMEOUT(welcomed(quietWriter) && welcomed(quietReader) && welcomed(floodWriter), 60'000);
        QVERIFY(server.realtimeShares());

        // Each message goes to sixteen sockets, and more are sent than the server reads ahead: what
        // waits to be served of them is always more than a turn's share.
        const QByteArray large(256 * 1024, 'f');
        const auto floodMore = [&] {
            while (!floodWriter.isEnded() && floodWriter.socket().bytesToWrite() + floodWriter.socket().encryptedBytesToWrite() < 16 * large.size())
                floodWriter.sendText(large);
        };
        QObject::connect(&floodWriter.socket(), &QSslSocket::encryptedBytesWritten, &floodWriter, floodMore);
        floodMore();
        const QByteArray largeText = QByteArray::number(large.size()) + " bytes";
        QTRY_VERIFY_WITH_TIMEOUT(textMessages(floodWriter).count(largeText) >= 2 || floodWriter.isEnded(), 60'000);
        // Every turn that serves one of the quiet user's messages serves it before any user carried
        // over; sent again until one came while the flood was carried over (its writer may have
        // been held back for a moment, for not reading its own messages).
        bool metTheBacklog = false;
        for (int sent = 0; sent < 20 && !metTheBacklog; ++sent) {
            const QByteArray text = "while another user floods " + QByteArray::number(sent);
            quietWriter.sendText(text);
            QTRY_VERIFY_WITH_TIMEOUT(textMessages(quietReader).contains(text) || quietReader.isEnded(), 120'000);
            QVERIFY(!quietReader.isEnded());
            const std::optional<QList<QStringList>> turns = server.realtimeShares();
            QVERIFY(turns);
            for (const QStringList &users : *turns) {
                if (!users.contains(quiet))
                    continue;
                for (const QString &before : users.mid(0, users.indexOf(quiet)))
                    QVERIFY2(!before.startsWith(QLatin1Char('+')), qPrintable(users.join(QLatin1Char(','))));
                metTheBacklog = metTheBacklog || users.contains(QStringLiteral("+") + flooding);
            }
        }
        QObject::disconnect(&floodWriter.socket(), &QSslSocket::encryptedBytesWritten, &floodWriter, nullptr);
        QVERIFY(metTheBacklog);
        QVERIFY(!quietReader.isEnded() && !quietWriter.isEnded());
        QVERIFY(!floodWriter.isEnded());
        QCOMPARE(server.stop(), 0);
    }

    void realtimeEndsTheSocketsOfAnEndedSession_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QByteArray>("reason");
        QTest::addRow("signing out") << "sign-out" << QByteArray("signed out");
        QTest::addRow("deleting the account") << "delete-account" << QByteArray("account deleted");
    }

    // Signing out ends that session's sockets, deleting the account all of that account's (1008
    // with the reason), and none carries another message. Another session's sockets stay after a
    // sign-out, another user's always.
    void realtimeEndsTheSocketsOfAnEndedSession()
    {
        QFETCH(QString, ending);
        QFETCH(QByteArray, reason);
        const OrvoProject project = m_server.orvoProject();
        const QString email = newAccount(project);
        const QString ended = test::waitFor(signedIn(project, email)->validAccessToken());
        const QString otherSession = test::waitFor(signedIn(project, email)->validAccessToken());
        auto endedSockets = upgradedSockets(m_server, ended, 32);
        QCOMPARE(endedSockets.size(), 32u);
        auto otherSockets = upgradedSockets(m_server, otherSession, 32);
        QCOMPARE(otherSockets.size(), 32u);
        RawSocketClient otherUser(m_server, test::waitFor(signedIn(project, "kalisa@tunora.test")->validAccessToken()));
        QTRY_VERIFY_WITH_TIMEOUT(otherUser.isUpgraded() && !otherUser.frames().isEmpty(), 60'000);

        HttpRequest request = m_server.request("POST", "/orvo/auth/" + ending.toLatin1());
        request.setHeader("Authorization", "Bearer " + ended.toUtf8());
        request.setHeader("Content-Type", "application/json");
        request.body = QJsonDocument(QJsonObject{{"password", demoPassword}}).toJson(QJsonDocument::Compact);
        URLSessionHTTPClient http;
        QCOMPARE(test::waitFor(http.send(request)).response.statusCode, 200);

        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(endedSockets.begin(), endedSockets.end(), [](const auto &client) { return client->isEnded(); }),
                                 60'000);
        for (const auto &client : endedSockets) {
            QCOMPARE(client->closeCode(), std::optional<int>(int(QWebSocketProtocol::CloseCodePolicyViolated)));
            QCOMPARE(client->closeReason(), reason);
        }
        // What the other session's sockets send goes on reaching them after a sign-out; after a
        // deletion they are gone with the account.
        otherSockets.front()->sendText("after");
        if (ending == QLatin1String("sign-out")) {
            QTRY_COMPARE_WITH_TIMEOUT(textMessages(*otherSockets.back()).value(1), QByteArray("after"), 60'000);
            for (const auto &client : endedSockets)
                QCOMPARE(textMessages(*client), QList<QByteArray>{R"({"type":"welcome"})"});
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(std::all_of(otherSockets.begin(), otherSockets.end(), [](const auto &client) { return client->isEnded(); }),
                                     60'000);
            for (const auto &client : otherSockets)
                QCOMPARE(client->closeReason(), reason);
            endedSockets.clear();
            otherSockets.clear();
        }
        QVERIFY(!otherUser.isEnded());
    }

    void realtimeEndsTheSocketsStillArriving_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QByteArray>("reason");
        QTest::addRow("signing out") << "sign-out" << QByteArray("signed out");
        QTest::addRow("deleting the account") << "delete-account" << QByteArray("account deleted");
        QTest::addRow("a used refresh token used again") << "refresh" << QByteArray("session ended");
        QTest::addRow("the clock moved past the token's expiry") << "clock" << QByteArray("token expired");
    }

    // What ends a session while its sockets are upgraded and on their way to the realtime route
    // ends them too: sockets upgraded before the ending, and handed over to the route only after
    // it, are closed (1008, with the reason) without carrying a message, and none stays open.
    void realtimeEndsTheSocketsStillArriving()
    {
        QFETCH(QString, ending);
        QFETCH(QByteArray, reason);
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        URLSessionHTTPClient http;
        const auto post = [&](const QByteArray &path, const QJsonObject &body, const QByteArray &token = {}) {
            HttpRequest request = server.request("POST", "/orvo/auth/" + path);
            if (!token.isEmpty())
                request.setHeader("Authorization", "Bearer " + token);
            request.setHeader("Content-Type", "application/json");
            request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
            return test::waitFor(http.send(request));
        };
        const QString email = QStringLiteral("arriving-%1@tunora.test").arg(QUuid::createUuid().toString(QUuid::Id128));
        const HttpResult signedUp = post("sign-up/email", {{"email", email}, {"password", demoPassword}});
        QCOMPARE(signedUp.response.statusCode, 200);
        const QJsonObject tokens = QJsonDocument::fromJson(signedUp.body).object();
        const QByteArray access = tokens.value("access_token").toString().toUtf8();
        const QString refresh = tokens.value("refresh_token").toString();
        // The refresh token is used once now; used again after its grace, it ends the session.
        if (ending == QLatin1String("refresh"))
            QCOMPARE(post("refresh", {{"refreshToken", refresh}}).response.statusCode, 200);

        QVERIFY(server.holdRealtime());
        auto release = qScopeGuard([&] { server.releaseRealtime(); });
        constexpr int count = 16;
        auto arriving = upgradedSockets(server, QString::fromUtf8(access), count);
        QCOMPARE(arriving.size(), std::size_t(count));
        if (ending == QLatin1String("sign-out")) {
            QCOMPARE(post("sign-out", {}, access).response.statusCode, 200);
        } else if (ending == QLatin1String("delete-account")) {
            QCOMPARE(post("delete-account", {{"password", demoPassword}}, access).response.statusCode, 200);
        } else if (ending == QLatin1String("refresh")) {
            QVERIFY(server.advanceClock(60s));
            QCOMPARE(post("refresh", {{"refreshToken", refresh}}).response.statusCode, 401);
        } else {
            QVERIFY(server.advanceClock(3601s));
        }
        release.dismiss();
        QVERIFY(server.releaseRealtime());

        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(arriving.begin(), arriving.end(), [](const auto &client) { return client->isEnded(); }),
                                 60'000);
        for (const auto &client : arriving) {
            QCOMPARE(client->closeCode(), std::optional<int>(int(QWebSocketProtocol::CloseCodePolicyViolated)));
            QCOMPARE(client->closeReason(), reason);
            QCOMPARE(textMessages(*client), QList<QByteArray>());
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.realtimeCounts().value_or(DevServerProcess::RealtimeCounts{-1, -1}).open, 0, 60'000);
        QCOMPARE(server.stop(), 0);
    }

    // The realtime route runs apart from the rest of the server: while it is held busy, another
    // user's read of the data API is answered, and the route's messages wait for its release.
    // A sender that writes faster than it takes its own messages back waits in the network: the
    // server stops reading it instead of closing it, and reads it again once it reads. One whose
    // peer leaves meanwhile is let go all the same.
    void realtimeHoldsBackASenderThatDoesNotRead_data()
    {
        QTest::addColumn<bool>("leaves");
        QTest::newRow("reads again") << false;
        QTest::newRow("leaves") << true;
    }

    void realtimeHoldsBackASenderThatDoesNotRead()
    {
        QFETCH(bool, leaves);
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        RawSocketClient sender(server, test::waitFor(signedIn(project, newAccount(project))->validAccessToken()));
        QTRY_VERIFY_WITH_TIMEOUT(sender.isUpgraded() && textMessages(sender).size() == 1, 60'000);
        sender.pause();
        // Far more than the network's buffers and the per-socket limit together: read whole, it
        // would be closed as too slow.
        constexpr int count = 48;
        for (int i = 0; i < count; ++i)
            sender.sendText(QByteArray::number(i).rightJustified(4, '0') + QByteArray(OrvoRealtime::maximumMessageBytes - 4, 's'));
        QTRY_COMPARE_WITH_TIMEOUT(server.realtimeCounts().value_or(DevServerProcess::RealtimeCounts{}).paused, 1, 60'000);
        // What the server did not read waits on this side.
        QVERIFY(sender.socket().bytesToWrite() + sender.socket().encryptedBytesToWrite() > 0);
        QVERIFY(!sender.isEnded());

        if (leaves) {
            sender.socket().abort();
            QTRY_COMPARE_WITH_TIMEOUT(server.realtimeCounts().value_or(DevServerProcess::RealtimeCounts{-1, -1}).open, 0, 60'000);
            QCOMPARE(server.stop(), 0);
            return;
        }
        sender.resume();
        QTRY_COMPARE_WITH_TIMEOUT(textMessages(sender).size(), 1 + count, 120'000);
        QVERIFY(!sender.isEnded());
        // Each echo's number, in the order they came.
        QByteArray order;
        for (const auto &[opcode, payload] : sender.frames()) {
            if (opcode == 0x1 && payload.size() > 64)
                order += payload.left(4) + ' ';
        }
        QByteArray expected;
        for (int i = 0; i < count; ++i)
            expected += QByteArray::number(i).rightJustified(4, '0') + ' ';
        QCOMPARE(order, expected);
        const auto after = server.realtimeCounts();
        QVERIFY(after);
        QCOMPARE(after->open, 1);
        QCOMPARE(after->paused, 0);
        QCOMPARE(server.stop(), 0);
    }

    // A client blocked in sending one of the largest messages cannot read its echoes meanwhile:
    // a sender a few such messages behind is still read, so that its send ends and it reads again.
    // Every message reaches the user's other socket while the sender reads nothing.
    void realtimeReadsASenderAFewMessagesBehind()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        const QString token = test::waitFor(signedIn(project, newAccount(project))->validAccessToken());
        // A small receive buffer: what the sender owes stays on the server's side, where it counts.
        RawSocketClient sender(server, token, 64 * 1024);
        RawSocketClient listener(server, token);
        QTRY_VERIFY_WITH_TIMEOUT(sender.isUpgraded() && textMessages(sender).size() == 1, 60'000);
        QTRY_VERIFY_WITH_TIMEOUT(listener.isUpgraded() && textMessages(listener).size() == 1, 60'000);
        sender.pause();
        constexpr int count = 6;
        QList<QByteArray> sent;
        for (int i = 0; i < count; ++i) {
            sent.append(QByteArray::number(i).rightJustified(4, '0'));
            sender.sendText(sent.last() + QByteArray(OrvoRealtime::maximumMessageBytes - 4, 's'));
        }
        QTRY_COMPARE_WITH_TIMEOUT(messageHeads(listener, 4), sent, 120'000);
        QCOMPARE(server.realtimeCounts().value_or(DevServerProcess::RealtimeCounts{-1, -1}).paused, 0);

        sender.resume();
        QTRY_COMPARE_WITH_TIMEOUT(messageHeads(sender, 4), sent, 120'000);
        QVERIFY(!sender.isEnded());
        QVERIFY(!listener.isEnded());
        QCOMPARE(server.stop(), 0);
    }

    // Past its bound, what one user's senders delivered and the route has not served yet holds
    // every socket of that user unread, however fast the route serves on this machine: serving is
    // held while the sockets are read. Another user's socket is not held. Once served, every
    // message reaches its readers once, in the order its sender sent it.
    void realtimeHoldsBackTheSendersOfAUserPastItsBound_data()
    {
        QTest::addColumn<bool>("binary");
        // A text goes to every socket of its user on the channel, a binary message back to its sender.
        QTest::newRow("text") << false;
        QTest::newRow("binary") << true;
    }

    void realtimeHoldsBackTheSendersOfAUserPastItsBound()
    {
        QFETCH(bool, binary);
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        const QString tokenA = test::waitFor(signedIn(project, newAccount(project))->validAccessToken());
        const QString tokenB = test::waitFor(signedIn(project, newAccount(project))->validAccessToken());
        // Two senders and a socket that only listens; the other user's one socket.
        auto userA = upgradedSockets(server, tokenA, 3);
        auto userB = upgradedSockets(server, tokenB, 1);
        QCOMPARE(userA.size(), std::size_t(3));
        QCOMPARE(userB.size(), std::size_t(1));
        for (const auto &client : userA)
            QTRY_COMPARE_WITH_TIMEOUT(textMessages(*client).size(), 1, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(textMessages(*userB[0]).size(), 1, 60'000);

        QVERIFY(server.holdRealtimeServing());
        auto release = qScopeGuard([&] { server.releaseRealtimeServing(); });
        // Well past the bound together, whether counted as bytes or as text.
        constexpr int senders = 2;
        constexpr int perSender = 12;
        QList<QByteArray> sent[senders];
        for (int i = 0; i < perSender; ++i) {
            for (int k = 0; k < senders; ++k) {
                sent[k].append("s" + QByteArray::number(k) + "m" + QByteArray::number(i).rightJustified(3, '0'));
                const QByteArray message = sent[k].last() + QByteArray(256 * 1024 - 6, 'p');
                if (binary)
                    userA[k]->sendBinary(message);
                else
                    userA[k]->sendText(message);
            }
        }
        // Every socket of the user, the one that only listens too, is held; nothing was served.
        QTRY_COMPARE_WITH_TIMEOUT(server.realtimeCounts().value_or(DevServerProcess::RealtimeCounts{}).held, 3, 60'000);
        userB[0]->sendText("b0");
        QVERIFY(server.realtimeCounts());
        QCOMPARE(server.realtimeCounts()->held, 3);
        for (const auto &client : userA)
            QCOMPARE(messageHeads(*client, 6), QList<QByteArray>());

        release.dismiss();
        QVERIFY(server.releaseRealtimeServing());
        // Each sender's messages reach their readers once each, in the order they were sent.
        const auto from = [](const QList<QByteArray> &heads, int k) {
            QList<QByteArray> of;
            for (const QByteArray &head : heads) {
                if (head.startsWith("s" + QByteArray::number(k)))
                    of.append(head);
            }
            return of;
        };
        const qsizetype expected = binary ? perSender : senders * perSender;
        for (int c = 0; c < 3; ++c) {
            const RawSocketClient &client = *userA[std::size_t(c)];
            if (binary && c == senders)
                continue;
            QTRY_COMPARE_WITH_TIMEOUT(messageHeads(client, 6).size(), expected, 120'000);
            for (int k = 0; k < senders; ++k) {
                if (!binary || k == c)
                    QCOMPARE(from(messageHeads(client, 6), k), sent[k]);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(messageHeads(*userB[0], 6), QList<QByteArray>{"b0"}, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(server.realtimeCounts().value_or(DevServerProcess::RealtimeCounts{}).held, 0, 60'000);
        if (binary)
            QCOMPARE(messageHeads(*userA[senders], 6), QList<QByteArray>());
        for (const auto &client : userA)
            QVERIFY(!client->isEnded());
        QCOMPARE(server.realtimeCounts().value_or(DevServerProcess::RealtimeCounts{}).open, 4);
        QCOMPARE(server.stop(), 0);
    }

    // Frames one user leaves unfinished hold room in the server only for a few of that user's
    // sockets at once: the others wait in the network, whatever they send, while another user's
    // socket is read and served. As each frame is finished and delivered, its room goes to a
    // socket that waits, until every frame is echoed.
    void realtimeBoundsWhatOneUsersUnfinishedFramesHold()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const OrvoProject project = server.orvoProject();
        const QString tokenA = test::waitFor(signedIn(project, newAccount(project))->validAccessToken());
        const QString tokenB = test::waitFor(signedIn(project, newAccount(project))->validAccessToken());
        // How many of a user's sockets the server lets read a large frame at once.
        constexpr int readAheadSocketsPerUser = 32;
        constexpr int waiting = 3;
        constexpr int count = readAheadSocketsPerUser + waiting;
        auto userA = upgradedSockets(server, tokenA, count);
        auto userB = upgradedSockets(server, tokenB, 1);
        QCOMPARE(userA.size(), std::size_t(count));
        QCOMPARE(userB.size(), std::size_t(1));
        for (const auto &client : userA)
            QTRY_COMPARE_WITH_TIMEOUT(textMessages(*client).size(), 1, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(textMessages(*userB[0]).size(), 1, 60'000);

        // Each socket's own frame, larger than what a socket reads ahead, but its last byte; small
        // enough that all echoes at once stay well within what the server holds for its readers.
        constexpr quint64 length = 256 * 1024;
        for (const auto &client : userA)
            client->announce(length, int(length) - 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.realtimeCounts().value_or(DevServerProcess::RealtimeCounts{}).waitingToReadAhead, waiting,
                                  60'000);
        userB[0]->sendText("b0");
        QTRY_COMPARE_WITH_TIMEOUT(messageHeads(*userB[0], 2), QList<QByteArray>{"b0"}, 60'000);
        QCOMPARE(server.realtimeCounts().value_or(DevServerProcess::RealtimeCounts{}).waitingToReadAhead, waiting);

        for (const auto &client : userA)
            client->socket().write("x");
        // Sent masked with 0x5a.
        const QList<QByteArray> echo{QByteArray(qsizetype(length), char('x' ^ 0x5a))};
        for (const auto &client : userA) {
            QTRY_COMPARE_WITH_TIMEOUT(messageHeads(*client, qsizetype(length)).size(), 1, 120'000);
            QTRY_COMPARE_WITH_TIMEOUT(messageHeads(*client, qsizetype(length)), echo, 60'000);
            QVERIFY(!client->isEnded());
        }
        const auto after = server.realtimeCounts();
        QVERIFY(after);
        QCOMPARE(after->waitingToReadAhead, 0);
        QCOMPARE(after->open, count + 1);
        QCOMPARE(server.stop(), 0);
    }

    void realtimeBusyLeavesTheDataApiAnswering()
    {
        const OrvoProject project = m_server.orvoProject();
        RawSocketClient client(m_server, test::waitFor(signedIn(project, newAccount(project))->validAccessToken()));
        QTRY_VERIFY_WITH_TIMEOUT(client.isUpgraded() && textMessages(client).size() == 1, 60'000);

        QVERIFY(m_server.holdRealtime());
        auto release = qScopeGuard([this] { m_server.releaseRealtime(); });
        client.sendText("while held");
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(m_server.dataRequest("/rest/v1/songs?select=id&limit=1")));
        // Only a guard: the read waits on nothing the route holds.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 60'000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // Answered before the route served the message sent ahead of the read.
        QCOMPARE(textMessages(client).size(), 1);

        release.dismiss();
        QVERIFY(m_server.releaseRealtime());
        QTRY_COMPARE_WITH_TIMEOUT(textMessages(client).value(1), QByteArray("while held"), 60'000);
    }

private:
    DevServerProcess m_server;
};

QTEST_GUILESS_MAIN(TestOrvoStorageRealtime)
#include "tst_orvo_storage_realtime.moc"
