#include "AnalyticsService.h"
#include "ArtistDetailViewModel.h"
#include "DownloadRig.h"
#include "LibraryController.h"
#include "LoopbackOnlyHTTPClient.h"
#include "MacRootViewModel.h"
#include "MacSidebarItem.h"
#include "MusicLibrary.h"
#include "PlaybackRig.h"
#include "QmlHarness.h"
#include "ShellEndToEndFixture.h"
#include "SignedOutAuthSession.h"
#include "SongDetailViewModel.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_DownloadsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PlaybackPlugin)

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

using PageState = SongDetailViewModel::PageState;
using Face = SongDetailViewModel::DownloadFace;

namespace {

void click(QQuickItem *item)
{
    QVERIFY2(item, "no such item");
    QMetaObject::invokeMethod(item, "clicked");
}

} // namespace

// The song and artist pages in the shell over the local backend, with the app's own store,
// player, download manager and analytics: what a user does on them and what reaches the backend.
class DetailEndToEndTest : public QObject, private ShellEndToEndFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void songPageShowsPlaysAndCounts();
    void artistPageListsItsSongsAndSafeLinks();
    void anArtistWithoutSongs();
    void downloadThenReadOfflineThenRemove();

private:
    QQuickItem *openPage(const QVariantMap &value);
    qint64 viewCount(const QString &slug);
    QString songID(const QString &slug);

    std::unique_ptr<DownloadRig> m_downloadRig;
    std::unique_ptr<DownloadManager> m_downloads;
    std::unique_ptr<AnalyticsService> m_analytics;
    LibraryController m_preferences{nullptr};
};

void DetailEndToEndTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    startBackend(std::make_shared<LoopbackOnlyHTTPClient>());
    m_library = std::make_unique<MusicLibrary>(backendCatalogue(), nullptr, nullptr, nullptr, nullptr);
    startPlayerAndHarness();
    m_downloadRig = std::make_unique<DownloadRig>();
    m_downloads = m_downloadRig->makeManager();
    m_rig->controller().setDownloadManager(new DownloadManagerPlaybackDownloads(*m_downloads, m_downloads.get()));
    m_analytics = std::make_unique<AnalyticsService>(m_server.origin(), std::make_shared<SignedOutAuthSession>());
    m_shell = showShell("MacRootView {\n"
                        "    id: root\n"
                        "    property QtObject preferences\n"
                        "    property QtObject downloads\n"
                        "    property var analytics\n"
                        "    destinationPages: ({ \"song\": songPage, \"artist\": artistPage })\n"
                        "    Component { id: songPage; SongDetailView { library: root.library; player: root.player;\n"
                        "        preferences: root.preferences; downloads: root.downloads; analytics: root.analytics } }\n"
                        "    Component { id: artistPage; ArtistDetailView { library: root.library;\n"
                        "        preferences: root.preferences; downloads: root.downloads } }\n"
                        "}\n",
                        {{"preferences", QVariant::fromValue<QObject *>(&m_preferences)},
                         {"downloads", QVariant::fromValue<QObject *>(m_downloads.get())},
                         {"analytics", QVariant::fromValue(m_analytics.get())}},
                        {1280, 1400});
    QVERIFY(m_shell);
}

