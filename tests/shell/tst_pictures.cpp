#include "BrandIcons.h"
#include "HTTPClient.h"
#include "HeldThreadPool.h"
#include "ImageCache.h"
#include "LocalArtworkLookup.h"
#include "TestPictures.h"
#include "QmlHarness.h"
#include "RoundedGradient.h"
#include "RoundedImage.h"
#include "RoundedShadow.h"
#include "TlsImageServer.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "UserFacingError.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

QByteArray png(QColor color, QSize size = {64, 64})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return pngFile(image);
}

const QByteArray whiteSquareSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#fff" d="M2 2h20v20H2z"/></svg>)";

// No picture leaves the machine in a test: this client answers every request with a failed connection.
class UnreachableNetwork final : public HTTPClient {
public:
    QCoro::Task<HttpResult> send(HttpRequest, std::stop_token) override
    {
        ++requests;
        throw TransportError(TransportError::Kind::CannotConnect);
        co_return HttpResult{};
    }
    int requests = 0;
};

class FixedArtwork final : public LocalArtworkLookup {
public:
    QUrl localArtworkURL(const QString &songID) const override { return covers.value(songID); }
    QHash<QString, QUrl> covers;
};

enum class Outcome { File, Unavailable, Cancelled };

// The answer of one lookup, awaited on a nested event loop.
std::pair<Outcome, QString> lookUp(ImageCache &cache, const QUrl &url, std::stop_token stop = {})
{
    return QCoro::waitFor([&]() -> QCoro::Task<std::pair<Outcome, QString>> {
        try {
            co_return std::pair{Outcome::File, co_await cache.localFile(url, stop)};
        } catch (const ImageUnavailable &) {
            co_return std::pair{Outcome::Unavailable, QString()};
        } catch (const Cancelled &) {
            co_return std::pair{Outcome::Cancelled, QString()};
        }
    }());
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Pictures from the network and from the downloads folder: fetched once, shown only when safe,
// and drawn by the shared picture views.
class PicturesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fetchesEachPictureOnce();
    void storesOnlyPictures_data();
    void storesOnlyPictures();
    void refusesAddresses_data();
    void refusesAddresses();
    void showsLocalFilesOnlyFromItsFolder();
    void aCancelledRequestLeavesTheDownloadForOthers();
    void stalePicturesAreAskedForAgain_data();
    void stalePicturesAreAskedForAgain();
    void theFolderStaysWithinItsLimitDuringASession();
    void aPictureGoneFromTheFolderIsFetchedAgain();
    void decodedPicturesFollowTheirFile_data();
    void decodedPicturesFollowTheirFile();
    void decodedPicturesStayWithinTheirLimit();

    void remoteImageBuildsUpToTheSharpPicture();
    void remoteImageWithoutAddressShowsThePlaceholder();
    void aPictureFadesInOnlyOnScreen_data();
    void aPictureFadesInOnlyOnScreen();
    void artworkKeepsItsOutlineOnceTheCoverIsIn();
    void aNewAddressDropsTheOldPicture();
    void aPictureShownBeforeComesBackAtOnce();
    void aPictureFarBelowTheWindowWaitsForThoseInView();
    void aPictureLoadingAsItsPageEntersTheWindowCountsInView_data();
    void aPictureLoadingAsItsPageEntersTheWindowCountsInView();
    void aShownPictureIsFramedAgainForANewFrame();
    void artworkPrefersTheDownloadedCover_data();
    void artworkPrefersTheDownloadedCover();
    void brandIconFallsBackToTheGlobe_data();
    void brandIconFallsBackToTheGlobe();
    void shadowsOfOneLookDrawAlikeAndOthersApart();
    void aHollowShadowLooksTheSameUnderItsCaster();
    void aLongShadowIsDrawnFromItsEndsAndOneMiddleLine_data();
    void aLongShadowIsDrawnFromItsEndsAndOneMiddleLine();
    void placeholdersShareADrawingOnlyWhileOneShows();
    void aCoverDrawingItsShadowLooksAsOverItsOwnShadow_data();
    void aCoverDrawingItsShadowLooksAsOverItsOwnShadow();
    void wordsCastASoftShadowWhereTheyAreLaidOut();

private:
    std::unique_ptr<TlsImageServer> m_server;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ImageCache> m_cache;
    std::unique_ptr<WarningCollector> m_warnings;

    QString cacheFolder() const { return m_folder->filePath(QStringLiteral("cache")); }
    // A 40 x 40 RoundedImage over the cache showing "/red.png", with "/blue.png" served beside it.
    QQuickItem *redOrBlueImage(QmlHarness &harness, QQmlComponent &component)
    {
        m_server->serve(QStringLiteral("/red.png"), {200, "image/png", png(Qt::red)});
        m_server->serve(QStringLiteral("/blue.png"), {200, "image/png", png(Qt::blue)});
        component.setData("import Tunora.Shell\nRoundedImage { cache: ImageCache }\n", QUrl());
        return harness.create(component, {{QStringLiteral("source"), m_server->url(QStringLiteral("/red.png"))}},
                              QSize(40, 40));
    }
    QString downloadsFolder() const { return m_folder->filePath(QStringLiteral("downloads")); }
};

void PicturesTest::init()
{
    m_warnings = std::make_unique<WarningCollector>();
    m_server = std::make_unique<TlsImageServer>();
    QVERIFY(m_server->isReady());
    m_folder = std::make_unique<QTemporaryDir>();
    QDir().mkpath(downloadsFolder());
    m_cache = std::make_unique<ImageCache>(cacheFolder(), std::make_shared<URLSessionHTTPClient>());
    m_cache->setLocalFolder(downloadsFolder());
    ImageCache::setShared(m_cache.get());
}

void PicturesTest::cleanup()
{
    ImageCache::setShared(nullptr);
    m_cache.reset();
    m_server.reset();
    // A cache's trims and writes run on the pool past the cache itself: removed under one, the
    // folder loses files twice over and cannot be removed.
    QThreadPool::globalInstance()->waitForDone();
    m_folder.reset();
    const QStringList warnings = m_warnings->take();
    m_warnings.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void PicturesTest::fetchesEachPictureOnce()
{
    const QByteArray picture = png(Qt::red);
    m_server->serve(QStringLiteral("/covers/a.png"), {200, "image/png", picture});
    const QUrl url = m_server->url(QStringLiteral("/covers/a.png"));

    // Three views ask at the same time.
    QString paths[3];
    int answered = 0;
    for (QString &path : paths) {
        [](ImageCache &cache, QUrl url, QString &path, int &answered) -> QCoro::Task<> {
            path = co_await cache.localFile(url);
            ++answered;
        }(*m_cache, url, path, answered);
    }
    QTRY_COMPARE(answered, 3);
    QCOMPARE(paths[1], paths[0]);
    QCOMPARE(paths[2], paths[0]);
    QCOMPARE(contents(paths[0]), picture);
    QVERIFY(paths[0].startsWith(cacheFolder() + QLatin1Char('/')));

    // Later, and from a cache started afresh on the same folder, as after a restart.
    QCOMPARE(lookUp(*m_cache, url), std::pair(Outcome::File, paths[0]));
    ImageCache restarted(cacheFolder(), std::make_shared<URLSessionHTTPClient>());
    QCOMPARE(lookUp(restarted, url), std::pair(Outcome::File, paths[0]));
    QCOMPARE(m_server->requestCount(QStringLiteral("/covers/a.png")), 1);

    // Another address is another picture.
    m_server->serve(QStringLiteral("/covers/b.svg"), {200, "image/svg+xml", whiteSquareSvg});
    const auto [outcome, path] = lookUp(*m_cache, m_server->url(QStringLiteral("/covers/b.svg")));
    QCOMPARE(outcome, Outcome::File);
    QVERIFY(path != paths[0]);
    QCOMPARE(m_server->totalRequests(), 2);
}

void PicturesTest::storesOnlyPictures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::addRow("not found") << 404 << png(Qt::red);
    QTest::addRow("server error") << 500 << QByteArray("oops");
    QTest::addRow("a web page with status 200") << 200 << QByteArray("<html><body>Sign in</body></html>");
    QTest::addRow("empty") << 200 << QByteArray();
    QTest::addRow("a broken drawing") << 200 << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=");
}

