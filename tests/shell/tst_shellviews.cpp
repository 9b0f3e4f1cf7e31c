/*
 * Drives the Tunora.Shell QML module and its C++ helpers with Qt Test, loading views in a test
 * window and sending them simulated mouse and key events. Accessibility and a shared picture cache
 * are set up once; around each test function or data row a warning collector is opened and then
 * emptied, so a stray warning fails a test whose own checks passed. View tests make a local
 * QmlHarness, find items by object name or property, and compare properties, signals or pixels.
 * The scrolling rule and PageLoad are tested without QML, from tables of inputs or steps.
 */
#include "AppPalette.h"
#include "FocusFollower.h"
#include "PageLoad.h"
#include "ImageCache.h"
#include "MacRootViewModel.h"
#include "MacSidebarItem.h"
#include "MacSidebarModel.h"
#include "KeyboardWalk.h"
#include "QmlHarness.h"
#include "URLSessionHTTPClient.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Needed when the QML module is linked statically: nothing else in this program refers to the
// plugin class, so without this the linker may drop it and "import Tunora.Shell" would not
// resolve.
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

// What each view of the module needs to be made; a new view without an entry fails the test.
MacRootViewModel *sectionStackModel()
{
    // A function-local static, because its address is stored in the static table below and handed
    // to QML: it has to outlive each harness that uses it. It is first built while that table is
    // being filled, so it is also destroyed after the table.
    static MacRootViewModel model;
    return &model;
}

// Maps a view's file name, without its ending, to the initial properties it is created with. Add
// an entry here for each new view, even an empty one.
QVariantMap requiredProperties(const QString &view)
{
    // Filled once, on the first call. Enum values go in as plain ints, since the QML side takes an
    // int, and a typed null QObject pointer gives an object property an explicit null instead of
    // leaving it unset.
    static const QHash<QString, QVariantMap> properties{
        {QStringLiteral("Artwork"),
         {{QStringLiteral("song"), QVariantMap{{QStringLiteral("id"), QStringLiteral("s1")}}},
          {QStringLiteral("downloads"), QVariant::fromValue<QObject *>(nullptr)}}},
        {QStringLiteral("BrandIcon"), {{QStringLiteral("label"), QStringLiteral("Website")}}},
        {QStringLiteral("BrandWordmark"), {}},
        {QStringLiteral("ErrorStateView"), {{QStringLiteral("message"), QStringLiteral("Offline")}}},
        {QStringLiteral("FocusRing"), {}},
        {QStringLiteral("KeyboardListView"), {}},
        {QStringLiteral("KeyboardGridView"), {}},
        {QStringLiteral("PopupFocusReturn"), {}},
        {QStringLiteral("FocusTrail"), {}},
        {QStringLiteral("FocusFollower"), {}},
        {QStringLiteral("LoadingStateView"), {}},
        {QStringLiteral("MacSidebar"),
         {{QStringLiteral("selectedSidebar"), int(MacSidebarItem::Home)},
          {QStringLiteral("miniPlayer"), QVariant::fromValue<QObject *>(nullptr)}}},
        {QStringLiteral("MacRootView"), {}},
        {QStringLiteral("PlainButton"), {{QStringLiteral("help"), QStringLiteral("Close")}}},
        {QStringLiteral("PlainTab"), {{QStringLiteral("text"), QStringLiteral("Overview")}, {QStringLiteral("active"), true}}},
        {QStringLiteral("AccessibleChoice"),
         {{QStringLiteral("control"), QVariant::fromValue<QObject *>(nullptr)}, {QStringLiteral("chosen"), true}}},
        {QStringLiteral("KeyboardRowDescription"),
         {{QStringLiteral("view"), QVariant::fromValue<QObject *>(nullptr)}, {QStringLiteral("row"), -1},
          {QStringLiteral("startRow"), 0}, {QStringLiteral("active"), false}}},
        {QStringLiteral("MacSidebarRow"),
         {{QStringLiteral("item"), 0}, {QStringLiteral("title"), QStringLiteral("Search")},
          {QStringLiteral("systemImage"), QStringLiteral("magnifyingglass")}, {QStringLiteral("isSelected"), true}}},
        {QStringLiteral("RemoteImage"), {}},
        {QStringLiteral("SectionPlaceholderPage"), {{QStringLiteral("title"), QStringLiteral("News")}}},
        {QStringLiteral("SectionStack"),
         {{QStringLiteral("item"), int(MacSidebarItem::Home)}, {QStringLiteral("title"), QStringLiteral("Home")},
          {QStringLiteral("rootModel"), QVariant::fromValue<QObject *>(sectionStackModel())}}},
        {QStringLiteral("StandardWindowButtons"), {}},
        {QStringLiteral("SymbolImage"), {{QStringLiteral("name"), QStringLiteral("music.note")}}},
        {QStringLiteral("SymbolOutline"), {{QStringLiteral("path"), QStringLiteral("M2 2 L22 2 L12 22 Z")}}},
        {QStringLiteral("WindowButton"), {{QStringLiteral("help"), QStringLiteral("Close")}}},
        {QStringLiteral("WindowDragArea"), {}},
        {QStringLiteral("WindowMenu"), {}},
        {QStringLiteral("WindowResizeEdges"), {}},
    };
    // A view that isn't in the table gets a property name that no view can declare, because it
    // contains a space. That makes the missing entry show up, where an empty map would let a view
    // without required properties pass unnoticed.
    return properties.value(view, {{QStringLiteral("unknown view"), true}});
}

// Items made by a Repeater have no QObject parent: walk the visual tree.
QList<QQuickItem *> visualDescendants(QQuickItem *item)
{
    // Depth first, each child directly before its own descendants; the starting item itself is not
    // in the list. An item without children gives an empty list, which ends the recursion.
    QList<QQuickItem *> items;
    for (QQuickItem *child : item->childItems())
        items << child << visualDescendants(child);
    return items;
}

