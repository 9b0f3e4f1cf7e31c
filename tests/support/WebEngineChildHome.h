#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tunora::test {

// A process of its own for the web engine, which will not run as root: a private HOME whose NSS
// database trusts the local backend's authority (the engine reads NSS, not TUNORA_EXTRA_CA_CERTS),
// XDG folders, and, when this process is root, the command that runs the child as nobody
// (uid 65534). The engine's sandbox stays on unless user namespaces are off here.
class WebEngineChildHome {
public:
    static constexpr int unprivilegedId = 65534;

    // Prepares the home for a child that runs `program`. False with errorString(); when running
    // as another user is impossible on this machine, skipReason() says why as well.
    bool prepare(const QString &authorityPem, const QString &program);
    QString errorString() const { return m_error; }
    QString skipReason() const { return m_skipReason; }
    // Non-empty when the sandbox had to be turned off for the child, with the reason.
    QString sandboxNote() const { return m_sandboxNote; }

    // The program and arguments to start, behind setpriv when this process is root.
    QStringList command(const QString &program, const QStringList &arguments) const;
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

private:
    bool run(const QStringList &command, QString *output = nullptr) const;

    QTemporaryDir m_directory;
    bool m_changeUser = false;
    QString m_error;
    QString m_skipReason;
    QString m_sandboxNote;
};

} // namespace tunora::test
