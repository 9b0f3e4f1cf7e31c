#include "AppConfiguration.h"
#include "AppQmlModules.h"
#include "DevServerProcess.h"
#include "FirstPageFonts.h"
#include "KeyboardWalk.h"
#include "LibraryController.h"
#include "MacSidebarItem.h"
#include "MusicLibrary.h"
#include "QmlHarness.h"
#include "ScopedEnvironmentVariable.h"
#include "TestHome.h"
#include "TunoraApp.h"
#include "URLSessionHTTPClient.h"
#include "AuthSession.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFont>
#include <QSet>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

// Every host the app knows, served by one devserver, as the demo runs it.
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

// Items of the secret service that hold anything: the kept sign-in among them.
int secretItemCount()
{
    QDBusInterface collection(QStringLiteral("org.freedesktop.secrets"),
                              QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                              QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
    QDBusReply<QDBusVariant> items = collection.call(QStringLiteral("Get"), QStringLiteral("org.freedesktop.Secret.Collection"),
                                                     QStringLiteral("Items"));
    if (!items.isValid())
        return -1;
    return qdbus_cast<QList<QDBusObjectPath>>(items.value().variant()).size();
}

void typeText(QWindow *window, const QString &text)
{
    for (const QChar character : text)
        QTest::keyClick(window, character.toLatin1());
}

bool isInside(QQuickItem *item, QQuickItem *area)
{
    return item && area && (item == area || area->isAncestorOf(item));
}

} // namespace

// The app as a user meets it: main()'s window over the local backend, driven from the keyboard.
class WindowEndToEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    DevServerProcess m_server;
    std::optional<ScopedEnvironmentVariable> m_trust;
    std::unique_ptr<TunoraApp> m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_rootView = nullptr;

    QObject *rootModel() const { return m_rootView->property("model").value<QObject *>(); }
    QQuickItem *shownPage() const;
    void select(MacSidebarItem item);
    void pressOn(QQuickItem *control, Qt::Key key = Qt::Key_Return);
    QQuickItem *sheetContent(const char *sheet) const;
    // Signs in with the e-mail form of the toolbar's account sheet, by keyboard.
    void signIn(const QString &identifier);

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void theFirstPageFindsItsFontsMade();
    void theSidebarShowsEachRowItFocuses();
    void anOpenedPageTakesTheFocusAndEscapeGoesBack_data();
    void anOpenedPageTakesTheFocusAndEscapeGoesBack();
    void backFromASearchResultKeepsThePlace();
    void aSignedInUserReachesTheAccountAndSignsOut();
    // Last: it stops the backend.
    void aFailedLikeIsToldWithoutCoveringThePage();
};

void WindowEndToEndTest::initTestCase()
{
    QVERIFY(m_home.isValid());
    useAsHome(m_home);
    qputenv("TUNORA_AUDIO_OUTPUT", "null");
    QVERIFY(startTestKeyring());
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
    // The shell comes after the window's first frame.
    QTRY_VERIFY(m_rootView = m_window->findChild<QQuickItem *>(QStringLiteral("rootView")));
    // The pages other than Home are compiled once the window has drawn.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<QObject *>(QStringLiteral("accountSheet"))->property("profilePage")
                                 .value<QObject *>(), 30'000);
}

