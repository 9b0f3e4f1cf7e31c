/*
 * Shows page views one at a time in a test window and presses their buttons through the
 * accessibility bus, to check that a press has the effect a click should have. show() builds a
 * view over scripted data and waits until its buttons are placed; facts() writes the state a click
 * can change as lines of text. The test takes the facts before and after a press and compares the
 * new lines with the data row. The view, its repository, library, player rig and clock are rebuilt
 * for each button, while the bus connection and the song and event models last for the whole run.
 */
#include "AtspiBus.h"
#include "EventsViewModel.h"
#include "LoopbackOnlyHTTPClient.h"
#include "ManualClock.h"
#include "MusicLibrary.h"
#include "NewsQmlModules.h"
#include "PageViewFixture.h"
#include "PagesQmlModules.h"
#include "PlaybackRig.h"
#include "QmlHarness.h"
#include "ScriptedSearchRepository.h"
#include "SearchViewModel.h"
#include "SkipMissing.h"
#include "SongCardListModel.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <optional>

// The macro pulls in a statically linked QML module, which the linker could otherwise drop. The
// events case imports Tunora.Events by name from inline QML, so that import has to resolve at run
// time.
Q_IMPORT_QML_PLUGIN(Tunora_EventsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_DownloadsPlugin)

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

// Each value is a case in show(). The two events values share one case, as do the two search
// values, which part only after the browse state is reached.
enum class View { ArtistRail, SongRail, StationRail, EventsWithAction, EventsWithNavigator, SearchBrowse, SearchResults, GenreSongs };

// The slug is derived from the id, so "r1" gives "r1-slug", the value the expected "push song
// r1-slug" lines carry.
Song song(const QString &id, const QString &title, std::optional<ArtistSummary> artist, const QString &genre = {})
{
    return Song{.id = id, .slug = id + "-slug", .title = title, .artist = std::move(artist), .primaryGenre = genre};
}

// The answer for both the search results and the genre's songs. The suggestion "gospel choir" and
// the correction "gospel" differ from each other and from the query typed, "gospl", so pressing
// either leaves its own query line in facts().
SearchCatalog gospelAnswer()
{
    SearchCatalog answer;
    answer.songs = {song("s1", "Amahoro", ArtistSummary{"a1", "Amahoro Voices", "amahoro-voices"}, "Gospel")};
    Artist voices;
    voices.id = "a1";
    voices.name = "Amahoro Voices";
    voices.slug = "amahoro-voices";
    answer.artists = {voices};
    answer.topResults = {CatalogSearchHit{answer.songs.first()}, CatalogSearchHit{voices}};
    answer.suggestions = {SearchSuggestion{"sg1", "gospel choir", "genre"}};
    answer.correction = SearchSuggestion{"c1", "gospel", "genre"};
    return answer;
}

// The shown buttons under `root`, top to bottom and left to right.
QList<QQuickItem *> buttonsUnder(QQuickItem *root)
{
    // The lambda takes itself as a parameter because a lambda cannot call itself by name.
    QList<QQuickItem *> found;
    const auto walk = [&](const auto &self, QQuickItem *item) -> void {
        for (QQuickItem *child : item->childItems()) {
            // A hidden or fully transparent item is left out together with everything below it.
            if (!child->isVisible() || child->opacity() == 0)
                continue;
            // The check goes by class name, so it also takes types derived from the button base.
            // The walk goes on inside a button it has found, which is how a row's nested menu
            // button gets its own entry.
            if (child->inherits("QQuickAbstractButton"))
                found.append(child);
            self(self, child);
        }
    };
    walk(walk, root);
    // Scene coordinates make buttons under different parents comparable. The sort is stable, so
    // two at the same point keep tree order, an outer button before the one inside it.
    std::stable_sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        const QPointF first = a->mapToScene({0, 0});
        const QPointF second = b->mapToScene({0, 0});
        return first.y() != second.y() ? first.y() < second.y() : first.x() < second.x();
    });
    return found;
}

