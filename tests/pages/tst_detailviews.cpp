/*
 * Opens the real QML song and artist pages against a local TLS server and checks what they show,
 * where the focus goes and what assistive tools are told. For each row, init builds the server,
 * the library, the follow service and the harness; the test sets the server's answers and then
 * calls showView, which makes the download manager and the page. Answers arrive through the event
 * loop, so tests wait for the view model's state before looking at items. cleanup takes the page
 * down before the objects it points to, and then fails the row on any warning not expected.
 */
#include "../catalog/CatalogRows.h"
#include "../catalog/CatalogTestSupport.h"
#include "AccessibleTree.h"
#include "ArtistDetailViewModel.h"
#include "CatalogError.h"
#include "DownloadRig.h"
#include "FixtureServer.h"
#include "FocusMoves.h"
#include "ImageCache.h"
#include "LoopbackOnlyHTTPClient.h"
#include "LibraryController.h"
#include "LibraryRepository.h"
#include "MusicLibrary.h"
#include "PageViewFixture.h"
#include "PlaybackRig.h"
#include "KeyboardWalk.h"
#include "QmlHarness.h"
#include "ScopedEnvironmentVariable.h"
#include "SongDetailViewModel.h"
#include "SongMenuFixtures.h"
#include "StrictJsonWriter.h"
#include "SupabaseCatalogRepository.h"
#include "TestCertificateAuthority.h"
#include "TextsInPlace.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML plugins are linked statically. Naming them here makes the linker keep them, so that the
// pages can import their modules.
Q_IMPORT_QML_PLUGIN(Tunora_DownloadsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PlaybackPlugin)

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

using PageState = SongDetailViewModel::PageState;
using Content = ArtistDetailViewModel::Content;

// Lets the server's answers and the ways of opening a menu serve as table columns.
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)
Q_DECLARE_METATYPE(tunora::test::MenuOpening)

namespace {

// Members of a song's JSON object without the braces, which songRow puts into a whole row. The
// artist has a slug, and genre, date, audio and video are all set, so each optional part of the
// page has something to show.
const QByteArray fullSong =
    "\"artist\":{\"id\":\"a1\",\"name\":\"Meddy\",\"slug\":\"meddy\"},\"audio_url\":\"https://cdn.test/s.mp3\",\"primary_genre\":\"Afrobeat\","
    "\"release_date\":\"2024-06-14\",\"play_count\":182340,\"view_count\":240112,\"lyrics_video_url\":\"https://video.test/v.mp4\"";
// The artist has no slug, so the page shows a plain name and no link. There is no audio, date or
// video, and the genre "Other" counts as no genre.
const QByteArray bareSong = R"("artist":{"id":"a2","name":"Nobody <b>bold</b>"},"primary_genre":"Other")";
// A complete answer, brackets included, unlike the two fragments above. Its links are out of
// display order, and two of them are not web addresses.
const QByteArray linkedArtist =
    R"json([{"id":"a1","name":"<i>Meddy</i>","slug":"meddy","bio":"Singer.","genres":["Afrobeat","R&B"],)json"
    "\"languages\":[\"English\"],\"social_links\":[{\"label\":\"instagram\",\"url\":\"https://i.test/m\"},"
    "{\"label\":\"YouTube\",\"url\":\"https://y.test/m\"},{\"label\":\"Spotify\",\"url\":\"https://s.test/m\"},"
    "{\"label\":\"Website\",\"url\":\"file:///etc/passwd\"},{\"label\":\"Press\",\"url\":\"javascript:alert(1)\"}]}]";

// A library service that answers at once: the follow state it holds, flipped by each toggle.
// While `refusesReads`, every state read is refused as a lapsed session would be.
class FollowingLibrary final : public LibraryRepository {
public:
    // One state shared by every artist and user, as the ids passed in are ignored. Tests set it
    // and read it back directly.
    FollowState state;
    bool refusesReads = false;
    QCoro::Task<bool> toggleLike(QString, std::stop_token) override { co_return false; }
    QCoro::Task<bool> toggleSave(QString, std::stop_token) override { co_return false; }
    // Toggles answer even while reads are refused. The count moves with the flag: 1233 becomes
    // 1234 on a follow and 1233 again on the next toggle.
    QCoro::Task<FollowState> toggleFollow(QString, std::stop_token) override
    {
        state.following = !state.following;
        state.followersCount += state.following ? 1 : -1;
        co_return state;
    }
    // Liked but not saved, so that the two buttons must read differently, "Unlike" and "Save", and
    // a mix-up between them would show.
    QCoro::Task<SongLibraryState> songState(QString, std::stop_token) override
    {
        if (refusesReads)
            throw CatalogError::server(401);
        co_return SongLibraryState{.liked = true, .saved = false};
    }
    QCoro::Task<FollowState> followState(QString, std::stop_token) override
    {
        if (refusesReads)
            throw CatalogError::server(401);
        co_return state;
    }
};

// Gives back a marker text when the item has no accessible interface. An empty string would let
// the checks for an empty description pass on an item that assistive tools cannot see.
QString accessible(QQuickItem *item, QAccessible::Text text)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(item);
    return interface ? interface->text(text) : QStringLiteral("<no interface>");
}

