#include "RepositoryTestCase.h"

#include "RecordedRequest.h"
#include "TestCertificateAuthority.h"

#include <QTest>
#include <QUrlQuery>

namespace tunora::test {

void RepositoryTestCase::initTestCase()
{
    m_trust.emplace(TestCertificateAuthority::trusted().trustThroughEnvironment());
}

void RepositoryTestCase::cleanupTestCase()
{
    m_trust.reset();
}

void RepositoryTestCase::init()
{
    m_server = std::make_unique<FixtureServer>(FixtureServer::Transport::Tls);
    m_client = std::make_shared<RecordingHTTPClient>();
}

void RepositoryTestCase::cleanup()
{
    // A view's task stopped at the end of a test (a page's home load, say) unwinds over a few turns
    // of both threads' event loops; the client and the frames waiting on it must not outlive them,
    // nor be left suspended when the last test ends and the process exits.
    m_server.reset();
    QTRY_VERIFY_WITH_TIMEOUT(m_client->settled(), 30'000);
    m_client.reset();
}

AppConfiguration RepositoryTestCase::dataApi(bool withWorker) const
{
    AppConfiguration configuration{.supabaseURL = m_server->baseUrl(), .supabaseKey = "pk-test"};
    if (withWorker)
        configuration.searchAPIURL = m_server->url("/worker");
    return configuration;
}

QString RepositoryTestCase::lastWorkerQuery() const
{
    const QList<RecordedRequest> requests = m_server->requestsTo("GET", workerSearchPath);
    return requests.isEmpty() ? QString()
                              : QUrlQuery(QString::fromUtf8(requests.last().query))
                                    .queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
}

} // namespace tunora::test
