#include "VideoSource.h"
#include "VideoWebEngine.h"
#include "VideoWebPolicy.h"
#include "YouTubeMediaEngine.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tunora;

Q_DECLARE_METATYPE(std::optional<tunora::VideoSource>)

namespace {

class RecordingHost final : public VideoScriptHost {
public:
    void evaluate(const QString &script) override { calls.append(script); }
    QStringList calls;
};

QVariantMap message(std::initializer_list<std::pair<const QString, QVariant>> members)
{
    QVariantMap map;
    for (const auto &[name, value] : members)
        map.insert(name, value);
    return map;
}

} // namespace

class VideoSourcesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void policyNavigation_data();
    void policyNavigation();
    void policyNewWindow_data();
    void policyNewWindow();
    void embedPage();
    void availability();
    void engineCalls();
    void engineMessages_data();
    void engineMessages();
};

void VideoSourcesTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<VideoSource>>("expected");
    using S = std::optional<VideoSource>;
    const auto yt = [](const char *id) { return S(VideoSource::youTube(QString::fromLatin1(id))); };
    const auto direct = [](const char *url) { return S(VideoSource::direct(QUrl(QString::fromLatin1(url)))); };

    QTest::addRow("watch with extra items") << "https://www.youtube.com/watch?list=PL1&v=dQw4w9WgXcQ&t=42s" << yt("dQw4w9WgXcQ");
    QTest::addRow("first v wins") << "https://youtube.com/watch?v=AAAAAAAAAAA&v=BBBBBBBBBBB" << yt("AAAAAAAAAAA");
    QTest::addRow("short link with share items") << "https://youtu.be/dQw4w9WgXcQ?si=abc&t=10" << yt("dQw4w9WgXcQ");
    QTest::addRow("short link, www") << "http://www.youtu.be/dQw4w9WgXcQ" << yt("dQw4w9WgXcQ");
    QTest::addRow("upper-case host") << "HTTPS://WWW.YOUTUBE.COM/watch?v=dQw4w9WgXcQ" << yt("dQw4w9WgXcQ");
    QTest::addRow("mobile") << "https://m.youtube.com/watch?v=dQw4w9WgXcQ" << yt("dQw4w9WgXcQ");
    QTest::addRow("music") << "https://music.youtube.com/watch?v=dQw4w9WgXcQ" << yt("dQw4w9WgXcQ");
    QTest::addRow("no-cookie embed") << "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?rel=0" << yt("dQw4w9WgXcQ");
    QTest::addRow("shorts") << "https://youtube.com/shorts/a_b-c_d-e_f" << yt("a_b-c_d-e_f");
    QTest::addRow("www.m. is a mobile host") << "https://www.m.youtube.com/embed/dQw4w9WgXcQ" << yt("dQw4w9WgXcQ");
    QTest::addRow("surrounding space and line break") << "  https://youtu.be/dQw4w9WgXcQ\n" << yt("dQw4w9WgXcQ");
    QTest::addRow("empty path pieces dropped") << "https://youtu.be//dQw4w9WgXcQ/" << yt("dQw4w9WgXcQ");
    // Only one leading "www." goes: what is left is no YouTube host, so it is any other address.
    QTest::addRow("two www.") << "https://www.www.youtube.com/watch?v=dQw4w9WgXcQ" << direct("https://www.www.youtube.com/watch?v=dQw4w9WgXcQ");

    QTest::addRow("shorts without id") << "https://youtube.com/shorts/" << S();
    QTest::addRow("embed without id") << "https://youtube.com/embed" << S();
    QTest::addRow("watch without v") << "https://youtube.com/watch?list=PL1" << S();
    QTest::addRow("v without value") << "https://youtube.com/watch?v" << S();
    QTest::addRow("v empty") << "https://youtube.com/watch?v=" << S();
    QTest::addRow("Watch is not watch") << "https://youtube.com/Watch?v=dQw4w9WgXcQ" << S();
    QTest::addRow("channel page") << "https://www.youtube.com/@tunora" << S();
    QTest::addRow("user page") << "https://www.youtube.com/user/tunora" << S();
    QTest::addRow("host only") << "https://youtube.com" << S();
    QTest::addRow("short link without id") << "https://youtu.be/" << S();
    QTest::addRow("10 characters") << "https://youtu.be/dQw4w9WgXc" << S();
    QTest::addRow("12 characters") << "https://youtu.be/dQw4w9WgXcQQ" << S();
    QTest::addRow("14 characters") << "https://www.youtube.com/watch?v=tunoraSlowRain" << S();
    QTest::addRow("plus") << "https://youtu.be/dQw4w9WgX+Q" << S();
    QTest::addRow("equals") << "https://youtube.com/watch?v=dQw4w9WgX%3DQ" << S();
    QTest::addRow("file") << "file:///home/user/video.webm" << S();
    QTest::addRow("ftp") << "ftp://example.com/video.webm" << S();
    QTest::addRow("bare id") << "dQw4w9WgXcQ" << S();
    QTest::addRow("plain words") << "a music video" << S();
    QTest::addRow("empty") << "" << S();
    QTest::addRow("no host") << "https:///video.webm" << S();

    QTest::addRow("media file") << "https://cdn.example.com/v/clip.webm" << direct("https://cdn.example.com/v/clip.webm");
    QTest::addRow("http web page") << "http://example.com/about" << direct("http://example.com/about");
}