// Finds the section rows of a sidebar, sorted from top to bottom. The tests index the result with
// a MacSidebarItem value, which works because the sections are shown in enum order. The pointers
// belong to the sidebar, so they hold only while its harness lives.
QList<QQuickItem *> sidebarRows(QQuickItem *sidebar)
{
    QList<QQuickItem *> rows;
    for (QQuickItem *item : visualDescendants(sidebar)) {
        // Rows are recognised by two properties they both declare, not by type: reading a property
        // that an item doesn't have gives an invalid QVariant, so other items drop out.
        if (item->property("systemImage").isValid() && item->property("isSelected").isValid())
            rows.append(item);
    }
    // Compared in scene coordinates, as y() alone is relative to each item's own parent and the
    // order of the visual tree is not relied on for the order on screen.
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    return rows;
}

} // namespace

// The shell's views: every one loads cleanly, and the sidebar, error and loading states show
// and do what they should.
class ShellViewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls these three by name: initTestCase once before everything, init and cleanup
    // around each test function, and around each row when the function has a data table.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row. The other slots run in the order they are declared here.
    void everyViewLoadsWithoutWarnings_data();
    void everyViewLoadsWithoutWarnings();
    void paletteColours();
    void loadingPlaceholdersShareOnePulse();
    void sidebarSections_data();
    void sidebarSections();
    void sidebarListsTheSectionsInOrder();
    void sidebarShowsAndAsksForTheSelection();
    void sidebarRowsLightUpOnHover();
    void sidebarWorksFromTheKeyboard();
    void sidebarDrawsItsRows();
    void sidebarRowsScrollWhenTheWindowIsShort();
    void errorStateShowsTheMessageVerbatim();
    void loadingStateIsLabelled();
    void focusFollowerScrollsLeast_data();
    void focusFollowerScrollsLeast();
    void tabReachesEveryControlInView();
    void keyboardListMovesAsADesktopList();
    void pageLoadWritesOnlyTheNewestLoad_data();
    void pageLoadWritesOnlyTheNewestLoad();
    void pageLoadFollowsTheScreen_data();
    void pageLoadFollowsTheScreen();

private:
    // Declared before the cache that is built on its path: members are destroyed in reverse, so
    // the cache goes first and the folder is removed after it.
    QTemporaryDir m_cacheFolder;
    std::unique_ptr<ImageCache> m_cache;
    // Lives only from init to cleanup, so the warnings of one row are never counted against the
    // next.
    std::unique_ptr<WarningCollector> m_warnings;
};

void ShellViewsTest::initTestCase()
{
    // Turns accessibility on as an attached screen reader would, since several tests read names,
    // roles and descriptions through QAccessible.
    QAccessible::setActive(true);
    // No view here fetches a picture; this keeps any that tried out of the user's cache folder.
    m_cache = std::make_unique<ImageCache>(m_cacheFolder.path(), std::make_shared<URLSessionHTTPClient>());
    // Only a raw pointer is handed over and m_cache keeps the ownership, so the cache must stay
    // alive for as long as views may use the shared one. It is installed before the first view is
    // made.
    ImageCache::setShared(m_cache.get());
}

void ShellViewsTest::init()
{
    // A new collector per run, so each starts with no warnings.
    m_warnings = std::make_unique<WarningCollector>();
}

