#include "../catalog/FakeRepositories.h"
#include "CatalogError.h"
#include "EventDetailViewModel.h"
#include "EventsViewModel.h"
#include "MusicLibrary.h"
#include "QmlHarness.h"
#include "TransportError.h"
#include "UrlOpener.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_EventsPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);

Event makeEvent(const QString &id, const QString &day, const QString &title = {})
{
    Event e;
    e.id = id;
    e.slug = id + "-slug";
    e.title = title.isEmpty() ? "Show " + id : title;
    e.eventDate = day;
    return e;
}

// Seven events around 2025-03-07.
QList<Event> sample()
{
    Event past = makeEvent("past", "2025-02-20", "Winter Jam");
    past.venue = "Camp Kigali";
    Event today = makeEvent("today", "2025-03-07T19:00:00", "Kigali Nights");
    today.ctaUrl = "https://tickets.example/k";
    Event soldOut = makeEvent("sold", "2025-03-09", "Gala");
    soldOut.ctaType = "sold_out";
    Event freeVenue = makeEvent("venue", "2025-03-12", "Listening");
    freeVenue.venue = "Freedom Hall";
    Event freeAddress = makeEvent("address", "2025-04-02", "Rooftop");
    freeAddress.address = "Free Street";
    Event shouting = makeEvent("caps", "2025-04-05", "Shouting");
    shouting.ctaType = "BUY_TICKET";
    Event free = makeEvent("free", "2025-05-01", "Free Concert");
    free.artists = {EventArtist{.id = "a1", .name = "Kaze Umuhire", .slug = "kaze"}};
    return {past, today, soldOut, freeVenue, freeAddress, shouting, free};
}

QStringList shownIds(const EventsViewModel &model)
{
    QStringList ids;
    for (const Event &e : model.cards().events())
        ids.append(e.id);
    return ids;
}

class CapturingOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

// The events page and the event page over their models: the filter and tabs, the load states in
// their order, the day that turns at UTC midnight, stamped page loads, outside links through the
// opener only, and the views themselves (no warning, keyboard, accessible names).
class EventViewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void filterAndTabs_data();
    void filterAndTabs();
    void resetGoesToAll();
    void listStatesInOrder();
    void tabsFollowTheUtcDay();
    void pageLoadsAreStamped();
    void aPageThatLeftWritesNothing();
    void failuresShowTheirText_data();
    void failuresShowTheirText();
    void outsideLinks_data();
    void outsideLinks();
    void eventsViewByKeyboard();
    void desktopOpenerRefusesAllButWebPages();
    void eventDetailViewStatesAndControls();

private:
    void loadAll(const QList<Event> &events);

    std::unique_ptr<WarningCollector> m_warnings;
    std::shared_ptr<FakeEventsRepository> m_events;
    std::unique_ptr<MusicLibrary> m_library;
    CapturingOpener m_opener;
    std::stop_source m_stop;
};

void EventViewsTest::init()
{
    m_warnings = std::make_unique<WarningCollector>();
    m_events = std::make_shared<FakeEventsRepository>();
    m_library = std::make_unique<MusicLibrary>(std::make_shared<FakeCatalogRepository>(), nullptr, nullptr, m_events,
                                               nullptr);
    m_opener.opened.clear();
    EventDetailViewModel::setDefaultUrlOpener(&m_opener);
    m_stop = std::stop_source();
}

void EventViewsTest::cleanup()
{
    m_stop.request_stop();
    EventDetailViewModel::setDefaultUrlOpener(nullptr);
    m_library.reset();
    QCOMPARE(m_warnings->take(), QStringList());
}

void EventViewsTest::loadAll(const QList<Event> &events)
{
    m_events->all.answer(events);
    QCoro::waitFor(m_library->loadAllEvents(true));
}

void EventViewsTest::filterAndTabs_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("upcoming keeps today") << "" << "Upcoming"
                                          << QStringList{"today", "sold", "venue", "address", "caps", "free"};
    QTest::newRow("past") << "" << "Past" << QStringList{"past"};
    QTest::newRow("free: title, venue, any call but a sale")
        << "" << "Free" << QStringList{"sold", "venue", "free"};
    QTest::newRow("all") << "" << "All" << QStringList{"past", "today", "sold", "venue", "address", "caps", "free"};
    QTest::newRow("a month") << "apr" << "All" << QStringList{"address", "caps"};
    QTest::newRow("a year, spaces around") << "  2025 " << "Past" << QStringList{"past"};
    QTest::newRow("a venue only") << "CAMP" << "All" << QStringList{"past"};
    QTest::newRow("an address only") << "free street" << "All" << QStringList{"address"};
    QTest::newRow("an artist") << "umuhire" << "All" << QStringList{"free"};
    QTest::newRow("spaces only filter nothing") << "   " << "Past" << QStringList{"past"};
    QTest::newRow("no match") << "zzz" << "All" << QStringList{};
    QTest::newRow("an unknown tab changes nothing") << "" << "upcoming"
                                                    << QStringList{"today", "sold", "venue", "address", "caps", "free"};
}