// An item that was never built counts as hidden, so the tables need not tell the two apart.
// isVisible also takes in the parents: an item inside a hidden one is not shown.
bool isShown(QQuickItem *item)
{
    return item && item->isVisible();
}

} // namespace

// The song and artist views in each of their states: each builds without a QML warning, shows the
// member of its state, and draws something.
class DetailViewsTest : public QObject, private PageViewFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void songViewStates_data();
    void songViewStates();
    void artistViewStates_data();
    void artistViewStates();
    void detailPagesByKeyboard_data();
    void detailPagesByKeyboard();
    void everyStopTellsTheBoxItDraws_data();
    void everyStopTellsTheBoxItDraws();
    void linksPushOntoTheirStack();
    void toolbarMenuActsOnTheSong_data();
    void toolbarMenuActsOnTheSong();
    void anUnreadFollowLooksUnread();
    void anUnreadLikeOrSaveLooksUnread();
    void aLoadEndingOfflineTakesTheFocusFromTheLoadingLabel_data();
    void aLoadEndingOfflineTakesTheFocusFromTheLoadingLabel();

private:
    // Entries in "more" are added to the page's usual properties. The default window is tall;
    // tests about scrolling pass a short one.
    QQuickItem *showView(const QString &type, const QString &slug, bool online, const QVariantMap &more = {},
                         QSize size = {900, 1400});

    // Optional because it is set in initTestCase and not at construction. It lasts as long as the
    // test object, so every case runs with it.
    std::optional<ScopedEnvironmentVariable> m_trust;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<DownloadRig> m_rig;
    // Made from m_rig, so it is declared after it and is reset before it in cleanup.
    std::unique_ptr<DownloadManager> m_downloads;
    // Shared with the controller in m_preferences. The test keeps its own pointer so that it can
    // change the answers while a page is open.
    std::shared_ptr<FollowingLibrary> m_followService;
};

// Runs once, before any server or client exists, so that the variable is already in place when the
// first connection is made.
void DetailViewsTest::initTestCase()
{
    m_trust.emplace(TestCertificateAuthority::trusted().trustThroughEnvironment());
}

// Runs before every row, so each starts with a fresh server, library and follow service. The
// server comes first because the configuration needs its address.
void DetailViewsTest::init()
{
    m_server = std::make_unique<FixtureServer>(FixtureServer::Transport::Tls);
    const AppConfiguration configuration{.supabaseURL = m_server->baseUrl(), .supabaseKey = "pk-test"};
    // Only the catalogue has a repository here; the library's other arguments stay null.
    m_library = std::make_unique<MusicLibrary>(
        std::make_shared<SupabaseCatalogRepository>(configuration, std::make_shared<RecordingHTTPClient>()), nullptr,
        nullptr, nullptr, nullptr);
    m_rig = std::make_unique<DownloadRig>();
    openPictureCache(std::make_shared<LoopbackOnlyHTTPClient>());
    m_followService = std::make_shared<FollowingLibrary>();
    m_preferences = std::make_unique<LibraryController>(m_followService);
    m_preferences->setCurrentUser("user-1");
    openHarness();
    // Empty lists for the two requests that no test here looks at, so that each test sets only its
    // songs and artists.
    m_server->respond("GET", "/rest/v1/lyrics", FixtureResponse::ok("[]"));
    m_server->respond("GET", "/rest/v1/track_artists", FixtureResponse::ok("[]"));
    m_followService->state = FollowState{false, 1233};
}

// The harness closes first because its page holds plain pointers to the library, the controller
// and the downloads. The manager goes before the rig that made it, and the server goes last of
// these.
void DetailViewsTest::cleanup()
{
    closeHarness();
    closePictureCache();
    m_downloads.reset();
    m_rig.reset();
    m_library.reset();
    m_server.reset();
    // Comes after the teardown, so warnings raised while the page is destroyed count as well. The
    // function returns true for a warning to let pass.
    verifyNoWarnings([](const QString &warning) {
        // An internal notice of Qt's network layer about a reply that failed, not a warning of a view.
        return warning.startsWith(QLatin1String("QNetworkReplyImplPrivate::error: Internal problem"))
               // The player's notices that the test's made-up audio host does not resolve.
               || warning.contains(QLatin1String("cdn.test"));
    });
}