void VideoSourcesTest::parse()
{
    QFETCH(QString, text);
    QFETCH(std::optional<VideoSource>, expected);
    const auto parsed = VideoSource::fromString(text);
    QCOMPARE(parsed.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(int(parsed->kind()), int(expected->kind()));
        QCOMPARE(parsed->videoID(), expected->videoID());
        QCOMPARE(parsed->url(), expected->url());
        QVERIFY(*parsed == *expected);
    }
}

void VideoSourcesTest::policyNavigation_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("allowed");
    const QString page = QStringLiteral("data:text/html;charset=UTF-8,%3Chtml%3E");
    QTest::addRow("the page the view loads") << page << true << true;
    QTest::addRow("top navigation away") << "https://evil.example/" << true << false;
    QTest::addRow("top navigation to the embed") << "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ" << true << false;
    QTest::addRow("top navigation to a file") << "file:///etc/hostname" << true << false;
    QTest::addRow("embed frame") << "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?origin=x" << false << true;
    QTest::addRow("youtube frame") << "https://www.youtube.com/embed/dQw4w9WgXcQ" << false << true;
    QTest::addRow("http embed frame") << "http://www.youtube-nocookie.com/embed/dQw4w9WgXcQ" << false << false;
    QTest::addRow("credentials in frame") << "https://user@www.youtube-nocookie.com/embed/x" << false << false;
    QTest::addRow("other frame host") << "https://ads.example/frame" << false << false;
    QTest::addRow("look-alike host") << "https://www.youtube-nocookie.com.evil.example/embed/x" << false << false;
    QTest::addRow("file frame") << "file:///etc/hostname" << false << false;
    QTest::addRow("data frame") << "data:text/html,hi" << false << false;
    QTest::addRow("youtube frame on another port") << "https://www.youtube.com:8443/embed/dQw4w9WgXcQ" << false << false;
}

void VideoSourcesTest::policyNavigation()
{
    QFETCH(QString, url);
    QFETCH(bool, mainFrame);
    QFETCH(bool, allowed);
    VideoWebPolicy::setEmbedHostForTesting(QStringLiteral("www.youtube-nocookie.com"));
    QCOMPARE(VideoWebPolicy::allowsNavigation(QUrl(url), mainFrame, mainFrame), allowed);
    // Once the view's own page is there, the main frame goes nowhere.
    if (mainFrame)
        QVERIFY(!VideoWebPolicy::allowsNavigation(QUrl(url), true, false));
}

void VideoSourcesTest::policyNewWindow_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("expected");
    const int open = int(VideoWebPolicy::Navigation::OpenInBrowser);
    const int refuse = int(VideoWebPolicy::Navigation::Refuse);
    QTest::addRow("watch page of the id") << "https://www.youtube.com/watch?v=dQw4w9WgXcQ" << open;
    QTest::addRow("watch page with a time") << "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=5" << open;
    QTest::addRow("watch page of another id") << "https://www.youtube.com/watch?v=AAAAAAAAAAA" << refuse;
    QTest::addRow("http watch page") << "http://www.youtube.com/watch?v=dQw4w9WgXcQ" << refuse;
    QTest::addRow("channel") << "https://www.youtube.com/@someone" << refuse;
    QTest::addRow("file") << "file:///etc/hostname" << refuse;
    QTest::addRow("elsewhere") << "https://evil.example/watch?v=dQw4w9WgXcQ" << refuse;
}

