// tunora-demo-catalogue: makes the devserver's demo catalogue from the committed seed: spoken
// audio with timed lyrics, covers, avatars, the events' and articles' pictures, and
// catalogue.sqlite. A second run only remakes the audio whose inputs changed.

#include "CatalogueWriter.h"
#include "CoverPainter.h"
#include "DemoSeed.h"
#include "RenderCache.h"
#include "SongRenderer.h"
#include "SyntheticCatalogue.h"
#include "ToolRunner.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <optional>
#include <stdexcept>

using namespace tunora::devserver;

namespace {

// Encodes beside the target and then swaps the file in, so a failed encoding leaves an earlier
// picture untouched. The format is named because the ".part" ending does not tell Qt which one to
// use. The old file has to go first, as QFile::rename refuses to overwrite.
void saveImage(const QImage &image, const QString &path)
{
    const QString partial = path + QStringLiteral(".part");
    if (!image.save(partial, "JPG", 88))
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(path).toStdString());
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(path).toStdString());
}

// The audio of the songs that exist to show how a download fails.
void writeFaultyAudio(const SeedSong &song, const QString &path)
{
    QByteArray bytes;
    if (song.audioFault == u"html") {
        bytes = "<!DOCTYPE html>\n<html><head><title>Moved</title></head><body><p>This file has moved.</p></body></html>\n";
    } else if (song.audioFault == u"noise") {
        // An ID3v2 header and nothing a decoder can read; the same bytes every run.
        bytes = QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
        // A xorshift generator with a fixed start, which must not be 0 or it would yield only
        // zeros. Each round adds one byte, so the file has 10 + 40960 = 40970 bytes.
        quint32 state = 2463534242u;
        for (int i = 0; i < 40 * 1024; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Never a frame sync, so that no MPEG frame can be found in it.
            bytes.append(char(state & 0x7f));
        }
    } else {
        // Any other fault means that there is no file: one left by an earlier run is removed, so
        // that the download finds nothing.
        QFile::remove(path);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(path).toStdString());
}

// The music-video clip: 4 s of 320 x 180 VP9 in two solid bands, red on the left and blue on the
// right, encoded by mpv from a lavfi source; and a web page named as a clip, for the player's
// failure path. Made once.
void writeVideoClips(const QDir &output)
{
    const QString clip = output.filePath(QStringLiteral("media/video/bands.webm"));
    // Only the clip's existence is checked, so after a change to the arguments below the old file
    // must be deleted by hand. mpv is looked up inside this branch and need not be installed once
    // the clip is there.
    if (!QFile::exists(clip)) {
        const QString partial = clip + QStringLiteral(".part.webm");
        ToolRunner::run(ToolRunner::find(QStringLiteral("mpv"), QStringLiteral("mpv")),
                        {QStringLiteral("--no-config"), QStringLiteral("--really-quiet"), QStringLiteral("--no-audio"),
                         QStringLiteral("av://lavfi:color=c=0xd02020:s=320x180:r=30:d=4,"
                                        "drawbox=x=160:y=0:w=160:h=180:color=0x2040d0:t=fill"),
                         QStringLiteral("--o=") + partial, QStringLiteral("--of=webm"), QStringLiteral("--ovc=libvpx-vp9"),
                         QStringLiteral("--ovcopts=b=200k,deadline=realtime,cpu-used=8")});
        // Nothing has to be removed first, since this branch runs only when the clip does not
        // exist.
        if (!QFile::rename(partial, clip))
            throw std::runtime_error(QStringLiteral("Cannot write %1").arg(clip).toStdString());
    }
    QFile page(output.filePath(QStringLiteral("media/video/page.webm")));
    const QByteArray html = "<!DOCTYPE html>\n<html><body><p>Not a video.</p></body></html>\n";
    if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate) || page.write(html) != html.size())
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(page.fileName()).toStdString());
}

