/*
 * Builds the song action menu from short QML snippets, triggers its rows by name and reads back
 * what changed. init() sets up a new player rig and QML harness, showPage() creates the page in
 * it, and cleanup() takes everything down again. Effects are checked in the player's queue, in a
 * navigator that records pushes, and in a scripted library service. That service leaves a request
 * open until the test calls answer(n) or fail(n), where n is the request's place in the order
 * sent, counted from 0.
 */
#include "CatalogError.h"
#include "LibraryController.h"
#include "PageViewFixture.h"
#include "PlaybackRig.h"
#include "QmlHarness.h"
#include "ScriptedLibraryRepository.h"
#include "SongActionItemsModel.h"
#include "SongMenuFixtures.h"
#include "CapturingUrlOpener.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Refers to the plugin classes of statically linked QML modules; without this the linker can drop
// them and the import of Tunora.Library in showPage() fails.
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_LibraryPlugin)

using namespace tunora;
using namespace tunora::test;

Q_DECLARE_METATYPE(std::optional<tunora::ArtistSummary>)

// The song action menu offscreen: its rows for each kind of song, what they hand the player, the
// labels that follow the library, and the share link; any QML warning fails the test.
class SongActionMenuTest : public QObject, private PageViewFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void menuRows_data();
    void menuRows();
    void menuLabelsFollowTheLibrary();
    void aDoubleClickIsOneClick();
    void anUnreadStateReadsUnchecked();

private:
    QQuickItem *showPage(const QByteArray &qml, const QVariantMap &properties, QSize size = {600, 500});
    // The menu of song s1, its button shown with the test's player.
    QObject *showSongMenu();

    std::unique_ptr<PlaybackRig> m_rig;
    std::unique_ptr<QQmlComponent> m_component;
    RecordingNavigator m_recordingNavigator;
};

void SongActionMenuTest::init()
{
    m_rig = std::make_unique<PlaybackRig>();
    m_rig->start();
    signIn(QStringLiteral("user_ada"));
    m_recordingNavigator.pushed.clear();
    openHarness();
}

// Runs after a failed test as well. The component goes before the engine it was made with, the
// warnings are checked after closing so that those raised during teardown count too, and the rig
// goes last because the page holds a plain pointer to its controller.
void SongActionMenuTest::cleanup()
{
    m_component.reset();
    closeHarness();
    verifyNoWarnings();
    m_rig.reset();
}

// Puts the imports in front of the snippet and creates it with the given initial properties plus
// the navigator. A "navigator" entry from the caller is replaced, since insert() overwrites.
QQuickItem *SongActionMenuTest::showPage(const QByteArray &qml, const QVariantMap &properties, QSize size)
{
    m_component = std::make_unique<QQmlComponent>(&m_harness->engine());
    m_component->setData("import QtQuick\nimport Tunora.Library\n" + qml, {});
    QVariantMap withNavigator = properties;
    withNavigator.insert(QStringLiteral("navigator"), QVariant::fromValue<QObject *>(&m_recordingNavigator));
    return m_harness->create(*m_component, withNavigator, size);
}

QObject *SongActionMenuTest::showSongMenu()
{
    QQuickItem *button = showPage("SongActionMenu {}", {{"song", QVariant::fromValue(songWith("s1", "song-1", {}))},
                                                        {"player", QVariant::fromValue<QObject *>(&m_rig->controller())}});
    return button ? button->property("menu").value<QObject *>() : nullptr;
}