void WindowEndToEndTest::cleanupTestCase()
{
    m_engine.reset();
    m_app.reset();
    // What the pages had under way was stopped with them; it ends on this event loop.
    QTRY_COMPARE_WITH_TIMEOUT(URLSessionHTTPClient::sendsRunning(), 0, 30'000);
    if (m_server.isRunning())
        QCOMPARE(m_server.stop(), 0);
}

void WindowEndToEndTest::init()
{
    select(MacSidebarItem::Home);
}

namespace {

// What tells one font engine from another: the family, the size and the weight.
QString engineKey(const QFont &font)
{
    const QString size = font.pixelSize() > 0 ? QStringLiteral("%1px").arg(font.pixelSize())
                                              : QStringLiteral("%1pt").arg(font.pointSizeF());
    return QStringLiteral("%1 %2 %3%4").arg(font.families().join(QLatin1Char(',')), size).arg(font.weight())
        .arg(font.italic() ? QStringLiteral(" italic") : QString());
}

void collectFonts(QQuickItem *item, const QRectF &window, QSet<QString> &keys)
{
    if (!item->isVisible())
        return;
    const QVariant font = item->property("font");
    if (font.canConvert<QFont>() && !item->property("text").toString().isEmpty()
        && item->mapRectToScene(item->boundingRect()).intersects(window))
        keys.insert(engineKey(font.value<QFont>()));
    for (QQuickItem *child : item->childItems())
        collectFonts(child, window, keys);
}

} // namespace

// Every text of the shell and of Home in view, once the catalogue is in, is set in a font made while
// the window's types loaded: a new style on the first page belongs in firstPageFonts().
void WindowEndToEndTest::theFirstPageFindsItsFontsMade()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_app->library().state().status() == LoadState::Status::Loaded, 20'000);
    QTRY_VERIFY(findItem(m_rootView, QStringLiteral("macSongGridCard")));
    QSet<QString> made;
    for (const QFont &font : firstPageFonts())
        made.insert(engineKey(font));
    QSet<QString> used;
    collectFonts(m_window->contentItem(), QRectF(QPointF(0, 0), m_window->size()), used);
    QVERIFY(used.size() > 10);
    const QSet<QString> missing = used - made;
    QVERIFY2(missing.isEmpty(), qPrintable(QStringList(missing.values()).join(QStringLiteral("; "))));
}

