/*
 * Runs the devserver as a child process and drives it over two channels: HTTPS requests to its
 * origin, and command lines on its standard input that it answers on standard output. start() has
 * to succeed first, because it reads both origins from the server's output and the URLs are built
 * from them. What the server prints is gathered in m_output, which is cleared only by start(), so
 * text read while waiting for one answer can still be found by emailCode(). Session tokens are
 * cached per account until the next start().
 */
#include "DevServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUuid>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace tunora::test {

namespace {

// A file that cannot be opened reads as empty, the same as an empty one; trimming drops the line
// end that would otherwise go into a request header.
QByteArray readTrimmed(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

} // namespace

// The data folder is read here but the binary's path only in start(), so TUNORA_DEVSERVER_DATA
// must be set before the object is built.
DevServerProcess::DevServerProcess() : m_data(qEnvironmentVariable("TUNORA_DEVSERVER_DATA")) {}

DevServerProcess::~DevServerProcess()
{
    // stop() may block for up to 30 s here before it resorts to killing the server.
    if (isRunning())
        stop();
}

OrvoProject DevServerProcess::orvoProject() const
{
    const QString root = m_origin.toString() + QStringLiteral("/orvo");
    // Begins empty rather than as a copy of the process environment, so ORVO_ variables set for
    // the test run do not get in through it. The addresses hang on m_origin, so call this after
    // start().
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ORVO_PROJECT_API_URL"), root);
    environment.insert(QStringLiteral("ORVO_AUTH_BASE_URL"), root + QStringLiteral("/auth"));
    environment.insert(QStringLiteral("ORVO_STORAGE_BASE_URL"), root + QStringLiteral("/storage"));
    environment.insert(QStringLiteral("ORVO_DATA_API_URL"), root + QStringLiteral("/data/rest/v1"));
    return OrvoProject::resolve(environment, {});
}

bool DevServerProcess::start()
{
    const QString binary = qEnvironmentVariable("TUNORA_DEVSERVER");
    if (binary.isEmpty() || m_data.isEmpty()) {
        m_error = QStringLiteral("TUNORA_DEVSERVER and TUNORA_DEVSERVER_DATA must be set (tunora_use_devserver)");
        return false;
    }
    // Sanitizer reports and warnings go to the test's own output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that QtTest's watchdog aborts, or that crashes, runs no destructor: the server is
    // killed when the thread that started it (the test's main thread) ends, instead of serving on.
    const pid_t test = getpid();
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed. If
    // the test died before prctl() took effect, no signal would come any more; the changed parent
    // id shows that case and the child leaves. The test's id is taken before the fork, since
    // getpid() in here would give the child's own.
    m_process.setChildProcessModifier([test] {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test)
            _exit(127);
    });
    // Port 0 lets the system choose a free one, so the real port is known only from the server's
    // output. The options of setArguments() come last.
    m_process.start(binary, QStringList{QStringLiteral("--data"), m_data, QStringLiteral("--port"), QStringLiteral("0"),
                                        QStringLiteral("--clock-control")} + m_arguments);
    // Matches only when both announcements have arrived, with \s+ spanning the line break between
    // them; the output is therefore gathered over the rounds below instead of being tested piece
    // by piece.
    static const QRegularExpression listening(QStringLiteral("listening on (https://127\\.0\\.0\\.1:\\d+)\\s+"
                                                             "Sign-in provider pages on (http://127\\.0\\.0\\.1:\\d+)"));
    QByteArray &output = m_output;
    output.clear();
    // Tokens of an earlier run are dropped, so bearerToken() signs in again with the new server.
    m_tokens.clear();
    const QDeadlineTimer deadline(30'000);
    while (!deadline.hasExpired()) {
        // A process that could not be started, or has already exited, ends the wait at once
        // instead of after 30 s.
        if (m_process.state() == QProcess::NotRunning && !m_process.waitForStarted(0))
            break;
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_origin = QUrl(match.captured(1));
            m_providerOrigin = QUrl(match.captured(2));
            return true;
        }
    }
    // Composed before the kill, so that errorString() tells of the failed start and not of the
    // kill that follows.
    m_error = QStringLiteral("The devserver did not start: ") + QString::fromUtf8(output) + m_process.errorString();
    m_process.kill();
    m_process.waitForFinished();
    return false;
}

QString DevServerProcess::seedId(const QString &kind, const QString &slug)
{
    const QUuid space(QStringLiteral("{5d3c2f0e-8b1a-4f57-9c1e-2a7b6d4e9f10}"));
    // A version 5 UUID is a hash of namespace and name, so the same pair gives the same id on each
    // run: kind "song" and slug "intro" hash "song/intro". Changing the namespace or the separator
    // would change every id.
    return QUuid::createUuidV5(space, kind + u'/' + slug).toString(QUuid::WithoutBraces);
}