void PicturesTest::storesOnlyPictures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_server->serve(QStringLiteral("/x"), {status, "image/png", body});
    const QUrl url = m_server->url(QStringLiteral("/x"));

    QCOMPARE(lookUp(*m_cache, url).first, Outcome::Unavailable);
    QVERIFY(!QFile::exists(m_cache->cachePath(url)));
    // Nothing was kept, so the next view asks again and gets the picture once it is there.
    m_server->serve(QStringLiteral("/x"), {200, "image/png", png(Qt::blue)});
    QCOMPARE(lookUp(*m_cache, url).first, Outcome::File);
    QCOMPARE(m_server->requestCount(QStringLiteral("/x")), 2);
}

void PicturesTest::refusesAddresses_data()
{
    QTest::addColumn<QString>("address");

    QTest::addRow("plain http") << "http://127.0.0.1:%1/covers/a.png";
    QTest::addRow("http in capitals") << "HTTP://127.0.0.1:%1/covers/a.png";
    QTest::addRow("ftp") << "ftp://127.0.0.1:%1/covers/a.png";
    QTest::addRow("data") << "data:image/png;base64,iVBORw0KGgo=";
    QTest::addRow("https without a host") << "https:///covers/a.png";
    QTest::addRow("relative") << "covers/a.png";
    QTest::addRow("resource") << "qrc:/qt/qml/Tunora/Shell/qmldir";
    QTest::addRow("empty") << "";
}

void PicturesTest::refusesAddresses()
{
    QFETCH(QString, address);
    m_server->serve(QStringLiteral("/covers/a.png"), {200, "image/png", png(Qt::red)});
    const QUrl url(address.contains(QLatin1String("%1")) ? address.arg(m_server->url(QStringLiteral("/")).port())
                                                         : address);
    QCOMPARE(lookUp(*m_cache, url).first, Outcome::Unavailable);
    QCOMPARE(m_server->totalRequests(), 0);
    QVERIFY(QDir(cacheFolder()).isEmpty());
}

void PicturesTest::showsLocalFilesOnlyFromItsFolder()
{
    const QString artwork = downloadsFolder() + QStringLiteral("/artwork");
    QDir().mkpath(artwork);
    const QString cover = artwork + QStringLiteral("/s1.jpg");
    const QString outside = m_folder->filePath(QStringLiteral("secret.png"));
    const QString sibling = m_folder->filePath(QStringLiteral("downloads-other/s2.png"));
    QDir().mkpath(m_folder->filePath(QStringLiteral("downloads-other")));
    for (const QString &path : {cover, outside, sibling}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png(Qt::green));
    }
    QVERIFY(QFile::link(outside, artwork + QStringLiteral("/link.png")));

    QCOMPARE(lookUp(*m_cache, QUrl::fromLocalFile(cover)), std::pair(Outcome::File, cover));

    const QList<QUrl> refused{
        QUrl::fromLocalFile(outside),
        QUrl::fromLocalFile(artwork + QStringLiteral("/../../secret.png")),
        QUrl::fromLocalFile(sibling), // shares the folder's name as a prefix
        QUrl::fromLocalFile(artwork + QStringLiteral("/link.png")), // a link that leads out
        QUrl::fromLocalFile(artwork + QStringLiteral("/missing.jpg")),
        QUrl::fromLocalFile(artwork),
        QUrl::fromLocalFile(downloadsFolder()),
    };
    for (const QUrl &url : refused)
        QVERIFY2(lookUp(*m_cache, url).first == Outcome::Unavailable, qPrintable(url.toString()));

    // Without a folder named by the app, no local file is shown at all.
    ImageCache withoutFolder(cacheFolder(), std::make_shared<URLSessionHTTPClient>());
    QCOMPARE(lookUp(withoutFolder, QUrl::fromLocalFile(cover)).first, Outcome::Unavailable);
}

void PicturesTest::aCancelledRequestLeavesTheDownloadForOthers()
{
    m_server->serve(QStringLiteral("/slow.png"), {200, "image/png", png(Qt::red)});
    const QUrl url = m_server->url(QStringLiteral("/slow.png"));
    std::stop_source stop;
    std::optional<Outcome> first;
    [](ImageCache &cache, QUrl url, std::stop_token stop, std::optional<Outcome> &outcome) -> QCoro::Task<> {
        try {
            co_await cache.localFile(url, stop);
            outcome = Outcome::File;
        } catch (const Cancelled &) {
            outcome = Outcome::Cancelled;
        }
    }(*m_cache, url, stop.get_token(), first);
    stop.request_stop();
    QTRY_COMPARE(first, std::optional(Outcome::Cancelled));

    QTRY_VERIFY(QFile::exists(m_cache->cachePath(url)));
    QCOMPARE(lookUp(*m_cache, url).first, Outcome::File);
    QCOMPARE(m_server->requestCount(QStringLiteral("/slow.png")), 1);
}

using Headers = QList<std::pair<QByteArray, QByteArray>>;

void PicturesTest::stalePicturesAreAskedForAgain_data()
{
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<int>("lifetime"); // seconds; -1: never stale
    QTest::addColumn<QByteArray>("validatorHeader");
    QTest::addColumn<QByteArray>("validator");

    QTest::addRow("max-age with an entity tag")
        << Headers{{"Cache-Control", "public, max-age=60"}, {"ETag", "\"v1\""}} << 60 << QByteArray("If-None-Match")
        << QByteArray("\"v1\"");
    QTest::addRow("age already spent counts")
        << Headers{{"Cache-Control", "max-age=100"}, {"Age", "40"}, {"ETag", "W/\"w\""}} << 60
        << QByteArray("If-None-Match") << QByteArray("W/\"w\"");
    QTest::addRow("Expires against Date, with a modification date")
        << Headers{{"Date", "Mon, 14 Dec 2026 12:00:00 GMT"}, {"Expires", "Mon, 14 Dec 2026 12:02:00 GMT"},
                   {"Last-Modified", "Sun, 06 Nov 2022 08:49:37 GMT"}}
        << 120 << QByteArray("If-Modified-Since") << QByteArray("Sun, 06 Nov 2022 08:49:37 GMT");
    QTest::addRow("an Expires that is no date") << Headers{{"Expires", "0"}, {"ETag", "\"e\""}} << 0
                                                << QByteArray("If-None-Match") << QByteArray("\"e\"");
    QTest::addRow("no-cache") << Headers{{"Cache-Control", "no-cache"}, {"ETag", "\"n\""}} << 0
                              << QByteArray("If-None-Match") << QByteArray("\"n\"");
    QTest::addRow("max-age wins over Expires")
        << Headers{{"Cache-Control", "max-age=30"}, {"Expires", "Thu, 01 Jan 2099 00:00:00 GMT"},
                   {"Date", "Mon, 14 Dec 2026 12:00:00 GMT"}, {"ETag", "\"m\""}}
        << 30 << QByteArray("If-None-Match") << QByteArray("\"m\"");
    QTest::addRow("no caching headers") << Headers{} << -1 << QByteArray() << QByteArray();
    QTest::addRow("only a validator") << Headers{{"ETag", "\"only\""}} << -1 << QByteArray() << QByteArray();
}