// Renders the audio on a pool while this thread draws the pictures, then waits and writes the
// results. The cache and the database come last, after the check for failures, so they describe
// only a run in which each queued song succeeded. Errors on this thread leave as exceptions; those
// of the workers are collected and thrown together.
int generate(const QString &seedDirectory, const QString &outputDirectory, int jobs)
{
    QElapsedTimer timer;
    timer.start();
    const DemoSeed seed = DemoSeed::load(seedDirectory);
    // Made before the pool has any work: its speech library changes an environment variable while
    // starting, which must not happen beside other threads. A missing lame also shows here, before
    // anything is written.
    const SongRenderer renderer;

    const QDir output(outputDirectory);
    for (const char *folder : {"media/audio", "media/covers", "media/avatars", "media/video", "media/pictures"}) {
        if (!output.mkpath(QLatin1String(folder)))
            throw std::runtime_error(QStringLiteral("Cannot make %1").arg(output.filePath(QLatin1String(folder))).toStdString());
    }
    writeVideoClips(output);

    RenderCache cache(output.filePath(QStringLiteral("render-cache.json")));
    QHash<QString, RenderedSong> rendered;
    QStringList failures;
    QMutex mutex;
    // Declared after the objects the workers refer to, and so destroyed before them. Its
    // destructor waits for running tasks, so an exception from the drawing below cannot leave a
    // worker with dangling references.
    QThreadPool pool;
    pool.setMaxThreadCount(jobs);
    int reused = 0;
    for (const SeedSong &song : seed.songs) {
        // Unpublished songs get no audio, and those with a scripted fault get theirs from
        // writeFaultyAudio further down.
        if (!song.isPublished() || !song.audioFault.isEmpty())
            continue;
        const SeedArtist &artist = seed.artist(song.artistSlug);
        const QString fingerprint = SongRenderer::fingerprint(song, artist);
        const QString audioPath = output.filePath(QStringLiteral("media/audio/%1.mp3").arg(song.id));
        // Both conditions matter: the cache holds only the timings, so a song whose MP3 was
        // deleted is rendered again even though its fingerprint still matches.
        if (const auto cached = cache.find(song.id, fingerprint); cached && QFile::exists(audioPath)) {
            // Workers queued in earlier rounds of this loop may be inserting into the same hash.
            const QMutexLocker lock(&mutex);
            rendered.insert(song.id, *cached);
            ++reused;
            continue;
        }
        // The song, artist, fingerprint and path are copied, because the task may run after this
        // round of the loop has ended. The rest is shared by reference and outlives the pool.
        pool.start([&, song, artist, fingerprint, audioPath] {
            try {
                const RenderedSong result = renderer.render(song, artist, audioPath);
                // Locked only after the rendering, so the slow part runs in parallel and just the
                // bookkeeping and the progress line take turns.
                const QMutexLocker lock(&mutex);
                rendered.insert(song.id, result);
                cache.store(song.id, fingerprint, result);
                std::printf("  %-28s %5.1f s, %lld lines\n", qPrintable(song.slug), result.durationSeconds,
                            static_cast<long long>(result.lines.size()));
                std::fflush(stdout);
            } catch (const std::exception &error) {
                // The exception must not leave the task, as an uncaught one on a pool thread would
                // end the program. Its message is kept with the song's slug instead, and the other
                // songs carry on.
                const QMutexLocker lock(&mutex);
                failures.append(QStringLiteral("%1: %2").arg(song.slug, QString::fromLocal8Bit(error.what())));
            }
        });
    }

    // The pictures are drawn here while the pool speaks and encodes.
    for (const SeedSong &song : seed.songs) {
        // Covers are drawn for all songs of the seed, including the unpublished and faulty ones
        // that the loop above skipped.
        saveImage(CoverPainter::songCover(song, seed.artist(song.artistSlug).name),
                  output.filePath(QStringLiteral("media/covers/%1.jpg").arg(song.id)));
    }
    for (const SeedArtist &artist : seed.artists)
        saveImage(CoverPainter::artistAvatar(artist), output.filePath(QStringLiteral("media/avatars/%1.jpg").arg(artist.id)));
    for (const SeedAccount &account : seed.accounts)
        saveImage(CoverPainter::accountAvatar(account), output.filePath(QStringLiteral("media/avatars/") + account.avatarFile));
    for (const SeedPicture &picture : seed.pictures)
        saveImage(CoverPainter::scene(picture), output.filePath(QStringLiteral("media/pictures/") + picture.file));

    for (const SeedSong &song : seed.songs) {
        if (song.isPublished() && !song.audioFault.isEmpty())
            writeFaultyAudio(song, output.filePath(QStringLiteral("media/audio/%1.mp3").arg(song.id)));
    }

    // From here on no worker is left, so the failures, the cache and the rendered songs can be
    // read without the mutex.
    pool.waitForDone();
    // One failed song fails the whole run, with one message per line, and neither the cache file
    // nor the database is written.
    if (!failures.isEmpty())
        throw std::runtime_error(failures.join(QLatin1Char('\n')).toStdString());
    cache.save();
    CatalogueWriter::write(output.filePath(QStringLiteral("catalogue.sqlite")), seed, rendered);

    std::printf("Demo catalogue: %lld songs (%d reused), %lld artists, pictures of %d of %d events and %d of %d "
                "articles (%lld pictures) in %s, %.1f s\n",
                static_cast<long long>(rendered.size()), reused, static_cast<long long>(seed.artists.size()),
                seed.eventsWithPicture, seed.eventCount, seed.articlesWithPicture, seed.articleCount,
                static_cast<long long>(seed.pictures.size()), qPrintable(QDir::toNativeSeparators(output.absolutePath())),
                timer.elapsed() / 1000.0);
    return 0;
}