// Whether the positioners have placed the buttons: no two overlap but one inside the other (a
// row's menu button). Before, sorting them by place gives no settled order.
bool laidOut(const QList<QQuickItem *> &buttons)
{
    // For example, buttons spanning x 0 to 150 and 100 to 250 in one row overlap without either
    // holding the other, so the answer is false. Buttons that only share an edge do not intersect.
    // An empty list passes, so show() asks separately for at least one button.
    for (QQuickItem *a : buttons) {
        const QRectF first = a->mapRectToScene(a->boundingRect());
        for (QQuickItem *b : buttons) {
            const QRectF second = b->mapRectToScene(b->boundingRect());
            if (a != b && first.intersects(second) && !first.contains(second) && !second.contains(first))
                return false;
        }
    }
    return true;
}

// An item without an accessible interface gives an empty name, which then shows up as a mismatch
// in the list of names.
QString nameOf(QQuickItem *item)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

} // namespace

// Voice control, switch access and a screen reader's "activate" press a control through the
// accessibility bus: on the views no sidebar section reaches, every button's Press does what a
// click does.
class PageViewsAtspiTest : public QObject, private PageViewFixture {
    Q_OBJECT

    QString m_address;
    // Optional because a QDBusConnection cannot be made without a name; initTestCase() fills it
    // once the bus address is known.
    std::optional<QDBusConnection> m_bus;
    // Shared with the library, so that the test can answer the requests the views make through it.
    std::shared_ptr<ScriptedSearchRepository> m_repository;
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<PlaybackRig> m_rig;
    std::unique_ptr<ManualClock> m_clock;
    // This model and the events model are filled once in initTestCase() and only read by the
    // views, so closeView() leaves them alone.
    SongCardListModel m_songs;
    EventCardListModel m_events;
    // Not owned: the StackView that hosts a search or genre view. It is null for the rails and
    // events, and facts() then reports no opened page.
    QQuickItem *m_stack = nullptr;
    // Not owned: the model of the search page, set only for the two search cases. Null makes
    // facts() leave out the query and tab lines.
    SearchViewModel *m_search = nullptr;

    // `view` freshly shown with a little data; null when it did not come up.
    QQuickItem *show(View view);
    // What a click on the view has done so far, one fact a line.
    QStringList facts(QQuickItem *root) const;
    void closeView();

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void pressDoesWhatAClickDoes_data();
    void pressDoesWhatAClickDoes();
};

void PageViewsAtspiTest::initTestCase()
{
    registerAtspiTypes();
    m_address = accessibilityBusAddress();
    if (m_address.isEmpty())
        TUNORA_SKIP_MISSING("No accessibility bus in this session (at-spi2-core).");
    // The connection gets a name of its own, separate from the session bus connection Qt keeps.
    m_bus.emplace(QDBusConnection::connectToBus(m_address, QStringLiteral("atspi-reader")));
    QVERIFY(m_bus->isConnected());
    // No picture of these views is fetched from outside the machine.
    openPictureCache(std::make_shared<LoopbackOnlyHTTPClient>());
    m_songs.setSongs({song("r1", "Imvura", ArtistSummary{"a1", "Kaze", "kaze"}),
                      song("r2", "Izuba", ArtistSummary{"a1", "Kaze", "kaze"})});
    // The dates and the locale are fixed, so the names the rows expect, such as "Event 1, Mar 7,
    // 2025", do not depend on the machine's settings.
    QList<Event> events;
    for (int i = 1; i <= 2; ++i)
        events.append(Event{.id = QStringLiteral("e%1").arg(i), .title = QStringLiteral("Event %1").arg(i),
                            .slug = QStringLiteral("event-%1").arg(i), .eventDate = "2025-03-07", .startTime = "7 PM",
                            .endTime = "11 PM", .venue = "Arena", .address = "Main Street"});
    m_events.setEvents(events, "2025-03-01", QLocale(QLocale::English, QLocale::UnitedStates));
}

void PageViewsAtspiTest::cleanupTestCase()
{
    closePictureCache();
}

void PageViewsAtspiTest::init()
{
    signIn();
}

