#include "ArticlePageServices.h"
#include "AtspiBus.h"
#include "FakeRepositories.h"
#include "MusicLibrary.h"
#include "NewsDetailViewModel.h"
#include "NewsQmlModules.h"
#include "QmlHarness.h"
#include "ScriptedAuthClient.h"
#include "SkipMissing.h"
#include "WaitFor.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

NewsArticle article()
{
    NewsArticle a;
    a.id = "a1";
    a.title = "Headline a1";
    a.slug = "slug-a1";
    a.category = "Interviews";
    a.content = "First paragraph.";
    a.authorName = "Desk";
    a.likesCount = 3;
    a.publishedAt = "2025-01-01T00:00:00Z";
    return a;
}

} // namespace

// What a screen reader hears of the article page's failures, read through the accessibility bus.
class TestNewsViewsAtspi : public QObject, private ArticlePageServices {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        registerAtspiTypes();
        m_address = accessibilityBusAddress();
        if (m_address.isEmpty())
            TUNORA_SKIP_MISSING("No accessibility bus in this session (at-spi2-core).");
        m_bus.emplace(QDBusConnection::connectToBus(m_address, QStringLiteral("atspi-reader")));
        QVERIFY(m_bus->isConnected());
    }

    // Comments that could not be loaded: the bus carries an alert with the words, and tells a
    // screen reader that it shows when it appears.
    void aFailedCommentsLoadIsAnnounced()
    {
        openServices();
        m_news->articles.answer({article()});
        tunora::test::waitFor(m_library->loadNews(true));
        QmlHarness harness;
        m_news->article.answer(article());
        m_news->likeStatus.answer({false, 3});
        m_news->comments.hold();
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport Tunora.News\nNewsDetailView {}", QUrl());
        QQuickItem *page = harness.create(component, {{"width", 720}, {"height", 900}}, {720, 900});
        QVERIFY2(page, qPrintable(component.errorString()));
        auto *model = page->property("model").value<NewsDetailViewModel *>();
        model->setLibrary(m_library.get());
        model->setClerk(m_clerk.get());
        page->setProperty("articleId", "a1");
        page->setProperty("isOnScreen", true);
        harness.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));

        EventListener listener(m_address);
        QVERIFY(listener.listen());
        AtspiReader reader(*m_bus);
        // The bridge learns of the listener on its own time: the comments capsule's name, changed
        // until the change is heard, says when it sends events.
        QQuickItem *capsule = findItem(page, "commentsButton");
        QAccessibleInterface *capsuleObject = QAccessible::queryAccessibleInterface(capsule);
        QVERIFY(capsuleObject);
        const QString capsulePath = QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(capsuleObject));
        int attempt = 0;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     capsule->setProperty("accessibleName", QStringLiteral("probe %1").arg(++attempt));
                                     return std::any_of(listener.events().cbegin(), listener.events().cend(),
                                                        [&](const EventListener::Event &event) {
                                                            return event.kind == u"Object.PropertyChange" && event.path == capsulePath;
                                                        });
                                 })(),
                                 30'000);
        QTRY_COMPARE(m_news->comments.waiting(), 1);
        QQuickItem *line = findItem(page, "commentsFailedText");
        QVERIFY(line);
        QVERIFY(!line->isVisible());
        m_news->comments.releaseWithError(std::runtime_error("offline"));
        QTRY_VERIFY(line->isVisible());
        // The line's object on the bus, where the bridge puts it: the page is too large to walk
        // over the bus within the test's time.
        std::optional<AtspiObject> application;
        const AtspiObject registry{QStringLiteral("org.a11y.atspi.Registry"),
                                   QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
        for (const AtspiObject &candidate : reader.children(registry)) {
            if (candidate.service != m_bus->baseService())
                application = candidate;
        }
        QVERIFY(application);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(line);
        QVERIFY(accessible);
        const AtspiObject said{application->service,
                               QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(accessible)))};
        QCOMPARE(reader.roleName(said), QStringLiteral("alert"));
        QCOMPARE(reader.name(said), QStringLiteral("Comments could not be loaded."));
        // Shown: the bridge says so of the alert's own object.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(listener.events().cbegin(), listener.events().cend(),
                                             [&](const EventListener::Event &event) {
                                                 return event.kind == u"Object.StateChanged" && event.path == said.path.path()
                                                     && event.strings.contains(QStringLiteral("showing"));
                                             }),
                                 30'000);
    }

private:
    QString m_address;
    std::optional<QDBusConnection> m_bus;
};

int main(int argc, char *argv[])
{
    // The bridge to the accessibility bus starts with the application only when asked to, or
    // when a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication application(argc, argv);
    TestNewsViewsAtspi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_newsviews_atspi.moc"
