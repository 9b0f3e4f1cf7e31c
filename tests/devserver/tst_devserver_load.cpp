#include "DevServerProcess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

using tunora::test::DevServerProcess;

// Many clients at once, each on its own connections, against every kind of route.
class TestDevServerLoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sockets that never start their TLS handshake take no slot from other clients, and are
    // dropped once their handshake time is up.
    void idleConnectionsHoldUpNoOne_data()
    {
        QTest::addColumn<QString>("handshakeSeconds");
        QTest::addRow("a read while a hundred sit idle") << "600";
        QTest::addRow("the idle ones dropped") << "1";
    }

    void idleConnectionsHoldUpNoOne()
    {
        QFETCH(QString, handshakeSeconds);
        DevServerProcess server;
        server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("3600"),
                             QStringLiteral("--handshake-timeout"), handshakeSeconds});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 100; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, quint16(server.origin().port()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(idle.cbegin(), idle.cend(), [](const auto &socket) {
                                     return socket->state() == QAbstractSocket::ConnectedState;
                                 }) || handshakeSeconds == u"1", 60'000);

        if (handshakeSeconds == u"1") {
            // Each goes without a byte sent: the server closed it.
            QTRY_VERIFY_WITH_TIMEOUT(std::all_of(idle.cbegin(), idle.cend(), [](const auto &socket) {
                                         return socket->state() == QAbstractSocket::UnconnectedState;
                                     }), 120'000);
            return;
        }
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(server.dataRequest("/rest/v1/songs?select=id&limit=1")));
        // Only a guard: the idle sockets' handshake time (ten minutes) is far off.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 120'000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // Answered while every idle socket still holds its connection: nobody waited for them to go.
        for (const auto &socket : idle)
            QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    }

    void survivesConcurrentClients()
    {
        constexpr int clients = 50;
        constexpr int requestsPerClient = 20;
        // Only a guard against a server that stopped answering: a busy machine may take minutes.
        constexpr int timeLimitMs = 420'000;

        DevServerProcess server;
        // Hundreds of handshakes at once on a busy machine may take longer than the usual limit:
        // what this measures is the answers, not the handshake time.
        server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("3600"),
                             QStringLiteral("--handshake-timeout"), QStringLiteral("300")});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(server.certificateAuthorityPath()));
        const QByteArray key = server.publishableKey();
        const QByteArray token = server.bearerToken();
        const QString origin = server.origin().toString();

        // Some clients send what the server refuses (oversized search texts and bodies): those are
        // answered at once with their refusal and hold up no one else.
        const QString longText = QStringLiteral("kigali nights ").repeated(900);
        const QByteArray quarterMegabyteQuery =
            "{\"p_query\":\"" + QByteArray("imvura ").repeated(256 * 1024 / 7) + "\",\"p_limit\":24}";
        const auto makeRequest = [&](int kind, QByteArray &method, QByteArray &body, int &expected) {
            QNetworkRequest request;
            request.setSslConfiguration(tls);
            method = "GET";
            body.clear();
            // One request in fifty of each refused kind; the others go round the five answered ones.
            const int slot = kind % 50;
            const int route = slot >= 47 ? slot - 42 : slot % 5;
            expected = route == 4 ? 206 : 200;
            switch (route) {
            case 0:
                request.setUrl(QUrl(origin + "/rest/v1/songs?select=id,slug,title,artist:artists!songs_artist_id_fkey(id,name,slug),lyrics(id)"
                                             "&publication_status=eq.published&order=view_count.desc&limit=12"));
                request.setRawHeader("apikey", key);
                break;
            case 1:
                request.setUrl(QUrl(origin + "/v1/search?q=kigali&limit=50"));
                break;
            case 2:
                request.setUrl(QUrl(origin + "/rest/v1/rpc/search_public_catalog_candidates"));
                request.setRawHeader("apikey", key);
                request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
                method = "POST";
                body = R"({"p_query":"love","p_limit":24})";
                break;
            case 3:
                request.setUrl(QUrl(origin + "/v1/recommendations?count=12"));
                request.setRawHeader("Authorization", "Bearer " + token);
                break;
            case 4:
                request.setUrl(QUrl(origin + "/media/covers/" + m_coverName));
                request.setRawHeader("Range", "bytes=0-4095");
                break;
            case 5:
                request.setUrl(QUrl(origin + "/v1/search?q=" + QUrl::toPercentEncoding(longText)));
                expected = 400;
                break;
            case 6:
                request.setUrl(QUrl(origin + "/rest/v1/rpc/search_public_catalog_candidates"));
                request.setRawHeader("apikey", key);
                request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
                method = "POST";
                body = quarterMegabyteQuery;
                expected = 400;
                break;
            default:
                request.setUrl(QUrl(origin + "/rest/v1/rpc/search_public_catalog_candidates"));
                request.setRawHeader("apikey", key);
                request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
                method = "POST";
                body = QByteArray(1024 * 1024 + 1, ' ');
                expected = 413;
                break;
            }
            return request;
        };

        // The name of one cover, to fetch byte ranges of.
        {
            QNetworkAccessManager manager;
            QNetworkRequest request(QUrl(origin + "/rest/v1/songs?select=cover_url&limit=1"));
            request.setSslConfiguration(tls);
            request.setRawHeader("apikey", key);
            std::unique_ptr<QNetworkReply> reply(manager.get(request));
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20'000);
            const QByteArray body = reply->readAll();
            const qsizetype start = body.indexOf("/media/covers/");
            QVERIFY2(start > 0, body.constData());
            m_coverName = body.mid(start + 14, body.indexOf('"', start) - start - 14);
        }

        int finished = 0;
        QStringList failures;
        std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
        QEventLoop loop;
        QElapsedTimer elapsed;
        elapsed.start();
        std::function<void(QNetworkAccessManager *, int, int)> sendNext = [&](QNetworkAccessManager *manager, int client, int sent) {
            if (sent == requestsPerClient)
                return;
            QByteArray method;
            QByteArray body;
            int expected = 200;
            const QNetworkRequest request = makeRequest(client + sent, method, body, expected);
            QNetworkReply *reply = manager->sendCustomRequest(request, method, body);
            connect(reply, &QNetworkReply::finished, this, [&, manager, client, sent, reply, expected] {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status != expected || (status < 400 && reply->error() != QNetworkReply::NoError))
                    failures.append(QStringLiteral("%1 %2 (expected %3): %4")
                                        .arg(reply->url().path()).arg(status).arg(expected).arg(reply->errorString()));
                reply->deleteLater();
                if (++finished == clients * requestsPerClient)
                    loop.quit();
                sendNext(manager, client, sent + 1);
            });
        };
        for (int client = 0; client < clients; ++client) {
            // One manager per client: each keeps its own connections, as separate apps would.
            managers.push_back(std::make_unique<QNetworkAccessManager>());
            sendNext(managers.back().get(), client, 0);
        }
        QTimer::singleShot(timeLimitMs, &loop, &QEventLoop::quit);
        loop.exec();

        qInfo("%d of %d requests from %d clients answered in %lld ms", finished, clients * requestsPerClient, clients,
              elapsed.elapsed());
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 5).join(QLatin1Char('\n'))));
        QCOMPARE(finished, clients * requestsPerClient);
        managers.clear();
        QCOMPARE(server.stop(), 0);
    }

private:
    QByteArray m_coverName;
};

QTEST_GUILESS_MAIN(TestDevServerLoad)
#include "tst_devserver_load.moc"