void VideoSourcesTest::policyNewWindow()
{
    QFETCH(QString, url);
    QFETCH(int, expected);
    QCOMPARE(int(VideoWebPolicy::newWindow(QUrl(url), QStringLiteral("dQw4w9WgXcQ"))), expected);
}

void VideoSourcesTest::embedPage()
{
    VideoWebPolicy::setEmbedHostForTesting(QStringLiteral("www.youtube-nocookie.com"));
    const QString page = VideoWebPolicy::embedPage(QStringLiteral("dQw4w9WgXcQ"));
    QVERIFY(page.startsWith(u"<!DOCTYPE html>"));
    QVERIFY(page.contains(u"<meta name=\"viewport\" content=\"width=device-width,initial-scale=1,maximum-scale=1\">"));
    QVERIFY(page.contains(u"html,body,iframe { margin:0; width:100%; height:100%; background:#000; overflow:hidden; }"));
    QVERIFY(page.contains(u"iframe { position:absolute; inset:0; border:0; }"));
    QVERIFY(page.contains(u"src=\"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?playsinline=1&amp;rel=0&amp;"
                          "modestbranding=1&amp;enablejsapi=1&amp;origin=https%3A%2F%2Ftunora.app\""));
    QVERIFY(page.contains(u"allow=\"accelerometer; autoplay; encrypted-media; gyroscope; picture-in-picture\" "
                          "allowfullscreen referrerpolicy=\"strict-origin-when-cross-origin\""));
    // The page's own script hears only the player's frame, from the embed host's origin.
    QVERIFY(page.contains(u"var origin = 'https://www.youtube-nocookie.com';"));
    QVERIFY(page.contains(u"event.origin !== origin || event.source !== frame.contentWindow"));
    QCOMPARE(VideoWebPolicy::embedAddress(QStringLiteral("dQw4w9WgXcQ")),
             QUrl(QStringLiteral("https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?playsinline=1&rel=0&"
                                 "modestbranding=1&enablejsapi=1&origin=https%3A%2F%2Ftunora.app")));
    QCOMPARE(VideoWebPolicy::pageBase(), QUrl(QStringLiteral("https://tunora.app/")));
    // Only an id that passes the rule ever enters the page.
    QVERIFY(VideoWebPolicy::embedPage(QStringLiteral("\"><script>x")).isEmpty());
    QVERIFY(VideoWebPolicy::embedPage(QStringLiteral("tunoraSlowRain")).isEmpty());
    // Nor does a host that is no bare host name.
    VideoWebPolicy::setEmbedHostForTesting(QStringLiteral("x.test';alert(1);'"));
    QVERIFY(VideoWebPolicy::embedPage(QStringLiteral("dQw4w9WgXcQ")).isEmpty());
    VideoWebPolicy::setEmbedHostForTesting(QStringLiteral("www.youtube-nocookie.com"));
}

void VideoSourcesTest::availability()
{
    QTemporaryDir withModule;
    QVERIFY(QDir(withModule.path()).mkpath(QStringLiteral("QtWebEngine")));
    QFile qmldir(withModule.filePath(QStringLiteral("QtWebEngine/qmldir")));
    QVERIFY(qmldir.open(QIODevice::WriteOnly));
    qmldir.close();
    QTemporaryDir without;
    using A = VideoWebEngine::Availability;
    QCOMPARE(VideoWebEngine::availability({without.path(), withModule.path()}, false), A::Available);
    QCOMPARE(VideoWebEngine::availability({without.path()}, false), A::ModuleMissing);
    QCOMPARE(VideoWebEngine::availability({without.path()}, true), A::ModuleMissing);
    QCOMPARE(VideoWebEngine::availability({withModule.path()}, true), A::RunningAsRoot);
    QCOMPARE(VideoWebEngine::reason(A::ModuleMissing), QStringLiteral("Videos need the package qml6-module-qtwebengine."));
    QCOMPARE(VideoWebEngine::reason(A::RunningAsRoot), QStringLiteral("Videos do not play while Tunora runs as root."));
    QVERIFY(VideoWebEngine::reason(A::Available).isEmpty());
}