// Wraps the named view in a small QML document and opens it. The server's answers must be set
// before the call, since the page may ask at once. Call it once per test: a second call would
// replace the download manager that the first page still points to.
QQuickItem *DetailViewsTest::showView(const QString &type, const QString &slug, bool online, const QVariantMap &more,
                                      QSize size)
{
    // Set before the manager and the page exist, so that the page starts in this state and does
    // not switch to it.
    m_rig->reachability.setOnline(online);
    m_downloads = m_rig->makeManager();
    // The navigator is a stub that records instead of opening pages: each push appends
    // "kind:value;" to the view's "pushed" property, so a push to the artist meddy adds
    // "artist:meddy;".
    const QByteArray source = (type
                               + " {\n"
                                 "    id: view\n"
                                 "    property string pushed: \"\"\n"
                                 "    navigator: QtObject {\n"
                                 "        function push(value) { view.pushed += value.kind + \":\" + value.value + \";\" }\n"
                                 "    }\n"
                                 "}\n")
                                  .toUtf8();
    QVariantMap properties{{"slug", slug},
                           {"library", QVariant::fromValue<QObject *>(m_library.get())},
                           {"preferences", QVariant::fromValue<QObject *>(m_preferences.get())},
                           {"downloads", QVariant::fromValue<QObject *>(m_downloads.get())},
                           {"isOnScreen", true}};
    // Inserting a map replaces the values of keys already there, so a test can override the usual
    // properties as well as add to them.
    properties.insert(more);
    return showPage(source, properties, size);
}

// "member" is the part that stands for the state and is waited for; "shown" and "hidden" are
// checked after it without waiting.
void DetailViewsTest::songViewStates_data()
{
    QTest::addColumn<FixtureResponse>("song");
    QTest::addColumn<bool>("online");
    QTest::addColumn<PageState>("state");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");

    // The answer never completes, so the page is still loading when it is checked.
    QTest::addRow("loading") << FixtureResponse::stall() << true << PageState::Loading << "loadingView"
                             << QStringList{} << QStringList{"shareButton", "detailPage"};
    QTest::addRow("failed") << FixtureResponse::withStatus(500) << true << PageState::Failure << "errorState"
                            << QStringList{} << QStringList{"shareButton", "offlinePage"};
    // The same failed answer as the row above; only the connection differs, and it alone turns the
    // error into the offline page.
    QTest::addRow("failed offline") << FixtureResponse::withStatus(500) << false << PageState::OfflineFailure
                                    << "offlinePage" << QStringList{} << QStringList{"detailPage"};
    QTest::addRow("loaded, every part") << FixtureResponse::ok('[' + songRow("s1", fullSong) + ']') << true
                                        << PageState::Loaded << "detailPage"
                                        << QStringList{"shareButton", "headerSection", "libraryButtons", "songRow",
                                                       "musicVideoSection", "downloadControl", "artistLink",
                                                       "genreLink", "year", "downloadMark"}
                                        << QStringList{"noGenre", "audioUnavailable", "artistName"};
    QTest::addRow("loaded, bare") << FixtureResponse::ok('[' + songRow("s1", bareSong) + ']') << true
                                  << PageState::Loaded << "detailPage"
                                  << QStringList{"noGenre", "audioUnavailable", "artistName"}
                                  << QStringList{"musicVideoSection", "artistLink", "genreLink", "year",
                                                 "moreBySection"};
}

void DetailViewsTest::songViewStates()
{
    QFETCH(FixtureResponse, song);
    QFETCH(bool, online);
    QFETCH(PageState, state);
    QFETCH(QString, member);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    // The page asks this address twice, for its own song by slug and for the artist's other songs.
    // Only the first gets the row's answer. The lambda copies what it uses because the server
    // keeps it until cleanup, after this function has returned.
    m_server->handle("GET", "/rest/v1/songs", [=](const RecordedRequest &request) {
        return request.query.contains("slug=eq.") ? song : FixtureResponse::ok("[]");
    });
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(linkedArtist));

    QQuickItem *view = showView("SongDetailView", "slug-s1", online);
    QVERIFY(view);
    auto *model = view->property("model").value<SongDetailViewModel *>();
    QTRY_COMPARE(model->pageState(), state);
    // The item is looked up anew on each try, since the page may build it only after the state has
    // changed.
    QTRY_VERIFY2(isShown(findItem(view, member)), qPrintable(member));
    for (const QString &name : shown)
        QVERIFY2(isShown(findItem(view, name)), qPrintable(name));
    for (const QString &name : hidden)
        QVERIFY2(!isShown(findItem(view, name)), qPrintable(name));

    if (state == PageState::Loaded) {
        const QImage frame = m_harness->window().grabWindow();
        // At least a twentieth of the frame must differ from black, about 63,000 of the 1,260,000
        // pixels at 900 by 1400. This catches a page whose items count as visible but which paints
        // nothing.
        QVERIFY(countPixelsUnlike(frame, Qt::black) > frame.width() * frame.height() / 20);
        // Server text is shown as it is, never as markup.
        QQuickItem *title = findItem(view, "title");
        QCOMPARE(title->property("textFormat").toInt(), int(Qt::PlainText));
    }
}

