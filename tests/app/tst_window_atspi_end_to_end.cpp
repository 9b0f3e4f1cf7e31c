#include "AppConfiguration.h"
#include "AppQmlModules.h"
#include "AtspiBus.h"
#include "AuthSession.h"
#include "DevServerProcess.h"
#include "FocusMoves.h"
#include "HeardOnTheBus.h"
#include "KeyboardWalk.h"
#include "MacSidebarItem.h"
#include "MacWindowManager.h"
#include "MusicLibrary.h"
#include "PlayerController.h"
#include "QmlHarness.h"
#include "ScopedEnvironmentVariable.h"
#include "SkipMissing.h"
#include "TestHome.h"
#include "TunoraApp.h"
#include "URLSessionHTTPClient.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMetaMethod>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <numeric>
#include <optional>

using namespace tunora;
using namespace tunora::test;

namespace {

AppConfiguration configurationFor(const DevServerProcess &server)
{
    const QString host = server.host();
    return AppConfiguration::live(QJsonObject{
        {"SupabaseHost", host},
        {"SupabasePublishableKey", QString::fromUtf8(server.publishableKey())},
        {"SearchAPIHost", host},
        {"RecommendationsAPIHost", host},
        {"TunoraAPIHost", host},
        {"ClerkPublishableKey", server.authPublishableKey()},
    });
}

bool isInside(QQuickItem *item, QQuickItem *area)
{
    return item && area && (item == area || area->isAncestorOf(item));
}

// Where a control lies, for a failure message.
QString pathOf(QQuickItem *item)
{
    QStringList path;
    for (; item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            path.prepend(item->objectName());
    }
    return path.join(QLatin1Char('/'));
}

// The control under `area` that Tab stops on, at `path` with this accessible name: the same
// control, made again where a list was drawn anew. It may show only while it has the focus.
QQuickItem *findStop(QQuickItem *area, const QString &path, const QString &name)
{
    for (QQuickItem *child : area->childItems()) {
        if (child->activeFocusOnTab() && pathOf(child) == path && accessibleName(child) == name)
            return child;
        if (!child->isVisible())
            continue;
        if (QQuickItem *inside = findStop(child, path, name))
            return inside;
    }
    return nullptr;
}

// The files a control comes from: the view it is the whole of, and the view that declares it.
QSet<QString> viewsOf(QQuickItem *item)
{
    QSet<QString> views{QString::fromLatin1(item->metaObject()->className()).section(QStringLiteral("_QML"), 0, 0)
                        + QStringLiteral(".qml")};
    if (const QQmlContext *context = qmlContext(item))
        views.insert(context->baseUrl().fileName());
    return views;
}

// The kinds of control a user presses.
const QList<QAccessible::Role> pressedRoles{QAccessible::Button,   QAccessible::PageTab,     QAccessible::Link,
                                            QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ButtonMenu};

// Which of `views` have a control that Tab stops on and a user presses, shown, under `area`: a
// page's field shows before the list it searches.
QSet<QString> viewsWithStops(QQuickItem *area, const QStringList &views)
{
    QSet<QString> found;
    for (const QPointer<QQuickItem> &stop : tabStopsIn(area)) {
        const QAccessibleInterface *accessible = stop ? QAccessible::queryAccessibleInterface(stop) : nullptr;
        if (stop && stop->isVisible() && accessible && pressedRoles.contains(accessible->role()))
            found.unite(viewsOf(stop).intersect(QSet<QString>(views.cbegin(), views.cend())));
    }
    return found;
}

} // namespace

// Voice control and switch access press a control through the Action interface of the
// accessibility bus: in every section of main()'s window over the local backend, each control Tab
// stops on does, pressed that way, what it does for Space; and one that can be chosen says so.
class WindowAtspiEndToEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    DevServerProcess m_server;
    std::optional<ScopedEnvironmentVariable> m_trust;
    std::unique_ptr<TunoraApp> m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_rootView = nullptr;
    QString m_address;
    std::optional<QDBusConnection> m_bus;
    // Controls outside the pages (sidebar, toolbar, player), pressed once for all sections.
    QSet<QString> m_pressedOutside;
    QList<QUrl> m_opened;
    PlayerController::MacPlayerMode m_playerMode = {};
    // A check of the test itself: with TUNORA_TEST_REDRAWS_BEFORE_PRESS=N, a section's page is
    // drawn anew between finding each of its controls and pressing it, the first N times the
    // control is found (the section left and chosen again, as coming back to it does), so that a
    // control held across the bus calls shows at once.
    int m_redrawsBeforePress = 0;

    QObject *rootModel() const { return m_rootView->property("model").value<QObject *>(); }
    void select(MacSidebarItem item);
    // Leaves `section` for another and comes back: its page draws what it reloads anew.
    void comeBackTo(MacSidebarItem section);
    // Closes what a press opened over the window, and puts the window back as it was.
    void putBack(MacSidebarItem section);
    // Signs in with a seed account through the e-mail form.
    void signIn();
    // Where the focus is, for a failure message.
    QString focusDescription() const;