QQuickItem *WindowEndToEndTest::shownPage() const
{
    const int section = rootModel()->property("shownSection").toInt();
    QQuickItem *stack = findItem(m_rootView, QStringLiteral("stack:") + rawValue(MacSidebarItem(section)));
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

void WindowEndToEndTest::select(MacSidebarItem item)
{
    QVERIFY(rootModel()->setProperty("selectedSidebar", int(item)));
    // Back to the section's first page.
    while (rootModel()->property("shownDepth").toInt() > 0)
        QVERIFY(QMetaObject::invokeMethod(rootModel(), "pop", Q_ARG(int, int(item))));
}

void WindowEndToEndTest::pressOn(QQuickItem *control, Qt::Key key)
{
    QVERIFY(control);
    control->forceActiveFocus(Qt::TabFocusReason);
    QTRY_COMPARE(m_window->activeFocusItem(), control);
    QTest::keyClick(m_window, key);
}

QQuickItem *WindowEndToEndTest::sheetContent(const char *sheet) const
{
    auto *popup = m_window->findChild<QObject *>(QLatin1String(sheet));
    return popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
}

void WindowEndToEndTest::signIn(const QString &account)
{
    QQuickItem *accountButton = findItem(m_rootView, QStringLiteral("accountButton"));
    auto *sheet = m_window->findChild<QObject *>(QStringLiteral("accountSheet"));
    QVERIFY(accountButton && sheet);
    pressOn(accountButton);
    QTRY_VERIFY(sheet->property("opened").toBool());
    QQuickItem *email = nullptr;
    QTRY_VERIFY(email = findItem(sheetContent("accountSheet"), QStringLiteral("emailButton")));
    pressOn(email);
    QQuickItem *identifier = nullptr;
    QTRY_VERIFY(identifier = findItem(sheetContent("accountSheet"), QStringLiteral("emailIdentifier")));
    QQuickItem *password = findItem(sheetContent("accountSheet"), QStringLiteral("emailPassword"));
    QVERIFY(password);
    QCOMPARE(accessibleName(password), QStringLiteral("Password"));
    identifier->forceActiveFocus(Qt::TabFocusReason);
    typeText(m_window, account);
    QTest::keyClick(m_window, Qt::Key_Tab);
    QCOMPARE(m_window->activeFocusItem(), password);
    typeText(m_window, QString::fromLatin1(DevServerProcess::demoPassword));
    // Return in the password field signs in; a completed sign-in closes the sheet.
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(m_app->authSession()->isSignedIn(), 20'000);
    QTRY_VERIFY(!sheet->property("opened").toBool());
    QTRY_COMPARE(m_app->libraryController().currentUser(), QStringLiteral("user_ada"));
}

// At the window's first size the sidebar's lower rows lie below its fold: each comes into view,
// whole, as Tab reaches it, and each says its name.
void WindowEndToEndTest::theSidebarShowsEachRowItFocuses()
{
    QCOMPARE(m_window->size(), QSize(1180, 720));
    QQuickItem *sidebar = findItem(m_rootView, QStringLiteral("sidebar"));
    QQuickItem *brand = findItem(sidebar, QStringLiteral("brandHeader"));
    QVERIFY(brand);
    brand->forceActiveFocus(Qt::TabFocusReason);
    const QStringList names = walkWithTab(*m_window, sidebar, 40);
    if (QTest::currentTestFailed())
        return;
    QStringList rows;
    for (MacSidebarItem item : allMacSidebarItems())
        rows.append(rawValue(item));
    for (const QString &row : std::as_const(rows))
        QVERIFY2(names.contains(row), qPrintable(row + QStringLiteral(" not reached in ") + names.join(u", ")));
}

void WindowEndToEndTest::anOpenedPageTakesTheFocusAndEscapeGoesBack_data()
{
    QTest::addColumn<MacSidebarItem>("section");
    QTest::addColumn<QString>("card"); // its name's start; empty for a grid that is one stop
    QTest::addColumn<QString>("opened");
    QTest::newRow("a song of the Songs page") << MacSidebarItem::Songs << "" << "songDetailView";
    QTest::newRow("an artist of the Artists page") << MacSidebarItem::Artists << "artistLink:" << "artistDetailView";
    QTest::newRow("a station of the Stations page") << MacSidebarItem::Stations << "stationCard" << "stationDetailView";
}

// Return on the first card of a section opens its page with the focus on the page's first control,
// so the next Tab goes on inside the page; Escape goes back to the card, as the Back button does.
void WindowEndToEndTest::anOpenedPageTakesTheFocusAndEscapeGoesBack()
{
    QFETCH(MacSidebarItem, section);
    QFETCH(QString, card);
    QFETCH(QString, opened);
    select(section);
    QQuickItem *list = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(list = shownPage(), 20'000);
    // The page's grid or list of cards: one stop, its first card chosen.
    QQuickItem *opener = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 for (const QPointer<QQuickItem> &stop : tabStopsIn(list)) {
                                     if (stop && (card.isEmpty() ? stop->property("focusRevealItem").isValid()
                                                                 : stop->objectName().startsWith(card))) {
                                         opener = stop;
                                         return true;
                                     }
                                 }
                                 return false;
                             })(),
                             20'000);
    opener->forceActiveFocus(Qt::TabFocusReason);
    QTRY_COMPARE(m_window->activeFocusItem(), opener);
    const QString cardName = accessibleName(shownPart(opener));
    QTest::keyClick(m_window, Qt::Key_Return);
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = shownPage()) && page->objectName() == opened);

    // The focus is inside the page, on a named control, once the page has something to focus
    // (until then it waits on the page's loading label, which hands it on).
    QTRY_VERIFY_WITH_TIMEOUT(isInside(m_window->activeFocusItem(), page) && m_window->activeFocusItem() != page
                                 && m_window->activeFocusItem()->activeFocusOnTab(),
                             20'000);
    QQuickItem *first = m_window->activeFocusItem();
    QVERIFY2(!accessibleName(first).isEmpty(), first->metaObject()->className());
    QTest::keyClick(m_window, Qt::Key_Tab);
    QVERIFY2(isInside(m_window->activeFocusItem(), page), "the next Tab left the page");

    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_COMPARE(shownPage(), list);
    QTRY_VERIFY(isInside(m_window->activeFocusItem(), list));
    QTRY_COMPARE(accessibleName(shownPart(m_window->activeFocusItem())), cardName);
    QVERIFY(isShownIn(shownPart(m_window->activeFocusItem()), list));
}

