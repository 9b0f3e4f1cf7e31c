#pragma once

#include "ScopedEnvironmentVariable.h"

#include <QSslConfiguration>
#include <QString>

namespace tunora::test {

// A certificate authority made for this test process with the openssl tool, in a temporary
// folder, with one server certificate for 127.0.0.1 and localhost signed by it.
class TestCertificateAuthority {
public:
    // The authority that tests trust through TUNORA_EXTRA_CA_CERTS.
    static const TestCertificateAuthority &trusted();
    // A second authority that nothing trusts: its servers fail the handshake.
    static const TestCertificateAuthority &untrusted();

    // The authority's certificate as a PEM file.
    QString certificatePath() const;
    // The server side: certificate and key, no client certificate asked for.
    QSslConfiguration serverConfiguration() const;
    // Points TUNORA_EXTRA_CA_CERTS at this authority until the guard goes.
    ScopedEnvironmentVariable trustThroughEnvironment() const;

private:
    explicit TestCertificateAuthority(const QString &name);

    QString m_directory;
};

} // namespace tunora::test
