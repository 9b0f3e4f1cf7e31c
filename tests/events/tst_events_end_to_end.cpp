#include "DevServerProcess.h"
#include "EventDetailViewModel.h"
#include "EventsViewModel.h"
#include "ImageCache.h"
#include "MacRootViewModel.h"
#include "MacSidebarItem.h"
#include "MusicLibrary.h"
#include "QmlHarness.h"
#include "ScopedEnvironmentVariable.h"
#include "SupabaseCatalogRepository.h"
#include "SupabaseEventsRepository.h"
#include "URLSessionHTTPClient.h"
#include "CapturingUrlOpener.h"
#include "VisibleItems.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QQuickItem>
#include <QTimeZone>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_EventsPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

QStringList idsOf(const QList<Event> &events)
{
    QStringList ids;
    for (const Event &event : events)
        ids.append(event.id);
    return ids;
}

} // namespace

// The events over the app's own repository and store against the local backend, its seed and the
// app's clock both on 2025-03-07: the home rail, the events page's tabs and searches, and every
// seeded event's page with its outside links.
class EventsEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void homeRailSkipsThePast();
    void tabsAndSearches_data();
    void tabsAndSearches();
    void upcomingEventsOutlastAnyNumberOfPastOnes();
    void everyEventHasItsPage();
    void linksOpenOnlyOnTheWeb_data();
    void linksOpenOnlyOnTheWeb();
    void theShellSearchesOpensAndComesBack();

private:
    Event openPage(const QString &slug, EventDetailViewModel &page);

    DevServerProcess m_server;
    std::optional<ScopedEnvironmentVariable> m_trust;
    std::unique_ptr<MusicLibrary> m_library;
    EventFormatters::Now m_now = [] { return QDateTime(QDate(2025, 3, 7), QTime(22, 0), QTimeZone::utc()); };
    CapturingUrlOpener m_opener;
    QList<QJsonObject> m_seed;
    std::shared_ptr<URLSessionHTTPClient> m_http;
    QTemporaryDir m_pictures;
};

void EventsEndToEndTest::initTestCase()
{
    m_server.setArguments({"--session-token-lifetime", "3600", "--today", "2025-03-07"});
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_trust.emplace("TUNORA_EXTRA_CA_CERTS", m_server.certificateAuthorityPath().toLocal8Bit());
    const QJsonObject info{{"SupabaseHost", m_server.host()},
                           {"SupabasePublishableKey", QString::fromUtf8(m_server.publishableKey())}};
    const auto http = std::make_shared<URLSessionHTTPClient>();
    m_http = http;
    const AppConfiguration configuration = AppConfiguration::live(info);
    m_library = std::make_unique<MusicLibrary>(std::make_shared<SupabaseCatalogRepository>(configuration, http),
                                               nullptr, nullptr,
                                               std::make_shared<SupabaseEventsRepository>(configuration, http, m_now),
                                               nullptr);
    EventDetailViewModel::setDefaultUrlOpener(&m_opener);

    QFile seed(QStringLiteral(TUNORA_SEED_DIR "/events.json"));
    QVERIFY(seed.open(QIODevice::ReadOnly));
    for (const QJsonValue &value : QJsonDocument::fromJson(seed.readAll()).array())
        m_seed.append(value.toObject());
}

void EventsEndToEndTest::cleanupTestCase()
{
    EventDetailViewModel::setDefaultUrlOpener(nullptr);
    m_library.reset();
    QCOMPARE(m_server.stop(), 0);
}

void EventsEndToEndTest::homeRailSkipsThePast()
{
    QCoro::waitFor(m_library->loadEvents(true));
    QCOMPARE(m_library->eventsState().status(), LoadState::Status::Loaded);
    QCOMPARE(idsOf(m_library->events()),
             QStringList({"today-live", "7d0c1f9e-2b8a-4c3d-9e5f-1a2b3c4d5e6f", "0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a",
                          "sold-out-gala", "free-park", "free-venue", "relative-link", "hills-tour", "last-upcoming"}));
}

