// The now-playing views over the real player controller (null audio output): empty states,
// the buttons' rules, a song that plays through every view, and the three player forms drawn.
#include "Lyrics.h"
#include "MacNowPlayingRightSidebarModel.h"
#include "MacPlayerPresentationViewModel.h"
#include "MacSidebarPlayerModel.h"
#include "MacWindowManager.h"
#include "FixtureServer.h"
#include "PlaybackRig.h"
#include "PlayerForms.h"
#include "TestPictures.h"
#include "QmlHarness.h"
#include "SongLyricsSource.h"
#include "StrictJsonWriter.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QAccessible>
#include <QCoroSignal>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

// Milliseconds allowed where a test waits on the audio engine, a file or the fixture server. The
// QTRY macros without an explicit timeout use Qt Test's default of five seconds, which suits
// changes that stay inside the views.
constexpr int kWait = 15000;

// The views' warnings. The audio engine's own lines, which the player relays under
// tunora.audio.mpv, are the library's: its null output reports a pause that meets its start
// ("[ao/null] illegal state: start() while paused") when keys toggle playback faster than its
// thread runs. The player's own failures are logged under tunora.audio and stay counted.
QStringList viewWarnings(WarningCollector &warnings)
{
    return warnings.take({QStringLiteral("tunora.audio.mpv")});
}

// Searches the whole tree below the root by objectName and gives null for a null root or an
// unknown name, so callers verify the result first. Several forms use the same names, "playButton"
// or "elapsed" for example, and findChild returns one match. Start the search at the form that is
// meant.
QQuickItem *child(QObject *root, const char *name)
{
    return root ? root->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
}

// A missing item yields a text that carries its name rather than a crash, so a failed QCOMPARE
// prints which item was not found.
QString textOf(QObject *root, const char *name)
{
    QQuickItem *item = child(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// Lines every half second from the start.
Lyrics halfSecondLyrics(int count)
{
    Lyrics lyrics;
    for (int i = 0; i < count; ++i)
        lyrics.lines.append(LyricLine{i * 0.5, std::nullopt, QStringLiteral("Line %1 of the song, long enough to wrap "
                                                                             "over more than one line in the panel")
                                                                  .arg(i)});
    return lyrics;
}

// The catalogue's lyrics, held until the test releases them.
class HeldLyricsSource final : public SongLyricsSource {
public:
    // Each call makes its own gate and suspends on it until releaseAll(). The slug is taken by
    // value because a coroutine keeps its parameters in its frame, where a reference could dangle
    // while it waits. The gate is shared between that frame and m_gates, so it outlives whichever
    // lets go first.
    QCoro::Task<std::optional<Lyrics>> lyrics(QString slug, std::stop_token stop) override
    {
        requests.append(slug);
        auto gate = std::make_shared<Wakeup>();
        m_gates.append(gate);
        // The stop token is looked at once the gate has opened. A cancelled request therefore
        // stays suspended until releaseAll() and then ends with Cancelled instead of an answer.
        co_await qCoro(gate.get(), &Wakeup::fired);
        if (stop.stop_requested())
            throw Cancelled();
        // A copy each: the answer serves every request.
        co_return std::optional<Lyrics>(answer);
    }

    void releaseAll()
    {
        // The list is emptied before the gates fire. Code resumed by fire() may ask for lyrics
        // again, which appends to m_gates, and that must not happen to the list being walked. Such
        // a new request waits for the next releaseAll().
        const auto gates = std::exchange(m_gates, {});
        for (const auto &gate : gates)
            gate->fire();
    }

    QStringList requests;
    // Left unset, a released request answers that the song has no lyrics. A test that expects
    // lines from this source sets it before the release.
    std::optional<Lyrics> answer;

private:
    // One gate for each request made since the last release.
    QList<std::shared_ptr<Wakeup>> m_gates;
};

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<none>");
}

// The role is read from the same interface as the name. NoRole stands for a missing item or
// interface and matches none of the roles the tests expect.
QAccessible::Role accessibleRole(QQuickItem *item)
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->role() : QAccessible::NoRole;
}

} // namespace

