/*
 * Tests MprisService over a real session bus, the way a desktop's media controls would use it.
 * State set on a NowPlayingCenter travels through the service to the bus and is read back by
 * BusClient, a second connection in the same process; method calls travel the other way and come
 * out as signals of the center. Service and client share one thread, so the event loop has to run
 * for either to make progress. The center is declared before the service in each test, so the
 * service, which refers to it, is destroyed first. Tests also share one bus name, which has to be
 * free again when a test ends.
 */
#include "HeardRequests.h"
#include "MprisService.h"
#include "NowPlayingCenter.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace tunora;
using Status = NowPlayingCenter::PlaybackStatus;
using Command = NowPlayingCenter::Command;

namespace {

// The name expected while nobody else owns it. A second player gets a longer one, see
// takesAnInstanceNameWhenThePlainOneIsTaken().
const QString kName = QStringLiteral("org.mpris.MediaPlayer2.tunora");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Fixed, because its 32 hex digits reappear without dashes in the object paths that the tests
// below expect and send.
const QUuid kTrack = QUuid::fromString(QStringLiteral("6f1c2a5e-8a3b-4d2e-9c1f-0b7a5d3e2f10"));

// What another program on the bus sees: a connection of its own, so every call and signal
// crosses the bus daemon.
class BusClient : public QObject {
    Q_OBJECT
public:
    // The connection name is Qt's own label within this process, not a name on the bus. Asking for
    // a label already in use returns the existing connection, so two clients alive together need
    // different labels.
    explicit BusClient(const QString &connectionName)
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
    }
    // Frees the label for the next data row, which builds a client of the same name. The
    // connection itself closes once the last QDBusConnection copy, here m_connection, is gone.
    ~BusClient() override { QDBusConnection::disconnectFromBus(m_connection.name()); }

    QDBusConnection &connection() { return m_connection; }