void ShellViewsTest::cleanup()
{
    // By now the test function has returned and its local harness is gone, so warnings raised
    // while the view was being torn down are counted as well.
    const QStringList warnings = m_warnings->take();
    // Released before the check, because a failing QVERIFY2 returns at once and would leave the
    // collector in place.
    m_warnings.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void ShellViewsTest::everyViewLoadsWithoutWarnings_data()
{
    // The rows come from the files compiled into the module, not from a list kept here, so a view
    // added to the module is tested without touching this function.
    QTest::addColumn<QString>("view");
    const QStringList files = QDir(QStringLiteral(":/qt/qml/Tunora/Shell")).entryList({QStringLiteral("*.qml")});
    // If the module's resources were not linked in, the listing would be empty and there would be
    // nothing to test; the lower bound turns that into a failure.
    QVERIFY(files.size() >= 8);
    // A singleton is no view: the one instance is made where it is first named.
    QFile qmldir(QStringLiteral(":/qt/qml/Tunora/Shell/qmldir"));
    QVERIFY(qmldir.open(QIODevice::ReadOnly));
    QStringList singletons;
    // A singleton's qmldir line has the form "singleton Name version File.qml", so its last word
    // is the file name, in the same form as the directory entries it is compared with below.
    for (const QByteArray &line : qmldir.readAll().split('\n')) {
        if (line.startsWith("singleton "))
            singletons.append(QString::fromUtf8(line.split(' ').constLast()));
    }
    // The last four characters are the ".qml" ending: "Artwork.qml" gives the view name "Artwork",
    // which is also its key in requiredProperties.
    for (const QString &file : files) {
        if (!singletons.contains(file))
            QTest::newRow(qPrintable(file)) << file.chopped(4);
    }
}

void ShellViewsTest::everyViewLoadsWithoutWarnings()
{
    QFETCH(QString, view);
    QmlHarness harness;
    // The helpers that views hold are no items: made on their own, with nothing to look after.
    if (view == u"AccessibleChoice" || view == u"KeyboardRowDescription") {
        // These two are plain objects with no place in a window, so they are created from a
        // one-line document instead of through harness.show. The helper is declared after its
        // component and so is destroyed before it.
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport Tunora.Shell\n" + view.toUtf8() + " {}\n", QUrl());
        std::unique_ptr<QObject> helper(component.createWithInitialProperties(requiredProperties(view)));
        QVERIFY2(helper, qPrintable(component.errorString()));
        return;
    }
    // The only direct check is that the view was made. Whether it did so without complaint is
    // decided in cleanup.
    QQuickItem *item = harness.show(view, requiredProperties(view));
    QVERIFY(item);
    // Let bindings, layouts and the first frame settle.
    harness.window().grabWindow();
    // Keeps the event loop running for 50 ms, so that warnings from work a view puts off until
    // after its first frame still reach the collector.
    QTest::qWait(50);
}

void ShellViewsTest::paletteColours()
{
    // The palette is read from QML, as the views read it, and compared with literal values. Both
    // lists are matched by position, so a colour added to one must be added at the same place in
    // the other.
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Shell\nQtObject {\n"
                      "property var colours: [AppPalette.orange, AppPalette.orangeLight, AppPalette.peach,\n"
                      "    AppPalette.accent, AppPalette.background, AppPalette.backgroundDeep, AppPalette.border,\n"
                      "    AppPalette.cardFill, AppPalette.secondaryText, AppPalette.nearBlack,\n"
                      "    AppPalette.playerGrey, AppPalette.artistGrey, AppPalette.ambientMiddle,\n"
                      "    AppPalette.ambientDeep, AppPalette.playerSurface, AppPalette.flyoutRed, AppPalette.alertRed,\n"
                      "    AppPalette.windowClose, AppPalette.windowMinimize, AppPalette.windowZoom,\n"
                      "    AppPalette.placeholderText]\n}\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    const QVariantList colours = object->property("colours").toList();
    const QList<QColor> expected{{255, 106, 0}, {255, 138, 61}, {255, 173, 136}, {255, 173, 136}, {22, 21, 26},
                                 {22, 21, 26},  {52, 50, 64},   {35, 34, 43},    {184, 168, 158}, {20, 20, 20},
                                 {142, 142, 147}, {158, 158, 167}, {62, 62, 68}, {42, 42, 48}, {27, 27, 34},
                                 {255, 59, 48}, {224, 108, 117}, {255, 95, 86}, {255, 189, 46}, {39, 201, 63},
                                 {142, 142, 147}};
    // Checked before the loop, which indexes both lists with the same counter and would otherwise
    // run past the end of a shorter one.
    QCOMPARE(colours.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(colours.at(i).value<QColor>(), expected.at(i));
        QCOMPARE(colours.at(i).value<QColor>().alphaF(), 1.0);
    }
    // The same palette seen from C++: accent and peach are one colour, which matches the two equal
    // (255, 173, 136) entries in the QML list.
    QCOMPARE(AppPalette::accent(), AppPalette::peach());
}

// Every loading placeholder follows one pulse: it runs while any follows it and rests otherwise,
// and a follower counts once however often it says so, so one that stops twice, or stops and then
// goes, cannot stop the pulse of another.
void ShellViewsTest::loadingPlaceholdersShareOnePulse()
{
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    // A QML singleton has no object name to look up from C++, so a property of the root exposes
    // it. The two empty items only serve as distinct followers, which the pulse has to tell apart.
    component.setData("import QtQuick\nimport Tunora.Shell\n"
                      "Item { property QtObject pulse: LoadingPulse; Item { objectName: \"a\" } Item { objectName: \"b\" } }\n",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *pulse = root->property("pulse").value<QObject *>();
    QVERIFY(pulse);
    auto *animation = pulse->property("animation").value<QObject *>();
    QVERIFY(animation);
    // The dim resting value, read before anyone follows. The loop expects exactly this value again
    // each time the last follower leaves.
    QCOMPARE(pulse->property("opacity").toReal(), 0.45);

    // One call to follow(follower, on), and the number of followers expected after it.
    struct Step {
        const char *follower;
        bool on;
        int followers;
    };
    // The count goes 1, 1, 2, 1, 1, 1, 0, 0, 1, 0. The second "a on" must not make it 2, and the
    // second "a off" must not take it from 1 to 0 while b still follows. "b off" twice at the end
    // must stop at 0, and a later "a on" must start the pulse afresh.
    const Step steps[] = {
        {"a", true, 1}, {"a", true, 1}, {"b", true, 2}, {"a", false, 1},
        {"a", false, 1}, {"b", true, 1}, {"b", false, 0}, {"b", false, 0}, {"a", true, 1}, {"a", false, 0},
    };
    for (const Step &step : steps) {
        // Wherever the pulse stands when it stops, the placeholders rest at the same dim fill.
        if (animation->property("running").toBool())
            pulse->setProperty("opacity", 0.7);
        // The opacity was moved to 0.7 just above, while the pulse was running, so a stop that
        // merely froze the animation would be noticed: 0.45 has to be restored. At rest it is left
        // alone, since a repeated "off" has nothing to restore.
        QObject *follower = root->findChild<QObject *>(QLatin1String(step.follower));
        QVERIFY(QMetaObject::invokeMethod(pulse, "follow", Q_ARG(QVariant, QVariant::fromValue(follower)),
                                          Q_ARG(QVariant, step.on)));
        const QString where = QStringLiteral("%1 %2").arg(QLatin1String(step.follower), step.on ? "on" : "off");
        QVERIFY2(pulse->property("followers").toInt() == step.followers, qPrintable(where));
        QVERIFY2(animation->property("running").toBool() == (step.followers > 0), qPrintable(where));
        if (step.followers == 0)
            QVERIFY2(pulse->property("opacity").toReal() == 0.45, qPrintable(where));
    }
}

void ShellViewsTest::sidebarSections_data()
{
    // Here -1 stands for "no such section". The match is exact: letter case and a trailing space
    // both count, and an empty string names nothing.
    QTest::addColumn<QString>("rawValue");
    QTest::addColumn<int>("item");

    QTest::addRow("Search") << "Search" << int(MacSidebarItem::Search);
    QTest::addRow("Following") << "Following" << int(MacSidebarItem::Following);
    QTest::addRow("lower case") << "search" << -1;
    QTest::addRow("upper case") << "HOME" << -1;
    QTest::addRow("trailing space") << "Home " << -1;
    QTest::addRow("empty") << "" << -1;
}

void ShellViewsTest::sidebarSections()
{
    QFETCH(QString, rawValue);
    QFETCH(int, item);
    const auto section = macSidebarItem(rawValue);
    QCOMPARE(section ? int(*section) : -1, item);
    // A name that was found must convert back to the same string. The call is qualified because
    // the local variable rawValue, made by QFETCH, hides the function of that name.
    if (section)
        QCOMPARE(tunora::rawValue(*section), rawValue);
}

void ShellViewsTest::sidebarListsTheSectionsInOrder()
{
    // Position is meaning in these two lists: entry n must be the title and symbol of the section
    // whose enum value is n. Reordering the enum means reordering both.
    const QStringList titles{"Search", "Home",  "Songs",     "Stations", "Releases", "News",     "Events",
                             "Artists", "Likes", "Playlists", "History",  "Saves",    "Following"};
    const QStringList symbols{"magnifyingglass", "house.fill", "music.note", "dot.radiowaves.left.and.right",
                              "sparkles", "newspaper.fill", "calendar", "person.2.fill", "heart.fill",
                              "music.note.list", "clock.arrow.circlepath", "arrow.down.to.line",
                              "person.crop.circle.badge.checkmark"};

    // First the model alone, without a window: row number, item role and enum value must all
    // agree, and each title must lead back to its own section.
    MacSidebarModel model;
    QCOMPARE(model.rowCount(), 13);
    for (int row = 0; row < 13; ++row) {
        const QModelIndex index = model.index(row);
        QCOMPARE(index.data(MacSidebarModel::ItemRole).toInt(), row);
        QCOMPARE(index.data(MacSidebarModel::TitleRole).toString(), titles.at(row));
        QCOMPARE(index.data(MacSidebarModel::SystemImageRole).toString(), symbols.at(row));
        QCOMPARE(macSidebarItem(titles.at(row)), std::optional(MacSidebarItem(row)));
    }

    // Then the same order as it appears on screen, read from the rows that the view built. The
    // 900-point height gives the list far more room than the short-window test does.
    QmlHarness harness;
    QQuickItem *sidebar = harness.show(QStringLiteral("MacSidebar"), requiredProperties(QStringLiteral("MacSidebar")),
                                       QSize(260, 900));
    QVERIFY(sidebar);
    const QList<QQuickItem *> rows = sidebarRows(sidebar);
    QCOMPARE(rows.size(), 13);
    for (int row = 0; row < 13; ++row) {
        QCOMPARE(rows.at(row)->property("title").toString(), titles.at(row));
        QCOMPARE(rows.at(row)->property("item").toInt(), row);
    }
    // Two points apart, ten below the top line.
    QCOMPARE(rows.at(1)->y() - (rows.at(0)->y() + rows.at(0)->height()), 2.0);
    // The header is 80 high, the line below it takes 1 and the gap 10, so the first row starts at
    // 91 in the sidebar's own coordinates.
    QCOMPARE(rows.at(0)->mapToItem(sidebar, QPointF(0, 0)).y(), 80 + 1 + 10.0);
}

void ShellViewsTest::sidebarShowsAndAsksForTheSelection()
{
    QmlHarness harness;
    QQuickItem *sidebar = harness.show(QStringLiteral("MacSidebar"), requiredProperties(QStringLiteral("MacSidebar")),
                                       QSize(260, 900));
    QVERIFY(sidebar);
    // The signal is declared in QML, so there is no C++ member pointer to connect to and the
    // string form is needed.
    QSignalSpy select(sidebar, SIGNAL(select(int)));

    // Collects the section of each highlighted row, looking the rows up anew on each call.
    // Comparing the whole list also catches two rows being highlighted at once.
    auto selectedRows = [&] {
        QList<int> selected;
        for (QQuickItem *row : sidebarRows(sidebar)) {
            if (row->property("isSelected").toBool())
                selected.append(row->property("item").toInt());
        }
        return selected;
    };
    QCOMPARE(selectedRows(), QList<int>{int(MacSidebarItem::Home)});

    // A click on a row asks for its section; the root view owns the selection.
    QQuickItem *stations = sidebarRows(sidebar).at(int(MacSidebarItem::Stations));
    QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, stations->mapToScene({40, 10}).toPoint());
    QCOMPARE(select.size(), 1);
    // Taking the entry out leaves the spy empty, so the next takeFirst reads the signal of the
    // next click and not this one.
    QCOMPARE(select.takeFirst().at(0).toInt(), int(MacSidebarItem::Stations));
    // Plays the part of the owner: the request alone is not taken as a selection, so the test
    // writes the new value back before it expects the highlight to move.
    sidebar->setProperty("selectedSidebar", int(MacSidebarItem::Stations));
    QCOMPARE(selectedRows(), QList<int>{int(MacSidebarItem::Stations)});

    // Clicking the selected row asks for it again and changes nothing.
    QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, stations->mapToScene({40, 10}).toPoint());
    QCOMPARE(select.takeFirst().at(0).toInt(), int(MacSidebarItem::Stations));
    QCOMPARE(selectedRows(), QList<int>{int(MacSidebarItem::Stations)});

    // The brand header leads home.
    QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, QPoint(60, 40));
    QCOMPARE(select.takeFirst().at(0).toInt(), int(MacSidebarItem::Home));

    // Nothing selected: no row is highlighted.
    sidebar->setProperty("selectedSidebar", -1);
    QCOMPARE(selectedRows(), QList<int>{});
}