// Drives QML forms and their models against a real player. Each test calls launch() first,
// prepares songs through downloaded(), and builds a view with show() or a model directly. The
// generated audio and the downloads folder last for the whole run, while the rig is replaced per
// test and per data row. Harnesses and models are locals of a test, so they are gone before
// cleanup() destroys the player they point to.
class NowPlayingViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GeneratedAudio> m_audio;
    // Owns the player that launch() hands out by reference. It is null between tests, so
    // downloaded() and entry() may be called only after launch().
    std::unique_ptr<PlaybackRig> m_rig;
    // One folder for the whole run: lyrics written by one test are still there in the next. A test
    // that needs a song without lyrics has to remove the file itself or use an id of its own.
    QTemporaryDir m_downloads;

    // The lyrics a download of song `id` keeps, where the views look for them.
    bool writeDownloadedLyrics(const QString &id, const Lyrics &lyrics)
    {
        // mkpath also succeeds when the folder exists already, so this can run many times in the
        // one temporary folder.
        QDir(m_downloads.path()).mkpath(QStringLiteral("lyrics"));
        // The song id becomes the file name, and opening for writing truncates, so a second call
        // for the same id replaces the earlier lyrics.
        QFile file(m_downloads.filePath(QStringLiteral("lyrics/%1.json").arg(id)));
        // False when the file cannot be opened or nothing is written, which callers turn into a
        // test failure. The QFile closes on return, so the content is flushed before a view looks
        // for it.
        return file.open(QIODevice::WriteOnly) && file.write(StrictJsonWriter::write(lyrics)) > 0;
    }

    // Starts a fresh rig for the running test. The reference stays valid until cleanup() or
    // another launch().
    PlayerController &launch()
    {
        m_rig = std::make_unique<PlaybackRig>();
        return m_rig->startWithoutMix();
    }

    // A downloaded song that plays from its file.
    Song downloaded(const QString &id, int tone)
    {
        // The 20 seconds match the length of the generated audio. Tests rely on it when they wait
        // for a duration above 19 as the sign that the engine has read the file.
        Song song = testSong(id, 20.0);
        // The file is registered under the song's id before the song is returned, so it can be
        // found as soon as the song is played. The tone is an index into the two files made in
        // initTestCase(), hence 0 or 1.
        m_rig->downloads.audio.insert(id, QUrl::fromLocalFile(m_audio->path(tone)));
        return song;
    }

    PlaybackQueueEntry entry(const Song &song)
    {
        return m_rig->entry(song);
    }

    // Builds a view from a QML snippet and gives it the player as an initial property, so bindings
    // see the player from the first evaluation and required properties are satisfied. Further
    // initial properties come through extra, the downloads folder for instance.
    static QQuickItem *show(QmlHarness &harness, const QString &qml, PlayerController &player, QSize size,
                            const QVariantMap &extra = {})
    {
        QQmlComponent component(&harness.engine());
        component.setData(("import QtQuick\nimport Tunora.NowPlaying\n" + qml).toUtf8(), QUrl());
        // A snippet that does not compile has its reason printed here. The tests themselves see
        // just a view that fails their QVERIFY.
        if (component.isError())
            qWarning("%s", qPrintable(component.errorString()));
        // A copy, because the player is added to it. An entry called "player" in extra would be
        // replaced by the one inserted here.
        QVariantMap properties = extra;
        properties.insert(QStringLiteral("player"), QVariant::fromValue(&player));
        return harness.create(component, properties, size);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Switches accessibility on as if an assistive client were connected. Otherwise it depends
        // on the desktop the tests run on, and the checks on names, roles and press actions need
        // it.
        QAccessible::setActive(true);
        // Made once for the run, since the files are only read: two tones, so that neighbouring
        // songs in a queue can have different files.
        m_audio = std::make_unique<GeneratedAudio>(2, 20.0);
        // A failure in initTestCase() makes Qt Test skip the test functions, so missing audio is
        // reported once and not as a timeout in every test that plays.
        QVERIFY2(m_audio->isValid(), "sox could not make the test audio: run tools/install-deps.sh");
    }

    // Qt Test calls this after each data row, also when a QVERIFY has left the test early, so no
    // player carries its queue or volume into the next row.
    void cleanup() { m_rig.reset(); }

    void viewsWithNothingPlaying_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QSize>("size");
        QTest::newRow("sidebar player") << "MacSidebarPlayer {}" << QSize(260, 330);
        QTest::newRow("presentation") << "MacPlayerPresentationView {}" << QSize(1180, 720);
        QTest::newRow("side panel") << "MacNowPlayingRightSidebar {}" << QSize(350, 700);
        QTest::newRow("mini volume slider") << "MacMiniVolumeSlider {}" << QSize(140, 40);
        // The card and the compact bar need a presentation model beside the player. The row makes
        // one inside the form and binds its player to the form's own, which show() fills in.
        QTest::newRow("mini card") << "MacMiniCardPlayer { id: card; presentation: MacPlayerPresentationViewModel { player: "
                                      "card.player } }"
                                   << QSize(320, 640);
        QTest::newRow("compact bar") << "MacCompactBar { id: bar; presentation: MacPlayerPresentationViewModel { player: "
                                        "bar.player } }"
                                     << QSize(320, 120);
    }

    void viewsWithNothingPlaying()
    {
        QFETCH(QString, qml);
        QFETCH(QSize, size);
        PlayerController &player = launch();
        // Created before the engine and the view, so warnings raised while the QML loads and its
        // first bindings run are collected too.
        WarningCollector warnings;
        QmlHarness harness;
        QQuickItem *view = show(harness, qml, player, size);
        QVERIFY(view);
        // The test asserts that something does not happen, so there is no condition to poll. A
        // short run of the event loop lets deferred bindings and the first frames do their work
        // before the warnings are read.
        QTest::qWait(50);
        QCOMPARE(viewWarnings(warnings), QStringList());
    }

    // Tab walks every control of a form in reading order, each named for assistive technology by
    // its help text (or, without one, by what it does), and comes back round to the first.
    void tabReachesEveryControlInOrder_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("stops");
        // The expected names in Tab order. The play button is called "Pause" because a song is
        // playing when the walk starts.
        QTest::newRow("sidebar player")
            << "MacSidebarPlayer {}" << QSize(260, 360)
            << QStringList{"Open Now Playing", "Previous", "Pause", "Next", "Playback Position", "Mute", "Volume",
                           "Now Playing Lyrics", "Now Playing Queue", "Mini Player", "Full-Screen Player"};
        QTest::newRow("full screen") << fullScreenForm << QSize(1180, 720)
                                     << QStringList{"Close Full Screen Player", "Switch to Mini Player", "Volume",
                                                    "Playback Position", "Shuffle", "Previous Track", "Pause",
                                                    "Next Track", "Repeat", "Show Lyrics", "Show Queue"};
        QTest::newRow("mini card") << miniCardForm << QSize(320, 320)
                                   << QStringList{"Close Player", "Minimize Window", "Full Screen Mode", "More Options",
                                                  "Toggle Lyrics", "Toggle Queue", "Volume", "Playback Position",
                                                  "Shuffle", "Previous", "Pause", "Next", "Repeat"};
        QTest::newRow("compact bar") << compactBarForm << QSize(320, 120)
                                     << QStringList{"Expand to Card Mode", "Close Player", "Playback Position", "Shuffle",
                                                    "Previous", "Pause", "Next", "Repeat"};
        // The queue tab is chosen when the panel completes, so the walk covers the queue's
        // controls. "Title A" stands twice because two successive stops carry that name.
        QTest::newRow("side panel, queue")
            << "MacNowPlayingRightSidebar { Component.onCompleted: panel.selectQueueTab() }" << QSize(350, 700)
            << QStringList{"Lyrics", "Queue", "Close Panel", "Auto Mix Off", "Clear", "Title A", "Title A"};
    }

    void tabReachesEveryControlInOrder()
    {
        QFETCH(QString, qml);
        QFETCH(QSize, size);
        QFETCH(QStringList, stops);
        PlayerController &player = launch();
        player.play(entry(downloaded(QStringLiteral("A"), 0)));
        // The song has to be loaded first: without one the play, skip and progress controls are
        // disabled, as sidebarPlayerWithoutASong() checks, and Tab passes over disabled items.
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying() && player.duration() > 19, kWait);
        WarningCollector warnings;
        QmlHarness harness;
        QQuickItem *view = show(harness, qml, player, size);
        QVERIFY(view);
        // Key events go to the focus item of the active window. The focus is then put on the view
        // itself, so that the first Tab leads to the first control.
        harness.window().requestActivate();
        view->forceActiveFocus();

        QStringList reached;
        // One Tab more than there are stops. With 11 stops the loop presses 12 times, and the
        // twelfth must be back at the first name.
        for (int i = 0; i <= stops.size(); ++i) {
            QTest::keyClick(&harness.window(), Qt::Key_Tab);
            QQuickItem *focused = harness.window().activeFocusItem();
            // The names are gathered and compared after the loop, so a failure shows where the
            // whole walk departs from the table.
            reached.append(accessibleName(focused));
            // Shown: the stop draws its focus ring.
            auto *ring = focused ? focused->findChild<QQuickItem *>(QStringLiteral("focusRing")) : nullptr;
            // Fails for a stop that has no ring as well as for one whose ring is hidden, and names
            // that stop.
            QVERIFY2(ring && ring->isVisible(), qPrintable(reached.last()));
        }
        QCOMPARE(reached.mid(0, stops.size()), stops);
        QCOMPARE(reached.last(), stops.first());

        // Shift+Tab goes back the same way.
        QTest::keyClick(&harness.window(), Qt::Key_Backtab);
        // The forward walk ended on the first stop again, so a single step back has to wrap to the
        // last one.
        QCOMPARE(accessibleName(harness.window().activeFocusItem()), stops.last());
        QCOMPARE(viewWarnings(warnings), QStringList());
    }

    // Space and Return each press a focused control once; the table names the state it changes.
    void spaceAndReturnPressTheFocusedControl_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("owner"); // whose property the control changes
        QTest::addColumn<QString>("property");
        // The value after the first press, made with Space. The next column holds the value after
        // a second press on top of it, made with Return, so a toggle shows two different values
        // and a button that merely opens something shows the same value twice.
        QTest::addColumn<QVariant>("afterSpace");
        QTest::addColumn<QVariant>("afterReturn");
        const QString sidebar = QStringLiteral("MacSidebarPlayer {}");
        const QString panel = QStringLiteral("MacNowPlayingRightSidebar {}");
        // Held as a plain int because Qt Test requires streamed data to have exactly the type of
        // its column, and an enumerator would not match.
        const int button = QAccessible::Button;
        QTest::newRow("sidebar artwork") << sidebar << QSize(260, 360) << "artworkButton" << button
                                         << "Open Now Playing" << "player" << "showExpandedPlayer" << QVariant(true)
                                         << QVariant(true);
        QTest::newRow("sidebar play") << sidebar << QSize(260, 360) << "playButton" << button << "Pause" << "player"
                                      << "isPlaying" << QVariant(false) << QVariant(true);
        QTest::newRow("sidebar lyrics toggle") << sidebar << QSize(260, 360) << "lyricsToggle" << button
                                               << "Now Playing Lyrics" << "player" << "isRightSidebarOpen"
                                               << QVariant(true) << QVariant(false);
        // Mute goes from the starting volume to 0 and back to 0.8, so this row also depends on the
        // rule that muteAlwaysUnmutesTo08() checks.
        QTest::newRow("sidebar mute") << sidebar << QSize(260, 360) << "muteButton" << button << "Mute" << "player"
                                      << "volume" << QVariant(0.0) << QVariant(0.8);
        QTest::newRow("full-screen shuffle") << fullScreenForm << QSize(1180, 720) << "shuffleButton" << button
                                             << "Shuffle" << "player" << "isShuffleEnabled" << QVariant(true)
                                             << QVariant(false);
        // The two presses walk the repeat modes from off to All and then to One. They are cast to
        // int because the test reads enumeration properties as numbers.
        QTest::newRow("full-screen repeat") << fullScreenForm << QSize(1180, 720) << "repeatButton" << button
                                            << "Repeat" << "player" << "repeatMode"
                                            << QVariant(int(PlayerController::RepeatMode::All))
                                            << QVariant(int(PlayerController::RepeatMode::One));
        QTest::newRow("full-screen queue toggle") << fullScreenForm << QSize(1180, 720) << "showQueueButton" << button
                                                  << "Show Queue" << "presentation" << "isLyricsPanel"
                                                  << QVariant(false) << QVariant(false);
        // The crossfade switch belongs to the queue side of the full-screen player, so this row's
        // presentation calls showQueue() as soon as it completes.
        QTest::newRow("full-screen crossfade switch")
            << "MacPlayerFullScreenLayout { id: form; presentation: MacPlayerPresentationViewModel { "
               "player: form.player; Component.onCompleted: showQueue() } }"
            << QSize(1180, 720) << "crossfadeSwitch" << int(QAccessible::CheckBox) << "Crossfade" << "presentation"
            << "isCrossfadeEnabled" << QVariant(true) << QVariant(false);
        QTest::newRow("mini card queue toggle") << miniCardForm << QSize(320, 640) << "queueToggle" << button
                                                << "Toggle Queue" << "presentation" << "isQueueFlyoutOpen"
                                                << QVariant(true) << QVariant(false);
        QTest::newRow("mini card window button") << miniCardForm << QSize(320, 640) << "fullScreenButton" << button
                                                 << "Full Screen Mode" << "presentation" << "isFullScreen"
                                                 << QVariant(true) << QVariant(true);
        QTest::newRow("compact bar play") << compactBarForm << QSize(320, 120) << "playButton" << button << "Pause"
                                          << "player" << "isPlaying" << QVariant(false) << QVariant(true);
        QTest::newRow("side panel queue tab") << panel << QSize(350, 700) << "queueTab" << int(QAccessible::PageTab)
                                              << "Queue" << "player" << "rightSidebarTab"
                                              << QVariant(int(PlayerController::MacRightSidebarTab::Queue))
                                              << QVariant(int(PlayerController::MacRightSidebarTab::Queue));
    }

    void spaceAndReturnPressTheFocusedControl()
    {
        QFETCH(QString, qml);
        QFETCH(QSize, size);
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, owner);
        QFETCH(QString, property);
        QFETCH(QVariant, afterSpace);
        QFETCH(QVariant, afterReturn);
        PlayerController &player = launch();
        player.play(entry(downloaded(QStringLiteral("A"), 0)));
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), kWait);
        WarningCollector warnings;
        QmlHarness harness;
        QQuickItem *view = show(harness, qml, player, size);
        QVERIFY(view);
        // The state to watch lives either in the player or in an object the view exposes as a
        // property, here its presentation. The cast gives both branches of the conditional the
        // same type.
        QObject *target = owner == u"player" ? static_cast<QObject *>(&player)
                                               : view->property(owner.toUtf8()).value<QObject *>();
        // Null when the form has no property of that name, which would otherwise look like a
        // control that does nothing.
        QVERIFY(target);
        QQuickItem *item = child(view, control.toUtf8());
        QVERIFY(item);
        QCOMPARE(int(accessibleRole(item)), role);
        QCOMPARE(accessibleName(item), name);
        // The string form of the signal is needed because the item is known here only as a
        // QQuickItem, which has no clicked signal of its own. The real type supplies it at run
        // time.
        QSignalSpy clicks(item, SIGNAL(clicked()));

        QTRY_VERIFY(item->isVisible()); // a panel may still be fading in
        harness.window().requestActivate();
        // The focus arrives as if by Tab, because the ring that is checked next belongs to
        // keyboard focus.
        item->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(item->hasActiveFocus());
        QVERIFY(item->findChild<QQuickItem *>(QStringLiteral("focusRing"))->isVisible());
        // Reads the watched property afresh on every call, as QTRY_COMPARE needs. An enumeration
        // is turned into its number, so RepeatMode::All can equal the int in the table. Other
        // values pass through unchanged.
        const auto value = [&] {
            const QVariant current = target->property(property.toUtf8());
            return current.metaType().flags().testFlag(QMetaType::IsEnumeration) ? QVariant(current.toInt()) : current;
        };
        QTest::keyClick(&harness.window(), Qt::Key_Space);
        QTRY_COMPARE(value(), afterSpace);
        // The count matters beside the state: a key that clicked twice could flip a toggle and
        // flip it back, or press a button that hides the repetition.
        QCOMPARE(clicks.size(), 1);
        QTest::keyClick(&harness.window(), Qt::Key_Return);
        QTRY_COMPARE(value(), afterReturn);
        QCOMPARE(clicks.size(), 2);
        // Enter on the keypad is a different key from Return. The table has no value for a third
        // press, so only the click is counted.
        QTest::keyClick(&harness.window(), Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(clicks.size(), 3);
        // Voice control and switch access press through the accessible's Press, as Space does.
        const QVariant beforePress = value();
        QAccessible::queryAccessibleInterface(item)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(clicks.size(), 4);
        // Where the two columns agree, as for the button that opens Now Playing, another press
        // leaves the value as it was and the click count is the evidence. For the others the
        // fourth press has to change it.
        if (afterSpace != afterReturn)
            QTRY_VERIFY(value() != beforePress);
        // The window manager is one object for the whole process. A row that went full screen
        // would otherwise hand its window state to the next row.
        MacWindowManager::shared().restoreStandardWindow();
        QCOMPARE(viewWarnings(warnings), QStringList());
    }

    // A lyrics list is one stop: the arrow keys choose a line and Return seeks to it.
    void theKeyboardSeeksToALyricLine()
    {
        PlayerController &player = launch();
        // Written before the song starts, so the panel finds the lyrics as soon as it is given the
        // player and the folder.
        QVERIFY(writeDownloadedLyrics(QStringLiteral("A"), halfSecondLyrics(40)));
        player.play(entry(downloaded(QStringLiteral("A"), 0)));
        QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 19, kWait);
        // Paused right after loading, because the list starts on the sung line and that changes
        // every half second. From here the position moves only through the seek under test.
        player.togglePlayPause();
        QVERIFY(!player.isPlaying());
        WarningCollector warnings;
        QmlHarness harness;
        // The folder is passed with the player at creation, which lets the panel read the lyrics
        // of the song that is already current.
        QQuickItem *view = show(harness, "MacNowPlayingRightSidebar {}", player, {350, 700},
                                {{QStringLiteral("downloadsFolder"), m_downloads.path()}});
        QVERIFY(view);
        QQuickItem *list = child(view, "lyricsList");
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(int(accessibleRole(list)), int(QAccessible::List));
        QCOMPARE(accessibleName(list), QStringLiteral("Lyrics"));

        harness.window().requestActivate();
        list->forceActiveFocus(Qt::TabFocusReason);
        // It starts on the sung line (the first while nothing has played) and moves line by line.
        QCOMPARE(list->property("keyboardRow").toInt(), 0);
        // Six steps down and one up from row 0 end on row 5. That line starts at 5 * 0.5 = 2.5 s,
        // the position expected after Return.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(&harness.window(), Qt::Key_Down);
        QTest::keyClick(&harness.window(), Qt::Key_Up);
        QCOMPARE(list->property("keyboardRow").toInt(), 5);
        QTest::keyClick(&harness.window(), Qt::Key_Return);
        // The seek finishes in the engine's own time, so the test waits for its end and accepts a
        // position within 0.3 s, less than the distance to the neighbouring lines.
        QTRY_VERIFY_WITH_TIMEOUT(!player.isSeeking() && std::abs(player.position() - 2.5) < 0.3, kWait);
        QCOMPARE(viewWarnings(warnings), QStringList());
    }

    // Times keep every digit in a cell of one width: a changing second moves nothing beside it.
    void timeDigitsKeepTheirPlaces_data()
    {
        QTest::addColumn<QStringList>("times");
        // The times of one row have the same number of characters, since the cells of the first
        // are compared with those of all the others. They mix narrow digits such as 1 with wide
        // ones such as 8.
        QTest::newRow("elapsed") << QStringList{"0:00", "1:11", "4:47", "8:08", "9:59"};
        QTest::newRow("remaining") << QStringList{"-0:00", "-1:11", "-7:41", "-3:08"};
        QTest::newRow("ten minutes and more") << QStringList{"10:00", "11:11", "58:36"};
    }

    void timeDigitsKeepTheirPlaces()
    {
        QFETCH(QStringList, times);
        WarningCollector warnings;
        QmlHarness harness;
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport Tunora.NowPlaying\nTimeLabel { pixelSize: 11 }", QUrl());
        QQuickItem *label = harness.create(component, {}, {200, 40});
        QVERIFY(label);
        // Collects the right edge of each character cell. The cells sit in the label's last child
        // item, and children without a "character" property are passed over because they are not
        // cells.
        const auto cells = [label] {
            QList<qreal> edges;
            auto *row = label->childItems().last();
            for (QQuickItem *cell : row->childItems())
                if (cell->property("character").isValid())
                    edges.append(cell->x() + cell->width());
            return edges;
        };
        label->setProperty("text", times.first());
        // The cells have to exist before their edges are recorded, one for each character: "0:00"
        // gives four.
        QTRY_COMPARE(cells().size(), times.first().size());
        const qreal width = label->implicitWidth();
        const QList<qreal> edges = cells();
        for (const QString &time : times) {
            label->setProperty("text", time);
            // The edges must equal those of the first time, not merely be close to evenly spaced,
            // so a cell that took the width of its digit would fail here.
            QTRY_COMPARE(cells(), edges);
            QCOMPARE(label->implicitWidth(), width);
        }
        QCOMPARE(viewWarnings(warnings), QStringList());
    }

    // A song that cannot start says why in the sidebar player and the full screen, and the
    // message goes with the next song that plays.
    void aSongThatCannotPlaySaysWhy_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QSize>("size");
        QTest::newRow("sidebar player") << "MacSidebarPlayer {}" << QSize(260, 400);
        QTest::newRow("full screen") << fullScreenForm << QSize(1180, 720);
    }

    void aSongThatCannotPlaySaysWhy()
    {
        QFETCH(QString, qml);
        QFETCH(QSize, size);
        PlayerController &player = launch();
        WarningCollector warnings;
        QmlHarness harness;
        QQuickItem *view = show(harness, qml, player, size);
        QVERIFY(view);
        QQuickItem *line = child(view, "errorMessage");
        QVERIFY(line);
        // The message item exists from the start and is hidden, so its later appearance is due to
        // the failed song and not to the form having just been built.
        QVERIFY(!line->isVisible());

        // Neither downloaded nor with an audio address.
        player.play(entry(testSong(QStringLiteral("X"), 20.0)));
        // Spelled out in full, because the same words are expected both in the visible text and as
        // the accessible name of the alert.
        const QString why = QStringLiteral("Verified R2 audio is unavailable for this song.");
        QTRY_VERIFY(line->isVisible());
        QCOMPARE(textOf(view, "errorText"), why);
        // Text can be set and still be laid out with no height, which a comparison of the string
        // alone would not notice.
        QVERIFY(child(view, "errorText")->height() > 0);
        QCOMPARE(int(accessibleRole(line)), int(QAccessible::AlertMessage));
        QCOMPARE(accessibleName(line), why);

        player.play(entry(downloaded(QStringLiteral("A"), 0)));
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), kWait);
        // The check waits for playback first and then for the message to go, so it ties the
        // clearing to a song that really plays.
        QTRY_VERIFY(!line->isVisible());
        QCOMPARE(viewWarnings(warnings), QStringList());
    }

    void theActiveLyricLineGrowsAndTheLastOneShrinksBack()
    {
        WarningCollector warnings;
        QmlHarness harness;
        // The list is created directly rather than through show(), which would hand it a player.
        // Lines and active index are set by hand, so no audio timing enters the test.
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport Tunora.NowPlaying\n"
                          "TimedLyricsList { lines: [\"one\", \"two\", \"three\"]; activeIndex: 0 }",
                          QUrl());
        QQuickItem *list = harness.create(component, {}, {400, 400});
        QVERIFY(list);
        // Finds a line's text item by its words, looking two levels below the list's content item:
        // the rows and then their children. It returns null until the row has been made, which is
        // why the first use is a retry.
        const auto label = [list](const QString &line) -> QQuickItem * {
            auto *content = list->property("contentItem").value<QQuickItem *>();
            for (QQuickItem *row : content->childItems())
                for (QQuickItem *item : row->childItems())
                    if (item->property("text").toString() == line)
                        return item;
            return nullptr;
        };
        const auto pixelSize = [](QQuickItem *line) { return line->property("font").value<QFont>().pixelSize(); };
        QTRY_VERIFY(label("one") && label("two"));
        // These pointers are kept across the change of the active line, so the checks below follow
        // the same two items through their animation.
        QQuickItem *one = label("one");
        QQuickItem *two = label("two");
        // Settled: the look of each line, and rows as high as their lines appear.
        QTRY_COMPARE(pixelSize(one), 26);
        QTRY_VERIFY(qAbs(one->scale() - 1.02) < 1e-6);
        QCOMPARE(pixelSize(two), 20);
        QCOMPARE(two->scale(), 1.0);
        // An item's scale does not change its layout height. The row has to take the scaled height
        // itself, or the enlarged line would overlap its neighbours.
        QCOMPARE(one->parentItem()->height(), one->height() * one->scale());

        list->setProperty("activeIndex", 1);
        // The new line takes the large font at once and grows into it by its scale.
        QCOMPARE(pixelSize(two), 26);
        // Read before the event loop can advance the animation. At 26 pixels a scale near 20 / 26
        // = 0.77 makes the line look as large as it did at 20 pixels, so the switch of font shows
        // no jump.
        QVERIFY(two->scale() < 0.8);
        QTRY_VERIFY(qAbs(two->scale() - 1.02) < 1e-6);
        // The last one keeps the large font while it shrinks, then takes the small one.
        QTRY_COMPARE(pixelSize(one), 20);
        QTRY_VERIFY(qAbs(one->scale() - 1.0) < 1e-6);
        // Both rows are measured again after the animations: the active one includes its scale of
        // 1.02, the other is back to the plain height of its text.
        QCOMPARE(two->parentItem()->height(), two->height() * two->scale());
        QCOMPARE(one->parentItem()->height(), one->height());
        QCOMPARE(viewWarnings(warnings), QStringList());
    }

    void sidebarTrackLineSharesItsWidth_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        // Names the rule for the row and also selects the check: the test looks at the whole word
        // "halves" or at a leading "artist". Rewording these texts can send a row to another
        // branch.
        QTest::addColumn<QString>("shape");
        const QString longText = QStringLiteral("A name long enough to fill the whole sidebar line twice over");
        QTest::newRow("short title") << "Hi" << longText << "artist takes what the title leaves";
        QTest::newRow("both long") << longText << longText << "halves";
        QTest::newRow("short artist") << longText << "Bo" << "title takes what the artist leaves";
    }

    void sidebarTrackLineSharesItsWidth()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, shape);
        PlayerController &player = launch();
        Song song = downloaded(QStringLiteral("A"), 0);
        song.title = title;
        song.artist = ArtistSummary{std::nullopt, artist, std::nullopt};
        // Played as a queue rather than through entry(), with the title and artist already
        // changed, because the texts are taken from the song in the queue.
        player.play(QList<Song>{song}, 0, QStringLiteral("catalog"));
        QmlHarness harness;
        QQuickItem *view = show(harness, "MacSidebarPlayer {}", player, {260, 330});
        QVERIFY(view);
        QQuickItem *titleText = child(view, "title");
        QQuickItem *artistText = child(view, "artist");
        QTRY_VERIFY(titleText->property("text").toString() == title);
        // The width that title and artist share is that of the title's grandparent item.
        const qreal line = titleText->parentItem()->parentItem()->width();
        // The line is used to its end, never beyond it.
        QVERIFY(titleText->width() + 4 + artistText->width() <= line + 0.5);
        // The 4 is the gap between the two texts. Together with the check before it this pins
        // their sum to the line's width, at most half a pixel over and one pixel short.
        QVERIFY(titleText->width() + 4 + artistText->width() >= line - 1);
        // With two long texts the artist gets exactly half. In the other rows the short text keeps
        // its natural width and the long one is cut to the remainder.
        if (shape == u"halves")
            QCOMPARE(artistText->width(), line / 2);
        else if (shape.startsWith(u"artist"))
            QCOMPARE(titleText->width(), titleText->implicitWidth());
        else
            QCOMPARE(artistText->width(), artistText->implicitWidth());
    }

    // The play button's tooltip says what a press does now: a click that pauses turns it to "Play"
    // under the pointer, whether the tooltip was up already or still waiting for its delay.
    void theSidebarPlayTooltipFollowsAClick_data()
    {
        QTest::addColumn<bool>("waitForTooltip");
        QTest::newRow("clicked at once") << false;
        QTest::newRow("clicked under the tooltip") << true;
    }

    void theSidebarPlayTooltipFollowsAClick()
    {
        QFETCH(bool, waitForTooltip);
        PlayerController &player = launch();
        player.play(entry(downloaded(QStringLiteral("A"), 0)));
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), kWait);
        QmlHarness harness;
        QQuickItem *view = show(harness, "MacSidebarPlayer {}", player, {260, 360});
        QVERIFY(view);
        QQuickWindow &window = harness.window();
        // The window must be on screen before the pointer is moved over it, since hover depends on
        // the delivered mouse events.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem *play = child(view, "playButton");
        QTRY_VERIFY(play->isEnabled());
        const QPoint centre = play->mapToScene(play->boundingRect().center()).toPoint();
        // The pointer is first parked in a corner outside the button, so the next move really
        // enters it and starts the hover.
        QTest::mouseMove(&window, QPoint(1, 1));
        QTest::mouseMove(&window, centre);
        QTRY_VERIFY(play->property("hovered").toBool());
        // The button's attached tooltip, read where the tooltip's type is known.
        QQmlComponent reader(&harness.engine());
        reader.setData("import QtQuick\nimport QtQuick.Controls\nQtObject { function tipOf(item) { return item.ToolTip.toolTip } }",
                       QUrl());
        std::unique_ptr<QObject> tips(reader.create());
        QVERIFY2(tips, qPrintable(reader.errorString()));
        QVariant found;
        // A function declared in QML takes and returns QVariant when it is called from C++, so the
        // button goes in and the tooltip comes out wrapped in one.
        QMetaObject::invokeMethod(tips.get(), "tipOf", Q_RETURN_ARG(QVariant, found), Q_ARG(QVariant, QVariant::fromValue<QObject *>(play)));
        auto *tip = found.value<QObject *>();
        QVERIFY(tip);
        // In this branch the tooltip is up and reads "Pause" before the click. In the other the
        // click comes straight after the hover, while the tooltip is still on its delay.
        if (waitForTooltip) {
            QTRY_VERIFY(tip->property("visible").toBool());
            QCOMPARE(tip->property("text").toString(), QStringLiteral("Pause"));
        }
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(!player.isPlaying());
        QCOMPARE(accessibleName(play), QStringLiteral("Play"));
        // The pointer has not moved since the click, so the tooltip has to stay or turn up by
        // itself, and with the new text.
        QTRY_VERIFY(tip->property("visible").toBool());
        QCOMPARE(tip->property("text").toString(), QStringLiteral("Play"));
    }

    void sidebarPlayerWithoutASong()
    {
        PlayerController &player = launch();
        QmlHarness harness;
        QQuickItem *view = show(harness, "MacSidebarPlayer {}", player, {260, 330});
        QVERIFY(view);
        QCOMPARE(textOf(view, "title"), QStringLiteral("No track selected"));
        QCOMPARE(textOf(view, "artist"), QStringLiteral("\u2013 Tunora"));
        // These act on a song and are disabled without one. The mute button is among them although
        // the volume slider is not.
        for (const char *name : {"previousButton", "playButton", "nextButton", "muteButton", "progressSlider"})
            QVERIFY2(!child(view, name)->isEnabled(), name);
        // Volume, side panel and the other player forms can be used before anything plays.
        for (const char *name : {"volumeSlider", "lyricsToggle", "queueToggle", "miniPlayerButton", "fullScreenButton"})
            QVERIFY2(child(view, name)->isEnabled(), name);
    }

    void shortQueuesSkipWithinTheSong_data()
    {
        QTest::addColumn<int>("queueLength");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<double>("from"); // seconds into the first song, paused there
        // A value below zero also tells the test to expect the other song to be playing instead of
        // comparing a position.
        QTest::addColumn<double>("expectedPosition"); // -1: another entry plays
        QTest::addColumn<int>("expectedIndex");
        // One entry: 15 s within the song. Going back from 18 s, the previous-song rule would land
        // on 0 s instead of 3 s.
        QTest::newRow("one entry, next") << 1 << true << 2.0 << 17.0 << 0;
        QTest::newRow("one entry, previous") << 1 << false << 18.0 << 3.0 << 0;
        // Two entries: songs change; previous past 3 s starts the song again, where 15 s back
        // would land on 3 s.
        QTest::newRow("two entries, next") << 2 << true << 2.0 << -1.0 << 1;
        QTest::newRow("two entries, previous past 3 s") << 2 << false << 18.0 << 0.0 << 0;
    }

    void shortQueuesSkipWithinTheSong()
    {
        QFETCH(int, queueLength);
        QFETCH(bool, forward);
        QFETCH(double, from);
        QFETCH(double, expectedPosition);
        QFETCH(int, expectedIndex);
        PlayerController &player = launch();
        QList<Song> songs;
        for (int i = 0; i < queueLength; ++i)
            songs.append(downloaded(QStringLiteral("S%1").arg(i), i));
        player.play(songs, 0, QStringLiteral("catalog"));

        MacSidebarPlayerModel sidebar;
        sidebar.setPlayer(&player);
        // Both models control the same player, so the two passes differ only in which model
        // receives the press.
        MacPlayerPresentationViewModel presentation;
        presentation.setPlayer(&player);
        // Both forms follow the same rule.
        for (const bool fromSidebar : {true, false}) {
            // The first pass may have left the second song playing. Starting entry 0 again gives
            // the second pass the same beginning.
            player.playQueueEntry(0);
            QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 19 && player.position() > 0.1, kWait);
            // Paused, so that the position moves only by the buttons.
            player.togglePlayPause();
            // seek() takes a fraction of the duration, not seconds: 2 s in a 20 s song is 0.1.
            // That is why the duration had to be known first.
            player.seek(from / player.duration());
            QTRY_VERIFY_WITH_TIMEOUT(!player.isSeeking(), kWait);
            // QCOMPARE compares doubles with a small relative tolerance, so a rounding error from
            // the division does not matter here.
            QCOMPARE(player.position(), from);
            if (forward)
                fromSidebar ? sidebar.next() : presentation.nextOrSkipForward();
            else
                fromSidebar ? sidebar.previous() : presentation.previousOrSkipBack();
            QTRY_COMPARE_WITH_TIMEOUT(int(player.currentIndex()), expectedIndex, kWait);
            if (expectedPosition >= 0) {
                QTRY_VERIFY_WITH_TIMEOUT(!player.isSeeking(), kWait);
                QCOMPARE(player.position(), expectedPosition);
                // Moving within the song, or back to its start, must leave a paused player paused.
                QVERIFY(!player.isPlaying());
            } else {
                // Changing to another song starts it, even though the player was paused before the
                // press.
                QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying() && player.current()->id == u"S1", kWait);
            }
        }
    }

    void muteAlwaysUnmutesTo08_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("afterFirst");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<double>("afterSecond");
        // Unmuting goes to 0.8 and not back to the 0.35 it was muted from.
        QTest::newRow("from 0.35") << 0.35 << 0.0 << "speaker.slash.fill" << 0.8;
        QTest::newRow("from silent") << 0.0 << 0.8 << "speaker.wave.2.fill" << 0.0;
        // Exactly 0 counts as silent. A volume of 0.001 is still sound, so the first press mutes
        // it rather than raising it.
        QTest::newRow("from a tiny volume") << 0.001 << 0.0 << "speaker.slash.fill" << 0.8;
    }

    void muteAlwaysUnmutesTo08()
    {
        QFETCH(double, start);
        QFETCH(double, afterFirst);
        QFETCH(QString, symbol);
        QFETCH(double, afterSecond);
        PlayerController &player = launch();
        player.play(entry(downloaded(QStringLiteral("A"), 0)));
        MacSidebarPlayerModel sidebar;
        sidebar.setPlayer(&player);
        // Set after the model is attached, so the symbol read next also shows that the model
        // follows the player's volume.
        player.setVolume(start);
        QCOMPARE(sidebar.muteSymbol(), start == 0 ? "speaker.slash.fill" : "speaker.wave.2.fill");
        sidebar.toggleMute();
        QCOMPARE(player.volume(), afterFirst);
        QCOMPARE(sidebar.muteSymbol(), symbol);
        sidebar.toggleMute();
        QCOMPARE(player.volume(), afterSecond);
    }

    void sidePanelTogglesAndPresentationRequests()
    {
        PlayerController &player = launch();
        MacSidebarPlayerModel sidebar;
        sidebar.setPlayer(&player);
        player.toggleRightSidebar(PlayerController::MacRightSidebarTab::Queue);
        QVERIFY(sidebar.isQueueOpen());
        // With the panel open on the queue this changes the tab and leaves the panel open. The
        // same call with the lyrics already showing closes it.
        sidebar.toggleLyrics();
        QVERIFY(sidebar.isLyricsOpen());
        QVERIFY(!sidebar.isQueueOpen());
        sidebar.toggleLyrics();
        QVERIFY(!player.isRightSidebarOpen());
        QVERIFY(!sidebar.isLyricsOpen());

        // The player is put in another mode first, so that the Mini seen afterwards is the work of
        // openMiniPlayer().
        player.setMacPlayerMode(PlayerController::MacPlayerMode::FullScreen);
        sidebar.openMiniPlayer();
        QCOMPARE(player.macPlayerMode(), PlayerController::MacPlayerMode::Mini);
        QVERIFY(player.showExpandedPlayer());
        player.setShowExpandedPlayer(false);
        // Opening the presentation again keeps the form last used, Mini here, where
        // openMiniPlayer() had chosen one.
        sidebar.openPresentation();
        QCOMPARE(player.macPlayerMode(), PlayerController::MacPlayerMode::Mini);
        QVERIFY(player.showExpandedPlayer());
    }

    // QML binds the panel's player, downloads folder and lyrics source in any order; whichever
    // comes last, the downloaded lyrics are read.
    void sidePanelReadsTheDownloadedLyricsWhateverTheBindingOrder_data()
    {
        QTest::addColumn<QString>("order");
        // The six orders of three inputs: p for the player, s for the lyrics source and f for the
        // folder.
        for (const char *order : {"psf", "pfs", "spf", "sfp", "fps", "fsp"})
            QTest::newRow(order) << QString::fromLatin1(order);
    }

    void sidePanelReadsTheDownloadedLyricsWhateverTheBindingOrder()
    {
        QFETCH(QString, order);
        PlayerController &player = launch();
        QVERIFY(writeDownloadedLyrics(QStringLiteral("Q"), halfSecondLyrics(3)));
        // Current, waiting to be played.
        player.addToQueue(testSong(QStringLiteral("Q"), 20.0), std::nullopt, QStringLiteral("catalog"));

        // Its answer is unset and its gates stay shut, so the three lines can come from the
        // downloaded file alone. It is declared before the panel and therefore outlives it.
        HeldLyricsSource source;
        MacNowPlayingRightSidebarModel panel;
        for (const QChar input : order) {
            if (input == u'p')
                panel.setPlayer(&player);
            else if (input == u's')
                panel.setLyricsSource(&source);
            else
                panel.setDownloadsFolder(m_downloads.path());
        }
        // Compared without waiting: the file is read while the last input is being set, and a
        // request already made to the source must not keep the panel in its loading state.
        QCOMPARE(panel.lyricLines().size(), 3);
        QVERIFY(!panel.isLoadingLyrics());
        // In the orders where the source came before the folder, a request may still be suspended.
        // It is let go while both the source and the panel exist.
        source.releaseAll();
    }

    // The next song's lyrics are on their way: nothing of the song before is shown, highlighted
    // or clickable against the new song, in the side panel and in the presentation alike.
    void theSongBeforeLeavesNoLyricsBehind()
    {
        PlayerController &player = launch();
        QVERIFY(writeDownloadedLyrics(QStringLiteral("L1"), halfSecondLyrics(40)));
        // The folder is shared by the whole run. Without a file for L2 its lyrics have to come
        // from the held source, which keeps the gap between the songs open.
        QFile::remove(m_downloads.filePath(QStringLiteral("lyrics/L2.json")));
        HeldLyricsSource source;
        // Two lines, against the 40 of L1, so the final count tells whose lyrics are shown.
        source.answer = halfSecondLyrics(2);
        MacNowPlayingRightSidebarModel panel;
        panel.setPlayer(&player);
        panel.setDownloadsFolder(m_downloads.path());
        panel.setLyricsSource(&source);
        MacPlayerPresentationViewModel presentation;
        presentation.setPlayer(&player);
        presentation.setDownloadsFolder(m_downloads.path());
        presentation.setLyricsSource(&source);

        player.play(QList<Song>{downloaded(QStringLiteral("L1"), 0), downloaded(QStringLiteral("L2"), 1)}, 0,
                    QStringLiteral("catalog"));
        QTRY_VERIFY_WITH_TIMEOUT(panel.activeLineIndex() >= 3 && presentation.activeLineIndex() >= 3, kWait);
        player.next();
        QCOMPARE(player.current()->id, QStringLiteral("L2"));
        // Past the start of L2 the first line of the old lyrics, at 0 s, would count as sung if
        // those lyrics were still held.
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 0.1, kWait);
        QVERIFY(panel.isLoadingLyrics());
        // The two models are read by property name through QObject, so one loop holds both to the
        // same rule.
        for (QObject *model : {static_cast<QObject *>(&panel), static_cast<QObject *>(&presentation)}) {
            QCOMPARE(model->property("lyricLines").toStringList(), QStringList());
            QVERIFY(!model->property("hasLyricLines").toBool());
            QCOMPARE(model->property("activeLineIndex").toInt(), -1);
        }
        // A click where line 30 of the song before was asks nothing of the new song.
        panel.seekToLine(30);
        presentation.seekToLine(30);
        QVERIFY(!player.isSeeking());
        QVERIFY(player.position() < 5);

        // Opens the gates of both models at once. Each asked the source for itself, so each is
        // waited for.
        source.releaseAll();
        QTRY_COMPARE(panel.lyricLines().size(), 2);
        QTRY_COMPARE(presentation.lyricLines().size(), 2);
    }

    void sidePanelQueueAndHistory()
    {
        PlayerController &player = launch();
        MacNowPlayingRightSidebarModel panel;
        panel.setPlayer(&player);
        QCOMPARE(panel.autoMixLabel(), QStringLiteral("Auto Mix Off"));
        QCOMPARE(panel.queueModel()->count(), 0);
        QVERIFY(panel.history().isEmpty());

        for (int i = 0; i < 30; ++i)
            player.addToRecentlyPlayed(testSong(QStringLiteral("H%1").arg(i), 20.0));
        // History shows the newest songs first and stops at twelve: after H0 to H29 it begins with
        // H29.
        QCOMPARE(panel.history().size(), 12);
        QCOMPARE(panel.history().first().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Title H29"));

        // A history row plays its song alone, as a catalogue entry.
        m_rig->downloads.audio.insert(QStringLiteral("H27"), QUrl::fromLocalFile(m_audio->path(0)));
        // Index 2 counts from the newest, H29, H28 and then H27, which is why H27 was given an
        // audio file.
        panel.playHistorySong(2);
        QCOMPARE(player.queue().size(), 1);
        QCOMPARE(player.queue().first().song.id, QStringLiteral("H27"));
        QCOMPARE(player.queue().first().source, QStringLiteral("catalog"));
        QCOMPARE(panel.title(), QStringLiteral("Title H27"));

        panel.selectQueueTab();
        QVERIFY(!panel.isLyricsTab());
        player.setIsRightSidebarOpen(true);
        panel.close();
        QVERIFY(!player.isRightSidebarOpen());
        // Closing the panel keeps its tab, so it opens on the queue again.
        QCOMPARE(player.rightSidebarTab(), PlayerController::MacRightSidebarTab::Queue);
    }

    void presentationLabelsAndModes()
    {
        PlayerController &player = launch();
        MacPlayerPresentationViewModel presentation;
        presentation.setPlayer(&player);
        // These are the texts and the colour shown before any song is known. The times are dashes,
        // not zeros.
        QCOMPARE(presentation.title(), QStringLiteral("Not Playing"));
        QCOMPARE(presentation.elapsedText(), QStringLiteral("--:--"));
        QCOMPARE(presentation.remainingText(), QStringLiteral("--:--"));
        QCOMPARE(presentation.ambientColor(), QColor(62, 62, 68));
        QCOMPARE(presentation.autoPlayLabel(), QStringLiteral("AutoPlay"));

        player.setMacPlayerMode(PlayerController::MacPlayerMode::Mini);
        // The mode is set before appear(), which takes the form to show from the controller.
        presentation.appear();
        QVERIFY(presentation.isMiniCard());
        QCOMPARE(presentation.miniCardHeight(), 320);
        presentation.toggleQueueFlyout();
        // An open flyout adds another 320 to the card's 320.
        QCOMPARE(presentation.miniCardHeight(), 640);
        // Opening the lyrics replaces the queue flyout. The height stays at 640, since the two do
        // not stack.
        presentation.toggleLyricsFlyout();
        QVERIFY(presentation.isLyricsFlyoutOpen());
        QCOMPARE(presentation.miniCardHeight(), 640);
        presentation.showCompactBar();
        // The trip through the compact bar must not lose the open lyrics flyout.
        presentation.showMiniCard();
        QVERIFY(presentation.isLyricsFlyoutOpen());
        presentation.toggleLyricsFlyout();
        QCOMPARE(presentation.miniCardHeight(), 320);

        presentation.showQueue();
        QVERIFY(!presentation.isLyricsPanel());
        presentation.toggleCrossfade();
        QVERIFY(presentation.isCrossfadeEnabled());
        presentation.showFullScreen();
        QVERIFY(presentation.isCrossfadeEnabled());
        // The presentation changes form without writing it back: the controller still says Mini
        // although the full screen is showing.
        QCOMPARE(player.macPlayerMode(), PlayerController::MacPlayerMode::Mini);

        // The model does not close anything itself here. It asks through this signal, and exactly
        // once for a press.
        QSignalSpy closed(&presentation, &MacPlayerPresentationViewModel::closeRequested);
        presentation.closePlayer();
        QCOMPARE(closed.count(), 1);
    }

    void opensInTheFormTheControllerAsksForAtOnce()
    {
        PlayerController &player = launch();
        player.setMacPlayerMode(PlayerController::MacPlayerMode::Mini);
        WarningCollector warnings;
        QmlHarness harness;
        QQuickItem *view = show(harness, "MacPlayerPresentationView {}", player, {1180, 720});
        QVERIFY(view);
        // No full-screen layout is made to fade out behind the card, and the card does not fade in.
        QVERIFY(!child(view, "fullScreenLayout")->property("active").toBool());
        // Read at once and without a retry, because a retry would give a fade-in time to finish
        // and the check would pass anyway.
        QCOMPARE(child(view, "miniCard")->opacity(), 1.0);
        QVERIFY(child(view, "miniCardBackground"));
        // Time in which a full-screen layout made late would turn up, before its absence is
        // checked.
        QTest::qWait(300);
        QVERIFY(!child(view, "fullScreenContent"));
        MacWindowManager::shared().restoreStandardWindow();
        QCOMPARE(viewWarnings(warnings), QStringList());
    }

    void theVolumeButtonOpensAndClosesItsPopover()
    {
        PlayerController &player = launch();
        WarningCollector warnings;
        QmlHarness harness;
        QQuickItem *card = show(harness,
                                "MacMiniCardPlayer { id: card; presentation: MacPlayerPresentationViewModel { player: "
                                "card.player } }",
                                player, {320, 640});
        QVERIFY(card);
        auto *presentation = card->property("presentation").value<MacPlayerPresentationViewModel *>();
        QQuickItem *button = child(card, "volumeButton");
        QVERIFY(presentation && button);
        const QPoint centre = button->mapToScene(button->boundingRect().center()).toPoint();

        QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(presentation->isVolumePopoverOpen());
        // A popup is a QObject and not an item in the scene, so child(), which looks for
        // QQuickItem, would not find it.
        auto *popover = card->findChild<QObject *>(QStringLiteral("volumePopover"));
        // "opened" turns true after the opening transition, so the next click meets a popover that
        // is fully open.
        QTRY_VERIFY(popover->property("opened").toBool());
        // The same button closes it again, rather than the outside press closing it and the
        // click opening it once more.
        QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, centre);
        // "visible" stays true through the closing transition. Waiting for it to end also gives a
        // second, unwanted opening the chance to show.
        QTRY_VERIFY(!popover->property("visible").toBool());
        QVERIFY(!presentation->isVolumePopoverOpen());
        // A third click proves that the closing left the button and its flag in a state from which
        // the popover opens again.
        QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(presentation->isVolumePopoverOpen());
        QCOMPARE(viewWarnings(warnings), QStringList());
    }

    void ambientColourOutlastsASongWithoutACover()
    {
        QImage image(6, 6, QImage::Format_RGB32);
        // A single colour over the whole picture, so the ambient colour derived from it can be
        // predicted exactly.
        image.fill(QColor(40, 80, 120));
        const QByteArray cover = pngFile(image);
        FixtureServer server;
        server.respond("GET", "/cover.png", FixtureResponse::ok(cover, "image/png"));

        PlayerController &player = launch();
        Song withCover = downloaded(QStringLiteral("A"), 0);
        withCover.coverURL = server.url("/cover.png");
        Song withoutCover = downloaded(QStringLiteral("B"), 1);
        withoutCover.coverURL.reset();
        MacPlayerPresentationViewModel presentation;
        presentation.setPlayer(&player);
        presentation.appear();

        player.play(QList<Song>{withCover, withoutCover}, 0, QStringLiteral("catalog"));
        // The cover comes over HTTP from the fixture server and has to be decoded, hence the long
        // timeout.
        QTRY_COMPARE_WITH_TIMEOUT(presentation.ambientColor(), QColor(40, 80, 120), kWait);
        player.next();
        QTRY_COMPARE(player.current()->id, QStringLiteral("B"));
        // Gives a reset to the default colour time to happen, since keeping the old colour is
        // something one cannot wait for.
        QTest::qWait(100);
        QCOMPARE(presentation.ambientColor(), QColor(40, 80, 120));
        MacWindowManager::shared().restoreStandardWindow();
    }

    void theThreeFormsAreDrawn()
    {
        PlayerController &player = launch();
        player.setMacPlayerMode(PlayerController::MacPlayerMode::FullScreen);
        QVERIFY(writeDownloadedLyrics(QStringLiteral("B"), halfSecondLyrics(20)));
        // Three songs leave two upcoming entries beside the current one. Only B has lyrics in the
        // folder, and D reuses the first tone.
        player.play(QList<Song>{downloaded(QStringLiteral("B"), 0), downloaded(QStringLiteral("C"), 1),
                                downloaded(QStringLiteral("D"), 0)},
                    0, QStringLiteral("catalog"));
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 1.2, kWait);

        WarningCollector warnings;
        QmlHarness harness;
        QQuickItem *view = show(harness, "MacPlayerPresentationView {}", player, {1180, 720},
                                {{QStringLiteral("downloadsFolder"), m_downloads.path()}});
        QVERIFY(view);
        auto *presentation = view->property("presentation").value<MacPlayerPresentationViewModel *>();
        QVERIFY(presentation);
        QTRY_VERIFY(presentation->hasLyricLines());
        // The presentation fills the window, which the window manager reshapes for each form.
        const auto follow = [&] { view->setSize(harness.window().size()); };
        // The view is the context object of both connections, so they end with it and do not
        // resize a destroyed view.
        connect(&harness.window(), &QWindow::widthChanged, view, follow);
        connect(&harness.window(), &QWindow::heightChanged, view, follow);

        // The form's own rectangle: in the app the window takes its size.
        const auto grab = [&](QSize size, QQuickItem *form = nullptr) {
            QTest::qWait(400); // the fades between the forms
            const QPointF origin = form ? form->mapToScene(QPointF()) : QPointF();
            QImage image = harness.window().grabWindow().copy(QRect(origin.toPoint(), size));
            return countPixelsUnlike(image, Qt::black) * 100 / (size.width() * size.height());
        };
        QVERIFY2(grab({1180, 720}) > 90, "the full-screen player is blank");

        // The flyout is opened before the card is shown, so the card comes up at its full height
        // of 640 with the queue visible.
        presentation->toggleQueueFlyout();
        presentation->showMiniCard();
        QTRY_VERIFY(child(view, "miniCardBackground"));
        QCOMPARE(child(view, "upcomingList")->property("count").toInt(), 2);
        QVERIFY2(grab({320, 640}, child(view, "miniCardBackground")) > 60, "the mini card is blank");
        // Removing an upcoming entry leaves the current song playing.
        const QString entryID = player.queue().at(1).id.toString();
        // The entry is named by its id, taken from position 1, the first one after the current
        // song at 0. Two entries then remain in the queue and one in the upcoming list.
        presentation->removeUpcomingEntry(entryID);
        QCOMPARE(player.queue().size(), 2);
        QCOMPARE(int(player.currentIndex()), 0);
        QVERIFY(player.isPlaying());
        QTRY_COMPARE(child(view, "upcomingList")->property("count").toInt(), 1);

        presentation->showCompactBar();
        QTRY_VERIFY(child(view, "compactBarBackground"));
        QVERIFY2(grab({320, 120}, child(view, "compactBarBackground")) > 60, "the compact bar is blank");
        // The search starts at the compact bar because the full-screen form has an "elapsed" item
        // too. The seconds depend on timing, so just the minutes are compared.
        QCOMPARE(textOf(child(view, "compactBarBackground")->parentItem(), "elapsed").left(2), QStringLiteral("0:"));

        // The card's menu and volume popover stay inside the small window.
        presentation->toggleQueueFlyout();
        // With the flyout closed first, the card returns at 320 by 320, the tighter of its two
        // sizes for a popup.
        presentation->showMiniCard();
        QTRY_VERIFY(child(view, "optionsButton"));
        // The window is resized by the window manager after the form changes, and the bounds taken
        // below must be those of the small window.
        QTRY_COMPARE(harness.window().size(), QSize(320, 320));
        QTest::qWait(400);
        const QRect windowRect(QPoint(), harness.window().size());
        for (const char *name : {"moreOptionsMenu", "volumePopover"}) {
            QObject *popup = view->findChild<QObject *>(QLatin1String(name));
            QVERIFY2(popup, name);
            QVERIFY(QMetaObject::invokeMethod(popup, "open"));
            QTRY_VERIFY(popup->property("opened").toBool());
            auto *content = popup->property("contentItem").value<QQuickItem *>();
            // The popup's content is mapped to scene coordinates so that it can be compared with
            // the window, whatever item the popup is attached to.
            const QRectF shown = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
            // toAlignedRect() rounds outwards, so content that sticks out by a fraction of a pixel
            // fails as well.
            QVERIFY2(windowRect.contains(shown.toAlignedRect()), name);
            // Closed before the next name is tried, so that the two popups are not open over each
            // other.
            QVERIFY(QMetaObject::invokeMethod(popup, "close"));
        }
        QCOMPARE(viewWarnings(warnings), QStringList());
    }

    void aSongPlaysThroughEveryView()
    {
        PlayerController &player = launch();
        QVERIFY(writeDownloadedLyrics(QStringLiteral("A"), halfSecondLyrics(40)));

        player.setMacPlayerMode(PlayerController::MacPlayerMode::FullScreen);
        WarningCollector warnings;
        QmlHarness harness;
        // The three views stand side by side in one window and share one player, so each change
        // has to reach them together. The widths add up to the window's: 260 + 1000 + 350 = 1610.
        QQuickItem *root = show(harness, R"(
            Row {
                required property var player
                required property string downloads
                MacSidebarPlayer { objectName: "sidebar"; player: parent.player; width: 260; height: 700 }
                MacPlayerPresentationView {
                    objectName: "presentation"; player: parent.player; downloadsFolder: parent.downloads
                    width: 1000; height: 700
                }
                MacNowPlayingRightSidebar {
                    objectName: "panel"; player: parent.player; downloadsFolder: parent.downloads; height: 700
                }
            })",
                                player, {1610, 700}, {{QStringLiteral("downloads"), m_downloads.path()}});
        QVERIFY(root);
        QObject *sidebar = root->findChild<QObject *>(QStringLiteral("sidebar"));
        QObject *presentation = root->findChild<QObject *>(QStringLiteral("presentation"));
        QObject *panel = root->findChild<QObject *>(QStringLiteral("panel"));
        player.setRightSidebarTab(PlayerController::MacRightSidebarTab::Lyrics);

        player.play(entry(downloaded(QStringLiteral("A"), 0)));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(sidebar, "title"), QStringLiteral("Title A"), kWait);
        QCOMPARE(textOf(sidebar, "artist"), QStringLiteral("\u2013 Artist A"));
        QTRY_COMPARE(textOf(presentation, "title"), QStringLiteral("Title A"));
        QCOMPARE(textOf(presentation, "artist"), QStringLiteral("Artist A"));
        QCOMPARE(textOf(panel, "title"), QStringLiteral("Title A"));
        QVERIFY(child(sidebar, "playButton")->isEnabled());

        // Past 1.6 s the line at 1.5 s is sung, in all three views. Paused there, so that the
        // times shown stand still however slow the machine (the song plays on in real time).
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 1.6, kWait);
        player.togglePlayPause();
        // The shown times are compared with the player's own formatting. The pattern below then
        // checks that this formatting looks like "0:01", which the comparison alone would not
        // prove.
        QTRY_COMPARE(textOf(sidebar, "elapsed"), player.formattedPosition());
        QTRY_COMPARE(textOf(presentation, "elapsed"), player.formattedPosition());
        QTRY_COMPARE(textOf(presentation, "remaining"), player.formattedRemainingTime());
        QVERIFY(QRegularExpression(QStringLiteral("^0:\\d\\d$")).match(textOf(sidebar, "elapsed")).hasMatch());
        QVERIFY(textOf(presentation, "remaining").startsWith(QStringLiteral("-0:")));
        QQuickItem *fullList = child(presentation, "lyricsList");
        QQuickItem *panelList = child(panel, "lyricsList");
        QVERIFY(fullList && panelList);
        QVERIFY(fullList->isVisible());
        QVERIFY(panelList->isVisible());
        // Index 3 is the line that starts at 1.5 s. A later one is accepted, since playback ran on
        // until the pause took effect.
        QTRY_VERIFY(fullList->property("activeIndex").toInt() >= 3);
        QTRY_VERIFY(panelList->property("activeIndex").toInt() >= 3);

        // The row of the line that is sung now stands centred once the scroll and the rows'
        // size animations have settled.
        const auto activeRowIsCentred = [](QQuickItem *list) {
            const int active = list->property("activeIndex").toInt();
            QQuickItem *row = nullptr;
            // itemAtIndex gives null for a row the list has not created, as for one far outside
            // the visible part, and that too counts as not centred yet.
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, active));
            if (active < 0 || !row || list->property("isScrolling").toBool()
                || std::abs(row->height() - row->property("settledHeight").toDouble()) > 0.5)
                return false;
            const double middle = row->mapToItem(list, QPointF()).y() + row->height() / 2;
            return std::abs(middle - list->height() / 2) <= 3;
        };

        // A click on a line further down seeks to it; the panel follows it to the centre, also
        // while paused there. The pause and the click reach the engine back to back.
        player.togglePlayPause();
        QVERIFY(player.isPlaying());
        player.togglePlayPause();
        QVERIFY(QMetaObject::invokeMethod(fullList, "lineClicked", Q_ARG(int, 20)));
        QTRY_VERIFY_WITH_TIMEOUT(!player.isSeeking(), kWait);
        QCOMPARE(player.position(), 10.0);
        // The line at 10 s, or the one before it when the seek lands a rounding short of it.
        QTRY_VERIFY_WITH_TIMEOUT(panelList->property("activeIndex").toInt() >= 19, kWait);
        QVERIFY(panelList->property("activeIndex").toInt() <= 20);
        QTRY_VERIFY_WITH_TIMEOUT(activeRowIsCentred(panelList), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(activeRowIsCentred(fullList), kWait);
        // The full-screen list follows as the song plays on; paused again before the last lines,
        // which stand below the middle when the list ends.
        player.togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(fullList->property("activeIndex").toInt() >= 21, kWait);
        player.togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(activeRowIsCentred(fullList), kWait);
        QCOMPARE(viewWarnings(warnings), QStringList());
    }
};

// Supplies main() with an application object and runs the private slots. The moc output is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(NowPlayingViewsTest)
#include "tst_nowplayingviews.moc"
