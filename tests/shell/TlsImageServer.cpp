#include "TlsImageServer.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <numeric>

namespace tunora::test {

namespace {

struct Credentials {
    QByteArray certificatePath;
    QByteArray certificate;
    QByteArray key;
};

// Made once per process: a key and a self-signed certificate for 127.0.0.1 and localhost.
const Credentials &credentials()
{
    static QTemporaryDir directory;
    static const Credentials made = [] {
        const QString key = directory.filePath(QStringLiteral("key.pem"));
        const QString certificate = directory.filePath(QStringLiteral("certificate.pem"));
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            qCritical("openssl could not make a certificate: %s", openssl.readAll().constData());
        QFile keyFile(key);
        QFile certificateFile(certificate);
        keyFile.open(QIODevice::ReadOnly);
        certificateFile.open(QIODevice::ReadOnly);
        return Credentials{certificate.toLocal8Bit(), certificateFile.readAll(), keyFile.readAll()};
    }();
    return made;
}

} // namespace

TlsImageServer::TlsImageServer() : m_previousTrust(qgetenv("TUNORA_EXTRA_CA_CERTS"))
{
    const Credentials &made = credentials();
    if (made.certificate.isEmpty() || made.key.isEmpty())
        return;

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(made.certificate, QSsl::Pem));
    configuration.setPrivateKey(QSslKey(made.key, QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);

    m_server = new QSslServer(this);
    m_server->setSslConfiguration(configuration);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->contains("\r\n\r\n"))
                    answer(socket, std::exchange(*buffer, {}));
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    m_ready = m_server->listen(QHostAddress::LocalHost);
    qputenv("TUNORA_EXTRA_CA_CERTS", made.certificatePath);
}

TlsImageServer::~TlsImageServer()
{
    if (m_previousTrust.isNull())
        qunsetenv("TUNORA_EXTRA_CA_CERTS");
    else
        qputenv("TUNORA_EXTRA_CA_CERTS", m_previousTrust);
}

QUrl TlsImageServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server ? m_server->serverPort() : 0).arg(path));
}

void TlsImageServer::serve(const QString &path, const Answer &answer)
{
    m_answers.insert(path, answer);
}

int TlsImageServer::totalRequests() const
{
    return std::accumulate(m_requests.cbegin(), m_requests.cend(), 0);
}

QByteArray TlsImageServer::lastRequestHeader(const QString &path, const QByteArray &name) const
{
    const QList<QByteArray> lines = m_lastRequests.value(path).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

void TlsImageServer::answer(QObject *connection, const QByteArray &request)
{
    auto *socket = static_cast<QTcpSocket *>(connection);
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = words.size() >= 2 ? QUrl::fromPercentEncoding(words.at(1)) : QString();
    ++m_requests[path];
    m_lastRequests.insert(path, request);

    const Answer reply = m_answers.value(path, Answer{404, "text/plain", "not found"});
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        response += name + ": " + value + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace tunora::test