void EventViewsTest::filterAndTabs()
{
    QFETCH(QString, query);
    QFETCH(QString, tab);
    QFETCH(QStringList, ids);
    loadAll(sample());
    EventsViewModel model;
    model.setNow([] { return at("2025-03-07T23:59:00Z"); });
    model.setLocale(english);
    model.setLibrary(m_library.get());

    model.setQuery(query);
    model.setActiveTab(tab);

    QCOMPARE(shownIds(model), ids);
    QCOMPARE(model.eventCount(), ids.size());
}

void EventViewsTest::resetGoesToAll()
{
    loadAll(sample());
    EventsViewModel model;
    model.setNow([] { return at("2025-03-07T12:00:00Z"); });
    model.setLibrary(m_library.get());
    model.setQuery("zzz");
    QCOMPARE(model.eventCount(), 0);

    model.resetFilters();

    QCOMPARE(model.query(), QString());
    QCOMPARE(model.activeTab(), QStringLiteral("All"));
    QCOMPARE(model.eventCount(), 7);
}

void EventViewsTest::listStatesInOrder()
{
    EventsViewModel model;
    model.setLibrary(m_library.get());
    QCOMPARE(model.content(), EventsViewModel::Content::Loading);

    // Coming on screen loads once; the list arrives.
    m_events->all.hold();
    model.setIsOnScreen(true);
    QCOMPARE(m_events->all.calls(), 1);
    QCOMPARE(model.content(), EventsViewModel::Content::Loading);
    m_events->all.release(sample());
    QTRY_COMPARE(model.content(), EventsViewModel::Content::Loaded);

    // A forced load over a shown list keeps it; its failure replaces it with the error.
    m_events->all.hold();
    model.refresh();
    QCOMPARE(model.content(), EventsViewModel::Content::Loaded);
    m_events->all.releaseWithError(TransportError(TransportError::Kind::TimedOut));
    QTRY_COMPARE(model.content(), EventsViewModel::Content::Failed);
    QCOMPARE(model.errorMessage(), QStringLiteral("The request timed out. Try again."));

    // Coming back does not leave the failure; Try Again does.
    model.setIsOnScreen(false);
    model.setIsOnScreen(true);
    QCOMPARE(model.content(), EventsViewModel::Content::Failed);
    m_events->all.answer({});
    model.retry();
    QTRY_COMPARE(model.content(), EventsViewModel::Content::Loaded);
    QCOMPARE(model.eventCount(), 0);
}

void EventViewsTest::tabsFollowTheUtcDay()
{
    loadAll(sample());
    QDateTime now = at("2025-03-07T23:59:59Z");
    EventsViewModel model;
    model.setNow([&now] { return now; });
    model.setLibrary(m_library.get());
    QVERIFY(shownIds(model).contains("today"));

    // Past midnight UTC, whatever the local clock says.
    now = at("2025-03-08T00:00:01Z");
    QSignalSpy renewed(&model, &EventsViewModel::todayKeyChanged);
    model.renewToday();
    QCOMPARE(renewed.size(), 1);
    QCOMPARE(model.todayKey(), QStringLiteral("2025-03-08"));
    QVERIFY(!shownIds(model).contains("today"));
    model.setActiveTab("Past");
    QCOMPARE(shownIds(model), QStringList({"past", "today"}));
}

void EventViewsTest::pageLoadsAreStamped()
{
    EventDetailViewModel page;
    page.setLibrary(m_library.get());
    page.setSlug("today-slug");
    m_events->event.hold();
    page.setIsOnScreen(true);
    page.retry(); // a second load while the first runs
    QCOMPARE(m_events->event.waiting(), 2);

    // The older load's answer is dropped; only the newer one writes.
    m_events->event.release(makeEvent("older", "2025-03-07"));
    QCoreApplication::processEvents();
    QCOMPARE(page.content(), EventDetailViewModel::Content::Loading);
    QCOMPARE(page.title(), QString());
    m_events->event.release(makeEvent("newer", "2025-03-07"));
    QTRY_COMPARE(page.content(), EventDetailViewModel::Content::Loaded);
    QCOMPARE(page.title(), QStringLiteral("Show newer"));
}

void EventViewsTest::aPageThatLeftWritesNothing()
{
    auto page = std::make_unique<EventDetailViewModel>();
    page->setLibrary(m_library.get());
    page->setSlug("today-slug");
    m_events->event.hold();
    page->setIsOnScreen(true);
    QSignalSpy changes(page.get(), &EventDetailViewModel::stateChanged);
    page->setIsOnScreen(false);
    QCOMPARE(page->content(), EventDetailViewModel::Content::Loading);
    QCOMPARE(changes.size(), 0);

    // A retry started by the page stops with it.
    page->setIsOnScreen(true);
    page->retry();
    page.reset();
    m_events->event.release(makeEvent("late", "2025-03-07"));
    QCoreApplication::processEvents();
}