void SongActionMenuTest::menuRows_data()
{
    QTest::addColumn<std::optional<ArtistSummary>>("artist");
    QTest::addColumn<QString>("slug");
    // Three cases in one column: an invalid QVariant leaves the property unset, QString() sets it
    // to an empty text, and "rec-7" sets a real id.
    QTest::addColumn<QVariant>("recommendationID");
    QTest::addColumn<bool>("withAction");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("link");

    const QStringList all{"playNow", "playNext", "addToQueue", "-", "like", "save", "goToArtist", "share"};
    // The first value and the slug differ, so the check for "ada-slug" in menuRows() would notice
    // the wrong one being pushed.
    const ArtistSummary withSlug{QStringLiteral("a1"), QStringLiteral("Ada"), QStringLiteral("ada-slug")};
    QTest::addRow("every row, from the catalogue") << std::optional(withSlug) << "song-1" << QVariant() << false
                                                   << all << "catalog" << "https://tunora.app/songs/song-1";
    // A QVariant that holds a null QString is still valid, so the property is set and the source
    // becomes "recommendation".
    QTest::addRow("an empty recommendation id still counts")
        << std::optional(withSlug) << "song-1" << QVariant(QString()) << false << all << "recommendation"
        << "https://tunora.app/songs/song-1";
    QTest::addRow("a recommended song, its artist through the action")
        << std::optional(withSlug) << "song-1" << QVariant(QStringLiteral("rec-7")) << true << all << "recommendation"
        << "https://tunora.app/songs/song-1";
    QTest::addRow("an artist without a slug has no artist row")
        << std::optional(ArtistSummary{std::nullopt, QStringLiteral("Ada"), std::nullopt}) << "song-1" << QVariant() << false
        << QStringList{"playNow", "playNext", "addToQueue", "-", "like", "save", "share"} << "catalog"
        << "https://tunora.app/songs/song-1";
    QTest::addRow("no artist") << std::optional<ArtistSummary>() << "song-1" << QVariant() << false
                               << QStringList{"playNow", "playNext", "addToQueue", "-", "like", "save", "share"}
                               << "catalog" << "https://tunora.app/songs/song-1";
    // Each "/" becomes %2F, "?" becomes %3F and "#" becomes %23, so the slug cannot add path
    // segments, a query or a fragment. The leading dots stay, but "..%2Fa" is an ordinary name and
    // not a step up.
    QTest::addRow("a slug that would leave the song's page is one segment")
        << std::optional(withSlug) << "../a/b?c#d" << QVariant() << false << all << "catalog"
        << "https://tunora.app/songs/..%2Fa%2Fb%3Fc%23d";
    // Escaping cannot help these. An empty slug would link to the bare "/songs/" path, and URL
    // resolution removes "." and ".." as path steps, so ".." would lead out of "/songs/". The song
    // therefore has no link and no share row.
    for (const char *slug : {"", ".", ".."}) {
        QTest::addRow("slug \"%s\" has no share row", slug)
            << std::optional(withSlug) << slug << QVariant() << false
            << QStringList{"playNow", "playNext", "addToQueue", "-", "like", "save", "goToArtist"} << "catalog" << "";
    }
}

