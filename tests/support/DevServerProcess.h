#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QString>
#include <QUrl>

#include "HTTPClient.h"
#include "OrvoProject.h"

#include <chrono>
#include <optional>

namespace tunora::test {

// The devserver (tools/devserver) run as a child process on a free port of 127.0.0.1, over the
// generated demo catalogue. The test's CMake registration (tunora_use_devserver) names the binary
// and the data folder in TUNORA_DEVSERVER and TUNORA_DEVSERVER_DATA.
class DevServerProcess {
public:
    DevServerProcess();
    ~DevServerProcess();
    DevServerProcess(const DevServerProcess &) = delete;
    DevServerProcess &operator=(const DevServerProcess &) = delete;

    // Options for the next start(), e.g. {"--session-token-lifetime", "12"}; by default session
    // tokens live an hour, so that a long test's token does not expire under it.
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    // Starts the server and waits until it listens; false with errorString() otherwise.
    bool start();
    // start(), then this process trusts the server's authority (TUNORA_EXTRA_CA_CERTS), as the
    // app's transport reads it for each connection.
    bool startTrusted();
    // SIGTERM, then the exit code: 0 when it shut down cleanly (sanitizers fail it otherwise).
    int stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    QString errorString() const { return m_error; }

    QUrl origin() const { return m_origin; }
    // A request for `target` ("/path?query") of this server, with the 20 s timeout the tests give
    // every exchange with it.
    HttpRequest request(const QByteArray &method, const QByteArray &target) const;
    // A data API read of `target` for a QNetworkAccessManager, on a connection of its own: it
    // trusts the server's authority and carries the publishable key.
    QNetworkRequest dataRequest(const QByteArray &target) const;
    // "127.0.0.1:<port>", as the bundle's Info.json names a host.
    QString host() const { return m_origin.authority(); }
    QString dataDirectory() const { return m_data; }
    QString certificateAuthorityPath() const;
    QByteArray publishableKey() const;
    // The publishable key of its sign-in service: "pk_test_" and the base64 of "<host>$".
    QString authPublishableKey() const;
    // The backend platform's project it serves under /orvo (configuration as a build would carry it).
    OrvoProject orvoProject() const;
    // The plain loopback origin of its sign-in providers' pages.
    QUrl providerOrigin() const { return m_providerOrigin; }
    // A session token of a seed account, signed in through the sign-in service on first use and
    // kept for later calls; empty when that fails.
    QByteArray bearerToken(const QString &identifier = QStringLiteral("ada@tunora.test"),
                           const QString &password = QString::fromLatin1(demoPassword)) const;
    // The last e-mail code the server wrote to its log for `address`, waiting up to 10 s for one.
    QString emailCode(const QString &address);
    // Moves the sign-in service's clock (codes, session tokens) on; false if the server did not
    // acknowledge within 10 s.
    bool advanceClock(std::chrono::seconds by);
    // Closes the platform's realtime sockets (1001); false if not acknowledged within 10 s.
    bool dropSockets();
    // Keeps the realtime route's thread busy until released; false if the hold was not
    // acknowledged within 10 s.
    bool holdRealtime();
    bool releaseRealtime();
    // Lets the realtime route read its sockets but serve nothing until released; false if not
    // acknowledged within 10 s.
    bool holdRealtimeServing();
    bool releaseRealtimeServing();
    // The realtime sockets open on the server, and the senders among them it does not read from
    // (while their own messages wait for them); nullopt if the server did not answer within 10 s.
    struct RealtimeCounts {
        int open = 0;
        // Senders not read from, and of them those held for what their user sent.
        int paused = 0;
        int held = 0;
        // Sockets with a large frame waiting for room to read it.
        int waitingToReadAhead = 0;
    };
    std::optional<RealtimeCounts> realtimeCounts();
    // The users each turn of the realtime route served since the last call, in the order their
    // shares came, "+" before one whose share of the turn before left something waiting; the
    // first call only starts noting them. nullopt if the server did not answer within 10 s.
    std::optional<QList<QStringList>> realtimeShares();

    static constexpr const char *demoPassword = "tunora-demo-password";
    // The id the demo catalogue's generator derives for the seed entry of `kind` ("song",
    // "artist", ...) and `slug`.
    static QString seedId(const QString &kind, const QString &slug);

private:
    bool command(const QByteArray &line, const QByteArray &acknowledgement);
    // Sends `line` and waits up to 10 s for the output after it to match `answer`: no match if not.
    QRegularExpressionMatch ask(const QByteArray &line, const QRegularExpression &answer);

    QProcess m_process;
    QString m_data;
    QUrl m_origin;
    QUrl m_providerOrigin;
    QString m_error;
    QStringList m_arguments{QStringLiteral("--session-token-lifetime"), QStringLiteral("3600")};
    QByteArray m_output;
    mutable QHash<QString, QByteArray> m_tokens;
};

} // namespace tunora::test
