#include "BackendClient.h"
#include "FixtureServer.h"
#include "JsonReadError.h"
#include "ManualClock.h"
#include "OrvoAuth.h"
#include "OrvoBackendError.h"
#include "OrvoData.h"
#include "OrvoOutcome.h"
#include "OrvoSessionStore.h"
#include "ScriptedHttp.h"
#include "TestCertificateAuthority.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

using RequestBuilder = std::function<tunora::HttpRequest(const tunora::OrvoAuth &)>;
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)
Q_DECLARE_METATYPE(tunora::test::FixtureServer::Transport)
Q_DECLARE_METATYPE(tunora::OrvoQueryItems)
Q_DECLARE_METATYPE(RequestBuilder)
Q_DECLARE_METATYPE(QList<tunora::test::FixtureResponse>)
using namespace std::chrono_literals;

namespace {

OrvoProject projectAt(const QString &url)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ORVO_PROJECT_API_URL"), url);
    environment.insert(QStringLiteral("ORVO_AUTH_BASE_URL"), url + QStringLiteral("/auth"));
    environment.insert(QStringLiteral("ORVO_DATA_API_URL"), url + QStringLiteral("/data/rest/v1"));
    return OrvoProject::resolve(environment, {});
}

QString errorText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const UserFacingError &error) {
        return error.userFacingText();
    } catch (const JsonReadError &error) {
        return error.reason();
    }
    return QStringLiteral("no error");
}