    // The player answers from this thread: wait for it with the event loop running.
    QDBusMessage call(const QString &service, const QString &interface, const QString &method,
                      const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, kPath, interface, method);
        message.setArguments(arguments);
        // Timers and slots can run during this call, so state may change before it returns. After
        // 5000 ms without an answer the result is an error message, which callers must tell apart
        // from a reply.
        return m_connection.call(message, QDBus::BlockWithGui, 5000);
    }

    // Get wraps its value in a D-Bus variant, which is unwrapped here. An error reply gives an
    // invalid QVariant, which matches no expected value such as QVariant(false).
    QVariant property(const QString &service, const QString &interface, const QString &name)
    {
        const QDBusMessage reply = call(service, kProperties, QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QVariantMap metadata(const QString &service)
    {
        // A nested map arrives as a QDBusArgument that is still marshalled; qdbus_cast reads it
        // out, where a plain toMap() would give an empty map.
        return qdbus_cast<QVariantMap>(property(service, kPlayer, QStringLiteral("Metadata")));
    }

    // Call this before making the change to be observed, as the bus does not replay signals. The
    // slot signatures have to match the D-Bus types: qlonglong for a 64-bit integer, QVariantMap
    // for a map of names to variants, QStringList for an array of strings.
    void watch(const QString &service)
    {
        QVERIFY(m_connection.connect(service, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                                     SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
        QVERIFY(m_connection.connect(service, kPath, kPlayer, QStringLiteral("Seeked"), this,
                                     SLOT(onSeeked(qlonglong))));
    }

    // One PropertiesChanged signal with its arrival time in milliseconds. The time means something
    // only if the test has started clock beforehand.
    struct Change {
        QVariantMap properties;
        qint64 at;
    };
    QList<Change> changes;
    QList<qlonglong> seeks;
    QElapsedTimer clock;

private Q_SLOTS:
    // Changed values must be sent in full: a service may also list just the names as invalidated
    // and leave clients to ask, which the empty-list check rules out.
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
    {
        QCOMPARE(interface, kPlayer);
        QVERIFY(invalidated.isEmpty());
        changes.append({changed, clock.elapsed()});
    }
    void onSeeked(qlonglong position) { seeks.append(position); }

private:
    QDBusConnection m_connection;
};

// The length is given in seconds, while the bus carries microseconds.
NowPlayingMetadata song(double length = 200)
{
    return {kTrack, QStringLiteral("Ndagukunda"), QStringLiteral("Meddy"), QStringLiteral("Ubushyuhe"), length, {}};
}

// Tests enable the commands first when they want to show that something else, such as a wrong
// track path, is why a request does not come through.
void enableAll(NowPlayingCenter &center)
{
    for (Command command : {Command::Play, Command::Pause, Command::NextTrack, Command::PreviousTrack,
                            Command::ChangePosition})
        center.setCommandEnabled(command, true);
}

// The members an interface offers, from the service's own introspection.
QStringList introspectedMembers(BusClient &client, const QString &service, const QString &interface)
{
    const QDBusMessage reply =
        client.call(service, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    QXmlStreamReader xml(reply.arguments().value(0).toString());
    QStringList members;
    bool inside = false;
    // A parse error also makes atEnd() true, so malformed XML ends the loop and yields a short
    // list that fails the comparison.
    while (!xml.atEnd()) {
        xml.readNext();
        // The flag is set anew at the start of an interface element, so it needs no reset at the
        // end of one. Arguments and annotations inside a member are passed over because their
        // element names do not match.
        if (xml.isStartElement() && xml.name() == u"interface")
            inside = xml.attributes().value(QStringLiteral("name")) == interface;
        else if (xml.isStartElement() && inside
                 && (xml.name() == u"method" || xml.name() == u"property" || xml.name() == u"signal"))
            members << xml.name().toString() + u' ' + xml.attributes().value(QStringLiteral("name")).toString();
    }
    // Sorting makes the comparison independent of the order in the XML, and groups the entries as
    // method, property, signal. Expected lists must be written in this order.
    members.sort();
    return members;
}

} // namespace

class TestMpris : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the remaining tests, so a missing bus is reported once
        // and not as a row of timeouts.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus: run inside dbus-run-session");
    }

    void identifiesItselfOnTheBus()
    {
        NowPlayingCenter center;
        MprisService service(center);
        QCOMPARE(service.serviceName(), kName);
        BusClient client(QStringLiteral("identity"));
        QCOMPARE(client.property(kName, kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Tunora"));
        QCOMPARE(client.property(kName, kRoot, QStringLiteral("DesktopEntry")).toString(),
                 QStringLiteral("app.tunora.Tunora"));
        // Compared as QVariant, not through toBool(): a property that is missing or answers with
        // an error would also read as false, and the test would pass wrongly.
        QCOMPARE(client.property(kName, kRoot, QStringLiteral("CanQuit")), QVariant(false));
        QCOMPARE(client.property(kName, kRoot, QStringLiteral("CanRaise")), QVariant(false));
        QCOMPARE(client.property(kName, kRoot, QStringLiteral("HasTrackList")), QVariant(false));
        QCOMPARE(client.property(kName, kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
        QCOMPARE(client.property(kName, kPlayer, QStringLiteral("Rate")).toDouble(), 1.0);
        QCOMPARE(client.property(kName, kPlayer, QStringLiteral("MinimumRate")).toDouble(), 1.0);
        QCOMPARE(client.property(kName, kPlayer, QStringLiteral("MaximumRate")).toDouble(), 1.0);
        QCOMPARE(client.property(kName, kPlayer, QStringLiteral("CanControl")), QVariant(true));
        // CanControl is true from the start, but CanPlay follows the commands, and none has been
        // enabled yet.
        QCOMPARE(client.property(kName, kPlayer, QStringLiteral("CanPlay")), QVariant(false));
        // Without a track the metadata still holds a track id, the NoTrack path that MPRIS
        // reserves for this.
        const QVariantMap metadata = client.metadata(kName);
        QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                 QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    }

    // Qt exports every property, signal and public slot of an adaptor: only MPRIS's may be there.
    void offersExactlyTheMprisMembers()
    {
        NowPlayingCenter center;
        MprisService service(center);
        BusClient client(QStringLiteral("introspect"));
        // Equality of the full lists catches both a member that went missing and a helper that
        // became a public slot or property by accident.
        QCOMPARE(introspectedMembers(client, kName, kRoot),
                 (QStringList{"method Quit", "method Raise", "property CanQuit", "property CanRaise",
                              "property DesktopEntry", "property HasTrackList", "property Identity",
                              "property SupportedMimeTypes", "property SupportedUriSchemes"}));
        QCOMPARE(introspectedMembers(client, kName, kPlayer),
                 (QStringList{"method Next", "method OpenUri", "method Pause", "method Play", "method PlayPause",
                              "method Previous", "method Seek", "method SetPosition", "method Stop",
                              "property CanControl", "property CanGoNext", "property CanGoPrevious",
                              "property CanPause", "property CanPlay", "property CanSeek", "property MaximumRate",
                              "property Metadata", "property MinimumRate", "property PlaybackStatus",
                              "property Position", "property Rate", "property Volume", "signal Seeked"}));
    }

    // The cover file itself is written by the test, not here. Nothing creates gone.jpg, so that
    // row has a well-formed local address with no file behind it.
    void metadataOnTheBus_data()
    {
        QTest::addColumn<QUrl>("art");
        QTest::addColumn<bool>("artShown");
        QTest::addRow("no cover") << QUrl() << false;
        QTest::addRow("downloaded cover") << QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("cover.jpg"))) << true;
        QTest::addRow("missing file") << QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.jpg"))) << false;
        QTest::addRow("https") << QUrl(QStringLiteral("https://res.cloudinary.example/c/w_600/cover.jpg")) << true;
        QTest::addRow("plain http") << QUrl(QStringLiteral("http://res.cloudinary.example/cover.jpg")) << false;
        QTest::addRow("other scheme") << QUrl(QStringLiteral("javascript:alert(1)")) << false;
    }

    void metadataOnTheBus()
    {
        QFETCH(QUrl, art);
        QFETCH(bool, artShown);
        // Written and closed before setMetadata(), so the file is there whenever the service looks
        // for it. Later rows open it again, and WriteOnly empties it first.
        QFile cover(m_dir.filePath(QStringLiteral("cover.jpg")));
        QVERIFY(cover.open(QIODevice::WriteOnly));
        cover.write("\xff\xd8\xff");
        cover.close();

        NowPlayingCenter center;
        MprisService service(center);
        // A length with a fraction shows that seconds are scaled before they become an integer:
        // 30.5 × 1000000 = 30500000, where cutting first would give 30000000.
        NowPlayingMetadata metadata = song(30.5);
        metadata.artUrl = art;
        center.setMetadata(metadata);
        BusClient client(QStringLiteral("metadata"));
        const QVariantMap map = client.metadata(kName);
        // The path holds the id without its dashes, because a D-Bus object path allows only
        // letters, digits and underscores between its slashes.
        QCOMPARE(map.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                 QStringLiteral("/app/tunora/Tunora/Track/6f1c2a5e8a3b4d2e9c1f0b7a5d3e2f10"));
        QCOMPARE(map.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Ndagukunda"));
        QCOMPARE(map.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{"Meddy"});
        QCOMPARE(map.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Ubushyuhe"));
        QCOMPARE(map.value(QStringLiteral("mpris:length")).toLongLong(), 30500000LL);
        // An address that is not shown must leave its key out of the map altogether; an empty
        // string under the key would fail here.
        QCOMPARE(map.contains(QStringLiteral("mpris:artUrl")), artShown);
        if (artShown)
            QCOMPARE(map.value(QStringLiteral("mpris:artUrl")).toString(), art.toString(QUrl::FullyEncoded));
    }

    // The position is set once and then read while stopped and while playing. Stopped, it stays at
    // 42.25 s; playing, the service has to add the time gone by since, with no further call from
    // the app.
    void positionIsExtrapolatedInMicroseconds()
    {
        NowPlayingCenter center;
        MprisService service(center);
        center.setMetadata(song());
        center.setPosition(42.25);
        BusClient client(QStringLiteral("position"));
        QCOMPARE(client.property(kName, kPlayer, QStringLiteral("Position")).toLongLong(), 42250000LL);
        center.setPlaybackStatus(Status::Playing);
        QTest::qWait(300);
        const qlonglong running = client.property(kName, kPlayer, QStringLiteral("Position")).toLongLong();
        // After 300 ms about 42550000 is expected. The lower limit allows 50 ms of timer slack;
        // the upper one is wide, so a slow machine does not fail the test.
        QVERIFY2(running >= 42250000LL + 250000 && running < 42250000LL + 5000000, qPrintable(QString::number(running)));
    }

    // Each bus method reaches the app as its request, and only while its command is enabled.
    void methodsBecomeRequests_data()
    {
        // The needs column names the command whose absence must silence the method, and request is
        // the text expected in heard once it is enabled.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<Command>("needs");
        QTest::addColumn<QString>("request");
        const QVariant trackPath = QVariant::fromValue(QDBusObjectPath(
            QStringLiteral("/app/tunora/Tunora/Track/6f1c2a5e8a3b4d2e9c1f0b7a5d3e2f10")));
        QTest::addRow("Play") << "Play" << QVariantList{} << Command::Play << "play";
        QTest::addRow("Pause") << "Pause" << QVariantList{} << Command::Pause << "pause";
        // Run with the status Paused, where a toggle would start playback, so it is Play that has
        // to be enabled.
        QTest::addRow("PlayPause") << "PlayPause" << QVariantList{} << Command::Play << "toggle";
        // There is no stop request: Stop arrives as a pause and depends on the Pause command.
        QTest::addRow("Stop") << "Stop" << QVariantList{} << Command::Pause << "pause";
        QTest::addRow("Next") << "Next" << QVariantList{} << Command::NextTrack << "next";
        QTest::addRow("Previous") << "Previous" << QVariantList{} << Command::PreviousTrack << "previous";
        // Microseconds become seconds on the way in: -15000000 / 1000000 = -15, and the sign,
        // meaning backwards, has to survive.
        QTest::addRow("Seek") << "Seek" << QVariantList{QVariant::fromValue(qlonglong(-15000000))}
                              << Command::ChangePosition << "seek -15";
        QTest::addRow("SetPosition") << "SetPosition" << QVariantList{trackPath, QVariant::fromValue(qlonglong(61500000))}
                                     << Command::ChangePosition << "position 61.5";
    }

    void methodsBecomeRequests()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(Command, needs);
        QFETCH(QString, request);
        NowPlayingCenter center;
        MprisService service(center);
        // SetPosition is ignored unless its path names the current track, so the track must be set
        // for that row to get through.
        center.setMetadata(song());
        center.setPlaybackStatus(Status::Paused);
        QStringList heard;
        test::noteRequests(center, this, heard);
        // The two requests that carry a value are noted here with their numbers, so a wrong unit
        // shows up as a different string.
        connect(&center, &NowPlayingCenter::seekRequested, this,
                [&](double offset) { heard << QStringLiteral("seek %1").arg(offset); });
        connect(&center, &NowPlayingCenter::setPositionRequested, this, [&](const QUuid &id, double seconds) {
            // A mismatch returns from the lambda before anything is appended, so the list
            // comparison further down fails too.
            QCOMPARE(id, kTrack);
            heard << QStringLiteral("position %1").arg(seconds);
        });
        BusClient client(QStringLiteral("methods"));

        // Everything is enabled except the one command, which shows that the method depends on
        // that command and not on another.
        enableAll(center);
        center.setCommandEnabled(needs, false);
        // A disabled command still gets a normal reply, not an error; it simply has no effect. The
        // list can be compared straight away, because the request is made while the call is being
        // handled.
        QCOMPARE(client.call(kName, kPlayer, method, arguments).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(heard, QStringList());
        center.setCommandEnabled(needs, true);
        QCOMPARE(client.call(kName, kPlayer, method, arguments).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(heard, QStringList{request});
    }

    // The paths are valid D-Bus object paths, so they do reach the service: one holds another id,
    // one means no track, and one ends in something that is no id.
    void setPositionForAnotherTrackIsIgnored_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addRow("other track") << "/app/tunora/Tunora/Track/00000000000000000000000000000001";
        QTest::addRow("no track") << "/org/mpris/MediaPlayer2/TrackList/NoTrack";
        QTest::addRow("not a track id") << "/app/tunora/Tunora/Track/zz";
    }

    void setPositionForAnotherTrackIsIgnored()
    {
        QFETCH(QString, path);
        NowPlayingCenter center;
        MprisService service(center);
        enableAll(center);
        center.setMetadata(song());
        QSignalSpy spy(&center, &NowPlayingCenter::setPositionRequested);
        BusClient client(QStringLiteral("setposition"));
        // One second lies well within the 200 s song, and the command is enabled, so the path is
        // the one reason left to ignore the call.
        client.call(kName, kPlayer, QStringLiteral("SetPosition"),
                    {QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(qlonglong(1000000))});
        QCOMPARE(spy.size(), 0);
    }

    // A pause shows at once; a track change sends its values together, once, after 100 ms; the
    // position is never in them.
    void changesReachTheBusAsPropertiesChanged()
    {
        NowPlayingCenter center;
        MprisService service(center);
        BusClient client(QStringLiteral("changes"));
        client.watch(kName);
        client.clock.start();

        // Two metadata changes, a command and a position come in one burst, before the event loop
        // runs. One signal must result, holding the last metadata, the one with the cover.
        center.setMetadata(song());
        NowPlayingMetadata withCover = song();
        withCover.artUrl = QUrl(QStringLiteral("https://images.example/cover.jpg"));
        center.setMetadata(withCover);
        center.setCommandEnabled(Command::Play, true);
        center.setPosition(12);
        QTRY_COMPARE(client.changes.size(), 1);
        const auto trackChange = client.changes.first();
        // The clock started before the first change, so a 100 ms delay cannot arrive much earlier;
        // 90 leaves room for timer rounding.
        QVERIFY2(trackChange.at >= 90, qPrintable(QString::number(trackChange.at)));
        // A QVariantMap returns its keys sorted, so the list is in alphabetical order. The other
        // Can flags are expected too, although just Play was enabled.
        QCOMPARE(trackChange.properties.keys(),
                 (QStringList{"CanGoNext", "CanGoPrevious", "CanPause", "CanPlay", "CanSeek", "Metadata"}));
        QCOMPARE(qdbus_cast<QVariantMap>(trackChange.properties.value(QStringLiteral("Metadata")))
                     .value(QStringLiteral("mpris:artUrl")).toString(),
                 QStringLiteral("https://images.example/cover.jpg"));
        QCOMPARE(trackChange.properties.value(QStringLiteral("CanPlay")), QVariant(true));

        // The status goes out with whatever else is waiting, without the 100 ms wait.
        client.changes.clear();
        // The volume alone would wait. The status change right after it carries it along, so the
        // first signal holds both and the second has nothing left but the status.
        center.setVolume(0.4);
        center.setPlaybackStatus(Status::Playing);
        center.setPlaybackStatus(Status::Paused);
        // Playing and Paused follow each other without a turn of the event loop and must still
        // arrive as two signals, not merged into the last one.
        QTRY_COMPARE(client.changes.size(), 2);
        QCOMPARE(client.changes[0].properties.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        QCOMPARE(client.changes[0].properties.value(QStringLiteral("Volume")).toDouble(), 0.4);
        QCOMPARE(client.changes[1].properties.keys(), QStringList{"PlaybackStatus"});
        QCOMPARE(client.changes[1].properties.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));

        center.setPosition(13);
        // More than twice the 100 ms delay, so a signal wrongly scheduled by the position would
        // have arrived by now.
        QTest::qWait(250);
        QCOMPARE(client.changes.size(), 2);
        for (const auto &change : client.changes)
            QVERIFY(!change.properties.contains(QStringLiteral("Position")));
    }

    void jumpsAreSentAsSeeked()
    {
        NowPlayingCenter center;
        MprisService service(center);
        center.setMetadata(song());
        center.setPosition(10);
        BusClient client(QStringLiteral("seeked"));
        client.watch(kName);
        // A step from 10 to 10.2 is too small to count as a jump and must send nothing. The step
        // to 95.5 is one, and is sent as 95.5 × 1000000 = 95500000.
        center.setPosition(10.2);
        center.setPosition(95.5);
        QTRY_COMPARE(client.seeks.size(), 1);
        QCOMPARE(client.seeks.first(), 95500000LL);
        // Gives a second, unwanted signal time to arrive before the count is checked again.
        QTest::qWait(100);
        QCOMPARE(client.seeks.size(), 1);
    }

    void takesAnInstanceNameWhenThePlainOneIsTaken()
    {
        BusClient other(QStringLiteral("other-player"));
        // Taken by a separate connection, so to the service the name looks as if another program
        // owned it.
        QVERIFY(other.connection().registerService(kName));
        NowPlayingCenter center;
        MprisService service(center);
        // The process id keeps the name unique among players running at the same time.
        const QString instanceName = kName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        QCOMPARE(service.serviceName(), instanceName);
        BusClient client(QStringLiteral("instance"));
        QCOMPARE(client.property(instanceName, kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Tunora"));
        // Given back explicitly, as releasesItsNameWhenGone() expects the plain name to be free.
        QVERIFY(other.connection().unregisterService(kName));
    }

    void releasesItsNameWhenGone()
    {
        {
            NowPlayingCenter center;
            MprisService service(center);
            QVERIFY(service.isRegistered());
        }
        BusClient client(QStringLiteral("released"));
        // Asked of the bus daemon through another connection, so it shows what other programs
        // would see and not what the service believes.
        QVERIFY(!client.connection().interface()->isServiceRegistered(kName).value());
        NowPlayingCenter center;
        // A new service in the same process must be able to start over, which would fail if the
        // first had left its name behind.
        MprisService again(center);
        QCOMPARE(again.serviceName(), kName);
    }
};

QTEST_GUILESS_MAIN(TestMpris)
#include "tst_mpris.moc"