// A picture is kept as long as the server's caching headers allow, then asked for again with its
// validator: a 304 keeps the stored file, a new picture replaces it. Time is the cache's clock.
void PicturesTest::stalePicturesAreAskedForAgain()
{
    QFETCH(Headers, headers);
    QFETCH(int, lifetime);
    QFETCH(QByteArray, validatorHeader);
    QFETCH(QByteArray, validator);
    QDateTime now(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
    m_cache->setCurrentTime([&now] { return now; });
    const QString cover = QStringLiteral("/covers/changing.png");
    const QUrl url = m_server->url(cover);
    const QByteArray red = png(Qt::red);
    const QByteArray blue = png(Qt::blue);
    m_server->serve(cover, {200, "image/png", red, headers});

    const auto [outcome, path] = lookUp(*m_cache, url);
    QCOMPARE(outcome, Outcome::File);
    QCOMPARE(m_server->requestCount(cover), 1);
    QVERIFY(m_server->lastRequestHeader(cover, "If-None-Match").isNull());
    QVERIFY(m_server->lastRequestHeader(cover, "If-Modified-Since").isNull());

    if (lifetime < 0) {
        now = now.addYears(1);
        QCOMPARE(lookUp(*m_cache, url), std::pair(Outcome::File, path));
        QCOMPARE(m_server->requestCount(cover), 1);
        return;
    }
    if (lifetime > 0) {
        now = now.addSecs(lifetime - 1);
        QCOMPARE(lookUp(*m_cache, url), std::pair(Outcome::File, path));
        QCOMPARE(m_server->requestCount(cover), 1);
        now = now.addSecs(1);
    }

    // Stale: asked for with the validator; the server says the stored picture stands.
    m_server->serve(cover, {304, "image/png", {}, headers});
    QCOMPARE(lookUp(*m_cache, url), std::pair(Outcome::File, path));
    QCOMPARE(m_server->requestCount(cover), 2);
    QCOMPARE(m_server->lastRequestHeader(cover, validatorHeader), validator);
    QCOMPARE(contents(path), red);
    if (lifetime > 0) {
        // The 304 made it fresh again, for the same lifetime.
        now = now.addSecs(lifetime - 1);
        QCOMPARE(lookUp(*m_cache, url), std::pair(Outcome::File, path));
        QCOMPARE(m_server->requestCount(cover), 2);
    }

    // Stale again, and this time the picture changed; a cache started afresh knows it is stale too.
    now = now.addSecs(std::max(lifetime, 1));
    m_server->serve(cover, {200, "image/png", blue, headers});
    ImageCache restarted(cacheFolder(), std::make_shared<URLSessionHTTPClient>());
    restarted.setCurrentTime([&now] { return now; });
    QCOMPARE(lookUp(restarted, url), std::pair(Outcome::File, path));
    QCOMPARE(m_server->requestCount(cover), 3);
    QCOMPARE(m_server->lastRequestHeader(cover, validatorHeader), validator);
    QCOMPARE(contents(path), blue);

    // A failed revalidation still shows the stored picture.
    now = now.addSecs(std::max(lifetime, 1));
    m_server->serve(cover, {503, "text/plain", "busy", headers});
    QCOMPARE(lookUp(*m_cache, url), std::pair(Outcome::File, path));
    QCOMPARE(m_server->requestCount(cover), 4);
    QCOMPARE(contents(path), blue);
}

namespace {

QByteArray noise(int seed)
{
    QImage image(64, 64, QImage::Format_RGB32);
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, state >> 8);
        }
    }
    return pngFile(image);
}

qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
        total += file.size();
    return total;
}

} // namespace

// The folder is trimmed when new pictures take it over its limit, not only at start: least
// recently stored first, each picture with its freshness record.
void PicturesTest::theFolderStaysWithinItsLimitDuringASession()
{
    const QString folder = m_folder->filePath(QStringLiteral("small-cache"));
    const qint64 pictureBytes = noise(0).size();
    const qint64 limit = pictureBytes * 7 / 2; // room for three pictures with their records
    ImageCache cache(folder, std::make_shared<URLSessionHTTPClient>(), nullptr, limit);
    QSignalSpy trims(&cache, &ImageCache::trimmed);
    const Headers headers{{"Cache-Control", "max-age=3600"}, {"ETag", "\"t\""}};

    QStringList paths;
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("/covers/%1.png").arg(i);
        m_server->serve(name, {200, "image/png", noise(i), headers});
        const auto [outcome, path] = lookUp(cache, m_server->url(name));
        QCOMPARE(outcome, Outcome::File);
        paths.append(path);
    }
    QTRY_VERIFY_WITH_TIMEOUT(folderBytes(folder) <= limit, 60'000);
    QVERIFY(trims.size() >= 2); // the one at start, and at least one since
    QVERIFY(QFile::exists(paths.last()));
    QVERIFY(QFile::exists(paths.last() + QStringLiteral(".meta")));
    for (const QString &path : paths.first(4)) {
        QVERIFY2(!QFile::exists(path), qPrintable(path));
        QVERIFY2(!QFile::exists(path + QStringLiteral(".meta")), qPrintable(path));
    }
    // The newest picture is still served from the folder.
    QCOMPARE(lookUp(cache, m_server->url(QStringLiteral("/covers/7.png"))), std::pair(Outcome::File, paths.last()));
    QCOMPARE(m_server->requestCount(QStringLiteral("/covers/7.png")), 1);
}

// What the cache remembers of a stored picture never stands in for the file: one that was removed
// (trimmed, or by hand) is fetched again.
void PicturesTest::aPictureGoneFromTheFolderIsFetchedAgain()
{
    const QString cover = QStringLiteral("/covers/kept.png");
    m_server->serve(cover, {200, "image/png", png(Qt::red), {{"Cache-Control", "max-age=3600"}, {"ETag", "\"k\""}}});
    const QUrl url = m_server->url(cover);
    const auto [outcome, path] = lookUp(*m_cache, url);
    QCOMPARE(outcome, Outcome::File);
    QCOMPARE(lookUp(*m_cache, url), std::pair(Outcome::File, path));
    QCOMPARE(m_server->requestCount(cover), 1);

    QVERIFY(QFile::remove(path));
    QCOMPARE(lookUp(*m_cache, url), std::pair(Outcome::File, path));
    QCOMPARE(m_server->requestCount(cover), 2);
    QCOMPARE(contents(path), png(Qt::red));
    // Asked for without a validator: there was no copy to validate.
    QVERIFY(m_server->lastRequestHeader(cover, "If-None-Match").isNull());
}

namespace {

QImage filled(QColor color)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace

void PicturesTest::decodedPicturesFollowTheirFile_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("kept");

    QTest::addRow("asked for again in the same look") << "none" << true;
    QTest::addRow("asked for in another look") << "another look" << false;
    QTest::addRow("its file gone stale") << "stale" << false;
    QTest::addRow("its file replaced by a new picture") << "replaced" << false;
    QTest::addRow("decoded from a file replaced meanwhile") << "replaced while decoding" << false;
    QTest::addRow("a local file") << "local" << false;
}

