// What a screen reader hears of the player's mode buttons, read and pressed through the
// accessibility bus in every player form over the real player controller.
#include "AccessibleTree.h"
#include "AtspiBus.h"
#include "HeardOnTheBus.h"
#include "PlaybackRig.h"
#include "PlayerForms.h"
#include "QmlHarness.h"
#include "SkipMissing.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

using namespace tunora;
using namespace tunora::test;

namespace {

const QString sidebarForm = QStringLiteral("MacSidebarPlayer {}");

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

QString pathOf(QQuickItem *item)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(accessible)) : QString();
}

} // namespace

class NowPlayingViewsAtspiTest : public QObject {
    Q_OBJECT

    QString m_address;
    std::optional<QDBusConnection> m_bus;
    std::unique_ptr<PlaybackRig> m_rig;

    // Name and description as a screen reader reads them off the bus: "Shuffle: Off".
    QString said(AtspiReader &reader, const AtspiObject &object)
    {
        const auto reply = reader.call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                       {accessibleInterface, QStringLiteral("Description")});
        const QString description = reply && !reply->arguments().isEmpty()
            ? reply->arguments().constFirst().value<QDBusVariant>().variant().toString()
            : QStringLiteral("<no answer>");
        return reader.name(object) + QStringLiteral(": ") + description;
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerAtspiTypes();
        m_address = accessibilityBusAddress();
        if (m_address.isEmpty())
            TUNORA_SKIP_MISSING("No accessibility bus in this session (at-spi2-core).");
        m_bus.emplace(QDBusConnection::connectToBus(m_address, QStringLiteral("atspi-reader")));
        QVERIFY(m_bus->isConnected());
    }

    void cleanup() { m_rig.reset(); }

    void aModeSaysWhetherItIsOn_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QSize>("size");
        // Each control, and what it says before the first press and after each press.
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<QList<QStringList>>("heard");
        const QStringList shuffle{"Shuffle: Off", "Shuffle: On", "Shuffle: Off"};
        const QStringList repeat{"Repeat: Off", "Repeat: All", "Repeat: One", "Repeat: Off"};
        QTest::addRow("full screen") << fullScreenForm << QSize(1180, 720)
                                     << QStringList{"shuffleButton", "repeatButton", "showQueueButton", "showLyricsButton"}
                                     << QList<QStringList>{shuffle, repeat, {"Show Queue: Hidden", "Show Queue: Shown"},
                                                           {"Show Lyrics: Hidden", "Show Lyrics: Shown"}};
        QTest::addRow("mini card") << miniCardForm << QSize(320, 640)
                                   << QStringList{"shuffleButton", "repeatButton", "queueToggle", "lyricsToggle"}
                                   << QList<QStringList>{shuffle, repeat,
                                                         {"Toggle Queue: Hidden", "Toggle Queue: Shown", "Toggle Queue: Hidden"},
                                                         {"Toggle Lyrics: Hidden", "Toggle Lyrics: Shown", "Toggle Lyrics: Hidden"}};
        QTest::addRow("compact bar") << compactBarForm << QSize(320, 120) << QStringList{"shuffleButton", "repeatButton"}
                                     << QList<QStringList>{shuffle, repeat};
        // The sidebar's transport has no modes: its panel toggles say whether their panel shows.
        QTest::addRow("sidebar") << sidebarForm << QSize(260, 360) << QStringList{"queueToggle", "lyricsToggle"}
                                 << QList<QStringList>{
                                        {"Now Playing Queue: Hidden", "Now Playing Queue: Shown", "Now Playing Queue: Hidden"},
                                        {"Now Playing Lyrics: Hidden", "Now Playing Lyrics: Shown", "Now Playing Lyrics: Hidden"}};
    }

    // A mode button keeps its name and says its state beside it: shuffle on or off, repeat off,
    // all or one, a panel shown or hidden. Pressed as voice control presses, the change is sent as
    // an event about the button, so that a screen reader on it hears the new state.
    void aModeSaysWhetherItIsOn()
    {
        QFETCH(QString, form);
        QFETCH(QSize, size);
        QFETCH(QStringList, controls);
        QFETCH(QList<QStringList>, heard);
        m_rig = std::make_unique<PlaybackRig>();
        PlayerController &player = m_rig->startWithoutMix();
        QmlHarness harness;
        QQmlComponent component(&harness.engine());
        component.setData(("import QtQuick\nimport Tunora.NowPlaying\n" + form).toUtf8(), QUrl());
        QQuickItem *view = harness.create(component, {{QStringLiteral("player"), QVariant::fromValue(&player)}}, size);
        QVERIFY2(view, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));

        HeardOnTheBus bus(&harness.engine(), &harness.window(), m_address);
        QVERIFY(bus.listen());
        QVERIFY(bus.mark() >= 0);
        const EventListener &listener = bus.listener();
        AtspiReader reader(*m_bus);
        const auto application = reader.application();
        QVERIFY(application);
        for (qsizetype control = 0; control < controls.size(); ++control) {
            QQuickItem *button = findItem(view, controls.at(control));
            QVERIFY2(button && button->isVisible(), qPrintable(controls.at(control)));
            const QString buttonPath = pathOf(button);
            QVERIFY(!buttonPath.isEmpty());
            const AtspiObject object{application->service, QDBusObjectPath(buttonPath)};
            const QStringList &expected = heard.at(control);
            QCOMPARE(said(reader, object), expected.constFirst());
            for (qsizetype press = 1; press < expected.size(); ++press) {
                const qsizetype from = listener.events().size();
                QVERIFY(reader.doAction(object, QStringLiteral("Press")));
                QTRY_COMPARE(said(reader, object), expected.at(press));
                // The bridge names what changed, not the new text: a reader on the button reads it again.
                QTRY_VERIFY2(std::any_of(listener.events().cbegin() + from, listener.events().cend(),
                                         [&](const EventListener::Event &event) {
                                             return event.path == buttonPath
                                                 && ((event.kind == u"Object.PropertyChange"
                                                      && (event.strings.contains(QStringLiteral("accessible-description"))
                                                          || event.strings.contains(QStringLiteral("accessible-name"))))
                                                     || (event.kind == u"Object.StateChanged"
                                                         && event.strings.contains(QStringLiteral("checked"))));
                                         }),
                             qPrintable(QStringLiteral("no event for \"%1\"").arg(expected.at(press))));
            }
        }
    }

    // A pill (shuffle, repeat, the queue's toggles) tells its user of the click, on Press and on
    // Toggle alike, each offered once; its user turns the mode, and the pill shows the mode only.
    void aSwitchPillTakesPress()
    {
        QmlHarness harness;
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport Tunora.NowPlaying\n"
                          "Item {\n    id: page\n    property int clicks: 0\n"
                          "    SwitchPill { symbol: \"shuffle\"; on: false; text: \"Shuffle\"; onClicked: page.clicks += 1 }\n}\n",
                          QUrl());
        QQuickItem *root = harness.create(component, {}, {300, 100});
        QVERIFY2(root, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
        QQuickItem *pill = nullptr;
        QTRY_VERIFY((pill = buttonNamed(root, QStringLiteral("Shuffle"))));
        AtspiReader reader(*m_bus);
        const auto object = reader.objectFor(pill);
        QVERIFY(object);
        const QStringList offered = reader.actionNames(*object);
        for (const QString &each : offered)
            QVERIFY2(offered.count(each) == 1, qPrintable(offered.join(u", ")));
        int clicks = 0;
        for (const QString &action : {QStringLiteral("Press"), QStringLiteral("Toggle")}) {
            QVERIFY2(reader.doAction(*object, action), qPrintable(action));
            ++clicks;
            QTRY_COMPARE(root->property("clicks").toInt(), clicks);
            QVERIFY2(!pill->property("checked").toBool(), qPrintable(action));
        }
    }

    // A row of the full screen's queue plays its entry when pressed as voice control presses, as
    // a click on it does.
    void aQueueRowTakesPress()
    {
        m_rig = std::make_unique<PlaybackRig>();
        PlayerController &player = m_rig->startWithoutMix();
        GeneratedAudio audio(2, 6.0);
        QVERIFY(audio.isValid());
        const QList<Song> songs = m_rig->downloadedSongs({QStringLiteral("A"), QStringLiteral("B")}, audio);
        player.play(songs, 0, QStringLiteral("catalog"));
        // Paused, so that only the press moves the queue on.
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 60'000);
        player.togglePlayPause();
        QTRY_VERIFY(!player.isPlaying());
        QCOMPARE(int(player.currentIndex()), 0);
        QmlHarness harness;
        QQmlComponent component(&harness.engine());
        component.setData(("import QtQuick\nimport Tunora.NowPlaying\n" + fullScreenForm).toUtf8(), QUrl());
        QQuickItem *view = harness.create(component, {{QStringLiteral("player"), QVariant::fromValue(&player)}}, {1180, 720});
        QVERIFY2(view, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
        QQuickItem *showQueue = findItem(view, QStringLiteral("showQueueButton"));
        QVERIFY(showQueue);
        showQueue->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&harness.window(), Qt::Key_Space);

        const QString title = songs.at(1).title;
        const std::function<QQuickItem *(QQuickItem *)> rowNamed = [&](QQuickItem *root) -> QQuickItem * {
            for (QQuickItem *child : root->childItems()) {
                const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(child);
                if (child->isVisible() && accessible && accessible->role() == QAccessible::Button
                    && accessible->text(QAccessible::Name) == title)
                    return child;
                if (QQuickItem *found = rowNamed(child))
                    return found;
            }
            return nullptr;
        };
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = findItem(view, QStringLiteral("queueList"))) && row->isVisible() && (row = rowNamed(row)));
        AtspiReader reader(*m_bus);
        const auto object = reader.objectFor(row);
        QVERIFY(object);
        QVERIFY(reader.doAction(*object, QStringLiteral("Press")));
        QTRY_COMPARE(int(player.currentIndex()), 1);
    }
};

int main(int argc, char *argv[])
{
    // The bridge to the accessibility bus starts with the application only when asked to, or
    // when a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication application(argc, argv);
    NowPlayingViewsAtspiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nowplayingviews_atspi.moc"