void SongActionMenuTest::menuRows()
{
    QFETCH(std::optional<ArtistSummary>, artist);
    QFETCH(QString, slug);
    QFETCH(QVariant, recommendationID);
    QFETCH(bool, withAction);
    QFETCH(QStringList, rows);
    QFETCH(QString, source);
    QFETCH(QString, link);

    CapturingUrlOpener browser;
    SongActionItemsModel::setBrowser(&browser);
    QVariantMap properties{{"song", QVariant::fromValue(songWith("s1", slug, artist))},
                           {"player", QVariant::fromValue<QObject *>(&m_rig->controller())}};
    if (recommendationID.isValid())
        properties.insert("recommendationID", recommendationID);
    QQuickItem *button = showPage(withAction ? "SongActionMenu { property int actions: 0; goToArtistAction: () => ++actions }"
                                             : "SongActionMenu {}",
                                  properties, {200, 200});
    QVERIFY(button);
    QCOMPARE(button->property("accessibleName").toString(), QStringLiteral("More actions for Title s1"));
    auto *menu = button->property("menu").value<QObject *>();
    QCOMPARE(menuRowNames(menu), rows);

    // Invoking the signal by name runs its handlers as a real click on the row would, without
    // needing the menu to be open or the row to be hit by a pointer.
    QMetaObject::invokeMethod(menuRow(menu, "playNow"), "triggered");
    QCOMPARE(m_rig->controller().queue().size(), 1);
    QCOMPARE(m_rig->controller().queue().first().source, source);
    QCOMPARE(m_rig->controller().queue().first().recommendationID.has_value(), recommendationID.isValid());
    QMetaObject::invokeMethod(menuRow(menu, "addToQueue"), "triggered");
    // The same song is now queued twice: adding does not drop duplicates, and the new entry is the
    // last one.
    QCOMPARE(m_rig->controller().queue().size(), 2);
    QCOMPARE(m_rig->controller().queue().last().source, source);

    if (QQuickItem *artistRow = menuRow(menu, "goToArtist")) {
        QMetaObject::invokeMethod(artistRow, "triggered");
        // A goToArtistAction takes the place of the navigation: the callback counts one call and
        // nothing is pushed.
        if (withAction) {
            QCOMPARE(button->property("actions").toInt(), 1);
            QVERIFY(m_recordingNavigator.pushed.isEmpty());
        } else {
            QCOMPARE(m_recordingNavigator.pushed, (QList<QVariantMap>{{{"kind", "artist"}, {"value", "ada-slug"}}}));
        }
    }
    auto *model = menu->property("model").value<SongActionItemsModel *>();
    QCOMPARE(model->shareLink().toString(QUrl::FullyEncoded), link);
    if (!link.isEmpty()) {
        // Several data rows share one link, so text left over from an earlier row could otherwise
        // pass the check below.
        QGuiApplication::clipboard()->clear();
        model->copyLink();
        QCOMPARE(QGuiApplication::clipboard()->text(), link);
        model->openInBrowser();
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(link)});
    }
    SongActionItemsModel::setBrowser(nullptr);
}

void SongActionMenuTest::menuLabelsFollowTheLibrary()
{
    QObject *menu = showSongMenu();
    QVERIFY(menu);
    QQuickItem *like = menuRow(menu, "like");
    QQuickItem *save = menuRow(menu, "save");
    QCOMPARE(like->property("text").toString(), QStringLiteral("Like"));
    QCOMPARE(like->property("symbol").toString(), QStringLiteral("heart"));

    // The click shows at once; a failed answer puts the label back, then the state the server
    // holds (it may have made the change before failing) is read back and shown.
    QMetaObject::invokeMethod(like, "triggered");
    // Compared without waiting, because the label has to change before request 0 gets its answer.
    QCOMPARE(like->property("text").toString(), QStringLiteral("Unlike"));
    QCOMPARE(like->property("symbol").toString(), QStringLiteral("heart.slash"));
    m_libraryService->fail(0, std::make_exception_ptr(CatalogError::server(500)));
    QTRY_COMPARE(like->property("text").toString(), QStringLiteral("Like"));
    QCOMPARE(m_libraryService->requests(), (QStringList{"toggleLike s1", "songState s1"}));
    // Request 1 is the read after the failure. It reports liked although the toggle failed, so the
    // label goes from "Like" back to "Unlike".
    m_libraryService->answer(1, SongLibraryState{.liked = true, .saved = false});
    QTRY_COMPARE(like->property("text").toString(), QStringLiteral("Unlike"));

    // The server's answer wins over the click.
    QMetaObject::invokeMethod(save, "triggered");
    QCOMPARE(save->property("text").toString(), QStringLiteral("Unsave"));
    QCOMPARE(save->property("symbol").toString(), QStringLiteral("star.slash"));
    m_libraryService->answer(2, false);
    QTRY_COMPARE(save->property("text").toString(), QStringLiteral("Save"));
    QCOMPARE(save->property("symbol").toString(), QStringLiteral("star"));

    // Signed out: the rows read "Like" and "Save" and a click changes nothing.
    m_preferences->setCurrentUser(QString());
    // The label was "Unlike" until here, so this also shows that the former user's state is no
    // longer displayed.
    QCOMPARE(like->property("text").toString(), QStringLiteral("Like"));
    QMetaObject::invokeMethod(like, "triggered");
    QCOMPARE(like->property("text").toString(), QStringLiteral("Like"));
    // The three are the like toggle, the state read and the save toggle; the signed-out click
    // added none.
    QCOMPARE(m_libraryService->calls.size(), 3);
}

