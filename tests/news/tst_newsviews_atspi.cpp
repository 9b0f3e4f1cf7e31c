#include "ArticlePageServices.h"
#include "AtspiBus.h"
#include "FakeRepositories.h"
#include "MusicLibrary.h"
#include "NewsDetailViewModel.h"
#include "NewsQmlModules.h"
#include "QmlHarness.h"
#include "ScriptedAuthClient.h"
#include "SkipMissing.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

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
        QDBusReply<QString> address = QDBusInterface(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                     QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus())
                                          .call(QStringLiteral("GetAddress"));
        if (!address.isValid())
            TUNORA_SKIP_MISSING("No accessibility bus in this session (at-spi2-core).");
        m_address = address.value();
        m_bus.emplace(QDBusConnection::connectToBus(m_address, QStringLiteral("atspi-reader")));
        QVERIFY(m_bus->isConnected());
    }

    // Comments that could not be loaded: the bus carries an alert with the words, and tells a
    // screen reader that it shows when it appears.
    void aFailedCommentsLoadIsAnnounced()
    {
        openServices();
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
        // The bridge learns of the listener on its own time: the page's own name, changed until the
        // change is heard, says when it sends events.
        int attempt = 0;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     page->setProperty("objectName", QStringLiteral("page %1").arg(++attempt));
                                     const QString probe = QStringLiteral("probe %1").arg(attempt);
                                     findItem(page, "commentsButton")->setProperty("accessibleName", probe);
                                     return listener.heard(QStringLiteral("Object.PropertyChange"),
                                                           [&](const QString &text) { return text == probe; });
                                 })(),
                                 30'000);

        QTRY_COMPARE(m_news->comments.waiting(), 1);
        m_news->comments.releaseWithError(std::runtime_error("offline"));
        const QString words = QStringLiteral("Comments could not be loaded.");
        std::optional<AtspiObject> alert;
        QTRY_VERIFY_WITH_TIMEOUT((alert = reader.findInApplications(QStringLiteral("alert"), words)).has_value(), 30'000);
        // Shown: the bridge says so of the alert's own object.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(listener.events().cbegin(), listener.events().cend(),
                                             [&](const EventListener::Event &event) {
                                                 return event.kind == u"Object.StateChanged" && event.path == alert->path.path()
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
