/*
 * Checks the downloads page, its view model and the offline notices over real download managers
 * working in folders the tests fill themselves. The order is fixed: the catalogue and audio files
 * are written first, then the manager is made from them, then the view model or the QML page is
 * put on top. Page tests look items up by object name, drive them with mouse and keys, and compare
 * what the page, the manager and the disk say afterwards. Layout, dialogs and file removal finish
 * later than the call that starts them, so those are polled for. Transfers in flight come from a
 * local server that stalls or holds its answers.
 */
#include "DownloadFixtures.h"
#include "DownloadRig.h"
#include "DownloadsViewModel.h"
#include "KeyboardWalk.h"
#include "QmlHarness.h"
#include "FixtureServer.h"
#include "StrictJsonWriter.h"
#include "WaitFor.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QPersistentModelIndex>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtMath>
#include <QQuickWindow>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

// Through the item tree: a Repeater's rows are its parent's child items, not its QObject children.
QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    // The first match wins, depth first: the item itself, its child items, then its QObject
    // children. A null root gives null, so lookups can be nested, the inner result passed straight
    // to the outer call, with just the last one checked.
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    // Tried last, for items that belong to root as QObjects but are drawn under some other parent
    // item. findChild() searches the whole QObject subtree by itself.
    if (auto *found = root->findChild<QQuickItem *>(name))
        return found;
    return nullptr;
}