void EventsEndToEndTest::tabsAndSearches_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");

    QTest::newRow("upcoming") << "Upcoming" << "" << 9 << "today-live";
    QTest::newRow("past, oldest first") << "Past" << "" << 30 << "past-01";
    QTest::newRow("free") << "Free" << "" << 4 << "sold-out-gala";
    QTest::newRow("a month") << "All" << "apr" << 2 << "hills-tour";
    QTest::newRow("a venue only") << "All" << "rubavu" << 1 << "7d0c1f9e-2b8a-4c3d-9e5f-1a2b3c4d5e6f";
    QTest::newRow("nothing") << "All" << "no such words" << 0 << "";
}

void EventsEndToEndTest::tabsAndSearches()
{
    QFETCH(QString, tab);
    QFETCH(QString, query);
    QFETCH(int, count);
    QFETCH(QString, first);
    EventsViewModel page;
    page.setNow(m_now);
    page.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    page.setLibrary(m_library.get());
    page.setIsOnScreen(true);
    QTRY_COMPARE(page.content(), EventsViewModel::Content::Loaded);
    QCOMPARE(m_library->allEvents().size(), 39);

    page.setActiveTab(tab);
    page.setQuery(query);

    QCOMPARE(page.eventCount(), count);
    QCOMPARE(page.cards().events().isEmpty() ? QString() : page.cards().events().first().id, first);
}

// More than the 100 rows of one list have passed: the page's Upcoming tab still lists what comes,
// as the home rail does, and the Past tab the latest of what went.
void EventsEndToEndTest::upcomingEventsOutlastAnyNumberOfPastOnes()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QJsonArray seed;
    const auto add = [&seed](const QString &id, int day) {
        seed.append(QJsonObject{{"id", id}, {"title", "Show " + id}, {"slug", id}, {"day", day},
                                {"venue", "Kigali Arena"}, {"cta_type", "buy_ticket"}, {"published", true}});
    };
    for (int day = -105; day <= -1; ++day)
        add(QStringLiteral("past-%1").arg(-day, 3, 10, QLatin1Char('0')), day);
    add("coming-today", 0);
    add("coming-tomorrow", 1);
    add("coming-next-month", 30);
    QFile file(folder.filePath("events.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(seed).toJson());
    file.close();

    DevServerProcess server;
    server.setArguments({"--today", "2025-03-07", "--events", file.fileName()});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toLocal8Bit());
    const QJsonObject info{{"SupabaseHost", server.host()},
                           {"SupabasePublishableKey", QString::fromUtf8(server.publishableKey())}};
    const AppConfiguration configuration = AppConfiguration::live(info);
    const auto http = std::make_shared<URLSessionHTTPClient>();
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(configuration, http), nullptr, nullptr,
                         std::make_shared<SupabaseEventsRepository>(configuration, http, m_now), nullptr);

    {
        EventsViewModel page;
        page.setNow(m_now);
        page.setLibrary(&library);
        page.setIsOnScreen(true);
        QTRY_COMPARE_WITH_TIMEOUT(page.content(), EventsViewModel::Content::Loaded, 20000);
        QCOMPARE(page.activeTab(), QStringLiteral("Upcoming"));
        QCOMPARE(idsOf(page.cards().events()), QStringList({"coming-today", "coming-tomorrow", "coming-next-month"}));
        page.setActiveTab("Past");
        QCOMPARE(page.eventCount(), 100);
        QCOMPARE(page.cards().events().first().id, QStringLiteral("past-100"));
        QCOMPARE(page.cards().events().last().id, QStringLiteral("past-001"));
        page.setActiveTab("All");
        QCOMPARE(page.eventCount(), 103);
    }
    QCoro::waitFor(library.loadEvents(true));
    QCOMPARE(idsOf(library.events()), QStringList({"coming-today", "coming-tomorrow", "coming-next-month"}));
    QCOMPARE(server.stop(), 0);
}