void PageViewsAtspiTest::cleanup()
{
    // The view is closed before the warnings are checked, so that those raised while it is torn
    // down count too. It is also still open here when a failed check left the test before its own
    // closeView().
    closeView();
    verifyNoWarnings();
}

void PageViewsAtspiTest::closeView()
{
    // The window goes first, because its QML holds plain pointers to the library, the player and
    // the clock destroyed below. The two item pointers are cleared as what they point to goes with
    // the window. Running this twice in a row is expected: show() starts with it as well.
    closeHarness();
    m_stack = nullptr;
    m_search = nullptr;
    m_library.reset();
    m_repository.reset();
    m_rig.reset();
    m_clock.reset();
}

// Closes what was open, builds the fixtures, shows the view, brings it to the wanted state and
// returns only once its buttons have settled. Any step that fails or times out gives null, which
// the test turns into a failure.
QQuickItem *PageViewsAtspiTest::show(View view)
{
    closeView();
    // One warning collector for the whole case: each button's view comes up in a window anew.
    if (!m_warnings)
        openHarness();
    else
        m_harness = std::make_unique<QmlHarness>();
    openNavigator();
    m_repository = std::make_shared<ScriptedSearchRepository>();
    m_library = std::make_unique<MusicLibrary>(m_repository, nullptr, nullptr, nullptr, nullptr);
    m_rig = std::make_unique<PlaybackRig>();
    m_clock = std::make_unique<ManualClock>();
    const QVariant navigator = QVariant::fromValue(m_navigator.get());
    // Writes one station as a JavaScript object: ("late", "Late") gives id 'late', slug
    // 'late-slug' and name 'Late'. The texts go between single quotes unescaped, so they must not
    // contain one.
    const auto station = [](const char *id, const char *name) {
        return QByteArray("({ id: '") + id + "', slug: '" + id + "-slug', name: '" + name
            + "', description: '', coverURL: '', songsText: '12 songs', playsText: '1,200 plays', "
              "plainPlaysText: '1200 plays', isLiked: false })";
    };
    // A host stack, as the app's section pages have, for the views that push on it.
    const QByteArray stackHost = "import QtQuick.Controls.Basic\n"
                                 "StackView {\n"
                                 "    id: host\n"
                                 "    property QtObject navigator\n"
                                 "    property QtObject library\n"
                                 "    property QtObject player\n"
                                 "    initialItem: %1\n"
                                 "}\n";
    QQuickItem *root = nullptr;
    switch (view) {
    case View::ArtistRail:
        root = showPage("ArtistRail { width: 600; cardWidth: 120; cardHeight: 160; imageCornerRadius: 60; artists: ["
                        "({ id: 'a1', name: 'Kaze', slug: 'kaze', avatarURL: '' }), "
                        "({ id: 'a2', name: 'Ikirezi', slug: 'ikirezi', avatarURL: '' })] }",
                        {{"navigator", navigator}}, {700, 400});
        break;
    case View::SongRail:
        // The id 'rec-7' has to travel with each push; facts() adds it as " for rec-7".
        root = showPage("SongRail { width: 600; cardWidth: 150; cardHeight: 210; title: 'For You'; recommendationID: 'rec-7' }",
                        {{"navigator", navigator},
                         {"songs", QVariant::fromValue<QObject *>(&m_songs)},
                         {"player", QVariant::fromValue<QObject *>(&m_rig->start())}},
                        {700, 400});
        break;
    case View::StationRail:
        // "Late" is put before "Early" so that the expected order follows the model and not the
        // alphabet.
        root = showPage("StationRail { width: 600; cardWidth: 150; cardHeight: 200; corner: 16; stations: ["
                            + station("late", "Late") + ", " + station("early", "Early") + "] }",
                        {{"navigator", navigator}}, {700, 400});
        break;
    case View::EventsWithAction:
    case View::EventsWithNavigator:
        // The two cases differ by one line of QML. With seeAllAction, a press adds one to
        // page.seeAll and facts() says "see all 1"; without it, the row expects "push events" from
        // the navigator.
        root = showPage(QByteArray("import Tunora.Events\nItem {\n    id: page\n    property int seeAll: 0\n"
                                   "    property QtObject rows\n    property QtObject navigator\n"
                                   "    EventsSection {\n        width: page.width\n        events: page.rows\n"
                                   "        navigator: page.navigator\n")
                            + (view == View::EventsWithAction ? "        seeAllAction: function() { page.seeAll += 1 }\n" : "")
                            + "    }\n}\n",
                        {{"navigator", navigator}, {"rows", QVariant::fromValue<QObject *>(&m_events)}}, {800, 400});
        break;
    case View::SearchBrowse:
    case View::SearchResults: {
        // Two songs of different genres give the browse page its two genre buttons. The answer is
        // set before the page is shown, so it is there when the page asks.
        HomeCatalog catalog;
        catalog.trending = {song("t1", "One", std::nullopt, "Gospel")};
        catalog.newReleases = {song("n1", "Two", std::nullopt, "Afrobeat")};
        m_repository->home.answer(catalog);
        root = showPage(QByteArray(stackHost).replace("%1", "SearchView { navigator: host.navigator; library: host.library; "
                                                            "player: host.player }"),
                        {{"navigator", navigator},
                         {"library", QVariant::fromValue<QObject *>(m_library.get())},
                         {"player", QVariant::fromValue<QObject *>(&m_rig->start())}},
                        {480, 800});
        if (!root)
            return nullptr;
        m_stack = root;
        // showPage() returned the hosting stack, so the view and its model are reached through the
        // stack's current item.
        auto *page = root->property("currentItem").value<QQuickItem *>();
        m_search = page ? page->property("model").value<SearchViewModel *>() : nullptr;
        if (!m_search)
            return nullptr;
        // The manual clock must be in place before the query is set, or the 300 ms advanced below
        // would not be the time the model waits on.
        m_search->setClock(m_clock.get());
        if (!QTest::qWaitFor([&] { return m_search->pageState() == SearchViewModel::PageState::Browse; }))
            return nullptr;
        if (view == View::SearchBrowse) {
            // The Browse state can come before its buttons do, so this waits for one button per
            // genre.
            if (!QTest::qWaitFor([&] { return buttonsUnder(root).size() == 2; }))
                return nullptr;
            break;
        }
        // A misspelt search, so that its correction changes the query.
        m_search->setQuery(QStringLiteral("gospl"));
        m_clock->advance(300ms);
        // The request has to be waiting in the repository before it can be answered by its query
        // text. Only then can the model move on to its results.
        if (!QTest::qWaitFor([&] { return m_repository->waiting() == 1; }, 10'000)
            || !m_repository->answer(QStringLiteral("gospl"), gospelAnswer())
            || !QTest::qWaitFor([&] { return m_search->pageState() == SearchViewModel::PageState::Results; }))
            return nullptr;
        break;
    }
    case View::GenreSongs:
        root = showPage(QByteArray(stackHost).replace("%1", "GenreSongsView { navigator: host.navigator; library: host.library; "
                                                            "player: host.player; genre: 'Gospel'; isOnScreen: true }"),
                        {{"navigator", navigator},
                         {"library", QVariant::fromValue<QObject *>(m_library.get())},
                         {"player", QVariant::fromValue<QObject *>(&m_rig->start())}},
                        {600, 500});
        // The view asks for its genre as a search, so the request is answered under "Gospel".
        // m_search stays null here, so facts() has no query or tab line for this view.
        if (!root || !QTest::qWaitFor([&] { return m_repository->waiting() == 1; }, 10'000)
            || !m_repository->answer(QStringLiteral("Gospel"), gospelAnswer()))
            return nullptr;
        m_stack = root;
        break;
    }
    if (!root)
        return nullptr;
    m_harness->window().requestActivate();
    // Exposure alone is not enough: positioners may place their children later, and the test picks
    // buttons by their index in sorted order.
    if (!QTest::qWaitForWindowExposed(&m_harness->window()) || !QTest::qWaitFor([&] {
               const QList<QQuickItem *> buttons = buttonsUnder(root);
               return !buttons.isEmpty() && laidOut(buttons);
           }))
        return nullptr;
    return root;
}

// Each fact is a whole line, so the test finds what a press changed by looking for lines that were
// not there before. A value that changes, such as the query, therefore counts as a new line.
QStringList PageViewsAtspiTest::facts(QQuickItem *root) const
{
    QStringList said;
    for (const QVariant &entry : m_navigator->property("pushed").toList()) {
        const QVariantMap push = entry.toMap();
        // Trimming covers a push without a value: "push events " becomes "push events".
        QString line = QStringLiteral("push %1 %2").arg(push.value("kind").toString(), push.value("value").toString()).trimmed();
        if (const QString recommendation = push.value("recommendationID").toString(); !recommendation.isEmpty())
            line += QStringLiteral(" for ") + recommendation;
        said.append(line);
    }
    // A root without this property reads as 0 and adds no line, so only the events page can report
    // it.
    if (const int seeAll = root->property("seeAll").toInt(); seeAll > 0)
        said.append(QStringLiteral("see all %1").arg(seeAll));
    // At depth 1 the stack holds just the view under test; anything deeper was opened by a press.
    if (m_stack && m_stack->property("depth").toInt() > 1) {
        auto *top = m_stack->property("currentItem").value<QQuickItem *>();
        said.append(QStringLiteral("open %1 %2").arg(top->objectName(), top->property("genre").toString()));
    }
    if (m_search) {
        said.append(QStringLiteral("query ") + m_search->query());
        said.append(QStringLiteral("tab ") + m_search->property("selectedTab").toString());
    }
    QList<QQuickItem *> menus;
    const auto walk = [&](const auto &self, QQuickItem *item) -> void {
        // Unlike buttonsUnder(), this walk does not skip hidden items, as only the menu's own
        // visible flag decides below.
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() == u"songActionMenu")
                menus.append(child);
            self(self, child);
        }
    };
    walk(walk, root);
    for (QQuickItem *menu : menus) {
        // The button stays in the tree whether its menu is open or not, so it is reported only
        // while the menu shows, under the button's accessible name.
        if (auto *items = menu->property("menu").value<QObject *>(); items && items->property("visible").toBool())
            said.append(QStringLiteral("menu of ") + nameOf(menu));
    }
    return said;
}

