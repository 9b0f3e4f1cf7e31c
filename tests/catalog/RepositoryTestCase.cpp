#include "RepositoryTestCase.h"

#include "TestCertificateAuthority.h"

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

} // namespace tunora::test
