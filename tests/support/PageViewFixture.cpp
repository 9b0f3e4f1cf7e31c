#include "PageViewFixture.h"

#include "HTTPClient.h"
#include "ImageCache.h"
#include "LibraryController.h"
#include "ScriptedLibraryRepository.h"

#include <QTest>

namespace tunora::test {

PageViewFixture::PageViewFixture() = default;

PageViewFixture::~PageViewFixture()
{
    // The cache is shared by address: none of the program's later tests may find this one.
    closePictureCache();
}

void PageViewFixture::openPictureCache(std::shared_ptr<HTTPClient> http)
{
    m_cache = std::make_unique<ImageCache>(m_cacheFolder.path(), std::move(http));
    ImageCache::setShared(m_cache.get());
}

void PageViewFixture::closePictureCache()
{
    if (m_cache && ImageCache::sharedIfSet() == m_cache.get())
        ImageCache::setShared(nullptr);
    m_cache.reset();
}

void PageViewFixture::signIn(const QString &user)
{
    m_libraryService = std::make_shared<ScriptedLibraryRepository>();
    m_preferences = std::make_unique<LibraryController>(m_libraryService);
    m_preferences->setCurrentUser(user);
    LibraryController::setShared(m_preferences.get());
}

void PageViewFixture::openHarness()
{
    m_warnings = std::make_unique<WarningCollector>();
    m_harness = std::make_unique<QmlHarness>();
}

void PageViewFixture::openNavigator()
{
    m_navigatorComponent = std::make_unique<QQmlComponent>(&m_harness->engine());
    m_navigatorComponent->setData("import QtQml\nQtObject {\n    property var pushed: []\n"
                                  "    function push(value) { pushed = pushed.concat([value]) }\n}\n",
                                  QUrl());
    m_navigator.reset(m_navigatorComponent->create());
    QVERIFY(m_navigator);
}

void PageViewFixture::closeHarness()
{
    m_harness.reset();
    m_navigator.reset();
    m_navigatorComponent.reset();
}

QQuickItem *PageViewFixture::showPage(const QByteArray &source, const QVariantMap &properties, QSize size)
{
    QQmlComponent component(&m_harness->engine());
    component.setData("import QtQuick\nimport Tunora.Pages\n" + source, QUrl());
    return m_harness->create(component, properties, size);
}

void PageViewFixture::verifyNoWarnings(const std::function<bool(const QString &)> &notTheViews)
{
    if (m_preferences) {
        LibraryController::setShared(nullptr);
        m_preferences.reset();
    }
    QStringList warnings = m_warnings->take();
    if (notTheViews)
        warnings.removeIf(notTheViews);
    m_warnings.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

} // namespace tunora::test
