#include "DevServerProcess.h"
#include "MpvVideoItem.h"
#include "QmlHarness.h"
#include "ScopedEnvironmentVariable.h"
#include "UrlOpener.h"
#include "VideoPlayerViewModel.h"
#include "VideoWebPolicy.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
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

class CapturingOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

bool showsText(QQuickItem *root, const QString &text)
{
    if (!root || !root->isVisible())
        return false;
    if (root->property("text").toString() == text)
        return true;
    const auto children = root->childItems();
    return std::any_of(children.cbegin(), children.cend(), [&](QQuickItem *child) { return showsText(child, text); });
}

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
    void clipPlays();
    void badClips_data();
    void badClips();
    void sheet();
    void cleanupTestCase();

private:
    QQuickItem *showView(QmlHarness &harness, const QString &videoUrl);

    DevServerProcess m_server;
    std::unique_ptr<ScopedEnvironmentVariable> m_authorities;
    std::unique_ptr<ScopedEnvironmentVariable> m_output;
    QTemporaryDir m_noModule;
};

void VideoPlayersTest::initTestCase()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_authorities = std::make_unique<ScopedEnvironmentVariable>("TUNORA_EXTRA_CA_CERTS",
                                                                m_server.certificateAuthorityPath().toLocal8Bit());
    m_output = std::make_unique<ScopedEnvironmentVariable>("TUNORA_AUDIO_OUTPUT", "null");
    // No web engine on this import path: a YouTube video shows why it cannot play here.
    VideoPlayerViewModel::setWebEngineImportPaths({m_noModule.path()});
}

void VideoPlayersTest::cleanupTestCase()
{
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
    QTest::addRow("plain http media") << "http://127.0.0.1/media/video/bands.webm" << "" << QUrl();
    QTest::addRow("youtube without the web engine")
        << "https://youtu.be/dQw4w9WgXcQ" << "Videos need the package qml6-module-qtwebengine."
        << QUrl(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
}

void VideoPlayersTest::unavailableViews()
{
    QFETCH(QString, videoUrl);
    QFETCH(QString, reason);
    QFETCH(QUrl, browser);
    CapturingOpener opener;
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

// The clip plays at once in the native player, its frames reach the window, and leaving the view
// frees the engine.
void VideoPlayersTest::clipPlays()
{
    WarningCollector warnings;
    const QString address = m_server.origin().toString() + QStringLiteral("/media/video/bands.webm");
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
}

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

QTEST_MAIN(VideoPlayersTest)
#include "tst_videoplayers.moc"