bool DevServerProcess::startTrusted()
{
    if (!start())
        return false;
    // Set only once the server listens, and for the whole test process, so it stays in place after
    // stop().
    qputenv("TUNORA_EXTRA_CA_CERTS", QFile::encodeName(certificateAuthorityPath()));
    return true;
}

HttpRequest DevServerProcess::request(const QByteArray &method, const QByteArray &target) const
{
    HttpRequest request;
    request.method = method;
    // The target is appended as it stands, so it must start with "/" and be percent-encoded
    // already: "/a?q=x%20y" is fine, while a raw space makes the URL invalid under StrictMode.
    request.url = QUrl::fromEncoded(m_origin.toEncoded() + target, QUrl::StrictMode);
    request.timeout = std::chrono::seconds(20);
    return request;
}

QNetworkRequest DevServerProcess::dataRequest(const QByteArray &target) const
{
    QNetworkRequest request(QUrl::fromEncoded(m_origin.toEncoded() + target, QUrl::StrictMode));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Added to the default authorities for this request alone; the process-wide configuration is
    // left as it is.
    tls.addCaCertificates(QSslCertificate::fromPath(certificateAuthorityPath()));
    request.setSslConfiguration(tls);
    request.setRawHeader("apikey", publishableKey());
    return request;
}

