/*
 * Creates the library's QML pages in a test window and compares what is visible with expected
 * strings: the name of the state on show and the texts of the list's rows. A fresh player,
 * signed-in library service, profile repository and window are built before a test function or
 * data row runs. Tests set the repository's answers first and then create the page through
 * showPage, since a page loads as it appears. Later changes come from the library service or from
 * taking the page off screen and back, which loads again.
 */
#include "CatalogError.h"
#include "LibraryController.h"
#include "ListsProfileRepository.h"
#include "PageViewFixture.h"
#include "PlaybackRig.h"
#include "ProfileSummary.h"
#include "KeyboardWalk.h"
#include "QmlHarness.h"
#include "RecommendationsError.h"
#include "ScriptedLibraryRepository.h"
#include "SongMenuFixtures.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in statically. Without these references the linker can drop the
// plugins, and the pages' import of Tunora.Library would fail at run time.
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_LibraryPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

// The visible texts of every row of a shown list, each row's joined by "|".
QStringList rowTexts(QQuickItem *list)
{
    // A missing or hidden list gives no rows, so cases that show another state expect an empty
    // list here.
    QStringList rows;
    if (!list || !list->isVisible())
        return rows;
    const int count = list->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        // Stays null when the view has no item for the index. The row then becomes an empty string
        // rather than vanishing, so the result still has `count` entries.
        QQuickItem *delegate = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, i));
        QStringList texts;
        // A named std::function, because the lambda calls itself. A hidden item ends the descent,
        // so texts under it are left out even when they are not hidden themselves.
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (!item || !item->isVisible())
                return;
            // Text in a font family with "Material" in its name is left out, so its glyphs do not
            // mix with the words. A visible text that is empty is kept: a song without an artist
            // reads "Second|".
            if (item->inherits("QQuickText") && !item->property("font").value<QFont>().family().contains(u"Material"))
                texts.append(item->property("text").toString());
            // Texts come in the order of the item tree, not by position on screen, so moving a
            // label within a delegate changes the expected strings.
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(delegate);
        rows.append(texts.join(u'|'));
    }
    return rows;
}

// Which of a page's states shows.
QString shownState(QQuickItem *page)
{
    // Collects the names of the visible states instead of stopping at the first. Two at once give
    // "loading,rows", which equals no expected value, so a match on "rows" also proves the other
    // three hidden. With none visible the result is empty.
    QStringList shown;
    for (const char *name : {"loading", "errorState", "emptyState", "rows"}) {
        if (QQuickItem *part = findItem(page, QString::fromLatin1(name)); part && part->isVisible())
            shown.append(QString::fromLatin1(name));
    }
    return shown.join(u',');
}

ProfileSummary summaryOf(const QByteArray &json)
{
    return StrictJsonReader::read<ProfileSummary>(json);
}

// The counts stay 0 whatever the lists hold, so a page that shows rows takes them from the lists.
// eachFilledListIsOneTabStop replaces the exact text of the empty savedSongs member, so its
// spelling here must stay in step with that call.
QByteArray summaryJson(const QByteArray &liked, const QByteArray &playlists = "[]")
{
    return R"({"profile":{"id":"p1","email":"a@b.c"},"counts":{"likes":0,"saves":0,"playlists":0},"likedSongs":)"
        + liked + R"(,"savedSongs":[],"playlists":)" + playlists + "}";
}

Artist artistWith(const QString &id, const QString &bio = {})
{
    Artist artist;
    artist.id = id;
    artist.name = QStringLiteral("Artist ") + id;
    artist.slug = QStringLiteral("slug-") + id;
    // Null and empty differ here: the default leaves the artist without a bio, while "" sets an
    // empty one. followingStates passes "" for a2 and expects no second text in its row.
    if (!bio.isNull())
        artist.bio = bio;
    return artist;
}

} // namespace