// Calls before the player is ready are remembered and applied, in order, by "ready".
void VideoSourcesTest::engineCalls()
{
    YouTubeMediaEngine engine;
    QCOMPARE(engine.volume, 1.0);
    engine.play();
    engine.seek(12);
    engine.setVolume(1.7);
    QCOMPARE(engine.volume, 1.0);
    engine.setVolume(-0.2);
    QCOMPARE(engine.volume, 0.0);
    engine.setVolume(0.5);
    QVERIFY(engine.pendingPlay);
    QCOMPARE(engine.pendingSeek, std::optional<double>(12));

    // Without a web view, nothing is called even once ready.
    engine.handleReady();
    QVERIFY(engine.isReady);
    QVERIFY(!engine.pendingPlay);

    RecordingHost host;
    YouTubeMediaEngine ready;
    ready.webView = &host;
    ready.play();
    ready.seek(12);
    ready.setVolume(1.7);
    QVERIFY(host.calls.isEmpty());
    ready.handleMessage(QStringLiteral("tunora"), message({{"type", "ready"}}));
    QCOMPARE(host.calls, QStringList({"player.setVolume(Math.round(1.0 * 100))", "player.seekTo(12.0, true)",
                                      "player.playVideo()"}));
    QVERIFY(!ready.pendingPlay);
    host.calls.clear();

    ready.seek(0.5);
    ready.play();
    ready.pause();
    ready.setVolume(0.25);
    QCOMPARE(host.calls, QStringList({"player.seekTo(0.5, true)", "player.playVideo()", "player.pauseVideo()",
                                      "player.setVolume(Math.round(0.25 * 100))"}));
    QCOMPARE(ready.pendingSeek, std::optional<double>(0.5));
    host.calls.clear();
    // A later "ready" applies the remembered seek again.
    ready.handleMessage(QStringLiteral("tunora"), message({{"type", "ready"}}));
    QCOMPARE(host.calls, QStringList({"player.setVolume(Math.round(0.25 * 100))", "player.seekTo(0.5, true)"}));

    QCOMPARE(YouTubeMediaEngine::scriptNumber(12), QStringLiteral("12.0"));
    QCOMPARE(YouTubeMediaEngine::scriptNumber(0.1), QStringLiteral("0.1"));
    QCOMPARE(YouTubeMediaEngine::scriptNumber(123.456), QStringLiteral("123.456"));
}

