#include "../catalog/FakeRepositories.h"
#include "AccessibleTree.h"
#include "CatalogError.h"
#include "EventDetailViewModel.h"
#include "EventsViewModel.h"
#include "FocusEventLog.h"
#include "KeyboardWalk.h"
#include "MusicLibrary.h"
#include "TestPictures.h"
#include "QmlHarness.h"
#include "TransportError.h"
#include "CapturingUrlOpener.h"
#include "VisibleItems.h"
#include "TextsInPlace.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_EventsPlugin)

using namespace tunora;
using namespace tunora::test;

Q_DECLARE_METATYPE(tunora::Event)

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

// A navigator that keeps what a page pushes (`pushed`) and counts a section's "see all" (`seeAll`).
std::unique_ptr<QObject> recordingNavigator(QmlHarness &harness)
{
    QQmlComponent component(&harness.engine());
    component.setData("import QtQml\nQtObject {\n property var pushed: []\n property int seeAll: 0\n"
                      " function push(value) { pushed = pushed.concat([value]) }\n}\n",
                      QUrl());
    return std::unique_ptr<QObject>(component.create());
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


// The colour a badge's words or symbols stand out in: its brightest pixel.
QColor brightestIn(const QImage &picture, QQuickItem *item)
{
    const QRect area = item->mapRectToScene(item->boundingRect()).toAlignedRect() & picture.rect();
    QColor brightest(Qt::black);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (sumOf(c) > sumOf(brightest))
                brightest = c;
        }
    }
    return brightest;
}

// The colour a capsule's words stand out in on a light fill: the darkest pixel well inside it.
QColor darkestIn(const QImage &picture, QQuickItem *item)
{
    const qreal h = item->height();
    const QRect area = item->mapRectToScene(item->boundingRect().adjusted(h / 2, h / 4, -h / 2, -h / 4)).toAlignedRect();
    QColor darkest(Qt::white);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (sumOf(picture.pixelColor(x, y)) < sumOf(darkest))
                darkest = picture.pixelColor(x, y);
        }
    }
    return darkest;
}

// The colour families the event surfaces draw in, told apart as a user would.
QString familyOf(QColor c)
{
    if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
        return QStringLiteral("white");
    if (c.green() > c.red() + 20 && c.green() > c.blue() + 10)
        return QStringLiteral("green");
    if (c.red() > 200 && c.green() > 130 && c.green() < 200 && c.blue() > 95 && c.blue() < 170)
        return QStringLiteral("accent");
    if (c.blue() > c.red() + 10 && sumOf(c) < 150)
        return QStringLiteral("navy");
    return c.name();
}

bool showsAccent(const QImage &picture, QQuickItem *item)
{
    const QRect area = item->mapRectToScene(item->boundingRect()).toAlignedRect() & picture.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (familyOf(picture.pixelColor(x, y)) == u"accent")
                return true;
        }
    }
    return false;
}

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
    void rowsFollowEventIds_data();
    void rowsFollowEventIds();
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
    void eventCardShows_data();
    void eventCardShows();
    void eventsSectionControls();
    void listCardLooks_data();
    void listCardLooks();
    void eventPageShows_data();
    void eventPageShows();
    void eventPageLayout();
    void eventsPageLooks();
    void anotherTabStartsAtItsFirstCard();
    void theListNamesTheRowTheFocusLandsOn_data();
    void theListNamesTheRowTheFocusLandsOn();
    void aTooltipForTheKeyboardWaitsAsForThePointer();
    void longTextsStayInTheirPlaces();
    void tabsSayWhichIsActive_data();
    void tabsSayWhichIsActive();
    void everyStopTellsTheBoxItDraws_data();
    void everyStopTellsTheBoxItDraws();
    void theEventPageTellsTheBoxesItDraws();

private:
    void loadAll(const QList<Event> &events);
    QQuickItem *showPage(QmlHarness &harness, const QByteArray &view, QVariantMap properties, QSize size);

    std::unique_ptr<WarningCollector> m_warnings;
    std::shared_ptr<FakeEventsRepository> m_events;
    std::unique_ptr<MusicLibrary> m_library;
    CapturingUrlOpener m_opener;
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