public Q_SLOTS:
    // What a press would have opened in the browser.
    void openInBrowser(const QUrl &url) { m_opened.append(url); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyStopDoesWhatItsPressSays_data();
    void everyStopDoesWhatItsPressSays();
    void goingBackToHomeIsHeardOnce_data();
    void goingBackToHomeIsHeardOnce();
    void aSongPageSaysItIsLoading();
};

void WindowAtspiEndToEndTest::initTestCase()
{
    registerAtspiTypes();
    m_redrawsBeforePress = qEnvironmentVariableIntValue("TUNORA_TEST_REDRAWS_BEFORE_PRESS");
    m_address = accessibilityBusAddress();
    if (m_address.isEmpty())
        TUNORA_SKIP_MISSING("No accessibility bus in this session (at-spi2-core).");
    m_bus.emplace(QDBusConnection::connectToBus(m_address, QStringLiteral("atspi-reader")));
    QVERIFY(m_bus->isConnected());

    QVERIFY(m_home.isValid());
    useAsHome(m_home);
    qputenv("TUNORA_AUDIO_OUTPUT", "null");
    QVERIFY(startTestKeyring());
    // Links open nothing outside the test.
    for (const char *scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openInBrowser");
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_trust.emplace(QByteArray("TUNORA_EXTRA_CA_CERTS"), m_server.certificateAuthorityPath().toUtf8());
    m_app = std::make_unique<TunoraApp>(configurationFor(m_server),
                                        TunoraApp::Folders{m_home.filePath("pictures"), m_home.filePath("downloads"),
                                                           m_home.filePath("defaults.json")});
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Tunora/App/Main.qml")));
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    QVERIFY(m_window);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY(m_rootView = m_window->findChild<QQuickItem *>(QStringLiteral("rootView")));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<QObject *>(QStringLiteral("accountSheet"))->property("profilePage")
                                 .value<QObject *>(), 30'000);
    // A song in the player, so that its controls take the focus.
    QTRY_VERIFY_WITH_TIMEOUT(m_app->library().homeCatalog() && !m_app->library().homeCatalog()->newReleases.isEmpty(), 30'000);
    m_app->player().play(m_app->library().homeCatalog()->newReleases.mid(0, 3), 0, QStringLiteral("test"));
    QTRY_VERIFY_WITH_TIMEOUT(m_app->player().isPlaying(), 30'000);
    m_playerMode = m_app->player().macPlayerMode();
}

void WindowAtspiEndToEndTest::cleanupTestCase()
{
    for (const char *scheme : {"http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    m_engine.reset();
    m_app.reset();
    QTRY_COMPARE_WITH_TIMEOUT(URLSessionHTTPClient::sendsRunning(), 0, 30'000);
    if (m_server.isRunning())
        QCOMPARE(m_server.stop(), 0);
}

void WindowAtspiEndToEndTest::select(MacSidebarItem item)
{
    QVERIFY(rootModel()->setProperty("selectedSidebar", int(item)));
    while (rootModel()->property("shownDepth").toInt() > 0)
        QVERIFY(QMetaObject::invokeMethod(rootModel(), "pop", Q_ARG(int, int(item))));
}

void WindowAtspiEndToEndTest::comeBackTo(MacSidebarItem section)
{
    select(section == MacSidebarItem::Home ? MacSidebarItem::Songs : MacSidebarItem::Home);
    select(section);
}

void WindowAtspiEndToEndTest::putBack(MacSidebarItem section)
{
    const auto openPopups = [this] {
        QList<QPointer<QObject>> open;
        for (QObject *popup : m_window->findChildren<QObject *>()) {
            if (popup->inherits("QQuickPopup") && popup->property("visible").toBool())
                open.append(popup);
        }
        return open;
    };
    for (const QPointer<QObject> &popup : openPopups()) {
        if (popup)
            QMetaObject::invokeMethod(popup, "close");
    }
    QTRY_VERIFY(openPopups().isEmpty());
    PlayerController &player = m_app->player();
    if (player.showExpandedPlayer())
        player.setShowExpandedPlayer(false);
    if (player.macPlayerMode() != m_playerMode)
        player.setMacPlayerMode(m_playerMode);
    // A guest's preview that plays out opens the sign-in prompt over whatever the test does: the
    // song waits paused.
    if (player.isPlaying()) {
        player.togglePlayPause();
        QTRY_VERIFY(!player.isPlaying());
    }
    if (player.isRightSidebarOpen())
        player.setIsRightSidebarOpen(false);
    if (MacWindowManager::shared().isMiniMode())
        MacWindowManager::shared().restoreStandardWindow();
    if (m_window->windowStates() != Qt::WindowNoState || !m_window->isVisible()) {
        m_window->showNormal();
        m_window->resize(1180, 720);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    select(section);
}

void WindowAtspiEndToEndTest::signIn()
{
    auto *sheet = m_window->findChild<QObject *>(QStringLiteral("accountSheet"));
    QVERIFY(sheet);
    QVERIFY(QMetaObject::invokeMethod(sheet, "open"));
    QTRY_VERIFY(sheet->property("opened").toBool());
    auto *content = sheet->property("contentItem").value<QQuickItem *>();
    QQuickItem *email = nullptr;
    QTRY_VERIFY(email = findItem(content, QStringLiteral("emailButton")));
    email->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window, Qt::Key_Return);
    QQuickItem *identifier = nullptr;
    QTRY_VERIFY(identifier = findItem(content, QStringLiteral("emailIdentifier")));
    QQuickItem *password = findItem(content, QStringLiteral("emailPassword"));
    QVERIFY(password);
    // A key can reach the window after keyClick() returns (see the Tab round below): each field
    // is left only once it holds them all.
    const auto type = [this](QQuickItem *field, const QString &text) {
        field->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_window->activeFocusItem(), field);
        for (const QChar character : text)
            QTest::keyClick(m_window, character.toLatin1());
        QTRY_COMPARE(field->property("length").toInt(), text.size());
    };
    type(identifier, QStringLiteral("ada@tunora.test"));
    type(password, QString::fromLatin1(DevServerProcess::demoPassword));
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(m_app->authSession()->isSignedIn(), 20'000);
    QTRY_VERIFY(!sheet->property("opened").toBool());
}

QString WindowAtspiEndToEndTest::focusDescription() const
{
    QQuickItem *focused = m_window->activeFocusItem();
    QString path;
    for (QQuickItem *item = focused; item; item = item->parentItem()) {
        path.prepend(QStringLiteral("/%1(%2)").arg(item->objectName(), QString::fromLatin1(item->metaObject()->className())));
    }
    return QStringLiteral("the focus on \"%1\" %2").arg(accessibleName(focused), path);
}

void WindowAtspiEndToEndTest::everyStopDoesWhatItsPressSays_data()
{
    QTest::addColumn<MacSidebarItem>("section");
    // Signed out, Playlists and Saves show a notice without a control.
    QTest::addColumn<bool>("pageHasControls");
    // Typed into the Search page, whose results are then the only stops pressed: its field's clear
    // button and its filters would take the results away.
    QTest::addColumn<QString>("query");
    // Views whose controls are buttons pressed here, each waited for and pressed at least once;
    // every page with controls names at least one.
    QTest::addColumn<QStringList>("views");
    const QHash<MacSidebarItem, QStringList> views{
        {MacSidebarItem::Home,
         {"MacArtistCard.qml", "MacEventCard.qml", "MacSongGridCard.qml", "MacStationCard.qml", "MacTriColumnSongRow.qml",
          "SeeAllLink.qml"}},
        {MacSidebarItem::Search, {"MacSearchView.qml"}},
        {MacSidebarItem::Songs, {"FilterChip.qml", "GenreChip.qml", "SongsHeader.qml"}},
        {MacSidebarItem::Stations, {"StationCard.qml"}},
        {MacSidebarItem::Releases, {"MacSongCard.qml"}},
        {MacSidebarItem::News, {"MacNewsArticleFullCard.qml", "MacNewsView.qml"}},
        {MacSidebarItem::Events, {"EventsView.qml"}},
        {MacSidebarItem::Artists, {"MacArtistsDirectoryView.qml"}},
        // Signed out: the card that asks to sign in.
        {MacSidebarItem::Likes, {"BrowseSignInCard.qml"}},
        {MacSidebarItem::History, {"MacHistorySongRow.qml", "MacHistoryView.qml"}},
        {MacSidebarItem::Following, {"BrowseSignInCard.qml"}},
    };
    for (MacSidebarItem item : allMacSidebarItems())
        QTest::addRow("%s", qPrintable(rawValue(item)))
            << item << (item != MacSidebarItem::Playlists && item != MacSidebarItem::Saves) << QString() << views.value(item);
    QTest::addRow("Search, with results") << MacSidebarItem::Search << true << QStringLiteral("kaze umuhire")
                                          << QStringList{"MacSearchView.qml", "SearchSongGridItem.qml", "TopResultCard.qml"};
}

void WindowAtspiEndToEndTest::everyStopDoesWhatItsPressSays()
{
    QFETCH(MacSidebarItem, section);
    QFETCH(bool, pageHasControls);
    QFETCH(QString, query);
    QFETCH(QStringList, views);
    putBack(section);
    QQuickItem *stacks = findItem(m_rootView, QStringLiteral("sectionStacks"));
    QVERIFY(stacks);
    // The search's results, once they are all in: the search answered, its sections shown.
    const auto searchModel = [&]() -> QObject * {
        QQuickItem *view = findItem(stacks, QStringLiteral("macSearchView"));
        return view ? view->property("model").value<QObject *>() : nullptr;
    };
    const auto results = [&]() -> QQuickItem * {
        QObject *model = searchModel();
        QQuickItem *block = findItem(stacks, QStringLiteral("resultsBlock"));
        QQuickItem *top = block ? findItem(block, QStringLiteral("topResultCard")) : nullptr;
        const bool settled = model && !model->property("isSearching").toBool() && top && top->isVisible()
            && findItem(block, QStringLiteral("songsSection"))->isVisible()
            && findItem(block, QStringLiteral("artistsSection"))->isVisible();
        return settled ? block : nullptr;
    };
    const auto clearSearch = qScopeGuard([&] {
        if (QObject *model = searchModel(); model && !query.isEmpty())
            model->setProperty("query", QString());
    });
    if (!query.isEmpty()) {
        QTRY_VERIFY(searchModel());
        QVERIFY(searchModel()->setProperty("query", query));
        QTRY_VERIFY_WITH_TIMEOUT(results(), 20'000);
    }
    // The page's controls, once it has them: the round of Tab from the sidebar's top.
    QTRY_VERIFY(findItem(m_rootView, QStringLiteral("stack:") + rawValue(section)));
    QTRY_VERIFY_WITH_TIMEOUT(findItem(m_rootView, QStringLiteral("stack:") + rawValue(section))->property("currentItem").value<QQuickItem *>(),
                             20'000);
    if (pageHasControls)
        QTRY_VERIFY_WITH_TIMEOUT(!tabStopsIn(stacks).isEmpty(), 20'000);
    // The page's content, loaded: the first controls show before it.
    QTRY_COMPARE_WITH_TIMEOUT(viewsWithStops(stacks, views).size(), views.size(), 20'000);
    QQuickItem *sidebar = findItem(m_rootView, QStringLiteral("sidebar"));
    QQuickItem *brand = findItem(sidebar, QStringLiteral("brandHeader"));
    QVERIFY(brand);
    brand->forceActiveFocus(Qt::TabFocusReason);
    QList<QPointer<QQuickItem>> reached;
    QStringList names;
    QStringList paths;
    QList<bool> inResults;
    QList<bool> inPages;
    // A choice (a chip, a tab) changes what the page lists and takes away what it held: the
    // page's choices are pressed last.
    QList<bool> choices;
    for (int press = 0; press < 600; ++press) {
        QTest::keyClick(m_window, Qt::Key_Tab);
        QQuickItem *focused = m_window->activeFocusItem();
        const QString name = accessibleName(focused);
        const auto again = std::find_if(reached.cbegin(), reached.cend(), [&](const QPointer<QQuickItem> &stop) { return stop == focused; });
        if (!focused || (again != reached.cend() && names.at(again - reached.cbegin()) == name))
            break;
        reached.append(focused);
        names.append(name);
        paths.append(pathOf(focused));
        inPages.append(isInside(focused, stacks));
        inResults.append(!query.isEmpty() && isInside(focused, results()));
        const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focused);
        choices.append(isInside(focused, stacks) && accessible
                       && (accessible->role() == QAccessible::RadioButton || accessible->role() == QAccessible::PageTab
                           || accessible->state().checkable));
    }
    QList<int> order(reached.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_partition(order.begin(), order.end(), [&](int index) { return !choices.at(index); });
    QVERIFY(!names.isEmpty());
    QVERIFY2(query.isEmpty() || inResults.contains(true), qPrintable(names.join(u", ")));

    AtspiReader reader(*m_bus);
    const auto application = reader.application();
    QVERIFY(application);
    int pressedCount = 0;
    QStringList notPressed;
    // Taken away by an earlier press.
    QStringList gone;
    QSet<QString> pressedResults;
    // The files of the views the pressed controls come from.
    QSet<QString> pressedViews;
    // No pointer to a control or to its accessible is kept across a bus call: each call runs the
    // event loop, in which a page may draw its lists anew and Qt deletes the accessibles of the
    // items that go. After each call the control is asked whether it is still the one called
    // about; one drawn anew is found again and pressed from the start, a few times at most.
    constexpr int drawnAnewAtMost = 3;
    enum class Outcome { Pressed, NotPressed, Skipped, DrawnAnew };
    const auto pressOnce = [&](int index, int attempt, Outcome &outcome) {
        outcome = Outcome::Skipped;
        QPointer<QQuickItem> stop = reached.at(index);
        const QString name = names.at(index);
        const QString where = paths.at(index);
        // Set where the control is given the focus: whether it has it.
        std::function<bool()> focused;
        if (!query.isEmpty()) {
            // The results come back drawn anew after a press that left the page: each is found
            // again, by where it lies and its name, once they are all in.
            QTRY_VERIFY2_WITH_TIMEOUT(results() && (stop = findStop(results(), where, name)),
                                      qPrintable(QStringLiteral("\"%1\" (%2) is gone from the results").arg(name, where)),
                                      20'000);
            // Where Tab had it: a tile's play button shows while the tile has the focus.
            stop->forceActiveFocus(Qt::TabFocusReason);
            focused = [&] { return stop->hasActiveFocus() && stop->isVisible(); };
        } else {
            // The page draws its lists anew after a press that left it: the control where Tab
            // had it, focused as Tab left it. One drawn anew while it was being pressed is waited
            // for until it is back; one an earlier press took away (a choice) is not pressed.
            QQuickItem *area = inPages.at(index) ? stacks : m_rootView;
            QQuickItem *again = findStop(area, where, name);
            // Gone with the page's lists, which come back once its load is over.
            if (!again && !stop && inPages.at(index)) {
                QTRY_COMPARE_WITH_TIMEOUT(viewsWithStops(stacks, views).size(), views.size(), 20'000);
                again = findStop(area, where, name);
            }
            // A list that makes its rows as they scroll into view has made only the first ones
            // again: the control is reached with Tab from the page's first stop, as a user goes.
            if (!again && !stop && inPages.at(index)) {
                QQuickItem *first = nullptr;
                for (int earlier = 0; earlier < index && !first; ++earlier) {
                    if (inPages.at(earlier))
                        first = findStop(stacks, paths.at(earlier), names.at(earlier));
                }
                if (first)
                    first->forceActiveFocus(Qt::TabFocusReason);
                for (int press = 0; first && press < index && !again; ++press) {
                    QQuickItem *focused = m_window->activeFocusItem();
                    if (focused && pathOf(focused) == where && accessibleName(focused) == name)
                        again = focused;
                    else
                        QTest::keyClick(m_window, Qt::Key_Tab);
                }
            }
            if (!again && attempt > 0)
                QTRY_VERIFY2_WITH_TIMEOUT((again = findStop(area, where, name)),
                                          qPrintable(QStringLiteral("\"%1\" (%2) was drawn anew, and is not back").arg(name, where)),
                                          20'000);
            if (again) {
                stop = again;
                if (inPages.at(index)) {
                    stop->forceActiveFocus(Qt::TabFocusReason);
                    focused = [&] { return stop->hasActiveFocus(); };
                }
            }
        }
        if (focused) {
            QVERIFY2(QTest::qWaitFor([&] { return !stop || focused(); }), qPrintable(focusDescription()));
            if (!stop) {
                outcome = Outcome::DrawnAnew;
                return;
            }
        }
        if (!stop) {
            gone.append(name);
            return;
        }
        if (!stop->isVisible())
            return;
        const bool inPage = isInside(stop, stacks);
        const QString key = inPage ? where + QLatin1Char(':') + name : where;
        if (!inPage && m_pressedOutside.contains(key))
            return;
        // What the test needs of the accessible, read before the first bus call.
        QAccessibleInterface *found = QAccessible::queryAccessibleInterface(stop);
        QVERIFY(found);
        const QAccessible::Id id = QAccessible::uniqueId(found);
        const QAccessible::Role role = found->role();
        const bool checkable = found->state().checkable;
        const AtspiObject said = AtspiReader::objectOf(*application, id);
        // Whether the control called about is still there after a call, with the same accessible.
        const auto stillThere = [&] {
            QAccessibleInterface *now = stop ? QAccessible::queryAccessibleInterface(stop) : nullptr;
            if (now && QAccessible::uniqueId(now) == id)
                return true;
            outcome = Outcome::DrawnAnew;
            return false;
        };
        if (inPage && attempt < m_redrawsBeforePress)
            comeBackTo(section);
        // One of a choice is said as chosen or not: Qt 6.4's bridge sends no checkable state, so a
        // push button (AT-SPI's 43) that can be checked is said as neither.
        const auto busRole = reader.call(said, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
        if (!stillThere())
            return;
        QVERIFY2(busRole && !busRole->arguments().isEmpty(), qPrintable(QStringLiteral("\"%1\" (%2) has no role").arg(name, where)));
        QVERIFY2(!(checkable && busRole->arguments().constFirst().toUInt() == 43),
                 qPrintable(QStringLiteral("\"%1\" (%2) can be chosen, and is a push button").arg(name, where)));
        const QStringList actions = reader.actionNames(said);
        if (!stillThere())
            return;
        // A control a user presses offers Press to those who press by voice or by switch.
        QVERIFY2(!pressedRoles.contains(role) || actions.contains(QStringLiteral("Press")),
                 qPrintable(QStringLiteral("\"%1\" (%2) has no Press: %3").arg(name, where, actions.join(u' '))));
        if (!actions.contains(QStringLiteral("Press"))) {
            notPressed.append(QStringLiteral("%1 [%2]").arg(name, actions.join(u' ')));
            outcome = Outcome::NotPressed;
            return;
        }
        // What Space sets off: the control's clicked signal.
        const int clicked = stop->metaObject()->indexOfSignal("clicked()");
        QVERIFY2(clicked >= 0, qPrintable(QStringLiteral("\"%1\" (%2) offers Press, and has no clicked()").arg(name, where)));
        QSignalSpy spy(stop, stop->metaObject()->method(clicked));
        const QString objectName = stop->objectName();
        auto *sheet = m_window->findChild<QObject *>(QStringLiteral("accountSheet"));
        // Paused first, so that Play has a state to change that no song's end changes too.
        if (objectName == u"playButton" && m_app->player().isPlaying()) {
            m_app->player().togglePlayPause();
            QTRY_VERIFY(!m_app->player().isPlaying());
            if (!stillThere())
                return;
        }
        // Taken before: a press may take the control away.
        const QSet<QString> stopViews = viewsOf(stop);
        const bool answered = reader.ask(said, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"),
                                         {int(actions.indexOf(QStringLiteral("Press")))});
        // Gone before the press reached it: the press went nowhere.
        if (spy.isEmpty() && !stillThere())
            return;
        QVERIFY2(answered, qPrintable(name));
        QVERIFY2(spy.count() == 1, qPrintable(QStringLiteral("Press on \"%1\" (%2) did nothing").arg(name, where)));
        outcome = Outcome::Pressed;
        ++pressedCount;
        pressedViews.unite(stopViews);
        if (!query.isEmpty())
            pressedResults.insert(where + QLatin1Char(':') + name);
        // The presses the filed fault names, by what they do.
        if (objectName == u"accountButton")
            QTRY_VERIFY(sheet->property("opened").toBool());
        if (objectName == u"playButton") {
            // A result's play button puts its song in the player, whether its audio plays or not
            // (a seed song has none).
            const auto played = [&] {
                const auto entry = m_app->player().currentEntry();
                return inPage ? entry && name.endsWith(entry->song.title) : m_app->player().isPlaying();
            };
            QTRY_VERIFY2_WITH_TIMEOUT(played(), qPrintable(name), 20'000);
        }
        if (objectName == u"miniPlayerButton")
            QTRY_VERIFY(m_app->player().showExpandedPlayer()
                        && m_app->player().macPlayerMode() == PlayerController::MacPlayerMode::Mini);
        if (!inPage)
            m_pressedOutside.insert(key);
    };
    for (const int index : order) {
        if (!query.isEmpty() && !inResults.at(index))
            continue;
        Outcome outcome = Outcome::Skipped;
        for (int attempt = 0; attempt <= drawnAnewAtMost; ++attempt) {
            pressOnce(index, attempt, outcome);
            if (QTest::currentTestFailed())
                return;
            if (outcome != Outcome::DrawnAnew)
                break;
        }
        QVERIFY2(outcome != Outcome::DrawnAnew,
                 qPrintable(QStringLiteral("\"%1\" (%2) was drawn anew between being found and pressed, %3 times")
                                .arg(names.at(index), paths.at(index))
                                .arg(drawnAnewAtMost + 1)));
        if (outcome == Outcome::Pressed)
            putBack(section);
        if (QTest::currentTestFailed())
            return;
    }
    QStringList viewsPressed = pressedViews.values();
    viewsPressed.sort();
    qInfo("%d controls pressed, of %s; without Press: %s; taken away: %s", pressedCount,
          qPrintable(viewsPressed.join(u", ")), qPrintable(notPressed.join(u", ")), qPrintable(gone.join(u", ")));
    // A row passes only on what it names pressed: a page said to have no control has none.
    QVERIFY2(pageHasControls || !inPages.contains(true),
             qPrintable(QStringLiteral("a page without controls has %1").arg(names.join(u", "))));
    QVERIFY2(!pageHasControls || !views.isEmpty(), "a page with controls names none of its views");
    if (!query.isEmpty()) {
        // The top result, every song and every artist found, each pressed once.
        const QStringList pressed = pressedResults.values();
        for (const char *kind : {"topResultCard/", "searchSongGridItem/", "artistLink:"})
            QVERIFY2(std::any_of(pressed.cbegin(), pressed.cend(), [kind](const QString &key) { return key.contains(QLatin1String(kind)); }),
                     qPrintable(QStringLiteral("no %1 pressed: %2").arg(QLatin1String(kind), pressed.join(u", "))));
        QCOMPARE(pressedResults.size(), int(inResults.count(true)) - notPressed.size());
    }
    for (const QString &view : views)
        QVERIFY2(pressedViews.contains(view), qPrintable(QStringLiteral("no control of %1 pressed").arg(view)));
}

void WindowAtspiEndToEndTest::goingBackToHomeIsHeardOnce_data()
{
    // The key that goes back: Escape inside the song page, or Return on the toolbar's Back.
    QTest::addColumn<bool>("byBackButton");
    // The card whose title opens the song page, counted as Tab reaches the cards' titles.
    QTest::addColumn<int>("card");
    // Signed in, Home starts with "For You", whose songs are read again as Home comes back: the
    // song page just read has moved its song's counts on.
    QTest::addColumn<bool>("signedIn");
    for (bool signedIn : {false, true}) {
        // Signed out, the 14th lies far down Home, under the new releases.
        for (int card : {1, 14}) {
            for (bool byBackButton : {false, true}) {
                QTest::addRow("%s, card %d, %s", byBackButton ? "Back button" : "Escape", card,
                              signedIn ? "signed in" : "signed out")
                    << byBackButton << card << signedIn;
            }
        }
    }
}

// A screen reader hears every object that takes the focus. Going back from a song page opened
// from a Home card's title, it hears the title once: nothing on the way, not the stack the pages
// go in and out of.
void WindowAtspiEndToEndTest::goingBackToHomeIsHeardOnce()
{
    QFETCH(bool, byBackButton);
    QFETCH(int, card);
    QFETCH(bool, signedIn);
    putBack(MacSidebarItem::Home);
    if (signedIn && !m_app->authSession()->isSignedIn())
        signIn();
    QCOMPARE(m_app->authSession()->isSignedIn(), signedIn);
    if (signedIn)
        QTRY_VERIFY_WITH_TIMEOUT(findItem(m_rootView, QStringLiteral("forYouSection"))
                                     && findItem(m_rootView, QStringLiteral("forYouSection"))->isVisible(), 20'000);
    QQuickItem *stack = findItem(m_rootView, QStringLiteral("stack:") + rawValue(MacSidebarItem::Home));
    QVERIFY(stack);
    QTRY_VERIFY_WITH_TIMEOUT(stack->property("currentItem").value<QQuickItem *>(), 20'000);
    QQuickItem *home = stack->property("currentItem").value<QQuickItem *>();
    QTRY_VERIFY_WITH_TIMEOUT(findItem(home, QStringLiteral("titleLink")), 20'000);

    HeardOnTheBus bus(m_engine.get(), m_window, m_address);
    QVERIFY(bus.listen());
    const auto mark = [&bus] { return bus.mark(); };
    QVERIFY(mark() >= 0);

    // To the card's title with Tab, as a keyboard user goes, and opened with Return.
    QQuickItem *sidebar = findItem(m_rootView, QStringLiteral("sidebar"));
    findItem(sidebar, QStringLiteral("brandHeader"))->forceActiveFocus(Qt::TabFocusReason);
    const auto onCardTitle = [this] {
        QQuickItem *focused = m_window->activeFocusItem();
        return focused && focused->objectName() == u"titleLink" && focused->parentItem()
            && focused->parentItem()->objectName() == u"macSongGridCard";
    };
    // While a listener is on the bus, Qt's bridge hands each key to the registry first and the
    // window gets it back later: each press is waited for.
    int titles = 0;
    for (int press = 0; press < 400 && titles < card; ++press) {
        // A list is one stop whose row Tab may move on.
        const auto stop = [this] { return std::make_pair(m_window->activeFocusItem(), accessibleName(m_window->activeFocusItem())); };
        const auto before = stop();
        QTest::keyClick(m_window, Qt::Key_Tab);
        QTRY_VERIFY(stop() != before);
        if (onCardTitle())
            ++titles;
    }
    QVERIFY(onCardTitle());
    QPointer<QQuickItem> title = m_window->activeFocusItem();
    const QString songTitle = accessibleName(title);
    QVERIFY(!songTitle.isEmpty());
    QTest::keyClick(m_window, Qt::Key_Return);
    // The song page shown whole, the focus on its first control.
    QTRY_COMPARE_WITH_TIMEOUT(stack->property("depth").toInt(), 2, 20'000);
    QQuickItem *songPage = stack->property("currentItem").value<QQuickItem *>();
    QCOMPARE(songPage->objectName(), QStringLiteral("songDetailView"));
    QTRY_VERIFY_WITH_TIMEOUT(findItem(songPage, QStringLiteral("detailPage"))->isVisible(), 20'000);
    QTRY_VERIFY2(!stack->property("busy").toBool() && songPage->isAncestorOf(m_window->activeFocusItem())
                     && m_window->activeFocusItem()->activeFocusOnTab(),
                 qPrintable(focusDescription()));
    if (byBackButton) {
        // Reached from the keyboard, as Shift+Tab from the page's first control does.
        QQuickItem *back = findItem(m_rootView, QStringLiteral("backButton"));
        QVERIFY(back && back->isVisible());
        back->forceActiveFocus(Qt::BacktabFocusReason);
    }

    const qsizetype from = mark();
    QVERIFY(from >= 0);
    QSignalSpy recommendationStates(&m_app->library(), &MusicLibrary::recommendationStateChanged);
    QTest::keyClick(m_window, byBackButton ? Qt::Key_Return : Qt::Key_Escape);
    // Settled: the page gone, its way out run, Home's loads over and the focus on the title.
    auto *homeModel = home->property("model").value<QObject *>();
    QVERIFY(homeModel);
    QTRY_VERIFY2_WITH_TIMEOUT(stack->property("depth").toInt() == 1 && !stack->property("busy").toBool()
                                  && !homeModel->property("homeCatalogLoadRunning").toBool()
                                  && !homeModel->property("stationsLoadRunning").toBool()
                                  && !homeModel->property("eventsLoadRunning").toBool()
                                  && !homeModel->property("newsLoadRunning").toBool()
                                  && (!signedIn || (recommendationStates.size() >= 2
                                                    && m_app->library().recommendationState() == LoadState::loaded()))
                                  && m_window->activeFocusItem()
                                  && m_window->activeFocusItem()->objectName() == u"titleLink"
                                  && accessibleName(m_window->activeFocusItem()) == songTitle,
                              qPrintable(focusDescription()), 20'000);
    const qsizetype until = mark();
    QVERIFY(until >= 0);

    // What took the focus, as the screen reader heard it: role, name and box.
    const QStringList heard = bus.focusHeard(from, until);
    QAccessibleInterface *titleObject = QAccessible::queryAccessibleInterface(m_window->activeFocusItem());
    QVERIFY(titleObject);
    QCOMPARE(titleObject->text(QAccessible::Name), songTitle);
    QVERIFY2(heard == QStringList{HeardOnTheBus::describe(titleObject)}, qPrintable(heard.join(QStringLiteral("; "))));
}

// A song page opened from the Songs list while the server holds its answer is heard as what it
// is, "Loading song…", named, and once the song arrives as its first control: each once, and never
// as an unnamed pane. Meanwhile no control of the page carries a name cut short by the song it has
// not read yet ("Play ", "Go to artist: ").
void WindowAtspiEndToEndTest::aSongPageSaysItIsLoading()
{
    putBack(MacSidebarItem::Songs);
    QQuickItem *stack = findItem(m_rootView, QStringLiteral("stack:") + rawValue(MacSidebarItem::Songs));
    QVERIFY(stack);
    QTRY_VERIFY_WITH_TIMEOUT(stack->property("currentItem").value<QQuickItem *>(), 20'000);
    QQuickItem *cards = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((cards = findItem(stack->property("currentItem").value<QQuickItem *>(), QStringLiteral("cardsStop")))
                                 && cards->activeFocusOnTab(),
                             20'000);
    HeardOnTheBus bus(m_engine.get(), m_window, m_address);
    QVERIFY(bus.listen());
    QVERIFY(bus.mark() >= 0);
    cards->forceActiveFocus(Qt::TabFocusReason);
    QTRY_COMPARE(m_window->activeFocusItem(), cards);

    // The server answers nothing until it goes on.
    const auto server = pid_t(m_server.processId());
    QCOMPARE(::kill(server, SIGSTOP), 0);
    auto goOn = qScopeGuard([server] { ::kill(server, SIGCONT); });
    const qsizetype opening = bus.mark();
    QVERIFY(opening >= 0);
    // Return opens the card's song page.
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    QPointer<QQuickItem> songPage = stack->property("currentItem").value<QQuickItem *>();
    QCOMPARE(songPage->objectName(), QStringLiteral("songDetailView"));
    QObject *model = songPage->property("model").value<QObject *>();
    QVERIFY(model);
    const auto inPage = [&](QQuickItem *item) { return item && songPage && (item == songPage || songPage->isAncestorOf(item)); };
    QTRY_VERIFY2(!stack->property("busy").toBool() && inPage(m_window->activeFocusItem()), qPrintable(focusDescription()));
    const qsizetype loading = bus.mark();
    QVERIFY(loading >= 0);
    QCOMPARE(model->property("hasDetail").toBool(), false);
    QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(m_window->activeFocusItem());
    QStringList heard = bus.focusHeard(opening, loading);
    QVERIFY2(focused && focused->text(QAccessible::Name) == QStringLiteral("Loading song…")
                 && heard == QStringList{HeardOnTheBus::describe(focused)},
             qPrintable(heard.join(QStringLiteral("; "))));

    // Every object of the page, read off the bus: none is named after a song not read yet.
    AtspiReader reader(*m_bus);
    const auto application = reader.application();
    QVERIFY(application);
    QStringList cut;
    int read = 0;
    const auto walk = [&](const auto &self, QAccessibleInterface *object) -> void {
        for (int index = 0; index < object->childCount(); ++index) {
            QAccessibleInterface *child = object->child(index);
            if (!child)
                continue;
            auto *item = qobject_cast<QQuickItem *>(child->object());
            if (!inPage(item))
                continue;
            const QString name = reader.name(AtspiReader::objectOf(*application, QAccessible::uniqueId(child)));
            ++read;
            if (name != name.trimmed() || name.endsWith(u':'))
                cut.append(QStringLiteral("\"%1\" (%2)").arg(name, item->objectName()));
            self(self, child);
        }
    };
    QAccessibleInterface *stackObject = QAccessible::queryAccessibleInterface(stack);
    QVERIFY(stackObject);
    walk(walk, stackObject);
    QVERIFY(read > 0);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));

    // The song arrives: its first control takes the focus, heard once.
    goOn.dismiss();
    QCOMPARE(::kill(server, SIGCONT), 0);
    QTRY_VERIFY_WITH_TIMEOUT(model->property("hasDetail").toBool(), 20'000);
    QTRY_VERIFY2(inPage(m_window->activeFocusItem()) && m_window->activeFocusItem()->activeFocusOnTab(),
                 qPrintable(focusDescription()));
    const qsizetype loaded = bus.mark();
    QVERIFY(loaded >= 0);
    QCOMPARE(m_window->activeFocusItem(), FocusMoves::firstStopIn(songPage));
    focused = QAccessible::queryAccessibleInterface(m_window->activeFocusItem());
    QVERIFY(focused);
    heard = bus.focusHeard(loading, loaded);
    QVERIFY2(heard == QStringList{HeardOnTheBus::describe(focused)}, qPrintable(heard.join(QStringLiteral("; "))));

    // What holds the focus around the control says so too (a stack is a focus scope): named, each.
    const auto unnamedFocused = [&] {
        constexpr int focusedState = 12;
        QStringList unnamed;
        QAccessibleInterface *object = QAccessible::queryAccessibleInterface(m_window->activeFocusItem());
        for (object = object ? object->parent() : nullptr; object && object->object() != m_window;
             object = object->parent()) {
            const AtspiObject said = AtspiReader::objectOf(*application, QAccessible::uniqueId(object));
            const auto states = reader.states(said);
            if (states && AtspiReader::hasState(*states, focusedState) && reader.name(said).isEmpty())
                unnamed.append(HeardOnTheBus::describe(object));
        }
        return unnamed;
    };
    QStringList unnamed = unnamedFocused();
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    // Back on the Songs list, the same.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY2(stack->property("depth").toInt() == 1 && !stack->property("busy").toBool()
                     && m_window->activeFocusItem() == cards,
                 qPrintable(focusDescription()));
    unnamed = unnamedFocused();
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
}

int main(int argc, char *argv[])
{
    // The bridge to the accessibility bus starts with the application only when asked to, or
    // when a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication application(argc, argv);
    WindowAtspiEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_atspi_end_to_end.moc"