void ShellViewsTest::sidebarWorksFromTheKeyboard()
{
    QmlHarness harness;
    QQuickItem *sidebar = harness.show(QStringLiteral("MacSidebar"), requiredProperties(QStringLiteral("MacSidebar")),
                                       QSize(260, 900));
    QVERIFY(sidebar);
    QSignalSpy select(sidebar, SIGNAL(select(int)));
    // Gives an item's accessible name only if it is announced as a button. A missing item or
    // another role gives a marker text instead, so the final list comparison shows at which stop
    // it went wrong.
    const auto name = [](QQuickItem *item) {
        QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return accessible && accessible->role() == QAccessible::Button ? accessible->text(QAccessible::Name)
                                                                       : QStringLiteral("<not a button>");
    };

    // The brand header, then the sections in order; each stop rings itself.
    QQuickItem *first = sidebar->nextItemInFocusChain(true);
    QVERIFY(first);
    // The focus reason matters: Tab marks this as keyboard focus, as it would be for a user
    // arriving from outside the sidebar.
    first->forceActiveFocus(Qt::TabFocusReason);
    QStringList reached{name(first)};
    // Thirteen presses after the first stop make fourteen names. "Home" appears twice in the
    // expected list because the brand header bears the same name as the Home section.
    for (int i = 0; i < 13; ++i) {
        QTest::keyClick(&harness.window(), Qt::Key_Tab);
        QQuickItem *focused = harness.window().activeFocusItem();
        reached.append(name(focused));
        QVERIFY(focused->findChild<QQuickItem *>(QStringLiteral("focusRing"))->isVisible());
    }
    QCOMPARE(reached, (QStringList{"Home", "Search", "Home", "Songs", "Stations", "Releases", "News", "Events",
                                   "Artists", "Likes", "Playlists", "History", "Saves", "Following"}));

    // Space and Return ask for the focused section, once each.
    QTest::keyClick(&harness.window(), Qt::Key_Space);
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    QCOMPARE(select.size(), 2);
    QCOMPARE(select.at(0).at(0).toInt(), int(MacSidebarItem::Following));
    QCOMPARE(select.at(1).at(0).toInt(), int(MacSidebarItem::Following));
    // A mouse click selects and takes the focus there, without a ring.
    QQuickItem *stations = sidebarRows(sidebar).at(int(MacSidebarItem::Stations));
    QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, stations->mapToScene({40, 10}).toPoint());
    QCOMPARE(select.size(), 3);
    // The click must move the focus off Following to the clicked row. The ring is tied to how the
    // focus came, so it stays hidden here although the row has the focus.
    QCOMPARE(harness.window().activeFocusItem(), stations);
    QVERIFY(!stations->findChild<QQuickItem *>(QStringLiteral("focusRing"))->isVisible());
}

