#pragma once

#include "CatalogTestSupport.h"
#include "FixtureServer.h"
#include "ScopedEnvironmentVariable.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tunora::test {

// The ground of a test class over a repository on the data API: the fixture server's authority
// trusted for the whole program, and for each test a fresh TLS fixture server and the client that
// records what is sent. A class that sets up more per test calls init and cleanup from its own.
class RepositoryTestCase : public QObject {
    Q_OBJECT

protected Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

protected:
    std::optional<ScopedEnvironmentVariable> m_trust;
    std::unique_ptr<FixtureServer> m_server;
    std::shared_ptr<RecordingHTTPClient> m_client;
};

} // namespace tunora::test