// The profile's list pages offscreen: each in its states, what its rows show and open, and the
// followed artists following the library state; any QML warning fails the test.
class LibraryViewsTest : public QObject, private PageViewFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void songListStates_data();
    void songListStates();
    void followingStates_data();
    void followingStates();
    void aFollowElsewhereAddsAnIdentifierRow();
    void aLaterLoadClearsTheError();
    void historyStates_data();
    void historyStates();
    void aFailedChangeIsSaidInTheWindow();
    void eachFilledListIsOneTabStop_data();
    void eachFilledListIsOneTabStop();
    void screenshotsAreNotBlank();

private:
    QQuickItem *showPage(const QByteArray &qml, const QVariantMap &properties, QSize size = {600, 500});

    std::unique_ptr<PlaybackRig> m_rig;
    // Belongs to the harness's engine, so cleanup frees it before closing the harness. It is a
    // member because the page made from it is used after showPage returns.
    std::unique_ptr<QQmlComponent> m_component;
    // One object serves the whole run, so init empties its record. Otherwise the check for exactly
    // one push would count those of earlier rows.
    RecordingNavigator m_recordingNavigator;
    // Outlives the pages, as the app's does.
    std::unique_ptr<ListsProfileRepository> m_profile;
};

void LibraryViewsTest::init()
{
    m_rig = std::make_unique<PlaybackRig>();
    m_rig->start();
    signIn(QStringLiteral("user_ada"));
    m_recordingNavigator.pushed.clear();
    // New for every test, so a failure, a held load or a call count set by one does not reach the
    // next.
    m_profile = std::make_unique<ListsProfileRepository>();
    openHarness();
}

void LibraryViewsTest::cleanup()
{
    m_component.reset();
    closeHarness();
    // Loads the pages stopped end from the event loop, before their repository goes.
    QTRY_COMPARE(m_profile->waiting, 0);
    m_profile.reset();
    // Comes after the pages and their repository are gone, so warnings raised while they are torn
    // down fail the test too.
    verifyNoWarnings();
    // The player goes after the pages, since HistoryView is handed its controller as a plain
    // pointer.
    m_rig.reset();
}

// A like that fails is said in the window, announced as an alert; a refused session offers
// sign-in; Dismiss and Escape put it away.
void LibraryViewsTest::aFailedChangeIsSaidInTheWindow()
{
    // The root item declares `navigator` because showPage passes that property to whatever root it
    // creates. The handler counts sign-in requests on the root, where the test can read them.
    QQuickItem *root = showPage("Item { property QtObject navigator; property int signInRequests: 0\n"
                                "LibraryFailureNotice { onSignInRequested: parent.signInRequests += 1 } }",
                                {});
    QVERIFY(root);
    QQuickItem *notice = findItem(root, QStringLiteral("libraryFailureNotice"));
    QVERIFY(notice);
    QVERIFY(!notice->isVisible());

    m_preferences->toggleLike(QStringLiteral("s1"));
    // The number is the request's place among those the service has received: 0 is the like above,
    // and the save further down is 1. The failure arrives later, hence the wait for the notice.
    m_libraryService->fail(0, std::make_exception_ptr(CatalogError::server(401)));
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(findItem(root, QStringLiteral("libraryFailureText"))->property("text").toString(),
             QStringLiteral("Couldn't like the song. Your session has ended; sign in again."));
    QQuickItem *signIn = findItem(root, QStringLiteral("libraryFailureSignIn"));
    QVERIFY(signIn->isVisible());
    signIn->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Return);
    // One key press does two things: it asks for sign-in and puts the notice away, with no
    // separate dismissal.
    QCOMPARE(root->property("signInRequests").toInt(), 1);
    QVERIFY(!notice->isVisible());

    // Another failure, not about the session: no sign-in, and Escape dismisses it.
    m_preferences->toggleSave(QStringLiteral("s1"));
    m_libraryService->fail(1, std::make_exception_ptr(CatalogError::server(404)));
    QTRY_VERIFY(notice->isVisible());
    QVERIFY(!signIn->isVisible());
    QQuickItem *dismiss = findItem(root, QStringLiteral("libraryFailureDismiss"));
    // Focus moves inside the notice first, so that Escape is delivered there.
    dismiss->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
    QVERIFY(!notice->isVisible());
    // Escape has to clear the failure itself, not just hide the item; a text left behind would
    // still describe a failure already dismissed.
    QCOMPARE(m_preferences->failureText(), QString());
}

