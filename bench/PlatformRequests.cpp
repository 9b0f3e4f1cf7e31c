// Sequential GETs of a 2 KiB JSON answer from a loopback TLS server, read into a record: the
// platform client (BackendClient::get through the request executor) against a bare
// QNetworkAccessManager GET with a QJsonDocument parse. Batches alternate in one run so that the
// machine's load falls on both alike; the median per request of each is printed, and their ratio.
//     tunora_platform_requests [requests, default 2000] [batch, default 100]
#include "BackendClient.h"
#include "FixtureServer.h"
#include "TestCertificateAuthority.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <algorithm>
#include <cstdio>

using namespace tunora;
using namespace tunora::test;

namespace {

struct Item {
    QString id;
    QString title;
    qint64 plays;
    static Item fromJson(const StrictJsonReader &json)
    {
        return {json.required<QString>("id"), json.required<QString>("title"), json.required<qint64>("plays")};
    }
};

struct Page {
    QList<Item> items;
    static Page fromJson(const StrictJsonReader &json) { return {json.required<QList<Item>>("items")}; }
};

QByteArray answerOfTwoKiB()
{
    QJsonArray items;
    for (int i = 0; items.size() < 200; ++i) {
        items.append(QJsonObject{{"id", QStringLiteral("item-%1").arg(i)}, {"title", QStringLiteral("Title %1").arg(i)}, {"plays", i}});
        if (QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact).size() > 2048) {
            items.removeLast();
            break;
        }
    }
    QByteArray body = QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
    return body;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int batch = argc > 2 ? std::atoi(argv[2]) : 100;
    const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
    FixtureServer server(FixtureServer::Transport::Tls);
    const QByteArray body = answerOfTwoKiB();
    server.respond("GET", "/orvo/items", FixtureResponse::ok(body));

    OrvoProject project = OrvoProject::resolve({}, {});
    project.projectAPIURL = QUrl(server.baseUrl().toString() + QStringLiteral("/orvo"));
    const BackendClient client(OrvoURLSession{std::make_shared<URLSessionHTTPClient>()}, project);

    QNetworkAccessManager manager;
    const QUrl bareUrl = server.url("/orvo/items");
    const auto bareGet = [&]() -> QCoro::Task<qsizetype> {
        QNetworkRequest request(bareUrl);
        request.setSslConfiguration(URLSessionHTTPClient::sslConfiguration());
        request.setRawHeader("Accept", "application/json");
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(manager.get(request),
                                                                         [](QNetworkReply *r) { r->deleteLater(); });
        co_await reply.get();
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        co_return document.object().value(QLatin1String("items")).toArray().size();
    };

    // Warm both connections and the TLS sessions.
    test::waitFor(client.get<Page>("items"));
    test::waitFor(bareGet());

    QList<double> platform;
    QList<double> bare;
    qsizetype checksum = 0;
    // One event loop for the whole run, as in the app: replies are deleted as they would be there.
    test::waitFor([&]() -> QCoro::Task<> {
        QElapsedTimer timer;
        for (int done = 0; done < requests; done += batch) {
            for (int i = 0; i < batch; ++i) {
                timer.start();
                checksum += (co_await client.get<Page>("items")).items.size();
                platform.append(timer.nsecsElapsed() / 1e3);
            }
            for (int i = 0; i < batch; ++i) {
                timer.start();
                checksum += co_await bareGet();
                bare.append(timer.nsecsElapsed() / 1e3);
            }
        }
    }());
    const double platformMedian = median(platform);
    const double bareMedian = median(bare);
    std::printf("answer %lld bytes, %d requests each, batches of %d (checksum %lld)\n", static_cast<long long>(body.size()),
                requests, batch, static_cast<long long>(checksum));
    std::printf("BackendClient::get median   %8.1f us\n", platformMedian);
    std::printf("bare QNAM + QJsonDocument   %8.1f us\n", bareMedian);
    std::printf("ratio                       %8.2f (goal at most 1.20)\n", platformMedian / bareMedian);
    return 0;
}
