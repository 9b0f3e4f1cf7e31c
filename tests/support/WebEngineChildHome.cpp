/*
 * Builds a throwaway home for a child process and works out how that child has to be started.
 * prepare() fills the folder, has certutil make the NSS database and, under root, checks that
 * setpriv can switch to the unprivileged uid. What it finds stays in m_changeUser and
 * m_sandboxNote, which command() and environment() read, so call those two after prepare() has
 * succeeded. The folder goes away with m_directory, so this object has to outlive the child.
 */
#include "WebEngineChildHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace tunora::test {

namespace {

// A prefix: setpriv runs whatever follows its options, so callers append the real command. Without
// --clear-groups the child would keep root's supplementary groups.
QStringList asNobody()
{
    const QString id = QString::number(WebEngineChildHome::unprivilegedId);
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
            QStringLiteral("--clear-groups")};
}

} // namespace

bool WebEngineChildHome::run(const QStringList &command, QString *output) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment());
    process.start(command.first(), command.mid(1));
    // -1 waits without a time limit. The wait also returns false when the program could not be
    // started, so a tool that is not installed counts as a failed run.
    const bool finished = process.waitForFinished(-1);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool WebEngineChildHome::prepare(const QString &authorityPem, const QString &program)
{
    if (!m_directory.isValid()) {
        m_error = QStringLiteral("No temporary folder: ") + m_directory.errorString();
        return false;
    }
    const QDir root(m_directory.path());
    // mkpath() makes the missing parents too, so "home" and "home/.pki" need no entries of their
    // own.
    for (const char *folder : {"home/.pki/nssdb", "runtime", "cache", "config", "data"}) {
        if (!root.mkpath(QLatin1String(folder))) {
            m_error = QStringLiteral("Cannot make ") + root.filePath(QLatin1String(folder));
            return false;
        }
    }
    // XDG asks for a runtime folder that only its owner can enter.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // QFile::copy() does not overwrite, so a second prepare() on the same object fails here.
    if (!QFile::copy(authorityPem, root.filePath(QStringLiteral("authority.pem")))) {
        m_error = QStringLiteral("Cannot copy the authority ") + authorityPem;
        return false;
    }
    const QString database = QStringLiteral("sql:") + root.filePath(QStringLiteral("home/.pki/nssdb"));
    QString output;
    // -N has to come first, because -A adds the certificate to an existing database. "C,," trusts
    // it as an issuer of TLS server certificates and for nothing else. The && stops at the first
    // failure, so `output` holds the message of the step that failed.
    if (!run({QStringLiteral("certutil"), QStringLiteral("-N"), QStringLiteral("-d"), database,
              QStringLiteral("--empty-password")}, &output)
        || !run({QStringLiteral("certutil"), QStringLiteral("-A"), QStringLiteral("-d"), database, QStringLiteral("-n"),
                 QStringLiteral("Tunora test authority"), QStringLiteral("-t"), QStringLiteral("C,,"), QStringLiteral("-i"),
                 root.filePath(QStringLiteral("authority.pem"))}, &output)) {
        m_error = QStringLiteral("certutil (libnss3-tools) could not make the NSS database: ") + output;
        return false;
    }

    // The change of owner comes after the last file is written, so the recursive chown also covers
    // the database and the copied certificate.
    m_changeUser = geteuid() == 0;
    if (m_changeUser) {
        const QString owner = QStringLiteral("%1:%1").arg(unprivilegedId);
        if (!run({QStringLiteral("chown"), QStringLiteral("-R"), owner, root.path()}, &output)) {
            m_error = QStringLiteral("Cannot give the child's home to uid %1: %2").arg(unprivilegedId).arg(output);
            return false;
        }
        // Running "true" tests the switch of user alone; the next check adds the program. That
        // keeps the two skip reasons apart.
        if (!run(asNobody() + QStringList{QStringLiteral("true")}, &output)) {
            m_error = m_skipReason = QStringLiteral("This root cannot run a process as uid %1 (setpriv: %2)")
                                         .arg(unprivilegedId).arg(output);
            return false;
        }
        // Asked as the child's uid, since root could pass folders that are closed to the child.
        if (!run(asNobody() + QStringList{QStringLiteral("test"), QStringLiteral("-x"), program})) {
            m_error = m_skipReason = QStringLiteral("uid %1 cannot run %2: a folder above it is closed to other users")
                                         .arg(unprivilegedId).arg(program);
            return false;
        }
    }
    // The engine's sandbox needs user namespaces; where they are off it cannot start at all.
    const QStringList probe{QStringLiteral("unshare"), QStringLiteral("--user"), QStringLiteral("true")};
    // Probed as the user the child will run as, because root may be allowed namespaces that others
    // are not. A failure here does not fail prepare(); it only leaves the note that environment()
    // acts on.
    if (!run(m_changeUser ? asNobody() + probe : probe, &output))
        m_sandboxNote = QStringLiteral("User namespaces are off here (%1): the web engine's sandbox is off for this child.")
                            .arg(output);
    return true;
}

QStringList WebEngineChildHome::command(const QString &program, const QStringList &arguments) const
{
    // Under root, program "app" with argument "-v" becomes: setpriv --reuid=65534 --regid=65534
    // --clear-groups app -v. Otherwise it is just: app -v.
    return (m_changeUser ? asNobody() : QStringList()) + QStringList{program} + arguments;
}

QProcessEnvironment WebEngineChildHome::environment(QProcessEnvironment base) const
{
    const QDir root(m_directory.path());
    base.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    base.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    base.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    base.insert(QStringLiteral("TUNORA_EXTRA_CA_CERTS"), root.filePath(QStringLiteral("authority.pem")));
    // Root's session bus is not the child's to use.
    base.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (!m_sandboxNote.isEmpty())
        base.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return base;
}

} // namespace tunora::test