// The large catalogue: the seed's published songs give their audio, already made in
// `audioDirectory` (the demo catalogue's folder), to `count` synthetic songs with covers of
// their own.
// The seed's accounts name seed songs in their libraries, which the synthetic catalogue lacks.
void writeAccountsWithoutLibraries(const QString &from, const QString &to)
{
    // The accounts are copied as they are except for the "library" key. A file that does not hold
    // a JSON array is written out as an empty one.
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(from).toStdString());
    QJsonArray accounts = QJsonDocument::fromJson(in.readAll()).array();
    // The loop variable is a reference into the array, while object is a copy. Assigning it back
    // is what changes the array; without that the libraries would stay.
    for (auto account : accounts) {
        QJsonObject object = account.toObject();
        object.remove(QStringLiteral("library"));
        account = object;
    }
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(QJsonDocument(accounts).toJson()) < 0)
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(to).toStdString());
}

// Renders no audio itself: it copies the MP3s of an existing demo catalogue and takes their
// timings from that catalogue's cache. Only the covers go to the pool, while the avatars are drawn
// on this thread. The database is written once the pool is done and no cover has failed.
int generateSynthetic(const QString &seedDirectory, const QString &outputDirectory, const QString &audioDirectory,
                      int count, int jobs)
{
    QElapsedTimer timer;
    timer.start();
    const DemoSeed seed = DemoSeed::load(seedDirectory);
    const DemoSeed synthetic = SyntheticCatalogue::make(seed, count);

    const QDir output(outputDirectory);
    const QDir audio(audioDirectory);
    for (const char *folder : {"media/audio", "media/covers", "media/avatars"}) {
        if (!output.mkpath(QLatin1String(folder)))
            throw std::runtime_error(QStringLiteral("Cannot make %1").arg(output.filePath(QLatin1String(folder))).toStdString());
    }

    const RenderCache made(audio.filePath(QStringLiteral("render-cache.json")));
    QHash<QString, RenderedSong> renderedSeed;
    for (const SeedSong &song : seed.songs) {
        // Songs with a scripted audio fault have no rendering, and synthetic songs never borrow theirs.
        if (!song.isPublished() || !song.audioFault.isEmpty())
            continue;
        // Fingerprints are computed again from the current seed, so audio made from older lyrics,
        // or by another rendererVersion, is refused here and not paired with the wrong timings.
        const auto rendered = made.find(song.id, SongRenderer::fingerprint(song, seed.artist(song.artistSlug)));
        const QString source = audio.filePath(QStringLiteral("media/audio/%1.mp3").arg(song.id));
        if (!rendered || !QFile::exists(source)) {
            throw std::runtime_error(QStringLiteral("%1 has no current audio for %2: make the demo catalogue first")
                                         .arg(audioDirectory, song.slug)
                                         .toStdString());
        }
        renderedSeed.insert(song.id, *rendered);
        const QString target = output.filePath(QStringLiteral("media/audio/%1.mp3").arg(song.id));
        // QFile::copy does not overwrite, so a copy from an earlier run has to go first.
        QFile::remove(target);
        if (!QFile::copy(source, target))
            throw std::runtime_error(QStringLiteral("Cannot write %1").arg(target).toStdString());
    }

    QHash<QString, RenderedSong> rendered;
    // Keyed by the synthetic id but looked up by audioSongId, so many songs share the timings of
    // one MP3, which is stored once under the seed song's id.
    for (const SeedSong &song : synthetic.songs)
        rendered.insert(song.id, renderedSeed.value(*song.audioSongId));

    QStringList failures;
    QMutex mutex;
    QThreadPool pool;
    pool.setMaxThreadCount(jobs);
    for (const SeedSong &song : synthetic.songs) {
        const QString artistName = synthetic.artist(song.artistSlug).name;
        const QString path = output.filePath(QStringLiteral("media/covers/%1.jpg").arg(song.id));
        // The song, name and path are copied for the task, which may run after the loop has moved
        // on; only the failures and their mutex are shared, and both outlive the pool.
        pool.start([&failures, &mutex, song, artistName, path] {
            try {
                saveImage(CoverPainter::songCover(song, artistName, 400), path);
            } catch (const std::exception &error) {
                const QMutexLocker lock(&mutex);
                failures.append(QString::fromLocal8Bit(error.what()));
            }
        });
    }
    for (const SeedArtist &artist : synthetic.artists)
        saveImage(CoverPainter::artistAvatar(artist), output.filePath(QStringLiteral("media/avatars/%1.jpg").arg(artist.id)));
    // The accounts are the seed's.
    for (const SeedAccount &account : seed.accounts)
        saveImage(CoverPainter::accountAvatar(account), output.filePath(QStringLiteral("media/avatars/") + account.avatarFile));
    pool.waitForDone();
    if (!failures.isEmpty())
        throw std::runtime_error(failures.join(QLatin1Char('\n')).toStdString());
    CatalogueWriter::write(output.filePath(QStringLiteral("catalogue.sqlite")), synthetic, rendered);
    // Reads the seed folder's file and writes one of the same name beside the database.
    writeAccountsWithoutLibraries(QDir(seedDirectory).filePath(QStringLiteral("users.json")),
                                  output.filePath(QStringLiteral("users.json")));

    std::printf("Synthetic catalogue: %lld songs in %s, %.1f s\n", static_cast<long long>(synthetic.songs.size()),
                qPrintable(QDir::toNativeSeparators(output.absolutePath())), timer.elapsed() / 1000.0);
    return 0;
}

} // namespace