void VideoSourcesTest::engineMessages_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QVariant>("body");
    // What the engine holds afterwards, from a playing start with 5 s of 200 and a pending play.
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("duration");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("pendingPlay");
    QTest::addColumn<QStringList>("callbacks");

    const QString t = QStringLiteral("tunora");
    QTest::addRow("time") << t << QVariant(message({{"type", "time"}, {"time", 7.5}, {"duration", 210.0}}))
                          << 7.5 << 210.0 << true << true << QStringList{"time 7.5 210"};
    QTest::addRow("time, zero duration") << t << QVariant(message({{"type", "time"}, {"time", 8}, {"duration", 0}}))
                                         << 8.0 << 200.0 << true << true << QStringList{"time 8 200"};
    QTest::addRow("time, no duration") << t << QVariant(message({{"type", "time"}, {"time", 9}}))
                                       << 9.0 << 200.0 << true << true << QStringList{"time 9 200"};
    QTest::addRow("time missing") << t << QVariant(message({{"type", "time"}, {"duration", 300}}))
                                  << 5.0 << 200.0 << true << true << QStringList{};
    QTest::addRow("time not finite") << t << QVariant(message({{"type", "time"}, {"time", std::numeric_limits<double>::infinity()}}))
                                     << 5.0 << 200.0 << true << true << QStringList{};
    QTest::addRow("time as text") << t << QVariant(message({{"type", "time"}, {"time", "3"}}))
                                  << 5.0 << 200.0 << true << true << QStringList{};
    QTest::addRow("ended") << t << QVariant(message({{"type", "state"}, {"state", 0}}))
                           << 5.0 << 200.0 << false << false << QStringList{"ended"};
    QTest::addRow("playing") << t << QVariant(message({{"type", "state"}, {"state", 1}}))
                             << 5.0 << 200.0 << true << false << QStringList{};
    QTest::addRow("paused") << t << QVariant(message({{"type", "state"}, {"state", 2}}))
                            << 5.0 << 200.0 << false << false << QStringList{};
    QTest::addRow("buffering") << t << QVariant(message({{"type", "state"}, {"state", 3}}))
                               << 5.0 << 200.0 << true << true << QStringList{};
    QTest::addRow("state missing") << t << QVariant(message({{"type", "state"}}))
                                   << 5.0 << 200.0 << true << true << QStringList{};
    QTest::addRow("state a fraction") << t << QVariant(message({{"type", "state"}, {"state", 0.5}}))
                                      << 5.0 << 200.0 << true << true << QStringList{};
    QTest::addRow("error 2") << t << QVariant(message({{"type", "error"}, {"code", 2}})) << 5.0 << 200.0 << false << false
                             << QStringList{"error This video is not available for playback."};
    QTest::addRow("error 5") << t << QVariant(message({{"type", "error"}, {"code", 5}})) << 5.0 << 200.0 << false << false
                             << QStringList{"error This video could not be played."};
    QTest::addRow("error 100") << t << QVariant(message({{"type", "error"}, {"code", 100}})) << 5.0 << 200.0 << false << false
                               << QStringList{"error This video has been removed."};
    QTest::addRow("error 101") << t << QVariant(message({{"type", "error"}, {"code", 101}})) << 5.0 << 200.0 << false << false
                               << QStringList{"error Playback of this video is not allowed."};
    QTest::addRow("error 150") << t << QVariant(message({{"type", "error"}, {"code", 150}})) << 5.0 << 200.0 << false << false
                               << QStringList{"error Playback of this video is not allowed."};
    QTest::addRow("error other") << t << QVariant(message({{"type", "error"}, {"code", 7}})) << 5.0 << 200.0 << false << false
                                 << QStringList{"error YouTube playback failed."};
    QTest::addRow("error without code") << t << QVariant(message({{"type", "error"}})) << 5.0 << 200.0 << false << false
                                        << QStringList{"error YouTube playback failed."};
    QTest::addRow("other handler") << "player" << QVariant(message({{"type", "state"}, {"state", 0}}))
                                   << 5.0 << 200.0 << true << true << QStringList{};
    QTest::addRow("body not a dictionary") << t << QVariant(QStringLiteral("state")) << 5.0 << 200.0 << true << true << QStringList{};
    QTest::addRow("type not text") << t << QVariant(message({{"type", 1}, {"state", 0}})) << 5.0 << 200.0 << true << true << QStringList{};
    QTest::addRow("unknown type") << t << QVariant(message({{"type", "volume"}})) << 5.0 << 200.0 << true << true << QStringList{};
}

void VideoSourcesTest::engineMessages()
{
    QFETCH(QString, handler);
    QFETCH(QVariant, body);
    QStringList seen;
    YouTubeMediaEngine engine;
    engine.handleTime(5, 200);
    engine.handleState(1);
    engine.play();
    engine.onTimeUpdate = [&](double time, double duration) {
        seen.append(QStringLiteral("time %1 %2").arg(time).arg(duration));
    };
    engine.onEnded = [&] { seen.append(QStringLiteral("ended")); };
    engine.onError = [&](const QString &text) { seen.append(QStringLiteral("error ") + text); };

    // Handled after the page's callback returns, in order.
    engine.receiveMessage(handler, body);
    QVERIFY(seen.isEmpty());
    QCoreApplication::processEvents();

    QTEST(engine.currentTime, "time");
    QTEST(engine.duration, "duration");
    QTEST(engine.isPlaying, "playing");
    QTEST(engine.pendingPlay, "pendingPlay");
    QTEST(seen, "callbacks");
}

QTEST_GUILESS_MAIN(VideoSourcesTest)
#include "tst_videosources.moc"
