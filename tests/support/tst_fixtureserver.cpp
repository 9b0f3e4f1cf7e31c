/*
 * Checks FixtureServer through local connections: byte ranges, scripted answers, unknown routes,
 * reuse of connections, order of delayed answers and chunked uploads. Tests of ordinary requests
 * call get(), which blocks until URLSessionHTTPClient has a result. Tests that need pipelining or
 * a chunked body write the bytes themselves through RawClient and poll with the QTRY macros, which
 * keep the event loop turning. Each test makes its own server, so recorded requests and connection
 * counts start from nothing.
 */
#include "FixtureServer.h"
#include "URLSessionHTTPClient.h"

#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

// 100 bytes whose slices are easy to read in a failure message.
QByteArray hundredBytes()
{
    QByteArray content;
    // Each block of ten starts with its own letter: "a123456789", "b123456789" and so on. Byte 42
    // is thus the "2" of the "e" block.
    for (int i = 0; i < 10; ++i)
        content += QByteArray(1, char('a' + i)) + "123456789";
    return content;
}

// The client lives for this one call, so keepsConnectionsAlive() expects a connection to outlast
// the client that opened it.
HttpResult get(const QUrl &url, const HttpHeaders &headers = {})
{
    HttpRequest request;
    request.url = url;
    request.headers = headers;
    request.timeout = 10s;
    URLSessionHTTPClient client;
    return QCoro::waitFor(client.send(request));
}

// A raw client, for what Qt's own never sends.
class RawClient {
public:
    explicit RawClient(const FixtureServer &server)
    {
        // Connected before connectToHost(), so no data is missed. Connecting goes on after the
        // constructor returns; the socket buffers what send() writes until then.
        QObject::connect(&m_socket, &QIODevice::readyRead, [this] { m_received += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, server.port());
    }
    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    const QByteArray &received() const { return m_received; }
    // A connection that failed to open also counts as closed, so a test has to look at received()
    // as well.
    bool isClosed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

} // namespace

class TestFixtureServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void servesByteRanges_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<QByteArray>("body");

