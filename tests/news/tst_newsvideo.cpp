/*
 * Checks that a news article's badge link leads to a clip that really plays, with its
 * percent-encoding untouched from the article record to the player. initTestCase starts two
 * servers, the devserver and a plain http fixture, and the data function builds one badge address
 * from each. Every row then puts its address into a scripted article, shows the article page,
 * presses the badge from the keyboard and follows the address through the sheet to the mpv item.
 * The rows need the servers and environment variables that initTestCase sets up first.
 */
#include "DevServerProcess.h"
#include "FakeRepositories.h"
#include "FixtureServer.h"
#include "ManualClock.h"
#include "MpvVideoItem.h"
#include "MusicLibrary.h"
#include "NewsDetailViewModel.h"
#include "NewsQmlModules.h"
#include "QmlHarness.h"
#include "ScopedEnvironmentVariable.h"
#include "ScriptedAuthClient.h"
#include "VideoPlayerViewModel.h"
#include "WaitFor.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

// Starting and decoding a video under the sanitizers on a loaded machine: only ever a bound on
// waiting for what must happen.
constexpr int kEngineWaitMs = 90000;

} // namespace

// The article's badge opens its video in the sheet, which hands the player the address exactly as
// written: an encoded space in the path or in a query value is still the same address.
class TestNewsVideo : public QObject {
    Q_OBJECT

    DevServerProcess m_server;
    FixtureServer m_plain;
    // Held as members so that both settings outlive initTestCase and still stand when a row
    // creates its player.
    std::unique_ptr<ScopedEnvironmentVariable> m_authorities;
    std::unique_ptr<ScopedEnvironmentVariable> m_output;

private Q_SLOTS:
    void initTestCase()
    {
        // Qt takes the graphics API only before the first QQuickWindow exists, so this comes ahead
        // of any harness.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // Set only after the server has started, since the certificate path comes from it.
        m_authorities = std::make_unique<ScopedEnvironmentVariable>("TUNORA_EXTRA_CA_CERTS",
                                                                    m_server.certificateAuthorityPath().toLocal8Bit());
        m_output = std::make_unique<ScopedEnvironmentVariable>("TUNORA_AUDIO_OUTPUT", "null");
        // The devserver's clip under a name with a space, on a plain http server.
        QFile clip(m_server.dataDirectory() + QStringLiteral("/media/video/bands.webm"));
        QVERIFY(clip.open(QIODevice::ReadOnly));
        // Registered under the decoded name, with a real space; the second row asks for it as
        // rain%20clip.webm.
        m_plain.serveBytes(QStringLiteral("/media/video/rain clip.webm"), clip.readAll(), "video/webm");
    }

    void cleanupTestCase()
    {
        if (m_server.isRunning())
            QCOMPARE(m_server.stop(), 0);
    }

    // QtTest calls this after initTestCase, so both servers can already give their addresses.
    void badgeVideoPlaysTheAddressAsWritten_data()
    {
        QTest::addColumn<QString>("badge");
        // Decoding would change this query's meaning: %26 is an ampersand inside the title, and as
        // a bare & it would end the title at "rain clip" and begin a second parameter, "more".
        QTest::addRow("encoded query value, devserver clip")
            << m_server.origin().toString() + QStringLiteral("/media/video/bands.webm?title=rain%20clip%26more");
        // FullyEncoded keeps the %20; QUrl's default form would put a plain space in the expected
        // string.
        QTest::addRow("encoded space in the path, plain http")
            << m_plain.url("/media/video/rain%20clip.webm").toString(QUrl::FullyEncoded);
    }

    void badgeVideoPlaysTheAddressAsWritten()
    {
        QFETCH(QString, badge);
        WarningCollector warnings;
        auto news = std::make_shared<FakeNewsRepository>();
        NewsArticle article;
        article.id = QStringLiteral("a1");
        article.title = QStringLiteral("Rain season");
        article.slug = QStringLiteral("rain-season");
        article.category = QStringLiteral("Videos");
        article.badgeLabel = QStringLiteral("Watch");
        article.badgeUrl = badge;
        article.authorName = QStringLiteral("Desk");
        article.publishedAt = QStringLiteral("2025-01-01T00:00:00Z");
        news->articles.answer({article});
        news->article.answer(article);
        news->comments.answer({});
        news->likeStatus.answer({false, 0});
        MusicLibrary library(std::make_shared<FakeCatalogRepository>(), nullptr, nullptr, nullptr, news);
        tunora::test::waitFor(library.loadNews(true));
        ScriptedAuthClient clerk;
        ManualClock clock;
        {
            // The inner block destroys the harness and its page before the engine count is
            // awaited. The library, clerk and clock are declared outside it because the model
            // holds pointers to them.
            QmlHarness harness;
            QQmlComponent component(&harness.engine());
            component.setData("import QtQuick\nimport Tunora.News\nNewsDetailView { width: 720; height: 900 }", QUrl());
            QQuickItem *page = harness.create(component, {}, QSize(720, 900));
            QVERIFY2(page, qPrintable(component.errorString()));
            auto *model = page->property("model").value<NewsDetailViewModel *>();
            model->setLibrary(&library);
            model->setClerk(&clerk);
            model->setClock(&clock);
            // Set last, so the model already has its library, clerk and clock when the id arrives.
            page->setProperty("articleId", QStringLiteral("a1"));

            QQuickItem *badgeLink = findItem(page, QStringLiteral("badgeLink"));
            QVERIFY(badgeLink);
            QTRY_VERIFY(badgeLink->isVisible());
            harness.window().requestActivate();
            badgeLink->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(&harness.window(), Qt::Key_Space);

            QObject *sheet = findItem(page, QStringLiteral("videoSheet"))->property("item").value<QObject *>();
            QVERIFY(sheet);
            QTRY_VERIFY(sheet->property("opened").toBool());
            // A popup's content is not a child item of the page, so the search restarts from the
            // sheet's contentItem.
            auto *content = sheet->property("contentItem").value<QQuickItem *>();
            QQuickItem *view = findItem(content, QStringLiteral("videoPlayerView"));
            QVERIFY(view);
            QCOMPARE(view->property("videoUrl").toString(), badge);
            QQuickItem *player = findItem(view, QStringLiteral("nativeVideoPlayer"));
            QVERIFY2(player, "the video shows as unavailable");
            auto *video = qobject_cast<MpvVideoItem *>(findItem(player, QStringLiteral("mpvVideoItem")));
            QVERIFY(video);
            // Requiring more than five frames proves that decoding goes on, beyond a mere playing
            // state.
            QTRY_VERIFY_WITH_TIMEOUT(video->isPlaying() && video->framesShown() > 5, kEngineWaitMs);
            QCOMPARE(video->source().toString(QUrl::FullyEncoded), badge);
        }
        QTRY_COMPARE_WITH_TIMEOUT(MpvVideoItem::liveEngines(), 0, kEngineWaitMs);
        // Taken after the teardown, so warnings raised while the page and player are destroyed
        // also fail the row.
        QCOMPARE(warnings.take(), QStringList());
    }
};

int main(int argc, char *argv[])
{
    // Declared before the test object, so the application is constructed first and destroyed last.
    QGuiApplication app(argc, argv);
    TestNewsVideo test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_newsvideo.moc"