// A folder whose catalogue lists `titles` with their audio files on disk.
void listSongs(DownloadRig &rig, const QList<Song> &songs)
{
    // Must run before the manager is made, which reads its list from this folder. A QVERIFY that
    // fails in this helper marks the test as failed but returns from the helper alone, so the
    // caller goes on to its own checks.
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

// "song0", "song1", ...: `count` songs, none of them streamed.
QList<Song> numberedSongs(int count)
{
    // The order of the list is the order the tests expect on the page, so with 30 songs song10
    // comes after song9, not after song1 as it would if sorted by text.
    QList<Song> songs;
    for (int i = 0; i < count; ++i)
        songs.append(songAt(QStringLiteral("song%1").arg(i), {}));
    return songs;
}

QPoint centreInWindow(QQuickItem *item)
{
    // Scene coordinates are the window's own, which is what QTest's mouse calls take. An item of
    // 30 x 20 placed at (100, 40) in the scene gives (115, 50).
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Whether `item` is drawn inside `container`: the buttons of a popup and of a row are laid out a
// moment after they are shown, and a click before that lands beside them.
bool laidOutWithin(QQuickItem *item, QQuickItem *container)
{
    // Both rectangles are taken to scene coordinates, so the two items need not be parent and
    // child. An item still without width or height is empty and counts as not laid out; one that
    // sticks out of the container by a single pixel fails too.
    const QRectF outer = container->mapRectToScene(QRectF(0, 0, container->width(), container->height()));
    const QRectF inner = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return !inner.isEmpty() && outer.contains(inner);
}

// A finger's worth of drag with the mouse: pressed at `from`, moved in small steps, released.
void drag(QWindow &window, QPoint from, QPoint to)
{
    // The moves in between make this a drag; a press and a release alone would not carry the row
    // along. Each point is worked out from the start, not from the previous point, so rounding
    // does not add up: for a distance of -360 the steps are -30, -60 and so on, and the twelfth
    // lands exactly on `to` before the release.
    QTest::mousePress(&window, Qt::LeftButton, {}, from);
    constexpr int steps = 12;
    for (int step = 1; step <= steps; ++step)
        QTest::mouseMove(&window, from + (to - from) * step / steps, 10);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, to, 10);
}

// The downloads page over `downloads`, without a player, in a 700 x 600 window.
QQuickItem *showDownloadsView(QmlHarness &harness, QObject *downloads)
{
    QQmlComponent component(&harness.engine());
    component.setData("import Tunora.Downloads\nDownloadsView {}", {});
    // The player is passed as a null pointer of type QObject*, so the property receives a null
    // object rather than an invalid value.
    return harness.create(component, {{"downloads", QVariant::fromValue(downloads)},
                                      {"player", QVariant::fromValue<QObject *>(nullptr)}},
                          {700, 600});
}

// The downloads page over a folder whose catalogue lists `songs`, in its window; `page` is null
// when it could not be made.
struct ListedDownloadsPage {
    explicit ListedDownloadsPage(const QList<Song> &songs)
    {
        // The files come first, since the manager takes its list from them and the page takes its
        // rows from the manager. A caller still has to check `page` before using it, as a
        // constructor cannot stop the test.
        listSongs(rig, songs);
        downloads = rig.makeManager();
        page = showDownloadsView(harness, downloads.get());
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // harness goes before the manager its page was given, and the manager before the rig it was
    // made from.
    DownloadRig rig;
    std::unique_ptr<DownloadManager> downloads;
    QmlHarness harness;
    QQuickItem *page = nullptr;
};

// WCAG's contrast ratio of two colours.
double contrastOf(QColor a, QColor b)
{
    // Each channel is made linear before it is weighted, and the lighter colour is put on top, so
    // the order of the arguments does not matter. Black on white gives (1 + 0.05) / (0 + 0.05) =
    // 21, the highest ratio there is; two equal colours give 1. Alpha is left out, so both colours
    // have to be opaque for the result to hold.
    const auto luminance = [](QColor colour) {
        const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : qPow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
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
    void removalFromTheRow_data();
    void removalFromTheRow();
    void rowsChangeInPlace();
    void eachRowMakesOnlyTheCoverItShows();
    void tabReachesEveryRow();
    void downloadsByKeyboard();
    void theNextRowTakesTheRemovedRowsFocus_data();
    void theNextRowTakesTheRemovedRowsFocus();
};

void DownloadsViewTest::rules()
{
    using Phase = DownloadManager::DownloadPhase;
    // Without a phase the label is "Waiting", whatever the fraction. Phases other than Downloading
    // leave the fraction out as well.
    QCOMPARE(DownloadManager::phaseLabel(std::nullopt, 0.5), QStringLiteral("Waiting"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Queued, std::nullopt), QStringLiteral("Queued"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Resolving, 0.0), QStringLiteral("Preparing download"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Finalizing, 1.0), QStringLiteral("Checking and saving audio"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Downloading, std::nullopt), QStringLiteral("Downloading"));
    // A fraction of exactly 0 shows no number, while the smallest progress shows "0%". The
    // percentage is cut off, not rounded: 0.537 gives 53 and 0.999 gives 99, so "100%" is kept for
    // a transfer that is complete.
    QCOMPARE(DownloadManager::phaseLabel(Phase::Downloading, 0.0), QStringLiteral("Downloading"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Downloading, 0.005), QStringLiteral("Downloading 0%"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Downloading, 0.537), QStringLiteral("Downloading 53%"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Downloading, 0.999), QStringLiteral("Downloading 99%"));
    QCOMPARE(DownloadManager::phaseLabel(Phase::Downloading, 1.0), QStringLiteral("Downloading 100%"));

    // Seconds are cut off too, so 59.9 stays below the minute. There is no hours field: 3725
    // seconds are 62 minutes and 5 seconds. A negative length is held at zero, while an unknown
    // one gives no text, so that the two can be told apart.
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
    // Made before the engine and read at the very end, so that warnings from loading either notice
    // count as failures as well.
    WarningCollector warnings;
    QmlHarness harness;
    QQmlComponent banner(&harness.engine());
    banner.setData("import Tunora.Downloads\nOfflineBanner {}", {});
    QQuickItem *bannerItem = harness.create(banner, {}, {600, 60});
    QVERIFY(bannerItem);
    QQmlComponent notice(&harness.engine());
    // With an empty message the title still has its own text and the message item stays empty,
    // with no other text put in its place.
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
    // The ids are out of order on purpose: the page has to sort them.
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
    // Set before the manager and the page exist, so both begin in this state rather than change
    // into it.
    rig.reachability.setOnline(online);
    QList<Song> songs;
    for (int i = 0; i < listed; ++i) {
        Song song = songAt(QStringLiteral("song%1").arg(i), {});
        // The second song has no length, for the check below that its row hides the duration
        // instead of showing an empty or zero one.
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
    // Waits until each transfer has reached the server. Before that a song could still be queued
    // or preparing, and its row would not yet carry the "Downloading" status compared below.
    QTRY_COMPARE(server.requests().size(), inFlight.size());

    WarningCollector warnings;
    QmlHarness harness;
    QQuickItem *page = showDownloadsView(harness, downloads.get());
    QVERIFY(page);
    QTRY_VERIFY(harness.window().isExposed());

    // The empty state is for a page with neither finished songs nor transfers. It also keeps the
    // offline banner away: the row "empty while offline" expects the empty state alone, while "one
    // song offline" expects list and banner together.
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
    // Rows come in the plain text order of their ids: b, a10, a2 is expected as a10, a2, b, since
    // "1" sorts before "2" and numbers inside an id are not read as numbers.
    QStringList sorted = inFlight;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(rows, sorted);
    for (const QString &id : inFlight) {
        QQuickItem *row = findNamed(page, "inProgress:" + id);
        QVERIFY(row);
        // The stalled server has sent nothing, so there is no fraction to show: the status has no
        // percentage and the bar is indeterminate.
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
        // Items can exist and be visible and still paint nothing, so the rendered frame itself is
        // looked at: more than 500 of its pixels have to differ from this one colour.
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

    // Works on the view model without any QML. Asking sets the flag and the text and leaves the
    // manager's list alone.
    model.requestRemoval("gone");
    QVERIFY(model.showDeleteConfirm());
    QCOMPARE(model.deleteMessage(), QStringLiteral("\"Title of gone\" will be removed from your device."));
    model.setShowDeleteConfirm(false); // "Cancel"
    // A title with quotation marks of its own is set off by curly ones, so it reads as one title.
    for (const auto &[title, message] : {std::pair{QStringLiteral("Say \"Yego\""),
                                                   QStringLiteral("\u201CSay \"Yego\"\u201D will be removed from your device.")},
                                         std::pair{QStringLiteral("\""), QStringLiteral("\u201C\"\u201D will be removed from your device.")},
                                         std::pair{QStringLiteral("It\u2019s \u201Chere\u201D"),
                                                   QStringLiteral("\"It\u2019s \u201Chere\u201D\" will be removed from your device.")}}) {
        // Each title needs a folder and a manager of its own, as the title is read from the
        // catalogue. Straight marks in the title are what bring the curly pair: the third title
        // has curly quotes and an apostrophe inside and still gets the straight pair around it.
        DownloadRig quoted;
        Song song = songAt("quoted", {});
        song.title = title;
        listSongs(quoted, {song});
        const auto manager = quoted.makeManager();
        DownloadsViewModel asking;
        asking.setDownloads(manager.get());
        asking.requestRemoval("quoted");
        QCOMPARE(asking.deleteMessage(), message);
    }
    // Asking and then cancelling has changed nothing: both songs are still listed.
    QCOMPARE(downloads->downloadedSongs().size(), 2);

    model.requestRemoval("gone");
    model.confirmRemoval();
    QVERIFY(!model.showDeleteConfirm());
    QCOMPARE(downloads->downloadedSongs().size(), 1);
    QCOMPARE(downloads->downloadedSongs().first().id, QStringLiteral("keep"));
    // The list is shorter as soon as confirmRemoval() returns, but the audio file goes later, so
    // the file is polled for while the list is compared at once.
    QTRY_VERIFY(!QFile::exists(rig.file("audio/gone.wav")));
    QCOMPARE(model.downloaded()->rowCount(), 1);
    QCOMPARE(model.countText(), QStringLiteral("1 song"));
}

void DownloadsViewTest::removalFromTheRow_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("confirm");

    QTest::addRow("swipe, then Remove") << "swipe" << true;
    QTest::addRow("swipe, then Cancel") << "swipe" << false;
    QTest::addRow("trash button on hover, then Remove") << "trash" << true;
    QTest::addRow("Delete key, then Cancel by Return") << "key" << false;
    QTest::addRow("Delete key, then Remove by Return") << "key" << true;
}

// The row's own ways to ask for a removal, driven with the mouse and keyboard as a user would:
// each opens the dialog naming the song; "Remove" deletes its audio, cover and lyrics and takes it
// out of the catalogue on disk, "Cancel" keeps everything.
void DownloadsViewTest::removalFromTheRow()
{
    QFETCH(QString, way);
    QFETCH(bool, confirm);
    // Qt 6.4's SwipeDelegate leaves QML engine data behind once a swipe has shown its side item,
    // which LeakSanitizer reports at exit: the swipe rows run as a test of their own, without the
    // leak check (tst_downloadsview_swipe).
    if (way == "swipe" && !qEnvironmentVariableIsSet("TUNORA_TEST_SWIPE"))
        QSKIP("Run by tst_downloadsview_swipe.");

    DownloadRig rig;
    listSongs(rig, {songAt("keep", {}), songAt("gone", {})});
    // listSongs() writes just the catalogue and the audio, so the cover and the lyrics are put
    // there by hand. The test looks at whether they exist, not at what is in them, so one byte
    // will do.
    for (const QString &side : {QStringLiteral("artwork/gone.jpg"), QStringLiteral("lyrics/gone.json")}) {
        QDir().mkpath(QFileInfo(rig.file(side)).absolutePath());
        QFile file(rig.file(side));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    const auto downloads = rig.makeManager();
    QCOMPARE(downloads->downloadedSongs().size(), 2);

    WarningCollector warnings;
    QmlHarness harness;
    QQuickItem *page = showDownloadsView(harness, downloads.get());
    QVERIFY(page);
    QTRY_VERIFY(harness.window().isExposed());
    QQuickWindow &window = harness.window();
    QQuickItem *row = findNamed(page, "downloaded:gone");
    QVERIFY(row);
    // The mouse positions below are worked out from the row's size, so it has to have one first.
    QTRY_VERIFY(row->width() > 0 && row->height() > 0);
    // The dialog is a popup, not an item, so findNamed() cannot return it; it is found among the
    // page's QObject children.
    auto *dialog = page->findChild<QObject *>("removalDialog");
    QVERIFY(dialog);
    QVERIFY(!dialog->property("visible").toBool());

    if (way == "swipe") {
        // Right to left across most of the row, as on a touchpad or a touch screen.
        const QPoint start = centreInWindow(row) + QPoint(int(row->width() / 4), 0);
        drag(window, start, start - QPoint(int(row->width() / 2), 0));
    } else if (way == "trash") {
        QQuickItem *trash = findNamed(row, "trashButton");
        QVERIFY(trash);
        // The button is hidden until the mouse is over the row. It turns visible before it has its
        // place, so the click waits for both.
        QVERIFY(!trash->isVisible());
        QTest::mouseMove(&window, centreInWindow(row));
        QTRY_VERIFY(trash->isVisible());
        QTRY_VERIFY(laidOutWithin(trash, row));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centreInWindow(trash));
    } else {
        // The Delete key goes to whatever has the focus, so the row must have it first; the same
        // row is expected to get it back after a cancel.
        row->forceActiveFocus();
        QTest::keyClick(&window, Qt::Key_Delete);
    }

    // `opened` turns true when the dialog has finished opening, later than `visible`, so the
    // buttons are not used halfway through its transition.
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Remove Download"));
    QQuickItem *message = findNamed(dialog->property("contentItem").value<QQuickItem *>(), "message");
    QVERIFY(message);
    QCOMPARE(message->property("text").toString(), QStringLiteral("\"Title of gone\" will be removed from your device."));
    // The row slides back: nothing is removed until the dialog says so.
    QTRY_COMPARE(row->property("swipe").value<QObject *>()->property("position").toDouble(), 0.0);
    QVERIFY(QFile::exists(rig.file("audio/gone.wav")));
    QCOMPARE(downloads->downloadedSongs().size(), 2);

    auto *footer = dialog->property("footer").value<QQuickItem *>();
    // Each label reads against its button.
    for (const char *name : {"confirmRemove", "cancelRemove"}) {
        QQuickItem *each = findNamed(footer, name);
        QVERIFY(each);
        auto *palette = each->property("palette").value<QObject *>();
        QVERIFY(palette);
        // 4.5 is WCAG's minimum for text of normal size. The colours are taken from each button's
        // palette, not from the rendered pixels.
        const double ratio = contrastOf(palette->property("buttonText").value<QColor>(),
                                        palette->property("button").value<QColor>());
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 at %2:1").arg(QLatin1String(name)).arg(ratio)));
    }
    if (way == "key") {
        // The dialog is modal: Tab stays on its buttons.
        auto *popupItem = dialog->property("contentItem").value<QQuickItem *>()->parentItem();
        // Four presses are twice the number of the two buttons, so a Tab that could leave the
        // dialog would have the chance to. The parent of the content item holds the footer too,
        // which is why it is the one asked.
        for (int press = 0; press < 4; ++press) {
            QTest::keyClick(&window, Qt::Key_Tab);
            QQuickItem *focused = window.activeFocusItem();
            QVERIFY(focused);
            QVERIFY2(popupItem->isAncestorOf(focused), focused->metaObject()->className());
        }
    }
    QQuickItem *button = findNamed(footer, confirm ? "confirmRemove" : "cancelRemove");
    QVERIFY(button);
    QTRY_VERIFY(laidOutWithin(button, footer));
    // Where the four presses left the focus is not taken for granted: up to two more bring it to
    // the wanted button, and the comparison after the loop fails if they do not.
    if (way == "key") {
        // Return presses the focused button, as in any desktop dialog.
        for (int press = 0; press < 2 && window.activeFocusItem() != button; ++press)
            QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(window.activeFocusItem(), button);
        QTest::keyClick(&window, Qt::Key_Return);
    } else {
        QTest::mouseClick(&window, Qt::LeftButton, {}, centreInWindow(button));
    }
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // The focus goes back to the row that asked.
    if (way == "key" && !confirm)
        QTRY_VERIFY(row->hasActiveFocus());

    // Asks the manager anew on each call, so it gives the list as it is after the dialog has
    // closed.
    const auto listedIDs = [&] {
        QStringList ids;
        for (const Song &song : downloads->downloadedSongs())
            ids.append(song.id);
        return ids;
    };
    // A removal's files go once the catalogue without the song is on disk.
    if (confirm)
        QTRY_VERIFY(!QFile::exists(rig.file("audio/gone.wav")));
    // One read is enough, without polling: after a confirmed removal the wait above has seen the
    // audio file go, and that happens after the catalogue was saved.
    QFile catalog(rig.file("catalog.json"));
    QVERIFY(catalog.open(QIODevice::ReadOnly));
    const QByteArray saved = catalog.readAll();
    if (confirm) {
        QCOMPARE(listedIDs(), QStringList{"keep"});
        // A plain search of the bytes works because the id "gone" is part of the title as well, so
        // any trace of the song's entry would be found.
        QVERIFY(!saved.contains("gone"));
        QVERIFY(saved.contains("keep"));
        for (const char *file : {"audio/gone.wav", "artwork/gone.jpg", "lyrics/gone.json"})
            QVERIFY2(!QFile::exists(rig.file(QLatin1String(file))), file);
        QVERIFY(QFile::exists(rig.file("audio/keep.wav")));
        // The list on the page may let go of the row's item later than the manager drops the song,
        // so its absence is polled for.
        QTRY_VERIFY(!findNamed(page, "downloaded:gone"));
        QCOMPARE(findNamed(page, "countText")->property("text").toString(), QStringLiteral("1 song"));
    } else {
        QCOMPARE(listedIDs(), (QStringList{"keep", "gone"}));
        QVERIFY(saved.contains("gone"));
        for (const char *file : {"audio/gone.wav", "artwork/gone.jpg", "lyrics/gone.json"})
            QVERIFY2(QFile::exists(rig.file(QLatin1String(file))), file);
        QVERIFY(findNamed(page, "downloaded:gone"));
    }
    QCOMPARE(warnings.take(), QStringList());
}


namespace {

QStringList idsOf(const QAbstractItemModel &model)
{
    // Reads the first custom role, which both models of the page use for the song's id. Moving
    // that role in either model breaks the comparisons that go through here.
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.index(row, 0).data(Qt::UserRole + 1).toString());
    return ids;
}

} // namespace

// A removal, a start and a finished download each change their own rows: the rows that stay keep
// their place (and a view its delegates), and the model never resets.
// A row makes the one cover it shows: the kept file, else the song's cover address, else the flat
// tile; a cover kept later takes the tile's place.
void DownloadsViewTest::eachRowMakesOnlyTheCoverItShows()
{
    DownloadRig rig;
    Song remote = songAt(QStringLiteral("remote"), {});
    // Nothing answers there: the address is shown as the song's own, not fetched for the test.
    remote.coverURL = QUrl(QStringLiteral("http://127.0.0.1:9/remote.jpg"));
    // One song for each case: a cover file on disk, just an address, and neither of the two.
    listSongs(rig, {songAt(QStringLiteral("kept"), {}), remote, songAt(QStringLiteral("bare"), {})});
    QByteArray cover;
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer(&cover);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
    }
    // Writes a real, decodable JPEG, as the row is to show it. A short write counts as a failure,
    // so the caller's check covers the whole file.
    const auto keep = [&rig, &cover](const QString &id) {
        QFile file(rig.file("artwork/" + id + ".jpg"));
        return file.open(QIODevice::WriteOnly) && file.write(cover) == cover.size();
    };
    QVERIFY(QDir().mkpath(rig.file("artwork")));
    QVERIFY(keep("kept"));
    const auto downloads = rig.makeManager();
    QmlHarness harness;
    QQuickItem *page = showDownloadsView(harness, downloads.get());
    QVERIFY(page);
    const auto shows = [page](const QString &id) {
        QQuickItem *row = findNamed(page, "downloaded:" + id);
        if (!row)
            return QStringLiteral("no row");
        // Collects the cover items that exist, visible or not. A row that made both would give
        // "coverFile,shadow" and match no expectation, so a needless second cover is caught. "no
        // row" is returned instead of failing, which lets the polling caller try again.
        QStringList made;
        for (const char *name : {"coverFile", "shadow"}) {
            if (findNamed(row, QLatin1String(name)))
                made.append(QLatin1String(name));
        }
        return made.isEmpty() ? QStringLiteral("tile") : made.join(u',');
    };
    QTRY_COMPARE(shows("kept"), QStringLiteral("coverFile"));
    QCOMPARE(shows("remote"), QStringLiteral("shadow"));
    QCOMPARE(shows("bare"), QStringLiteral("tile"));

    // The file is put there behind the manager's back, so the test sends the signal that would
    // announce it. The row has to look again for this id, while the row with the address keeps
    // what it had.
    QVERIFY(keep("bare"));
    Q_EMIT downloads->localArtworkChanged(QStringLiteral("bare"));
    QTRY_COMPARE(shows("bare"), QStringLiteral("coverFile"));
    QCOMPARE(shows("remote"), QStringLiteral("shadow"));
}

void DownloadsViewTest::rowsChangeInPlace()
{
    DownloadRig rig;
    listSongs(rig, numberedSongs(5));
    const auto downloads = rig.makeManager();
    DownloadsViewModel model;
    model.setDownloads(downloads.get());
    QAbstractItemModel &downloaded = *model.downloaded();
    QAbstractItemModel &inProgress = *model.inProgress();
    // The testers check each change the models announce against the rules of Qt's item models, and
    // report a breach as a failure of this test.
    QAbstractItemModelTester downloadedTester(&downloaded, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester inProgressTester(&inProgress, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&downloaded, &QAbstractItemModel::modelReset);
    QSignalSpy progressResets(&inProgress, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&downloaded, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&downloaded, &QAbstractItemModel::rowsInserted);
    QCOMPARE(idsOf(downloaded), QStringList({"song0", "song1", "song2", "song3", "song4"}));
    // A persistent index follows its row just as far as the model announces its changes properly:
    // song4 starts at row 4 and has to be at row 3 once song2 is gone. A reset would lose it.
    const QPersistentModelIndex last = downloaded.index(4, 0);

    downloads->remove("song2");
    QCOMPARE(removed.size(), 1);
    // Arguments 1 and 2 of the signal are the first and the last row removed, so this is one row,
    // at position 2.
    QCOMPARE(removed.first().at(1).toInt(), 2);
    QCOMPARE(removed.first().at(2).toInt(), 2);
    QCOMPARE(idsOf(downloaded), QStringList({"song0", "song1", "song3", "song4"}));
    QCOMPARE(last.row(), 3);

    FixtureServer server;
    server.respond("GET", "/new.wav", FixtureResponse::ok(waveFile(), "audio/wav"));
    // Held answers keep the download in progress for as long as the checks need; without this it
    // could be over before its row is looked at.
    server.holdAnswers();
    QSignalSpy started(&inProgress, &QAbstractItemModel::rowsInserted);
    QSignalSpy ended(&inProgress, &QAbstractItemModel::rowsRemoved);
    test::waitFor(downloads->download(detailOf(songAt("new", server.url("/new.wav")))));
    QCOMPARE(started.size(), 1);
    QCOMPARE(idsOf(inProgress), QStringList({"new"}));
    QTRY_COMPARE(server.heldAnswerCount(), 1);
    server.releaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(downloads->isDownloaded("new"), 60000);
    // The song can count as downloaded before its row has left the other section, so this is
    // polled for as well.
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(idsOf(inProgress), QStringList());
    QCOMPARE(inserted.size(), 1);
    // Four songs were left at rows 0 to 3, so the new one is added at row 4, behind them, and the
    // persistent index stays at 3.
    QCOMPARE(inserted.first().at(1).toInt(), 4);
    QCOMPARE(idsOf(downloaded), QStringList({"song0", "song1", "song3", "song4", "new"}));
    QCOMPARE(last.row(), 3);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(progressResets.size(), 0);
}

// Rows below the fold have no item until they are scrolled to: Tab still walks to each of them,
// and Shift+Tab back.
void DownloadsViewTest::tabReachesEveryRow()
{
    const QList<Song> songs = numberedSongs(30);
    ListedDownloadsPage shown(songs);
    QQuickItem *page = shown.page;
    QVERIFY(page);
    QTRY_VERIFY(shown.harness.window().isExposed());
    QQuickWindow &window = shown.harness.window();
    QQuickItem *first = findNamed(page, "downloaded:song0");
    QVERIFY(first);
    first->forceActiveFocus(Qt::TabFocusReason);
    // The focus may be on a button inside a row, so this climbs from the focused item to the row
    // around it. It gives an empty text when the focus is outside the rows.
    const auto focusedRow = [&window]() -> QString {
        for (QQuickItem *item = window.activeFocusItem(); item; item = item->parentItem()) {
            if (item->objectName().startsWith(QStringLiteral("downloaded:")))
                return item->objectName();
        }
        return {};
    };
    // A row is noted when the focus enters it, so several stops within one row count once. With
    // the three controls a row has, 30 rows need about 90 presses; 200 is the bound that ends a
    // walk gone astray. Comparing the whole list then catches a row that was skipped or visited
    // twice, and a focus that left the rows, which would add an empty entry.
    QStringList reached{focusedRow()};
    for (int press = 0; press < 200 && reached.last() != QStringLiteral("downloaded:song29"); ++press) {
        QTest::keyClick(&window, Qt::Key_Tab);
        if (focusedRow() != reached.last())
            reached.append(focusedRow());
    }
    QStringList expected;
    for (const Song &song : songs)
        expected.append("downloaded:" + song.id);
    QCOMPARE(reached, expected);
    // Going back, a single press has to move up by a whole row.
    for (const char *previous : {"downloaded:song28", "downloaded:song27"}) {
        QTest::keyClick(&window, Qt::Key_Backtab);
        QCOMPARE(focusedRow(), QLatin1String(previous));
    }
}

// Tab from the window's start goes round the page once as a user presses it: every control of
// every row, each in view with a name.
void DownloadsViewTest::downloadsByKeyboard()
{
    const QList<Song> songs = numberedSongs(30);
    ListedDownloadsPage shown(songs);
    QQuickItem *page = shown.page;
    QVERIFY(page);
    QTRY_VERIFY(findNamed(page, "downloaded:song0"));
    // Rows can be destroyed while the list scrolls, so the stops are held by guarded pointers. One
    // that has turned null by the end of the walk is passed over, not counted as missed.
    const QList<QPointer<QQuickItem>> stops = tabStopsIn(page);
    QList<QPointer<QQuickItem>> reached;
    const QStringList names = walkWithTab(shown.harness.window(), page, 400, &reached);
    // A check that fails inside walkWithTab() returns from that function alone; going on with half
    // a walk would just add misleading failures.
    if (QTest::currentTestFailed())
        return;
    for (const QPointer<QQuickItem> &stop : stops)
        QVERIFY2(!stop || reached.contains(stop), qPrintable(accessibleName(stop)));
    // Each row's song, its Remove button and its play button, in the list's order, each ringed
    // while it has the keyboard's focus.
    int last = -1;
    for (const Song &song : std::as_const(songs)) {
        // The names are in the order of the walk. A missing name gives -1, which is not greater
        // than the starting value of -1, so it fails even for the first song. With "Play" of song0
        // at index 2, its "Remove" has to be at index 1, and "Play" of song1 somewhere after 2.
        const int at = int(names.indexOf(QStringLiteral("Play Title of ") + song.id));
        QVERIFY2(at > last, qPrintable(song.id + QStringLiteral(": ") + names.join(QStringLiteral(", "))));
        QCOMPARE(names.value(at - 1), QStringLiteral("Remove Title of ") + song.id);
        last = at;
    }
    QSet<QString> ringed;
    // A second round over the controls the walk reached, this time giving each the focus directly
    // to look for its ring.
    for (const QPointer<QQuickItem> &control : std::as_const(reached)) {
        // A pooled row out of view has nothing to show.
        if (!control || !control->parentItem() || !control->parentItem()->isVisible())
            continue;
        // The Remove button shows with its row's focus, as Tab comes to it.
        for (QQuickItem *row = control; row; row = row->parentItem()) {
            if (row->objectName().startsWith(u"downloaded:"))
                row->forceActiveFocus(Qt::TabFocusReason);
        }
        control->forceActiveFocus(Qt::TabFocusReason);
        // A control never holds the focus unseen.
        QVERIFY2(control->isVisible() || !control->hasActiveFocus(), qPrintable(accessibleName(control)));
        if (!control->isVisible())
            continue;
        QQuickItem *ring = nullptr;
        // The search goes through everything below the control, so a row also finds the rings of
        // its buttons. The width sorts them out: a row 700 wide needs a ring of at least 696,
        // which the ring of a small button cannot be.
        for (QQuickItem *item : control->findChildren<QQuickItem *>(QStringLiteral("focusRing"))) {
            if (item->isVisible() && item->width() >= control->width() - 4)
                ring = item;
        }
        QVERIFY2(ring, qPrintable(accessibleName(control) + QStringLiteral(" shows no focus")));
        // "downloaded:song3" is noted as "downloaded", while a name without a colon is kept whole.
        ringed.insert(control->objectName().section(u':', 0, 0));
    }
    // The loop skips controls that are out of view, so this makes sure that at least one of each
    // kind was really looked at.
    for (const char *kind : {"downloaded", "trashButton", "playButton"})
        QVERIFY2(ringed.contains(QLatin1String(kind)), kind);
}

void DownloadsViewTest::theNextRowTakesTheRemovedRowsFocus_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::addRow("Delete, then Return on Remove") << true;
    QTest::addRow("the trash button, then Remove, clicked") << false;
}

// The row under a removed one takes its place and the focus, ringed when the removal was asked
// from the keyboard.
void DownloadsViewTest::theNextRowTakesTheRemovedRowsFocus()
{
    QFETCH(bool, byKeyboard);
    // The removed song stands between two others, so focus on "next" shows that the row below was
    // chosen and not the one above or the first of the list.
    ListedDownloadsPage shown({songAt("first", {}), songAt("gone", {}), songAt("next", {})});
    QQuickItem *page = shown.page;
    QVERIFY(page);
    QTRY_VERIFY(shown.harness.window().isExposed());
    QQuickWindow &window = shown.harness.window();
    QQuickItem *row = nullptr;
    // The lookup is part of the polled expression, so it is repeated until the row exists and has
    // a height.
    QTRY_VERIFY((row = findNamed(page, "downloaded:gone")) && row->height() > 0);
    auto *dialog = page->findChild<QObject *>("removalDialog");
    QVERIFY(dialog);
    if (byKeyboard) {
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Delete);
    } else {
        QTest::mouseMove(&window, centreInWindow(row));
        QQuickItem *trash = findNamed(row, "trashButton");
        QTRY_VERIFY(trash->isVisible() && laidOutWithin(trash, row));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centreInWindow(trash));
    }
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem *remove = findNamed(dialog->property("footer").value<QQuickItem *>(), "confirmRemove");
    QVERIFY(remove);
    QTRY_VERIFY(laidOutWithin(remove, dialog->property("footer").value<QQuickItem *>()));
    if (byKeyboard) {
        // The focus is set on the button directly, with Tab as the reason, so the whole removal
        // counts as asked from the keyboard.
        remove->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Return);
    } else {
        QTest::mouseClick(&window, Qt::LeftButton, {}, centreInWindow(remove));
    }
    QTRY_VERIFY(!findNamed(page, "downloaded:gone"));
    QQuickItem *next = findNamed(page, "downloaded:next");
    QVERIFY(next);
    // The focus moves on after the old row has gone, so it is polled for, and has to arrive in
    // both cases.
    QTRY_VERIFY(next->hasActiveFocus());
    QVERIFY(next->isVisible());
    // Qt Quick Controls sets visualFocus when the focus came by a key such as Tab, not by a click.
    // After the clicked removal the row therefore has the focus but shows no ring.
    QCOMPARE(next->property("visualFocus").toBool(), byKeyboard);
}

QTEST_MAIN(DownloadsViewTest)
#include "tst_downloadsview.moc"
