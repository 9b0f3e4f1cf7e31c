#include "FixtureServer.h"
#include "OrvoBackendError.h"
#include "OrvoOutcome.h"
#include "OrvoStorage.h"
#include "ScriptedHttp.h"
#include "TestCertificateAuthority.h"
#include "URLSessionHTTPClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

using RecordRead = std::function<QByteArray(const QByteArray &)>;
Q_DECLARE_METATYPE(RecordRead)
Q_DECLARE_METATYPE(tunora::OrvoStorageUpload)
Q_DECLARE_METATYPE(tunora::OrvoStorageDownload)

namespace {

template<typename T>
RecordRead readerOf()
{
    return [](const QByteArray &json) -> QByteArray {
        try {
            return StrictJsonWriter::write(StrictJsonReader::read<T>(json));
        } catch (const JsonReadError &error) {
            return "error: " + error.reason().toUtf8();
        }
    };
}

// The service and the signed host on one TLS server: /storage/... and /signed/...
struct StorageFixture {
    ScopedEnvironmentVariable trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
    FixtureServer server{FixtureServer::Transport::Tls};

    OrvoStorage storage() const
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("ORVO_STORAGE_BASE_URL"), server.url("/storage").toString());
        return OrvoStorage(OrvoURLSession{std::make_shared<URLSessionHTTPClient>()},
                           OrvoProject::resolve(environment, {}));
    }

    // A create answer for object `id` whose PUT goes to /signed/<id>.
    FixtureResponse created(const QString &id) const
    {
        const QJsonObject upload{{"method", "PUT"},
                                 {"url", server.url("/signed/" + id.toUtf8()).toString()},
                                 {"expires_in_seconds", 300},
                                 {"headers", QJsonObject{{"Content-Type", "image/png"}}}};
        return answer(QJsonObject{{"object", QJsonObject{{"id", id}, {"status", "pending"}}}, {"upload", upload}});
    }

    FixtureResponse downloadAnswer(const QString &id, std::optional<int> size) const
    {
        QJsonObject object{{"id", "o"}};
        if (size)
            object.insert("size_bytes", *size);
        const QJsonObject download{{"method", "GET"},
                                   {"url", server.url("/signed/" + id.toUtf8()).toString()},
                                   {"expires_in_seconds", 60}};
        return answer(QJsonObject{{"object", object}, {"download", download}});
    }

    static FixtureResponse answer(const QJsonObject &body)
    {
        return FixtureResponse::ok(QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    QStringList sent() const
    {
        QStringList lines;
        for (const RecordedRequest &request : server.requests())
            lines.append(QString::fromLatin1(request.method + ' ' + request.target));
        return lines;
    }
};

QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

FixtureResponse confirmed(const QString &id)
{
    return StorageFixture::answer(QJsonObject{{"object", QJsonObject{{"id", id}, {"status", "ready"}}}});
}

} // namespace