// `view`, a view of the events module, on screen over the test's store.
QQuickItem *EventViewsTest::showPage(QmlHarness &harness, const QByteArray &view, QVariantMap properties, QSize size)
{
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Events\n" + view, QUrl());
    properties.insert("library", QVariant::fromValue<QObject *>(m_library.get()));
    properties.insert("isOnScreen", true);
    return harness.create(component, properties, size);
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

void EventViewsTest::rowsFollowEventIds_data()
{
    // Ids before and after; "x*" is event x with a new title. Counted: the rows removed and
    // inserted, and whether the list was shown afresh.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<bool>("reset");

    QTest::newRow("narrowing keeps the rest") << QStringList{"a", "b", "c", "d", "e"} << QStringList{"b", "d"} << 3 << 0
                                              << false;
    QTest::newRow("widening again") << QStringList{"b", "d"} << QStringList{"a", "b", "c", "d", "e"} << 0 << 3 << false;
    QTest::newRow("to nothing and back") << QStringList{"a", "b"} << QStringList{} << 2 << 0 << false;
    QTest::newRow("from nothing") << QStringList{} << QStringList{"a", "b"} << 0 << 2 << false;
    QTest::newRow("one out, another in") << QStringList{"a", "b", "c"} << QStringList{"a", "x", "c"} << 1 << 1 << false;
    QTest::newRow("a new order moves rows") << QStringList{"a", "b", "c", "d"} << QStringList{"d", "b", "a", "c"} << 0
                                            << 0 << false;
    QTest::newRow("moves, comings and goings") << QStringList{"a", "b", "c", "d", "e"}
                                               << QStringList{"e", "y", "c", "a", "z"} << 2 << 2 << false;
    QTest::newRow("a row that stays changes in place") << QStringList{"a", "b", "c"} << QStringList{"a", "b*", "c"}
                                                       << 0 << 0 << false;
    QTest::newRow("a repeated id is shown afresh") << QStringList{"a", "b"} << QStringList{"a", "b", "a"} << 0 << 0
                                                   << true;
    QTest::newRow("and leaves it the same way") << QStringList{"a", "a"} << QStringList{"a", "c"} << 0 << 0 << true;
}

void EventViewsTest::rowsFollowEventIds()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, removed);
    QFETCH(int, inserted);
    QFETCH(bool, reset);
    // "b*" is the event "b" under a new title.
    const auto eventsOf = [](const QStringList &entries) {
        QList<Event> events;
        for (const QString &entry : entries) {
            const bool renamed = entry.endsWith(u'*');
            const QString id = renamed ? entry.chopped(1) : entry;
            events.append(makeEvent(id, "2025-03-07", renamed ? "Renamed " + id : QString()));
        }
        return events;
    };
    EventCardListModel rows;
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    rows.setEvents(eventsOf(before), "2025-03-01", english);

    // What a view holds, kept only by the model's signals.
    const auto titleAt = [&rows](int row) {
        return rows.data(rows.index(row), EventCardListModel::TitleRole).toString();
    };
    QStringList viewed;
    for (int row = 0; row < rows.rowCount(); ++row)
        viewed.append(titleAt(row));
    int removedRows = 0;
    int insertedRows = 0;
    int resets = 0;
    connect(&rows, &QAbstractItemModel::modelReset, this, [&] {
        ++resets;
        viewed.clear();
        for (int row = 0; row < rows.rowCount(); ++row)
            viewed.append(titleAt(row));
    });
    connect(&rows, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex &, int first, int last) {
        removedRows += last - first + 1;
        viewed.remove(first, last - first + 1);
    });
    connect(&rows, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
        insertedRows += last - first + 1;
        for (int row = first; row <= last; ++row)
            viewed.insert(row, titleAt(row));
    });
    connect(&rows, &QAbstractItemModel::rowsMoved, this,
            [&](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                QCOMPARE(first, last);
                viewed.move(first, destination > first ? destination - 1 : destination);
            });
    connect(&rows, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row)
            viewed[row] = titleAt(row);
    });

    const QList<Event> wanted = eventsOf(after);
    rows.setEvents(wanted, "2025-03-01", english);

    QVERIFY(rows.events() == wanted);
    QStringList titles;
    for (const Event &event : wanted)
        titles.append(event.title);
    QCOMPARE(viewed, titles);
    QCOMPARE(resets, reset ? 1 : 0);
    if (!reset) {
        QCOMPARE(removedRows, removed);
        QCOMPARE(insertedRows, inserted);
    }

    // A new day tells every row, and changes none.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy structure(&rows, &QAbstractItemModel::rowsAboutToBeRemoved);
    rows.setEvents(wanted, "2025-03-08", english);
    const bool repeats = QSet<QString>(after.begin(), after.end()).size() != after.size();
    QCOMPARE(changed.size(), repeats ? 0 : int(wanted.size()));
    QCOMPARE(structure.size(), 0);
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

    // A retry takes the place of the page's load, and stops with the page: its request ends
    // unanswered.
    page->setIsOnScreen(true);
    page->retry();
    QTRY_COMPARE(m_events->event.unanswered(), 1);
    page.reset();
    QTRY_COMPARE(m_events->event.waiting(), 0);
    QCOMPARE(m_events->event.calls(), 3);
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
    const std::unique_ptr<QObject> navigator = recordingNavigator(harness);
    QQuickItem *page =
        showPage(harness, "EventsView {}", {{"navigator", QVariant::fromValue(navigator.get())}}, {1000, 900});
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
    auto *model = page->property("model").value<EventsViewModel *>();
    QVERIFY(model);
    model->setActiveTab("All");

    // Tab as a user presses it: the search field, the four tabs, then the list as one stop, each
    // in view and named.
    QCOMPARE(walkWithTab(harness.window(), page),
             QStringList({"Search events", "Upcoming", "Past", "Free", "All", "Events"}));
    QVERIFY(!QTest::currentTestFailed());
    QQuickItem *listStop = findItem(page, "eventList");
    while (harness.window().activeFocusItem() != listStop)
        QTest::keyClick(&harness.window(), Qt::Key_Tab);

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

    // Typing filters at once; nothing matches: the empty state offers the reset, which Tab reaches.
    QQuickItem *search = findItem(page, "searchField");
    search->forceActiveFocus(Qt::MouseFocusReason);
    for (const char letter : {'z', 'z', 'z'})
        QTest::keyClick(&harness.window(), letter);
    QCOMPARE(model->query(), QStringLiteral("zzz"));
    QVERIFY(findItem(page, "emptyState")->isVisible());
    // The list hears of its emptied model when it next lays itself out.
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(walkWithTab(harness.window(), page),
             QStringList({"Upcoming", "Past", "Free", "All", "Reset filters", "Search events"}));
    QVERIFY(!QTest::currentTestFailed());
    QQuickItem *reset = findItem(page, "resetFiltersButton");
    while (harness.window().activeFocusItem() != reset)
        QTest::keyClick(&harness.window(), Qt::Key_Tab);
    QTest::keyClick(&harness.window(), Qt::Key_Space);
    QCOMPARE(model->query(), QString());
    QCOMPARE(model->eventCount(), 7);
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
    const std::unique_ptr<QObject> navigator = recordingNavigator(harness);
    QQuickItem *page = showPage(harness, "EventDetailView {}",
                                {{"navigator", QVariant::fromValue(navigator.get())}, {"slug", "e-slug"}}, {900, 900});
    QVERIFY(page);
    QVERIFY(findItem(page, "loadingState")->isVisible());
    m_events->event.release(shown);
    QTRY_VERIFY(findItem(page, "eventScroll")->isVisible());

    // A blank time shows no Time tile.
    QVERIFY(findItem(page, "tile:Date"));
    QVERIFY(!findItem(page, "tile:Time"));
    QVERIFY(findItem(page, "buyTicketButton")->isVisible());
    QVERIFY(findItem(page, "openMapsButton")->isVisible());

    // Tab reaches maps, tickets, share and the chips, each in view and named; Space and Return act.
    QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
    QCOMPARE(walkWithTab(harness.window(), page),
             QStringList({"Open Maps", "Buy Ticket", "Open the event's public page", "Kaze"}));
    QVERIFY(!QTest::currentTestFailed());
    while (harness.window().activeFocusItem() != findItem(page, "artistChip:0"))
        QTest::keyClick(&harness.window(), Qt::Key_Tab);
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

