#include "AccessibleTree.h"
#include "AtspiBus.h"
#include "QmlHarness.h"
#include "SkipMissing.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <optional>

using namespace tunora;
using namespace tunora::test;

// Voice control, switch access and a screen reader's "activate" press through the accessibility
// bus's Action interface: the player's own button component does on Press what a click does.
class NowPlayingViewsAtspiTest : public QObject {
    Q_OBJECT

    std::optional<QDBusConnection> m_bus;

private Q_SLOTS:
    void initTestCase()
    {
        registerAtspiTypes();
        const QString address = accessibilityBusAddress();
        if (address.isEmpty())
            TUNORA_SKIP_MISSING("No accessibility bus in this session (at-spi2-core).");
        m_bus.emplace(QDBusConnection::connectToBus(address, QStringLiteral("atspi-reader")));
        QVERIFY(m_bus->isConnected());
    }

    // A pill (shuffle, repeat, the queue's toggles) tells its user of the click; its user turns
    // the mode.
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
        QVERIFY(reader.doAction(*object, QStringLiteral("Press")));
        QTRY_COMPARE(root->property("clicks").toInt(), 1);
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