void DetailEndToEndTest::cleanupTestCase()
{
    m_harness.reset();
    // The pages' stopped requests end on the next turns of the event loop, however late they come.
    QTRY_COMPARE_WITH_TIMEOUT(URLSessionHTTPClient::sendsRunning(), 0, 60'000);
    // The audio engine's own lines, which the player relays under tunora.audio.mpv, are the
    // library's: how it words the end of a stream whose backend this test stopped ("Connection
    // refused", a TLS packet it could not decode) differs from one build to another. The player's
    // own failures are logged under tunora.audio and stay counted.
    QStringList warnings = takeWarnings({QStringLiteral("tunora.audio.mpv")});
    // An internal notice of Qt's network layer about a reply that failed, not a warning of a view.
    warnings.removeIf([](const QString &warning) {
        return warning.startsWith(QLatin1String("QNetworkReplyImplPrivate::error: Internal problem"));
    });
    // The player goes before the downloads it reads; stopAll() waits for what it stopped.
    m_rig->stop();
    m_downloads.reset();
    m_downloadRig.reset();
    stopAll();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QQuickItem *DetailEndToEndTest::openPage(const QVariantMap &value)
{
    auto *root = m_shell->property("model").value<MacRootViewModel *>();
    root->setSelectedSidebar(int(MacSidebarItem::Saves));
    root->push(int(MacSidebarItem::Saves), value);
    QQuickItem *stack = findItem(m_shell, QStringLiteral("stack:") + rawValue(MacSidebarItem::Saves));
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

qint64 DetailEndToEndTest::viewCount(const QString &slug)
{
    const HttpResult rows = test::waitFor(URLSessionHTTPClient().send(HttpRequest{
        "GET", QUrl(m_server.origin().toString() + "/rest/v1/songs?select=view_count&slug=eq." + slug),
        {{"apikey", m_server.publishableKey()}}}));
    return QJsonDocument::fromJson(rows.body).array().first().toObject().value("view_count").toInteger(-1);
}

QString DetailEndToEndTest::songID(const QString &slug)
{
    const HttpResult rows = test::waitFor(URLSessionHTTPClient().send(HttpRequest{
        "GET", QUrl(m_server.origin().toString() + "/rest/v1/songs?select=id&slug=eq." + slug),
        {{"apikey", m_server.publishableKey()}}}));
    return QJsonDocument::fromJson(rows.body).array().first().toObject().value("id").toString();
}

void DetailEndToEndTest::songPageShowsPlaysAndCounts()
{
    const qint64 viewsBefore = viewCount("kigali-nights");
    QQuickItem *page = openPage(MacRootViewModel::songRoute("kigali-nights"));
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("songDetailView"));
    auto *model = page->property("model").value<SongDetailViewModel *>();
    QTRY_COMPARE_WITH_TIMEOUT(model->pageState(), PageState::Loaded, 20000);
    QCOMPARE(findItem(page, "title")->property("text").toString(), QStringLiteral("Kigali Nights"));
    QCOMPARE(findItem(page, "playsText")->property("text").toString(), QStringLiteral("182,340 plays"));
    QVERIFY(model->hasLyrics());
    // One view per successful load.
    QTRY_COMPARE_WITH_TIMEOUT(viewCount("kigali-nights"), viewsBefore + 1, 20000);
    // "More by" holds the artist's other songs.
    QTRY_VERIFY_WITH_TIMEOUT(model->moreFromArtist()->count() > 0, 20000);
    for (const Song &song : model->moreFromArtist()->songs())
        QVERIFY(song.slug != u"kigali-nights");

    // Play: a one-entry queue from the catalogue, and the expanded player opens.
    PlayerController &player = m_rig->controller();
    click(findItem(page, "playButton"));
    QTRY_COMPARE(player.queue().size(), 1);
    QCOMPARE(player.queue().first().song.slug, QStringLiteral("kigali-nights"));
    QCOMPARE(player.queue().first().source, QStringLiteral("catalog"));
    QVERIFY(player.showExpandedPlayer());
    player.setShowExpandedPlayer(false);

    // Opened from a recommendation, the entry carries it.
    auto *root = m_shell->property("model").value<MacRootViewModel *>();
    root->pop(int(MacSidebarItem::Saves));
    page = openPage(MacRootViewModel::songRoute("umutima", "rec-42"));
    model = page->property("model").value<SongDetailViewModel *>();
    QTRY_COMPARE_WITH_TIMEOUT(model->pageState(), PageState::Loaded, 20000);
    click(findItem(page, "songRow"));
    QTRY_COMPARE(player.current()->slug, QStringLiteral("umutima"));
    QCOMPARE(player.queue().size(), 1);
    QCOMPARE(player.queue().first().source, QStringLiteral("recommendation"));
    QCOMPARE(player.queue().first().recommendationID, std::optional<QString>("rec-42"));
    QVERIFY(player.showExpandedPlayer());
    player.setShowExpandedPlayer(false);
    // What plays goes on past the queue's clearing, and the backend stops later on: the song must
    // be open by then, or its stream is opened against a stopped backend on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(player.position() > 0, 60000);
    player.clearQueue();
    root->pop(int(MacSidebarItem::Saves));
}

void DetailEndToEndTest::artistPageListsItsSongsAndSafeLinks()
{
    QQuickItem *page = openPage(MacRootViewModel::artistRoute("teta-ineza"));
    QCOMPARE(page->objectName(), QStringLiteral("artistDetailView"));
    auto *model = page->property("model").value<ArtistDetailViewModel *>();
    QTRY_COMPARE_WITH_TIMEOUT(model->content(), ArtistDetailViewModel::Content::Loaded, 20000);
    QCOMPARE(model->name(), QStringLiteral("Teta Ineza"));

    QStringList labels;
    for (const QVariant &link : model->socialLinkValues())
        labels.append(link.toMap().value("label").toString());
    // Upper case before lower case; the file: and javascript: links get no cell.
    QCOMPARE(labels, (QStringList{"Spotify", "YouTube", "instagram"}));
    QVERIFY(!findItem(page, "socialLink:Website"));
    QVERIFY(!findItem(page, "socialLink:Press"));

    // Its own songs, newest first, then the song it is credited on.
    QStringList slugs;
    for (const Song &song : model->songs()->songs())
        slugs.append(song.slug);
    QCOMPARE(slugs.size(), 6);
    QCOMPARE(slugs.first(), QStringLiteral("imvura-remix-x-kaze"));
    QCOMPARE(slugs.at(3), QStringLiteral("tell-me-softly"));
    // The undated one after the dated ones.
    QCOMPARE(slugs.at(4), QStringLiteral("evergreen-anthem"));
    QCOMPARE(slugs.last(), QStringLiteral("ndagukunda"));
    QCOMPARE(model->songsCountValue(), QStringLiteral("6"));

    // A row opens its song on the same stack.
    click(findItem(page, "artistSongRow:slow-rain"));
    QQuickItem *stack = findItem(m_shell, QStringLiteral("stack:") + rawValue(MacSidebarItem::Saves));
    QQuickItem *songPage = stack->property("currentItem").value<QQuickItem *>();
    QCOMPARE(songPage->objectName(), QStringLiteral("songDetailView"));
    auto *songModel = songPage->property("model").value<SongDetailViewModel *>();
    QTRY_COMPARE_WITH_TIMEOUT(songModel->pageState(), PageState::Loaded, 20000);
    QVERIFY(findItem(songPage, "musicVideoSection")->isVisible());
    auto *root = m_shell->property("model").value<MacRootViewModel *>();
    root->pop(int(MacSidebarItem::Saves));
    root->pop(int(MacSidebarItem::Saves));
}

void DetailEndToEndTest::anArtistWithoutSongs()
{
    QQuickItem *page = openPage(MacRootViewModel::artistRoute("umutoni-keza"));
    auto *model = page->property("model").value<ArtistDetailViewModel *>();
    QTRY_COMPARE_WITH_TIMEOUT(model->content(), ArtistDetailViewModel::Content::Loaded, 20000);
    QCOMPARE(model->songs()->count(), 0);
    QVERIFY(findItem(page, "noSongs")->isVisible());
    QCOMPARE(model->songsCountValue(), QStringLiteral("0"));
    QCOMPARE(model->songsCountLabel(), QStringLiteral("Songs"));
    m_shell->property("model").value<MacRootViewModel *>()->pop(int(MacSidebarItem::Saves));
}

void DetailEndToEndTest::downloadThenReadOfflineThenRemove()
{
    QQuickItem *page = openPage(MacRootViewModel::songRoute("velvet-season"));
    auto *model = page->property("model").value<SongDetailViewModel *>();
    QTRY_COMPARE_WITH_TIMEOUT(model->pageState(), PageState::Loaded, 20000);
    QCOMPARE(model->downloadFace(), Face::Arrow);

    // What the control shows while the song comes, in order.
    QList<Face> faces;
    QStringList captions;
    connect(model, &SongDetailViewModel::downloadStateChanged, this, [&] {
        if (faces.isEmpty() || faces.last() != model->downloadFace())
            faces.append(model->downloadFace());
        if (!model->phaseCaption().isEmpty() && (captions.isEmpty() || captions.last() != model->phaseCaption()))
            captions.append(model->phaseCaption());
    });
    click(findItem(page, "downloadButton"));
    QTRY_COMPARE_WITH_TIMEOUT(model->downloadFace(), Face::Check, 120000);
    QVERIFY2(faces.contains(Face::Spinner) || faces.contains(Face::Ring), qPrintable(QString::number(faces.size())));
    QVERIFY(!captions.isEmpty());
    QCOMPARE(faces.last(), Face::Check);
    QCOMPARE(model->errorCaption(), QString());
    QCOMPARE(model->downloadAccessibleName(), QStringLiteral("Remove download"));
    m_shell->property("model").value<MacRootViewModel *>()->pop(int(MacSidebarItem::Saves));

    // The backend gone and the network down: the page opens from the downloaded copy, with its
    // lyrics, and reports no view.
    QCOMPARE(m_server.stop(), 0);
    m_downloadRig->reachability.setOnline(false);
    page = openPage(MacRootViewModel::songRoute("velvet-season"));
    model = page->property("model").value<SongDetailViewModel *>();
    QCOMPARE(model->pageState(), PageState::Loaded);
    QCOMPARE(model->title(), QStringLiteral("Velvet Season"));
    QVERIFY(model->hasLyrics());
    QVERIFY(model->detail()->lyrics->plainText.contains("velvet season"));
    QCOMPARE(model->moreFromArtist()->count(), 0);

    // Remove, through the confirmation.
    const QString id = model->detail()->song.id;
    QVERIFY(m_downloads->isDownloaded(id));
    click(findItem(page, "downloadButton"));
    QVERIFY(model->showDeleteConfirm());
    QCOMPARE(model->deleteMessage(), QStringLiteral("\"Velvet Season\" will be removed from your device."));
    QVERIFY(m_downloads->isDownloaded(id));
    QQuickItem *remove = nullptr;
    QTRY_VERIFY((remove = findItem(m_harness->window().contentItem(), "confirmRemove")) && remove->isVisible());
    click(remove);
    QTRY_VERIFY(!m_downloads->isDownloaded(id));
    QTRY_VERIFY(!model->showDeleteConfirm());
    // The page keeps the song; only the control changes.
    QCOMPARE(model->pageState(), PageState::Loaded);
    QCOMPARE(model->downloadFace(), Face::Arrow);
}

QTEST_MAIN(DetailEndToEndTest)
#include "tst_detail_end_to_end.moc"
#include "PagesQmlModules.h"