void EventViewsTest::failuresShowTheirText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("gone") << 0 << "This item is no longer available.";
    QTest::newRow("server") << 1 << "The catalog request failed (500).";
    // The page shows the error's own text, not the lists' wording.
    QTest::newRow("offline") << 2 << "The Internet connection appears to be offline.";
}

void EventViewsTest::failuresShowTheirText()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    if (kind == 0)
        m_events->event.fail(CatalogError::notFound());
    else if (kind == 1)
        m_events->event.fail(CatalogError::server(500));
    else
        m_events->event.fail(TransportError(TransportError::Kind::NotConnectedToInternet));
    EventDetailViewModel page;
    page.setLibrary(m_library.get());
    page.setSlug("x");
    page.setIsOnScreen(true);
    QTRY_COMPARE(page.content(), EventDetailViewModel::Content::Failed);
    QCOMPARE(page.errorMessage(), message);

    m_events->event.answer(makeEvent("x", "2025-03-07"));
    page.retry();
    QTRY_COMPARE(page.content(), EventDetailViewModel::Content::Loaded);
}

void EventViewsTest::outsideLinks_data()
{
    QTest::addColumn<QString>("ctaType");
    QTest::addColumn<std::optional<QString>>("ctaUrl");
    QTest::addColumn<std::optional<QString>>("mapUrl");
    QTest::addColumn<int>("control");
    QTest::addColumn<QList<QUrl>>("opened"); // by ticket, map, then share

    const QUrl share("https://tunora.app/events/a%2Fb%3Fc");
    using Text = std::optional<QString>;
    QTest::newRow("https ticket and map")
        << "buy_ticket" << Text("https://t.example/1") << Text("https://maps.example/?q=a") << 1
        << QList<QUrl>{QUrl("https://t.example/1"), QUrl("https://maps.example/?q=a"), share};
    QTest::newRow("JSON ticket") << "buy_ticket" << Text(R"({"url":"http://t.example/2"})") << Text() << 1
                                 << QList<QUrl>{QUrl("http://t.example/2"), share};
    QTest::newRow("javascript and a file map") << "buy_ticket" << Text("javascript:alert(1)")
                                               << Text("file:///etc/passwd") << 2 << QList<QUrl>{share};
    QTest::newRow("relative ticket") << "buy_ticket" << Text("tickets/42") << Text("maps/a") << 2
                                     << QList<QUrl>{share};
    QTest::newRow("sold out keeps its link closed") << "SOLD_OUT" << Text("https://t.example/3") << Text() << 0
                                                    << QList<QUrl>{share};
}

void EventViewsTest::outsideLinks()
{
    QFETCH(QString, ctaType);
    QFETCH(std::optional<QString>, ctaUrl);
    QFETCH(std::optional<QString>, mapUrl);
    QFETCH(int, control);
    QFETCH(QList<QUrl>, opened);
    Event shown = makeEvent("e", "2025-03-07");
    shown.slug = "a/b?c";
    shown.ctaType = ctaType;
    shown.ctaUrl = ctaUrl;
    shown.venueMapUrl = mapUrl;
    shown.artists = {EventArtist{.id = "g1", .name = "Guest", .externalUrl = "javascript:alert(1)", .isGuest = true},
                     EventArtist{.id = "g2", .name = "Guest 2", .externalUrl = "https://guest.example", .isGuest = true}};
    m_events->event.answer(shown);
    EventDetailViewModel page;
    page.setLibrary(m_library.get());
    page.setSlug("e");
    page.setIsOnScreen(true);
    QTRY_COMPARE(page.content(), EventDetailViewModel::Content::Loaded);

    QCOMPARE(int(page.ticketControl()), control);
    page.openTicket();
    page.openMap();
    page.share();
    QCOMPARE(m_opener.opened, opened);
    m_opener.opened.clear();
    page.openGuest(0);
    page.openGuest(1);
    page.openGuest(7);
    QCOMPARE(m_opener.opened, QList<QUrl>{QUrl("https://guest.example")});
}

void EventViewsTest::eventsViewByKeyboard()
{
    loadAll(sample());
    QmlHarness harness;
    QQmlComponent navigatorComponent(&harness.engine());
    navigatorComponent.setData("import QtQml\nQtObject {\n property var pushed: []\n"
                               " function push(value) { pushed = pushed.concat([value]) }\n}\n",
                               QUrl());
    std::unique_ptr<QObject> navigator(navigatorComponent.create());
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Events\nEventsView {}", QUrl());
    QQuickItem *page = harness.create(component,
                                      {{"library", QVariant::fromValue<QObject *>(m_library.get())},
                                       {"navigator", QVariant::fromValue(navigator.get())},
                                       {"isOnScreen", true}},
                                      {1000, 900});
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
    auto *model = page->property("model").value<EventsViewModel *>();
    QVERIFY(model);
    model->setActiveTab("All");

    // Tab walks search field, four tabs, then the list.
    QStringList reached;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(&harness.window(), Qt::Key_Tab);
        QQuickItem *focused = harness.window().activeFocusItem();
        QVERIFY(focused);
        reached.append(focused->objectName().isEmpty() ? focused->parentItem()->objectName() : focused->objectName());
    }
    QCOMPARE(reached, QStringList({"searchField", "tab:Upcoming", "tab:Past", "tab:Free", "tab:All", "eventList"}));

    // The first card's accessible name names the event and its day; Return opens it.
    QQuickItem *list = findItem(page, "eventList");
    QQuickItem *first = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
    QVERIFY(first);
    QVERIFY(first->property("accessibleName").toString().startsWith("Winter Jam, "));
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    const QVariantList pushed = navigator->property("pushed").toList();
    QCOMPARE(pushed.size(), 1);
    QCOMPARE(pushed.first().toMap().value("kind").toString(), QStringLiteral("event"));
    QCOMPARE(pushed.first().toMap().value("value").toString(), QStringLiteral("past-slug"));

    // Typing filters at once; nothing matches: the empty state offers the reset.
    model->setQuery("zzz");
    QVERIFY(findItem(page, "emptyState")->isVisible());
    QVERIFY(!list->isVisible());
}

