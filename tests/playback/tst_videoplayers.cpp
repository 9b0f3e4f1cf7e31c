#include "DevServerProcess.h"
#include "FixtureServer.h"
#include "ManualClock.h"
#include "MpvVideoItem.h"
#include "QmlHarness.h"
#include "ScopedEnvironmentVariable.h"
#include "SkipMissing.h"
#include "URLSessionHTTPClient.h"
#include "TextsInPlace.h"
#include "CapturingUrlOpener.h"
#include "VideoPlayerViewModel.h"
#include "VideoWebPolicy.h"
#include "WebEngineChildHome.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

// Starting, decoding and stopping a video under the sanitizers on a loaded machine: generous,
// and only ever a bound on waiting for what must happen.
constexpr int kEngineWaitMs = 90000;

// Set in the unprivileged child that runs the web player's pages: the parent's devserver.
constexpr const char *kWebChildOrigin = "TUNORA_VIDEO_WEB_ORIGIN";

// What Qt WebEngine 6.4's QML module prints each time it loads, about its own types.
const QStringList webEngineLoadWarnings{
    QStringLiteral("QWebEngineCertificateError is neither a QObject, nor default- and copy-constructible. You should not use it as a QML type."),
    QStringLiteral("QWebEngineFullScreenRequest is neither a QObject, nor default- and copy-constructible. You should not use it as a QML type."),
    QStringLiteral("QWebEngineLoadingInfo is neither a QObject, nor default- and copy-constructible. You should not use it as a QML type."),
    // Offscreen there is no OpenGL; the engine says so and draws in software.
    QStringLiteral("No suitable graphics backend found\n"),
};

bool near(QRgb pixel, QColor expected)
{
    return std::abs(qRed(pixel) - expected.red()) < 40 && std::abs(qGreen(pixel) - expected.green()) < 40
           && std::abs(qBlue(pixel) - expected.blue()) < 40;
}

} // namespace

class VideoPlayersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void unavailableViews_data();
    void unavailableViews();
    void clipPlays_data();
    void clipPlays();
    void badClips_data();
    void badClips();
    void stalledClip();
    void webPlayer();
    void webPages_data();
    void webPages();
    void sheet();
    void cleanupTestCase();

private:
    QQuickItem *showView(QmlHarness &harness, const QString &videoUrl);

    DevServerProcess m_server;
    std::unique_ptr<ScopedEnvironmentVariable> m_authorities;
    std::unique_ptr<ScopedEnvironmentVariable> m_output;
    QTemporaryDir m_noModule;
    // The devserver of the parent process, in the web player's child.
    QUrl m_webChildOrigin;
};

void VideoPlayersTest::initTestCase()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (qEnvironmentVariableIsSet(kWebChildOrigin)) {
        m_webChildOrigin = QUrl(qEnvironmentVariable(kWebChildOrigin));
        return;
    }
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_authorities = std::make_unique<ScopedEnvironmentVariable>("TUNORA_EXTRA_CA_CERTS",
                                                                m_server.certificateAuthorityPath().toLocal8Bit());
    m_output = std::make_unique<ScopedEnvironmentVariable>("TUNORA_AUDIO_OUTPUT", "null");
    // No web engine on this import path: a YouTube video shows why it cannot play here.
    VideoPlayerViewModel::setWebEngineImportPaths({m_noModule.path()});
}

void VideoPlayersTest::cleanupTestCase()
{
    if (m_server.isRunning())
        QCOMPARE(m_server.stop(), 0);
}

QQuickItem *VideoPlayersTest::showView(QmlHarness &harness, const QString &videoUrl)
{
    QQmlComponent component(&harness.engine());
    component.setData("import Tunora.Playback\nVideoPlayerView {}\n", QUrl());
    return harness.create(component, {{QStringLiteral("videoUrl"), videoUrl}}, {640, 360});
}

