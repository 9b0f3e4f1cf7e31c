/*
 * Shows the QML ProfileView in a window and works it mostly by keyboard, then checks which items
 * are visible, their texts, the focus and grabbed pixels. init() scripts the account and the
 * repository, and showProfile(), or the test itself where it needs further properties, compiles a
 * small QML document and passes them in as initial properties. Items are then reached by object
 * name from the root. Loading is asynchronous, so tests wait for the profile column before they
 * touch anything in it. cleanup() takes the window down before the component and then fails the
 * test if warnings were collected on the way.
 */
#include "ScriptedProfileServices.h"

#include "AppPalette.h"
#include "CatalogError.h"
#include "ProfileViewModel.h"
#include "QmlHarness.h"

#include <QAccessible>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in statically; without these references the linker may drop the
// plugins, and "import Tunora.Library" would not resolve.
Q_IMPORT_QML_PLUGIN(Tunora_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

// Made so that counts and lists differ: 6 likes but three entries, the second without a song, and
// 2 saves with an empty list. A count read from the list's length, or a section shown because of
// its count, would fail the tests.
ProfileSummary demoSummary()
{
    using Entry = ProfileSummary::LibrarySongEntry;
    using Song = ProfileSummary::LibrarySong;
    return ProfileSummary{
        .profile = {.id = "p1", .name = "Ada Uwase", .email = "ada@tunora.test"},
        .counts = {.likes = 6, .saves = 2, .playlists = 1},
        .likedSongs = {Entry{"t1", Song{"s1", "Umutima", "umutima", {}, ArtistSummary{{}, "Kaze", {}}}}, Entry{"t2", {}},
                       Entry{"t3", Song{"s3", "Motari", "motari", {}, {}}}},
        .savedSongs = {},
    };
}

} // namespace

// The profile screen as the user sees it, offscreen: any QML warning fails the test.
class ProfileViewsTest : public QObject {
    Q_OBJECT

    std::optional<WarningCollector> m_warnings;
    // cleanup() resets this one explicitly. By declaration order alone it would be destroyed after
    // the account and the repository that its items use.
    std::unique_ptr<QmlHarness> m_harness;
    std::unique_ptr<ScriptedAccount> m_account;
    std::unique_ptr<ScriptedProfileRepository> m_repository;
    std::unique_ptr<QQmlComponent> m_component;

    // Returns the root item, which the tests check for null or use as the start of their searches.
    // The repository may be null, as in withoutRepository().
    QQuickItem *showProfile(QObject *repository)
    {
        m_component = std::make_unique<QQmlComponent>(&m_harness->engine());
        // The component is kept in a member because it has to outlive the items created from it.
        // The URL names the inline document in messages.
        m_component->setData("import Tunora.Library\nProfileView {}", QUrl("qrc:/tst_profileviews.qml"));
        return m_harness->create(*m_component, {{"clerk", QVariant::fromValue<QObject *>(m_account.get())},
                                                {"environmentRepository", QVariant::fromValue(repository)}},
                                 {520, 720});
    }

    // Visibility includes that of the parents, so an item on a hidden tab is not shown. A missing
    // item is not shown either, which means a negated check also passes for a misspelt name.
    static bool shown(QQuickItem *root, const char *name)
    {
        QQuickItem *item = findItem(root, QString::fromLatin1(name));
        return item && item->isVisible();
    }