namespace {

// An EventsSection over `rows`, with a capturing navigator; "seeAll" counts calls of the action.
struct SectionFixture {
    QmlHarness harness;
    std::unique_ptr<QObject> navigator;
    QQuickItem *section = nullptr;

    SectionFixture(EventCardListModel &rows, bool withAction)
    {
        navigator = recordingNavigator(harness);
        // A page that places the section, with the page's focus follower.
        QQmlComponent component(&harness.engine());
        component.setData(QByteArray("import QtQuick\nimport Tunora.Shell\nimport Tunora.Events\n"
                                     "Item {\n id: page\n property QtObject rows\n property QtObject nav\n"
                                     " FocusFollower { scope: page }\n"
                                     " EventsSection {\n  width: page.width\n  events: page.rows\n"
                                     "  navigator: page.nav\n")
                              + (withAction ? "  seeAllAction: function() { page.nav.seeAll += 1 }\n" : "")
                              + " }\n}\n",
                          QUrl());
        QQuickItem *page = harness.create(component,
                                          {{"rows", QVariant::fromValue<QObject *>(&rows)},
                                           {"nav", QVariant::fromValue(navigator.get())}},
                                          {800, 400});
        section = page ? findItem(page, "eventsSection") : nullptr;
    }
    QVariantList pushed() const { return navigator->property("pushed").toList(); }
};

bool shows(QQuickItem *root, const char *name)
{
    QQuickItem *item = findItem(root, QString::fromLatin1(name));
    return item && item->isVisible();
}

} // namespace

void EventViewsTest::eventCardShows_data()
{
    // The event on 2025-03-07 (today unless said), and what its card shows: the badges, the time
    // part, the place row and the number of chips.
    QTest::addColumn<Event>("event");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QStringList>("badges");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("place");
    QTest::addColumn<int>("chips");

    Event base = makeEvent("e", "2025-03-07", "A title far too long to fit on one line of a card three hundred wide");
    Event soldOut = base;
    soldOut.ctaType = "SoLd_OuT";
    soldOut.ctaUrl = "https://t.example/1";
    QTest::newRow("sold out in any case, link or not, happening") << soldOut << "2025-03-07"
                                                                 << QStringList{"happeningBadge", "soldOutBadge"}
                                                                 << "" << false << 0;
    QTest::newRow("no link, another day") << base << "2025-03-01" << QStringList{"detailsBadge"} << "" << false << 0;
    QTest::newRow("no link, on its day") << base << "2025-03-07" << QStringList{"happeningBadge"} << "" << false << 0;
    Event ticket = base;
    ticket.ctaUrl = R"({"url": "https://t.example/2"})";
    ticket.startTime = " 7 PM ";
    ticket.endTime = "11 PM";
    ticket.venue = " BK Arena ";
    QTest::newRow("ticket on its day, with time and place")
        << ticket << "2025-03-07" << QStringList{"happeningBadge", "buyTicketBadge"} << "\u00B7 7 PM \u2013 11 PM"
        << true << 0;
    Event blank = base;
    blank.ctaUrl = "   ";
    blank.eventTime = " ";
    blank.venue = " ";
    blank.address = "";
    QTest::newRow("blank link, time and place") << blank << "2025-03-01" << QStringList{"detailsBadge"} << "" << false
                                                << 0;
    Event noUrl = base;
    noUrl.ctaUrl = R"({"href": "https://t.example"})";
    QTest::newRow("JSON without url") << noUrl << "2025-03-01" << QStringList{"detailsBadge"} << "" << false << 0;
    Event crowd = base;
    for (int i = 0; i < 5; ++i)
        crowd.artists.append(EventArtist{.id = QString::number(i), .name = "Artist " + QString::number(i),
                                         .isGuest = i == 1});
    // Refused on this machine: no name to look up, no picture to wait for.
    crowd.artists[0].avatarUrl = QUrl("https://127.0.0.1:1/a.png");
    QTest::newRow("five artists give three chips") << crowd << "2025-03-01" << QStringList{"detailsBadge"} << ""
                                                   << false << 3;
}

void EventViewsTest::eventCardShows()
{
    QFETCH(Event, event);
    QFETCH(QString, today);
    QFETCH(QStringList, badges);
    QFETCH(QString, time);
    QFETCH(bool, place);
    QFETCH(int, chips);
    EventCardListModel rows;
    rows.setEvents({event}, today, english);
    SectionFixture fixture(rows, false);
    QVERIFY(fixture.section);
    QQuickItem *card = findItem(fixture.section, "eventCard");
    QTRY_VERIFY(card);

    QStringList shown;
    for (const char *badge : {"happeningBadge", "soldOutBadge", "buyTicketBadge", "detailsBadge"}) {
        if (shows(card, badge))
            shown.append(QString::fromLatin1(badge));
    }
    QCOMPARE(shown, badges);
    QCOMPARE(shows(card, "timeText") ? findItem(card, "timeText")->property("text").toString() : QString(), time);
    QCOMPARE(shows(card, "placeRow"), place);
    QCOMPARE(shows(card, "artistChips"), chips > 0);
    QCOMPARE(int(findAll(card, "artistChip").size()), chips);
    // One line, cut short.
    QQuickItem *title = findItem(card, "titleText");
    QCOMPARE(title->property("lineCount").toInt(), 1);
    QVERIFY(title->property("truncated").toBool());
}