// Puts the imports in front of `qml` and creates it in the harness's window. The navigator is
// inserted last, so it replaces one given in `properties`. A further call replaces the component
// of the call before. Callers check the result for null before they use it.
QQuickItem *LibraryViewsTest::showPage(const QByteArray &qml, const QVariantMap &properties, QSize size)
{
    m_component = std::make_unique<QQmlComponent>(&m_harness->engine());
    m_component->setData("import QtQuick\nimport Tunora.Library\n" + qml, {});
    QVariantMap withNavigator = properties;
    withNavigator.insert(QStringLiteral("navigator"), QVariant::fromValue<QObject *>(&m_recordingNavigator));
    return m_harness->create(*m_component, withNavigator, size);
}

void LibraryViewsTest::songListStates_data()
{
    // An empty `summary` cell means that the page gets no summary property at all, which is a
    // different case from a summary with empty lists.
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("rows");

    const QByteArray song1 = R"({"created_at":"t1","song":{"id":"s1","title":"First","slug":"first","artist":[{"name":"Ada"}]}})";
    // Has no artist and a cover address that is no URL. The row must still appear, and without a
    // QML warning, since a warning fails the test.
    const QByteArray song2 = R"({"created_at":"t2","song":{"id":"s2","title":"Second","slug":"second","cover_url":"not an address"}})";
    // The song lacks its title. The entry is then treated as having no song, and the rest of the
    // summary stays readable.
    const QByteArray noSong = R"({"created_at":"t3","song":{"id":"s3","slug":"no-title"}})";
    QTest::addRow("likes without a summary") << QByteArray("LikesView {}") << QByteArray() << "emptyState" << QStringList{};
    QTest::addRow("likes empty") << QByteArray("LikesView {}") << summaryJson("[]") << "emptyState" << QStringList{};
    // Three entries go in and two rows come out: the middle one is skipped and the others keep
    // their order. "Second|" ends in a bar because its artist text is visible but empty.
    QTest::addRow("likes in order, an entry without a song left out")
        << QByteArray("LikesView {}") << summaryJson("[" + song1 + "," + noSong + "," + song2 + "]") << "rows"
        << QStringList{"First|Ada", "Second|"};
    // One entry counts as a filled list even though it yields no row, so the state is "rows" with
    // nothing in it, not the empty state.
    QTest::addRow("likes whose entries all lack a song show neither")
        << QByteArray("LikesView {}") << summaryJson("[" + noSong + "]") << "rows" << QStringList{};
    // The only song is in the liked list, so a saves page that read the wrong list would show a
    // row here.
    QTest::addRow("saves read their own list") << QByteArray("SavesView {}") << summaryJson("[" + song1 + "]")
                                               << "emptyState" << QStringList{};
    QTest::addRow("playlists without a summary") << QByteArray("PlaylistsView {}") << QByteArray() << "emptyState"
                                                 << QStringList{};
    // The first name looks like a format pattern and must come out unchanged, which fails if it is
    // used as one. The first playlist has no items member and reads 0 songs; the second counts its
    // one item although that item's song is null.
    QTest::addRow("playlists as typed")
        << QByteArray("PlaylistsView {}")
        << summaryJson("[]", R"([{"id":"p1","name":"%1 %lld","is_public":true,"created_at":"c","updated_at":"u"},)"
                             R"({"id":"p2","name":"Road","is_public":false,"created_at":"c","updated_at":"u","items":[)"
                             R"({"position":0,"created_at":"c","song":null}]}])")
        << "rows" << QStringList{"%1 %lld|0 songs \u00b7 Public", "Road|1 songs \u00b7 Private"};
}