// A decoded picture is handed back only for the look it was decoded in, while its file is fresh and
// is still the file it was decoded from.
void PicturesTest::decodedPicturesFollowTheirFile()
{
    QFETCH(QString, step);
    QFETCH(bool, kept);
    QDateTime now(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
    m_cache->setCurrentTime([&now] { return now; });
    const QString cover = QStringLiteral("/covers/decoded.png");
    const Headers headers{{"Cache-Control", "max-age=60"}, {"ETag", "\"d\""}};
    m_server->serve(cover, {200, "image/png", png(Qt::red), headers});
    QUrl url = m_server->url(cover);
    if (step == QLatin1String("local")) {
        const QString file = downloadsFolder() + QStringLiteral("/cover.png");
        QFile local(file);
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write(png(Qt::red));
        local.close();
        url = QUrl::fromLocalFile(file);
    }
    QCOMPARE(lookUp(*m_cache, url).first, Outcome::File);
    const ImageCache::DecodeTicket ticket = m_cache->decodeTicket(url);
    const ImageCache::Decoded decoded{filled(Qt::red), filled(Qt::darkRed)};
    const auto replace = [&] {
        now = now.addSecs(60);
        m_server->serve(cover, {200, "image/png", png(Qt::blue), headers});
        QCOMPARE(lookUp(*m_cache, url).first, Outcome::File);
        QCOMPARE(m_server->requestCount(cover), 2);
    };
    if (step == QLatin1String("replaced while decoding"))
        replace();
    m_cache->keepDecoded(ticket, QStringLiteral("look"), decoded);

    QString look = QStringLiteral("look");
    if (step == QLatin1String("another look"))
        look = QStringLiteral("another look");
    else if (step == QLatin1String("stale"))
        now = now.addSecs(60);
    else if (step == QLatin1String("replaced"))
        replace();

    const std::optional<ImageCache::Decoded> found = m_cache->decoded(url, look);
    QCOMPARE(found.has_value(), kept);
    if (kept) {
        QCOMPARE(found->picture, decoded.picture);
        QCOMPARE(found->drawn, decoded.drawn);
        // Still fresh a second before its time runs out.
        now = now.addSecs(59);
        QVERIFY(m_cache->decoded(url, look));
    }
}

// Past their limit the least recently shown decoded pictures are dropped first.
void PicturesTest::decodedPicturesStayWithinTheirLimit()
{
    const qint64 oneBytes = 2 * filled(Qt::red).sizeInBytes();
    m_cache->setDecodedLimit(2 * oneBytes);
    QList<QUrl> urls;
    for (const char *name : {"a", "b", "c"}) {
        const QString cover = QStringLiteral("/covers/%1.png").arg(QLatin1String(name));
        m_server->serve(cover, {200, "image/png", png(Qt::red)});
        urls.append(m_server->url(cover));
        QCOMPARE(lookUp(*m_cache, urls.last()).first, Outcome::File);
    }
    const ImageCache::Decoded decoded{filled(Qt::red), filled(Qt::darkRed)};
    m_cache->keepDecoded(m_cache->decodeTicket(urls[0]), QStringLiteral("look"), decoded);
    m_cache->keepDecoded(m_cache->decodeTicket(urls[1]), QStringLiteral("look"), decoded);
    QVERIFY(m_cache->decoded(urls[0], QStringLiteral("look"))); // shown again: now the most recent
    m_cache->keepDecoded(m_cache->decodeTicket(urls[2]), QStringLiteral("look"), decoded);
    QVERIFY(m_cache->decoded(urls[0], QStringLiteral("look")));
    QVERIFY(!m_cache->decoded(urls[1], QStringLiteral("look")));
    QVERIFY(m_cache->decoded(urls[2], QStringLiteral("look")));

    // Pages gone: only the most recently shown stay, and the limit is as it was for the next page.
    m_cache->releaseDecoded(oneBytes);
    QVERIFY(m_cache->decoded(urls[2], QStringLiteral("look")));
    QVERIFY(!m_cache->decoded(urls[0], QStringLiteral("look")));
    m_cache->keepDecoded(m_cache->decodeTicket(urls[1]), QStringLiteral("look"), decoded);
    QVERIFY(m_cache->decoded(urls[2], QStringLiteral("look")));
    QVERIFY(m_cache->decoded(urls[1], QStringLiteral("look")));
}

void PicturesTest::remoteImageBuildsUpToTheSharpPicture()
{
    m_server->serve(QStringLiteral("/cover.png"), {200, "image/png", png(QColor(0, 200, 0))});
    QmlHarness harness;
    QQuickItem *view = harness.show(QStringLiteral("RemoteImage"),
                                    {{QStringLiteral("url"), m_server->url(QStringLiteral("/cover.png"))},
                                     {QStringLiteral("cornerRadius"), 20},
                                     {QStringLiteral("targetPixels"), 300}},
                                    QSize(100, 100));
    QVERIFY(view);
    auto *blurred = view->findChild<QQuickItem *>(QStringLiteral("blurredLayer"));
    auto *sharp = view->findChild<QQuickItem *>(QStringLiteral("sharpLayer"));
    QVERIFY(blurred && sharp);
    // Both layers show the same address here (not the image service's), fetched once.
    QTRY_COMPARE(sharp->property("status").toInt(), 2);
    QTRY_COMPARE(blurred->property("status").toInt(), 2);
    QTRY_COMPARE(sharp->opacity(), 1.0);
    QCOMPARE(m_server->requestCount(QStringLiteral("/cover.png")), 1);

    const QImage picture = harness.window().grabWindow();
    QCOMPARE(picture.pixelColor(50, 50), QColor(0, 200, 0));
    // Clipped to the rounded corner: the window shows through.
    QCOMPARE(picture.pixelColor(1, 1), QColor(Qt::black));
}

// The outline stands over the loading layers, then the sharp picture carries it: the edge looks
// the same either way and the middle shows the picture.
void PicturesTest::artworkKeepsItsOutlineOnceTheCoverIsIn()
{
    m_server->serve(QStringLiteral("/cover.png"), {200, "image/png", png(QColor(0, 200, 0))});
    QmlHarness harness;
    QQuickItem *artwork = harness.show(QStringLiteral("Artwork"),
                                       {{QStringLiteral("song"), QVariantMap{{QStringLiteral("id"), QStringLiteral("s1")},
                                                                             {QStringLiteral("coverURL"), m_server->url(QStringLiteral("/cover.png"))}}},
                                        {QStringLiteral("size"), 100},
                                        {QStringLiteral("corner"), 0},
                                        {QStringLiteral("shadowColor"), QColor(Qt::transparent)},
                                        {QStringLiteral("outlineColor"), QColor(255, 0, 0)}},
                                       QSize(100, 100));
    QVERIFY(artwork);
    auto *outline = artwork->findChild<QQuickItem *>(QStringLiteral("outline"));
    auto *sharp = artwork->findChild<QQuickItem *>(QStringLiteral("sharpLayer"));
    QVERIFY(outline && sharp);
    QVERIFY(outline->isVisible());
    QTRY_COMPARE(sharp->opacity(), 1.0);
    QTRY_VERIFY(!outline->isVisible());
    const QImage picture = harness.window().grabWindow();
    for (const QPoint edge : {QPoint(0, 50), QPoint(99, 50), QPoint(50, 0), QPoint(50, 99)})
        QCOMPARE(picture.pixelColor(edge), QColor(255, 0, 0));
    QCOMPARE(picture.pixelColor(1, 50), QColor(0, 200, 0));
    QCOMPARE(picture.pixelColor(50, 50), QColor(0, 200, 0));
}

// A picture fades in where it can be seen. One that comes in off screen, as in the rows a grid makes
// ahead of a scroll, is fully shown at once: otherwise the rows scroll in still fading, with the
// layers under each cover drawn again in every frame.
void PicturesTest::aPictureFadesInOnlyOnScreen_data()
{
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("fades");
    QTest::addRow("on screen") << QPointF(0, 0) << true << true;
    QTest::addRow("partly on screen") << QPointF(-60, 60) << true << true;
    QTest::addRow("below the window") << QPointF(0, 140) << true << false;
    QTest::addRow("beside the window") << QPointF(-120, 0) << true << false;
    QTest::addRow("hidden") << QPointF(0, 0) << false << false;
}

void PicturesTest::aPictureFadesInOnlyOnScreen()
{
    QFETCH(QPointF, position);
    QFETCH(bool, shown);
    QFETCH(bool, fades);
    const QString path = QStringLiteral("/fade-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    m_server->serve(path, {200, "image/png", png(QColor(0, 200, 0))});
    QmlHarness harness;
    QQuickItem *view = harness.show(QStringLiteral("RemoteImage"),
                                    {{QStringLiteral("x"), position.x()},
                                     {QStringLiteral("y"), position.y()},
                                     {QStringLiteral("visible"), shown}},
                                    QSize(100, 100));
    QVERIFY(view);
    // Each layer's opacity right as its picture comes in, after the view has answered it.
    QHash<QString, qreal> opacityOnArrival;
    for (const QString &name : {QStringLiteral("sharpLayer"), QStringLiteral("blurredLayer")}) {
        auto *layer = qobject_cast<RoundedImage *>(findItem(view, name));
        QVERIFY(layer);
        QObject::connect(layer, &RoundedImage::statusChanged, layer, [&opacityOnArrival, layer, name] {
            if (layer->status() == RoundedImage::Status::Ready)
                opacityOnArrival.insert(name, layer->opacity());
        });
    }
    view->setProperty("url", m_server->url(path));
    QTRY_COMPARE(opacityOnArrival.size(), 2);
    for (auto arrival = opacityOnArrival.cbegin(); arrival != opacityOnArrival.cend(); ++arrival) {
        QVERIFY2((arrival.value() < 1.0) == fades, qPrintable(arrival.key()));
        QTRY_COMPARE(findItem(view, arrival.key())->opacity(), 1.0);
    }
}

void PicturesTest::remoteImageWithoutAddressShowsThePlaceholder()
{
    QmlHarness harness;
    QQuickItem *view = harness.show(QStringLiteral("RemoteImage"), {{QStringLiteral("cornerRadius"), 8}}, QSize(120, 120));
    QVERIFY(view);
    const QImage picture = harness.window().grabWindow();
    // The gradient runs from the palette's orange at the top left to pink at the bottom right.
    const QColor topLeft = picture.pixelColor(8, 8);
    const QColor bottomRight = picture.pixelColor(111, 111);
    QVERIFY2(topLeft.red() > 240 && topLeft.green() > 80 && topLeft.blue() < 30, qPrintable(topLeft.name()));
    QVERIFY2(bottomRight.red() > 240 && bottomRight.blue() > 70, qPrintable(bottomRight.name()));
    // The white symbol in the middle.
    QVERIFY(countPixelsUnlike(picture.copy(40, 40, 40, 40), picture.pixelColor(40, 40)) > 50);
    QCOMPARE(m_server->totalRequests(), 0);
}

void PicturesTest::aNewAddressDropsTheOldPicture()
{
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    QQuickItem *image = redOrBlueImage(harness, component);
    QVERIFY(image);
    QTRY_COMPARE(image->property("status").toInt(), 2);
    QCOMPARE(harness.window().grabWindow().pixelColor(20, 20), QColor(Qt::red));

    // A picture that cannot be had leaves nothing, not the picture before it.
    image->setProperty("source", m_server->url(QStringLiteral("/missing.png")));
    QCOMPARE(image->property("status").toInt(), 1);
    QTRY_COMPARE(image->property("status").toInt(), 3);
    QCOMPARE(harness.window().grabWindow().pixelColor(20, 20), QColor(Qt::black));

    image->setProperty("source", m_server->url(QStringLiteral("/blue.png")));
    QTRY_COMPARE(image->property("status").toInt(), 2);
    QCOMPARE(harness.window().grabWindow().pixelColor(20, 20), QColor(Qt::blue));

    // Growing past the decoded pixels decodes again, from the cache, keeping the picture meanwhile.
    harness.window().resize(200, 200);
    image->setSize(QSizeF(200, 200));
    QCOMPARE(image->property("status").toInt(), 2);
    QTRY_COMPARE(harness.window().grabWindow().pixelColor(150, 150), QColor(Qt::blue));
    QCOMPARE(m_server->requestCount(QStringLiteral("/blue.png")), 1);
}

// A picture shown keeps only the copy framed for its item: new corners or a smaller size read it
// again from the stored file and frame it for them, showing it all along without a step through
// loading and without asking the server again.
void PicturesTest::aShownPictureIsFramedAgainForANewFrame()
{
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    QQuickItem *image = redOrBlueImage(harness, component);
    QVERIFY(image);
    QTRY_COMPARE(image->property("status").toInt(), 2);
    QCOMPARE(harness.window().grabWindow().pixelColor(0, 0), QColor(Qt::red));
    QSignalSpy statuses(image, SIGNAL(statusChanged()));

    image->setProperty("radius", 20);
    QTRY_COMPARE(harness.window().grabWindow().pixelColor(1, 1), QColor(Qt::black));
    QCOMPARE(harness.window().grabWindow().pixelColor(20, 20), QColor(Qt::red));

    image->setSize(QSizeF(20, 20));
    image->setProperty("radius", 10);
    QTRY_COMPARE(harness.window().grabWindow().pixelColor(30, 30), QColor(Qt::black));
    QTRY_COMPARE(harness.window().grabWindow().pixelColor(1, 1), QColor(Qt::black));
    QCOMPARE(harness.window().grabWindow().pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(harness.window().grabWindow().pixelColor(18, 10), QColor(Qt::red));
    QCOMPARE(statuses.size(), 0);
    QCOMPARE(m_server->requestCount(QStringLiteral("/red.png")), 1);
}

// A view given back an address it showed (a grid's card given back its song) shows the picture at
// once, without a step through loading; in another size it is decoded again.
void PicturesTest::aPictureShownBeforeComesBackAtOnce()
{
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    QQuickItem *image = redOrBlueImage(harness, component);
    QVERIFY(image);
    QTRY_COMPARE(image->property("status").toInt(), 2);
    image->setProperty("source", m_server->url(QStringLiteral("/blue.png")));
    QTRY_COMPARE(image->property("status").toInt(), 2);
    QTRY_COMPARE(harness.window().grabWindow().pixelColor(20, 20), QColor(Qt::blue));

    QSignalSpy statuses(image, SIGNAL(statusChanged()));
    image->setProperty("source", m_server->url(QStringLiteral("/red.png")));
    QCOMPARE(image->property("status").toInt(), 2);
    QCOMPARE(statuses.size(), 0);
    QCOMPARE(harness.window().grabWindow().pixelColor(20, 20), QColor(Qt::red));

    image->setSize(QSizeF(30, 30));
    {
        // The decode held: a quick one could be in before the coroutine that started it waits.
        HeldThreadPool decoding;
        image->setProperty("source", m_server->url(QStringLiteral("/blue.png")));
        QCOMPARE(image->property("status").toInt(), 1);
    }
    QTRY_COMPARE(image->property("status").toInt(), 2);
    QCOMPARE(m_server->requestCount(QStringLiteral("/red.png")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/blue.png")), 1);
}

// A page is made before it is put in its window (a section's stack makes it, then shows it), and its
// pictures start loading meanwhile: those it brings into the window count as on their way into
// view until they are in, so that the page's sections below the fold wait for them.
void PicturesTest::aPictureLoadingAsItsPageEntersTheWindowCountsInView_data()
{
    QTest::addColumn<qreal>("y");
    QTest::addColumn<int>("countedInView");
    QTest::newRow("in the window") << qreal(150) << 1;
    QTest::newRow("below it") << qreal(250) << 0;
}

void PicturesTest::aPictureLoadingAsItsPageEntersTheWindowCountsInView()
{
    QFETCH(qreal, y);
    QFETCH(int, countedInView);
    m_server->serve(QStringLiteral("/red.png"), {200, "image/png", png(Qt::red)});
    QmlHarness harness;
    QQmlComponent windowContent(&harness.engine());
    windowContent.setData("import QtQuick\nItem {}\n", QUrl());
    QQuickItem *stack = harness.create(windowContent, {}, QSize(200, 200));
    QVERIFY(stack);
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Shell\n"
                      "Item { width: 200; height: 400\n"
                      "    property alias source: image.source\n"
                      "    RoundedImage { id: image; objectName: 'image'; width: 40; height: 40; cache: ImageCache }\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(page, qPrintable(component.errorString()));
    auto *image = page->findChild<QQuickItem *>(QStringLiteral("image"));
    image->setY(y);
    {
        // The picture's decode held: it stays on its way while the page goes in.
        HeldThreadPool decoding;
        page->setProperty("source", m_server->url(QStringLiteral("/red.png")));
        QCOMPARE(image->property("status").value<RoundedImage::Status>(), RoundedImage::Status::Loading);
        QCOMPARE(m_cache->loadsInView(), 0);
        page->setParentItem(stack);
        QCOMPARE(m_cache->loadsInView(), countedInView);
    }
    QTRY_COMPARE(image->property("status").value<RoundedImage::Status>(), RoundedImage::Status::Ready);
    QCOMPARE(m_cache->loadsInView(), 0);
}

// A long page's pictures far out of view are neither fetched nor decoded while a picture in view is
// on its way: they come once it is in, or once scrolled near. Meanwhile they count as loading, so
// nothing takes them for shown.
void PicturesTest::aPictureFarBelowTheWindowWaitsForThoseInView()
{
    m_server->serve(QStringLiteral("/red.png"), {200, "image/png", png(Qt::red)});
    m_server->serve(QStringLiteral("/blue.png"), {200, "image/png", png(Qt::blue)});
    m_server->serve(QStringLiteral("/green.png"), {200, "image/png", png(Qt::green)});
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Shell\nFlickable {\n"
                      "    id: page\n"
                      "    contentHeight: 3000\n"
                      "    property url nearSource\n    property url farSource\n    property url fartherSource\n"
                      "    RoundedImage { objectName: 'near'; y: 150; width: 40; height: 40; cache: ImageCache; source: page.nearSource }\n"
                      "    RoundedImage { objectName: 'far'; y: 1000; width: 40; height: 40; cache: ImageCache; source: page.farSource }\n"
                      "    RoundedImage { objectName: 'farther'; y: 2500; width: 40; height: 40; cache: ImageCache; source: page.fartherSource }\n"
                      "}\n",
                      QUrl());
    QQuickItem *page = harness.create(component, {}, QSize(200, 200));
    QVERIFY(page);
    auto *nearImage = page->findChild<QQuickItem *>(QStringLiteral("near"));
    auto *farImage = page->findChild<QQuickItem *>(QStringLiteral("far"));
    auto *fartherImage = page->findChild<QQuickItem *>(QStringLiteral("farther"));
    QVERIFY(nearImage && farImage && fartherImage);
    const auto status = [](QQuickItem *image) { return image->property("status").value<RoundedImage::Status>(); };
    int frames = 0;
    QObject::connect(&harness.window(), &QQuickWindow::afterAnimating, page, [&frames] { ++frames; });

    // Given their pictures once the window shows, as a page given its catalogue; another picture
    // in view is still on its way.
    std::shared_ptr<void> otherInView = m_cache->countLoadInView();
    page->setProperty("farSource", m_server->url(QStringLiteral("/blue.png")));
    page->setProperty("fartherSource", m_server->url(QStringLiteral("/green.png")));
    page->setProperty("nearSource", m_server->url(QStringLiteral("/red.png")));
    // The picture in view counts as on its way into view until it is shown.
    QCOMPARE(m_cache->loadsInView(), 2);
    QTRY_COMPARE(status(nearImage), RoundedImage::Status::Ready);
    QCOMPARE(m_cache->loadsInView(), 1);
    for (int drawn = 0; drawn < 3; ++drawn) {
        const int before = frames;
        harness.window().update();
        QTRY_VERIFY(frames > before);
    }
    QCOMPARE(status(farImage), RoundedImage::Status::Loading);
    QCOMPARE(m_server->requestCount(QStringLiteral("/blue.png")), 0);

    // Scrolled to within half a window: read, and shown once it comes into view.
    page->setProperty("contentY", 720);
    QTRY_COMPARE(status(farImage), RoundedImage::Status::Ready);
    QCOMPARE(m_server->requestCount(QStringLiteral("/blue.png")), 1);
    page->setProperty("contentY", 900);
    QTRY_COMPARE(harness.window().grabWindow().pixelColor(20, 120), QColor(Qt::blue));
    QCOMPARE(status(fartherImage), RoundedImage::Status::Loading);
    QCOMPARE(m_server->requestCount(QStringLiteral("/green.png")), 0);

    // Once nothing in view is on its way, the rest comes without being scrolled to.
    otherInView.reset();
    harness.window().update();
    QTRY_COMPARE(status(fartherImage), RoundedImage::Status::Ready);
    QCOMPARE(m_server->requestCount(QStringLiteral("/green.png")), 1);
}

void PicturesTest::artworkPrefersTheDownloadedCover_data()
{
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<bool>("hasCoverAddress");
    QTest::addColumn<bool>("hasStore");
    QTest::addColumn<QString>("shown");

    QTest::addRow("downloaded, with a cover address") << true << true << true << "local";
    QTest::addRow("downloaded, without a cover address") << true << false << true << "local";
    QTest::addRow("not downloaded") << false << true << true << "remote";
    QTest::addRow("no offline store") << true << true << false << "remote";
    QTest::addRow("neither") << false << false << true << "";
}

void PicturesTest::artworkPrefersTheDownloadedCover()
{
    QFETCH(bool, downloaded);
    QFETCH(bool, hasCoverAddress);
    QFETCH(bool, hasStore);
    QFETCH(QString, shown);

    const QUrl local = QUrl::fromLocalFile(downloadsFolder() + QStringLiteral("/artwork/s1.jpg"));
    const QUrl remote = m_server->url(QStringLiteral("/s1.jpg"));
    FixedArtwork store;
    if (downloaded)
        store.covers.insert(QStringLiteral("s1"), local);
    QVariantMap song{{QStringLiteral("id"), QStringLiteral("s1")}};
    if (hasCoverAddress)
        song.insert(QStringLiteral("coverURL"), remote);

    QmlHarness harness;
    QQuickItem *artwork = harness.show(QStringLiteral("Artwork"),
                                       {{QStringLiteral("song"), song},
                                        {QStringLiteral("downloads"), QVariant::fromValue<QObject *>(hasStore ? &store : nullptr)},
                                        {QStringLiteral("size"), 30},
                                        {QStringLiteral("corner"), 6}});
    QVERIFY(artwork);
    auto *cover = artwork->findChild<QQuickItem *>(QStringLiteral("cover"));
    QVERIFY(cover);
    const QUrl expected = shown == QLatin1String("local") ? local : shown == QLatin1String("remote") ? remote : QUrl();
    QCOMPARE(cover->property("url").toUrl(), expected);
    // 30 points at three pixels each; the image service would raise it to 120.
    QCOMPARE(cover->property("targetPixels").toInt(), 90);

    // A cover downloaded while the view shows the song replaces the remote one.
    if (hasStore && !downloaded && hasCoverAddress) {
        store.covers.insert(QStringLiteral("s1"), local);
        Q_EMIT store.localArtworkChanged(QStringLiteral("s2"));
        QCOMPARE(cover->property("url").toUrl(), remote);
        Q_EMIT store.localArtworkChanged(QStringLiteral("s1"));
        QCOMPARE(cover->property("url").toUrl(), local);
    }
}

void PicturesTest::brandIconFallsBackToTheGlobe_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("cached");
    QTest::addColumn<QString>("shows"); // the picture, the globe, or the brand's letter

    QTest::addRow("a label without a brand") << "Website" << "" << "globe";
    QTest::addRow("a brand whose icon is at hand") << " YouTube\n" << "svg" << "picture";
    QTest::addRow("a brand whose icon cannot be fetched") << "Spotify" << "" << "S";
    QTest::addRow("another brand whose icon cannot be fetched") << "instagram" << "" << "I";
    QTest::addRow("a brand known by another name") << "Twitter" << "" << "X";
}

void PicturesTest::brandIconFallsBackToTheGlobe()
{
    QFETCH(QString, label);
    QFETCH(QString, cached);
    QFETCH(QString, shows);
    const bool showsPicture = shows == u"picture";

    auto network = std::make_shared<UnreachableNetwork>();
    ImageCache cache(cacheFolder(), network);
    ImageCache::setShared(&cache);
    if (const auto url = BrandIcons::iconURL(label); url && cached == QLatin1String("svg")) {
        QFile file(cache.cachePath(*url));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(whiteSquareSvg);
    }

    QmlHarness harness;
    QQuickItem *icon = harness.show(QStringLiteral("BrandIcon"), {{QStringLiteral("label"), label}}, QSize(24, 24));
    QVERIFY(icon);
    auto *picture = icon->findChild<QQuickItem *>(QStringLiteral("brandPicture"));
    auto *globe = icon->findChild<QQuickItem *>(QStringLiteral("globe"));
    QVERIFY(picture && globe);
    if (BrandIcons::iconSlug(label))
        QTRY_VERIFY(picture->property("status").toInt() >= 2);
    QCOMPARE(picture->isVisible(), showsPicture);
    QCOMPARE(globe->isVisible(), shows == u"globe");
    auto *monogram = icon->findChild<QQuickItem *>(QStringLiteral("monogram"));
    QVERIFY(monogram);
    QCOMPARE(monogram->isVisible(), shows.size() == 1);
    if (shows.size() == 1)
        QCOMPARE(icon->findChild<QQuickItem *>(QStringLiteral("monogramLetter"))->property("text").toString(), shows);
    const QImage drawn = harness.window().grabWindow();
    QVERIFY(countPixelsUnlike(drawn, Qt::black) > 40);
    if (showsPicture)
        QCOMPARE(drawn.pixelColor(12, 12), QColor(Qt::white));
    QCOMPARE(network->requests, cached.isEmpty() && BrandIcons::iconSlug(label) ? 1 : 0);
    ImageCache::setShared(m_cache.get());
}

// Shadows of one size and look share their picture; another size or colour must not get it.
void PicturesTest::shadowsOfOneLookDrawAlikeAndOthersApart()
{
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Shell\n"
                      "Rectangle { color: \"white\"\n"
                      "  property alias second: second\n"
                      "  RoundedShadow { x: 0; width: 100; height: 100; radius: 10; color: \"#80ff0000\" }\n"
                      "  RoundedShadow { id: second; x: 100; width: 100; height: 100; radius: 10; color: \"#80ff0000\" }\n"
                      "}\n",
                      QUrl());
    QQuickItem *root = harness.create(component, {}, QSize(200, 100));
    QVERIFY(root);
    const auto half = [&](int index) { return harness.window().grabWindow().copy(index * 100, 0, 100, 100); };
    const QImage first = half(0);
    QCOMPARE(half(1), first);
    // Drawn where the shape is, faded out at the item's edge.
    const QColor middle = first.pixelColor(50, 50);
    QVERIFY2(middle.red() > middle.blue() + 40, qPrintable(middle.name()));
    const QColor corner = first.pixelColor(0, 0);
    QVERIFY2(corner.red() > 245 && corner.green() > 245 && corner.blue() > 245, qPrintable(corner.name()));

    auto *second = root->property("second").value<QQuickItem *>();
    second->setProperty("color", QColor(0, 0, 255, 128));
    QTRY_VERIFY(half(1).pixelColor(50, 50).blue() > half(1).pixelColor(50, 50).red() + 40);
    QCOMPARE(half(0), first);

    second->setProperty("color", QColor(255, 0, 0, 128));
    second->setWidth(60);
    QTRY_VERIFY(half(1) != first);
    const QImage narrow = half(1);
    QVERIFY2(narrow.pixelColor(30, 50).red() > narrow.pixelColor(30, 50).blue() + 40,
             qPrintable(narrow.pixelColor(30, 50).name()));
    QCOMPARE(narrow.pixelColor(80, 50), QColor(Qt::white));
    QCOMPARE(half(0), first);
}

// A hollow shadow leaves out only what its opaque caster hides: with the caster over it, the same
// pixels as a whole shadow; alone, its middle is left undrawn and its rim is the whole one's.
void PicturesTest::aHollowShadowLooksTheSameUnderItsCaster()
{
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Shell\n"
                      "Rectangle { color: \"white\"\n"
                      "  property alias casters: casters\n"
                      "  Repeater { model: 2\n"
                      "    Item { x: index * 120; width: 120; height: 120\n"
                      "      RoundedShadow { anchors.fill: caster; anchors.margins: -spread; radius: 14;\n"
                      "                      color: Qt.rgba(0, 0, 0, 0.4); blurRadius: 8; offsetY: 4;\n"
                      "                      hollow: index === 1; objectName: index === 1 ? \"hollow\" : \"whole\" }\n"
                      "      Rectangle { id: caster; x: 20; y: 20; width: 80; height: 80; radius: 14;\n"
                      "                  color: \"#3060c0\"; visible: casters.visible }\n"
                      "    }\n"
                      "  }\n"
                      "  Item { id: casters }\n"
                      "}\n",
                      QUrl());
    QQuickItem *root = harness.create(component, {}, QSize(240, 120));
    QVERIFY(root);
    const auto half = [&](int index) { return harness.window().grabWindow().copy(index * 120, 0, 120, 120); };
    const QImage whole = half(0);
    QCOMPARE(half(1), whole);
    // A shadow is there at all: darker than the page just below the caster.
    QVERIFY2(whole.pixelColor(60, 106).red() < 240, qPrintable(whole.pixelColor(60, 106).name()));

    root->property("casters").value<QQuickItem *>()->setVisible(false);
    QTRY_VERIFY(half(0) != whole);
    const QImage bare = half(0);
    const QImage open = half(1);
    QVERIFY2(bare.pixelColor(60, 60).red() < 200, qPrintable(bare.pixelColor(60, 60).name()));
    QCOMPARE(open.pixelColor(60, 60), QColor(Qt::white));
    for (const QPoint rim : {QPoint(60, 106), QPoint(10, 60), QPoint(110, 60), QPoint(60, 14), QPoint(22, 22)})
        QCOMPARE(open.pixelColor(rim), bare.pixelColor(rim));
}

void PicturesTest::aLongShadowIsDrawnFromItsEndsAndOneMiddleLine_data()
{
    QTest::addColumn<QSize>("shape");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<bool>("hollow");
    QTest::newRow("a wide card") << QSize(420, 140) << 18.0 << false;
    QTest::newRow("a tall card, hollow") << QSize(150, 380) << 16.0 << true;
    QTest::newRow("a long pill") << QSize(500, 44) << 22.0 << false;
    QTest::newRow("a small square") << QSize(40, 40) << 8.0 << false;
}

// A shadow's texture keeps the two ends of each side and one line of the middle, stretched across
// the rest: the same pixels as the whole blurred picture, from a fraction of its memory.
void PicturesTest::aLongShadowIsDrawnFromItsEndsAndOneMiddleLine()
{
    QFETCH(QSize, shape);
    QFETCH(qreal, radius);
    QFETCH(bool, hollow);
    const qreal blurRadius = 10;
    const QColor color(20, 10, 60, 110);
    const qreal spread = roundedShadowSpread(blurRadius, 0, 0);
    const QSize size = shape + QSize(2 * int(spread), 2 * int(spread));
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Shell\n"
                      "Rectangle { color: \"white\"\n"
                      "  property alias shadow: shadow\n"
                      "  RoundedShadow { id: shadow; x: 3; y: 5 }\n"
                      "}\n",
                      QUrl());
    QQuickItem *root = harness.create(component, {}, size + QSize(6, 10));
    QVERIFY(root);
    auto *shadow = root->property("shadow").value<QQuickItem *>();
    shadow->setSize(size);
    shadow->setProperty("radius", radius);
    shadow->setProperty("blurRadius", blurRadius);
    shadow->setProperty("color", color);
    shadow->setProperty("hollow", hollow);
    const QImage shown = harness.window().grabWindow().convertToFormat(QImage::Format_RGB32);

    QImage expected(shown.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.drawImage(QPoint(3, 5), roundedShadowPicture(size, spread, radius, blurRadius, color));
    painter.end();
    const QRect caster = QRect(QPoint(3, 5), size).adjusted(int(spread), int(spread), -int(spread), -int(spread));
    int largest = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // A hollow shadow leaves out what its caster would cover.
            if (hollow && caster.contains(x, y))
                continue;
            const QRgb a = shown.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
        }
    }
    // A stretched middle is blended a step apart at most.
    QVERIFY2(largest <= 1, qPrintable(QString::number(largest)));
    const QRgb underTheFoot = shown.pixel(caster.center().x(), caster.bottom() + 3);
    QVERIFY2(qRed(underTheFoot) < 235, qPrintable(QColor(underTheFoot).name()));

    const qint64 whole = qint64(size.width()) * size.height();
    const qint64 held = RoundedShadow::heldPicturePixels();
    QVERIFY2(held <= whole, qPrintable(QString::number(held)));
    // Sides longer than their ends keep only a few lines of their middle.
    if (size.width() > 200 || size.height() > 200)
        QVERIFY2(held * 3 < whole, qPrintable(QStringLiteral("%1 of %2").arg(held).arg(whole)));
}