        const QByteArray all = hundredBytes();
        QTest::addRow("no range") << QByteArray() << 200 << QByteArray() << all;
        QTest::addRow("first ten") << QByteArray("bytes=0-9") << 206 << QByteArray("bytes 0-9/100") << all.mid(0, 10);
        QTest::addRow("open end") << QByteArray("bytes=90-") << 206 << QByteArray("bytes 90-99/100") << all.mid(90);
        // A suffix counts from the end: the last 5 of 100 bytes are 95 to 99.
        QTest::addRow("suffix") << QByteArray("bytes=-5") << 206 << QByteArray("bytes 95-99/100") << all.mid(95);
        // A suffix of 500 is cut to the 100 bytes there are, and the answer is still 206, not 200.
        QTest::addRow("suffix longer than the content")
            << QByteArray("bytes=-500") << 206 << QByteArray("bytes 0-99/100") << all;
        QTest::addRow("end past the content") << QByteArray("bytes=95-200") << 206 << QByteArray("bytes 95-99/100")
                                              << all.mid(95);
        QTest::addRow("one byte") << QByteArray("bytes=42-42") << 206 << QByteArray("bytes 42-42/100") << all.mid(42, 1);
        QTest::addRow("start at the end") << QByteArray("bytes=100-") << 416 << QByteArray("bytes */100") << QByteArray();
        QTest::addRow("empty suffix") << QByteArray("bytes=-0") << 416 << QByteArray("bytes */100") << QByteArray();
        // A last byte before the first makes the header invalid, which is not the same as out of
        // reach: the whole content comes back with 200.
        QTest::addRow("reversed, ignored") << QByteArray("bytes=9-2") << 200 << QByteArray() << all;
        QTest::addRow("other unit, ignored") << QByteArray("items=0-9") << 200 << QByteArray() << all;
        QTest::addRow("several ranges, ignored") << QByteArray("bytes=0-1,5-6") << 200 << QByteArray() << all;
    }

    void servesByteRanges()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(QByteArray, body);

        FixtureServer server;
        server.serveBytes("/media/song.mp3", hundredBytes(), "audio/mpeg");
        HttpHeaders headers;
        // The "no range" row sends no header at all, rather than an empty one.
        if (!range.isEmpty())
            headers.append({"Range", range});

        const HttpResult result = get(server.url("/media/song.mp3"), headers);

        QCOMPARE(result.response.statusCode, status);
        // The rows with status 200 expect an empty value, so Content-Range has to be absent there.
        QCOMPARE(result.response.header("Content-Range"), contentRange);
        QCOMPARE(result.body, body);
        // Checked for every row, so the server has to announce ranges even with 416 or an ignored
        // header.
        QCOMPARE(result.response.header("Accept-Ranges"), QByteArray("bytes"));
    }

    void answersInOrderThenRepeatsTheLast()
    {
        FixtureServer server;
        server.respondInOrder("GET", "/flaky",
                              {FixtureResponse::withStatus(503), FixtureResponse::withStatus(500),
                               FixtureResponse::ok("fine")});
        QList<int> statuses;
        // Four requests meet three scripted answers, so the fourth gets the last one, 200, again.
        for (int i = 0; i < 4; ++i)
            statuses << get(server.url("/flaky")).response.statusCode;
        QCOMPARE(statuses, (QList<int>{503, 500, 200, 200}));
    }

    void unscriptedRoutesAnswer404AndAreRecorded()
    {
        FixtureServer server;
        server.respond("POST", "/only-post", FixtureResponse::ok());
        // The path is scripted for POST only, so a GET shows that routes match on the method too.
        QCOMPARE(get(server.url("/only-post")).response.statusCode, 404);
        QCOMPARE(get(server.url("/nowhere?x=1")).response.statusCode, 404);
        QCOMPARE(server.requests().size(), 2);
        // The target keeps the query as sent; `query` holds the part after the "?".
        QCOMPARE(server.requests().last().target, QByteArray("/nowhere?x=1"));
        QCOMPARE(server.requests().last().query, QByteArray("x=1"));
    }

    void keepsConnectionsAlive()
    {
        FixtureServer server;
        server.respond("GET", "/a", FixtureResponse::ok("a"));
        get(server.url("/a"));
        get(server.url("/a"));
        QCOMPARE(server.connectionCount(), 1);
        // Connections are numbered from 1, while at(1) is the second request. Both requests
        // therefore came over the first connection.
        QCOMPARE(server.requests().at(1).connection, 1);
    }

    // A delayed answer holds back later requests on its own connection only.
    void answersEachConnectionInItsOwnOrder()
    {
        FixtureServer server;
        server.respond("GET", "/slow", FixtureResponse::ok("slow", "text/plain").after(300ms));
        server.respond("GET", "/fast", FixtureResponse::ok("fast", "text/plain"));
        RawClient pipelined(server);
        RawClient other(server);
        // Both requests go out in one write, so the second is already waiting while the first
        // answer is delayed.
        pipelined.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\nGET /fast HTTP/1.1\r\nHost: x\r\n\r\n");
        other.send("GET /fast HTTP/1.1\r\nHost: x\r\n\r\n");

        QTRY_VERIFY(other.received().endsWith("fast"));
        // Holds only while the other connection is answered within the 300 ms delay, so shortening
        // the delay would make this check fragile.
        QVERIFY(pipelined.received().isEmpty());
        QTRY_VERIFY(pipelined.received().endsWith("fast"));
        QVERIFY(pipelined.received().indexOf("slow") < pipelined.received().indexOf("fast"));
        QCOMPARE(server.connectionCount(), 2);
    }

    void refusesChunkedRequestBodies()
    {
        FixtureServer server;
        server.respond("POST", "/upload", FixtureResponse::ok());
        RawClient client(server);
        client.send("POST /upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");

        // The server has to hang up, because the unread chunks would otherwise be taken for the
        // next request. The single recorded request below confirms that they were not.
        QTRY_VERIFY(client.isClosed());
        QVERIFY2(client.received().startsWith("HTTP/1.1 411 "), client.received());
        QCOMPARE(server.requests().size(), 1);
        // Sent as "Transfer-Encoding", so this lookup also shows that the case of header names
        // does not matter.
        QCOMPARE(server.requests().first().header("transfer-encoding"), QByteArray("chunked"));
    }
};

// Runs with a QCoreApplication: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(TestFixtureServer)
#include "tst_fixtureserver.moc"