void EventViewsTest::eventsSectionControls()
{
    // Nothing to show: the header and its control, the empty card, no row.
    EventCardListModel rows;
    {
        SectionFixture empty(rows, false);
        QVERIFY(empty.section);
        QVERIFY(shows(empty.section, "seeAllButton"));
        QVERIFY(shows(empty.section, "emptyState"));
        QVERIFY(!shows(empty.section, "cardRow"));
        // Without an action, "See all" opens the events page.
        QMetaObject::invokeMethod(findItem(empty.section, "seeAllButton"), "clicked");
        QCOMPARE(empty.pushed().size(), 1);
        QCOMPARE(empty.pushed().first().toMap().value("kind").toString(), QStringLiteral("events"));
    }

    Event today = makeEvent("today", "2025-03-07", "Kigali Nights");
    rows.setEvents({today, makeEvent("next", "2025-03-09", "Gala"), makeEvent("later", "2025-04-01", "Rooftop")},
                   "2025-03-07", english);
    SectionFixture fixture(rows, true);
    QVERIFY(fixture.section);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.harness.window()));
    QVERIFY(!shows(fixture.section, "emptyState"));
    QQuickItem *first = findItem(fixture.section, "eventEntry:today");
    QVERIFY(first);
    QCOMPARE(QSizeF(first->width(), first->height()), QSizeF(300, 255));
    QCOMPARE(first->mapToItem(fixture.section, QPointF(0, 0)).x(), 18.0);

    // Tab reaches "See all" and every card, each named by its title and day, in view.
    fixture.section->forceActiveFocus();
    const QStringList reached = walkWithTab(fixture.harness.window(), fixture.section);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(reached, QStringList({"See all", "Kigali Nights, Mar 7, 2025", "Gala, Mar 9, 2025",
                                   "Rooftop, Apr 1, 2025"}));

    // With an action, "See all" runs it and pushes nothing; Return and Space on a card open it.
    QMetaObject::invokeMethod(findItem(fixture.section, "seeAllButton"), "clicked");
    QCOMPARE(fixture.navigator->property("seeAll").toInt(), 1);
    QVERIFY(fixture.pushed().isEmpty());
    QQuickItem *last = findItem(fixture.section, "eventEntry:later");
    last->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&fixture.harness.window(), Qt::Key_Return);
    QTest::keyClick(&fixture.harness.window(), Qt::Key_Space);
    QCOMPARE(fixture.pushed().size(), 2);
    QCOMPARE(fixture.pushed().at(0).toMap(), (QVariantMap{{"kind", "event"}, {"value", "later-slug"}}));
}

void EventViewsTest::listCardLooks_data()
{
    // An event on 2025-03-07 seen on `today`, and its card's badges with the colour family of
    // each badge's words, and whether a place line shows.
    QTest::addColumn<Event>("event");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QStringList>("badges"); // "<badge>=<family>"
    QTest::addColumn<bool>("place");

    const Event base = makeEvent("e", "2025-03-07", "Kigali Nights");
    Event link = base;
    link.ctaUrl = "https://t.example/1";
    link.venue = "BK Arena";
    QTest::newRow("on, with a link") << link << "2025-03-07"
                                     << QStringList{"Happening=white", "Buy ticket=accent"} << true;
    QTest::newRow("on, no link") << base << "2025-03-07" << QStringList{"Happening=white"} << false;
    QTest::newRow("not on, no link") << base << "2025-03-01" << QStringList{"Details=accent"} << false;
    QTest::newRow("not on, with a link") << link << "2025-03-01" << QStringList{"Buy ticket=accent"} << true;
    Event soldOut = link;
    soldOut.ctaType = "Sold_Out";
    QTest::newRow("sold out over a link, on") << soldOut << "2025-03-07"
                                              << QStringList{"Happening=white", "Sold out=green"} << true;
    QTest::newRow("sold out, not on") << soldOut << "2025-03-01" << QStringList{"Sold out=green"} << true;
    Event emptyJson = base;
    emptyJson.ctaUrl = R"({"url": ""})";
    QTest::newRow("a JSON link with an empty url") << emptyJson << "2025-03-01" << QStringList{"Details=accent"} << false;
}

// The events page's card as a user sees it: the badges in their colours, the texts, the dark
// gradient where the event has no picture, and the card's shadow on the page.
void EventViewsTest::listCardLooks()
{
    QFETCH(Event, event);
    QFETCH(QString, today);
    QFETCH(QStringList, badges);
    QFETCH(bool, place);
    EventCardListModel rows;
    rows.setEvents({event}, today, english);
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Shell\nimport Tunora.Events\n"
                      "Rectangle {\n color: AppPalette.background\n property QtObject rows\n"
                      " ListView {\n  anchors.fill: parent\n  anchors.margins: 20\n  model: parent.rows\n"
                      "  delegate: EventGridCard { width: 560; height: 240 }\n }\n}\n",
                      QUrl());
    QQuickItem *page = harness.create(component, {{"rows", QVariant::fromValue<QObject *>(&rows)}}, {600, 300});
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
    QQuickItem *card = nullptr;
    QTRY_VERIFY((card = findItem(page, "eventGridCard")));
    const QImage picture = harness.window().grabWindow();

    QStringList shown;
    for (const char *name : {"Happening", "Sold out", "Buy ticket", "Details"}) {
        QQuickItem *badge = findItem(card, QStringLiteral("badge:") + QLatin1String(name));
        if (!badge || !badge->isVisible())
            continue;
        // Its words last, after any symbol.
        QCOMPARE(shownTexts(badge).last(), QString::fromLatin1(name));
        // The words' colour, and the fill's: green behind "Happening" and "Sold out", the page's
        // dark behind the others.
        shown.append(QStringLiteral("%1=%2").arg(QLatin1String(name), familyOf(brightestIn(picture, badge))));
        const QColor fill = pixelOf(picture, badge, {badge->height() / 2, 3});
        const bool green = qstrcmp(name, "Happening") == 0 || qstrcmp(name, "Sold out") == 0;
        QVERIFY2(green ? familyOf(fill) == u"green" : fill.green() < fill.red() + 15 && sumOf(fill) < 120,
                 qPrintable(QLatin1String(name) + u' ' + fill.name()));
    }
    QCOMPARE(shown, badges);

    const QStringList texts = shownTexts(findItem(card, "textBlock"));
    QCOMPARE(texts.mid(0, 2), (QStringList{"Mar 7, 2025", "Kigali Nights"}));
    QCOMPARE(texts.contains("BK Arena"), place);
    QCOMPARE(texts.size(), place ? 3 : 2);

    // Without a picture: the blue-grey gradient, lightest at the leading top and darkening
    // towards the trailing side and the foot under the scrim.
    const QColor leading = pixelOf(picture, card, {20, 60});
    QVERIFY2(leading.blue() > leading.red() + 4 && leading.red() >= 24 && leading.red() <= 40, qPrintable(leading.name()));
    const QColor trailing = pixelOf(picture, card, {card->width() - 20, 60});
    QVERIFY2(sumOf(trailing) <= sumOf(leading) - 15, qPrintable(trailing.name() + u' ' + leading.name()));
    const QColor foot = pixelOf(picture, card, {20, card->height() - 4});
    QVERIFY2(sumOf(foot) <= sumOf(leading) - 15 && qAbs(foot.red() - 20) <= 3 && qAbs(foot.blue() - 24) <= 4,
             qPrintable(foot.name() + u' ' + leading.name()));
    // Under the card, the page darkened by its shadow.
    const QColor below = pixelOf(picture, card, {card->width() / 2, card->height() + 4});
    const QColor page_ = pixelOf(picture, page, {2, 2});
    QVERIFY2(sumOf(below) < sumOf(page_) - 2, qPrintable(below.name() + u' ' + page_.name()));
}

