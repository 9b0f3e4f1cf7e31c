#include "NewsQmlModules.h"
#include "ScriptedAuthSession.h"
#include "ImageCache.h"
#include "MacHomeViewModel.h"
#include "MacRootViewModel.h"
#include "MacSidebarItem.h"
#include "MusicLibrary.h"
#include "PlaybackRig.h"
#include "QmlHarness.h"
#include "ShellEndToEndFixture.h"
#include "VisibleItems.h"
#include "WorkerRecommendationsRepository.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)

using namespace tunora;
using namespace tunora::test;
using State = MacHomeViewModel::SectionState;

namespace {

QStringList slugsOf(const QList<Song> &songs)
{
    QStringList slugs;
    for (const Song &song : songs)
        slugs.append(song.slug);
    return slugs;
}

} // namespace

// The Home section in the shell, over the app's own repositories and store and the local
// backend: the catalogue's newest songs, its artists and its charts; a signed-in user's "For You";
// and the page's failures while the backend is down, mended by Try Again once it is back.
class HomeEndToEndTest : public QObject, private ShellEndToEndFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void homeShowsTheCatalogue();
    void signedInUserGetsForYou();
    void aStoppedBackendFailsAndTryAgainRecovers();

private:
    QQuickItem *homePage() const;
    MacHomeViewModel *homeModel() const;

    std::shared_ptr<ScriptedAuthSession> m_session;
};

void HomeEndToEndTest::initTestCase()
{
    startBackend();
    // A user the backend knows: the scripted session hands out a real session token.
    m_session = std::make_shared<ScriptedAuthSession>();
    m_library = std::make_unique<MusicLibrary>(
        backendCatalogue(), std::make_shared<WorkerRecommendationsRepository>(m_server.origin(), m_session), nullptr,
        nullptr, nullptr);
    startPlayerAndHarness();

    m_shell = showShell("MacRootView {\n"
                        "    id: root\n"
                        "    sectionPages: ({ \"Home\": homePage })\n"
                        "    Component {\n"
                        "        id: homePage\n"
                        "        MacHomeView {\n"
                        "            library: root.library; player: root.player; userId: root.userId\n"
                        "            onSelectSidebar: (item) => root.model.selectedSidebar = item\n"
                        "        }\n"
                        "    }\n"
                        "}\n");
    QVERIFY(m_shell);
}

