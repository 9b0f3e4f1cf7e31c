/*
 * Makes throwaway certificates with the openssl tool and turns them into a TLS server
 * configuration and an environment setting for clients. The first call of trusted() or untrusted()
 * runs the constructor, which writes the configuration file and then runs three commands, each
 * pair of key and certificate landing in that authority's own subfolder. The other methods only
 * use those files. A failed step ends the process through qFatal(), so an authority that exists
 * has all its files.
 */
#include "TestCertificateAuthority.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

namespace tunora::test {

namespace {

// Our own configuration, so that the system's openssl.cnf adds no extensions of its own.
constexpr char opensslConfiguration[] = R"(
[req]
distinguished_name = subject
prompt = no

[subject]
CN = unused

[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

// Both authorities share this folder. It is first asked for inside an authority's constructor, so
// it is finished before that authority and destroyed after it; the files go with it at exit.
QTemporaryDir &workFolder()
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        qFatal("TestCertificateAuthority: no temporary folder: %s", qPrintable(folder.errorString()));
    return folder;
}

// Running in `directory` lets the arguments name files without a path.
void runOpenssl(const QString &directory, const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(directory);
    // The tool writes its errors to stderr; merged, they show up in the readAll() of the failure
    // message.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForStarted(10000))
        qFatal("TestCertificateAuthority: cannot run openssl (install the openssl package)");
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        qFatal("TestCertificateAuthority: openssl %s failed: %s", qPrintable(arguments.join(' ')),
               openssl.readAll().constData());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("TestCertificateAuthority: cannot read %s", qPrintable(path));
    return file.readAll();
}

} // namespace

const TestCertificateAuthority &TestCertificateAuthority::trusted()
{
    static const TestCertificateAuthority authority(QStringLiteral("trusted"));
    return authority;
}

const TestCertificateAuthority &TestCertificateAuthority::untrusted()
{
    static const TestCertificateAuthority authority(QStringLiteral("untrusted"));
    return authority;
}

TestCertificateAuthority::TestCertificateAuthority(const QString &name)
    : m_directory(workFolder().filePath(name))
{
    if (!QDir().mkpath(m_directory))
        qFatal("TestCertificateAuthority: cannot create %s", qPrintable(m_directory));
    QFile configuration(QDir(m_directory).filePath(QStringLiteral("openssl.cnf")));
    if (!configuration.open(QIODevice::WriteOnly) || configuration.write(opensslConfiguration) < 0)
        qFatal("TestCertificateAuthority: cannot write %s", qPrintable(configuration.fileName()));
    // Closing flushes the buffered text to disk, which must happen before openssl reads the file.
    configuration.close();

    // With -nodes the keys are written unencrypted, so no command stops to ask for a passphrase
    // and Qt reads the key without one.
    const QStringList ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // -x509 makes this a self-signed certificate instead of a request, with the extensions of the
    // [authority] section.
    runOpenssl(m_directory, QStringList{"req", "-config", "openssl.cnf", "-x509"} + ecKey
                                + QStringList{"-keyout", "authority.key", "-out", "authority.pem", "-days", "7",
                                              "-subj", "/CN=Tunora Test Authority (" + name + ")",
                                              "-extensions", "authority"});
    // This makes a new key and an unsigned request only; the server's extensions are added at
    // signing.
    runOpenssl(m_directory, QStringList{"req", "-config", "openssl.cnf", "-new"} + ecKey
                                + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"});
    // Sixteen hex digits padded with zeros: 255 would give 0x00000000000000ff. Passing a serial
    // means signing needs no serial file.
    const QString serial = QStringLiteral("0x%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    runOpenssl(m_directory, {"x509", "-req", "-in", "server.csr", "-CA", "authority.pem", "-CAkey", "authority.key",
                             "-set_serial", serial, "-days", "7", "-out", "server.pem", "-extfile", "openssl.cnf",
                             "-extensions", "server"});
}

QString TestCertificateAuthority::certificatePath() const
{
    return QDir(m_directory).filePath(QStringLiteral("authority.pem"));
}

QSslConfiguration TestCertificateAuthority::serverConfiguration() const
{
    const QDir directory(m_directory);
    const QSslCertificate certificate(readFile(directory.filePath(QStringLiteral("server.pem"))), QSsl::Pem);
    // The algorithm given here must match the kind of key the constructor asks openssl for, or the
    // key comes out null.
    const QSslKey key(readFile(directory.filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
    // Qt reports unreadable PEM data as a null object, not an error, so without this check the
    // fault would surface only in a later handshake.
    if (certificate.isNull() || key.isNull())
        qFatal("TestCertificateAuthority: Qt cannot read the server certificate or key in %s", qPrintable(m_directory));

    QSslConfiguration configuration;
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}

// The caller has to hold on to the returned guard for as long as clients should see the setting.
ScopedEnvironmentVariable TestCertificateAuthority::trustThroughEnvironment() const
{
    return ScopedEnvironmentVariable("TUNORA_EXTRA_CA_CERTS", QFile::encodeName(certificatePath()));
}

} // namespace tunora::test