void ShellViewsTest::sidebarRowsLightUpOnHover()
{
    QmlHarness harness;
    QQuickItem *sidebar = harness.show(QStringLiteral("MacSidebar"), requiredProperties(QStringLiteral("MacSidebar")),
                                       QSize(260, 900));
    QVERIFY(sidebar);
    const QList<QQuickItem *> rows = sidebarRows(sidebar);
    // Both helpers read the colour that the item currently holds and not a rendered pixel, so they
    // need no frame to be drawn.
    auto titleColour = [](QQuickItem *row) {
        return row->findChild<QQuickItem *>(QStringLiteral("title"))->property("color").value<QColor>();
    };
    auto backgroundColour = [](QQuickItem *row) {
        return row->property("background").value<QQuickItem *>()->property("color").value<QColor>();
    };
    QQuickItem *home = rows.at(int(MacSidebarItem::Home));
    QQuickItem *songs = rows.at(int(MacSidebarItem::Songs));
    const QColor idle(158, 158, 167);

    QCOMPARE(titleColour(songs), idle);
    // With no pointer over it a row has a fully transparent background, so alpha 0 is checked and
    // the colour channels don't matter.
    QCOMPARE(backgroundColour(songs).alpha(), 0);
    QTest::mouseMove(&harness.window(), songs->mapToScene({60, 10}).toPoint());
    // The hover state may change only once the event loop has run, so it is waited for. The
    // colours depend on it and are compared afterwards.
    QTRY_VERIFY(songs->property("hovered").toBool());
    QCOMPARE(titleColour(songs), QColor(Qt::white));
    QCOMPARE(backgroundColour(songs), QColor::fromRgbF(1, 1, 1, 0.05f));

    // The selected row keeps the accent under the pointer, with no hover background.
    QTest::mouseMove(&harness.window(), home->mapToScene({60, 10}).toPoint());
    QTRY_VERIFY(home->property("hovered").toBool());
    // Checked only after Home has taken the hover; the pointer can be over just one row, so Songs
    // must have fallen back to its idle colour.
    QVERIFY(!songs->property("hovered").toBool());
    QCOMPARE(titleColour(songs), idle);
    QCOMPARE(titleColour(home), AppPalette::accent());
    QCOMPARE(backgroundColour(home).alpha(), 0);
}

void ShellViewsTest::sidebarDrawsItsRows()
{
    QmlHarness harness;
    QQuickItem *sidebar = harness.show(QStringLiteral("MacSidebar"), requiredProperties(QStringLiteral("MacSidebar")),
                                       QSize(260, 720));
    QVERIFY(sidebar);
    const QImage picture = harness.window().grabWindow();
    QVERIFY(!picture.isNull());
    // Besides the size, this confirms one picture pixel per window point. The fixed coordinates
    // below are window points used directly as pixel positions and would miss their targets on a
    // scaled picture.
    QCOMPARE(picture.size(), QSize(260, 720));

    // The background is the palette's, not the window's, with drawing on it.
    QCOMPARE(picture.pixelColor(130, 700), AppPalette::background());
    // Counts pixels that differ from the background. A sidebar that painted only its fill would
    // pass the check above, so at least some thousands of pixels must hold text, symbols or lines.
    const int drawn = countPixelsUnlike(picture, AppPalette::background());
    QVERIFY2(drawn > 3000, qPrintable(QString::number(drawn)));
    // The trailing line and the line under the header.
    QCOMPARE(picture.pixelColor(259, 400), AppPalette::border());
    QCOMPARE(picture.pixelColor(130, 80), AppPalette::border());

    // The selected row (Home) carries the accent bar on its trailing edge and accent-coloured text.
    QQuickItem *home = sidebarRows(sidebar).at(int(MacSidebarItem::Home));
    const QPointF homeTop = home->mapToScene({0, 0});
    // Sampled at the row's middle height and two pixels in from the trailing line, where the bar
    // stands.
    QCOMPARE(picture.pixelColor(257, int(homeTop.y() + home->height() / 2)), AppPalette::accent());
    int accentPixels = 0;
    // Counts text pixels near the accent (255, 173, 136), with some tolerance for smoothed edges.
    // The idle grey (158, 158, 167) fails on red, white fails on blue, and columns 20 to 199 leave
    // out the accent bar at 257, so only the row's own content counts.
    for (int x = 20; x < 200; ++x) {
        for (int y = int(homeTop.y()); y < int(homeTop.y() + home->height()); ++y) {
            const QColor pixel = picture.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() > 120 && pixel.blue() > 90 && pixel.blue() < 170)
                ++accentPixels;
        }
    }
    QVERIFY2(accentPixels > 30, qPrintable(QString::number(accentPixels)));
}