Event EventsEndToEndTest::openPage(const QString &slug, EventDetailViewModel &page)
{
    page.setLibrary(m_library.get());
    page.setSlug(slug);
    page.setIsOnScreen(true);
    if (!QTest::qWaitFor([&] { return page.content() != EventDetailViewModel::Content::Loading; }))
        return {};
    return page.shownEvent().value_or(Event());
}

void EventsEndToEndTest::everyEventHasItsPage()
{
    for (const QJsonObject &seeded : m_seed) {
        const QString id = seeded.value("id").toString();
        const bool published = seeded.value("published").toBool(true);
        QStringList lookUps{id};
        if (seeded.value("slug").isString())
            lookUps << seeded.value("slug").toString() << seeded.value("slug").toString().toUpper();
        for (const QString &lookUp : lookUps) {
            EventDetailViewModel page;
            const Event shown = openPage(lookUp, page);
            if (published) {
                QVERIFY2(page.content() == EventDetailViewModel::Content::Loaded, qPrintable(lookUp));
                QCOMPARE(shown.id, id);
            } else {
                QCOMPARE(page.errorMessage(), QStringLiteral("This item is no longer available."));
            }
        }
    }
}

void EventsEndToEndTest::linksOpenOnlyOnTheWeb_data()
{
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QList<QUrl>>("opened"); // ticket, map, share

    QTest::newRow("https ticket") << "kigali-nights-live"
                                  << QList<QUrl>{QUrl("https://tickets.example.org/kigali-nights-live"),
                                                 QUrl("https://tunora.app/events/kigali-nights-live")};
    QTest::newRow("JSON ticket, mixed-case slug")
        << "Lake-Kivu-Sunrise"
        << QList<QUrl>{QUrl("https://tickets.example.org/kivu"), QUrl("https://tunora.app/events/Lake-Kivu-Sunrise")};
    QTest::newRow("JSON without url, no slug")
        << "0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a"
        << QList<QUrl>{QUrl("https://tunora.app/events/0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a")};
    QTest::newRow("sold out") << "umutima-gala" << QList<QUrl>{QUrl("https://tunora.app/events/umutima-gala")};
    QTest::newRow("javascript") << "slow-rain-listening"
                                << QList<QUrl>{QUrl("https://tunora.app/events/slow-rain-listening")};
    QTest::newRow("relative") << "imvura-remix-release"
                              << QList<QUrl>{QUrl("https://tunora.app/events/imvura-remix-release")};
}

void EventsEndToEndTest::linksOpenOnlyOnTheWeb()
{
    QFETCH(QString, slug);
    QFETCH(QList<QUrl>, opened);
    m_opener.opened.clear();
    EventDetailViewModel page;
    openPage(slug, page);
    QCOMPARE(page.content(), EventDetailViewModel::Content::Loaded);
    // The repository selects no map link, so no event offers "Open Maps".
    QVERIFY(!page.hasMapLink());

    page.openTicket();
    page.openMap();
    page.share();

    QCOMPARE(m_opener.opened, opened);
}