void DetailViewsTest::artistViewStates_data()
{
    QTest::addColumn<FixtureResponse>("artist");
    QTest::addColumn<FixtureResponse>("songs");
    QTest::addColumn<bool>("online");
    QTest::addColumn<Content>("content");
    QTest::addColumn<QString>("member");

    const FixtureResponse songs = FixtureResponse::ok(list({songRow("s1"), songRow("s2")}));
    QTest::addRow("loading") << FixtureResponse::stall() << songs << true << Content::Loading << "loadingState";
    // The artist's answer stalls here too, so the offline page has to show without waiting for a
    // request to fail.
    QTest::addRow("offline") << FixtureResponse::stall() << songs << false << Content::Offline << "offlinePage";
    QTest::addRow("failed") << FixtureResponse::withStatus(500) << songs << true << Content::Failure << "errorState";
    QTest::addRow("loaded") << FixtureResponse::ok(linkedArtist) << songs << true << Content::Loaded << "artistColumn";
    // An artist without songs is still loaded; only the list is replaced by a notice.
    QTest::addRow("no songs") << FixtureResponse::ok(linkedArtist) << FixtureResponse::ok("[]") << true
                              << Content::Loaded << "noSongs";
}

void DetailViewsTest::artistViewStates()
{
    QFETCH(FixtureResponse, artist);
    QFETCH(FixtureResponse, songs);
    QFETCH(bool, online);
    QFETCH(Content, content);
    QFETCH(QString, member);
    m_server->respond("GET", "/rest/v1/artists", artist);
    m_server->respond("GET", "/rest/v1/songs", songs);

    QQuickItem *view = showView("ArtistDetailView", "meddy", online);
    QVERIFY(view);
    auto *model = view->property("model").value<ArtistDetailViewModel *>();
    QTRY_COMPARE(model->content(), content);
    QTRY_VERIFY2(isShown(findItem(view, member)), qPrintable(member));
    // The checks below need the artist on the page, so the loading, offline and failed rows end
    // here.
    if (content != Content::Loaded)
        return;

    // Spotify, YouTube, instagram; the file: and javascript: links have no cell.
    QVERIFY(isShown(findItem(view, "socialLink:Spotify")));
    QVERIFY(isShown(findItem(view, "socialLink:instagram")));
    // Dropped links are not built at all, which is stricter than being hidden.
    QVERIFY(!findItem(view, "socialLink:Website"));
    QVERIFY(!findItem(view, "socialLink:Press"));
    // The item is named after the label as served, while the text it shows is capitalized.
    QCOMPARE(findItem(view, "socialLink:instagram")->property("text").toString(), QStringLiteral("Instagram"));
    QCOMPARE(findItem(view, "name")->property("textFormat").toInt(), int(Qt::PlainText));
    // The follow state the library reports: 1,233 followers, not following.
    QTRY_VERIFY(isShown(findItem(view, "followersPill")));
    // 1,233 divided by a thousand is 1.233, which keeps one decimal.
    QCOMPARE(model->followersValue(), QStringLiteral("1.2K"));
    QCOMPARE(model->followersLabel(), QStringLiteral("Followers"));
    QCOMPARE(findItem(view, "followButton")->property("text").toString(), QStringLiteral("Follow"));
    // Emits the button's signal directly, without a pointer event, so the button's place in the
    // window does not matter.
    QMetaObject::invokeMethod(findItem(view, "followButton"), "clicked");
    QTRY_COMPARE(findItem(view, "followButton")->property("text").toString(), QStringLiteral("Following"));
    QTRY_COMPARE(model->followersValue(), QStringLiteral("1.2K"));
    // The pill cannot show the change, as 1,233 and 1,234 both read 1.2K. The service's own count
    // proves that the follow arrived, and arrived once.
    QCOMPARE(m_followService->state.followersCount, 1234);

    // A song row's cover stands 12 from its title, as a station's song rows have it.
    QList<QQuickItem *> songRows;
    QList<QQuickItem *> items{view};
    // Walks the visual tree level by level to collect the song rows by the start of their object
    // names.
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (item->objectName().startsWith(QLatin1String("artistSongRow:")))
            songRows.append(item);
        items += item->childItems();
    }
    QTRY_COMPARE(songRows.size(), member == QLatin1String("noSongs") ? 0 : 2);
    for (QQuickItem *row : std::as_const(songRows)) {
        // The cover and the title are taken by their position among the row's children, so a new
        // item placed before them would change what is measured.
        const QList<QQuickItem *> parts = row->property("contentItem").value<QQuickItem *>()->childItems();
        QVERIFY(parts.size() >= 2);
        // The gap runs from the cover's right edge to the title's left edge: a cover 48 wide at 0
        // would put the title at 60.
        QCOMPARE(parts.at(1)->x() - (parts.at(0)->x() + parts.at(0)->width()), 12.0);
    }

    // Offline with the artist shown: the banner over the column.
    m_rig->reachability.setOnline(false);
    // Checked without waiting, so the page has to follow the change of connection at once. The
    // artist already loaded stays on the page.
    QVERIFY(isShown(findItem(view, "offlineBanner")));
    QVERIFY(isShown(findItem(view, "artistColumn")));

    const QImage frame = m_harness->window().grabWindow();
    // Counts against the dark colour given here, not against black. A fiftieth of the frame, about
    // 25,200 pixels at 900 by 1400, must differ from it.
    QVERIFY(countPixelsUnlike(frame, QColor(22, 21, 26)) > frame.width() * frame.height() / 50);
}