// The body as compact JSON; a missing body or one that is no object says so, and never reads as
// "{}".
QByteArray bodyOf(const HttpRequest &request)
{
    if (!request.body)
        return QByteArrayLiteral("<no body>");
    const QJsonDocument document = QJsonDocument::fromJson(*request.body);
    return document.isObject() ? document.toJson(QJsonDocument::Compact) : "<not an object: " + *request.body + ">";
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class TestOrvoClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void configuration_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QJsonObject>("dictionary");
        QTest::addColumn<QString>("projectURL");
        QTest::addColumn<QString>("authURL");
        QTest::addColumn<QString>("storageURL");
        QTest::addColumn<QString>("dataURL");

        const QString host = QStringLiteral("https://project.orvo.invalid");
        const QString data = QStringLiteral("https://data.orvo.invalid/neondb/rest/v1");
        const QString key = QStringLiteral("ORVO_PROJECT_API_URL");
        QTest::addRow("nothing configured") << QStringList() << QJsonObject() << host << host + "/auth"
                                            << host + "/storage" << data;
        QTest::addRow("environment trimmed") << QStringList{key + "= \n https://p.example.com/api \n"} << QJsonObject()
                                             << "https://p.example.com/api" << host + "/auth" << host + "/storage" << data;
        QTest::addRow("blank environment shows the dictionary")
            << QStringList{key + "=   "} << QJsonObject{{key, " https://d.example.com "}} << "https://d.example.com"
            << host + "/auth" << host + "/storage" << data;
        QTest::addRow("unparsable environment falls back to the default, not the dictionary")
            << QStringList{key + "=https://exa mple.com"} << QJsonObject{{key, "https://d.example.com"}} << host
            << host + "/auth" << host + "/storage" << data;
        QTest::addRow("plain http counts as unusable")
            << QStringList{key + "=http://p.example.com", "ORVO_AUTH_BASE_URL=http://a.example.com"} << QJsonObject()
            << host << host + "/auth" << host + "/storage" << data;
        QTest::addRow("https without a host counts as unusable")
            << QStringList{key + "=https:///only-a-path"} << QJsonObject() << host << host + "/auth"
            << host + "/storage" << data;
        QTest::addRow("a number in the dictionary is not configured")
            << QStringList() << QJsonObject{{key, 5}} << host << host + "/auth" << host + "/storage" << data;
        QTest::addRow("each key on its own")
            << QStringList{"ORVO_AUTH_BASE_URL=https://a.example.com/auth", "ORVO_STORAGE_BASE_URL=https://s.example.com"}
            << QJsonObject{{"ORVO_DATA_API_URL", "https://db.example.com/rest/v1"}} << host
            << "https://a.example.com/auth" << "https://s.example.com" << "https://db.example.com/rest/v1";
        QTest::addRow("unparsable data API is absent, not the default")
            << QStringList{"ORVO_DATA_API_URL=not a url"} << QJsonObject() << host << host + "/auth"
            << host + "/storage" << QString();
        QTest::addRow("plain http data API is absent")
            << QStringList{"ORVO_DATA_API_URL=http://db.example.com"} << QJsonObject() << host << host + "/auth"
            << host + "/storage" << QString();
    }

    void configuration()
    {
        QFETCH(QStringList, environment);
        QFETCH(QJsonObject, dictionary);
        QProcessEnvironment processEnvironment;
        for (const QString &entry : environment)
            processEnvironment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        const OrvoProject project = OrvoProject::resolve(processEnvironment, dictionary);
        QTEST(project.projectAPIURL.toString(), "projectURL");
        QTEST(project.authBaseURL.toString(), "authURL");
        QTEST(project.storageBaseURL.toString(), "storageURL");
        QTEST(project.dataAPIURL ? project.dataAPIURL->toString() : QString(), "dataURL");
        QCOMPARE(OrvoProject::storageBuckets(), (QStringList{"photos", "attachments"}));
    }

    // current() reads the environment once: a child process sets it, asks, changes it and asks again.
    void currentIsResolvedOncePerProcess()
    {
        if (qEnvironmentVariableIsSet("ORVO_CHILD_CHECK")) {
            const QUrl first = OrvoProject::current().projectAPIURL;
            qputenv("ORVO_PROJECT_API_URL", "https://changed.example.com");
            const QUrl second = OrvoProject::current().projectAPIURL;
            QCOMPARE(first, QUrl("https://first.example.com"));
            QCOMPARE(second, first);
            return;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORVO_CHILD_CHECK"), QStringLiteral("1"));
        environment.insert(QStringLiteral("ORVO_PROJECT_API_URL"), QStringLiteral("https://first.example.com"));
        environment.insert(QStringLiteral("ORVO_AUTH_BASE_URL"), QStringLiteral("http://auth.example.com"));
        child.setProcessEnvironment(environment);
        // In the folder's one program the test is chosen by its name.
        QStringList arguments;
        if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() != QLatin1String("tst_orvo_client"))
            arguments << QStringLiteral("tst_orvo_client");
        child.start(QCoreApplication::applicationFilePath(), arguments << QStringLiteral("currentIsResolvedOncePerProcess"));
        QVERIFY(child.waitForFinished(120'000));
        const QByteArray errors = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitCode() == 0, errors.constData());
        // The refused address is said once, at resolution.
        QCOMPARE(errors.count("[Orvo] ORVO_AUTH_BASE_URL is not used: \"http://auth.example.com\" is not an https address"), 1);
    }

    // Each configured address that is not used is named with its key and why, once.
    void refusedSettingsAreSaid_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QJsonObject>("dictionary");
        QTest::addColumn<QStringList>("refused");
        const QString httpsReason = QStringLiteral("is not an https address, and the platform's requests carry its tokens");
        QTest::addRow("all usable") << QStringList{"ORVO_PROJECT_API_URL=https://p.example.com"} << QJsonObject() << QStringList();
        QTest::addRow("nothing configured") << QStringList() << QJsonObject() << QStringList();
        QTest::addRow("plain http project")
            << QStringList{"ORVO_PROJECT_API_URL=http://p.example.com"} << QJsonObject()
            << QStringList{"[Orvo] ORVO_PROJECT_API_URL is not used: \"http://p.example.com\" " + httpsReason
                           + "; the built-in address is used instead."};
        QTest::addRow("dictionary's storage without a host")
            << QStringList() << QJsonObject{{"ORVO_STORAGE_BASE_URL", "https:///s"}}
            << QStringList{"[Orvo] ORVO_STORAGE_BASE_URL is not used: \"https:///s\" has no host; the built-in address is used instead."};
        QTest::addRow("data API not an address")
            << QStringList{"ORVO_DATA_API_URL=not a url"} << QJsonObject()
            << QStringList{"[Orvo] ORVO_DATA_API_URL is not used: \"not a url\" is not an address; the data API stays unconfigured."};
        QTest::addRow("two keys, in order")
            << QStringList{"ORVO_AUTH_BASE_URL=http://a.example.com", "ORVO_DATA_API_URL=http://d.example.com"} << QJsonObject()
            << QStringList{"[Orvo] ORVO_AUTH_BASE_URL is not used: \"http://a.example.com\" " + httpsReason
                               + "; the built-in address is used instead.",
                           "[Orvo] ORVO_DATA_API_URL is not used: \"http://d.example.com\" " + httpsReason
                               + "; the data API stays unconfigured."};
    }

    void refusedSettingsAreSaid()
    {
        QFETCH(QStringList, environment);
        QFETCH(QJsonObject, dictionary);
        QProcessEnvironment processEnvironment;
        for (const QString &entry : environment)
            processEnvironment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        QTEST(OrvoProject::resolve(processEnvironment, dictionary).refusedSettings, "refused");
    }

    void authMethods()
    {
        const OrvoProject project = OrvoProject::resolve({}, {});
        QVERIFY(project.isAuthMethodEnabled(OrvoProject::AuthMethod::emailPassword));
        for (const auto method : {OrvoProject::AuthMethod::emailOtp, OrvoProject::AuthMethod::apple,
                                  OrvoProject::AuthMethod::google, OrvoProject::AuthMethod::github})
            QVERIFY(!project.isAuthMethodEnabled(method));
        QVERIFY(project.isAuthMethodEnabled(QStringLiteral("emailPassword")));
        QVERIFY(!project.isAuthMethodEnabled(QStringLiteral("EmailPassword")));
        QCOMPARE(OrvoProject::authMethod(QStringLiteral("github")), OrvoProject::AuthMethod::github);
        QCOMPARE(OrvoProject::authMethod(QStringLiteral("GitHub")), std::nullopt);
        try {
            project.requireAuthMethod(OrvoProject::AuthMethod::google);
            QFAIL("google is not enabled");
        } catch (const OrvoBackendError &error) {
            QCOMPARE(error, OrvoBackendError::authMethodUnavailable(QStringLiteral("google")));
            QCOMPARE(error.userFacingText(), QStringLiteral("The auth method 'google' is not configured for this project."));
        }
    }

    void errorOfAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("retryable");

        const QString none;
        QTest::addRow("trimmed message") << 500 << QByteArray(R"({"message":"  boom \n"})")
                                         << "Backend request failed with status 500: boom" << none << none << true;
        QTest::addRow("empty body") << 500 << QByteArray() << "Backend request failed with status 500: " << none << none << true;
        QTest::addRow("not UTF-8") << 502 << QByteArray("\xff\xfe\xfd")
                                   << "Backend request failed with status 502: bad gateway" << none << none << true;
        QTest::addRow("array as received") << 400 << QByteArray(R"( [1, "a"] )")
                                           << "Backend request failed with status 400:  [1, \"a\"] " << none << none << true;
        QTest::addRow("423 empty") << 423 << QByteArray() << "Service paused with status 423: " << none << none << true;
        QTest::addRow("423 not retryable") << 423 << QByteArray(R"({"retryable":false})")
                                           << "Service paused with status 423: {\"retryable\":false}" << none << none << false;
        QTest::addRow("retryable as text") << 423 << QByteArray(R"({"retryable":"false","message":"m"})")
                                           << "Service paused with status 423: m" << none << none << true;
        QTest::addRow("paused true") << 503 << QByteArray(R"({"paused":true,"message":"m"})")
                                     << "Service paused with status 503: m" << none << none << true;
        QTest::addRow("paused as text goes on") << 503 << QByteArray(R"({"paused":"true","message":"m"})")
                                                << "Backend request failed with status 503: m" << none << none << true;
        QTest::addRow("status text in capitals") << 400 << QByteArray(R"({"status":"PAUSED","message":"m"})")
                                                 << "Service paused with status 400: m" << none << none << true;
        QTest::addRow("spend_cap") << 403 << QByteArray(R"({"error":"over the spend_cap"})")
                                   << "Service paused with status 403: over the spend_cap" << none << none << true;
        QTest::addRow("429 rate limit") << 429 << QByteArray(R"({"error":"rate limit"})")
                                        << "Service paused with status 429: rate limit" << none << none << true;
        QTest::addRow("429 plain") << 429 << QByteArray(R"({"error":"slow down"})")
                                   << "Backend request failed with status 429: slow down" << none << none << true;
        QTest::addRow("400 limit") << 400 << QByteArray(R"({"error":"limit too high"})")
                                   << "Backend request failed with status 400: limit too high" << none << none << true;
        QTest::addRow("detail object lifted") << 400 << QByteArray(R"({"message":"top","detail":{"message":"inner","code":"x"}})")
                                              << "Backend request failed with status 400: inner" << none << none << true;
        QTest::addRow("detail text") << 400 << QByteArray(R"({"detail":"from detail"})")
                                     << "Backend request failed with status 400: from detail" << none << none << true;
        QTest::addRow("numeric message skipped") << 400 << QByteArray(R"({"message":5,"detail":"from detail"})")
                                                 << "Backend request failed with status 400: from detail" << none << none << true;
        QTest::addRow("codes only") << 423 << QByteArray(R"({"code":"project_paused"})")
                                    << "Service paused with status 423: {\"code\":\"project_paused\"}" << "project_paused"
                                    << "project_paused" << true;
    }

    void errorOfAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const OrvoBackendError error = OrvoBackendError::fromAnswer(status, body);
        QTEST(error.userFacingText(), "text");
        if (error.kind() == OrvoBackendError::Kind::servicePaused) {
            QTEST(error.paused()->code.value_or(QString()), "code");
            QTEST(error.paused()->reason.value_or(QString()), "reason");
            QTEST(error.paused()->retryable, "retryable");
        }
    }

    void records_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("outcome");

        const QByteArray user = R"("user":{"id":"u1","email":"a@b.c","email_verified":true})";
        QTest::addRow("snake_case") << R"({"access_token":"A","refresh_token":"R","expires_in":3600,"token_type":"bearer",)" + user + "}"
                                    << R"({"tokenType":"bearer","accessToken":"A","expiresIn":3600,"refreshToken":"R","user":{"id":"u1","email":"a@b.c","emailVerified":true}})";
        QTest::addRow("camelCase") << QByteArray(R"({"accessToken":"A","refreshToken":"R","expiresIn":3600,"tokenType":"bearer","user":{"id":"u1","email":"a@b.c","emailVerified":true}})")
                                   << R"({"tokenType":"bearer","accessToken":"A","expiresIn":3600,"refreshToken":"R","user":{"id":"u1","email":"a@b.c","emailVerified":true}})";
        QTest::addRow("defaults") << QByteArray(R"({"access_token":"A","user":{"id":"u"}})")
                                  << R"({"tokenType":"Bearer","accessToken":"A","expiresIn":3000,"user":{"id":"u"}})";
        QTest::addRow("expires_in 0") << QByteArray(R"({"access_token":"A","expires_in":0,"user":{"id":"u"}})")
                                      << R"({"tokenType":"Bearer","accessToken":"A","expiresIn":3000,"user":{"id":"u"}})";
        QTest::addRow("expires_in -5") << QByteArray(R"({"access_token":"A","expires_in":-5,"user":{"id":"u"}})")
                                       << R"({"tokenType":"Bearer","accessToken":"A","expiresIn":3000,"user":{"id":"u"}})";
        QTest::addRow("null first key") << QByteArray(R"({"access_token":null,"accessToken":"C","user":{"id":"u"}})")
                                        << R"({"tokenType":"Bearer","accessToken":"C","expiresIn":3000,"user":{"id":"u"}})";
        QTest::addRow("empty token type stays") << QByteArray(R"({"token_type":"","access_token":"A","user":{"id":"u"}})")
                                                << R"({"tokenType":"","accessToken":"A","expiresIn":3000,"user":{"id":"u"}})";
        QTest::addRow("session empty object") << QByteArray(R"({"access_token":"A","user":{"id":"u"},"session":{}})")
                                              << R"({"tokenType":"Bearer","accessToken":"A","expiresIn":3000,"user":{"id":"u"},"session":{}})";
        QTest::addRow("session either spelling") << QByteArray(R"({"access_token":"A","user":{"id":"u"},"session":{"id":"s","expiresAt":"t"}})")
                                                 << R"({"tokenType":"Bearer","accessToken":"A","expiresIn":3000,"user":{"id":"u"},"session":{"id":"s","expiresAt":"t"}})";
        QTest::addRow("no access token") << QByteArray(R"({"accessToken":null,"user":{"id":"u"}})") << "Missing required key 'access_token'";
        QTest::addRow("no user") << QByteArray(R"({"access_token":"A"})") << "Missing required key 'user'";
        QTest::addRow("user without id") << QByteArray(R"({"access_token":"A","user":{}})") << "Missing required key 'id'";
        // The snake_case member is read first, and its wrong kind is an error, not a fallback.
        QTest::addRow("token type as number") << QByteArray(R"({"token_type":1,"tokenType":"Bearer","access_token":"A","user":{"id":"u"}})")
                                              << "expected a string, found a number";
    }

    void records()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, outcome);
        try {
            const auto response = StrictJsonReader::read<OrvoAuthResponse>(json);
            const QByteArray written = StrictJsonWriter::write(response);
            QCOMPARE(QString::fromUtf8(written), outcome);
            QCOMPARE(StrictJsonReader::read<OrvoAuthResponse>(written), response);
        } catch (const JsonReadError &error) {
            QCOMPARE(error.reason(), outcome);
        }
    }

    void smallRecords()
    {
        QCOMPARE(StrictJsonReader::read<OrvoEmailOTPResponse>(R"({"status":"sent"})").expiresInSeconds, 0);
        QCOMPARE(StrictJsonReader::read<OrvoEmailOTPResponse>(R"({"status":"sent","expires_in_seconds":90})").expiresInSeconds, 90);
        QCOMPARE(errorText([] { StrictJsonReader::read<OrvoEmailOTPResponse>(R"({"expiresInSeconds":3})"); }),
                 QStringLiteral("Missing required key 'status'"));
        const auto name = StrictJsonReader::read<OrvoAppleFullName>(R"({"given_name":"x","familyName":"F"})");
        QCOMPARE(name, (OrvoAppleFullName{std::nullopt, QStringLiteral("F"), std::nullopt, std::nullopt}));
        QCOMPARE(StrictJsonWriter::write(name), QByteArray(R"({"familyName":"F"})"));
    }

    void accountKey_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("account");
        QTest::addRow("host") << "https://Project.example.com" << "orvo.session.v1.https___project.example.com";
        QTest::addRow("path and query") << "https://p.example.com/a-b_c?x=1" << "orvo.session.v1.https___p.example.com_a-b_c_x_1";
        QTest::addRow("outside ASCII") << QString::fromUtf8("https://p.example.com/caf\u00e9\U0001F3B5")
                                       << "orvo.session.v1.https___p.example.com_caf__";
    }

    void accountKey()
    {
        QFETCH(QString, url);
        OrvoProject project = OrvoProject::resolve({}, {});
        project.projectAPIURL = QUrl(url);
        QTEST(OrvoSessionScope::accountKey(project), "account");
    }

    void backendClientBuilds_data()
    {
        QTest::addColumn<QString>("projectURL");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::addRow("both paths trimmed") << "https://h.example.com/api/" << "/items/recent/" << "https://h.example.com/api/items/recent";
        QTest::addRow("root") << "https://h.example.com" << "" << "https://h.example.com/";
        QTest::addRow("project query dropped") << "https://h.example.com/api?x=1" << "a" << "https://h.example.com/api/a";
        QTest::addRow("dot segment refused") << "https://h.example.com" << "a/../b" << "The backend returned an invalid response.";
    }

    void backendClientBuilds()
    {
        QFETCH(QString, projectURL);
        QFETCH(QString, path);
        OrvoProject project = OrvoProject::resolve({}, {});
        project.projectAPIURL = QUrl(projectURL);
        const BackendClient client(OrvoURLSession{std::make_shared<ScriptedHttp>()}, project);
        QString built;
        const QString error = errorText([&] { built = client.makeURL(path).toString(QUrl::FullyEncoded); });
        QTEST(built.isEmpty() ? error : built, "url");
    }

    void backendClientHeaders()
    {
        const BackendClient client(OrvoURLSession{std::make_shared<ScriptedHttp>()}, projectAt("https://h.example.com"));
        const HttpRequest get = client.makeRequest("GET", "x", {{"a", "1"}, {"flag", std::nullopt}}, std::nullopt,
                                                   QStringLiteral("   "), {});
        QCOMPARE(get.url.query(QUrl::FullyEncoded), QStringLiteral("a=1&flag"));
        QCOMPARE(get.header("Accept"), QByteArray("application/json"));
        QVERIFY(get.header("Authorization").isEmpty());
        QVERIFY(get.header("Content-Type").isEmpty());
        QVERIFY(!get.body);
        const HttpRequest spaced = client.makeRequest("POST", "x", {}, QByteArray("{}"), QStringLiteral(" t "), {});
        QCOMPARE(spaced.header("Authorization"), QByteArray("Bearer  t "));
        QCOMPARE(spaced.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!spaced.url.hasQuery());
        const HttpRequest overridden = client.makeRequest("PUT", "x", {}, std::nullopt, QStringLiteral("t"),
                                                          {{"authorization", "Other"}, {"X-Extra", "1"}});
        QCOMPARE(overridden.header("Authorization"), QByteArray("Other"));
        QCOMPARE(overridden.headers.size(), 3);
        QCOMPARE(overridden.method, QByteArray("PUT"));
    }

    // The four sending operations: what each puts on the wire and what it hands back; an encoder's
    // refusal sends nothing, an answer that does not fit is the reader's error, a 500 the backend's.
    void backendClientOperations()
    {
        auto http = std::make_shared<ScriptedHttp>();
        const BackendClient client(OrvoURLSession{http}, projectAt("https://h.example.com/api"));
        const QByteArray answer = R"({"familyName":"Uwase"})";
        http->answer(200, answer);
        const OrvoAppleFullName body{QStringLiteral("Ada"), std::nullopt, std::nullopt, std::nullopt};
        const OrvoAppleFullName read{std::nullopt, QStringLiteral("Uwase"), std::nullopt, std::nullopt};
        const BackendClient::Encoder<OrvoAppleFullName> shouting = [](const OrvoAppleFullName &value) {
            return StrictJsonWriter::write(value).toUpper();
        };

        QCOMPARE(tunora::test::waitFor(client.get<OrvoAppleFullName>("names/1", {{"a", "1"}}, QStringLiteral("t"))), read);
        QCOMPARE(tunora::test::waitFor(client.send("names", "DELETE")), answer);
        QCOMPARE(tunora::test::waitFor(client.send("names", "POST", {}, QByteArray("raw"))), answer);
        QCOMPARE(tunora::test::waitFor(client.sendEncoded("names", "PATCH", body, {}, QStringLiteral("t"))), answer);
        QCOMPARE(tunora::test::waitFor(client.sendEncoded("names", "PUT", body, {}, std::nullopt, {}, shouting)), answer);
        QCOMPARE(tunora::test::waitFor(client.sendJson<OrvoAppleFullName>("names", "POST", body)), read);
        QCOMPARE(tunora::test::waitFor(client.sendJson<OrvoAppleFullName>("names", "POST", body, {}, std::nullopt, {}, shouting)), read);

        struct Sent {
            QByteArray method;
            QString url;
            QByteArray contentType;
            std::optional<QByteArray> body;
            QByteArray authorization;
        };
        const QString names = QStringLiteral("https://h.example.com/api/names");
        const QList<Sent> expected{
            {"GET", names + "/1?a=1", "", std::nullopt, "Bearer t"},
            {"DELETE", names, "", std::nullopt, ""},
            {"POST", names, "application/json", QByteArray("raw"), ""},
            {"PATCH", names, "application/json", QByteArray(R"({"givenName":"Ada"})"), "Bearer t"},
            {"PUT", names, "application/json", QByteArray(R"({"GIVENNAME":"ADA"})"), ""},
            {"POST", names, "application/json", QByteArray(R"({"givenName":"Ada"})"), ""},
            {"POST", names, "application/json", QByteArray(R"({"GIVENNAME":"ADA"})"), ""},
        };
        QCOMPARE(http->requests.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const HttpRequest &request = http->requests[i];
            QCOMPARE(request.method, expected[i].method);
            QCOMPARE(request.url.toString(QUrl::FullyEncoded), expected[i].url);
            QCOMPARE(request.header("Accept"), QByteArray("application/json"));
            QCOMPARE(request.header("Content-Type"), expected[i].contentType);
            QCOMPARE(request.body, expected[i].body);
            QCOMPARE(request.header("Authorization"), expected[i].authorization);
        }

        const BackendClient::Encoder<OrvoAppleFullName> refusing = [](const OrvoAppleFullName &) -> QByteArray {
            throw JsonReadError(QString(), QStringLiteral("cannot write this"));
        };
        QCOMPARE(errorText([&] { tunora::test::waitFor(client.sendEncoded("names", "PUT", body, {}, std::nullopt, {}, refusing)); }),
                 QStringLiteral("cannot write this"));
        QCOMPARE(errorText([&] {
                     tunora::test::waitFor(client.sendJson<OrvoAppleFullName>("names", "PUT", body, {}, std::nullopt, {}, refusing));
                 }),
                 QStringLiteral("cannot write this"));
        QCOMPARE(http->requests.size(), expected.size());
        QCOMPARE(errorText([&] { tunora::test::waitFor(client.sendJson<OrvoEmailOTPResponse>("names", "POST", body)); }),
                 QStringLiteral("Missing required key 'status'"));
        QCOMPARE(errorText([&] { tunora::test::waitFor(client.get<OrvoEmailOTPResponse>("names")); }),
                 QStringLiteral("Missing required key 'status'"));
        http->answer(500, R"({"message":"down"})");
        QCOMPARE(errorText([&] { tunora::test::waitFor(client.sendEncoded("names", "PUT", body)); }),
                 QStringLiteral("Backend request failed with status 500: down"));
    }

    void authBodies_data()
    {
        QTest::addColumn<RequestBuilder>("build");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("bearer");

        using Build = RequestBuilder;
        QTest::addRow("sign-in") << Build([](const OrvoAuth &a) { return a.signInRequest("e@x.y", "pw"); })
                                 << "/auth/sign-in/email" << QByteArray(R"({"email":"e@x.y","password":"pw"})") << "";
        QTest::addRow("sign-up") << Build([](const OrvoAuth &a) { return a.signUpRequest("e@x.y", "pw"); })
                                 << "/auth/sign-up/email" << QByteArray(R"({"email":"e@x.y","password":"pw"})") << "";
        QTest::addRow("refresh") << Build([](const OrvoAuth &a) { return a.refreshRequest("r"); }) << "/auth/refresh"
                                 << QByteArray(R"({"refreshToken":"r"})") << "";
        QTest::addRow("sign-out bare") << Build([](const OrvoAuth &a) { return a.signOutRequest("t", std::nullopt); })
                                       << "/auth/sign-out" << QByteArray("{}") << "Bearer t";
        QTest::addRow("sign-out with refresh") << Build([](const OrvoAuth &a) { return a.signOutRequest("t", "r"); })
                                               << "/auth/sign-out" << QByteArray(R"({"refreshToken":"r"})") << "Bearer t";
        QTest::addRow("delete bare") << Build([](const OrvoAuth &a) { return a.deleteAccountRequest("t", std::nullopt, std::nullopt); })
                                     << "/auth/delete-account" << QByteArray("{}") << "Bearer t";
        QTest::addRow("delete full") << Build([](const OrvoAuth &a) { return a.deleteAccountRequest("t", "r", "pw"); })
                                     << "/auth/delete-account" << QByteArray(R"({"password":"pw","refreshToken":"r"})") << "Bearer t";
        QTest::addRow("session") << Build([](const OrvoAuth &a) { return a.currentSessionRequest("t"); }) << "/auth/session"
                                 << QByteArray() << "Bearer t";
    }

    void authBodies()
    {
        QFETCH(RequestBuilder, build);
        OrvoProject project = projectAt("https://h.example.com");
        project.authBaseURL = QUrl("https://h.example.com/auth/");
        const OrvoAuth auth(OrvoURLSession{std::make_shared<ScriptedHttp>()}, project);
        const HttpRequest request = build(auth);
        QTEST(request.url.path(), "path");
        QFETCH(QByteArray, body);
        if (body.isEmpty()) {
            QVERIFY(!request.body);
            QCOMPARE(request.method, QByteArray("GET"));
        } else {
            QCOMPARE(bodyOf(request), compact(QJsonDocument::fromJson(body).object()));
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(request.method, QByteArray("POST"));
        }
        QTEST(QString::fromUtf8(request.header("Authorization")), "bearer");
    }

    void gatedAuthCallsSendNothing()
    {
        auto http = std::make_shared<ScriptedHttp>();
        http->answer(200, R"({"access_token":"A","user":{"id":"u"}})");
        OrvoProject project = projectAt("https://h.example.com");
        const OrvoAuth auth(OrvoURLSession{http}, project);
        const QString unavailable = QStringLiteral("The auth method '%1' is not configured for this project.");
        QCOMPARE(outcomeOf(auth.requestEmailOTP("e@x.y")), unavailable.arg("emailOtp"));
        QCOMPARE(outcomeOf(auth.verifyEmailOTP("e@x.y", "1")), unavailable.arg("emailOtp"));
        QCOMPARE(outcomeOf(auth.redeemOAuth("github", "c")), unavailable.arg("github"));
        QCOMPARE(outcomeOf(auth.signInWithGoogle("id", std::nullopt)), unavailable.arg("google"));
        QCOMPARE(outcomeOf(auth.signInWithApple("id", std::nullopt, std::nullopt)), unavailable.arg("apple"));
        QCOMPARE(errorText([&] { auth.oauthStartURL("google", "x"); }), unavailable.arg("google"));
        QCOMPARE(http->requests.size(), 0);

        // With the methods enabled, the bodies as the service reads them.
        project.enabledAuthMethods = {"google", "apple", "github"};
        const OrvoAuth open(OrvoURLSession{http}, project);
        QCOMPARE(bodyOf(open.googleRequest("id", std::nullopt, {})), compact({{"idToken", "id"}, {"metadata", QJsonObject()}}));
        QCOMPARE(bodyOf(open.appleRequest("id", "n", OrvoAppleFullName{}, {{"k", "v"}})),
                 compact({{"identityToken", "id"}, {"rawNonce", "n"}, {"fullName", QJsonObject()},
                          {"metadata", QJsonObject{{"k", "v"}}}}));
        QCOMPARE(open.oauthStartURL("github", "").toString(), QStringLiteral("https://h.example.com/auth/oauth/github/start"));
        QCOMPARE(open.oauthStartURL("github", "app://cb?a=b").toString(QUrl::FullyEncoded),
                 QStringLiteral("https://h.example.com/auth/oauth/github/start?redirectUri=app:%2F%2Fcb%3Fa%3Db"));
        QCOMPARE(http->requests.size(), 0);
    }

    void nonce()
    {
        const OrvoNonce first = OrvoAuth::makeNonce();
        const OrvoNonce second = OrvoAuth::makeNonce();
        QCOMPARE(first.raw.size(), 44);
        QVERIFY(first.raw.endsWith(QLatin1Char('=')) && !first.raw.endsWith(QLatin1String("==")));
        QCOMPARE(first.hashed, QString::fromLatin1(QCryptographicHash::hash(first.raw.toUtf8(), QCryptographicHash::Sha256).toHex()));
        QVERIFY(first.raw != second.raw);
        QVERIFY_THROWS_EXCEPTION(std::system_error, OrvoAuth::makeNonce([](char *, qsizetype) { return false; }));
    }

    void dataRequests_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("table");
        QTest::addColumn<OrvoQueryItems>("query");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("prefer");

        const OrvoQueryItems filter{{"id", "eq.1"}, {"select", "*"}, {"flag", std::nullopt}};
        QTest::addRow("select") << QByteArray("GET") << "notes" << filter
                                << "https://h.example.com/data/rest/v1/notes?id=eq.1&select=*&flag" << false;
        QTest::addRow("select without query") << QByteArray("GET") << "notes" << OrvoQueryItems()
                                              << "https://h.example.com/data/rest/v1/notes" << false;
        QTest::addRow("insert") << QByteArray("POST") << "notes" << OrvoQueryItems()
                                << "https://h.example.com/data/rest/v1/notes" << true;
        QTest::addRow("update") << QByteArray("PATCH") << "notes" << filter
                                << "https://h.example.com/data/rest/v1/notes?id=eq.1&select=*&flag" << true;
        QTest::addRow("delete") << QByteArray("DELETE") << "notes" << filter
                                << "https://h.example.com/data/rest/v1/notes?id=eq.1&select=*&flag" << false;
        QTest::addRow("table is one segment") << QByteArray("GET") << "a/b?c" << OrvoQueryItems()
                                              << "https://h.example.com/data/rest/v1/a%2Fb%3Fc" << false;
        const QString invalid = QStringLiteral("The backend returned an invalid response.");
        const QString unfiltered = OrvoBackendError::filterRequired().userFacingText();
        QTest::addRow("empty table") << QByteArray("GET") << "" << OrvoQueryItems() << invalid << false;
        QTest::addRow("dot table") << QByteArray("GET") << "." << OrvoQueryItems() << invalid << false;
        QTest::addRow("dot dot table") << QByteArray("GET") << ".." << OrvoQueryItems() << invalid << false;
        QTest::addRow("update without filter") << QByteArray("PATCH") << "notes" << OrvoQueryItems() << unfiltered << false;
        QTest::addRow("delete without filter") << QByteArray("DELETE") << "notes" << OrvoQueryItems() << unfiltered << false;
    }

    void dataRequests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, table);
        QFETCH(OrvoQueryItems, query);
        QFETCH(bool, prefer);
        const OrvoData data(OrvoURLSession{std::make_shared<ScriptedHttp>()}, projectAt("https://h.example.com"));
        HttpRequest request;
        const QString error = errorText([&] { request = data.makeRequest(table, method, query, std::nullopt, QString()); });
        QTEST(request.url.isEmpty() ? error : request.url.toString(QUrl::FullyEncoded), "outcome");
        if (request.url.isEmpty())
            return;
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer "));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("Prefer"), prefer ? QByteArray("return=representation") : QByteArray());
    }

    void dataSendsNothingUnconfiguredOrUnfiltered()
    {
        auto http = std::make_shared<ScriptedHttp>();
        OrvoProject project = projectAt("https://h.example.com");
        const OrvoData filtered(OrvoURLSession{http}, project);
        QCOMPARE(outcomeOf(filtered.deleteRows("notes", {}, "t")), OrvoBackendError::filterRequired().userFacingText());
        QCOMPARE(outcomeOf(filtered.update("notes", {}, QJsonObject{{"body", "x"}}, "t")),
                 OrvoBackendError::filterRequired().userFacingText());
        project.dataAPIURL.reset();
        const OrvoData unconfigured(OrvoURLSession{http}, project);
        QCOMPARE(outcomeOf(unconfigured.select("notes", {}, "t")),
                 QStringLiteral("The Orvo data API URL is not configured for this project."));
        // The built-in addresses lie under ".invalid": refused without a lookup.
        const OrvoData builtIn(OrvoURLSession{http}, OrvoProject::resolve({}, {}));
        QCOMPARE(outcomeOf(builtIn.select("notes", {}, "t")), transportText(TransportError::Kind::CannotFindHost));
        QCOMPARE(http->requests.size(), 0);
        // Dates go as ISO 8601.
        struct Row {
            QDateTime at;
            void writeJson(StrictJsonWriter &json) const { json.field("at", at); }
        };
        QCOMPARE(OrvoData::encode(Row{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)}),
                 QByteArray(R"({"at":"2026-01-02T03:04:05.006Z"})"));
    }

    void executorSetsLimits()
    {
        auto http = std::make_shared<ScriptedHttp>();
        http->answer(200, "x");
        HttpRequest request;
        request.url = QUrl("https://h.example.com/x");
        request.timeout = 60s;
        QCOMPARE(test::waitFor(orvoPerform(OrvoURLSession{http}, request, false)), QByteArray("x"));
        QCOMPARE(http->requests.at(0).timeout, std::chrono::milliseconds(20s));
        QCOMPARE(http->requests.at(0).maximumBodyBytes, 8 * 1024 * 1024);
    }

    void executorAnswers_data()
    {
        QTest::addColumn<FixtureServer::Transport>("transport");
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<QString>("outcome");

        for (const auto transport : {FixtureServer::Transport::Plain, FixtureServer::Transport::Tls}) {
            const char *name = transport == FixtureServer::Transport::Plain ? "plain" : "tls";
            QTest::addRow("%s 204 empty", name) << transport << FixtureResponse::withStatus(204) << "ok ";
            // An informational status carries no body, so Qt reads none.
            QTest::addRow("%s 199", name) << transport << FixtureResponse::withStatus(199, "early")
                                          << "Backend request failed with status 199: ";
            QTest::addRow("%s 299", name) << transport << FixtureResponse::withStatus(299, "fine") << "ok fine";
            QTest::addRow("%s 300", name) << transport << FixtureResponse::withStatus(300, "many")
                                          << "Backend request failed with status 300: many";
            QTest::addRow("%s empty 200", name) << transport << FixtureResponse::ok() << "ok ";
            QTest::addRow("%s malformed JSON 400", name) << transport << FixtureResponse::withStatus(400, "{\"message\":")
                                                         << "Backend request failed with status 400: {\"message\":";
            QTest::addRow("%s 401", name) << transport << FixtureResponse::withStatus(401, R"({"error":"expired"})")
                                          << "Backend request failed with status 401: expired";
            QTest::addRow("%s 404", name) << transport << FixtureResponse::withStatus(404)
                                          << "Backend request failed with status 404: ";
            QTest::addRow("%s HTML 500", name) << transport
                                               << FixtureResponse::withStatus(500, "<html>down</html>").withHeader("Content-Type", "text/html")
                                               << "Backend request failed with status 500: <html>down</html>";
            QTest::addRow("%s 20 MiB", name) << transport << FixtureResponse::ok(QByteArray(20 * 1024 * 1024, 'a'))
                                             << transportText(TransportError::Kind::ResponseTooLarge);
            QTest::addRow("%s cut body", name) << transport << FixtureResponse::ok(QByteArray(1000, 'a')).closedAfter(10)
                                               << transportText(TransportError::Kind::ConnectionLost);
        }
        QTest::addRow("untrusted certificate") << FixtureServer::Transport::UntrustedTls << FixtureResponse::ok("x")
                                               << transportText(TransportError::Kind::SecureConnectionFailed);
    }

    void executorAnswers()
    {
        QFETCH(FixtureServer::Transport, transport);
        QFETCH(FixtureResponse, answer);
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        FixtureServer server(transport);
        server.respond("GET", "/x", answer);
        HttpRequest request;
        request.url = server.url("/x");
        request.setHeader("Authorization", "Bearer secret");
        QTEST(outcomeOf(orvoPerform(OrvoURLSession{std::make_shared<URLSessionHTTPClient>()}, request, true)), "outcome");
    }

    void stalledAnswerTimesOutOnTheClock_data()
    {
        QTest::addColumn<FixtureServer::Transport>("transport");
        QTest::addColumn<int>("advancedMs");
        QTest::addColumn<QString>("outcome");
        for (const auto transport : {FixtureServer::Transport::Plain, FixtureServer::Transport::Tls}) {
            const char *name = transport == FixtureServer::Transport::Plain ? "plain" : "tls";
            QTest::addRow("%s stalled", name) << transport << 20'000 << transportText(TransportError::Kind::TimedOut);
            QTest::addRow("%s answered just in time", name) << transport << 19'999 << "ok late";
        }
    }

    // The request's 20 s run on the session's clock: a held answer times out as the transport's
    // error, never as a cancellation, and one released in time arrives whole.
    void stalledAnswerTimesOutOnTheClock()
    {
        QFETCH(FixtureServer::Transport, transport);
        QFETCH(int, advancedMs);
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        FixtureServer server(transport);
        server.respond("GET", "/x", FixtureResponse::ok("late"));
        server.holdAnswers();
        ManualClock clock;
        HttpRequest request;
        request.url = server.url("/x");
        auto task = orvoPerform(OrvoURLSession{std::make_shared<URLSessionHTTPClient>(), &clock}, request, true);
        QTRY_COMPARE_WITH_TIMEOUT(server.heldAnswerCount(), 1, 60'000);
        QCOMPARE(clock.pendingDelays(), std::vector<std::chrono::milliseconds>{20s});
        clock.advance(std::chrono::milliseconds(advancedMs));
        server.releaseAnswers();
        QTEST(outcomeOf(std::move(task)), "outcome");
        // The time limit ends with the answer.
        QTRY_COMPARE_WITH_TIMEOUT(clock.sleeperCount(), 0, 60'000);
    }

    void crossOriginRedirectCarriesNoToken()
    {
        FixtureServer elsewhere;
        elsewhere.respond("GET", "/y", FixtureResponse::ok("stolen"));
        FixtureServer server;
        server.respond("GET", "/x", FixtureResponse::redirect(elsewhere.url("/y").toEncoded()));
        HttpRequest request;
        request.url = server.url("/x");
        request.setHeader("Authorization", "Bearer secret");
        QCOMPARE(outcomeOf(orvoPerform(OrvoURLSession{std::make_shared<URLSessionHTTPClient>()}, request, false)),
                 transportText(TransportError::Kind::RedirectRefused));
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    // The 8 MiB answer cap is a default: the session, or a request of its own, may set another.
    void answerCapIsADefault_data()
    {
        QTest::addColumn<qint64>("sessionCap");
        QTest::addColumn<qint64>("requestCap");
        QTest::addColumn<bool>("read");
        constexpr qint64 mib = 1024 * 1024;
        QTest::addRow("default refuses a 9 MiB select") << qint64(0) << qint64(0) << false;
        QTest::addRow("session raises it") << 16 * mib << qint64(0) << true;
        QTest::addRow("request raises it") << qint64(0) << 16 * mib << true;
        QTest::addRow("request's own lower cap wins") << 16 * mib << 1 * mib << false;
    }

    void answerCapIsADefault()
    {
        QFETCH(qint64, sessionCap);
        QFETCH(qint64, requestCap);
        QFETCH(bool, read);
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        FixtureServer server(FixtureServer::Transport::Tls);
        const QByteArray rows = "[\"" + QByteArray(9 * 1024 * 1024, 'a') + "\"]";
        server.respond("GET", "/data/rest/v1/notes", FixtureResponse::ok(rows));
        OrvoURLSession session{std::make_shared<URLSessionHTTPClient>()};
        if (sessionCap)
            session.maximumBodyBytes = sessionCap;
        QString outcome;
        if (requestCap) {
            HttpRequest request;
            request.url = server.url("/data/rest/v1/notes");
            request.maximumBodyBytes = requestCap;
            outcome = outcomeOf(orvoPerform(session, request, false));
        } else {
            const OrvoData data(session, projectAt(server.baseUrl().toString()));
            outcome = outcomeOf(data.select("notes", {}, "t"));
        }
        QCOMPARE(outcome, read ? QStringLiteral("ok ") + QString::fromLatin1(rows) : transportText(TransportError::Kind::ResponseTooLarge));
    }

    void notHttpIsInvalidResponse()
    {
        HttpRequest request;
        request.url = QUrl("file:///etc/passwd");
        QCOMPARE(outcomeOf(orvoPerform(OrvoURLSession{std::make_shared<URLSessionHTTPClient>()}, request, false)),
                 QStringLiteral("The backend returned an invalid response."));
    }

    void jwkRetry_data()
    {
        QTest::addColumn<bool>("retrying");
        QTest::addColumn<QList<FixtureResponse>>("answers");
        QTest::addColumn<QList<int>>("delaysMs");
        QTest::addColumn<QString>("outcome");

        const auto jwk = FixtureResponse::withStatus(400, R"({"message":"jwk not found"})");
        const QString failed = QStringLiteral("Backend request failed with status %1: %2");
        QTest::addRow("eight refusals") << true << QList<FixtureResponse>{jwk} << QList<int>{200, 400, 600, 800, 1000, 1200, 1400}
                                        << failed.arg(400).arg("jwk not found");
        QTest::addRow("then 200") << true << QList<FixtureResponse>{jwk, FixtureResponse::ok("rows")} << QList<int>{200}
                                  << "ok rows";
        QTest::addRow("retry off") << false << QList<FixtureResponse>{jwk, FixtureResponse::ok("rows")} << QList<int>()
                                   << failed.arg(400).arg("jwk not found");
        const auto once = [&](int status, const QByteArray &body, const QString &) {
            return QList<FixtureResponse>{FixtureResponse::withStatus(status, body), FixtureResponse::ok("rows")};
        };
        QTest::addRow("other case") << true << once(400, R"({"message":"JWK not found"})", "") << QList<int>()
                                    << failed.arg(400).arg("JWK not found");
        QTest::addRow("full stop") << true << once(400, R"({"message":"jwk not found."})", "") << QList<int>()
                                   << failed.arg(400).arg("jwk not found.");
        QTest::addRow("spaces") << true << once(400, R"({"message":" jwk not found "})", "") << QList<int>()
                                << failed.arg(400).arg("jwk not found");
        QTest::addRow("not text") << true << once(400, R"({"message":1,"error":"jwk not found"})", "") << QList<int>()
                                  << failed.arg(400).arg("jwk not found");
        QTest::addRow("nested detail") << true << once(400, R"({"detail":{"message":"jwk not found"}})", "") << QList<int>()
                                       << failed.arg(400).arg("jwk not found");
        QTest::addRow("401") << true << once(401, R"({"message":"jwk not found"})", "") << QList<int>()
                             << failed.arg(401).arg("jwk not found");
        QTest::addRow("500") << true << once(500, R"({"message":"jwk not found"})", "") << QList<int>()
                             << failed.arg(500).arg("jwk not found");
        QTest::addRow("not JSON") << true << once(400, "jwk not found", "") << QList<int>()
                                  << failed.arg(400).arg("jwk not found");
    }

    void jwkRetry()
    {
        QFETCH(bool, retrying);
        QFETCH(QList<FixtureResponse>, answers);
        QFETCH(QList<int>, delaysMs);
        FixtureServer server;
        server.respondInOrder("GET", "/rows", answers);
        ManualClock clock;
        HttpRequest request;
        request.url = server.url("/rows");
        auto task = orvoPerform(OrvoURLSession{std::make_shared<URLSessionHTTPClient>(), &clock}, request, retrying);
        // Each request's own time limit sleeps on the clock too, until its answer is in.
        for (qsizetype i = 0; i < delaysMs.size(); ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(clock.pendingDelays(),
                                      std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(delaysMs[i])}, 60'000);
            QCOMPARE(server.requests().size(), i + 1);
            clock.advance(std::chrono::milliseconds(delaysMs[i]));
        }
        QTEST(outcomeOf(std::move(task)), "outcome");
        QCOMPARE(server.requests().size(), delaysMs.size() + 1);
        QTRY_COMPARE_WITH_TIMEOUT(clock.sleeperCount(), 0, 60'000);
    }
};

QTEST_GUILESS_MAIN(TestOrvoClient)
#include "tst_orvo_client.moc"