void EventViewsTest::eventPageShows_data()
{
    // An event, and the texts its page shows and does not show.
    QTest::addColumn<Event>("event");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");

    Event soldOut = makeEvent("e", "2025-03-07", "Gala");
    soldOut.ctaType = "SOLD_OUT";
    soldOut.ctaUrl = "https://t.example/1";
    soldOut.address = "KG 7 Ave";
    QTest::newRow("sold out, no venue, an address")
        << soldOut << QStringList{"Sold out", "Sold Out", "Kigali, Rwanda", "KG 7 Ave", "Venue & Location"}
        << QStringList{"Tickets Available", "Buy Ticket", "Details", "Performing Artists"};
    Event tickets = makeEvent("e", "2025-03-07", "Gala");
    tickets.ctaUrl = R"({"url": "https://t.example/2"})";
    tickets.venue = "";
    tickets.address = "";
    QTest::newRow("tickets, an empty venue, an empty address")
        << tickets << QStringList{"Tickets Available", "Buy Ticket"}
        << QStringList{"Kigali, Rwanda", "Sold out", "Sold Out", "Details", "Performing Artists"};
    Event details = makeEvent("e", "2025-03-07", "Gala");
    details.ctaType = "sold out";
    details.venue = "Camp Kigali";
    details.artists = {EventArtist{.id = "a1", .name = "Kaze", .slug = "kaze"}};
    QTest::newRow("details, a venue, an artist")
        << details << QStringList{"Tickets Available", "Details", "Camp Kigali", "Performing Artists", "Kaze"}
        << QStringList{"Kigali, Rwanda", "Sold out", "Sold Out", "Buy Ticket"};
}

// The event page's texts as its reader meets them, and the status badge's green.
void EventViewsTest::eventPageShows()
{
    QFETCH(Event, event);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    m_events->event.answer(event);
    QmlHarness harness;
    QQuickItem *page = showPage(harness, "EventDetailView { navigator: null }", {{"slug", "e"}}, {900, 1100});
    QVERIFY(page);
    QTRY_VERIFY(findItem(page, "eventScroll")->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
    const QStringList texts = shownTexts(page);
    for (const QString &text : shown)
        QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not in ") + texts.join(u'|')));
    for (const QString &text : notShown)
        QVERIFY2(!texts.contains(text), qPrintable(text + QStringLiteral(" in ") + texts.join(u'|')));
    QCOMPARE(findItem(page, "performingArtists")->isVisible(), !event.artists.isEmpty());
    QQuickItem *badge = findItem(page, "statusBadge");
    const QImage picture = harness.window().grabWindow();
    QCOMPARE(familyOf(brightestIn(picture, badge)), QStringLiteral("green"));
    QCOMPARE(familyOf(pixelOf(picture, badge, {badge->height() / 2, 3})), QStringLiteral("green"));
}

// The event page's placeholder, a long time in its tile, the artist chips in one sideways row.
void EventViewsTest::eventPageLayout()
{
    Event event = makeEvent("e", "2025-03-07", "A title long enough to wrap onto a second line of the hero, and more");
    event.venue = "The great hall of the national conference centre, on the hill above the city's old market";
    event.address = "KG 2 Roundabout, Kimihurura, Gasabo District, Kigali, Rwanda, East Africa";
    event.eventTime = "Doors at seven in the evening, the first act at eight, the headliner at ten, a late set for those who stay past the last bus, closing at two";
    for (int i = 0; i < 9; ++i)
        event.artists.append(EventArtist{.id = QString::number(i), .name = "Artist number " + QString::number(i),
                                         .slug = "a" + QString::number(i)});
    m_events->event.hold();
    QmlHarness harness;
    QQuickItem *page = showPage(harness, "EventDetailView { navigator: null }", {{"slug", "e"}}, {700, 1200});
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));

    // Loading: a spinner in the accent colour, and no words.
    QQuickItem *placeholder = findItem(page, "loadingState");
    QVERIFY(placeholder->isVisible());
    QCOMPARE(shownTexts(placeholder), QStringList());
    QTRY_VERIFY(showsAccent(harness.window().grabWindow(), placeholder));

    m_events->event.release(event);
    QTRY_VERIFY(findItem(page, "eventScroll")->isVisible());
    QQuickItem *tile = findItem(page, "tile:Time");
    QVERIFY(tile);
    QQuickItem *value = findItem(tile, "tileValue");
    const QRectF inTile = value->mapRectToItem(tile, value->boundingRect());
    QVERIFY2(inTile.right() <= tile->width() - 12 && inTile.bottom() <= tile->height(),
             qPrintable(QStringLiteral("%1 %2 in %3x%4").arg(inTile.right()).arg(inTile.bottom())
                            .arg(tile->width()).arg(tile->height())));
    QCOMPARE(value->property("lineCount").toInt(), 2);
    QVERIFY(value->property("truncated").toBool());
    QVERIFY(tile->mapRectToScene(tile->boundingRect()).right() <= page->width());
    // In the hero too the time and the place end inside the page, 18 from its edge.
    for (const char *line : {"scheduleTime", "heroPlace"}) {
        QQuickItem *text = findItem(page, QString::fromLatin1(line));
        QTRY_VERIFY2(text->mapRectToScene(text->boundingRect()).right() <= page->width() - 18 + 0.5, line);
        QVERIFY2(text->property("truncated").toBool(), line);
    }

    // Nine chips stand on one line, the row scrolling sideways past the page's width.
    const QList<QQuickItem *> chips = [&] {
        QList<QQuickItem *> found;
        for (int i = 0; i < 9; ++i)
            found.append(findItem(page, QStringLiteral("artistChip:%1").arg(i)));
        return found;
    }();
    QQuickItem *row = findItem(page, "artistChips");
    QTRY_VERIFY2(row->property("contentWidth").toReal() > row->width(),
                 qPrintable(QStringLiteral("%1 in %2").arg(row->property("contentWidth").toReal()).arg(row->width())));
    for (qsizetype i = 1; i < chips.size(); ++i) {
        const QPointF before = chips[i - 1]->mapToItem(row, QPointF(0, 0));
        const QPointF at = chips[i]->mapToItem(row, QPointF(0, 0));
        QCOMPARE(at.y(), before.y());
        QVERIFY(at.x() >= before.x() + chips[i - 1]->width());
    }
    // Tab to the last chip scrolls the row to show it.
    chips.last()->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(chips.last()->mapToItem(row, QPointF(chips.last()->width(), 0)).x() <= row->width() + 0.5);

    // The title keeps to two lines and casts its soft shadow: black at 40 %, radius 4, 2 down.
    QQuickItem *title = findItem(page, "eventTitle");
    QVERIFY(title->property("lineCount").toInt() <= 2);
    QQuickItem *shadow = findItem(title, "textShadow");
    QVERIFY(shadow && shadow->isVisible());
    QCOMPARE(shadow->property("color").value<QColor>(), QColor::fromRgbF(0, 0, 0, 0.4));
    QCOMPARE(shadow->property("radius").toReal(), 4.0);
    QCOMPARE(shadow->property("offsetY").toReal(), 2.0);
    QCOMPARE(title->property("style").toInt(), int(0)); // no one-point copy over it
}

