#include "LyricLine.h"
#include "Song.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

using namespace tunora;

namespace {

// Songs as the catalogue holds them: every field in use, with the optionals that real rows often
// lack left out in a fixed pattern.
QList<Song> catalogueSongs(int count)
{
    static const QStringList genres{"Afrobeat", "Gospel", "Hip Hop", "R&B", "Traditional", "Other"};
    QList<Song> songs;
    songs.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString number = QString::number(i);
        const QString artist = QString::number(i % 400);
        Song song{
            .id = QStringLiteral("5f0c%1-8d2e-4b7a-9c1f-0a6e3b2d%2").arg(i % 10000, 4, 10, QChar(u'0')).arg(i % 1000, 4, 10, QChar(u'0')),
            .slug = QStringLiteral("umutima-wanjye-") + number,
            .title = i % 7 == 0 ? QStringLiteral("Ndagukunda cyane (Caf\u00e9 mix) ") + number : QStringLiteral("Umutima wanjye ") + number,
            .artistID = QStringLiteral("artist-") + artist,
            .artist = ArtistSummary{.id = QStringLiteral("artist-") + artist, .name = QStringLiteral("Artist name ") + artist, .slug = QStringLiteral("artist-") + artist},
            .album = i % 3 == 0 ? std::nullopt : std::optional(QStringLiteral("Album ") + QString::number(i % 900)),
            .primaryGenre = genres[i % genres.size()],
            .secondaryGenre = i % 2 == 0 ? std::nullopt : std::optional(genres[(i + 2) % genres.size()]),
            .releaseDate = QStringLiteral("2024-%1-%2").arg(i % 12 + 1, 2, 10, QChar(u'0')).arg(i % 28 + 1, 2, 10, QChar(u'0')),
            .durationSeconds = 120 + (i % 240) + 0.25 * (i % 4),
            .previewStartSeconds = i % 5 == 0 ? std::nullopt : std::optional(30.0),
            .previewDurationSeconds = i % 5 == 0 ? std::nullopt : std::optional(30.0),
            .coverURL = QUrl(QStringLiteral("https://res.cloudinary.com/tunora/image/upload/v1712345678/covers/") + number + QStringLiteral(".jpg")),
            .playCount = qint64(i) * 37,
            .viewCount = qint64(i) * 101,
            .audioUrl = QStringLiteral("https://cdn.tunora.example/audio/") + number + QStringLiteral(".mp3"),
            .lyricsVideoUrl = i % 4 == 0 ? std::optional(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ")) : std::nullopt,
            .hasLyrics = i % 3 != 1,
        };
        if (i % 10 == 0)
            song.artist = ArtistSummary{.name = QStringLiteral("Featured ") + artist};
        songs.append(std::move(song));
    }
    return songs;
}

// The persisted form: what the queue, the history and the downloads' catalogue hold.
const QByteArray &persistedSongs()
{
    static const QByteArray json = StrictJsonWriter::write(catalogueSongs(10000));
    return json;
}

// The baseline runs first. Whichever runs first meets glibc's initial trim threshold, gives the
// freed heap back to the kernel after every iteration and pays for faulting it in again; on a VM
// that roughly doubles the first benchmark's time. Compare the two with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 to see it without order.
void bareQJsonDocumentOfTheSameBytes(benchmark::State &state)
{
    const QByteArray &json = persistedSongs();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(json);
        benchmark::DoNotOptimize(document.isArray());
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(bareQJsonDocumentOfTheSameBytes)->Unit(benchmark::kMillisecond);

void strictReadOfTenThousandSongs(benchmark::State &state)
{
    const QByteArray &json = persistedSongs();
    for (auto _ : state) {
        QList<Song> songs = StrictJsonReader::read<QList<Song>>(json);
        benchmark::DoNotOptimize(songs.data());
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(strictReadOfTenThousandSongs)->Unit(benchmark::kMillisecond);

// 2,000 timed lines, five seconds apart, with a few untimed ones; the argument is the playback
// time in seconds (early, middle, last line, past every line).
void activeLineIndexOverTwoThousandLines(benchmark::State &state)
{
    QList<LyricLine> lines;
    for (int i = 0; i < 2000; ++i) {
        const bool timed = i % 50 != 49;
        lines.append(LyricLine{.time = timed ? std::optional(5.0 * i) : std::nullopt,
                               .endTime = timed ? std::optional(5.0 * i + 4) : std::nullopt,
                               .text = QStringLiteral("Line ") + QString::number(i)});
    }
    const double time = double(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(activeLineIndex(lines, time, 10000.0));
}
BENCHMARK(activeLineIndexOverTwoThousandLines)->Arg(12)->Arg(5000)->Arg(9996)->Arg(20000);

} // namespace