void EventViewsTest::eventDetailViewStatesAndControls()
{
    Event shown = makeEvent("e", "2025-03-07");
    shown.ctaUrl = "https://t.example/1";
    shown.venueMapUrl = "https://maps.example/a";
    shown.eventTime = "  ";
    shown.artists = {EventArtist{.id = "a1", .name = "Kaze", .slug = "kaze"},
                     EventArtist{.id = "g1", .name = "Guest", .externalUrl = "tickets/1", .isGuest = true}};
    m_events->event.hold();
    QmlHarness harness;
    QQmlComponent navigatorComponent(&harness.engine());
    navigatorComponent.setData("import QtQml\nQtObject {\n property var pushed: []\n"
                               " function push(value) { pushed = pushed.concat([value]) }\n}\n",
                               QUrl());
    std::unique_ptr<QObject> navigator(navigatorComponent.create());
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Events\nEventDetailView {}", QUrl());
    QQuickItem *page = harness.create(component,
                                      {{"library", QVariant::fromValue<QObject *>(m_library.get())},
                                       {"navigator", QVariant::fromValue(navigator.get())},
                                       {"slug", "e-slug"},
                                       {"isOnScreen", true}},
                                      {900, 900});
    QVERIFY(page);
    QVERIFY(findItem(page, "loadingState")->isVisible());
    m_events->event.release(shown);
    QTRY_VERIFY(findItem(page, "eventScroll")->isVisible());

    // A blank time shows no Time tile.
    QVERIFY(findItem(page, "tile:Date"));
    QVERIFY(!findItem(page, "tile:Time"));
    QVERIFY(findItem(page, "buyTicketButton")->isVisible());
    QVERIFY(findItem(page, "openMapsButton")->isVisible());

    // Tab reaches maps, tickets, share and the chips; Space and Return act.
    QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
    QStringList reached;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&harness.window(), Qt::Key_Tab);
        reached.append(harness.window().activeFocusItem()->objectName());
    }
    QCOMPARE(reached, QStringList({"openMapsButton", "buyTicketButton", "shareButton", "artistChip:0"}));
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    QCOMPARE(navigator->property("pushed").toList().first().toMap().value("kind").toString(), QStringLiteral("artist"));
    QTest::keyClick(&harness.window(), Qt::Key_Backtab);
    QTest::keyClick(&harness.window(), Qt::Key_Space);
    QCOMPARE(m_opener.opened, QList<QUrl>{QUrl("https://tunora.app/events/e-slug")});
    // The guest without a web link is no control.
    QVERIFY(!findItem(page, "artistChip:1")->isEnabled());
}

void EventViewsTest::desktopOpenerRefusesAllButWebPages()
{
    // Refused before the desktop is asked, so nothing is launched here.
    DesktopUrlOpener desktop;
    for (const char *text : {"javascript:alert(1)", "file:///etc/passwd", "tunora://callback", "https:no-host", ""})
        QVERIFY2(!desktop.open(QUrl(QString::fromLatin1(text))), text);
}

QTEST_MAIN(EventViewsTest)
#include "tst_eventviews.moc"