// The events page: its placeholder, tabs, empty state and the room left under the last card.
void EventViewsTest::eventsPageLooks()
{
    m_events->all.hold();
    QmlHarness harness;
    QQuickItem *page = showPage(harness, "EventsView { navigator: null }", {}, {900, 800});
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
    QVERIFY(!shownTexts(page).contains("LIVE"));
    QQuickItem *placeholder = findItem(page, "loadingState");
    QTRY_VERIFY(placeholder->isVisible());
    QCOMPARE(shownTexts(placeholder), QStringList());
    QTRY_VERIFY(showsAccent(harness.window().grabWindow(), placeholder));

    QList<Event> many;
    for (int i = 0; i < 6; ++i)
        many.append(makeEvent(QString::number(i), QStringLiteral("2025-02-0%1").arg(i + 1)));
    m_events->all.release(many);
    auto *model = page->property("model").value<EventsViewModel *>();
    QTRY_COMPARE(model->content(), EventsViewModel::Content::Loaded);
    model->setActiveTab("All");
    QTRY_VERIFY(findItem(page, "eventList")->isVisible());
    QVERIFY(!shownTexts(page).contains("LIVE"));

    // The active tab's words in dark navy on the accent, the others grey on the card colour.
    QImage picture = harness.window().grabWindow();
    QQuickItem *active = findItem(page, "tab:All");
    QQuickItem *inactive = findItem(page, "tab:Past");
    QCOMPARE(familyOf(pixelOf(picture, active, {active->width() / 2, 3})), QStringLiteral("accent"));
    QCOMPARE(familyOf(darkestIn(picture, active)), QStringLiteral("navy"));
    QCOMPARE(pixelOf(picture, inactive, {inactive->width() / 2, 3}), QColor(35, 34, 43));

    // The last card, scrolled to, stands clear of the list's foot by the page's bottom inset.
    QQuickItem *list = findItem(page, "eventList");
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QQuickItem *last = nullptr;
    QTRY_VERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, last), Q_ARG(int, 5)) && last);
    list->setProperty("contentY", list->property("contentHeight").toReal() + list->property("bottomMargin").toReal()
                                      - list->height() + list->property("originY").toReal());
    QTRY_COMPARE(qRound(last->mapToItem(list, QPointF(0, last->height())).y()), qRound(list->height() - 136));

    // Nothing matches: the empty state's calendar on its card-coloured tile.
    model->setQuery("no such event");
    QQuickItem *empty = findItem(page, "emptyState");
    QTRY_VERIFY(empty->isVisible());
    QVERIFY(shownTexts(empty).contains("No events match your criteria"));
    picture = harness.window().grabWindow();
    QQuickItem *icon = findItem(empty, "emptyIcon");
    QVERIFY(icon);
    QCOMPARE(QSizeF(icon->width(), icon->height()), QSizeF(56, 56));
    QCOMPARE(pixelOf(picture, icon, {8, 28}), QColor(35, 34, 43));
    QVERIFY(showsAccent(picture, icon));
    QQuickItem *reset = findItem(empty, "resetFiltersButton");
    QCOMPARE(familyOf(darkestIn(picture, reset)), QStringLiteral("navy"));
}

// Upcoming, Past and All each start at their first card, whatever the list before them showed,
// and the keyboard starts there too.
void EventViewsTest::anotherTabStartsAtItsFirstCard()
{
    QList<Event> events;
    for (int i = 0; i < 8; ++i)
        events.append(makeEvent("old" + QString::number(i), QStringLiteral("2001-01-0%1").arg(i + 1)));
    for (int i = 0; i < 8; ++i)
        events.append(makeEvent("new" + QString::number(i), QStringLiteral("2990-01-0%1").arg(i + 1)));
    loadAll(events);
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Events\nEventsView { navigator: null }", QUrl());
    QQuickItem *page = harness.create(component,
                                      {{"library", QVariant::fromValue<QObject *>(m_library.get())},
                                       {"isOnScreen", true}},
                                      {900, 800});
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
    auto *model = page->property("model").value<EventsViewModel *>();
    QQuickItem *list = findItem(page, "eventList");
    // Where the first card stands in the list, -1000 when it is not made (far out of view).
    const auto firstCardTop = [&]() -> qreal {
        QQuickItem *first = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
        return first ? first->mapToItem(list, QPointF(0, 0)).y() : -1000;
    };
    QTRY_VERIFY(list->isVisible());
    QTRY_COMPARE(firstCardTop(), qreal(16));

    for (const char *tab : {"All", "Past", "Upcoming", "All"}) {
        // Far down the list, the keyboard on a late card.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        list->setProperty("keyboardRow", 6);
        QTRY_VERIFY2(firstCardTop() < 0, tab);
        model->setActiveTab(QString::fromLatin1(tab));
        QTRY_COMPARE(firstCardTop(), qreal(16));
        QCOMPARE(list->property("keyboardRow").toInt(), -1);
    }
    // Tabbed into, the list's keyboard row is its first card, in view.
    list->forceActiveFocus(Qt::TabFocusReason);
    QCOMPARE(list->property("keyboardRow").toInt(), 0);
    QCOMPARE(firstCardTop(), qreal(16));
}