int DevServerProcess::stop()
{
    // A server that ended by itself still reports its exit code here; -1 stands for a crash.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.terminate();
    if (!m_process.waitForFinished(30'000)) {
        // A server that ignores SIGTERM for 30 s is killed, and -1 tells the caller that it did
        // not shut down cleanly.
        m_process.kill();
        m_process.waitForFinished();
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString DevServerProcess::certificateAuthorityPath() const
{
    return QDir(m_data).filePath(QStringLiteral("tls/ca.pem"));
}

QByteArray DevServerProcess::publishableKey() const
{
    return readTrimmed(QDir(m_data).filePath(QStringLiteral("publishable-key")));
}

QString DevServerProcess::authPublishableKey() const
{
    return QStringLiteral("pk_test_") + QString::fromLatin1((host() + u'$').toUtf8().toBase64());
}

namespace {

// One request to the sign-in service, waited for on a nested loop.
QByteArray send(const QUrl &url, const QString &certificateAuthority, const QByteArray &form, QByteArray &clientToken)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(certificateAuthority));
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // clientToken goes both ways: sent when there is one, then replaced by the one the answer
    // carries, ready for the next exchange.
    if (!clientToken.isEmpty())
        request.setRawHeader("Authorization", clientToken);
    QNetworkReply *reply = network.post(request, form);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion is only scheduled, so the reply can still be read below.
    reply->deleteLater();
    if (reply->hasRawHeader("Authorization"))
        clientToken = reply->rawHeader("Authorization");
    // HTTP error statuses count as errors too, so a refused sign-in gives an empty body.
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

} // namespace

// Takes two exchanges: the sign-in creates a session, and the session then issues the JWT. The
// client token from the first answer is carried into the second by send().
QByteArray DevServerProcess::bearerToken(const QString &identifier, const QString &password) const
{
    // The line break keeps pairs apart that would otherwise join to the same key, such as "ab"
    // with "c" and "a" with "bc".
    const QString key = identifier + u'\n' + password;
    if (const auto cached = m_tokens.constFind(key); cached != m_tokens.cend())
        return *cached;
    QByteArray clientToken;
    const QByteArray signIn = send(QUrl(m_origin.toString() + QStringLiteral("/v1/client/sign_ins?_is_native=1")), certificateAuthorityPath(),
                                   "strategy=password&identifier=" + QUrl::toPercentEncoding(identifier)
                                       + "&password=" + QUrl::toPercentEncoding(password), clientToken);
    // A missing member or unreadable JSON gives an empty value at each step, so every failure of
    // the first exchange arrives at the check below.
    const QString session = QJsonDocument::fromJson(signIn).object().value("response").toObject().value("created_session_id").toString();
    if (session.isEmpty())
        return {};
    const QByteArray token = send(QUrl(m_origin.toString() + QStringLiteral("/v1/client/sessions/%1/tokens?_is_native=1").arg(session)),
                                  certificateAuthorityPath(), {}, clientToken);
    const QByteArray jwt = QJsonDocument::fromJson(token).object().value("jwt").toString().toLatin1();
    // Failures are not cached, so the next call tries again.
    if (!jwt.isEmpty())
        m_tokens.insert(key, jwt);
    return jwt;
}

QString DevServerProcess::emailCode(const QString &address)
{
    // Escaped because the dots of an address would otherwise match any character.
    const QRegularExpression line(QStringLiteral("e-mail code for %1: (\\d{6})").arg(QRegularExpression::escape(address)));
    const QDeadlineTimer deadline(10'000);
    // Searches all output since start(), so a code that was logged earlier answers at once. The
    // deadline ends the loop only after a 100 ms wait that brought nothing new.
    do {
        m_output += m_process.readAllStandardOutput();
        QString code;
        // Later matches overwrite earlier ones, which leaves the newest code.
        for (auto it = line.globalMatch(QString::fromUtf8(m_output)); it.hasNext();)
            code = it.next().captured(1);
        if (!code.isEmpty())
            return code;
    } while (m_process.waitForReadyRead(100) || !deadline.hasExpired());
    return {};
}

bool DevServerProcess::advanceClock(std::chrono::seconds by)
{
    // The acknowledgement repeats the number: 90 s sends "advance 90" and waits for "clock
    // advanced by 90 s".
    return command("advance " + QByteArray::number(qint64(by.count())),
                   "clock advanced by " + QByteArray::number(qint64(by.count())) + " s\n");
}

bool DevServerProcess::dropSockets()
{
    return command("drop-sockets", "sockets dropped\n");
}

bool DevServerProcess::holdRealtime()
{
    return command("hold-realtime", "realtime held\n");
}

bool DevServerProcess::releaseRealtime()
{
    return command("release-realtime", "realtime released\n");
}

bool DevServerProcess::holdRealtimeServing()
{
    return command("hold-realtime-serving", "realtime serving held\n");
}

bool DevServerProcess::releaseRealtimeServing()
{
    return command("release-realtime-serving", "realtime serving released\n");
}

std::optional<DevServerProcess::RealtimeCounts> DevServerProcess::realtimeCounts()
{
    // The closing line break matters: without it, a line cut off after "1" of "12" would already
    // match with the wrong count.
    static const QRegularExpression answer(
        QStringLiteral("realtime open (\\d+) paused (\\d+) held (\\d+) waiting to read ahead (\\d+)\n"));
    const QRegularExpressionMatch match = ask("realtime-counts", answer);
    if (!match.hasMatch())
        return std::nullopt;
    return RealtimeCounts{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                          match.captured(4).toInt()};
}

std::optional<QList<QStringList>> DevServerProcess::realtimeShares()
{
    static const QRegularExpression answer(QStringLiteral("realtime shares ([^\n]*)\n"));
    const QRegularExpressionMatch match = ask("realtime-shares", answer);
    if (!match.hasMatch())
        return std::nullopt;
    // A line without shares gives an empty list, unlike the nullopt of no answer. "a,+b | c" gives
    // two turns, {"a", "+b"} and {"c"}.
    QList<QStringList> turns;
    for (const QString &turn : match.captured(1).split(QStringLiteral(" | "), Qt::SkipEmptyParts))
        turns.append(turn.split(QLatin1Char(',')));
    return turns;
}

QRegularExpressionMatch DevServerProcess::ask(const QByteArray &line, const QRegularExpression &answer)
{
    // Whatever the server wrote before is not the answer.
    m_output += m_process.readAllStandardOutput();
    // m_output only grows from here, so this offset keeps marking where the answer can begin.
    const qsizetype from = m_output.size();
    m_process.write(line + '\n');
    const QDeadlineTimer deadline(10'000);
    do {
        m_output += m_process.readAllStandardOutput();
        if (const QRegularExpressionMatch match = answer.match(QString::fromUtf8(m_output.mid(from))); match.hasMatch())
            return match;
    } while (m_process.waitForReadyRead(100) || !deadline.hasExpired());
    return {};
}

bool DevServerProcess::command(const QByteArray &line, const QByteArray &acknowledgement)
{
    // Acknowledgements of earlier calls stay in m_output, so a new one shows only in the count: a
    // second drop-sockets starts from 1 and waits for 2.
    const qsizetype before = m_output.count(acknowledgement);
    m_process.write(line + '\n');
    const QDeadlineTimer deadline(10'000);
    do {
        m_output += m_process.readAllStandardOutput();
        if (m_output.count(acknowledgement) > before)
            return true;
    } while (m_process.waitForReadyRead(100) || !deadline.hasExpired());
    return false;
}

} // namespace tunora::test
