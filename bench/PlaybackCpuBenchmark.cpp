// CPU used while the player controller plays a file with mpv's null output, against the mpv
// command-line player playing the same file the same way, in the same run:
//     tunora_playback_cpu [audio file]
// Without a file, a 30 s tone is made with sox. Build in Release without sanitizers for figures
// worth quoting.

#include "MpvAudioPlayer.h"
#include "NowPlayingCenter.h"
#include "PlaybackDownloads.h"
#include "PlayerController.h"
#include "URLSessionHTTPClient.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace tunora;

namespace {

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// The one downloaded song the benchmark plays.
class OneFile final : public PlaybackDownloads {
public:
    explicit OneFile(QString path) : m_path(std::move(path)) {}
    std::optional<QUrl> localAudioURL(const QString &) const override { return QUrl::fromLocalFile(m_path); }
    std::optional<QUrl> localArtworkURL(const QString &) const override { return std::nullopt; }
    QList<Song> downloadedSongs() const override { return {}; }

private:
    QString m_path;
};

struct Measure {
    double cpu = 0;
    double wall = 0;
};

Measure playThroughController(const QString &file, const QString &folder)
{
    QElapsedTimer wall;
    wall.start();
    const double before = cpuSeconds(RUSAGE_SELF);
    {
        MpvAudioPlayer::Options options;
        options.nullOutput = true;
        MpvAudioPlayer player(options);
        UserDefaults defaults(folder + QStringLiteral("/user-defaults.json"));
        NowPlayingCenter center;
        URLSessionHTTPClient http;
        OneFile downloads(file);
        PlayerController controller(nullptr, nullptr, [] { return true; },
                                    PlaybackServices{player, defaults, center, http, SteadyClock::instance(),
                                                     SystemRandomSource::instance(), folder + QStringLiteral("/covers")});
        controller.setDownloadManager(&downloads);
        Song song;
        song.id = QStringLiteral("bench");
        song.slug = song.id;
        song.title = QStringLiteral("Benchmark tone");
        controller.play(PlaybackQueueEntry{QUuid::createUuid(), song, std::nullopt, QStringLiteral("downloads")});
        QEventLoop loop;
        QObject::connect(&controller, &PlayerController::hasFinishedCurrentChanged, &loop, [&] {
            if (controller.hasFinishedCurrent())
                loop.quit();
        });
        loop.exec();
    }
    return {cpuSeconds(RUSAGE_SELF) - before, wall.elapsed() / 1000.0};
}

Measure playThroughMpv(const QString &file, const QStringList &extraOptions = {})
{
    QElapsedTimer wall;
    wall.start();
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.setStandardOutputFile(QProcess::nullDevice());
    const QStringList options{QStringLiteral("--no-config"), QStringLiteral("--ao=null"), QStringLiteral("--no-video"),
                              QStringLiteral("--no-terminal")};
    mpv.start(QStringLiteral("mpv"), options + extraOptions + QStringList{file});
    mpv.waitForFinished(-1);
    return {cpuSeconds(RUSAGE_CHILDREN) - before, wall.elapsed() / 1000.0};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    QString file = app.arguments().value(1);
    if (file.isEmpty()) {
        file = folder.filePath(QStringLiteral("tone-30s.mp3"));
        const int made = QProcess::execute(QStringLiteral("sox"),
                                           {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                            QStringLiteral("-c"), QStringLiteral("2"), file, QStringLiteral("synth"),
                                            QStringLiteral("30"), QStringLiteral("sine"), QStringLiteral("440"),
                                            QStringLiteral("vol"), QStringLiteral("0.3")});
        if (made != 0) {
            std::fprintf(stderr, "sox could not make the test tone\n");
            return 1;
        }
    }
    if (!QFileInfo::exists(file) || QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty()) {
        std::fprintf(stderr, "need an audio file and the mpv command\n");
        return 1;
    }
    const Measure ours = playThroughController(file, folder.path());
    const Measure reference = playThroughMpv(file);
    // The same engine settings as the app's player: no scripts, no helpers.
    const Measure bare = playThroughMpv(file, {QStringLiteral("--load-scripts=no"), QStringLiteral("--ytdl=no"),
                                               QStringLiteral("--osc=no"), QStringLiteral("--load-stats-overlay=no"),
                                               QStringLiteral("--load-osd-console=no")});
    std::printf("player controller:           %.3f s CPU over %.1f s\n", ours.cpu, ours.wall);
    std::printf("mpv command line:            %.3f s CPU over %.1f s (ratio %.2fx)\n", reference.cpu, reference.wall,
                reference.cpu > 0 ? ours.cpu / reference.cpu : 0.0);
    std::printf("mpv command line, no scripts: %.3f s CPU over %.1f s (ratio %.2fx)\n", bare.cpu, bare.wall,
                bare.cpu > 0 ? ours.cpu / bare.cpu : 0.0);
    return 0;
}