void PageViewsAtspiTest::pressDoesWhatAClickDoes_data()
{
    QTest::addColumn<View>("view");
    // Per button, top to bottom: its accessible name, then what pressing it did.
    QTest::addColumn<QStringList>("expected");

    // Each line doubles as the expected name and the expected effect, and its place in the list is
    // the button's place on screen. Adding a button to a view means adding its line at the right
    // position.
    QTest::newRow("ArtistRail") << View::ArtistRail
                                << QStringList{"Kaze: push artist kaze", "Ikirezi: push artist ikirezi"};
    QTest::newRow("SongRail") << View::SongRail
                              << QStringList{"Imvura: push song r1-slug for rec-7", "Izuba: push song r2-slug for rec-7"};
    QTest::newRow("StationRail") << View::StationRail
                                 << QStringList{"Late: push station late-slug", "Early: push station early-slug"};
    const QString first = QStringLiteral("Event 1, Mar 7, 2025: push event event-1");
    const QString second = QStringLiteral("Event 2, Mar 7, 2025: push event event-2");
    QTest::newRow("EventsSection, its see-all action") << View::EventsWithAction
                                                       << QStringList{"See all: see all 1", first, second};
    QTest::newRow("EventsSection, no action") << View::EventsWithNavigator
                                              << QStringList{"See all: push events", first, second};
    QTest::newRow("SearchView, browsing") << View::SearchBrowse
                                          << QStringList{"Browse Afrobeat: open genreSongsView Afrobeat",
                                                         "Browse Gospel: open genreSongsView Gospel"};
    // Top Results is already the selected tab, so its press changes no fact and the click alone is
    // what counts. The other rows each name the one line that must appear.
    QTest::newRow("SearchView, results") << View::SearchResults
                                         << QStringList{"Top Results: nothing new",
                                                        "Artists: tab Artists",
                                                        "Songs: tab Songs",
                                                        "Did you mean \u201cgospel\u201d?: query gospel",
                                                        "gospel choir: query gospel choir",
                                                        "Amahoro: push song s1-slug",
                                                        "More actions for Amahoro: menu of More actions for Amahoro",
                                                        "Amahoro Voices: push artist amahoro-voices"};
    QTest::newRow("GenreSongsView's rows") << View::GenreSongs
                                           << QStringList{"Amahoro, Song \u00b7 Amahoro Voices: push song s1-slug",
                                                          "More actions for Amahoro: menu of More actions for Amahoro"};
}