void ShellViewsTest::sidebarRowsScrollWhenTheWindowIsShort()
{
    QmlHarness harness;
    QQuickItem *sidebar = harness.show(QStringLiteral("MacSidebar"), requiredProperties(QStringLiteral("MacSidebar")),
                                       QSize(260, 300));
    QVERIFY(sidebar);
    auto *rows = sidebar->findChild<QQuickItem *>(QStringLiteral("rows"));
    QVERIFY(rows);
    // At 300 points the rows need more height than the list gets, so the list has something to
    // scroll instead of squeezing its rows together.
    QVERIFY(rows->property("contentHeight").toReal() > rows->height());
    auto *header = sidebar->findChild<QQuickItem *>(QStringLiteral("brandHeader"));
    // The header must stay at the very top and keep its full 80 points; the shortage of height is
    // the list's to bear.
    QCOMPARE(header->mapToScene({0, 0}).y(), 0.0);
    QCOMPARE(header->height(), 80.0);
}

void ShellViewsTest::errorStateShowsTheMessageVerbatim()
{
    // Contains tags and an ampersand on purpose: read as rich text, it would lose its tags and
    // show in bold.
    const QString message = QStringLiteral("<b>The catalog request failed (503).</b> & more");
    QmlHarness harness;
    QQuickItem *view = harness.show(QStringLiteral("ErrorStateView"), {{QStringLiteral("message"), message}}, QSize(500, 400));
    QVERIFY(view);
    QSignalSpy retry(view, SIGNAL(retry()));

    auto *text = view->findChild<QQuickItem *>(QStringLiteral("message"));
    QCOMPARE(text->property("text").toString(), message);
    // The text property returns the same string whatever the format, so the comparison above can't
    // tell whether the tags are shown or interpreted. This check does.
    QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
    QStringList texts;
    for (QQuickItem *item : view->findChildren<QQuickItem *>()) {
        // Compares the exact class name, so only plain Text items are gathered, wherever they sit
        // among the view's object children.
        if (item->metaObject()->className() == QByteArrayLiteral("QQuickText"))
            texts.append(item->property("text").toString());
    }
    QVERIFY(texts.contains(QStringLiteral("Couldn’t Load Tunora")));
    QVERIFY(texts.contains(QStringLiteral("Try Again")));

    auto *button = view->findChild<QQuickItem *>(QStringLiteral("retryButton"));
    QTest::mouseClick(&harness.window(), Qt::LeftButton, {},
                      button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
    QCOMPARE(retry.size(), 1);

    // From the keyboard: one stop, pressed by Space and by Return, once each.
    QCOMPARE(view->nextItemInFocusChain(true), button);
    button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&harness.window(), Qt::Key_Space);
    QCOMPARE(retry.size(), 2);
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    QCOMPARE(retry.size(), 3);
}

void ShellViewsTest::loadingStateIsLabelled()
{
    QmlHarness harness;
    QQuickItem *view = harness.show(QStringLiteral("LoadingStateView"), {}, QSize(500, 300));
    QVERIFY(view);
    // The view's own wish, which does not depend on the 300-point window it is shown in.
    QCOMPARE(view->implicitHeight(), 220.0);
    bool labelled = false;
    // An item without a text property gives an empty string here, so all items can be asked
    // without sorting them by type first.
    for (QQuickItem *item : view->findChildren<QQuickItem *>())
        labelled |= item->property("text").toString() == QStringLiteral("Loading Tunora…");
    QVERIFY(labelled);
}

void ShellViewsTest::focusFollowerScrollsLeast_data()
{
    QTest::addColumn<qreal>("start");
    QTest::addColumn<qreal>("itemStart");
    QTest::addColumn<qreal>("itemLength");
    QTest::addColumn<qreal>("expected");
    // A view 300 long over content 0 to 1000, with a margin of 24.
    QTest::newRow("already shown") << 100.0 << 200.0 << 50.0 << 100.0;
    // The far edge with its margin is 400 + 50 + 24 = 474, and 474 - 300 = 174 just brings it in.
    // The next row does the same at the near edge: 300 - 24 = 276.
    QTest::newRow("below: its bottom edge comes up") << 0.0 << 400.0 << 50.0 << 174.0;
    QTest::newRow("above: its top edge comes down") << 500.0 << 300.0 << 50.0 << 276.0;
    // 10 - 24 would be -14, which is held at 0.
    QTest::newRow("near the start: not past the start") << 300.0 << 10.0 << 40.0 << 0.0;
    // 1290 + 10 + 24 - 300 would be 1024, which is held at 1000, the last position the view may
    // scroll to.
    QTest::newRow("near the end: not past the end") << 0.0 << 1290.0 << 10.0 << 1000.0;
    // 400 doesn't fit into 300, so both edges can't be shown; the start wins, and without a
    // margin.
    QTest::newRow("taller than the view: its top shows") << 0.0 << 500.0 << 400.0 << 500.0;
    // 280 leaves 20 free in 300, so the margin becomes 10 on either side instead of 24. The end
    // then gives 600 + 280 + 10 - 300 = 590, and the start gives the same: 600 - 10.
    QTest::newRow("a margin that leaves no room shrinks") << 0.0 << 600.0 << 280.0 << 590.0;
}

void ShellViewsTest::focusFollowerScrollsLeast()
{
    QFETCH(qreal, start);
    QFETCH(qreal, itemStart);
    QFETCH(qreal, itemLength);
    QFETCH(qreal, expected);
    // The fixed arguments are the view's length of 300, the lowest and highest scroll position of
    // 0 and 1000, and the margin of 24.
    QCOMPARE(FocusFollower::scrolledTo(start, 300, 0, 1000, itemStart, itemLength, 24), expected);
}