class TestOrvoStorage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void records_data()
    {
        QTest::addColumn<RecordRead>("read");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("written");

        const auto object = readerOf<OrvoStorageObject>();
        const auto upload = readerOf<OrvoStorageUpload>();
        const auto download = readerOf<OrvoStorageDownload>();
        const auto list = readerOf<OrvoStorageListResponse>();
        QTest::addRow("id only") << object << QByteArray(R"({"id":"a"})") << QByteArray(R"({"id":"a"})");
        QTest::addRow("no id") << object << QByteArray("{}") << QByteArray("error: Missing required key 'id'");
        QTest::addRow("null id") << object << QByteArray(R"({"id":null})") << QByteArray("error: Missing required key 'id'");
        QTest::addRow("logicalBucket") << object << QByteArray(R"({"id":"a","logicalBucket":"b"})")
                                       << QByteArray(R"({"id":"a","bucket":"b"})");
        QTest::addRow("null bucket then logicalBucket") << object << QByteArray(R"({"id":"a","bucket":null,"logicalBucket":"b"})")
                                                        << QByteArray(R"({"id":"a","bucket":"b"})");
        QTest::addRow("bucket wins") << object << QByteArray(R"({"id":"a","bucket":"x","logicalBucket":"b"})")
                                     << QByteArray(R"({"id":"a","bucket":"x"})");
        QTest::addRow("snake size wins") << object << QByteArray(R"({"id":"a","size_bytes":10,"sizeBytes":20})")
                                         << QByteArray(R"({"id":"a","sizeBytes":10})");
        QTest::addRow("size as text") << object << QByteArray(R"({"id":"a","size_bytes":"10"})")
                                      << QByteArray("error: expected an integer");
        QTest::addRow("content_type written camelCase") << object << QByteArray(R"({"id":"a","content_type":"b"})")
                                                        << QByteArray(R"({"id":"a","contentType":"b"})");
        QTest::addRow("every field") << object
                                     << QByteArray(R"({"id":"a","bucket":"p","filename":"f","contentType":"t","sizeBytes":3,"checksum":"c","status":"s","extra":1})")
                                     << QByteArray(R"({"id":"a","bucket":"p","filename":"f","contentType":"t","sizeBytes":3,"checksum":"c","status":"s"})");
        QTest::addRow("upload without expiry") << upload << QByteArray("{\"method\":\"PUT\",\"url\":\"https://h/u\"}")
                                               << QByteArray("{\"method\":\"PUT\",\"url\":\"https://h/u\",\"expiresInSeconds\":0}");
        QTest::addRow("upload null headers") << upload << QByteArray("{\"method\":\"PUT\",\"url\":\"https://h/u\",\"headers\":null,\"expires_in_seconds\":5}")
                                             << QByteArray("{\"method\":\"PUT\",\"url\":\"https://h/u\",\"expiresInSeconds\":5}");
        QTest::addRow("upload headers") << upload << QByteArray("{\"method\":\"PUT\",\"url\":\"https://h/u\",\"expiresInSeconds\":5,\"headers\":{\"A\":\"1\",\"B\":\"2\"}}")
                                        << QByteArray("{\"method\":\"PUT\",\"url\":\"https://h/u\",\"expiresInSeconds\":5,\"headers\":{\"A\":\"1\",\"B\":\"2\"}}");
        QTest::addRow("upload header not text") << upload << QByteArray("{\"method\":\"PUT\",\"url\":\"https://h/u\",\"headers\":{\"A\":1}}")
                                                << QByteArray("error: expected text for header A");
        QTest::addRow("upload without url") << upload << QByteArray(R"({"method":"PUT"})")
                                            << QByteArray("error: Missing required key 'url'");
        QTest::addRow("download without method") << download << QByteArray("{\"url\":\"https://h/d\"}")
                                                 << QByteArray("error: Missing required key 'method'");
        QTest::addRow("download") << download << QByteArray("{\"method\":\"GET\",\"url\":\"https://h/d\",\"expires_in_seconds\":60}")
                                  << QByteArray("{\"method\":\"GET\",\"url\":\"https://h/d\",\"expiresInSeconds\":60}");
        QTest::addRow("empty list") << list << QByteArray(R"({"objects":[]})") << QByteArray(R"({"objects":[]})");
        QTest::addRow("list without objects") << list << QByteArray("{}") << QByteArray("error: missing required key");
        QTest::addRow("one bad element fails the list") << list << QByteArray(R"({"objects":[{"id":"a"},{}]})")
                                                        << QByteArray("error: Missing required key 'id'");
    }

    void records()
    {
        QFETCH(RecordRead, read);
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, written);
        const QByteArray outcome = read(json);
        if (written.startsWith("error: "))
            QVERIFY2(outcome.startsWith("error: ") && outcome.contains(written.mid(7)), outcome.constData());
        else
            QCOMPARE(outcome, written);
    }

    void upload_data()
    {
        QTest::addColumn<int>("createStatus");
        QTest::addColumn<QList<int>>("transferStatuses");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("sent");

        const QString create = QStringLiteral("POST /storage/uploads");
        QTest::addRow("sent and confirmed") << 200 << QList<int>{200} << "ok o1"
                                            << QStringList{create, "PUT /signed/o1", "POST /storage/uploads/o1/confirm"};
        QTest::addRow("403: one fresh upload, confirmed by the second id")
            << 200 << QList<int>{403, 200} << "ok o2"
            << QStringList{create, "PUT /signed/o1", create, "PUT /signed/o2", "POST /storage/uploads/o2/confirm"};
        QTest::addRow("400 twice: the second refusal, nothing confirmed")
            << 200 << QList<int>{400, 403} << "Backend request failed with status 403: "
            << QStringList{create, "PUT /signed/o1", create, "PUT /signed/o2"};
        QTest::addRow("500 at once") << 200 << QList<int>{500} << "Backend request failed with status 500: "
                                     << QStringList{create, "PUT /signed/o1"};
        QTest::addRow("423 at once") << 200 << QList<int>{423} << "Service paused with status 423: "
                                     << QStringList{create, "PUT /signed/o1"};
        QTest::addRow("create refused: no fresh attempt") << 400 << QList<int>{} << "Backend request failed with status 400: "
                                                          << QStringList{create};
    }

    void upload()
    {
        QFETCH(int, createStatus);
        QFETCH(QList<int>, transferStatuses);
        StorageFixture fixture;
        if (createStatus == 200)
            fixture.server.respondInOrder("POST", "/storage/uploads", {fixture.created("o1"), fixture.created("o2")});
        else
            fixture.server.respond("POST", "/storage/uploads", FixtureResponse::withStatus(createStatus));
        for (int i = 0; i < transferStatuses.size(); ++i)
            fixture.server.respond("PUT", QStringLiteral("/signed/o%1").arg(i + 1),
                                   FixtureResponse::withStatus(transferStatuses[i]));
        fixture.server.respond("POST", "/storage/uploads/o1/confirm", confirmed("o1"));
        fixture.server.respond("POST", "/storage/uploads/o2/confirm", confirmed("o2"));

        auto task = fixture.storage().upload("hello", "photos", "a.png", QStringLiteral("image/png"), std::nullopt,
                                             std::nullopt, "token");
        QString outcome;
        try {
            outcome = QStringLiteral("ok ") + test::waitFor(std::move(task)).id;
        } catch (const UserFacingError &error) {
            outcome = error.userFacingText();
        }
        QTEST(outcome, "outcome");
        QTEST(fixture.sent(), "sent");
    }

    void uploadBodies_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<std::optional<qint64>>("size");
        QTest::addColumn<qint64>("sentSize");

        QTest::addRow("size of the bytes") << QByteArray("12345") << std::optional<qint64>() << qint64(5);
        QTest::addRow("given size kept though it differs") << QByteArray("12345") << std::optional<qint64>(9) << qint64(9);
        QTest::addRow("empty") << QByteArray() << std::optional<qint64>() << qint64(0);
    }

    // Both bodies carry the size; the transfer carries exactly the instruction's headers and
    // no token; the service calls carry the token and no Accept.
    void uploadBodies()
    {
        QFETCH(QByteArray, data);
        QFETCH(std::optional<qint64>, size);
        QFETCH(qint64, sentSize);
        StorageFixture fixture;
        fixture.server.respond("POST", "/storage/uploads", fixture.created("o1"));
        fixture.server.respond("PUT", "/signed/o1", FixtureResponse::ok());
        fixture.server.respond("POST", "/storage/uploads/o1/confirm", confirmed("o1"));
        test::waitFor(fixture.storage().upload(data, "photos", "a.png", std::nullopt, size, "sum", "token"));
        const auto requests = fixture.server.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(bodyOf(requests[0]), QJsonObject({{"bucket", "photos"}, {"filename", "a.png"}, {"sizeBytes", sentSize}, {"checksum", "sum"}}));
        QCOMPARE(bodyOf(requests[2]), QJsonObject({{"sizeBytes", sentSize}, {"checksum", "sum"}}));
        for (const int service : {0, 2}) {
            QCOMPARE(requests[service].header("Authorization"), QByteArray("Bearer token"));
            QCOMPARE(requests[service].header("Content-Type"), QByteArray("application/json"));
            QVERIFY(!requests[service].hasHeader("Accept"));
        }
        QCOMPARE(requests[1].body, data);
        QCOMPARE(requests[1].header("Content-Type"), QByteArray("image/png"));
        QVERIFY(!requests[1].hasHeader("Authorization"));
    }

    void serviceCalls()
    {
        StorageFixture fixture;
        const OrvoStorage storage = fixture.storage();
        fixture.server.respond("POST", "/storage/uploads", fixture.created("o1"));
        fixture.server.respond("POST", "/storage/uploads/o1/confirm", confirmed("o1"));
        fixture.server.respond("GET", "/storage/objects", FixtureResponse::ok(R"({"objects":[{"id":"a"},{"id":"b"}]})"));
        fixture.server.respond("DELETE", "/storage/objects/o1", FixtureResponse::ok(R"({"removed":true})"));
        // Only the two named members when nothing optional is given.
        test::waitFor(storage.createUpload("photos", "a.png", std::nullopt, std::nullopt, std::nullopt, ""));
        QCOMPARE(bodyOf(fixture.server.requests().last()), QJsonObject({{"bucket", "photos"}, {"filename", "a.png"}}));
        // An empty token is still sent: "Bearer " with its space, as the client builds it (the
        // wire trims it, so the built request is read before it goes).
        QVERIFY(fixture.server.requests().last().hasHeader("Authorization"));
        auto scripted = std::make_shared<ScriptedHttp>();
        scripted->answer(200, fixture.created("o1").body);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("ORVO_STORAGE_BASE_URL"), fixture.server.url("/storage").toString());
        const OrvoStorage built(OrvoURLSession{scripted}, OrvoProject::resolve(environment, {}));
        test::waitFor(built.createUpload("photos", "a.png", std::nullopt, std::nullopt, std::nullopt, ""));
        QCOMPARE(scripted->requests.last().header("Authorization"), QByteArray("Bearer "));
        QCOMPARE(test::waitFor(storage.confirmUpload("o1", std::nullopt, std::nullopt, "t")).status, QStringLiteral("ready"));
        QCOMPARE(fixture.server.requests().last().body, QByteArray("{}"));
        const auto objects = test::waitFor(storage.list(std::nullopt, 20, "t"));
        QCOMPARE(objects.size(), 2);
        QCOMPARE(objects[1].id, QStringLiteral("b"));
        for (const RecordedRequest &request : fixture.server.requestsTo("GET", "/storage/objects")) {
            QVERIFY(!request.hasHeader("Content-Type"));
            QVERIFY(request.body.isEmpty());
        }
        // A 2xx answer without its object still fails.
        QCOMPARE(outcomeOf(storage.deleteObject("o1", "t")), QStringLiteral("json missing required key"));
        QVERIFY(!fixture.server.requests().last().hasHeader("Content-Type"));
    }

    void listQuery_data()
    {
        QTest::addColumn<std::optional<QString>>("bucket");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QByteArray>("target");

        QTest::addRow("no bucket") << std::optional<QString>() << qint64(20) << QByteArray("/storage/objects?limit=20");
        QTest::addRow("empty bucket") << std::optional<QString>("") << qint64(20) << QByteArray("/storage/objects?limit=20");
        QTest::addRow("blank bucket") << std::optional<QString>(" \n") << qint64(20) << QByteArray("/storage/objects?limit=20");
        QTest::addRow("blanks kept around a name") << std::optional<QString>(" photos ") << qint64(0)
                                                   << QByteArray("/storage/objects?limit=0&bucket=%20photos%20");
        QTest::addRow("query characters stay in the value") << std::optional<QString>("a&b=c") << qint64(5)
                                                            << QByteArray("/storage/objects?limit=5&bucket=a%26b%3Dc");
    }

    void listQuery()
    {
        QFETCH(std::optional<QString>, bucket);
        QFETCH(qint64, limit);
        StorageFixture fixture;
        fixture.server.respond("GET", "/storage/objects", FixtureResponse::ok(R"({"objects":[]})"));
        QCOMPARE(test::waitFor(fixture.storage().list(bucket, limit, "t")).size(), 0);
        QTEST(fixture.server.requests().last().target, "target");
    }

    void download_data()
    {
        QTest::addColumn<QList<FixtureResponse>>("fetches");
        QTest::addColumn<std::optional<int>>("size");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("downloadURLCalls");

        const auto bytes = FixtureResponse::ok("0123456789", "application/octet-stream");
        QTest::addRow("fetched") << QList<FixtureResponse>{bytes} << std::optional<int>(10) << "ok 0123456789" << 1;
        QTest::addRow("403: one fresh instruction") << QList<FixtureResponse>{FixtureResponse::withStatus(403), bytes}
                                                    << std::optional<int>(10) << "ok 0123456789" << 2;
        QTest::addRow("400 twice: the second error") << QList<FixtureResponse>{FixtureResponse::withStatus(400), FixtureResponse::withStatus(400, "again")}
                                                     << std::optional<int>(10) << "Backend request failed with status 400: again" << 2;
        QTest::addRow("500 at once") << QList<FixtureResponse>{FixtureResponse::withStatus(500), bytes}
                                     << std::optional<int>(10) << "Backend request failed with status 500: " << 1;
        QTest::addRow("longer than the object") << QList<FixtureResponse>{bytes} << std::optional<int>(9)
                                                << "The backend returned an invalid response." << 1;
        QTest::addRow("shorter than the object") << QList<FixtureResponse>{bytes} << std::optional<int>(1000)
                                                 << "The backend returned an invalid response." << 1;
        QTest::addRow("empty object") << QList<FixtureResponse>{FixtureResponse::ok("", "application/octet-stream")}
                                      << std::optional<int>(0) << "ok " << 1;
        QTest::addRow("size unknown") << QList<FixtureResponse>{bytes} << std::optional<int>() << "ok 0123456789" << 1;
    }

    void download()
    {
        QFETCH(QList<FixtureResponse>, fetches);
        QFETCH(std::optional<int>, size);
        StorageFixture fixture;
        fixture.server.respondInOrder("POST", "/storage/download-url",
                                      {fixture.downloadAnswer("d1", size), fixture.downloadAnswer("d2", size)});
        fixture.server.respond("GET", "/signed/d1", fetches.first());
        fixture.server.respond("GET", "/signed/d2", fetches.last());
        QTEST(outcomeOf(fixture.storage().download("o", "t")), "outcome");
        QTEST(int(fixture.server.requestsTo("POST", "/storage/download-url").size()), "downloadURLCalls");
        QCOMPARE(bodyOf(fixture.server.requests().first()), QJsonObject({{"objectId", "o"}}));
        for (const RecordedRequest &request : fixture.server.requests()) {
            if (request.path.startsWith("/signed/"))
                QVERIFY(!request.hasHeader("Authorization") && !request.hasHeader("Content-Type"));
        }
    }

    void unsafeInstructionsSendNothing_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("header");

        QTest::addRow("file address") << "PUT" << "file:///tmp/x" << "";
        QTest::addRow("plain http") << "PUT" << "http://127.0.0.1:1/signed/x" << "";
        QTest::addRow("no host") << "PUT" << "https:///signed/x" << "";
        QTest::addRow("DELETE") << "DELETE" << "" << "";
        QTest::addRow("lower-case put") << "put" << "" << "";
        QTest::addRow("Host header") << "PUT" << "" << "Host";
        QTest::addRow("content-length header") << "PUT" << "" << "content-length";
        QTest::addRow("Transfer-Encoding header") << "PUT" << "" << "Transfer-Encoding";
        QTest::addRow("line break in a header") << "PUT" << "" << "X-A\r\nX-B";
    }

    // Refused before anything goes out, uploads and downloads alike.
    void unsafeInstructionsSendNothing()
    {
        QFETCH(QString, method);
        QFETCH(QString, url);
        QFETCH(QString, header);
        StorageFixture fixture;
        OrvoStorageUpload upload;
        upload.method = method;
        upload.url = url.isEmpty() ? fixture.server.url("/signed/x") : QUrl(url);
        if (!header.isEmpty())
            upload.headers = OrvoHeaderFields{{header, "1"}};
        const QString invalid = OrvoBackendError::invalidResponse().userFacingText();
        QCOMPARE(outcomeOf(fixture.storage().uploadBytes("bytes", upload)), invalid);
        if (header.isEmpty()) {
            const OrvoStorageDownload download{method == "PUT" ? QStringLiteral("GET") : method, upload.url, 0};
            fixture.server.respond("POST", "/storage/download-url",
                                   FixtureResponse::ok("{\"object\":{\"id\":\"o\"},\"download\":"
                                                       + StrictJsonWriter::write(download) + "}"));
            QCOMPARE(outcomeOf(fixture.storage().download("o", "t")), invalid);
            QCOMPARE(fixture.server.requests().size(), 1);
            QCOMPARE(fixture.server.requests().first().path, QStringLiteral("/storage/download-url"));
        } else {
            QCOMPARE(fixture.server.requests().size(), 0);
        }
    }

    void objectIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("target");

        QTest::addRow("plain") << "o1" << QByteArray("/storage/objects/o1");
        QTest::addRow("climbing id stays one segment") << "../sign-out" << QByteArray("/storage/objects/..%2Fsign-out");
        QTest::addRow("query and fragment stay in the segment") << "a?b#c" << QByteArray("/storage/objects/a%3Fb%23c");
        QTest::addRow("empty") << "" << QByteArray();
        QTest::addRow("dot") << "." << QByteArray();
        QTest::addRow("dot dot") << ".." << QByteArray();
    }

    void objectIds()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, target);
        StorageFixture fixture;
        fixture.server.respond("DELETE", "", confirmed("x"));
        fixture.server.respond("POST", "", confirmed("x"));
        const OrvoStorage storage = fixture.storage();
        const QString deleted = outcomeOf(storage.deleteObject(id, "t"));
        const QString confirmedOutcome = outcomeOf(storage.confirmUpload(id, std::nullopt, std::nullopt, "t"));
        if (target.isEmpty()) {
            QCOMPARE(deleted, OrvoBackendError::invalidResponse().userFacingText());
            QCOMPARE(confirmedOutcome, deleted);
            QCOMPARE(fixture.server.requests().size(), 0);
        } else {
            QCOMPARE(fixture.sent(), QStringList({"DELETE " + target, "POST " + QString::fromLatin1(target).replace("/objects/", "/uploads/") + "/confirm"}));
        }
    }

    void retryDecision()
    {
        const auto decide = [](auto error) { return OrvoStorage::shouldRetrySignedTransfer(std::make_exception_ptr(error)); };
        QVERIFY(decide(OrvoBackendError::requestFailed(400, "")));
        QVERIFY(decide(OrvoBackendError::requestFailed(403, "")));
        QVERIFY(!decide(OrvoBackendError::requestFailed(401, "")));
        QVERIFY(!decide(OrvoBackendError::fromAnswer(403, R"({"paused":true})")));
        QVERIFY(!decide(OrvoBackendError::invalidResponse()));
        QVERIFY(!decide(TransportError(TransportError::Kind::TimedOut)));
        QVERIFY(!decide(std::runtime_error("x")));
    }
};

QTEST_GUILESS_MAIN(TestOrvoStorage)
#include "tst_orvo_storage.moc"