    static QString text(QQuickItem *root, const char *name)
    {
        QQuickItem *item = findItem(root, QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }

private Q_SLOTS:
    void init()
    {
        // Comes before the engine exists, so that warnings from its setup on are collected.
        m_warnings.emplace();
        m_harness = std::make_unique<QmlHarness>();
        m_account = std::make_unique<ScriptedAccount>();
        // Filled by position: id, first name, last name, username, picture, e-mail. The picture is
        // empty, so the avatar shows the initial.
        m_account->setUser(ClerkUser{"user_ada", "Ada", "Uwase", "ada", "", "ada@tunora.test"});
        m_repository = std::make_unique<ScriptedProfileRepository>();
        m_repository->summary = demoSummary();
        m_repository->preference = {true, true, "synced", {}};
    }

    void cleanup()
    {
        // Items go first, then the component they came from. The warnings are taken after both, so
        // bindings that break during teardown count as well.
        m_harness.reset();
        m_component.reset();
        const QStringList warnings = m_warnings->take();
        // Reset before the check, because QVERIFY2 returns from the function on failure and would
        // skip whatever stands after it.
        m_warnings.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void loadsIntoTheOverview()
    {
        Wakeup gate;
        // Keeps the summary from arriving, so the loading state can be looked at for as long as
        // the test needs.
        m_repository->gate = &gate;
        QQuickItem *root = showProfile(m_repository.get());
        QVERIFY(root);
        QVERIFY(shown(root, "loadingColumn"));
        QVERIFY(!shown(root, "profileColumn"));

        gate.fire();
        QTRY_VERIFY(shown(root, "profileColumn"));
        // The preference is a second call held by the same gate. It has to be seen in the log
        // before the gate is fired again, or the firing would come too early to release it.
        QTRY_VERIFY(m_repository->calls.contains("newsEmailPreference"));
        gate.fire();
        QCOMPARE(text(findItem(root, "countTile:likes"), "count"), "6");
        QCOMPARE(text(root, "displayName"), "Ada Uwase");
        QCOMPARE(text(root, "avatarInitial"), "A");
        QVERIFY(shown(root, "overviewTab"));
        QVERIFY(!shown(root, "accountTab"));
        // Of the first entries, the one without a song is skipped; saved songs are hidden.
        QVERIFY(shown(root, "songRow:s1"));
        // The third entry was given no artist and still gets its row; a missing song is what drops
        // an entry.
        QVERIFY(shown(root, "songRow:s3"));
        QVERIFY(!shown(root, "recentlySaved"));
        const QImage overview = m_harness->window().grabWindow();
        // The window has 520 x 720 = 374,400 pixels, so about 1.3 % of them must differ from this
        // dark colour. A page that painted nothing but that colour fails.
        QVERIFY(countPixelsUnlike(overview, QColor(22, 21, 26)) > 5000);

        QQuickItem *accountTab = findItem(root, "tab:Account & Security");
        accountTab->forceActiveFocus();
        // Return has to work like a click on the focused tab. The tab is switched at once, so the
        // next checks do not wait.
        QTest::keyClick(&m_harness->window(), Qt::Key_Return);
        QVERIFY(shown(root, "accountTab"));
        QVERIFY(!shown(root, "overviewTab"));
        // The toggle is disabled until the preference has been read; this wait covers the time
        // after the gate was fired.
        QTRY_VERIFY(findItem(root, "newsletterToggle")->property("enabled").toBool());
        QVERIFY(findItem(root, "newsletterToggle")->property("checked").toBool());
        QVERIFY(!shown(root, "retryEmailButton"));
        // Voice control and switch access press through the accessible's Press, as Space does.
        QAccessible::setActive(true);
        QAccessible::queryAccessibleInterface(findItem(root, "newsletterToggle"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        // The preference started as on, so one press asks for off. The gate is fired once more
        // because the update is held by it too.
        QTRY_VERIFY(m_repository->calls.contains("updateNewsEmailPreference false profile"));
        gate.fire();
        QTRY_VERIFY(findItem(root, "newsletterToggle")->property("enabled").toBool());
        QVERIFY(!findItem(root, "newsletterToggle")->property("checked").toBool());
        const QImage account = m_harness->window().grabWindow();
        QVERIFY(countPixelsUnlike(account, QColor(22, 21, 26)) > 5000);
        // Both pictures could pass the pixel count with the same content, so they must also differ
        // from each other.
        QVERIFY(account != overview);
    }

    void failedLoadOffersTryAgain()
    {
        m_repository->summaryFailure = std::make_exception_ptr(CatalogError::server(500));
        QQuickItem *root = showProfile(m_repository.get());
        QTRY_VERIFY(shown(root, "loadError"));
        QCOMPARE(text(root, "loadErrorText"), "The catalog request failed (500).");
        // After a failed load the tiles stay and show 0; they get the real count, 6, once the
        // retry succeeds.
        QCOMPARE(text(findItem(root, "countTile:likes"), "count"), "0");

        m_repository->summaryFailure = nullptr;
        // The keyboard alone must be enough to retry: focus on the button, then Space.
        findItem(root, "tryAgainButton")->forceActiveFocus();
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        QTRY_VERIFY(!shown(root, "loadError"));
        QCOMPARE(text(findItem(root, "countTile:likes"), "count"), "6");
    }

    void withoutRepository()
    {
        QQuickItem *root = showProfile(nullptr);
        QTRY_VERIFY(shown(root, "profileColumn"));
        QCOMPARE(text(findItem(root, "countTile:saves"), "count"), "0");
        // With no summary to take it from, the e-mail is the account's own.
        QCOMPARE(text(root, "displayEmail"), "ada@tunora.test");
        // No preference was read, so there is no known state to toggle and the control stays
        // disabled.
        QVERIFY(!findItem(root, "newsletterToggle")->property("enabled").toBool());
    }

    void deleteButtonFollowsTheWord()
    {
        QQuickItem *root = showProfile(m_repository.get());
        QTRY_VERIFY(shown(root, "profileColumn"));
        auto *model = root->property("model").value<ProfileViewModel *>();
        model->selectTab(ProfileViewModel::Account);
        QQuickItem *small = findItem(root, "smallDeleteButton");
        // The first pair fixes the element type, so the others can be plain braces. The middle row
        // disables the button between two enabled ones, so both directions of the change are seen.
        for (const auto &[typed, enabled] : {std::pair{" DELETE\t", true}, {"DELET", false}, {"delete", true}}) {
            model->setDeleteText(QString::fromLatin1(typed));
            QCOMPARE(small->isEnabled(), enabled);
            QCOMPARE(small->opacity(), enabled ? 1.0 : 0.5);
        }
        // Relies on the loop's last word, "delete", having left the button enabled. Reordering the
        // list would make the key press below do nothing.
        small->forceActiveFocus();
        QTest::keyClick(&m_harness->window(), Qt::Key_Return);
        QVERIFY(model->showDeleteConfirm());
        // The confirmation is looked up as a QObject because a popup is not itself an item of the
        // visual tree. It counts as opened after its transition, hence the wait.
        QObject *confirmation = root->findChild<QObject *>("deleteConfirmation");
        QTRY_VERIFY(confirmation->property("opened").toBool());
    }

    void placeholdersLookLikePlaceholders_data()
    {
        QTest::addColumn<bool>("inConfirmation");
        QTest::addRow("danger zone") << false;
        QTest::addRow("confirmation") << true;
    }

    // "DELETE" waits in the field in the placeholder grey of every field of the app, never in a
    // colour that reads as typed text; the word typed stands out from the field's fill.
    void placeholdersLookLikePlaceholders()
    {
        QFETCH(bool, inConfirmation);
        QQuickItem *root = showProfile(m_repository.get());
        QTRY_VERIFY(shown(root, "profileColumn"));
        auto *model = root->property("model").value<ProfileViewModel *>();
        model->selectTab(ProfileViewModel::Account);
        QQuickWindow &window = m_harness->window();
        QQuickItem *field = nullptr;
        if (inConfirmation) {
            model->setShowDeleteConfirm(true);
            QObject *confirmation = root->findChild<QObject *>("deleteConfirmation");
            QTRY_VERIFY(confirmation->property("opened").toBool());
            // A popup's content is placed in the window's overlay and not below the profile
            // screen, so the search starts at the window's content item.
            field = findItem(window.contentItem(), "confirmationField");
        } else {
            field = findItem(root, "deleteField");
            // The lookup can come back empty, and the lines below use the field's geometry at
            // once, so it is checked here as well as after both branches.
            QVERIFY(field);
            // Laid out in its row, then scrolled into view.
            QTRY_VERIFY(field->width() > 200);
            QQuickItem *scroller = field->parentItem();
            // Climbs from the field to the nearest flickable around it; the check after the loop
            // catches the case where there is none.
            while (scroller && !scroller->inherits("QQuickFlickable"))
                scroller = scroller->parentItem();
            QVERIFY(scroller);
            auto *content = scroller->property("contentItem").value<QQuickItem *>();
            // Puts the field 100 pixels below the top of the view: a field at 900 in the content
            // gives a contentY of 800.
            scroller->setProperty("contentY", field->mapToItem(content, QPointF(0, 0)).y() - 100);
        }
        QVERIFY(field);
        // The field must lie fully inside the window from top to bottom, since a grab holds
        // nothing beyond the window's edge.
        QTRY_VERIFY(field->isVisible() && field->mapToScene(QPointF(0, 0)).y() >= 0
                    && field->mapToScene(QPointF(0, field->height())).y() <= window.height());

        // Scene coordinates are used directly as pixel positions in the grabbed image, which holds
        // at a device pixel ratio of 1.
        const QRect box = field->mapRectToScene(QRectF(0, 0, field->width(), field->height())).toAlignedRect();
        // Leaves out 2 pixels on each side, so the field's border is not counted as text.
        const auto count = [&box](const QImage &image, auto &&matches) {
            int found = 0;
            for (int y = box.top() + 2; y <= box.bottom() - 2; ++y) {
                for (int x = box.left() + 2; x <= box.right() - 2; ++x)
                    found += matches(image.pixelColor(x, y)) ? 1 : 0;
            }
            return found;
        };
        const QColor grey = AppPalette::placeholderText();
        // Glyph edges are blended with the fill, so the match allows 8 either way per channel: a
        // channel of 100 accepts 92 to 108.
        const auto isGrey = [&grey](QColor pixel) {
            return std::abs(pixel.red() - grey.red()) <= 8 && std::abs(pixel.green() - grey.green()) <= 8
                   && std::abs(pixel.blue() - grey.blue()) <= 8;
        };
        // The darkest channel decides, so a bright but tinted pixel such as (255, 255, 200) is not
        // white.
        const auto isWhite = [](QColor pixel) { return std::min({pixel.red(), pixel.green(), pixel.blue()}) >= 235; };
        // The caret, drawn in the typed text's colour, is not the placeholder.
        field->setProperty("cursorVisible", false);
        // Drawn before it is judged: the word's glyphs are in the picture.
        QImage picture;
        // The inner parentheses keep the comma from splitting the macro's arguments. Each retry
        // grabs a new picture, and the last one stays in the variable for the check below.
        QTRY_VERIFY((picture = window.grabWindow(), count(picture, isGrey) >= 15));
        QCOMPARE(count(picture, isWhite), 0);

        field->forceActiveFocus(Qt::TabFocusReason);
        // Part of the word is enough: any typed letter replaces the placeholder, and the model
        // must hold exactly what was typed.
        for (const char key : {'D', 'E', 'L'})
            QTest::keyClick(&window, key);
        QCOMPARE(model->deleteText(), QStringLiteral("DEL"));
        QTRY_VERIFY((picture = window.grabWindow(), count(picture, isWhite) >= 15));
        // Taken 8 pixels in from the right edge at mid-height, where three letters do not reach,
        // so this is the fill and not a glyph.
        const QColor fill = picture.pixelColor(box.right() - 8, box.center().y());
        // The channels must average below 80: (60, 60, 70) sums to 190 and passes the limit of
        // 240, far from the white of the text.
        QVERIFY2(fill.red() + fill.green() + fill.blue() < 3 * 80,
                 qPrintable(QStringLiteral("typed white on a field filled %1").arg(fill.name())));
    }

    void escapeCloses()
    {
        QQuickItem *root = showProfile(m_repository.get());
        QTRY_VERIFY(shown(root, "profileColumn"));
        // The signal is named as a string because the root is held as a plain QQuickItem, which
        // has no such member to point to.
        QSignalSpy dismissed(root, SIGNAL(dismissRequested()));
        root->forceActiveFocus();
        QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
        QCOMPARE(dismissed.size(), 1);
    }

    void tilesOpenTheirScreens()
    {
        QQuickItem *root = showProfile(m_repository.get());
        QTRY_VERIFY(shown(root, "profileColumn"));
        findItem(root, "collectionTile:following")->forceActiveFocus();
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        // The profile page itself is the first on the stack, so one opened screen makes a depth of
        // 2.
        QTRY_COMPARE(findItem(root, "profileStack")->property("depth").toInt(), 2);
        QTRY_COMPARE(text(findItem(root, "followingView"), "navigationTitle"), "Following");
        QSignalSpy dismissed(root, SIGNAL(dismissRequested()));
        root->forceActiveFocus();
        QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
        QCOMPARE(findItem(root, "profileStack")->property("depth").toInt(), 1);
        // Escape is used up by going back a page. It closes the whole profile only when no page
        // lies above it, as escapeCloses() shows.
        QCOMPARE(dismissed.size(), 0);
    }

    // Escape goes back one page at a time, and the page it comes back to has the focus on the
    // control that opened the page over it, as the keyboard left it.
    void goingBackReturnsToTheOpener_data()
    {
        QTest::addColumn<QStringList>("openers"); // reached by Tab and pressed, one per page pushed
        QTest::addRow("a count in the header") << QStringList{"countTile:likes"};
        QTest::addRow("a collection tile") << QStringList{"collectionTile:following"};
        QTest::addRow("a recently liked song") << QStringList{"songRow:s1"};
        // Two pages deep: the tile opens the likes list, and Return on the list, named "rows",
        // opens the song over it.
        QTest::addRow("a song of the likes list, then the tile") << QStringList{"collectionTile:likes", "rows"};
        QTest::addRow("the history tile") << QStringList{"collectionTile:history"};
    }

    void goingBackReturnsToTheOpener()
    {
        QFETCH(QStringList, openers);
        // The page holds a button so that it has something to take the focus, which makes the
        // return of the focus on Escape a real change.
        QQmlComponent songPage(&m_harness->engine());
        songPage.setData("import QtQuick\nimport QtQuick.Controls.Basic\nFocusScope { objectName: \"givenSongPage\"\n"
                         "    property string slug; property QtObject navigator; property bool isOnScreen\n"
                         "    Button { text: \"Play\"; Accessible.name: text } }",
                         QUrl());
        // Declared after the local song page, so it runs before that page is destroyed, also when
        // a check returns early. cleanup() then finds the harness already empty, and its reset
        // does nothing.
        const auto closeFirst = qScopeGuard([this] { m_harness.reset(); });
        m_component = std::make_unique<QQmlComponent>(&m_harness->engine());
        m_component->setData("import Tunora.Library\nProfileView {}", QUrl("qrc:/tst_profileviews.qml"));
        QQuickItem *root = m_harness->create(
            *m_component, {{"clerk", QVariant::fromValue<QObject *>(m_account.get())},
                           {"environmentRepository", QVariant::fromValue<QObject *>(m_repository.get())},
                           {"destinationPages", QVariantMap{{"song", QVariant::fromValue<QObject *>(&songPage)}}}},
            {520, 720});
        QTRY_VERIFY(shown(root, "profileColumn"));
        QQuickWindow &window = m_harness->window();
        QQuickItem *stack = findItem(root, "profileStack");
        QList<QQuickItem *> pressed;
        for (const QString &opener : std::as_const(openers)) {
            // Tabs until the focused item has the wanted name. The limit of 80 presses ends the
            // search when the opener cannot be reached, and the check below then names it.
            for (int press = 0; press < 80 && (!window.activeFocusItem() || window.activeFocusItem()->objectName() != opener);
                 ++press)
                QTest::keyClick(&window, Qt::Key_Tab);
            QVERIFY2(window.activeFocusItem() && window.activeFocusItem()->objectName() == opener, qPrintable(opener));
            // The item itself is remembered and not its name, so that going back must land on the
            // very same control.
            pressed.append(window.activeFocusItem());
            QTest::keyClick(&window, Qt::Key_Return);
            QTRY_COMPARE(stack->property("depth").toInt(), pressed.size() + 1);
        }
        while (!pressed.isEmpty()) {
            QTest::keyClick(&window, Qt::Key_Escape);
            // Checked before the item is taken off the list. With two openers the depth is 3; the
            // first Escape makes it 2, equal to the two items still listed, and the second makes
            // it 1.
            QCOMPARE(stack->property("depth").toInt(), pressed.size());
            QCOMPARE(window.activeFocusItem(), pressed.takeLast());
        }
    }

    // What the screen pushes for each kind: a page it is given wins, then its own list pages, else
    // a titled placeholder; an absent slug leaves the placeholder without detail.
    void openPicksThePage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("slug");
        QTest::addColumn<bool>("givenSongPage");
        QTest::addColumn<QString>("pushed"); // object name of the pushed page
        QTest::addColumn<QString>("detail"); // the placeholder's detail, or the given page's slug
        QTest::addRow("song page given") << "song" << QVariant("umutima") << true << "givenSongPage" << "umutima";
        QTest::addRow("song without a page") << "song" << QVariant("umutima") << false << "sectionPlaceholderPage" << "umutima";
        // A song page is given here, yet it does not serve the kind "artist". The absent slug
        // reaches the placeholder as an empty detail.
        QTest::addRow("no page, no slug") << "artist" << QVariant() << true << "sectionPlaceholderPage" << "";
        QTest::addRow("own list page") << "following" << QVariant() << true << "followingView" << "";
    }

    void openPicksThePage()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, slug);
        QFETCH(bool, givenSongPage);
        QFETCH(QString, pushed);
        QFETCH(QString, detail);
        QQmlComponent songPage(&m_harness->engine());
        songPage.setData("import QtQuick\nItem { objectName: \"givenSongPage\"; property string slug\n"
                         "    property QtObject navigator; property bool isOnScreen }", QUrl());
        // Declared before the guard below, so it is still alive while the pages that use it are
        // torn down.
        ScriptedProfileRepository explicitRepository;
        // The pages go before the component and the repository they use.
        const auto closeFirst = qScopeGuard([this] { m_harness.reset(); });
        m_component = std::make_unique<QQmlComponent>(&m_harness->engine());
        m_component->setData("import Tunora.Library\nProfileView {}", QUrl("qrc:/tst_profileviews.qml"));
        // Without a song page the map stays empty, which is what sends the second row to the
        // placeholder.
        QVariantMap pages;
        if (givenSongPage)
            pages.insert(QStringLiteral("song"), QVariant::fromValue<QObject *>(&songPage));
        QQuickItem *root = m_harness->create(*m_component, {{"clerk", QVariant::fromValue<QObject *>(m_account.get())},
                                                            {"environmentRepository", QVariant::fromValue<QObject *>(m_repository.get())},
                                                            {"profileRepository", QVariant::fromValue<QObject *>(&explicitRepository)},
                                                            {"destinationPages", pages}},
                                             {520, 720});
        QTRY_VERIFY(shown(root, "profileColumn"));
        // A QML function with untyped parameters takes each argument as a QVariant, so the strings
        // are wrapped. The call returns false if no such function matches, and the check reports
        // that.
        QVERIFY(QMetaObject::invokeMethod(root, "open", Q_ARG(QVariant, kind), Q_ARG(QVariant, QStringLiteral("Kaze")),
                                          Q_ARG(QVariant, slug)));
        QCOMPARE(findItem(root, "profileStack")->property("depth").toInt(), 2);
        QQuickItem *page = findItem(root, pushed);
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());
        if (pushed == u"sectionPlaceholderPage") {
            QCOMPARE(page->property("title").toString(), "Kaze");
            QCOMPARE(page->property("detail").toString(), detail);
        } else if (pushed == u"givenSongPage") {
            QCOMPARE(page->property("slug").toString(), detail);
        } else {
            // The screen's own repository wins over the app's.
            QCOMPARE(page->property("repository").value<QObject *>(), &explicitRepository);
        }
    }
};

// Needs a full application object, unlike the view model's test, because real windows, key events
// and grabs are involved.
QTEST_MAIN(ProfileViewsTest)
#include "tst_profileviews.moc"
