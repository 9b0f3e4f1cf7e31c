// The player on the session bus: what the desktop's media widget shows and the commands its
// media keys send, through MPRIS on a private bus (dbus-run-session), with the real engine.

#include "MprisService.h"
#include "MpvLibrary.h"
#include "PlaybackRig.h"

#include "TestCertificateAuthority.h"
#include "URLSessionHTTPClient.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;
using Kind = RecordingTelemetry::Event::Kind;

namespace {

// Only a guard: a loaded machine took 15 s to play the first second.
constexpr int kWait = 60000;
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Another program on the bus, with a connection of its own.
class BusClient : public QObject {
    Q_OBJECT
public:
    explicit BusClient(QString service)
        : m_service(std::move(service))
        , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client")))
    {
        clock.start();
        QVERIFY(m_connection.connect(m_service, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                                     SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
        QVERIFY(m_connection.connect(m_service, kPath, kPlayer, QStringLiteral("Seeked"), this, SLOT(onSeeked(qlonglong))));
    }
    ~BusClient() override { QDBusConnection::disconnectFromBus(m_connection.name()); }

    // The player answers from the test's thread: wait with the event loop running.
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, kPath, interface, method);
        message.setArguments(arguments);
        // Only a guard against a player that never answers: a loaded machine can take seconds.
        return m_connection.call(message, QDBus::BlockWithGui, 60'000);
    }

    void command(const QString &method, const QVariantList &arguments = {})
    {
        const QDBusMessage reply = call(kPlayer, method, arguments);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    }

    QVariant property(const QString &name, const QString &interface = kPlayer)
    {
        const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning() << "Reading" << name << "failed:" << reply.errorName() << reply.errorMessage();
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).value<QDBusVariant>().variant()
                                                          : QVariant();
    }

    QVariantMap metadata() { return qdbus_cast<QVariantMap>(property(QStringLiteral("Metadata"))); }

    // The last value of `name` a PropertiesChanged carried, and when.
    std::optional<std::pair<QVariant, qint64>> lastChange(const QString &name) const
    {
        for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
            if (change->first.contains(name))
                return std::pair(change->first.value(name), change->second);
        }
        return std::nullopt;
    }

    QList<std::pair<QVariantMap, qint64>> changes;
    QList<qlonglong> seeks;
    QElapsedTimer clock;

private Q_SLOTS:
    void onPropertiesChanged(const QString &, const QVariantMap &changed, const QStringList &)
    {
        QVariantMap values = changed;
        if (values.contains(QStringLiteral("Metadata")))
            values.insert(QStringLiteral("Metadata"), qdbus_cast<QVariantMap>(values.value(QStringLiteral("Metadata"))));
        changes.append({values, clock.elapsed()});
    }
    void onSeeked(qlonglong position) { seeks.append(position); }

private:
    QString m_service;
    QDBusConnection m_connection;
};

// A file whose reader waits until the test lets its contents through: a named pipe, fed from a
// thread of its own once released (or after a guard of a minute, so that a reader stuck on the
// test's own thread cannot hang the run).
class HeldFile {
public:
    HeldFile(const QString &path, QByteArray contents)
        : m_path(QFile::encodeName(path))
    {
        if (mkfifo(m_path.constData(), 0600) != 0)
            return;
        m_writer = std::thread([this, contents = std::move(contents), release = m_release.get_future()] {
            release.wait_for(std::chrono::minutes(1));
            m_released = true;
            // Waits for the reader to open its end.
            const int fd = ::open(m_path.constData(), O_WRONLY);
            if (fd < 0)
                return;
            for (qsizetype written = 0; written < contents.size();) {
                const ssize_t n = ::write(fd, contents.constData() + written, size_t(contents.size() - written));
                if (n <= 0)
                    break;
                written += n;
            }
            ::close(fd);
        });
    }
    ~HeldFile()
    {
        if (!m_writer.joinable())
            return;
        release();
        // Nobody came to read: be the reader, so that the writer ends.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        m_writer.join();
        if (fd >= 0)
            ::close(fd);
    }
    bool isValid() const { return m_writer.joinable(); }
    void release()
    {
        if (!m_releaseSent.exchange(true))
            m_release.set_value();
    }
    // Whether the contents have been let through, by the test or by the guard.
    bool isReleased() const { return m_released; }

private:
    QByteArray m_path;
    std::promise<void> m_release;
    std::atomic<bool> m_releaseSent = false;
    std::atomic<bool> m_released = false;
    std::thread m_writer;
};

