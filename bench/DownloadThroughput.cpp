// Offline downloads against the local backend: every published song with audio, fetched by the
// app's download manager (three at a time) and by `curl --parallel --parallel-max 3` on the same
// files in the same run. Prints both throughputs (the app's measured to the last body byte, and
// to the last song saved and checked), the median playability check, and the longest stall of
// the main thread while the app downloads (a 1 ms timer's largest gap).
//
//   build/release/bench/tunora_download_throughput [rounds, 5 by default]
//
// Each round is short (tens of milliseconds on loopback), so both sides run several rounds, each
// app round beside a curl round with a short pause before each, the two taking turns at going
// first, and the medians are printed.
#include "DevServerProcess.h"
#include "LocalBackend.h"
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
#include <QEventLoop>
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

// Sleeps in the event loop between events, as the app's own loop does. (processEvents() with a
// time limit ignores WaitForMoreEvents: that loop spun the main thread at full load, taking the
// cores from the app's network thread and the server in the app's rounds only.)
template<typename Done>
void spinUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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

struct AppRound {
    qint64 bytes = 0;
    double bodyMBps = 0;
    double savedMBps = 0;
    double longestStallMs = 0;
    int failed = 0;
    QStringList files;
};

// Every song downloaded by a fresh download manager into a fresh folder.
AppRound downloadWithTheApp(const QList<Song> &songs, PlayabilityProbe &probe)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.json"));
    ManualNetworkReachability reachability;
    DownloadManager downloads(std::nullopt, {}, folder.filePath("TunoraDownloads"),
                              {defaults, reachability, probe, SteadyClock::instance(), DownloadManager::systemFreeSpace,
                               DownloadManager::appendToFile});
    QElapsedTimer clock;
    qint64 lastBodyByte = 0;
    QObject::connect(&downloads, &DownloadManager::downloadPhaseChanged, [&](const QString &id) {
        if (downloads.phase(id) == int(DownloadManager::DownloadPhase::Finalizing))
            lastBodyByte = clock.nsecsElapsed();
    });
    // With TUNORA_DOWNLOAD_TRACE set, each song's steps in ms from the round's start: asked to
    // run, first body byte, last body byte, listed.
    struct Steps {
        double running = -1, firstByte = -1, lastByte = -1, listed = -1;
    };
    QHash<QString, Steps> steps;
    const bool trace = qEnvironmentVariableIsSet("TUNORA_DOWNLOAD_TRACE");
    if (trace) {
        const auto now = [&clock] { return clock.nsecsElapsed() / 1e6; };
        QObject::connect(&downloads, &DownloadManager::downloadPhaseChanged, [&, now](const QString &id) {
            Steps &s = steps[id];
            const int phase = downloads.phase(id);
            if (phase == int(DownloadManager::DownloadPhase::Downloading) && s.running < 0)
                s.running = now();
            else if (phase == int(DownloadManager::DownloadPhase::Finalizing) && s.lastByte < 0)
                s.lastByte = now();
        });
        QObject::connect(&downloads, &DownloadManager::downloadBytesChanged, [&, now](const QString &id) {
            if (steps[id].firstByte < 0)
                steps[id].firstByte = now();
        });
        QObject::connect(&downloads, &DownloadManager::downloadedSongsChanged, [&, now] {
            for (const Song &song : downloads.downloadedSongs())
                if (steps[song.id].listed < 0)
                    steps[song.id].listed = now();
        });
    }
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
    const qint64 all = clock.nsecsElapsed();
    ticker.stop();

    if (trace) {
        QList<std::pair<QString, Steps>> ordered;
        for (auto it = steps.cbegin(); it != steps.cend(); ++it)
            ordered.append({it.key(), it.value()});
        std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.second.running < b.second.running; });
        for (const auto &[id, s] : ordered)
            std::printf("  %-12s run %7.1f first %7.1f last %7.1f listed %7.1f\n", qPrintable(id.left(12)), s.running,
                        s.firstByte, s.lastByte, s.listed);
        std::printf("  all done %.1f ms\n", all / 1e6);
    }

    AppRound round;
    round.bytes = folderBytes(folder.filePath("TunoraDownloads/audio"));
    round.bodyMBps = lastBodyByte > 0 ? round.bytes / 1e6 / (lastBodyByte / 1e9) : 0.0;
    round.savedMBps = all > 0 ? round.bytes / 1e6 / (all / 1e9) : 0.0;
    round.longestStallMs = longestStall / 1e6;
    for (const Song &song : songs)
        round.failed += downloads.errorMessage(song.id).isEmpty() ? 0 : 1;
    // Kept for the playability figures: copied out of the folder that goes with this round.
    static QTemporaryDir kept;
    for (const QString &name : QDir(folder.filePath("TunoraDownloads/audio")).entryList(QDir::Files)) {
        const QString copy = kept.filePath(name);
        QFile::remove(copy);
        if (QFile::copy(QDir(folder.filePath("TunoraDownloads/audio")).filePath(name), copy))
            round.files.append(copy);
    }
    return round;
}

