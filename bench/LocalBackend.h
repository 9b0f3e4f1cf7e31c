#pragma once

#include "DevServerProcess.h"
#include "ScopedEnvironmentVariable.h"

#include <QByteArray>

#include <cstdio>
#include <optional>

namespace tunora::bench {

// The devserver a benchmark measures against: the build's own binary and `data` folder unless
// TUNORA_DEVSERVER and TUNORA_DEVSERVER_DATA name others, started, its certificate authority
// trusted for as long as this lives. When it does not start, the reason is printed and
// started() is false.
class LocalBackend {
public:
    LocalBackend(const char *binary, const char *data) : m_defaults(binary, data)
    {
        if (!m_server.start()) {
            std::fprintf(stderr, "the devserver did not start: %s\n", qPrintable(m_server.errorString()));
            return;
        }
        m_trust.emplace("TUNORA_EXTRA_CA_CERTS", m_server.certificateAuthorityPath().toUtf8());
    }

    bool started() const { return m_trust.has_value(); }
    test::DevServerProcess &server() { return m_server; }

private:
    // Set before the server reads them.
    struct Defaults {
        Defaults(const char *binary, const char *data)
        {
            if (qEnvironmentVariableIsEmpty("TUNORA_DEVSERVER"))
                qputenv("TUNORA_DEVSERVER", binary);
            if (qEnvironmentVariableIsEmpty("TUNORA_DEVSERVER_DATA"))
                qputenv("TUNORA_DEVSERVER_DATA", data);
        }
    } m_defaults;
    test::DevServerProcess m_server;
    std::optional<test::ScopedEnvironmentVariable> m_trust;
};

} // namespace tunora::bench