QByteArray pictureBytes(const char *format, QRgb colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QString trackPath(const QUuid &id)
{
    return QStringLiteral("/app/tunora/Tunora/Track/") + QString::fromLatin1(id.toByteArray(QUuid::Id128));
}

} // namespace

class TestPlayerMpris : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AudioServer> m_audio;
    FixtureServer *m_server = nullptr;
    std::unique_ptr<FixtureServer> m_plainServer;
    std::unique_ptr<PlaybackRig> m_rig;
    std::unique_ptr<MprisService> m_service;
    std::unique_ptr<BusClient> m_client;
    QByteArray m_cover;

    PlaybackRig &rig() { return *m_rig; }
    BusClient &bus() { return *m_client; }

    Song song(const QString &id, int tone = 0)
    {
        Song song = testSong(id, 5.0);
        song.audioUrl = m_audio->url(tone);
        return song;
    }

    PlaybackQueueEntry entry(const Song &song)
    {
        return m_rig->entry(song);
    }

    PlayerController &launch()
    {
        m_client.reset();
        m_service.reset();
        m_rig = std::make_unique<PlaybackRig>();
        PlayerController &controller = m_rig->startWithoutMix();
        m_service = std::make_unique<MprisService>(m_rig->center);
        m_client = std::make_unique<BusClient>(m_service->serviceName());
        return controller;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus: run inside dbus-run-session");
        m_audio = std::make_unique<AudioServer>(2, 5.0);
        QVERIFY2(m_audio->isValid(), "sox could not make the test audio: run tools/install-deps.sh");
        m_server = &m_audio->server();
        m_plainServer = std::make_unique<FixtureServer>(FixtureServer::Transport::Plain);
        m_cover = pictureBytes("PNG", qRgb(200, 40, 40));
        m_server->respond("GET", "/cover.png", FixtureResponse::ok(m_cover, "image/png"));
        m_server->respond("GET", "/slow-cover.png", FixtureResponse::ok(m_cover, "image/png").after(600ms));
        m_server->respond("GET", "/missing.png", FixtureResponse::withStatus(404, "<html>gone</html>"));
        m_server->respond("GET", "/page.png", FixtureResponse::ok("<html>not a picture</html>", "image/png"));
        m_plainServer->respond("GET", "/cover.png", FixtureResponse::ok(m_cover, "image/png"));
    }

    void cleanup()
    {
        m_client.reset();
        m_service.reset();
        // A cover still on its way when a test ends resumes into the rig's client: let it land first.
        QTRY_COMPARE_WITH_TIMEOUT(URLSessionHTTPClient::sendsRunning(), 0, 60'000);
        m_rig.reset();
    }

    void desktopSeesWhatPlays()
    {
        PlayerController &controller = launch();
        QCOMPARE(bus().property(QStringLiteral("Identity"), kRoot).toString(), QStringLiteral("Tunora"));
        QCOMPARE(bus().property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));

        Song withCover = song("A");
        withCover.coverURL = m_server->url("/cover.png");
        const PlaybackQueueEntry played = entry(withCover);
        controller.play(played);
        QCOMPARE(bus().property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        QVariantMap metadata = bus().metadata();
        QCOMPARE(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(), trackPath(played.id));
        QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("Title A"));
        QCOMPARE(metadata.value("xesam:artist").toStringList(), QStringList{"Artist A"});
        QCOMPARE(metadata.value("xesam:album").toString(), QStringLiteral("Album A"));
        // The catalogue's length, until the file tells its own.
        QVERIFY(std::abs(metadata.value("mpris:length").toLongLong() - 5000000LL) < 100000);

        // The cover comes once fetched, as a file the desktop can read.
        QTRY_VERIFY_WITH_TIMEOUT(bus().metadata().contains("mpris:artUrl"), kWait);
        const QUrl art(bus().metadata().value("mpris:artUrl").toString());
        QVERIFY(art.isLocalFile());
        QFile file(art.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_cover);
        QTRY_VERIFY(bus().lastChange("Metadata")->first.toMap().contains("mpris:artUrl"));
        QCOMPARE(controller.cachedArtworkSongID(), std::optional<QString>("A"));

        // The position runs, in microseconds of the playable window.
        QTRY_VERIFY_WITH_TIMEOUT(bus().property(QStringLiteral("Position")).toLongLong() > 300000, kWait);
        QCOMPARE(m_server->requestsTo("GET", "/cover.png").size(), 1);
    }

    // An engine's first start reads the certificate authorities it is given, the system's with
    // them: seconds on a busy machine. The desktop is answered meanwhile, and the song plays once
    // they are read.
    void desktopIsAnsweredWhileTheEngineReadsItsAuthorities()
    {
        QTemporaryDir folder;
        QFile authority(TestCertificateAuthority::trusted().certificatePath());
        QVERIFY(authority.open(QIODevice::ReadOnly));
        const QString held = folder.filePath(QStringLiteral("authority.pem"));
        HeldFile file(held, authority.readAll());
        QVERIFY(file.isValid());
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", QFile::encodeName(held));
        // Loaded already, as after any earlier song: only the authorities are left to read.
        QVERIFY(MpvLibrary::load());

        PlayerController &controller = launch();
        controller.play(entry(song("H")));
        QCOMPARE(bus().property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        QCOMPARE(bus().metadata().value("xesam:title").toString(), QStringLiteral("Title H"));
        QVERIFY2(!file.isReleased(), "the desktop was answered only once the authorities were read");

        file.release();
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() > 0.3, 60'000);
        QCOMPARE(bus().property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    }

    void songWithoutArtistOrAlbum()
    {
        PlayerController &controller = launch();
        Song bare = song("B");
        bare.artist.reset();
        bare.album.reset();
        controller.play(entry(bare));
        const QVariantMap metadata = bus().metadata();
        QCOMPARE(metadata.value("xesam:artist").toStringList(), QStringList{"Unknown Artist"});
        QCOMPARE(rig().center.metadata()->album, QString());
        QVERIFY(!metadata.contains("mpris:artUrl"));
    }

    void guestSeesTheWindowAndCannotScrub()
    {
        PlayerController &controller = launch();
        rig().signedIn = false;
        controller.updateRemoteCommandAvailability();
        QCOMPARE(bus().property(QStringLiteral("CanSeek")), QVariant(false));
        Song guest = song("G");
        guest.previewStartSeconds = 1.0;
        guest.previewDurationSeconds = 2.5;
        controller.play(entry(guest));
        QCOMPARE(bus().metadata().value("mpris:length").toLongLong(), 2500000LL);
        QCOMPARE(bus().property(QStringLiteral("CanPlay")), QVariant(true));
        QCOMPARE(bus().property(QStringLiteral("CanSeek")), QVariant(false));
        // Held still, so that how long a loaded machine takes between two reads cannot move the
        // position: told from the window's start, it stays a second short of the file's own.
        QTRY_VERIFY_WITH_TIMEOUT(controller.isPlaying(), kWait);
        controller.togglePlayPause();
        QTRY_VERIFY(!controller.isPlaying());
        QTRY_VERIFY(std::abs(bus().property(QStringLiteral("Position")).toLongLong() - controller.position() * 1e6) < 250000);
        QVERIFY(controller.position() < 2.5);

        // SetPosition is not offered to a guest; the call returns once the service has handled it.
        QSignalSpy asked(&rig().center, &NowPlayingCenter::setPositionRequested);
        const double held = controller.position();
        bus().command("SetPosition", {QVariant::fromValue(QDBusObjectPath(trackPath(controller.currentEntry()->id))),
                                      qlonglong(2000000)});
        QCOMPARE(asked.count(), 0);
        QCOMPARE(controller.position(), held);
    }

    void commandsFollowTheQueue_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("signedIn");
        QTest::addRow("nothing current, signed in") << 0 << true;
        QTest::addRow("nothing current, guest") << 0 << false;
        QTest::addRow("one entry") << 1 << true;
        QTest::addRow("two entries") << 2 << true;
    }

    void commandsFollowTheQueue()
    {
        QFETCH(int, count);
        QFETCH(bool, signedIn);
        PlayerController &controller = launch();
        rig().signedIn = signedIn;
        if (count > 0)
            controller.play(QList<Song>{song("A"), song("B", 1)}.mid(0, count), 0, "station");
        controller.updateRemoteCommandAvailability();
        QTRY_COMPARE(bus().property(QStringLiteral("CanPlay")), QVariant(count > 0));
        QCOMPARE(bus().property(QStringLiteral("CanPause")), QVariant(count > 0));
        QCOMPARE(bus().property(QStringLiteral("CanGoNext")), QVariant(count > 1));
        QCOMPARE(bus().property(QStringLiteral("CanGoPrevious")), QVariant(count > 1));
        QCOMPARE(bus().property(QStringLiteral("CanSeek")), QVariant(signedIn));
        if (count == 0)
            QCOMPARE(bus().metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
                     QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    }

    // The media keys: play, pause and the toggle, next and previous, and the position.
    void mediaKeysDriveThePlayer()
    {
        PlayerController &controller = launch();
        controller.play(QList<Song>{song("A"), song("B", 1), song("C")}, 0, "station");
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() > 0.2, kWait);

        // A pause reaches the desktop at once, not with the next publication.
        const qint64 pressed = bus().clock.elapsed();
        bus().command("Pause");
        QTRY_VERIFY(!controller.isPlaying());
        QTRY_VERIFY(bus().lastChange("PlaybackStatus") && bus().lastChange("PlaybackStatus")->first == "Paused");
        QVERIFY2(bus().lastChange("PlaybackStatus")->second - pressed < 1000,
                 qPrintable(QString::number(bus().lastChange("PlaybackStatus")->second - pressed)));
        QCOMPARE(bus().property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
        bus().command("Pause"); // already paused: nothing
        QTest::qWait(100);
        QVERIFY(!controller.isPlaying());
        bus().command("Play");
        QTRY_VERIFY(controller.isPlaying());
        QTRY_COMPARE(bus().property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        bus().command("PlayPause");
        QTRY_VERIFY(!controller.isPlaying());
        bus().command("PlayPause");
        QTRY_VERIFY(controller.isPlaying());

        // SetPosition on the current track moves there and announces the jump.
        const QString track = trackPath(controller.currentEntry()->id);
        // Only this jump: a stall of a busy machine may have been announced as one before.
        bus().seeks.clear();
        bus().command("SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(3500000)});
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() >= 3.5, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!bus().seeks.isEmpty(), kWait);
        QVERIFY2(std::abs(bus().seeks.last() - 3500000) < 400000, qPrintable(QString::number(bus().seeks.last())));
        // Another track's id is refused.
        bus().command("SetPosition", {QVariant::fromValue(QDBusObjectPath(trackPath(QUuid::createUuid()))),
                                      qlonglong(500000)});
        // Seek is relative.
        bus().command("Seek", {qlonglong(-3000000)});
        QTRY_VERIFY_WITH_TIMEOUT(controller.position() < 2.0, kWait);
        QVERIFY(controller.position() > 0.3);

        bus().command("Next");
        QTRY_COMPARE(controller.currentIndex(), 1);
        QTRY_COMPARE(bus().metadata().value("xesam:title").toString(), QStringLiteral("Title B"));
        const auto ended = rig().telemetry.of(Kind::ended);
        QCOMPARE(ended.last().reason, std::optional(PlaybackTerminalReason::next));
        bus().command("Previous");
        QTRY_COMPARE(controller.currentIndex(), 0);
        QCOMPARE(rig().telemetry.of(Kind::ended).last().reason, std::optional(PlaybackTerminalReason::skipped));
        QVERIFY(controller.isPlaying());
    }

    void downloadedCoverComesFirstWithoutANetworkRequest()
    {
        PlayerController &controller = launch();
        const QString file = rig().folder.filePath(QStringLiteral("artwork-D.jpg"));
        QFile cover(file);
        QVERIFY(cover.open(QIODevice::WriteOnly));
        cover.write(pictureBytes("JPEG", qRgb(10, 90, 200)));
        cover.close();
        rig().downloads.artwork.insert("D", QUrl::fromLocalFile(file));
        Song downloaded = song("D");
        downloaded.coverURL = m_server->url("/cover.png?for=D");
        m_server->clearRequests();
        controller.play(entry(downloaded));
        QCOMPARE(bus().metadata().value("mpris:artUrl").toString(), QUrl::fromLocalFile(file).toString());
        // Past a publication of its own.
        QTRY_VERIFY_WITH_TIMEOUT(controller.lastPublishedSecond() >= 1, kWait);
        QVERIFY(m_server->requestsTo("GET", "/cover.png").isEmpty());
        // The downloaded cover is not the player's to delete when the next song's cover comes.
        Song next = song("E");
        next.coverURL = m_server->url("/cover.png?for=E");
        controller.play(entry(next));
        QTRY_VERIFY_WITH_TIMEOUT(controller.cachedArtworkSongID() == std::optional<QString>("E"), kWait);
        QVERIFY(QFile::exists(file));
    }

    // A cover that cannot be shown is asked for once while its song plays, not at every
    // publication; a later song change tries it again.
    void coversThatCannotBeShownAreFetchedOncePerSong_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<int>("requests");
        QTest::addRow("not found") << QByteArray("/missing.png") << false << 1;
        QTest::addRow("not a picture") << QByteArray("/page.png") << false << 1;
        QTest::addRow("plain http") << QByteArray("/cover.png") << true << 0;
    }

    void coversThatCannotBeShownAreFetchedOncePerSong()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, plain);
        QFETCH(int, requests);
        PlayerController &controller = launch();
        FixtureServer &server = plain ? *m_plainServer : *m_server;
        server.clearRequests();
        Song broken = song("X");
        broken.coverURL = server.url(path);
        const auto played = [&] {
            // Publications at the start, at 0 s and at 1 s: the last ones know the cover failed.
            QTRY_VERIFY_WITH_TIMEOUT(controller.lastPublishedSecond() >= 1, kWait);
            QTest::qWait(100);
        };
        controller.play(entry(broken));
        played();
        QCOMPARE(server.requestsTo("GET", QString::fromLatin1(path)).size(), requests);
        QVERIFY(!bus().metadata().contains("mpris:artUrl"));
        QCOMPARE(controller.cachedArtworkSongID(), std::nullopt);

        // Another song, then this one again: asked once more.
        controller.play(entry(song("Y", 1)));
        played();
        controller.play(entry(broken));
        played();
        QCOMPARE(server.requestsTo("GET", QString::fromLatin1(path)).size(), 2 * requests);

        // The same song in a new entry is no song change.
        controller.play(entry(broken));
        played();
        QCOMPARE(server.requestsTo("GET", QString::fromLatin1(path)).size(), 2 * requests);
    }

    // The desktop's volume is the player's, and follows its changes.
    void volumeIsThePlayers()
    {
        PlayerController &controller = launch();
        QCOMPARE(bus().property(QStringLiteral("Volume")).toDouble(), 1.0);
        controller.setVolume(0.35);
        QCOMPARE(bus().property(QStringLiteral("Volume")).toDouble(), 0.35);
        QTRY_VERIFY(bus().lastChange("Volume"));
        QCOMPARE(bus().lastChange("Volume")->first.toDouble(), 0.35);
        controller.setVolume(0);
        QTRY_COMPARE(bus().lastChange("Volume")->first.toDouble(), 0.0);
        QCOMPARE(bus().property(QStringLiteral("Volume")).toDouble(), 0.0);

        // A new launch tells its own volume (the volume is not kept), not what the desktop was
        // told before.
        controller.setVolume(0.5);
        m_client.reset();
        m_service.reset();
        m_rig->stop();
        PlayerController &again = m_rig->start();
        m_service = std::make_unique<MprisService>(m_rig->center);
        m_client = std::make_unique<BusClient>(m_service->serviceName());
        QCOMPARE(again.volume(), 1.0);
        QCOMPARE(bus().property(QStringLiteral("Volume")).toDouble(), 1.0);
    }

    void lateCoverOfAnEarlierSongIsDropped()
    {
        PlayerController &controller = launch();
        Song first = song("F");
        first.coverURL = m_server->url("/slow-cover.png");
        controller.play(entry(first));
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->requestsTo("GET", "/slow-cover.png").isEmpty(), kWait);
        controller.play(entry(song("S", 1)));
        QTest::qWait(1000);
        QCOMPARE(controller.cachedArtworkSongID(), std::nullopt);
        QVERIFY(!bus().metadata().contains("mpris:artUrl"));
        QCOMPARE(bus().metadata().value("xesam:title").toString(), QStringLiteral("Title S"));
        // Nothing of it was left behind in the cover folder.
        QDir covers(rig().folder.filePath(QStringLiteral("covers")));
        QVERIFY(covers.entryList(QDir::Files).isEmpty());
    }
};

QTEST_MAIN(TestPlayerMpris)
#include "tst_playermpris.moc"
