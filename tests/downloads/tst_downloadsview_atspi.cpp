#include "AccessibleTree.h"
#include "AtspiBus.h"
#include "FactChanges.h"
#include "DownloadFixtures.h"
#include "DownloadRig.h"
#include "DownloadsViewModel.h"
#include "FixtureServer.h"
#include "PlaybackRig.h"
#include "QmlHarness.h"
#include "SkipMissing.h"
#include "StrictJsonWriter.h"
#include "WaitFor.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace tunora;
using namespace tunora::test;

namespace {

// Where the downloads page stands when a control of it is pressed.
enum class PageStep { List, RowMenu, Removal };

} // namespace

Q_DECLARE_METATYPE(PageStep)

// Voice control, switch access and a screen reader's "activate" press through the accessibility
// bus's Action interface: every control of the downloads page, its rows' menu and its removal
// dialog does on Press what a click does.
class DownloadsViewAtspiTest : public QObject {
    Q_OBJECT

    QString m_address;
    std::optional<QDBusConnection> m_bus;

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

    void everyControlTakesPress_data()
    {
        QTest::addColumn<PageStep>("step");
        // The control's accessible name, or its object name after "#".
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("changes");

        QTest::newRow("a downloaded row") << PageStep::List << "#downloaded:gone" << "+opened gone-slug";
        QTest::newRow("its play button") << PageStep::List << "Play Title of gone" << "+playing gone; +queue gone; -queue keep third";
        QTest::newRow("its remove button") << PageStep::List << "Remove Title of gone" << "+asks to remove";
        QTest::newRow("a download's Cancel") << PageStep::List << "Cancel Title of flight" << "-in flight flight";
        QTest::newRow("Play Now") << PageStep::RowMenu << "Play Now" << "+playing gone; +queue gone; -queue keep third";
        QTest::newRow("Play Next") << PageStep::RowMenu << "Play Next" << "+queue keep gone third; -queue keep third";
        QTest::newRow("Add to Queue") << PageStep::RowMenu << "Add to Queue" << "+queue keep third gone; -queue keep third";
        QTest::newRow("Remove Download") << PageStep::RowMenu << "Remove Download" << "+asks to remove";
        QTest::newRow("the dialog's Remove") << PageStep::Removal << "Remove" << "-asks to remove; -kept gone";
        QTest::newRow("the dialog's Cancel") << PageStep::Removal << "Cancel" << "-asks to remove";
    }