// Results far down the search page: the page opened from one and closed again shows the results
// where they were, with the focus on the card that opened it. The field shows its focus.
void WindowEndToEndTest::backFromASearchResultKeepsThePlace()
{
    select(MacSidebarItem::Search);
    QQuickItem *search = nullptr;
    QTRY_VERIFY(search = shownPage());
    QQuickItem *input = nullptr;
    QTRY_VERIFY(input = findItem(search, QStringLiteral("searchInput")));
    QQuickItem *field = findItem(search, QStringLiteral("searchField"));
    QVERIFY(field);
    auto *border = field->property("border").value<QObject *>();
    const QColor unfocused = border->property("color").value<QColor>();
    input->forceActiveFocus(Qt::TabFocusReason);
    QCOMPARE(accessibleName(input), QStringLiteral("Search"));
    QVERIFY2(border->property("color").value<QColor>() != unfocused && border->property("width").toReal() >= 2,
             "the focused field looks as it did unfocused");
    typeText(m_window, QStringLiteral("a"));
    QTest::keyClick(m_window, Qt::Key_Return);

    // The last card of the results, reached by the keyboard. The cards are placed in the frame
    // after they are made: until then every one of them lies at the top.
    QQuickItem *results = findItem(search, QStringLiteral("resultSections"));
    QVERIFY(results);
    QQuickItem *scroller = findItem(search, QStringLiteral("scroller"));
    QVERIFY(scroller);
    auto *content = scroller->property("contentItem").value<QQuickItem *>();
    QList<QPointer<QQuickItem>> cards;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 cards.clear();
                                 for (const QPointer<QQuickItem> &stop : tabStopsIn(results)) {
                                     if (stop)
                                         cards.append(stop);
                                 }
                                 return cards.size() >= 2
                                        && cards.constLast()->mapToItem(content, QPointF(0, 0)).y() >= scroller->height();
                             })(),
                             20'000);
    QQuickItem *card = cards.constLast();
    card->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(isShownIn(card, search));
    const qreal place = scroller->property("contentY").toReal();
    QVERIFY2(place > 0, "the card was on the first screen: nothing to keep");
    const QString name = accessibleName(card);

    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(shownPage() != search);
    QTRY_VERIFY_WITH_TIMEOUT(isInside(m_window->activeFocusItem(), shownPage()), 20'000);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_COMPARE(shownPage(), search);
    QTRY_COMPARE(accessibleName(m_window->activeFocusItem()), name);
    QVERIFY(isInside(m_window->activeFocusItem(), results));
    QCOMPARE(scroller->property("contentY").toReal(), place);
    QVERIFY(isShownIn(m_window->activeFocusItem(), search));
}