namespace {

// A page like the app's: buttons, a horizontal rail of lazily built cards, a keyboard list that
// does not scroll itself, and more buttons, in one scrolling column.
const char *const followedPage = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
Rectangle {
    id: page
    FocusFollower { scope: page }
    Flickable {
        objectName: "column"
        anchors.fill: parent
        contentHeight: content.height
        Column {
            id: content
            width: parent.width
            Repeater { model: 8; Button { text: "Top " + index; Accessible.name: text; height: 60 } }
            ListView {
                objectName: "rail"
                orientation: ListView.Horizontal
                width: parent.width
                height: 60
                model: 30
                delegate: Button { text: "Card " + index; Accessible.name: text; width: 90; height: 60 }
            }
            KeyboardListView {
                objectName: "list"
                Accessible.name: "Rows"
                width: parent.width
                height: contentHeight
                interactive: false
                model: 30
                delegate: Rectangle {
                    required property int index
                    width: 100; height: 40
                    Accessible.name: "Row " + index
                }
            }
            Repeater { model: 4; Button { text: "Bottom " + index; Accessible.name: text } }
        }
    }
}
)";

// The followed page in `harness`'s window; null when it does not load (the harness says why).
QQuickItem *showFollowedPage(QmlHarness &harness)
{
    QQmlComponent component(&harness.engine());
    component.setData(followedPage, QUrl());
    // The window is small on purpose. Eight buttons of 60 points already fill 480 of the column,
    // so the rail, the list and the last buttons start out of view, and thirty cards of 90 points
    // far exceed the 400-point width.
    return harness.create(component, {}, QSize(400, 300));
}

} // namespace

void ShellViewsTest::tabReachesEveryControlInView()
{
    QmlHarness harness;
    QQuickItem *page = showFollowedPage(harness);
    QVERIFY(page);
    // Returns the names of the stops in the order in which Tab reached them.
    const QStringList names = walkWithTab(harness.window(), page);
    // A failed check inside a helper returns only from the helper, so the test has to stop here
    // itself and not go on to compare an incomplete list.
    if (QTest::currentTestFailed())
        return;
    QStringList expected;
    for (int i = 0; i < 8; ++i)
        expected << QStringLiteral("Top %1").arg(i);
    // The cards are built lazily, so most don't exist when the walk begins. Expecting all thirty
    // makes sure Tab goes on to cards not yet built instead of leaving the rail at its last
    // visible one.
    for (int i = 0; i < 30; ++i)
        expected << QStringLiteral("Card %1").arg(i);
    // The keyboard list is one single stop under its own name; its thirty rows are reached with
    // the arrow keys and not with Tab. That makes 8 + 30 + 1 + 4 = 43 stops in all.
    expected << QStringLiteral("Rows");
    for (int i = 0; i < 4; ++i)
        expected << QStringLiteral("Bottom %1").arg(i);
    QCOMPARE(names, expected);
}

void ShellViewsTest::keyboardListMovesAsADesktopList()
{
    QmlHarness harness;
    QQuickItem *page = showFollowedPage(harness);
    QVERIFY(page);
    QQuickItem *list = findItem(page, QStringLiteral("list"));
    QVERIFY(list);
    // Reached by Tab like a user would, then moved by keys: each key lands on a row, which comes
    // into view in the page and is named to a screen reader.
    for (int press = 0; press < 60 && harness.window().activeFocusItem() != list; ++press)
        QTest::keyClick(&harness.window(), Qt::Key_Tab);
    // The list is the 39th stop, after eight buttons and thirty cards, so 60 presses are ample.
    // The limit ends the loop if the focus never arrives, and this check then fails.
    QCOMPARE(harness.window().activeFocusItem(), list);
    const struct {
        Qt::Key key;
        int row;
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_End, 29}, {Qt::Key_Up, 28}, {Qt::Key_PageUp, 22},
                 {Qt::Key_Home, 0}, {Qt::Key_PageDown, 6}, {Qt::Key_Up, 5}, {Qt::Key_Home, 0}, {Qt::Key_Up, 0}};
    // The steps build on each other, each starting from the row the last one left. Page keys move
    // six rows here, from 28 to 22 and from 0 to 6, and Up on row 0 stays there.
    for (const auto &step : steps) {
        QTest::keyClick(&harness.window(), step.key);
        QCOMPARE(list->property("keyboardRow").toInt(), step.row);
        const QString name = QStringLiteral("Row %1").arg(step.row);
        // The focus stays on the list while the row changes, so the row is announced as the list's
        // description. focusRevealItem must name the same row, as that is the item to be scrolled
        // into view.
        QCOMPARE(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description), name);
        auto *row = list->property("focusRevealItem").value<QQuickItem *>();
        QVERIFY(row);
        QCOMPARE(accessibleName(row), name);
        // Waited for, unlike the checks above, because the page may need a moment to scroll. The
        // list itself doesn't scroll, so it is the page around it that has to move.
        QTRY_VERIFY2(isShownIn(row, page), qPrintable(name));
    }
    // The last step left the list on row 0, so that is the row Return must activate, once.
    QSignalSpy activated(list, SIGNAL(rowActivated(int)));
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), 0);
}

void ShellViewsTest::pageLoadWritesOnlyTheNewestLoad_data()
{
    // Steps: "begin" starts load N (numbered from 0), "ok N" and "fail N" answer it, "supersede"
    // drops what the running loads would write.
    QTest::addColumn<QStringList>("steps");
    // The signal counts tell a real change from a repeated value. Two begins in a row raise one
    // loading signal, because the state was already loading.
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("loadingSignals");
    QTest::addColumn<int>("errorSignals");
    QTest::newRow("one load answers") << QStringList{"begin", "ok 0"} << false << "" << 2 << 0;
    QTest::newRow("one load fails") << QStringList{"begin", "fail 0"} << false << "Offline" << 2 << 1;
    QTest::newRow("a late failure of an older load is dropped")
        << QStringList{"begin", "begin", "ok 1", "fail 0"} << false << "" << 2 << 0;
    QTest::newRow("a late answer does not end the newer load")
        << QStringList{"begin", "begin", "ok 0"} << true << "" << 1 << 0;
    // Loading turns on, off and on again, which makes three signals; the error is set and then
    // cleared, which makes two.
    QTest::newRow("a new load clears the failure") << QStringList{"begin", "fail 0", "begin"} << true << "" << 3 << 2;
    QTest::newRow("the page went: nothing is written")
        << QStringList{"begin", "supersede", "fail 0", "ok 0"} << true << "" << 1 << 0;
    QTest::newRow("the same state again says nothing")
        << QStringList{"begin", "fail 0", "begin", "fail 1"} << false << "Offline" << 4 << 3;
}

