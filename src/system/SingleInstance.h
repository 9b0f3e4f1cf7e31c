#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

namespace tunora {

// One running app per user. The first start listens on a local socket in the user's runtime
// folder; every later start reaches it, so that it can bring its window forward, hands it the
// sign-in callback addresses it was opened with, and ends. Only callback addresses pass, on both
// sides: the socket is the user's alone, but what arrives on it is read as untrusted text.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role { Primary, Secondary };

    static constexpr qsizetype maximumUrlBytes = 8 * 1024;
    static constexpr int maximumUrlsPerStart = 16;

    // `socketPath` defaults to defaultSocketPath(applicationId).
    explicit SingleInstance(const QString &applicationId, const QString &socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // "<runtime folder>/<application id>.<user id>.socket"; without XDG_RUNTIME_DIR, the display's
    // name follows the user id.
    static QString defaultSocketPath(const QString &applicationId);

    // Hands the callback addresses among `arguments` to a running instance (Secondary), or starts
    // listening for later starts (Primary). A primary that cannot listen still runs, alone.
    Role start(const QStringList &arguments);
    // What a later start does, without ever becoming the first: hands the callback addresses
    // among `arguments` to a running instance, which brings its window forward, and tells whether
    // one was running. Never listens, so nothing is left behind when none was.
    bool activateRunning(const QStringList &arguments);
    bool isListening() const;
    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    // A later start was opened with this sign-in callback address.
    void callbackReceived(const QUrl &url);
    // A later start reached this one, whatever it was opened with; once per start.
    void activationRequested();

private:
    bool handOver(const QList<QUrl> &urls);
    void listen();
    void read(QLocalSocket *socket);

    QString m_applicationId;
    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};

} // namespace tunora