// Placeholders of one look show one drawing, kept only while one of them shows: once their covers
// are in, nothing holds it, and a placeholder shown again draws the same.
void PicturesTest::placeholdersShareADrawingOnlyWhileOneShows()
{
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Shell\n"
                      "Rectangle { color: \"white\"\n"
                      "  property alias covers: covers\n"
                      "  Repeater { model: 3\n"
                      "    RoundedGradient { x: index * 60; width: 60; height: 60; radius: 12;\n"
                      "                      startColor: \"#ff9500\"; endColor: \"#ff375f\"; visible: !covers.visible }\n"
                      "  }\n"
                      "  Item { id: covers; visible: false }\n"
                      "}\n",
                      QUrl());
    QQuickItem *root = harness.create(component, {}, QSize(180, 60));
    QVERIFY(root);
    const auto held = [&] {
        harness.window().grabWindow(); // a frame: the placeholders' nodes follow what they show
        return RoundedGradient::heldPictureCount();
    };
    const QImage shown = harness.window().grabWindow();
    QCOMPARE(held(), 1);
    QCOMPARE(shown.copy(60, 0, 60, 60), shown.copy(0, 0, 60, 60));
    QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::white)); // the rounded corner

    auto *covers = root->property("covers").value<QQuickItem *>();
    covers->setVisible(true);
    QTRY_COMPARE(held(), 0);
    QCOMPARE(harness.window().grabWindow().pixelColor(30, 30), QColor(Qt::white));

    covers->setVisible(false);
    QTRY_COMPARE(held(), 1);
    QCOMPARE(harness.window().grabWindow(), shown);
}