// Each button of the view, shown anew for each, pressed through the bus: its clicked() fires once
// and what a click does follows.
void PageViewsAtspiTest::pressDoesWhatAClickDoes()
{
    QFETCH(View, view);
    QFETCH(QStringList, expected);
    QStringList expectedNames;
    // The name ends at the first ": ", so "Kaze: push artist kaze" gives "Kaze". A button name
    // containing ": " would be cut short.
    for (const QString &line : expected)
        expectedNames.append(line.left(line.indexOf(u": ")));
    // A press may open a page or a menu over the view, so the next button needs a fresh one.
    for (qsizetype index = 0; index < expected.size(); ++index) {
        QQuickItem *root = show(view);
        QVERIFY(root);
        const QList<QQuickItem *> buttons = buttonsUnder(root);
        QStringList names;
        for (QQuickItem *button : buttons)
            names.append(nameOf(button));
        // Comparing the full lists first also proves that there are as many buttons as expected
        // lines, which keeps at(index) in range.
        QCOMPARE(names, expectedNames);
        QQuickItem *button = buttons.at(index);
        AtspiReader reader(*m_bus);
        const auto application = reader.application();
        QVERIFY(application);
        // Qt's unique id ties the item in this process to its object on the bus; the name check
        // that follows confirms both ends mean the same control.
        const AtspiObject object = AtspiReader::objectOf(*application, QAccessible::uniqueId(QAccessible::queryAccessibleInterface(button)));
        QCOMPARE(reader.name(object), names.at(index));
        // Taken before the press, so that lines already true, such as the current query, are not
        // credited to it.
        const QStringList before = facts(root);
        // The string form of the signal is needed because the button is known here only as a
        // QQuickItem, which has no clicked().
        QSignalSpy clicked(button, SIGNAL(clicked()));
        QVERIFY2(reader.actionNames(object).contains(QStringLiteral("Press")), qPrintable(names.at(index)));
        QVERIFY(reader.doAction(object, QStringLiteral("Press")));
        // Builds the actual line in the form of the expected one. A press that opens the artist
        // gives "Kaze: push artist kaze"; two clicks would add " (clicked 2 times)", and none "
        // (clicked 0 times)", so a wrong count fails even when the effect is right.
        const auto line = [&] {
            QStringList effect;
            for (const QString &fact : facts(root)) {
                if (!before.contains(fact))
                    effect.append(fact);
            }
            // Said only when a click did arrive, so a press that was lost cannot pass as one
            // without effect.
            if (effect.isEmpty() && clicked.size() > 0)
                effect.append(QStringLiteral("nothing new"));
            return names.at(index) + QStringLiteral(": ") + effect.join(u"; ")
                + (clicked.size() == 1 ? QString() : QStringLiteral(" (clicked %1 times)").arg(clicked.size()));
        };
        // The bridge answers once the press has run; a menu shows after. Not QTRY_COMPARE, whose
        // failure waits twice as long again to say when it would have passed.
        static_cast<void>(QTest::qWaitFor([&] { return line() == expected.at(index); }, 10'000));
        // The wait's result is dropped above because this comparison decides, and on failure it
        // prints the line as it stands.
        QCOMPARE(line(), expected.at(index));
        closeView();
    }
}

int main(int argc, char *argv[])
{
    // The bridge to the accessibility bus starts with the application only when asked to, or
    // when a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // Built by hand and not by QTEST_MAIN, so that the variable is set before the application
    // exists.
    QGuiApplication application(argc, argv);
    PageViewsAtspiTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pageviews_atspi.moc"
