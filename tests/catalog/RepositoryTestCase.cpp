#include "RepositoryTestCase.h"

#include "RecordedRequest.h"
#include "TestCertificateAuthority.h"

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
    m_server.reset();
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