void ShellViewsTest::pageLoadWritesOnlyTheNewestLoad()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, loading);
    QFETCH(QString, error);
    QFETCH(int, loadingSignals);
    QFETCH(int, errorSignals);
    PageLoad state;
    QSignalSpy loadingChanged(&state, &PageLoad::isLoadingChanged);
    QSignalSpy errorChanged(&state, &PageLoad::errorMessageChanged);
    // Keeps the stamp of each load, so position N belongs to load N and an answer can be given
    // late or out of order.
    QList<PageLoad::Stamp> stamps;
    // A step naming load N must come after the begin that created it, since its number indexes the
    // stamps directly. Words other than the three tested first are taken as a failure.
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("begin"))
            stamps.append(state.begin());
        else if (words[0] == QLatin1String("supersede"))
            state.supersede();
        else if (words[0] == QLatin1String("ok"))
            state.succeed(stamps.at(words[1].toInt()));
        else
            state.fail(stamps.at(words[1].toInt()), QStringLiteral("Offline"));
    }
    QCOMPARE(state.isLoading(), loading);
    QCOMPARE(state.errorMessage(), error);
    // The error flag has to follow the message: an empty message means no error.
    QCOMPARE(state.hasError(), !error.isEmpty());
    QCOMPARE(loadingChanged.size(), loadingSignals);
    QCOMPARE(errorChanged.size(), errorSignals);
}

namespace {

// A page's input, as a view model holds it.
class PageInput : public QObject {
    Q_OBJECT
public:
    // Public so that the test can hand the field itself to setInput, together with the signal that
    // announces it.
    QString slug;
Q_SIGNALS:
    void slugChanged();
};

} // namespace

void ShellViewsTest::pageLoadFollowsTheScreen_data()
{
    // Steps: "on" and "off" set the screen state, "slug X" sets the input, "ok N" answers load N
    // (numbered from 0). The page's work begins a load for the slug when it starts.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("loading");
    QTest::newRow("off screen an input changes and nothing starts") << QStringList{"slug a"} << QStringList{"slug a"}
                                                                   << false;
    QTest::newRow("coming on screen starts with the inputs set before")
        << QStringList{"slug a", "on"} << QStringList{"slug a", "on screen", "start a"} << true;
    // Coming on screen begins load 0, and the two slugs begin loads 1 and 2, so "ok 2" answers the
    // newest. No "stop" is logged between them: a new input starts the work again without calling
    // the stop function.
    QTest::newRow("each change on screen starts again")
        << QStringList{"on", "slug a", "slug b", "ok 2"}
        << QStringList{"on screen", "start ", "slug a", "start a", "slug b", "start b", "wrote 2"} << false;
    QTest::newRow("the same value again changes nothing")
        << QStringList{"on", "slug a", "slug a"} << QStringList{"on screen", "start ", "slug a", "start a"} << true;
    // The answer to load 0 comes after the page has gone, so no "wrote 0" follows, and loading
    // stays true. The later slug is stored and announced but starts nothing.
    QTest::newRow("going off stops the work and drops its answer")
        << QStringList{"on", "off", "ok 0", "slug a"} << QStringList{"on screen", "start ", "off screen", "stop", "slug a"}
        << true;
    // The second "on" begins load 1, so the answer to load 0 is out of date and only load 1 is
    // written.
    QTest::newRow("back on, only the newest load writes")
        << QStringList{"on", "off", "on", "ok 0", "ok 1"}
        << QStringList{"on screen", "start ", "off screen", "stop", "on screen", "start ", "wrote 1"} << false;
    QTest::newRow("the same screen state again says nothing")
        << QStringList{"on", "on", "off", "off"} << QStringList{"on screen", "start ", "off screen", "stop"} << true;
}

void ShellViewsTest::pageLoadFollowsTheScreen()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, log);
    QFETCH(bool, loading);
    PageLoad state;
    PageInput input;
    QStringList written;
    QList<PageLoad::Stamp> stamps;
    // The first function does the page's work and the second stops it. Both write to the same log
    // as the signals below, which is what makes their relative order visible.
    state.setWork(
        [&] {
            written.append(QStringLiteral("start ") + input.slug);
            stamps.append(state.begin());
        },
        [&] { written.append(QStringLiteral("stop")); });
    connect(&state, &PageLoad::isOnScreenChanged, this,
            [&] { written.append(state.isOnScreen() ? QStringLiteral("on screen") : QStringLiteral("off screen")); });
    // Logs the field as it stands when the signal arrives, so the log is right only if setInput
    // stores the new value before it announces it.
    connect(&input, &PageInput::slugChanged, this, [&] { written.append(QStringLiteral("slug ") + input.slug); });
    for (const QString &step : std::as_const(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        // The branches are tried in this order, and a step that is neither a screen state nor a
        // slug is an answer. succeed returns whether the stamp was still current, so "wrote N" is
        // logged only for an answer that counted.
        if (words[0] == QLatin1String("on") || words[0] == QLatin1String("off"))
            state.setIsOnScreen(words[0] == QLatin1String("on"));
        else if (words[0] == QLatin1String("slug"))
            state.setInput(&input, &PageInput::slugChanged, input.slug, words[1]);
        else if (state.succeed(stamps.at(words[1].toInt())))
            written.append(QStringLiteral("wrote ") + words[1]);
    }
    QCOMPARE(written, log);
    QCOMPARE(state.isLoading(), loading);
}

// Makes the application object and runs the slots. The .moc file has to be included after it, or
// at least after both classes, because they are declared with Q_OBJECT in a source file and not in
// a header.
QTEST_MAIN(ShellViewsTest)
#include "tst_shellviews.moc"
