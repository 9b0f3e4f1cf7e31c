// Offline downloads against the local backend: every published song with audio, fetched by the
// app's download manager (three at a time) and by `curl --parallel --parallel-max 3` on the same
// files in the same run. Prints both throughputs (the app's measured to the last body byte, and
// to the last song saved and checked), the median playability check, and the longest stall of
// the main thread while the app downloads (a 1 ms timer's largest gap).
//
//   build/release/bench/tunora_download_throughput
#include "DevServerProcess.h"
#include "DownloadManager.h"
#include "NetworkReachability.h"
#include "PlayabilityProbe.h"
#include "Clock.h"
#include "URLSessionHTTPClient.h"
#include "UserDefaults.h"
#include "BoundTask.h"

#include <QCoroFuture>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace tunora;

namespace {

template<typename Done>
void spinUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

QList<Song> publishedSongs(const test::DevServerProcess &server)
{
    QList<Song> songs;
    bool finished = false;
    startDetached([&](std::stop_token) -> QCoro::Task<> {
        HttpRequest request{"GET", QUrl(server.origin().toString()
                                        + "/rest/v1/songs?select=id,slug,title,duration,audio_url&publication_status=eq.published"),
                            {{"apikey", server.publishableKey()}}};
        const HttpResult result = co_await URLSessionHTTPClient().send(request);
        for (const QJsonValue &value : QJsonDocument::fromJson(result.body).array()) {
            const QJsonObject row = value.toObject();
            if (row.value("duration").isNull() || row.value("audio_url").isNull())
                continue; // the songs that exist to fail
            Song song;
            song.id = row.value("id").toString();
            song.slug = row.value("slug").toString();
            song.title = row.value("title").toString();
            song.audioUrl = row.value("audio_url").toString();
            songs.append(song);
        }
        finished = true;
    });
    spinUntil([&] { return finished; });
    return songs;
}

qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TUNORA_DEVSERVER"))
        qputenv("TUNORA_DEVSERVER", TUNORA_DEVSERVER_BINARY);
    if (qEnvironmentVariableIsEmpty("TUNORA_DEVSERVER_DATA"))
        qputenv("TUNORA_DEVSERVER_DATA", TUNORA_DEVSERVER_DATA_DIR);
    test::DevServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "The local backend did not start: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    qputenv("TUNORA_EXTRA_CA_CERTS", QFile::encodeName(server.certificateAuthorityPath()));
    const QList<Song> songs = publishedSongs(server);

    // The app.
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.json"));
    ManualNetworkReachability reachability;
    MpvPlayabilityProbe probe(SteadyClock::instance());
    DownloadManager downloads(std::nullopt, {}, folder.filePath("TunoraDownloads"),
                              {defaults, reachability, probe, SteadyClock::instance(), DownloadManager::systemFreeSpace,
                               DownloadManager::appendToFile});
    QElapsedTimer clock;
    qint64 lastBodyByte = 0;
    QObject::connect(&downloads, &DownloadManager::downloadPhaseChanged, [&](const QString &id) {
        if (downloads.phase(id) == int(DownloadManager::DownloadPhase::Finalizing))
            lastBodyByte = clock.nsecsElapsed();
    });
    QElapsedTimer tickClock;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, tickClock.nsecsElapsed());
        tickClock.restart();
    });
    clock.start();
    tickClock.start();
    ticker.start();
    for (const Song &song : songs)
        startDetached([&downloads, song](std::stop_token) -> QCoro::Task<> {
            // Built before the co_await: g++ 12 destroys a braced temporary in its operand twice.
            SongDetail detail{song, std::nullopt};
            co_await downloads.download(std::move(detail));
        });
    spinUntil([&] { return downloads.activeDownloads().isEmpty(); });
    const qint64 appAll = clock.nsecsElapsed();
    ticker.stop();
    const qint64 appBytes = folderBytes(folder.filePath("TunoraDownloads/audio"));
    int failed = 0;
    for (const Song &song : songs)
        failed += downloads.errorMessage(song.id).isEmpty() ? 0 : 1;

    // Each saved file checked again, one at a time.
    QList<double> probeMs;
    for (const Song &song : songs) {
        const auto file = downloads.localAudioURL(song.id);
        if (!file)
            continue;
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        startDetached([&](std::stop_token) -> QCoro::Task<> {
            co_await probe.isPlayable(file->toLocalFile());
            done = true;
        });
        spinUntil([&] { return done; });
        probeMs.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(probeMs.begin(), probeMs.end());

    // curl on the same files.
    QTemporaryDir curlFolder;
    QStringList arguments{"--silent", "--fail", "--parallel", "--parallel-max", "3", "--cacert", server.certificateAuthorityPath()};
    for (const Song &song : songs)
        arguments << "-o" << curlFolder.filePath(song.id + ".mp3") << *song.audioUrl;
    QProcess curl;
    QElapsedTimer curlClock;
    curlClock.start();
    curl.start("curl", arguments);
    curl.waitForFinished(600000);
    const qint64 curlTime = curlClock.nsecsElapsed();
    const qint64 curlBytes = folderBytes(curlFolder.path());

    const auto mbps = [](qint64 bytes, qint64 ns) { return ns > 0 ? bytes / 1e6 / (ns / 1e9) : 0.0; };
    std::printf("songs: %lld (%d failed), %.1f MB\n", static_cast<long long>(songs.size()), failed, appBytes / 1e6);
    std::printf("app, to the last body byte:     %7.1f MB/s (%.0f ms)\n", mbps(appBytes, lastBodyByte), lastBodyByte / 1e6);
    std::printf("app, to the last song saved:    %7.1f MB/s (%.0f ms)\n", mbps(appBytes, appAll), appAll / 1e6);
    std::printf("curl --parallel-max 3:          %7.1f MB/s (%.0f ms, exit %d)\n", mbps(curlBytes, curlTime),
                curlTime / 1e6, curl.exitCode());
    std::printf("app / curl (body bytes):        %7.0f %%\n", 100 * mbps(appBytes, lastBodyByte) / std::max(1e-9, mbps(curlBytes, curlTime)));
    std::printf("playability check, median:     %7.1f ms (of %lld)\n",
                probeMs.isEmpty() ? 0.0 : probeMs.at(probeMs.size() / 2), static_cast<long long>(probeMs.size()));
    std::printf("longest main-thread stall:     %7.1f ms\n", longestStall / 1e6);
    server.stop();
    return 0;
}
