#include "DownloadFixtures.h"
#include "DownloadRig.h"
#include "DownloadsViewModel.h"
#include "QmlHarness.h"
#include "FixtureServer.h"
#include "StrictJsonWriter.h"
#include "WaitFor.h"

#include <QQuickItem>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

// Through the item tree: a Repeater's rows are its parent's child items, not its QObject children.
QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    if (auto *found = root->findChild<QQuickItem *>(name))
        return found;
    return nullptr;
}

// A folder whose catalogue lists `titles` with their audio files on disk.
void listSongs(DownloadRig &rig, const QList<Song> &songs)
{
    QDir().mkpath(rig.file("audio"));
    QFile catalog(rig.file("catalog.json"));
    QVERIFY(catalog.open(QIODevice::WriteOnly));
    catalog.write(StrictJsonWriter::write(songs));
    for (const Song &song : songs) {
        QFile audio(rig.file("audio/" + song.id + ".wav"));
        QVERIFY(audio.open(QIODevice::WriteOnly));
        audio.write(waveFile(1));
    }
}

} // namespace

// The downloads page and the two offline notices: what each shows in each state, and the page's
// texts, which are C++ rules.
class DownloadsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rules();
    void noticesLoadCleanly();
    void pageStates_data();
    void pageStates();
    void removalAsksFirst();
};

void DownloadsViewTest::rules()
{
    using Phase = DownloadManager::DownloadPhase;
    QCOMPARE(DownloadManager::phaseLabel(std::nullopt, 0.5), QStringLiteral("Waiting"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Queued, std::nullopt), QStringLiteral("Queued"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Resolving, 0.0), QStringLiteral("Preparing download"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Finalizing, 1.0), QStringLiteral("Checking and saving audio"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Downloading, std::nullopt), QStringLiteral("Downloading"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Downloading, 0.0), QStringLiteral("Downloading"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Downloading, 0.005), QStringLiteral("Downloading 0%"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Downloading, 0.537), QStringLiteral("Downloading 53%"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Downloading, 0.999), QStringLiteral("Downloading 99%"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Downloading, 1.0), QStringLiteral("Downloading 100%"));

    QCOMPARE(DownloadsViewModel::durationText(59.9), QStringLiteral("0:59"));
    QCOMPARE(DownloadsViewModel::durationText(60), QStringLiteral("1:00"));
    QCOMPARE(DownloadsViewModel::durationText(3725), QStringLiteral("62:05"));
    QCOMPARE(DownloadsViewModel::durationText(-4), QStringLiteral("0:00"));
    QCOMPARE(DownloadsViewModel::durationText(std::nullopt), QString());
    QCOMPARE(DownloadsViewModel::countText(0), QString());
    QCOMPARE(DownloadsViewModel::countText(1), QStringLiteral("1 song"));
    QCOMPARE(DownloadsViewModel::countText(2), QStringLiteral("2 songs"));
}

void DownloadsViewTest::noticesLoadCleanly()
{
    WarningCollector warnings;
    QmlHarness harness;
    QQmlComponent banner(&harness.engine());
    banner.setData("import Tunora.Downloads\nOfflineBanner {}", {});
    QQuickItem *bannerItem = harness.create(banner, {}, {600, 60});
    QVERIFY(bannerItem);
    QQmlComponent notice(&harness.engine());
    notice.setData("import Tunora.Downloads\nOfflinePageView { message: \"\" }", {});
    QQuickItem *page = harness.create(notice, {}, {600, 400});
    QVERIFY(page);
    QCOMPARE(findNamed(page, "title")->property("text").toString(), QStringLiteral("You're Offline"));
    QCOMPARE(findNamed(page, "message")->property("text").toString(), QString());
    QCOMPARE(warnings.take(), QStringList());
}

void DownloadsViewTest::pageStates_data()
{
    QTest::addColumn<int>("listed");
    QTest::addColumn<QStringList>("inFlight");
    QTest::addColumn<bool>("online");

    QTest::addRow("empty") << 0 << QStringList() << true;
    QTest::addRow("empty while offline") << 0 << QStringList() << false;
    QTest::addRow("in flight only while offline") << 0 << QStringList({"b", "a10", "a2"}) << false;
    QTest::addRow("both sections") << 2 << QStringList({"x"}) << true;
    QTest::addRow("one song offline") << 1 << QStringList() << false;
}

