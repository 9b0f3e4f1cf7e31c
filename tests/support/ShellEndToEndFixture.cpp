#include "ShellEndToEndFixture.h"

#include "AppConfiguration.h"
#include "ImageCache.h"
#include "MusicLibrary.h"
#include "PlaybackRig.h"
#include "SupabaseCatalogRepository.h"
#include "URLSessionHTTPClient.h"

#include <QQuickItem>
#include <QTest>

namespace tunora::test {

ShellEndToEndFixture::ShellEndToEndFixture() = default;

ShellEndToEndFixture::~ShellEndToEndFixture() = default;

void ShellEndToEndFixture::startBackend(std::shared_ptr<HTTPClient> pictures)
{
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_trust.emplace("TUNORA_EXTRA_CA_CERTS", m_server.certificateAuthorityPath().toLocal8Bit());
    m_http = std::make_shared<URLSessionHTTPClient>();
    m_cache = std::make_unique<ImageCache>(m_pictures.path(), pictures ? std::move(pictures) : m_http);
    ImageCache::setShared(m_cache.get());
}

std::shared_ptr<SupabaseCatalogRepository> ShellEndToEndFixture::backendCatalogue(const QJsonObject &more,
                                                                                 std::shared_ptr<HTTPClient> http) const
{
    QJsonObject info{{"SupabaseHost", m_server.host()},
                     {"SupabasePublishableKey", QString::fromUtf8(m_server.publishableKey())}};
    for (auto it = more.begin(); it != more.end(); ++it)
        info.insert(it.key(), it.value());
    return std::make_shared<SupabaseCatalogRepository>(AppConfiguration::live(info), http ? std::move(http) : m_http);
}

void ShellEndToEndFixture::startPlayerAndHarness()
{
    m_rig = std::make_unique<PlaybackRig>();
    m_rig->start();
    m_warnings = std::make_unique<WarningCollector>();
    m_harness = std::make_unique<QmlHarness>();
}

QQuickItem *ShellEndToEndFixture::showShell(const QByteArray &rootView, const QVariantMap &more, QSize size)
{
    QQmlComponent component(&m_harness->engine());
    component.setData("import QtQuick\nimport Tunora.Shell\nimport Tunora.Pages\n" + rootView, QUrl());
    QVariantMap properties{{"library", QVariant::fromValue<QObject *>(m_library.get())},
                           {"player", QVariant::fromValue<QObject *>(&m_rig->controller())}};
    properties.insert(more);
    return m_harness->create(component, properties, size);
}

QStringList ShellEndToEndFixture::takeWarnings(const QStringList &leftOutCategories)
{
    const QStringList warnings = m_warnings->take(leftOutCategories);
    m_warnings.reset();
    return warnings;
}

void ShellEndToEndFixture::stopAll()
{
    // What the player and the library had under way (a cover, a page's rows) is stopped as they go
    // and ends on later turns of the event loop, inside the clients it was sent over: those stay
    // until it has, and the process does not end before it.
    if (m_rig)
        m_rig->stop();
    m_library.reset();
    QTRY_COMPARE_WITH_TIMEOUT(URLSessionHTTPClient::sendsRunning(), 0, 60'000);
    m_rig.reset();
    ImageCache::setShared(nullptr);
    m_cache.reset();
    // A stop() after the test's own returns how that one ended.
    QCOMPARE(m_server.stop(), 0);
}

} // namespace tunora::test
