/*
 * Generates sine tones with sox, serves them over TLS, and builds a player controller around
 * recording fakes and a real audio player without sound output. The tones reach the controller
 * either as local files registered in FakeDownloads or as addresses on the fixture server. What
 * the controller reports comes back through RecordingTelemetry's event list. start() and stop()
 * can alternate over one temporary folder, so a test can act out several launches that share a
 * stored state. A failed tone setup doesn't throw: isValid() stays false and the test has to check
 * it.
 */
#include "PlaybackRig.h"

#include "TestCertificateAuthority.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace tunora::test {

namespace {

MpvAudioPlayer::Options nullOutput(bool untimed)
{
    MpvAudioPlayer::Options options;
    options.nullOutput = true;
    options.untimed = untimed;
    return options;
}

} // namespace

GeneratedAudio::GeneratedAudio(int count, double seconds)
{
    // Without sox or a usable temporary folder the object stays invalid, so callers check
    // isValid() before reading any tone.
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (sox.isEmpty() || !m_dir.isValid())
        return;
    for (int i = 0; i < count; ++i) {
        // -n means no input file: synth makes the signal, and the rate and channel options before
        // the path describe the output.
        const QStringList arguments{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                    QStringLiteral("-c"), QStringLiteral("2"), path(i), QStringLiteral("synth"),
                                    QString::number(seconds), QStringLiteral("sine"), QString::number(440 + 110 * i),
                                    QStringLiteral("vol"), QStringLiteral("0.3")};
        // Blocks until sox exits. A crash or failed start gives a negative code, so it counts as a
        // failure too.
        if (QProcess::execute(sox, arguments) != 0)
            return;
    }
    m_valid = true;
}

QString GeneratedAudio::path(int index) const
{
    return m_dir.filePath(QStringLiteral("tone%1.mp3").arg(index));
}

QByteArray GeneratedAudio::bytes(int index) const
{
    QFile file(path(index));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Members are built in declaration order, so the authority is in the environment before the server
// exists; they are torn down in reverse.
AudioServer::AudioServer(int count, double seconds)
    : m_audio(count, seconds)
    , m_trust(TestCertificateAuthority::trusted().trustThroughEnvironment())
    , m_server(std::make_unique<FixtureServer>(FixtureServer::Transport::Tls))
{
    // If the tones failed, no route is registered at all.
    for (int tone = 0; tone < count && m_audio.isValid(); ++tone)
        m_server->serveBytes(QStringLiteral("/audio/%1.mp3").arg(tone), m_audio.bytes(tone), "audio/mpeg");
}

QString AudioServer::url(int tone) const
{
    return m_server->url("/audio/" + QByteArray::number(tone) + ".mp3").toString();
}

Song AudioServer::streamedSong(const QString &id, int tone, const QByteArray &path) const
{
    // The 5 s is what the song claims; it isn't measured from the tone, whose length the
    // constructor's caller picks.
    Song song = testSong(id, 5.0);
    song.audioUrl = path.isEmpty() ? url(tone) : m_server->url(path).toString();
    return song;
}

void waitUntilPlaying(PlayerController &controller, double position)
{
    // On a timeout this marks the test as failed but returns from this helper, so the calling test
    // carries on to its next line.
    QTRY_VERIFY_WITH_TIMEOUT(controller.position() > position, kEngineWait);
}

Song testSong(const QString &id, std::optional<double> durationSeconds)
{
    Song song;
    song.id = id;
    song.slug = QStringLiteral("slug-") + id;
    song.title = QStringLiteral("Title ") + id;
    song.artistID = QStringLiteral("artist-") + id;
    song.artist = ArtistSummary{QStringLiteral("artist-") + id, QStringLiteral("Artist ") + id, std::nullopt};
    song.album = QStringLiteral("Album ") + id;
    song.durationSeconds = durationSeconds;
    return song;
}

std::optional<QUrl> FakeDownloads::localAudioURL(const QString &songID) const
{
    // An unknown id yields an empty URL. The file must also exist now, so deleting it makes the
    // song count as not downloaded.
    const QUrl file = audio.value(songID);
    if (file.isEmpty() || !QFileInfo::exists(file.toLocalFile()))
        return std::nullopt;
    return file;
}

std::optional<QUrl> FakeDownloads::localArtworkURL(const QString &songID) const
{
    const QUrl file = artwork.value(songID);
    if (file.isEmpty() || !QFileInfo::exists(file.toLocalFile()))
        return std::nullopt;
    return file;
}

void RecordingTelemetry::playbackStarted(const PlaybackQueueEntry &entry, const QUuid &sessionID)
{
    events.append({Event::Kind::started, entry.id, entry.song.id, sessionID, 0, 0, std::nullopt});
}

void RecordingTelemetry::playbackCheckpoint(const PlaybackQueueEntry &entry, const QUuid &sessionID,
                                            double position, double duration)
{
    events.append({Event::Kind::checkpoint, entry.id, entry.song.id, sessionID, position, duration, std::nullopt});
}

void RecordingTelemetry::playbackEnded(const PlaybackQueueEntry &entry, const QUuid &sessionID, double position,
                                       double duration, PlaybackTerminalReason reason)
{
    events.append({Event::Kind::ended, entry.id, entry.song.id, sessionID, position, duration, reason});
}

QList<RecordingTelemetry::Event> RecordingTelemetry::of(Event::Kind kind) const
{
    QList<Event> matching;
    for (const Event &event : events) {
        if (event.kind == kind)
            matching.append(event);
    }
    return matching;
}

PlaybackRig::PlaybackRig(bool untimed)
    : defaults(std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("user-defaults.json"))))
    , player(nullOutput(untimed))
{
}

PlaybackRig::~PlaybackRig()
{
    // The controller goes first, while the player, store and clock it was given still exist.
    m_controller.reset();
}

PlayerController &PlaybackRig::start()
{
    // The old store must be written before the next line replaces it, or the new launch would read
    // outdated values.
    stop();
    defaults = std::make_unique<UserDefaults>(defaultsPath());
    // signedIn is read through the lambda at each call, so a test can flip it mid-run.
    // mixRepository and audioPlayer are taken here and must be set before start().
    m_controller = std::make_unique<PlayerController>(
        &telemetry, mixRepository, [this] { return signedIn; },
        PlaybackServices{audioPlayer ? *audioPlayer : player, *defaults, center, http, clock, random, folder.filePath(QStringLiteral("covers"))});
    return *m_controller;
}

PlayerController &PlaybackRig::startWithoutMix()
{
    PlayerController &controller = start();
    controller.setDownloadManager(&downloads);
    // The call flips the setting, so it is made just when the stored value is on.
    if (controller.isAutoPlayEnabled())
        controller.toggleAutoPlay();
    return controller;
}

PlaybackQueueEntry PlaybackRig::entry(const Song &song, const QString &source)
{
    return PlaybackQueueEntry{random.uuid(), song, std::nullopt, source};
}

QList<Song> PlaybackRig::downloadedSongs(const QStringList &ids, const GeneratedAudio &audio)
{
    QList<Song> songs;
    for (const QString &id : ids) {
        songs.append(testSong(id, 6.0));
        // Needs at least three tones: a hash of 7 gives 7 % 3 = 1, so tone1.mp3. This fills
        // downloads.audio but not downloads.songs.
        downloads.audio.insert(id, QUrl::fromLocalFile(audio.path(int(qHash(id) % 3))));
    }
    return songs;
}

void PlaybackRig::stop()
{
    // The controller ends before the sync, so anything it writes on its way out is still saved.
    m_controller.reset();
    if (defaults)
        defaults->sync();
}

} // namespace tunora::test