void EventViewsTest::theListNamesTheRowTheFocusLandsOn_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("another tab") << "Upcoming";
    // Leaves out Open Mic 1 and 30, whichever end of the list the keyboard was left on.
    QTest::addRow("a search") << "Open Mic 2";
}

// The keyboard left on the last Past card, the rows change under it (another tab, a search), then
// Tab comes back to the list: the focus event a screen reader gets names the card the keyboard
// lands on, not the one it left.
void EventViewsTest::theListNamesTheRowTheFocusLandsOn()
{
    QFETCH(QString, change);
    QList<Event> events;
    for (int i = 1; i <= 30; ++i)
        events.append(makeEvent("mic" + QString::number(i), QStringLiteral("2001-01-%1").arg(i, 2, 10, QLatin1Char('0')),
                                QStringLiteral("Open Mic %1").arg(i)));
    for (int i = 1; i <= 5; ++i)
        events.append(makeEvent("fest" + QString::number(i), QStringLiteral("2990-01-0%1").arg(i),
                                QStringLiteral("Festival %1").arg(i)));
    loadAll(events);
    QmlHarness harness;
    QQuickItem *page = showPage(harness, "EventsView { navigator: null }", {}, {1000, 900});
    QVERIFY(page);
    QQuickWindow &window = harness.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QQuickItem *list = findItem(page, "eventList");
    QTRY_VERIFY(list->isVisible());
    const auto tabTo = [&window](QQuickItem *target, Qt::KeyboardModifiers modifiers = {}) {
        for (int press = 0; press < 20 && window.activeFocusItem() != target; ++press)
            QTest::keyClick(&window, Qt::Key_Tab, modifiers);
        return window.activeFocusItem() == target;
    };
    QVERIFY(tabTo(findItem(page, "tab:Past")));
    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(tabTo(list));
    QTest::keyClick(&window, Qt::Key_End);
    auto *left = list->property("focusRevealItem").value<QQuickItem *>();
    QVERIFY(left);
    const QString leftName = accessibleName(left);
    QVERIFY2(leftName.startsWith("Open Mic 30, ") || leftName.startsWith("Open Mic 1, "), qPrintable(leftName));

    if (change == u"Upcoming") {
        QVERIFY(tabTo(findItem(page, "tab:Upcoming"), Qt::ShiftModifier));
        QTest::keyClick(&window, Qt::Key_Space);
    } else {
        QVERIFY(tabTo(findItem(page, "searchField"), Qt::ShiftModifier));
        for (const QChar letter : change)
            QTest::keyClick(&window, letter.toLatin1());
    }
    // Once the list has taken the change in, it names the row the keyboard will land on.
    QTRY_VERIFY(list->isVisible() && !QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description).isEmpty());
    FocusEventLog heard;
    QVERIFY(tabTo(list));
    auto *landed = list->property("focusRevealItem").value<QQuickItem *>();
    QVERIFY(landed);
    const QString landedName = accessibleName(landed);
    QVERIFY2(landedName != leftName, qPrintable(landedName));
    QVERIFY(!heard.events().isEmpty());
    const FocusEventLog::Event &onList = heard.events().constLast();
    QCOMPARE(onList.name, QStringLiteral("Events"));
    QCOMPARE(onList.description, landedName);
}

// Reached by Tab, "Buy Ticket" does not put its tooltip over the venue's address above it at once:
// the tooltip comes after the same delay as under the pointer.
void EventViewsTest::aTooltipForTheKeyboardWaitsAsForThePointer()
{
    Event shown = makeEvent("e", "2990-03-07", "Open Mic 30");
    shown.venue = "Camp Kigali";
    shown.address = "KG 7 Ave";
    shown.ctaUrl = "https://tickets.example.org/k";
    m_events->event.answer(shown);
    QmlHarness harness;
    QQuickItem *page = showPage(harness, "EventDetailView { navigator: null }", {{"slug", "e-slug"}}, {900, 900});
    QVERIFY(page);
    QQuickWindow &window = harness.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(findItem(page, "eventScroll")->isVisible());
    QQuickItem *buy = findItem(page, "buyTicketButton");
    for (int press = 0; press < 10 && window.activeFocusItem() != buy; ++press)
        QTest::keyClick(&window, Qt::Key_Tab);
    QCOMPARE(window.activeFocusItem(), buy);
    QVERIFY(buy->property("visualFocus").toBool());
    auto *tip = QQmlProperty::read(buy, "ToolTip.toolTip", qmlContext(buy)).value<QObject *>();
    QVERIFY(tip);
    QVERIFY2(!tip->property("visible").toBool(), "the tooltip shows at once over the address");
    QTRY_VERIFY(tip->property("visible").toBool());
    QCOMPARE(tip->property("text").toString(), QStringLiteral("tickets.example.org"));
}

