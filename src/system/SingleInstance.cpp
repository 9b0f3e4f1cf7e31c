#include "SingleInstance.h"

#include "SignInCallback.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "tunora.instance")

namespace tunora {

namespace {

constexpr int connectTimeoutMs = 1000;
// A peer that says nothing for this long is dropped.
constexpr int peerTimeoutMs = 5000;

} // namespace

SingleInstance::SingleInstance(const QString &applicationId, const QString &socketPath, QObject *parent)
    : QObject(parent), m_applicationId(applicationId),
      m_socketPath(socketPath.isEmpty() ? defaultSocketPath(applicationId) : socketPath)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultSocketPath(const QString &applicationId)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QString name = applicationId + QLatin1Char('.') + QString::number(::getuid());
    // XDG_RUNTIME_DIR is one login session's own. Without it (sudo, ssh, containers) the folder is
    // shared by the user's sessions: the display tells them apart, so two desktops each run theirs.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
        if (display.isEmpty())
            display = qEnvironmentVariable("DISPLAY");
        QString safe;
        for (const QChar c : std::as_const(display))
            safe += c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_');
        if (!safe.isEmpty())
            name += QLatin1Char('.') + safe.left(64);
    }
    return QDir(folder).filePath(name + QStringLiteral(".socket"));
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

SingleInstance::Role SingleInstance::start(const QStringList &arguments)
{
    // Two starts at the same moment must not both take the socket over.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    lock.tryLock(2 * connectTimeoutMs);

    if (handOver(SignInCallback::inArguments(arguments, m_applicationId)))
        return Role::Secondary;
    listen();
    return Role::Primary;
}

bool SingleInstance::activateRunning(const QStringList &arguments)
{
    // A first start between its own check and its listening holds the lock: wait for it.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    lock.tryLock(2 * connectTimeoutMs);
    return handOver(SignInCallback::inArguments(arguments, m_applicationId));
}

bool SingleInstance::handOver(const QList<QUrl> &urls)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    for (const QUrl &url : urls.mid(0, maximumUrlsPerStart)) {
        const QByteArray line = url.toEncoded();
        if (line.size() <= maximumUrlBytes)
            socket.write(line + '\n');
    }
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(connectTimeoutMs)) {
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(connectTimeoutMs);
    return true;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered, so a socket file left there belongs to an instance that died.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcInstance) << "Later starts cannot reach this one:" << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(peerTimeoutMs, socket, [socket] { socket->abort(); });
            read(socket);
            Q_EMIT activationRequested();
        }
    });
}

void SingleInstance::read(QLocalSocket *socket)
{
    static constexpr char countKey[] = "tunoraUrlsRead";
    int count = socket->property(countKey).toInt();
    for (;;) {
        const QByteArray head = socket->peek(maximumUrlBytes + 1);
        const qsizetype end = head.indexOf('\n');
        if (end < 0) {
            // A line that does not end within the limit is not an address: drop the peer.
            if (head.size() > maximumUrlBytes)
                socket->abort();
            break;
        }
        const QByteArray line = socket->read(end + 1).trimmed();
        if (++count > maximumUrlsPerStart) {
            socket->abort();
            break;
        }
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (SignInCallback::matches(url, m_applicationId))
            Q_EMIT callbackReceived(url);
    }
    socket->setProperty(countKey, count);
}

} // namespace tunora