// Signed in with the e-mail form, the toolbar's account button opens the profile; signing out there
// ends the session, and nothing of the account stays: not its library, not its kept sign-in.
void WindowEndToEndTest::aSignedInUserReachesTheAccountAndSignsOut()
{
    QQuickItem *accountButton = findItem(m_rootView, QStringLiteral("accountButton"));
    QVERIFY(accountButton);
    QCOMPARE(accessibleName(accountButton), QStringLiteral("Log In"));
    auto *sheet = m_window->findChild<QObject *>(QStringLiteral("accountSheet"));
    QVERIFY(sheet);

    signIn(QStringLiteral("ada@tunora.test"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(secretItemCount() > 0, 30'000);

    // The account's library, as a song page reads it.
    QVERIFY(QMetaObject::invokeMethod(rootModel(), "push", Q_ARG(int, int(MacSidebarItem::Home)),
                                      Q_ARG(QVariantMap, (QVariantMap{{"kind", "song"}, {"value", "nyamirambo-flow"}}))));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->libraryController().likedSongIDs().isEmpty(), 20'000);

    // The account button now opens the profile, by keyboard as by mouse, and it stays.
    QTRY_VERIFY(accountButton->isVisible());
    QCOMPARE(accessibleName(accountButton), findItem(accountButton, QStringLiteral("accountAvatar"))->isVisible()
                                                ? QStringLiteral("Profile & Account") : QStringLiteral("Profile"));
    for (const bool byMouse : {false, true}) {
        if (byMouse)
            QTest::mouseClick(m_window, Qt::LeftButton, {},
                              accountButton->mapToScene(QPointF(accountButton->width() / 2, accountButton->height() / 2)).toPoint());
        else
            pressOn(accountButton);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QQuickItem *profile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((profile = findItem(sheetContent("accountSheet"), QStringLiteral("profileView")))
                                     && findItem(profile, QStringLiteral("profileColumn"))
                                     && findItem(profile, QStringLiteral("profileColumn"))->isVisible(),
                                 20'000);
        QVERIFY(sheet->property("opened").toBool());
        // The sheet says where the user is: the focus is on its first control, which has a name.
        QTRY_VERIFY(isInside(m_window->activeFocusItem(), profile) && m_window->activeFocusItem()->activeFocusOnTab());
        QVERIFY2(!accessibleName(m_window->activeFocusItem()).isEmpty(), m_window->activeFocusItem()->metaObject()->className());
        if (!byMouse) {
            QTest::keyClick(m_window, Qt::Key_Escape);
            QTRY_VERIFY(!sheet->property("opened").toBool());
            QTRY_COMPARE(m_window->activeFocusItem(), accountButton);
        }
    }

    // Sign out from the account tab.
    QQuickItem *profile = findItem(sheetContent("accountSheet"), QStringLiteral("profileView"));
    QQuickItem *accountTab = nullptr;
    for (const QPointer<QQuickItem> &stop : tabStopsIn(profile)) {
        if (stop && accessibleName(stop) == u"Account & Security")
            accountTab = stop;
    }
    pressOn(accountTab);
    QQuickItem *signOut = nullptr;
    QTRY_VERIFY((signOut = findItem(profile, QStringLiteral("signOutButton"))) && signOut->isVisible());
    pressOn(signOut);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->authSession()->isSignedIn(), 20'000);
    QTRY_VERIFY(!sheet->property("opened").toBool());
    // The focus is back on the account button, ringed: the sheet was opened by a click, and the
    // sign-out was a key.
    QTRY_COMPARE(m_window->activeFocusItem(), accountButton);
    QVERIFY(accountButton->property("visualFocus").toBool());

    // Nothing of the account is left.
    QVERIFY(m_app->libraryController().currentUser().isEmpty());
    QVERIFY(m_app->libraryController().likedSongIDs().isEmpty());
    QVERIFY(m_app->libraryController().savedSongIDs().isEmpty());
    QVERIFY(m_app->libraryController().followedArtistIDs().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(secretItemCount(), 0, 30'000);
    QTRY_COMPARE(accessibleName(accountButton), QStringLiteral("Log In"));
    pressOn(accountButton);
    QTRY_VERIFY(sheet->property("opened").toBool());
    QTRY_VERIFY(findItem(sheetContent("accountSheet"), QStringLiteral("emailButton")));
    QVERIFY(!findItem(sheetContent("accountSheet"), QStringLiteral("profileView")));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!sheet->property("opened").toBool());
}

// A like that cannot reach the server says so, not that the session ended; the notice stands
// in the toolbar's strip, clear of the song page's Shuffle, Play and Download.
void WindowEndToEndTest::aFailedLikeIsToldWithoutCoveringThePage()
{
    signIn(QStringLiteral("ada@tunora.test"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QMetaObject::invokeMethod(rootModel(), "push", Q_ARG(int, int(MacSidebarItem::Home)),
                                      Q_ARG(QVariantMap, (QVariantMap{{"kind", "song"}, {"value", "nyamirambo-flow"}}))));
    LibraryController &library = m_app->libraryController();
    QTRY_VERIFY_WITH_TIMEOUT(!library.likedSongIDs().isEmpty(), 20'000);
    QQuickItem *page = shownPage();
    QVERIFY(page);
    QTRY_VERIFY(findItem(page, QStringLiteral("shuffleButton")) && findItem(page, QStringLiteral("shuffleButton"))->isVisible());

    QCOMPARE(m_server.stop(), 0);
    const QString liked = *library.likedSongIDs().cbegin();
    library.toggleLike(liked);
    QTRY_VERIFY_WITH_TIMEOUT(!library.failureText().isEmpty(), 20'000);
    QVERIFY2(!library.failureAsksSignIn() && !library.failureText().contains(u"session"), qPrintable(library.failureText()));

    auto *notice = m_window->findChild<QQuickItem *>(QStringLiteral("libraryFailureNotice"));
    QVERIFY(notice);
    QTRY_VERIFY(notice->isVisible() && notice->height() > 0);
    const QRectF noticeRect = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
    for (const QPointer<QQuickItem> &control : tabStopsIn(page)) {
        const QRectF rect = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
        QVERIFY2(!noticeRect.intersects(rect), qPrintable(accessibleName(control) + QStringLiteral(" lies under the notice")));
    }
    for (const char *name : {"backButton", "accountButton"}) {
        QQuickItem *button = findItem(m_rootView, QLatin1String(name));
        QVERIFY2(!noticeRect.intersects(button->mapRectToScene(QRectF(0, 0, button->width(), button->height()))), name);
    }
}

QTEST_MAIN(WindowEndToEndTest)
#include "tst_window_end_to_end.moc"