// Both clicks of a double click on "Like" reach the menu's row (a menu left open, a key held):
// the library keeps one request in flight, shows the last wish, and settles on the server's state
// with one request more only when the answer differs from that wish.
void SongActionMenuTest::aDoubleClickIsOneClick()
{
    QObject *menu = showSongMenu();
    QVERIFY(menu);
    QQuickItem *like = menuRow(menu, "like");
    QMetaObject::invokeMethod(like, "triggered");
    // The first click makes the wish "liked", the second turns it back to "not liked". The label
    // follows both, but the second click sends nothing while request 0 is open.
    QMetaObject::invokeMethod(like, "triggered");
    QCOMPARE(like->property("text").toString(), QStringLiteral("Like"));
    QCOMPARE(m_libraryService->requests(), QStringList{"toggleLike s1"});

    // The server liked it; the user's last wish was "not liked": one more toggle, then its answer.
    m_libraryService->answer(0, true);
    QTRY_COMPARE(m_libraryService->requests(), (QStringList{"toggleLike s1", "toggleLike s1"}));
    // The true from the first answer is not shown while the second toggle is open; the label keeps
    // to the user's last wish.
    QCOMPARE(like->property("text").toString(), QStringLiteral("Like"));
    m_libraryService->answer(1, false);
    // The label already reads "Like" before this answer is handled, so waiting for the label would
    // prove nothing. The call's own flag is awaited instead.
    QTRY_VERIFY(m_libraryService->calls.at(1)->done);
    QCOMPARE(like->property("text").toString(), QStringLiteral("Like"));
    QVERIFY(!m_preferences->isLiked(QStringLiteral("s1")));
}

// A like and a save nobody could read read as neither, in words, with the reason for a screen
// reader; a click reads the state again instead of flipping it.
void SongActionMenuTest::anUnreadStateReadsUnchecked()
{
    QObject *menu = showSongMenu();
    QVERIFY(menu);
    QQuickItem *like = menuRow(menu, "like");
    QQuickItem *save = menuRow(menu, "save");
    // Request 0 is this read. It covers both like and save, so its one failure leaves both rows
    // unchecked.
    m_preferences->loadSongState(QStringLiteral("s1"));
    m_libraryService->fail(0, std::make_exception_ptr(CatalogError::server(401)));
    QTRY_COMPARE(like->property("text").toString(), QStringLiteral("Like, not checked"));
    QCOMPARE(like->property("symbol").toString(), QStringLiteral("questionmark.circle"));
    QCOMPARE(save->property("text").toString(), QStringLiteral("Save, not checked"));
    QCOMPARE(save->property("symbol").toString(), QStringLiteral("questionmark.circle"));
    QCOMPARE(QAccessible::queryAccessibleInterface(like)->text(QAccessible::Description),
             QStringLiteral("Couldn't check whether you like this song. Select to check again."));

    QMetaObject::invokeMethod(like, "triggered");
    QCOMPARE(m_libraryService->requests(), (QStringList{"songState s1", "songState s1"}));
    // One answer settles both rows: liked false gives "Like", saved true gives "Unsave", and the
    // reason for the screen reader disappears.
    m_libraryService->answer(1, SongLibraryState{.liked = false, .saved = true});
    QTRY_COMPARE(like->property("text").toString(), QStringLiteral("Like"));
    QCOMPARE(like->property("symbol").toString(), QStringLiteral("heart"));
    QCOMPARE(save->property("text").toString(), QStringLiteral("Unsave"));
    QCOMPARE(QAccessible::queryAccessibleInterface(like)->text(QAccessible::Description), QString());
}

// Starts a GUI application, which the Quick items and the clipboard need. The class is declared in
// a .cpp file, so its moc output is included below.
QTEST_MAIN(SongActionMenuTest)
#include "tst_songactionmenu.moc"