void DetailViewsTest::detailPagesByKeyboard_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("member"); // shows once the page has loaded
    QTest::addRow("song") << "SongDetailView" << "slug-s1" << "detailPage";
    QTest::addRow("artist with 40 songs") << "ArtistDetailView" << "meddy" << "artistColumn";
}

// Tab from the window's start goes round the loaded page once as a user presses it: every
// control, each song row of the artist included, reached in view with a name.
void DetailViewsTest::detailPagesByKeyboard()
{
    QFETCH(QString, type);
    QFETCH(QString, slug);
    QFETCH(QString, member);
    QByteArrayList rows;
    // Makes the rows s1 to s40, which the artist page lists in full.
    for (int i = 1; i <= 40; ++i)
        rows.append(songRow(QByteArray("s") + QByteArray::number(i)));
    // A request by slug gets the single full song, any other gets the whole list, so one handler
    // serves both pages.
    m_server->handle("GET", "/rest/v1/songs", [=](const RecordedRequest &request) {
        return request.query.contains("slug=eq.") ? FixtureResponse::ok('[' + songRow("s1", fullSong) + ']')
                                                  : FixtureResponse::ok(list(rows));
    });
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(linkedArtist));
    QQuickItem *view = showView(type, slug, true);
    QVERIFY(view);
    QTRY_VERIFY2(isShown(findItem(view, member)), qPrintable(member));
    const QStringList names = walkReachingEveryControl(m_harness->window(), view);
    // A check that fails inside a helper returns only from the helper, so the test has to ask
    // before it goes on.
    if (QTest::currentTestFailed())
        return;
    // Guards against a walk that passes because it met next to nothing. The message lists the
    // names it did reach.
    QVERIFY2(names.size() > 3, qPrintable(names.join(QStringLiteral(", "))));
}

// Each page is tried twice, once unscrolled and once with 0.6 of a stop hidden above the top edge.
void DetailViewsTest::everyStopTellsTheBoxItDraws_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("member"); // shows once the page has loaded
    QTest::addColumn<qreal>("cut");      // how much of a stop the page's top hides; none at 0
    QTest::addRow("song, at the top") << "SongDetailView" << "slug-s1" << "detailPage" << 0.0;
    QTest::addRow("song, a stop cut by the top") << "SongDetailView" << "slug-s1" << "detailPage" << 0.6;
    QTest::addRow("artist, at the top") << "ArtistDetailView" << "meddy" << "artistColumn" << 0.0;
    QTest::addRow("artist, a stop cut by the top") << "ArtistDetailView" << "meddy" << "artistColumn" << 0.6;
}