void LibraryViewsTest::songListStates()
{
    QFETCH(QByteArray, qml);
    QFETCH(QByteArray, summary);
    QFETCH(QString, state);
    QFETCH(QStringList, rows);

    QVariantMap properties;
    if (!summary.isEmpty())
        properties.insert("summary", QVariant::fromValue(summaryOf(summary)));
    QQuickItem *page = showPage(qml, properties);
    QVERIFY(page);
    QCOMPARE(shownState(page), state);
    QQuickItem *list = findItem(page, "rows");
    QCOMPARE(rowTexts(list), rows);
    // With the list focused and no arrow pressed, Return opens the first row.
    if (!rows.isEmpty()) {
        list->forceActiveFocus();
        QTest::keyClick(&m_harness->window(), Qt::Key_Return);
        QCOMPARE(m_recordingNavigator.pushed.size(), 1);
        const QVariantMap pushed = m_recordingNavigator.pushed.first();
        // Two kinds of row share this check: a song pushes its slug under "value", here "first",
        // and a playlist pushes its name under "name". The pushed kind is printed when neither
        // matches.
        QVERIFY2(pushed.value("value") == "first" || pushed.value("name") == "%1 %lld", qPrintable(pushed.value("kind").toString()));
    }
}

void LibraryViewsTest::followingStates_data()
{
    QTest::addColumn<QString>("repository");
    QTest::addColumn<QStringList>("followed");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("rows");

    QTest::addRow("no repository, nothing followed") << "none" << QStringList{} << "emptyState" << QStringList{};
    // a2 is followed before a1, yet the rows read a1, a2: bare identifiers are shown in sorted
    // order, not in the order of following.
    QTest::addRow("no repository, ids followed") << "none" << QStringList{"a2", "a1"} << "rows" << QStringList{"a1", "a2"};
    QTest::addRow("loading") << "held" << QStringList{} << "loading" << QStringList{};
    // A failed load shows the error even though a1 is followed; the identifiers do not stand in
    // for the answer as they do when it is empty.
    QTest::addRow("failed") << "failing" << QStringList{"a1"} << "errorState" << QStringList{};
    QTest::addRow("an empty answer with ids followed") << "empty" << QStringList{"a1"} << "rows" << QStringList{"a1"};
    // a1 is in both sources and appears once, by name. a2 is listed because the answer has it,
    // though it is not among the followed ids. a9 is followed but not in the answer, so its id
    // comes last.
    QTest::addRow("loaded artists, then ids the answer lacks")
        << "artists" << QStringList{"a1", "a9"} << "rows" << QStringList{"Artist a1|Bio", "Artist a2", "a9"};
}

void LibraryViewsTest::followingStates()
{
    QFETCH(QString, repository);
    QFETCH(QStringList, followed);
    QFETCH(QString, state);
    QFETCH(QStringList, rows);

    // One load makes one request, so request i belongs to the i-th id and is answered before the
    // next is sent.
    for (qsizetype i = 0; i < followed.size(); ++i) {
        m_preferences->loadFollowState(followed.at(i));
        m_libraryService->answer(i, FollowState{true, 3});
    }
    // The ids must be known before the page exists, so that its first state already takes them
    // into account.
    QTRY_COMPARE(m_preferences->followedArtistIDs().size(), followed.size());
    ListsProfileRepository &profile = *m_profile;
    // A held load stays unanswered, which keeps the loading state up long enough to be compared.
    profile.holding = repository == u"held";
    if (repository == u"failing")
        profile.failure = std::make_exception_ptr(CatalogError::server(500));
    if (repository == u"artists")
        profile.artists = {artistWith("a1", "Bio"), artistWith("a2", "")};
    QVariantMap properties;
    if (repository != u"none")
        properties.insert("repository", QVariant::fromValue<QObject *>(&profile));
    QQuickItem *page = showPage("FollowingView {}", properties);
    QVERIFY(page);
    // Compared without waiting: the page has to be in its final state by the time showPage
    // returns.
    QCOMPARE(shownState(page), state);
    QCOMPARE(rowTexts(findItem(page, "rows")), rows);
    // One request also in the failing case, so the page does not try again by itself.
    QCOMPARE(profile.followedCalls, repository == u"none" ? 0 : 1);
    if (state == u"errorState")
        QCOMPARE(findItem(findItem(page, "errorState"), "emptyDescription")->property("text").toString(),
                 QStringLiteral("The catalog request failed (500)."));
    // Leaving stops a load in flight, and a stop is never an error.
    page->setProperty("isOnScreen", false);
    // A stopped load ends from the event loop. Without this turn the comparison would run before
    // the stop could change the state, and the held case would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(shownState(page), state);
}