void HomeEndToEndTest::cleanupTestCase()
{
    // The stack lets its page go first, while the window still shows; then the window goes. The
    // scene graph hands its textures to deleteLater() on the way.
    m_shell->setProperty("sectionPages", QVariantMap());
    QTest::qWait(50);
    m_harness.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList warnings = takeWarnings();
    // Qt's own notice when the stopped backend drops a connection twice over; not the page's. And
    // its animation timer's, now and then, when the window goes: no animation of the page or of the
    // shared loading pulse still runs by then.
    warnings.removeIf([](const QString &message) {
        return message.contains(u"QNetworkReplyImplPrivate::error")
            || message.contains(u"QUnifiedTimer::stopAnimationDriver: driver is not running");
    });
    stopAll();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QQuickItem *HomeEndToEndTest::homePage() const
{
    QQuickItem *stack = findItem(m_shell, QStringLiteral("stack:Home"));
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

MacHomeViewModel *HomeEndToEndTest::homeModel() const
{
    QQuickItem *page = homePage();
    return page ? page->property("model").value<MacHomeViewModel *>() : nullptr;
}

void HomeEndToEndTest::homeShowsTheCatalogue()
{
    MacHomeViewModel *model = homeModel();
    QVERIFY(model);
    QTRY_COMPARE_WITH_TIMEOUT(model->homeCatalogState(), State::Content, 20000);

    // The twelve newest by date; same-day pairs and the tie at the cut keep the backend's order.
    // The undated song never counts as new, however often it is viewed.
    const QList<Song> newest = model->newReleases()->songs();
    QCOMPARE(slugsOf(newest),
             (QStringList{"100-percent-kigali", "log-drum-diaries", "walk-on-water", "thousand-hills-protocol",
                          "ejo-tomorrow", "nyamirambo-flow", "bus-to-musanze", "ndagukunda", "lake-kivu-sunrise",
                          "kigali-nights", "umutima", "say-yego"}));
    QTRY_COMPARE(findAll(m_shell, QStringLiteral("macSongGridCard")).size(), 12);

    // Every artist, by name.
    QCOMPARE(model->artists().size(), 12);
    QStringList names;
    for (const QVariant &artist : model->artists())
        names.append(artist.toMap().value("name").toString());
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(names, sorted);

    // "Top singles": the most viewed first, ranked 1 to 5 with their trends.
    QCOMPARE(model->topSingles().size(), 5);
    QCOMPARE(model->topSingles().first().toMap().value("slug").toString(), QStringLiteral("evergreen-anthem"));
    QStringList trends;
    for (const QVariant &row : model->topSingles()) {
        const QVariantMap value = row.toMap();
        trends.append(QStringLiteral("%1%2%3").arg(value.value("rank").toInt())
                          .arg(value.value("trendUp").toBool() ? "up" : "down")
                          .arg(value.value("trendDelta").toInt()));
    }
    QCOMPARE(trends, (QStringList{"1up1", "2down1", "3up4", "4down4", "5up4"}));

    // Stations, events and news have no service yet: placeholders, never made-up cards.
    QCOMPARE(model->stationsState(), State::Placeholder);
    QCOMPARE(model->eventsState(), State::Placeholder);
    QCOMPARE(model->newsState(), State::Placeholder);
    QCOMPARE(findAll(m_shell, QStringLiteral("macStationCard")).size(), 0);
    QVERIFY(!model->showsForYou());
}

void HomeEndToEndTest::signedInUserGetsForYou()
{
    MacHomeViewModel *model = homeModel();
    m_session->token = QString::fromUtf8(m_server.bearerToken());
    m_shell->setProperty("userId", QStringLiteral("user_ada"));
    QTRY_VERIFY_WITH_TIMEOUT(model->showsForYou(), 20000);
    QVERIFY(model->forYouSongs()->count() > 0);

    // Under the billboard, above new releases.
    QQuickItem *forYou = findItem(m_shell, QStringLiteral("forYouSection"));
    QTRY_VERIFY(forYou && forYou->isVisible());
    QQuickItem *releases = findItem(m_shell, QStringLiteral("macNewReleasesSection"));
    QQuickItem *billboard = findItem(m_shell, QStringLiteral("macBillboardSection"));
    QTRY_VERIFY(billboard->y() < forYou->y() && forYou->y() < releases->y());

    // Signing out removes the rail and clears the recommendations.
    m_session->token.reset();
    m_shell->setProperty("userId", QString());
    QTRY_VERIFY(!forYou->isVisible());
    QVERIFY(!m_library->recommendedCatalog());
    QCOMPARE(m_library->recommendationState(), LoadState::idle());
}

void HomeEndToEndTest::aStoppedBackendFailsAndTryAgainRecovers()
{
    MacHomeViewModel *model = homeModel();
    const int port = m_server.origin().port();
    QCOMPARE(m_server.stop(), 0);

    // A refresh with the backend down: the held catalogue stays, so the sections keep their cards.
    model->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(m_library->state().status(), LoadState::Status::Failed, 30000);
    QCOMPARE(model->homeCatalogState(), State::Content);

    // Without a catalogue held, the failure rows show, each with Try Again.
    MusicLibrary fresh(m_library->repository(), nullptr, nullptr, nullptr, nullptr);
    homePage()->setProperty("library", QVariant::fromValue<QObject *>(&fresh));
    QTRY_COMPARE_WITH_TIMEOUT(model->homeCatalogState(), State::Failed, 30000);
    QTRY_COMPARE(findAll(m_shell, QStringLiteral("sectionFailure")).size(), 3);
    QVERIFY(!model->homeCatalogMessage().isEmpty());

    // The backend back on its port, Try Again brings the content.
    m_server.setArguments({QStringLiteral("--port"), QString::number(port)});
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QQuickItem *tryAgain = findAll(m_shell, QStringLiteral("tryAgainButton")).first();
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {},
                      tryAgain->mapToScene(tryAgain->boundingRect().center()).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(model->homeCatalogState(), State::Content, 30000);
    QTRY_COMPARE(findAll(m_shell, QStringLiteral("sectionFailure")).size(), 0);
    QCOMPARE(model->newReleases()->count(), 12);
    homePage()->setProperty("library", QVariant::fromValue<QObject *>(m_library.get()));
}

QTEST_MAIN(HomeEndToEndTest)
#include "tst_home_end_to_end.moc"