// Every text line of the event page keeps inside its place with 200 characters of words in each
// field, the start a text that is no date, at the page's width in the narrowest window; the date
// leaves the time its half of the line.
void EventViewsTest::longTextsStayInTheirPlaces()
{
    const QString words = longWords(200);
    Event event = makeEvent("e", words, words);
    event.eventTime = words;
    event.venue = words;
    event.address = words;
    event.ctaUrl = "https://tickets.example/" + QString(words).remove(' ');
    event.venueMapUrl = "https://maps.example/" + QString(words).remove(' ');
    event.artists = {EventArtist{.id = "a", .name = words, .slug = "a"}};
    m_events->event.answer(event);
    QmlHarness harness;
    QQuickItem *page = showPage(harness, "EventDetailView { navigator: null }", {{"slug", "e"}}, {narrowestPageWidth, 900});
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
    QTRY_VERIFY(findItem(page, "eventScroll")->isVisible());
    const QStringList faults = textsOutOfPlace(page);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QQuickItem *date = findItem(page, "scheduleDate");
    QQuickItem *time = findItem(page, "scheduleTime");
    QVERIFY(date->property("truncated").toBool());
    QVERIFY(time->property("truncated").toBool());
    QVERIFY2(time->width() >= date->width() - 1, qPrintable(QStringLiteral("%1 %2").arg(time->width()).arg(date->width())));
}

QTEST_MAIN(EventViewsTest)
#include "tst_eventviews.moc"

void EventViewsTest::tabsSayWhichIsActive_data()
{
    QTest::addColumn<bool>("toolsRunFirst");
    QTest::addRow("page made while assistive tools run") << true;
    QTest::addRow("assistive tools start after the page") << false;
}

// The tabs are page tabs to assistive tools, and the active one is checked from the first show,
// as it is drawn: whether the tools ran when the page was made or started later, when Qt's
// controls put their own role and state over the page's.
void EventViewsTest::tabsSayWhichIsActive()
{
    QFETCH(bool, toolsRunFirst);
    loadAll(sample());
    QAccessible::setActive(toolsRunFirst);
    QmlHarness harness;
    QQuickItem *page = showPage(harness, "EventsView {}", {}, {1000, 900});
    QVERIFY(page);
    QAccessible::setActive(true);
    auto *model = page->property("model").value<EventsViewModel *>();
    const auto said = [page](const QString &tab) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(findItem(page, "tab:" + tab));
        if (!accessible)
            return QStringLiteral("none");
        return QStringLiteral("%1 %2%3").arg(int(accessible->role()), 0, 16)
            .arg(accessible->state().checkable ? "checkable" : "", accessible->state().checked ? " checked" : "");
    };
    const QString tab = QString::number(int(QAccessible::PageTab), 16) + " checkable";
    const QString active = model->activeTab();
    QVERIFY(!active.isEmpty());
    for (const QString name : {"Upcoming", "Past", "Free", "All"})
        QCOMPARE(said(name), name == active ? tab + " checked" : tab);
    model->setActiveTab("Free");
    for (const QString name : {"Upcoming", "Past", "Free", "All"})
        QCOMPARE(said(name), name == u"Free" ? tab + " checked" : tab);
}

void EventViewsTest::everyStopTellsTheBoxItDraws_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addRow("tall window") << QSize(1000, 900);
    QTest::addRow("short window") << QSize(1000, 560);
}

// Each Tab stop of the Events page tells assistive tools (and a magnifier that follows them) the
// box it draws, inside the window: the list too, as the page scrolls it, and with the keyboard on
// its last card.
void EventViewsTest::everyStopTellsTheBoxItDraws()
{
    QFETCH(QSize, size);
    QList<Event> events;
    for (int i = 1; i <= 30; ++i)
        events.append(makeEvent("mic" + QString::number(i), QStringLiteral("2001-01-%1").arg(i, 2, 10, QLatin1Char('0')),
                                QStringLiteral("Open Mic %1").arg(i)));
    loadAll(events);
    QmlHarness harness;
    QQuickItem *page = showPage(harness, "EventsView { navigator: null }", {}, size);
    QVERIFY(page);
    QQuickWindow &window = harness.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    page->property("model").value<EventsViewModel *>()->setActiveTab("All");
    QQuickItem *list = findItem(page, "eventList");
    QTRY_VERIFY(list->isVisible());
    QQuickItem *scroller = findItem(page, "browseScroller");
    // Once the page has scrolled the focus into view (it animates): a box told wrong stays wrong.
    const auto check = [&](const char *when) {
        QTRY_VERIFY2(boxesUnlikeDrawn(page).isEmpty(),
                     qPrintable(QString::fromUtf8(when) + QStringLiteral(": ") + boxesUnlikeDrawn(page).join(QStringLiteral("; "))));
    };
    check("shown");
    QVERIFY(!QTest::currentTestFailed());
    for (int press = 0; press < 20 && window.activeFocusItem() != list; ++press)
        QTest::keyClick(&window, Qt::Key_Tab);
    QCOMPARE(window.activeFocusItem(), list);
    check("the list focused");
    QVERIFY(!QTest::currentTestFailed());
    QTest::keyClick(&window, Qt::Key_End);
    QTRY_VERIFY(!list->property("moving").toBool());
    check("on the last card");
    QVERIFY(!QTest::currentTestFailed());
    // The page scrolled to its foot by other means.
    scroller->setProperty("contentY", qMax(0.0, scroller->property("contentHeight").toReal() - scroller->height()));
    check("the page at its foot");
}

// The event page's stops tell the box they draw while Tab walks its scrolled column, in a short
// window where the page scrolls under them.
void EventViewsTest::theEventPageTellsTheBoxesItDraws()
{
    Event shown = makeEvent("e", "2990-03-07", "Open Mic 30");
    shown.venue = "Camp Kigali";
    shown.address = "KG 7 Ave";
    shown.ctaUrl = "https://tickets.example.org/k";
    shown.venueMapUrl = "https://maps.example.org/k";
    m_events->event.answer(shown);
    QmlHarness harness;
    QQuickItem *page = showPage(harness, "EventDetailView { navigator: null }", {{"slug", "e-slug"}}, {900, 420});
    QVERIFY(page);
    QQuickWindow &window = harness.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(findItem(page, "eventScroll")->isVisible());
    for (int press = 0; press < 12; ++press) {
        QTest::keyClick(&window, Qt::Key_Tab);
        // Once the page has scrolled the focus into view (it animates): a box told wrong stays wrong.
        QTRY_VERIFY2(boxesUnlikeDrawn(page).isEmpty(),
                     qPrintable(QStringLiteral("press %1: ").arg(press) + boxesUnlikeDrawn(page).join(QStringLiteral("; "))));
    }
}