void LibraryViewsTest::aFollowElsewhereAddsAnIdentifierRow()
{
    ListsProfileRepository &profile = *m_profile;
    profile.artists = {artistWith("a1")};
    QQuickItem *page = showPage("FollowingView {}", {{"repository", QVariant::fromValue<QObject *>(&profile)}});
    QVERIFY(page);
    QCOMPARE(rowTexts(findItem(page, "rows")), QStringList{"Artist a1"});
    m_preferences->toggleFollow(QStringLiteral("a7"));
    // The row is there before the service has answered the follow, and without a new load of the
    // artists.
    QCOMPARE(rowTexts(findItem(page, "rows")), (QStringList{"Artist a1", "a7"}));
    // A later load that lists the artist replaces its identifier row.
    m_libraryService->answer(0, FollowState{true, 1});
    // Lets the answered follow settle before the page loads again.
    QCoreApplication::processEvents();
    // A change in the repository does not reach the page by itself. Going off screen and back on
    // starts the load that finds a7, which then appears once, by name.
    profile.artists.append(artistWith("a7"));
    page->setProperty("isOnScreen", false);
    page->setProperty("isOnScreen", true);
    QCOMPARE(rowTexts(findItem(page, "rows")), (QStringList{"Artist a1", "Artist a7"}));
}

void LibraryViewsTest::aLaterLoadClearsTheError()
{
    ListsProfileRepository &profile = *m_profile;
    // An error of another type than the CatalogError used elsewhere; the page must show its error
    // state for this one too.
    profile.failure = std::make_exception_ptr(RecommendationsError::unauthorized());
    QQuickItem *page = showPage("FollowingView {}", {{"repository", QVariant::fromValue<QObject *>(&profile)}});
    QVERIFY(page);
    QCOMPARE(shownState(page), QStringLiteral("errorState"));
    profile.failure = nullptr;
    profile.artists = {artistWith("a1")};
    // Set to false first, because setting true on a page already on screen changes nothing and
    // would start no load.
    page->setProperty("isOnScreen", false);
    page->setProperty("isOnScreen", true);
    QCOMPARE(shownState(page), QStringLiteral("rows"));
}

void LibraryViewsTest::historyStates_data()
{
    QTest::addColumn<QString>("repository");
    QTest::addColumn<int>("played");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("rows");

    QTest::addRow("no repository, nothing played") << "none" << 0 << "emptyState" << QStringList{};
    // Two songs were played and p2 was the last, so it comes first. Songs without an artist read
    // "Unknown Artist".
    QTest::addRow("no repository: the player's songs") << "none" << 2 << "rows" << QStringList{"Title p2|Unknown Artist", "Title p1|Unknown Artist"};
    // The player has a song to show, but the page waits for the server; the fallback comes only
    // when the load has ended.
    QTest::addRow("loading") << "held" << 1 << "loading" << QStringList{};
    // Unlike the followed artists, history never reaches an error state here: the player's own
    // songs take the place of a failed answer.
    QTest::addRow("a failure falls back to the player") << "failing" << 1 << "rows" << QStringList{"Title p1|Unknown Artist"};
    QTest::addRow("an empty answer falls back to the player") << "empty" << 1 << "rows" << QStringList{"Title p1|Unknown Artist"};
    // The player's two songs disappear once the server has one to give; the two lists are not
    // merged.
    QTest::addRow("the server's history wins") << "songs" << 2 << "rows" << QStringList{"Title h1|Ada"};
}