// Every stop of the song and artist pages tells assistive tools (and a magnifier that follows
// them) the part of it that shows, focused or not, in a short window: at the top, where the
// window's foot cuts controls and rows, and scrolled so that the page's top cuts one.
void DetailViewsTest::everyStopTellsTheBoxItDraws()
{
    QFETCH(QString, type);
    QFETCH(QString, slug);
    QFETCH(QString, member);
    QFETCH(qreal, cut);
    // Qt leaves accessibility off until an assistive tool asks for it. Turning it on makes the
    // page behave as it does with such a tool running.
    QAccessible::setActive(true);
    QByteArrayList rows;
    for (int i = 1; i <= 40; ++i)
        rows.append(songRow(QByteArray("s") + QByteArray::number(i)));
    m_server->handle("GET", "/rest/v1/songs", [=](const RecordedRequest &request) {
        return request.query.contains("slug=eq.") ? FixtureResponse::ok('[' + songRow("s1", fullSong) + ']')
                                                  : FixtureResponse::ok(list(rows));
    });
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(linkedArtist));
    // The window is only 430 high, so the page does not fit and its lower edge cuts through the
    // content.
    QQuickItem *view = showView(type, slug, true, {}, {900, 430});
    QVERIFY(view);
    QTRY_VERIFY2(isShown(findItem(view, member)), qPrintable(member));
    QVERIFY(QTest::qWaitForWindowExposed(&m_harness->window()));
    if (cut > 0) {
        // Until the page has laid out rows enough to scroll: a loaded machine shows the member first.
        QString uncut;
        // The helper returns an empty text once a stop is cut, otherwise what went wrong. Each try
        // stores its answer, so the failure message carries the last one.
        QTRY_VERIFY2((uncut = cutAStopPartlyOut(view, cut)).isEmpty(), qPrintable(uncut));
    }
    // Once the page has built what the scroll brought into view.
    QTRY_VERIFY2(boxesUnlikeDrawn(view).isEmpty(), qPrintable(boxesUnlikeDrawn(view).join(QStringLiteral("; "))));
}

void DetailViewsTest::linksPushOntoTheirStack()
{
    // The other songs consist of one, s2, which gives the "more by" section a single card to
    // click.
    m_server->handle("GET", "/rest/v1/songs", [](const RecordedRequest &request) {
        if (request.query.contains("slug=eq."))
            return FixtureResponse::ok('[' + songRow("s1", fullSong) + ']');
        return FixtureResponse::ok(list({songRow("s2", R"("release_date":"2021-01-01")")}));
    });
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(linkedArtist));
    QQuickItem *view = showView("SongDetailView", "slug-s1", true);
    auto *model = view->property("model").value<SongDetailViewModel *>();
    // The card and its header depend on the second request, so both the model and the card are
    // waited for before any click.
    QTRY_COMPARE(model->moreFromArtist()->count(), 1);
    QTRY_VERIFY(findItem(view, "moreByCard:slug-s2"));

    // The pushes are recorded in the order of the clicks, so this list and the expected text must
    // change together. The artist appears twice because the section's header leads to the artist
    // as well.
    for (const char *name : {"artistLink", "genreLink", "moreByHeader", "moreByCard:slug-s2"})
        QMetaObject::invokeMethod(findItem(view, name), "clicked");
    QCOMPARE(view->property("pushed").toString(),
             QStringLiteral("artist:meddy;genre:Afrobeat;artist:meddy;song:slug-s2;"));
}

// "from" names the item that has the opening key or click. A line of "queue" is a song's id and
// its source, so "s1 catalog" is the loaded song played without a recommendation.
void DetailViewsTest::toolbarMenuActsOnTheSong_data()
{
    QTest::addColumn<MenuOpening>("opening");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("recommendationID");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("queue");

    QTest::newRow("clicked, Play Now") << MenuOpening::ButtonClick << "songActionMenu" << "" << "playNow"
                                       << QStringList{"s1 catalog"};
    // The only row with a recommendation, and the only one whose queue entry names that as its
    // source.
    QTest::newRow("Return, recommended, Add to Queue")
        << MenuOpening::ButtonKey << "songActionMenu" << "rec-1" << "addToQueue" << QStringList{"s1 recommendation"};
    QTest::newRow("Menu key from the play button, Play Next")
        << MenuOpening::MenuKey << "playButton" << "" << "playNext" << QStringList{"s1 catalog"};
    QTest::newRow("Shift+F10 from the page, Play Now")
        << MenuOpening::ShiftF10 << "songDetailView" << "" << "playNow" << QStringList{"s1 catalog"};
}