void PicturesTest::aCoverDrawingItsShadowLooksAsOverItsOwnShadow_data()
{
    QTest::addColumn<QString>("cover");
    QTest::addColumn<bool>("drawsItsShadow");
    QTest::newRow("cover in") << QStringLiteral("/cover.png") << true;
    // The picture never comes: the separate shadow stays, under the placeholder.
    QTest::newRow("cover missing") << QStringLiteral("/missing.png") << false;
}

// A cover that draws its shadow with itself shows the same pixels as the cover over a separate
// shadow, and the separate one is then not drawn at all.
void PicturesTest::aCoverDrawingItsShadowLooksAsOverItsOwnShadow()
{
    QFETCH(QString, cover);
    QFETCH(bool, drawsItsShadow);
    m_server->serve(QStringLiteral("/cover.png"), {200, "image/png", png(QColor(40, 160, 90))});
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Shell\n"
                      "Rectangle { color: \"#f0f0f0\"\n"
                      "  property url cover\n"
                      "  Repeater { model: 2\n"
                      "    Artwork { objectName: \"artwork\" + index; x: index * 140 + 30; y: 30; size: 80;\n"
                      "              corner: 14; shadowColor: Qt.rgba(0, 0, 0, 0.5); shadowRadius: 8;\n"
                      "              shadowOffset: 4; shadowInPicture: index === 1;\n"
                      "              song: ({ id: \"s1\", coverURL: parent.cover }) }\n"
                      "  }\n"
                      "}\n",
                      QUrl());
    QQuickItem *root = harness.create(component, {{QStringLiteral("cover"), m_server->url(cover)}}, QSize(280, 140));
    QVERIFY(root);
    auto *separate = findItem(root, QStringLiteral("artwork0"));
    auto *merged = findItem(root, QStringLiteral("artwork1"));
    QVERIFY(separate && merged);
    for (QQuickItem *artwork : {separate, merged}) {
        auto *sharp = findItem(artwork, QStringLiteral("sharpLayer"));
        QVERIFY(sharp);
        QTRY_VERIFY(sharp->property("status").toInt() >= 2);
        QTRY_COMPARE(sharp->opacity(), drawsItsShadow ? 1.0 : 0.0);
    }
    QCOMPARE(findItem(merged, QStringLiteral("shadow"))->isVisible(), !drawsItsShadow);
    QVERIFY(findItem(separate, QStringLiteral("shadow"))->isVisible());

    const QImage screen = harness.window().grabWindow().convertToFormat(QImage::Format_RGB32);
    const QImage left = screen.copy(0, 0, 140, 140);
    const QImage right = screen.copy(140, 0, 140, 140);
    int largest = 0;
    int apart = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb a = left.pixel(x, y);
            const QRgb b = right.pixel(x, y);
            const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                             std::abs(qBlue(a) - qBlue(b))});
            largest = std::max(largest, difference);
            apart += difference > 2 ? 1 : 0;
        }
    }
    // Blended in another order, the two round apart by a step or two, and by more only on some
    // pixels of the cover's antialiased rim (54 of them here): a shadow out of place or missing
    // would part thousands.
    QVERIFY2(apart <= 120 && largest <= 24, qPrintable(QStringLiteral("%1 pixels apart, by up to %2").arg(apart).arg(largest)));
    // There is a shadow to compare: below the cover the page is darker than far from it.
    QVERIFY2(qRed(left.pixel(70, 113)) < 225, qPrintable(QColor(left.pixel(70, 113)).name()));
}