void LibraryViewsTest::historyStates()
{
    QFETCH(QString, repository);
    QFETCH(int, played);
    QFETCH(QString, state);
    QFETCH(QStringList, rows);

    // The player's history as a launch reads it back, the last played first.
    QList<Song> recent;
    // Counts down so that the newest leads: 2 played gives p2, then p1, and 0 gives an empty list.
    for (int i = played; i >= 1; --i)
        recent.append(songWith(QStringLiteral("p%1").arg(i), QStringLiteral("p%1").arg(i), {}));
    // init has already started the rig with nothing stored. The list is written under the player's
    // own key and the rig started again, so the player reads it as it would at launch.
    m_rig->defaults->setData(PlayerController::recentlyPlayedKey, StrictJsonWriter::write(recent));
    m_rig->start();
    // Makes sure that the stored list was read back; without it a fallback row missing below could
    // be blamed on the page.
    QCOMPARE(m_rig->controller().recentlyPlayed().size(), played);
    ListsProfileRepository &profile = *m_profile;
    profile.holding = repository == u"held";
    if (repository == u"failing")
        profile.failure = std::make_exception_ptr(CatalogError::server(500));
    if (repository == u"songs")
        profile.history = {songWith("h1", "h1", ArtistSummary{std::nullopt, QStringLiteral("Ada"), std::nullopt})};
    QVariantMap properties{{"player", QVariant::fromValue<QObject *>(&m_rig->controller())}};
    if (repository != u"none")
        properties.insert("repository", QVariant::fromValue<QObject *>(&profile));
    QQuickItem *page = showPage("HistoryView {}", properties);
    QVERIFY(page);
    QCOMPARE(shownState(page), state);
    QCOMPARE(rowTexts(findItem(page, "rows")), rows);
    QCOMPARE(profile.historyCalls, repository == u"none" ? 0 : 1);
}

void LibraryViewsTest::eachFilledListIsOneTabStop_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("firstRow"); // the accessible name of the row the list starts on

    QTest::addRow("likes") << QByteArray("LikesView {}") << "Liked songs" << "First";
    QTest::addRow("saves") << QByteArray("SavesView {}") << "Saved songs" << "Kept";
    QTest::addRow("playlists") << QByteArray("PlaylistsView {}") << "Playlists" << "Road";
    QTest::addRow("following") << QByteArray("FollowingView {}") << "Following" << "Artist a1";
    QTest::addRow("history") << QByteArray("HistoryView {}") << "History" << "Title h1";
}