// The toolbar's song menu, reached with the pointer or the keyboard, hands the loaded song to
// the player with the page's recommendation.
void DetailViewsTest::toolbarMenuActsOnTheSong()
{
    QFETCH(MenuOpening, opening);
    // QSKIP ends only the current row; the rows opened from the keyboard still run here.
    if (leavesPointerCaseOut(opening))
        QSKIP("a menu case: runs as tst_detailviews_pointer");
    QFETCH(QString, from);
    QFETCH(QString, recommendationID);
    QFETCH(QString, action);
    QFETCH(QStringList, queue);
    m_server->handle("GET", "/rest/v1/songs", [](const RecordedRequest &request) {
        if (request.query.contains("slug=eq."))
            return FixtureResponse::ok('[' + songRow("s1", fullSong) + ']');
        return FixtureResponse::ok(list({songRow("s2", R"("release_date":"2021-01-01")")}));
    });
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(linkedArtist));
    PlaybackRig playback;
    PlayerController &player = playback.start();
    // The player and the recommendation are not among the usual properties, so they go in as extra
    // ones.
    QQuickItem *view = showView("SongDetailView", "slug-s1", true,
                                {{"player", QVariant::fromValue<QObject *>(&player)},
                                 {"recommendationID", recommendationID}});
    QVERIFY(view);
    auto *model = view->property("model").value<SongDetailViewModel *>();
    QTRY_COMPARE(model->pageState(), PageState::Loaded);
    // The other songs are waited for too, so that the page has finished loading before the menu
    // opens over it.
    QTRY_COMPARE(model->moreFromArtist()->count(), 1);
    QQuickItem *button = findItem(view, "songActionMenu");
    QTRY_VERIFY(isShown(button));
    // The name includes the song's title, so a screen reader can tell this menu from the menus of
    // other songs.
    QCOMPARE(button->property("accessibleName").toString(), QStringLiteral("More actions for ") + model->title());

    // The page's keys open the toolbar's menu wherever the focus is on the page.
    QQuickItem *origin = from == view->objectName() ? view : findItem(view, from);
    QVERIFY(origin);
    QObject *menu = openContextMenu(m_harness->window(), origin, opening, songMenuOf(button));
    QVERIFY(menu);
    // The menu of a button at the window's right edge runs past it: its rows are chosen by key.
    QVERIFY(chooseMenuRow(m_harness->window(), menu, action, MenuOpening::ButtonKey));
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(queueLines(player), queue);
    // Acting on the song must not open another page, so nothing may have been pushed.
    QCOMPARE(view->property("pushed").toString(), QString());
}

// A follow, like or save that could not be read reads as neither, in the same words to the eye
// and to a screen reader, and says why only then; a click reads it again.
void DetailViewsTest::anUnreadFollowLooksUnread()
{
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(linkedArtist));
    m_server->handle("GET", "/rest/v1/songs", [](const RecordedRequest &request) {
        return FixtureResponse::ok(request.query.contains("slug=eq.") ? '[' + songRow("s1", fullSong) + ']' : "[]");
    });

    // Read: the Part's own labels, and nothing to explain.
    QQuickItem *artist = showView("ArtistDetailView", "meddy", true);
    QVERIFY(artist);
    QQuickItem *follow = findItem(artist, "followButton");
    QTRY_VERIFY(isShown(findItem(artist, "followersPill")));
    QCOMPARE(follow->property("text").toString(), QStringLiteral("Follow"));
    QCOMPARE(accessible(follow, QAccessible::Name), QStringLiteral("Follow"));
    QCOMPARE(accessible(follow, QAccessible::Description), QString());

    // Not read: the words say so, and the description says why.
    m_followService->refusesReads = true;
    // Asks again as another user for the artist a1, and this time the service throws its 401. The
    // page stays open, so the button has to change in place.
    m_preferences->setCurrentUser("user-2");
    m_preferences->loadFollowState("a1");
    QTRY_COMPARE(follow->property("text").toString(), QStringLiteral("Follow, not checked"));
    QCOMPARE(accessible(follow, QAccessible::Name), QStringLiteral("Follow, not checked"));
    QCOMPARE(accessible(follow, QAccessible::Description),
             QStringLiteral("Couldn't check whether you follow this artist. Select to check again."));
    // The list is searched for a whole text, so "Follow, not checked" does not count as "Follow".
    QVERIFY(!shownTexts(artist).contains(QStringLiteral("Follow")));
    // A click reads it again; read, it shows the server's state and explains nothing more.
    m_followService->refusesReads = false;
    QMetaObject::invokeMethod(follow, "clicked");
    QTRY_COMPARE(follow->property("text").toString(), QStringLiteral("Follow"));
    QCOMPARE(accessible(follow, QAccessible::Description), QString());
    // The count is still 1233, so the click only read the state. A toggle would have made it 1234.
    QCOMPARE(m_followService->state.followersCount, 1233);
}