void VideoPlayersTest::unavailableViews_data()
{
    QTest::addColumn<QString>("videoUrl");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QUrl>("browser");
    QTest::addRow("no source") << "" << "" << QUrl();
    QTest::addRow("id of 14 characters") << "https://www.youtube.com/watch?v=tunoraSlowRain" << "" << QUrl();
    QTest::addRow("channel page") << "https://www.youtube.com/@tunora" << "" << QUrl();
    QTest::addRow("youtube without the web engine")
        << "https://youtu.be/dQw4w9WgXcQ" << "Videos need the package qml6-module-qtwebengine."
        << QUrl(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
}

void VideoPlayersTest::unavailableViews()
{
    QFETCH(QString, videoUrl);
    QFETCH(QString, reason);
    QFETCH(QUrl, browser);
    CapturingUrlOpener opener;
    VideoWebPolicy::setBrowser(&opener);
    WarningCollector warnings;
    {
        QmlHarness harness;
        QQuickItem *view = showView(harness, videoUrl);
        QVERIFY(view);
        QVERIFY(showsText(view, QStringLiteral("Video unavailable")));
        QCOMPARE(findItem(view, QStringLiteral("videoUnavailableReason"))->isVisible(), !reason.isEmpty());
        if (!reason.isEmpty())
            QVERIFY(showsText(view, reason));
        QQuickItem *button = findItem(view, QStringLiteral("openInBrowserButton"));
        QCOMPARE(button->isVisible(), !browser.isEmpty());
        QVERIFY(!findItem(view, QStringLiteral("nativeVideoPlayer")));
        if (!browser.isEmpty()) {
            QCOMPARE(button->property("accessibleName").toString(), QStringLiteral("Open in Browser"));
            harness.window().requestActivate();
            button->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(&harness.window(), Qt::Key_Return);
            QCOMPARE(opener.opened, QList<QUrl>{browser});
        }
    }
    VideoWebPolicy::setBrowser(nullptr);
    QCOMPARE(warnings.take(), QStringList());
}

void VideoPlayersTest::clipPlays_data()
{
    QTest::addColumn<bool>("plainHttp");
    QTest::addRow("https") << false;
    QTest::addRow("plain http") << true;
}

// The clip plays at once in the native player, its frames reach the window, and leaving the view
// frees the engine.
void VideoPlayersTest::clipPlays()
{
    QFETCH(bool, plainHttp);
    WarningCollector warnings;
    const QString path = QStringLiteral("/media/video/bands.webm");
    FixtureServer plainServer;
    QString address = m_server.origin().toString() + path;
    if (plainHttp) {
        QFile clip(m_server.dataDirectory() + path);
        QVERIFY2(clip.open(QIODevice::ReadOnly), qPrintable(clip.fileName()));
        plainServer.serveBytes(path, clip.readAll(), "video/webm");
        address = plainServer.url(path.toUtf8()).toString();
        QVERIFY(address.startsWith(u"http://"));
    }
    {
        QmlHarness harness;
        QQuickItem *view = showView(harness, address);
        QVERIFY(view);
        QQuickItem *player = findItem(view, QStringLiteral("nativeVideoPlayer"));
        QVERIFY(player);
        auto *video = qobject_cast<MpvVideoItem *>(findItem(player, QStringLiteral("mpvVideoItem")));
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->isPlaying() && video->framesShown() > 5, kEngineWaitMs);
        QCOMPARE(MpvVideoItem::liveEngines(), 1);

        // A redraw with the same text keeps the running engine.
        view->setProperty("videoUrl", QString(QStringLiteral("  ") + address).trimmed());
        QCOMPARE(findItem(view, QStringLiteral("mpvVideoItem")), video);

        QTRY_VERIFY_WITH_TIMEOUT(video->framesShown() > 20, kEngineWaitMs);
        const QImage frame = harness.window().grabWindow();
        // The clip's left band is red and its right band blue.
        QVERIFY2(near(frame.pixel(160, 150), QColor(0xd0, 0x20, 0x20)), qPrintable(QColor(frame.pixel(160, 150)).name()));
        QVERIFY2(near(frame.pixel(480, 150), QColor(0x20, 0x40, 0xd0)), qPrintable(QColor(frame.pixel(480, 150)).name()));
        // Frames dropped for lateness depend on the machine's speed: the benchmark counts them.

        // Space pauses; the inline button plays again.
        player->forceActiveFocus();
        QTest::keyClick(&harness.window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!video->isPlaying(), kEngineWaitMs);
        QMetaObject::invokeMethod(findItem(player, QStringLiteral("playPauseButton")), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(video->isPlaying(), kEngineWaitMs);

        view->setProperty("videoUrl", QStringLiteral("not a video"));
        QTRY_COMPARE_WITH_TIMEOUT(MpvVideoItem::liveEngines(), 0, kEngineWaitMs);
        QVERIFY(showsText(view, QStringLiteral("Video unavailable")));
    }
    QCOMPARE(MpvVideoItem::liveEngines(), 0);
    QCOMPARE(warnings.take(), QStringList());
}

void VideoPlayersTest::badClips_data()
{
    QTest::addColumn<QString>("path");
    QTest::addRow("missing clip") << "/media/video/missing.webm";
    QTest::addRow("web page sent as video") << "/media/video/page.webm";
    // Most of the clip, then the connection closes: it starts, and stops short of its end.
    QTest::addRow("cut stream") << "/media/video/cut/bands.webm";
}

// Each failure shows the same state, with a way to try again that loads the address anew.
void VideoPlayersTest::badClips()
{
    QFETCH(QString, path);
    QmlHarness harness;
    QQuickItem *view = showView(harness, m_server.origin().toString() + path);
    QVERIFY(view);
    auto *video = qobject_cast<MpvVideoItem *>(findItem(view, QStringLiteral("mpvVideoItem")));
    QVERIFY(video);
    QTRY_COMPARE_WITH_TIMEOUT(video->status(), MpvVideoItem::Status::Failed, kEngineWaitMs);
    QVERIFY(showsText(view, QStringLiteral("This video could not be played.")));
    QVERIFY(!video->isPlaying());

    QQuickItem *retry = findItem(view, QStringLiteral("retryButton"));
    QVERIFY(retry && retry->isVisible());
    QCOMPARE(retry->property("accessibleName").toString(), QStringLiteral("Try Again"));
    QSignalSpy statuses(video, &MpvVideoItem::statusChanged);
    harness.window().requestActivate();
    retry->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    QCOMPARE(video->status(), MpvVideoItem::Status::Loading);
    QVERIFY(!showsText(view, QStringLiteral("This video could not be played.")));
    QTRY_COMPARE_WITH_TIMEOUT(video->status(), MpvVideoItem::Status::Failed, kEngineWaitMs);
    QVERIFY(statuses.count() >= 2);
}

// A server that answers and then sends nothing: the video fails once 15 s pass without progress,
// on the watchdog's clock, and trying again waits as long again.
void VideoPlayersTest::stalledClip()
{
    ManualClock clock;
    MpvVideoItem::setClock(&clock);
    auto restore = qScopeGuard([] { MpvVideoItem::setClock(nullptr); });
    QmlHarness harness;
    QQuickItem *view = showView(harness, m_server.origin().toString() + QStringLiteral("/media/video/stalled/bands.webm"));
    QVERIFY(view);
    auto *video = qobject_cast<MpvVideoItem *>(findItem(view, QStringLiteral("mpvVideoItem")));
    QVERIFY(video);
    for (int attempt = 0; attempt < 2; ++attempt) {
        QCOMPARE(video->status(), MpvVideoItem::Status::Loading);
        QCOMPARE(clock.sleeperCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(video->isEngineRunning(), kEngineWaitMs);
        clock.advance(MpvVideoItem::stallLimit - std::chrono::milliseconds(1));
        QCOMPARE(video->status(), MpvVideoItem::Status::Loading);
        clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(video->status(), MpvVideoItem::Status::Failed);
        QVERIFY(showsText(view, QStringLiteral("This video could not be played.")));
        QMetaObject::invokeMethod(findItem(view, QStringLiteral("retryButton")), "clicked");
    }
}

// The web player runs where Chromium agrees to run: as an unprivileged user, in a child process
// of this test with a home that trusts the devserver, over the devserver's stand-in embed pages.
void VideoPlayersTest::webPlayer()
{
    if (!m_webChildOrigin.isEmpty())
        QSKIP("This is the web player's child process.");
    const QString program = QCoreApplication::applicationFilePath();
    WebEngineChildHome home;
    if (!home.prepare(m_server.certificateAuthorityPath(), program)) {
        if (!home.skipReason().isEmpty())
            TUNORA_SKIP_MISSING(qPrintable(home.skipReason()));
        QFAIL(qPrintable(home.errorString()));
    }
    if (!home.sandboxNote().isEmpty())
        qInfo().noquote() << home.sandboxNote();
    // A program that holds the folder's tests takes the test's name first.
    QStringList testArguments;
    if (QFileInfo(program).fileName() != u"tst_videoplayers")
        testArguments << QStringLiteral("tst_videoplayers");
    testArguments << QStringLiteral("webPages");

    QProcessEnvironment environment = home.environment();
    environment.insert(QLatin1String(kWebChildOrigin), m_server.origin().toString());
    // The web engine's own code runs in that process too, unbuilt for the sanitizer: its sized
    // deletes and what it keeps until exit are not ours to report there.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (sanitizer.isEmpty() ? QString() : sanitizer + u':') + QStringLiteral("new_delete_type_mismatch=0:detect_leaks=0"));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setProcessEnvironment(environment);
    const QStringList command = home.command(program, testArguments);
    child.start(command.first(), command.mid(1));
    QVERIFY2(child.waitForStarted(-1), qPrintable(child.errorString()));
    QVERIFY(child.waitForFinished(-1));
    const QString output = QString::fromLocal8Bit(child.readAll());
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output.contains(u"PASS   : VideoPlayersTest::webPages(");
    if (!passed)
        qInfo().noquote() << "The web player's child process:\n" << output;
    QVERIFY2(passed, "The web player's child process failed (its output is above)");
}

void VideoPlayersTest::webPages_data()
{
    QTest::addColumn<QString>("videoID");
    QTest::addColumn<bool>("plays");
    // What the engine reports to the console about the page's attempts, in its own words.
    QTest::addColumn<QStringList>("refusals");
    QTest::addRow("stand-in embed page") << "TunoraClip1" << true << QStringList();
    // It tries to navigate the app's page, to open a file in a window and to load an http
    // picture, and turns red if any of it worked.
    QTest::addRow("page trying to escape")
        << "escapeFrame" << true
        << QStringList{QStringLiteral("Unsafe attempt to initiate navigation for frame with URL 'https://tunora.app/'"),
                       QStringLiteral("Not allowed to load local resource: file:///etc/hostname"),
                       QStringLiteral("requested an insecure element 'http://tunora.invalid/picture.png'. This request "
                                      "was automatically upgraded to HTTPS")};
    QTest::addRow("page answering 500") << "serverError" << false << QStringList();
}

void VideoPlayersTest::webPages()
{
    if (m_webChildOrigin.isEmpty())
        QSKIP("Runs in the unprivileged child process that webPlayer starts.");
    QFETCH(QString, videoID);
    QFETCH(bool, plays);
    QFETCH(QStringList, refusals);
    VideoWebPolicy::setEmbedHostForTesting(m_webChildOrigin.authority());
    URLSessionHTTPClient http;
    VideoPlayerViewModel::setEmbedCheck(&http);
    CapturingUrlOpener opener;
    VideoWebPolicy::setBrowser(&opener);
    auto restore = qScopeGuard([] {
        VideoPlayerViewModel::setEmbedCheck(nullptr);
        VideoWebPolicy::setBrowser(nullptr);
    });
    WarningCollector warnings;
    {
        QmlHarness harness;
        QQuickItem *view = showView(harness, QStringLiteral("https://www.youtube.com/watch?v=") + videoID);
        QVERIFY(view);
        // Qt's own lookups only: the web view's type is unknown to this program's sanitizer, so
        // this code never calls into it.
        const auto child = [view](const char *name) { return view->findChild<QQuickItem *>(QLatin1String(name)); };
        QQuickItem *unavailable = child("videoUnavailable");
        QVERIFY(unavailable);
        if (!plays) {
            QTRY_VERIFY_WITH_TIMEOUT(unavailable->isVisible(), kEngineWaitMs);
            QVERIFY(child("openInBrowserButton")->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!child("youTubeWebPlayer"), kEngineWaitMs);
        } else {
            QQuickItem *player = child("youTubeWebPlayer");
            QVERIFY(player);
            QSignalSpy started(player, SIGNAL(started()));
            QSignalSpy loaded(player, SIGNAL(pageLoaded()));
            // The stand-in says it plays once the page has told it that it listens.
            QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kEngineWaitMs);
            // The page reports its load once, whatever its frame tried.
            QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kEngineWaitMs);
            // Still the stand-in's own colour: the app's page was not navigated away and nothing
            // the page tried turned it red.
            QTRY_VERIFY_WITH_TIMEOUT(near(harness.window().grabWindow().pixel(320, 180), QColor(0x20, 0xa0, 0x40)),
                                     kEngineWaitMs);
            QVERIFY(!unavailable->isVisible());
            QCOMPARE(opener.opened, QList<QUrl>());
        }
    }
    QStringList left = warnings.take();
    for (const QString &known : webEngineLoadWarnings)
        left.removeAll(known);
    for (const QString &refusal : refusals) {
        const qsizetype before = left.size();
        left.removeIf([&](const QString &line) { return line.contains(refusal); });
        QVERIFY2(left.size() < before, qPrintable(refusal));
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
}

// The article's sheet: its size on a small window, its plain-text title, Close and Escape
// clearing the page's selection, and the same link opening it again.
void VideoPlayersTest::sheet()
{
    WarningCollector warnings;
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls.Basic
import "%1"
Item {
    id: page
    property string selectedVideoURL: ""
    Loader {
        objectName: "sheetLoader"
        active: page.selectedVideoURL.length > 0
        sourceComponent: VideoPlayerSheet {
            parent: page
            url: page.selectedVideoURL
            title: "Rain <b>Season</b>"
            onClosed: page.selectedVideoURL = ""
            Component.onCompleted: open()
        }
    }
}
)").arg(QUrl::fromLocalFile(QStringLiteral(TUNORA_NEWS_SOURCE_DIR)).toString()).toUtf8(), QUrl());
    // Smaller than the window's own minimum: the sheet keeps its size.
    QQuickItem *page = harness.create(component, {}, {520, 400});
    QVERIFY2(page, qPrintable(component.errorString()));

    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        page->setProperty("selectedVideoURL", QStringLiteral("https://www.youtube.com/@tunora"));
        auto *loader = findItem(page, QStringLiteral("sheetLoader"));
        QObject *sheet = loader->property("item").value<QObject *>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(sheet->property("width").toDouble() >= 600);
        QVERIFY(sheet->property("height").toDouble() >= 450);
        auto *content = sheet->property("contentItem").value<QQuickItem *>();
        QVERIFY(showsText(content, QStringLiteral("Rain <b>Season</b>")));
        QCOMPARE(findItem(content, QStringLiteral("videoSheetTitle"))->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY(showsText(content, QStringLiteral("Video unavailable")));
        QQuickItem *close = findItem(content, QStringLiteral("closeButton"));
        QCOMPARE(close->property("accessibleName").toString(), QStringLiteral("Close"));
        QTRY_VERIFY(close->hasActiveFocus());
        QTest::keyClick(&harness.window(), key);
        QTRY_COMPARE(page->property("selectedVideoURL").toString(), QString());
        QTRY_VERIFY(!loader->property("item").value<QObject *>());
    }
    QCOMPARE(warnings.take(), QStringList());
}

int main(int argc, char *argv[])
{
    // As in the app: the web engine's first view ends the process without it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    VideoPlayersTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_videoplayers.moc"