// Tab from the window's start stops once on a filled list and goes round: the rows are reached by
// the arrows alone, and the list says which row it is on.
void LibraryViewsTest::eachFilledListIsOneTabStop()
{
    QFETCH(QByteArray, qml);
    QFETCH(QString, name);
    QFETCH(QString, firstRow);

    // Two entries in each list, so that Down has a second row to move to.
    const QByteArray liked = R"([{"created_at":"t","song":{"id":"s1","title":"First","slug":"first"}},)"
                             R"({"created_at":"t","song":{"id":"s2","title":"Second","slug":"second"}}])";
    QByteArray json = summaryJson(liked, R"([{"id":"p1","name":"Road","is_public":true,"created_at":"c","updated_at":"u"},)"
                                         R"({"id":"p2","name":"Home","is_public":true,"created_at":"c","updated_at":"u"}])");
    // Fills the saved list by replacing text in the finished JSON. If the searched text does not
    // occur, replace changes nothing and the saves row fails on its state.
    json.replace(R"("savedSongs":[])",
                 R"("savedSongs":[{"created_at":"t","song":{"id":"s3","title":"Kept","slug":"kept"}},)"
                 R"({"created_at":"t","song":{"id":"s4","title":"Also kept","slug":"also-kept"}}])");
    ListsProfileRepository &profile = *m_profile;
    profile.artists = {artistWith("a1", "Bio"), artistWith("a2")};
    profile.history = {songWith("h1", "h1", {}), songWith("h2", "h2", {})};
    // One summary serves three pages. Their first rows differ (First, Kept, Road), so the expected
    // row also shows that a page reads its own list.
    QVariantMap properties{{"summary", QVariant::fromValue(summaryOf(json))}};
    // These two pages load from the repository, so the whole map is replaced and the summary is
    // not passed.
    if (name == u"Following" || name == u"History")
        properties = {{"repository", QVariant::fromValue<QObject *>(&profile)}};
    if (name == u"History")
        properties.insert("player", QVariant::fromValue<QObject *>(&m_rig->controller()));
    QQuickItem *page = showPage(qml, properties);
    QVERIFY(page);
    QCOMPARE(shownState(page), QStringLiteral("rows"));
    const QStringList names = walkReachingEveryControl(m_harness->window(), page);
    // A failed check inside a helper leaves only the helper, so the test has to stop here itself.
    if (QTest::currentTestFailed())
        return;
    // Exactly one name: a row that took Tab focus would add its own.
    QCOMPARE(names, QStringList{name});
    QQuickItem *list = findItem(page, "rows");
    QCOMPARE(m_harness->window().activeFocusItem(), list);
    QCOMPARE(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description), firstRow);
    QTest::keyClick(&m_harness->window(), Qt::Key_Down);
    // The row index goes from 0 to 1 while the focus stays on the list: the arrows move a row
    // within the list, not the window's focus.
    QCOMPARE(list->property("keyboardRow").toInt(), 1);
    QCOMPARE(m_harness->window().activeFocusItem(), list);
}

void LibraryViewsTest::screenshotsAreNotBlank()
{
    const QByteArray liked = R"([{"created_at":"t","song":{"id":"s1","title":"First","slug":"first"}}])";
    const ProfileSummary summary = summaryOf(summaryJson(
        liked, R"([{"id":"p1","name":"Road","is_public":true,"created_at":"c","updated_at":"u"}])"));
    ListsProfileRepository &profile = *m_profile;
    profile.artists = {artistWith("a1", "Bio")};
    profile.history = {songWith("h1", "h1", {})};
    const QList<std::pair<QByteArray, QVariantMap>> pages{
        {"LikesView {}", {{"summary", QVariant::fromValue(summary)}}},
        {"PlaylistsView {}", {{"summary", QVariant::fromValue(summary)}}},
        {"FollowingView {}", {{"repository", QVariant::fromValue<QObject *>(&profile)}}},
        {"HistoryView {}", {{"repository", QVariant::fromValue<QObject *>(&profile)},
                            {"player", QVariant::fromValue<QObject *>(&m_rig->controller())}}},
    };
    for (const auto &[qml, properties] : pages) {
        QQuickItem *page = showPage(qml, properties);
        QVERIFY2(page, qml.constData());
        // Checked before the picture is taken, so that it shows filled rows and not another
        // state's text.
        QCOMPARE(shownState(page), QStringLiteral("rows"));
        const QImage picture = m_harness->window().grabWindow();
        // A picture in this one colour counts 0 and fails. The page is 600 by 500, or 300,000
        // pixels, so 500 is a low bar that a few words of text pass.
        QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 500, qml.constData());
    }
}

// Creates the GUI application that the windows need. The moc include after it is required because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(LibraryViewsTest)
#include "tst_libraryviews.moc"