void EventsEndToEndTest::theShellSearchesOpensAndComesBack()
{
    // The app's own composition of the Events section and its event page, with its picture cache.
    ImageCache cache(m_pictures.path(), m_http);
    ImageCache::setShared(&cache);
    auto warnings = std::make_unique<WarningCollector>();
    auto harness = std::make_unique<QmlHarness>();
    QQmlComponent component(&harness->engine());
    component.setData("import QtQuick\n"
                      "import Tunora.Shell\n"
                      "import Tunora.Events\n"
                      "MacRootView {\n"
                      "    id: root\n"
                      "    sectionPages: ({ \"Events\": eventsPage })\n"
                      "    destinationPages: ({ \"event\": eventPage, \"events\": eventsPage })\n"
                      "    Component { id: eventsPage; EventsView { library: root.library } }\n"
                      "    Component { id: eventPage; EventDetailView { library: root.library } }\n"
                      "}\n",
                      QUrl());
    QQuickItem *shell = harness->create(component, {{"library", QVariant::fromValue<QObject *>(m_library.get())}},
                                        {1280, 800});
    QVERIFY(shell);
    QQuickWindow &window = harness->window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto sectionPage = [shell] {
        QQuickItem *stack = findItem(shell, QStringLiteral("stack:Events"));
        return stack && stack->isVisible() ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    };

    // The sidebar's row, clicked as a user selects the section.
    QQuickItem *row = nullptr;
    for (QQuickItem *item : findAll(findItem(shell, QStringLiteral("sidebar")), QStringLiteral("title"))) {
        if (item->property("text").toString() == u"Events")
            row = item;
    }
    QVERIFY(row);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(row));
    QTRY_VERIFY(sectionPage() && sectionPage()->objectName() == u"eventsView");
    QQuickItem *page = sectionPage();
    auto *model = page->property("model").value<EventsViewModel *>();
    QTRY_COMPARE_WITH_TIMEOUT(model->content(), EventsViewModel::Content::Loaded, 20000);

    // The All tab, then a venue typed into the search field.
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(findItem(page, QStringLiteral("tab:All"))));
    QCOMPARE(model->activeTab(), QStringLiteral("All"));
    QCOMPARE(model->eventCount(), 39);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(findItem(page, QStringLiteral("searchField"))));
    for (const char letter : QByteArrayLiteral("rubavu"))
        QTest::keyClick(&window, letter);
    QCOMPARE(model->query(), QStringLiteral("rubavu"));
    QCOMPARE(model->eventCount(), 1);
    const Event found = model->cards().events().first();

    // Tab through the tabs to the list; Return opens the event.
    QQuickItem *list = findItem(page, QStringLiteral("eventList"));
    for (int press = 0; press < 8 && window.activeFocusItem() != list; ++press)
        QTest::keyClick(&window, Qt::Key_Tab);
    QCOMPARE(window.activeFocusItem(), list);
    QTest::keyClick(&window, Qt::Key_Return);
    auto *root = shell->property("model").value<MacRootViewModel *>();
    QTRY_COMPARE(root->depth(int(MacSidebarItem::Events)), 1);
    QCOMPARE(root->path(int(MacSidebarItem::Events)).first().toMap(),
             (QVariantMap{{"kind", "event"}, {"value", found.slug}}));
    QTRY_VERIFY(sectionPage() && sectionPage()->objectName() == u"eventDetailView");
    QQuickItem *detail = sectionPage();
    QTRY_COMPARE_WITH_TIMEOUT(detail->property("content").toInt(), int(EventDetailViewModel::Content::Loaded), 20000);
    QCOMPARE(findItem(detail, QStringLiteral("eventTitle"))->property("text").toString(), found.title);

    // Back: the same page, its search and its one card.
    QQuickItem *back = findItem(shell, QStringLiteral("backButton"));
    QTRY_VERIFY(back->isVisible());
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(back));
    QTRY_COMPARE(sectionPage(), page);
    QCOMPARE(root->depth(int(MacSidebarItem::Events)), 0);
    QCOMPARE(findItem(page, QStringLiteral("searchField"))->property("text").toString(), QStringLiteral("rubavu"));
    QCOMPARE(model->eventCount(), 1);

    // Pictures still on their way would be cut off with their tasks.
    QTRY_VERIFY_WITH_TIMEOUT(!cache.isFetching(), 30000);
    shell->setProperty("sectionPages", QVariantMap());
    harness.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ImageCache::setShared(nullptr);
    QCOMPARE(warnings->take(), QStringList());
}

QTEST_MAIN(EventsEndToEndTest)
#include "tst_events_end_to_end.moc"