    void everyControlTakesPress()
    {
        QFETCH(PageStep, step);
        QFETCH(QString, control);
        QFETCH(QString, changes);
        // A click first, to show what the control does; Press must do the same.
        for (const bool byPress : {false, true}) {
            DownloadRig rig;
            QDir().mkpath(rig.file(QStringLiteral("audio")));
            QFile catalog(rig.file(QStringLiteral("catalog.json")));
            QVERIFY(catalog.open(QIODevice::WriteOnly));
            catalog.write(StrictJsonWriter::write(
                QList<Song>{songAt(QStringLiteral("keep"), {}), songAt(QStringLiteral("gone"), {}), songAt(QStringLiteral("third"), {})}));
            catalog.close();
            for (const char *id : {"keep", "gone", "third"}) {
                QFile audio(rig.file(QStringLiteral("audio/%1.wav").arg(QLatin1String(id))));
                QVERIFY(audio.open(QIODevice::WriteOnly));
                audio.write(waveFile(1));
            }
            const auto downloads = rig.makeManager();
            // A transfer that never answers stays in flight for as long as the test looks.
            FixtureServer server;
            server.respond("GET", "/flight", FixtureResponse::stall());
            test::waitFor(downloads->download(detailOf(songAt(QStringLiteral("flight"), server.url("/flight")))));
            QTRY_COMPARE(server.requests().size(), 1);
            PlaybackRig playback;
            PlayerController &player = playback.startWithoutMix();

            QmlHarness harness;
            QQmlComponent component(&harness.engine());
            component.setData("import Tunora.Downloads\nDownloadsView {}", {});
            QQuickItem *page = harness.create(component, {{"downloads", QVariant::fromValue<QObject *>(downloads.get())},
                                                          {"player", QVariant::fromValue<QObject *>(&player)}},
                                              {700, 600});
            QVERIFY2(page, qPrintable(component.errorString()));
            QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
            auto *model = page->property("model").value<DownloadsViewModel *>();
            QVERIFY(model);
            QSignalSpy opened(page, SIGNAL(songOpened(QString)));
            // Something plays, with a song after it, so that each way of queueing shows where it puts
            // the song.
            model->playNow(QStringLiteral("keep"));
            model->addToQueue(QStringLiteral("third"));
            QTRY_COMPARE(player.queue().size(), 2);
            QQuickItem *row = nullptr;
            QTRY_VERIFY((row = findItem(page, QStringLiteral("downloaded:gone"))) && row->width() > 0);
            auto *dialog = page->findChild<QObject *>(QStringLiteral("removalDialog"));
            QVERIFY(dialog);
            // The row's buttons show while it has the focus, as Tab leaves it.
            row->forceActiveFocus(Qt::TabFocusReason);
            if (step == PageStep::RowMenu)
                QVERIFY(QMetaObject::invokeMethod(page, "openMenu", Q_ARG(QVariant, QVariant::fromValue(row)), Q_ARG(QVariant, 20),
                                                  Q_ARG(QVariant, 20)));
            if (step == PageStep::Removal) {
                model->requestRemoval(QStringLiteral("gone"));
                QTRY_VERIFY(dialog->property("opened").toBool());
            }
            const auto facts = [&] {
                QStringList said;
                for (const QVariantList &signal : opened)
                    said.append(QStringLiteral("opened ") + signal.value(0).toString());
                if (dialog->property("visible").toBool())
                    said.append(QStringLiteral("asks to remove"));
                for (const Song &song : downloads->downloadedSongs())
                    said.append(QStringLiteral("kept ") + song.id);
                for (int index = 0; index < model->inProgress()->rowCount(); ++index)
                    said.append(QStringLiteral("in flight ")
                                + model->inProgress()->index(index, 0).data(DownloadsInProgressModel::SongIDRole).toString());
                if (const auto current = player.currentEntry(); current && current->song.id != u"keep")
                    said.append(QStringLiteral("playing ") + current->song.id);
                QStringList queue;
                for (const PlaybackQueueEntry &entry : player.queue())
                    queue.append(entry.song.id);
                said.append(QStringLiteral("queue ") + queue.join(u' '));
                return said;
            };
            QQuickItem *pressed = nullptr;
            const auto find = [&] {
                return control.startsWith(u'#') ? findItem(page, control.mid(1)) : buttonNamed(harness.window().contentItem(), control);
            };
            QTRY_VERIFY2((pressed = find()) && pressed->isVisible() && pressed->width() > 0, qPrintable(control));
            // A dialog's buttons are laid out a moment after it shows: a click before lands beside them.
            if (step == PageStep::Removal) {
                auto *footer = dialog->property("footer").value<QQuickItem *>();
                QTRY_VERIFY(footer->mapRectToScene(footer->boundingRect()).contains(pressed->mapRectToScene(pressed->boundingRect()))
                            && !pressed->mapRectToScene(pressed->boundingRect()).isEmpty());
            }
            const QStringList before = facts();
            if (byPress) {
                AtspiReader reader(*m_bus);
                const auto object = reader.objectFor(pressed);
                QVERIFY(object);
                QVERIFY2(reader.doAction(*object, QStringLiteral("Press")), qPrintable(control));
            } else {
                QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, pressed->mapToScene(pressed->boundingRect().center()).toPoint());
            }
            // Not QTRY_COMPARE, whose failure waits as long again to say when it would have passed.
            static_cast<void>(QTest::qWaitFor([&] { return factChanges(before, facts()) == changes; }));
            QVERIFY2(factChanges(before, facts()) == changes,
                     qPrintable((byPress ? QStringLiteral("Press: ") : QStringLiteral("a click: ")) + factChanges(before, facts())));
            downloads->cancel(QStringLiteral("flight"));
        }
    }
};

int main(int argc, char *argv[])
{
    // The bridge to the accessibility bus starts with the application only when asked to, or
    // when a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication application(argc, argv);
    DownloadsViewAtspiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloadsview_atspi.moc"