void DownloadsViewTest::pageStates()
{
    QFETCH(int, listed);
    QFETCH(QStringList, inFlight);
    QFETCH(bool, online);

    DownloadRig rig;
    rig.reachability.setOnline(online);
    QList<Song> songs;
    for (int i = 0; i < listed; ++i) {
        Song song = songAt(QStringLiteral("song%1").arg(i), {});
        if (i == 1)
            song.durationSeconds.reset();
        songs.append(song);
    }
    listSongs(rig, songs);
    const auto downloads = rig.makeManager();
    // Transfers that never answer stay in flight for as long as the test looks.
    FixtureServer server;
    for (const QString &id : inFlight) {
        server.respond("GET", "/" + id, FixtureResponse::stall());
        test::waitFor(downloads->download(detailOf(songAt(id, server.url("/" + id.toUtf8())))));
    }
    QTRY_COMPARE(server.requests().size(), inFlight.size());

    WarningCollector warnings;
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import Tunora.Downloads\nDownloadsView {}", {});
    QQuickItem *page = harness.create(component, {{"downloads", QVariant::fromValue<QObject *>(downloads.get())},
                                                  {"player", QVariant::fromValue<QObject *>(nullptr)}},
                                      {700, 600});
    QVERIFY(page);
    QTRY_VERIFY(harness.window().isExposed());

    const bool empty = listed == 0 && inFlight.isEmpty();
    QCOMPARE(findNamed(page, "emptyState")->isVisible(), empty);
    QCOMPARE(findNamed(page, "list")->isVisible(), !empty);
    QCOMPARE(findNamed(page, "countText")->property("text").toString(), DownloadsViewModel::countText(listed));
    QCOMPARE(findNamed(page, "inProgressHeader")->isVisible(), !inFlight.isEmpty());
    QCOMPARE(findNamed(page, "offlineBannerSlot")->isVisible(), !empty && !online);

    auto *model = page->property("model").value<DownloadsViewModel *>();
    QVERIFY(model);
    QStringList rows;
    for (int row = 0; row < model->inProgress()->rowCount(); ++row)
        rows.append(model->inProgress()->index(row, 0).data(DownloadsInProgressModel::SongIDRole).toString());
    QStringList sorted = inFlight;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(rows, sorted);
    for (const QString &id : inFlight) {
        QQuickItem *row = findNamed(page, "inProgress:" + id);
        QVERIFY(row);
        QCOMPARE(findNamed(row, "status")->property("text").toString(), QStringLiteral("Downloading · ") + id);
        QVERIFY(findNamed(row, "progress")->property("indeterminate").toBool());
    }
    for (const Song &song : songs)
        QVERIFY(findNamed(page, "downloaded:" + song.id));
    if (listed > 1) {
        QQuickItem *second = findNamed(page, "downloaded:song1");
        QVERIFY(!findNamed(second, "duration")->isVisible());
        QCOMPARE(findNamed(findNamed(page, "downloaded:song0"), "duration")->property("text").toString(), QStringLiteral("0:03"));
    }

    if (!empty) {
        const QImage frame = harness.window().grabWindow();
        QVERIFY(countPixelsUnlike(frame, QColor(22, 21, 26)) > 500);
    }
    QCOMPARE(warnings.take(), QStringList());
}

void DownloadsViewTest::removalAsksFirst()
{
    DownloadRig rig;
    listSongs(rig, {songAt("keep", {}), songAt("gone", {})});
    const auto downloads = rig.makeManager();
    DownloadsViewModel model;
    model.setDownloads(downloads.get());

    model.requestRemoval("gone");
    QVERIFY(model.showDeleteConfirm());
    QCOMPARE(model.deleteMessage(), QStringLiteral("\"Title of gone\" will be removed from your device."));
    model.setShowDeleteConfirm(false); // "Cancel"
    QCOMPARE(downloads->downloadedSongs().size(), 2);

    model.requestRemoval("gone");
    model.confirmRemoval();
    QVERIFY(!model.showDeleteConfirm());
    QCOMPARE(downloads->downloadedSongs().size(), 1);
    QCOMPARE(downloads->downloadedSongs().first().id, QStringLiteral("keep"));
    QVERIFY(!QFile::exists(rig.file("audio/gone.wav")));
    QCOMPARE(model.downloaded()->rowCount(), 1);
    QCOMPARE(model.countText(), QStringLiteral("1 song"));
}

QTEST_MAIN(DownloadsViewTest)
#include "tst_downloadsview.moc"
