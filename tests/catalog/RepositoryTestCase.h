#pragma once

#include "AppConfiguration.h"
#include "CatalogTestSupport.h"
#include "FixtureServer.h"
#include "ScopedEnvironmentVariable.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tunora::test {

// The ground of a test class over a repository on the data API: the fixture server's authority
// trusted for the whole program, and for each test a fresh TLS fixture server and the client that
// records what is sent. A class that sets up more per test calls init and cleanup from its own.
// The search worker, where a test has one, answers on the same server.
class RepositoryTestCase : public QObject {
    Q_OBJECT

protected Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

protected:
    // Where the worker's searches go.
    static inline const QString workerSearchPath = QStringLiteral("/worker/v1/search");

    // The data API at the server's root and, `withWorker`, the search worker under "/worker".
    AppConfiguration dataApi(bool withWorker) const;
    // The search text of the last request to the worker, decoded; empty when none was sent.
    QString lastWorkerQuery() const;

    std::optional<ScopedEnvironmentVariable> m_trust;
    std::unique_ptr<FixtureServer> m_server;
    std::shared_ptr<RecordingHTTPClient> m_client;
};

} // namespace tunora::test