struct CurlRound {
    qint64 bytes;
    qint64 ns;
    int exitCode;
};

CurlRound downloadWithCurl(const QList<Song> &songs, const test::DevServerProcess &server)
{
    QTemporaryDir folder;
    QStringList arguments{"--silent", "--fail", "--parallel", "--parallel-max", "3", "--cacert", server.certificateAuthorityPath()};
    for (const Song &song : songs)
        arguments << "-o" << folder.filePath(song.id + ".mp3") << *song.audioUrl;
    if (qEnvironmentVariableIsSet("TUNORA_DOWNLOAD_TRACE"))
        arguments << "--write-out" << "  curl connect %{time_connect} tls %{time_appconnect} first %{time_starttransfer} total %{time_total}\n";
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start("curl", arguments);
    curl.waitForFinished(600000);
    const qint64 ns = clock.nsecsElapsed();
    if (qEnvironmentVariableIsSet("TUNORA_DOWNLOAD_TRACE"))
        std::printf("  curl round %.1f ms\n%s", ns / 1e6, curl.readAllStandardOutput().constData());
    return {folderBytes(folder.path()), ns, curl.exitCode()};
}

// Lets work that outlives a round (an engine closing its last file, the kernel writing back)
// finish before the next round starts, so that neither side is charged for the other's.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    bench::LocalBackend backend(TUNORA_DEVSERVER_BINARY, TUNORA_DEVSERVER_DATA_DIR);
    if (!backend.started())
        return 1;
    test::DevServerProcess &server = backend.server();
    const QList<Song> songs = publishedSongs(server);

    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    MpvPlayabilityProbe probe(SteadyClock::instance());
    QList<AppRound> appRounds;
    QList<double> curlMBps;
    int curlExit = 0;
    for (int round = 0; round < rounds; ++round) {
        // Who goes first takes turns: the first download of a run finds the server's files
        // colder, and the one after a round finds the disk still writing back the other's.
        const auto curlRound = [&] {
            settle();
            const auto [bytes, ns, exitCode] = downloadWithCurl(songs, server);
            curlMBps.append(ns > 0 ? bytes / 1e6 / (ns / 1e9) : 0.0);
            curlExit = std::max(curlExit, exitCode);
        };
        if (round % 2 == 1)
            curlRound();
        settle();
        appRounds.append(downloadWithTheApp(songs, probe));
        if (round % 2 == 0)
            curlRound();
    }

    // Each saved file of the last round checked again, one at a time.
    QList<double> probeMs;
    for (const QString &file : appRounds.last().files) {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        startDetached([&](std::stop_token) -> QCoro::Task<> {
            co_await probe.isPlayable(file);
            done = true;
        });
        spinUntil([&] { return done; });
        probeMs.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(probeMs.begin(), probeMs.end());

    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
    };
    QList<double> bodyMBps, savedMBps, ratios, stalls;
    int failed = 0;
    for (int i = 0; i < appRounds.size(); ++i) {
        bodyMBps.append(appRounds[i].bodyMBps);
        savedMBps.append(appRounds[i].savedMBps);
        ratios.append(100 * appRounds[i].bodyMBps / std::max(1e-9, curlMBps[i]));
        stalls.append(appRounds[i].longestStallMs);
        failed = std::max(failed, appRounds[i].failed);
    }
    for (int i = 0; i < appRounds.size(); ++i)
        std::printf("round %d (%s first): app %.1f MB/s to the last body byte, %.1f to the last saved; curl %.1f; "
                    "%.1f %%; stall %.1f ms\n",
                    i + 1, i % 2 == 0 ? "app" : "curl", bodyMBps[i], savedMBps[i], curlMBps[i], ratios[i], stalls[i]);
    std::printf("songs: %lld (%d failed), %.1f MB; %d rounds, medians (min-max)\n", static_cast<long long>(songs.size()),
                failed, appRounds.last().bytes / 1e6, rounds);
    const auto line = [&](const char *name, const QList<double> &values, const char *unit) {
        std::printf("%-32s %7.1f %s (%.1f-%.1f)\n", name, median(values), unit, *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()));
    };
    line("app, to the last body byte:", bodyMBps, "MB/s");
    line("app, to the last song saved:", savedMBps, "MB/s");
    line("curl --parallel-max 3:", curlMBps, "MB/s");
    line("app / curl in the same round:", ratios, "%");
    std::printf("curl exit status, worst:         %7d\n", curlExit);
    std::printf("playability check, median:       %7.1f ms (of %lld)\n",
                probeMs.isEmpty() ? 0.0 : probeMs.at(probeMs.size() / 2), static_cast<long long>(probeMs.size()));
    line("longest main-thread stall:", stalls, "ms");
    server.stop();
    return 0;
}