void DetailViewsTest::anUnreadLikeOrSaveLooksUnread()
{
    // The artist's other songs come too: the page has done loading once they show.
    m_server->handle("GET", "/rest/v1/songs", [](const RecordedRequest &request) {
        // Both requests get a full song, s1 for the page itself and s2 for the artist's others.
        return FixtureResponse::ok('[' + songRow(request.query.contains("slug=eq.") ? "s1" : "s2", fullSong) + ']');
    });
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(linkedArtist));
    // Set before the page opens, so that its very first read is refused.
    m_followService->refusesReads = true;
    QQuickItem *song = showView("SongDetailView", "slug-s1", true);
    QVERIFY(song);
    auto *model = song->property("model").value<SongDetailViewModel *>();
    QTRY_COMPARE(model->pageState(), PageState::Loaded);
    QQuickItem *like = findItem(song, "likeButton");
    QQuickItem *save = findItem(song, "saveButton");
    // Like and save come from one read, so once the first button has changed the second is
    // compared without waiting.
    QTRY_COMPARE(like->property("text").toString(), QStringLiteral("Like, not checked"));
    QCOMPARE(save->property("text").toString(), QStringLiteral("Save, not checked"));
    QCOMPARE(accessible(like, QAccessible::Description),
             QStringLiteral("Couldn't check whether you like this song. Select to check again."));
    QCOMPARE(accessible(save, QAccessible::Description),
             QStringLiteral("Couldn't check whether you saved this song. Select to check again."));
    const QStringList shown = shownTexts(song);
    // Neither of the plain labels may show, as either one would claim a state that was not read.
    // Whole texts are compared, so "Like, not checked" does not match.
    QVERIFY2(!shown.contains(QStringLiteral("Like")) && !shown.contains(QStringLiteral("Unlike")), qPrintable(shown.join('|')));
    // Space reads it again; the button that changed keeps the keyboard.
    m_followService->refusesReads = false;
    // The key press goes to the item with the focus, so the like button gets it first, as if
    // reached with Tab.
    like->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&m_harness->window(), Qt::Key_Space);
    // "Unlike" can come only from a new read, where the service reports the song as liked; its
    // toggleLike would have answered false.
    QTRY_COMPARE(like->property("text").toString(), QStringLiteral("Unlike"));
    QCOMPARE(save->property("text").toString(), QStringLiteral("Save"));
    QCOMPARE(accessible(like, QAccessible::Description), QString());
    QVERIFY(like->hasActiveFocus());
    // Waits out the page's last request, so that cleanup does not take the server away under it.
    QTRY_VERIFY(model->moreFromArtist()->rowCount() > 0);
}

QTEST_MAIN(DetailViewsTest)
// A page opened from the keyboard while it loads holds the focus on its loading label; when the
// load ends offline, with no control to hand it to, the offline notice takes it: a screen reader
// no longer says "Loading…" over a page that says it is offline.
void DetailViewsTest::aLoadEndingOfflineTakesTheFocusFromTheLoadingLabel_data()
{
    // The two pages name their loading label differently, so the name is part of the table.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("label");
    QTest::addRow("song") << "SongDetailView" << "slug-s1" << "loadingView";
    QTest::addRow("artist") << "ArtistDetailView" << "meddy" << "loadingState";
}

void DetailViewsTest::aLoadEndingOfflineTakesTheFocusFromTheLoadingLabel()
{
    QFETCH(QString, type);
    QFETCH(QString, slug);
    QFETCH(QString, label);
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::withStatus(500));
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::withStatus(500));
    // Keeps the failures back, so the page stays in its loading state while the focus is moved
    // onto it.
    m_server->holdAnswers();
    QQuickItem *view = showView(type, slug, true);
    QVERIFY(view);
    // Enters the page as Tab would. There is no control to stop at yet, so the focus is expected
    // on the loading label.
    FocusMoves::shared().enter(view, Qt::TabFocusReason);
    QQuickItem *loading = findItem(view, label);
    QVERIFY(loading);
    QTRY_COMPARE(m_harness->window().activeFocusItem(), loading);

    // The connection goes before the answers are released. The other way round, the failure could
    // arrive while still online and bring up the error state instead of the offline page.
    m_rig->reachability.setOnline(false);
    m_server->releaseAnswers();
    QQuickItem *offline = findItem(view, QStringLiteral("offlinePage"));
    QVERIFY(offline);
    QTRY_VERIFY(isShown(offline));
    // The focus must move by itself, as nothing in the test sends a key or sets it after the load
    // has ended.
    QTRY_COMPARE(m_harness->window().activeFocusItem(), offline);
    QVERIFY(!loading->isVisible());
    // The load, answered, ends before the page goes.
    QTRY_VERIFY(!view->property("model").value<QObject *>()->property("isLoading").toBool());
}

#include "tst_detailviews.moc"
#include "PagesQmlModules.h"