// A text's shadow is soft: dark under the words, fading over the points its radius gives, gone
// past them; it follows the words as the text lays them out, wrapped and cut to their width. White
// words on white leave only the shadow to see.
void PicturesTest::wordsCastASoftShadowWhereTheyAreLaidOut()
{
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Shell\n"
                      "Rectangle { color: \"white\"\n"
                      "  property alias shortText: shortText\n"
                      "  property alias longText: longText\n"
                      "  ShadowedText { id: shortText; x: 20; y: 20; text: \"HHHH\"; font.pixelSize: 30; color: \"white\";\n"
                      "                 shadowColor: \"black\"; shadowRadius: 4; shadowOffsetY: 2 }\n"
                      "  ShadowedText { id: longText; x: 20; y: 100; width: 150; text: \"HHH HHH HHH HHH HHH HHH HHH\";\n"
                      "                 font.pixelSize: 20; color: \"white\"; wrapMode: Text.Wrap; maximumLineCount: 2;\n"
                      "                 elide: Text.ElideRight; shadowColor: \"black\"; shadowRadius: 4; shadowOffsetY: 2 }\n"
                      "}\n",
                      QUrl());
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    QQuickItem *root = harness.create(component, {}, QSize(300, 220));
    QVERIFY(root);
    auto *shortText = root->property("shortText").value<QQuickItem *>();
    auto *longText = root->property("longText").value<QQuickItem *>();
    // How dark the picture is along a row, between two columns, at its darkest (0 is white).
    const auto darkest = [](const QImage &picture, int y, int left, int right) {
        int dark = 0;
        for (int x = left; x <= right; ++x)
            dark = std::max(dark, 255 - qGray(picture.pixel(x, y)));
        return dark;
    };
    QImage picture;
    QTRY_VERIFY((picture = harness.window().grabWindow().convertToFormat(QImage::Format_RGB32),
                 darkest(picture, 30, 20, 200) > 0));
    const int baseline = qRound(shortText->y() + shortText->baselineOffset());
    const int left = qRound(shortText->x());
    const int right = qRound(shortText->x() + shortText->width());
    const int under = darkest(picture, baseline + 2, left, right);
    const int near = darkest(picture, baseline + 4, left, right);
    const int far = darkest(picture, baseline + 6, left, right);
    QVERIFY2(under > 30, qPrintable(QString::number(under)));
    // Past a one-point copy and fading: a soft shadow, not a raised copy.
    QVERIFY2(near > 8 && near < under, qPrintable(QStringLiteral("%1 %2").arg(under).arg(near)));
    QVERIFY2(far < near, qPrintable(QStringLiteral("%1 %2").arg(near).arg(far)));
    QCOMPARE(darkest(picture, baseline + 16, left, right), 0);

    // Two lines, each shadowed; nothing past the width and the radius's reach.
    const int top = qRound(longText->y());
    const qreal lineHeight = longText->height() / 2;
    QCOMPARE(longText->property("lineCount").toInt(), 2);
    QVERIFY(darkest(picture, top + qRound(lineHeight * 0.6), 20, 170) > 60);
    QVERIFY(darkest(picture, top + qRound(lineHeight * 1.6), 20, 170) > 60);
    for (int y = top; y < top + qRound(longText->height()); ++y)
        QCOMPARE(darkest(picture, y, 20 + 150 + 9, 299), 0);
}

QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