// Sets up the environment before the application object, which reads it when constructed. Returns
// 0 on success, 1 when generating throws and 2 for wrong usage.
int main(int argc, char *argv[])
{
    // Drawing text needs a GUI application, though nothing is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a session's runtime folder, Qt makes $TMPDIR/runtime-<user> for the GUI application
    // and leaves it: a folder of the generator's own, removed when it ends, stands in for it.
    std::optional<QTemporaryDir> runtime;
    // A folder set by the session is left alone. The optional is declared before the application
    // and so destroyed after it, which keeps the folder in place for as long as Qt may use it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime.emplace();
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Generates the devserver's demo catalogue from its seed."));
    parser.addHelpOption();
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Folder with artists.json and songs.json."),
                                        QStringLiteral("folder"));
    const QCommandLineOption outputOption(QStringLiteral("out"), QStringLiteral("Folder to write the catalogue into."),
                                          QStringLiteral("folder"));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"), QStringLiteral("Songs rendered at once [cores]."),
                                        QStringLiteral("count"), QString::number(QThread::idealThreadCount()));
    const QCommandLineOption syntheticOption(
        QStringLiteral("synthetic-songs"),
        QStringLiteral("Write a large catalogue of this many songs instead, for benchmarks (needs --audio-from)."),
        QStringLiteral("count"));
    const QCommandLineOption audioFromOption(
        QStringLiteral("audio-from"), QStringLiteral("The demo catalogue's folder, whose audio the large one reuses."),
        QStringLiteral("folder"));
    parser.addOptions({seedOption, outputOption, jobsOption, syntheticOption, audioFromOption});
    // Ends the program itself for --help and for options it does not know.
    parser.process(app);
    if (!parser.isSet(seedOption) || !parser.isSet(outputOption)) {
        std::fprintf(stderr, "tunora-demo-catalogue: --seed and --out are required\n");
        return 2;
    }
    // Text that is not a number converts to 0, which becomes one job, as do 0 and negative values.
    const int jobs = qMax(1, parser.value(jobsOption).toInt());
    try {
        if (parser.isSet(syntheticOption)) {
            // Here text that is not a number also becomes 0, but is refused as wrong usage, since
            // there is no sensible count to fall back on.
            const int count = parser.value(syntheticOption).toInt();
            if (count < 1 || !parser.isSet(audioFromOption)) {
                std::fprintf(stderr, "tunora-demo-catalogue: --synthetic-songs needs a count and --audio-from\n");
                return 2;
            }
            return generateSynthetic(parser.value(seedOption), parser.value(outputOption),
                                     parser.value(audioFromOption), count, jobs);
        }
        return generate(parser.value(seedOption), parser.value(outputOption), jobs);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tunora-demo-catalogue: %s\n", error.what());
        return 1;
    }
}
