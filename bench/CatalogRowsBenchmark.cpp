/*
 * Measures what turning a data API answer into Song values costs beyond plain JSON parsing. Both
 * benchmarks read the same 1,000-row array, built once and shared, so their times and byte rates
 * compare directly. The first parses it with QJsonDocument alone, the second runs
 * DataApi::decodeSongs over it, and the gap between them is the price of strict reading and
 * mapping.
 */
#include "DataApi.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

using namespace tunora;

namespace {

// 1,000 rows as the data API answers the song select list: every column, the embedded artist,
// and the embedded lyrics ids, with the gaps real rows have in a fixed pattern.
const QByteArray &songRows()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // and later calls cost next to nothing.
    static const QByteArray json = [] {
        static const char *genres[] = {"Afrobeat", "Gospel", "Hip Hop", "R&B", "Traditional", "Other"};
        QByteArray rows = "[";
        for (int i = 0; i < 1000; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray artist = QByteArray::number(i % 120);
            // JSON allows no trailing comma, so the separator goes before every row but the first.
            if (i > 0)
                rows += ',';
            rows += "{\"id\":\"5f0c" + QByteArray::number(10000 + i) + "-8d2e-4b7a-9c1f-0a6e3b2d0001\","
                    "\"slug\":\"umutima-wanjye-" + n + "\","
                    "\"title\":\"" + (i % 7 == 0 ? QByteArray("Ndagukunda cyane (Caf\\u00e9 mix) ") : QByteArray("Umutima wanjye ")) + n + "\","
                    "\"artist_id\":\"artist-" + artist + "\","
                    "\"album\":" + (i % 3 == 0 ? QByteArray("null") : "\"Album " + QByteArray::number(i % 90) + '"') + ','
                    + "\"primary_genre\":\"" + genres[i % 6] + "\","
                    "\"secondary_genre\":" + (i % 2 == 0 ? QByteArray("null") : QByteArray("\"") + genres[(i + 2) % 6] + '"') + ','
                    + "\"release_date\":\"2024-" + QByteArray::number(i % 12 + 10) + "-" + QByteArray::number(i % 18 + 10) + "\","
                    "\"duration\":" + QByteArray::number(120 + i % 240) + ".25,"
                    "\"preview_start_seconds\":" + (i % 5 == 0 ? QByteArray("null") : QByteArray("30")) + ','
                    + "\"preview_duration_seconds\":" + (i % 5 == 0 ? QByteArray("null") : QByteArray("30")) + ','
                    + "\"audio_url\":\"https://cdn.tunora.example/audio/" + n + ".mp3\","
                    "\"lyrics_video_url\":" + (i % 4 == 0 ? QByteArray("\"https://www.youtube.com/watch?v=dQw4w9WgXcQ\"") : QByteArray("null")) + ','
                    + "\"cover_url\":\"https://res.cloudinary.com/tunora/image/upload/v1712345678/covers/" + n + ".jpg\","
                    "\"play_count\":" + QByteArray::number(qint64(i) * 37) + ','
                    + "\"view_count\":" + QByteArray::number(qint64(i) * 101) + ','
                    + "\"artist\":{\"id\":\"artist-" + artist + "\",\"name\":\"Artist name " + artist + "\",\"slug\":\"artist-" + artist + "\"},"
                    "\"lyrics\":" + (i % 3 == 1 ? QByteArray("[]") : "[{\"id\":\"lyrics-" + n + "\"}]") + '}';
        }
        return rows + ']';
    }();
    return json;
}

// The baseline runs first; see CatalogRecordsBenchmark.cpp on why order matters here.
void bareQJsonDocumentOfThousandSongRows(benchmark::State &state)
{
    // Fetched ahead of the loop so that building the rows is not timed.
    const QByteArray &json = songRows();
    for (auto _ : state) {
        // The document is made and destroyed within each iteration, so freeing it counts as well.
        QJsonDocument document = QJsonDocument::fromJson(json);
        benchmark::DoNotOptimize(document.isArray());
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(bareQJsonDocumentOfThousandSongRows)->Unit(benchmark::kMicrosecond);

// What every songs read does with its answer: strict rows with snake_case keys, mapped to Song.
void thousandSongRowsToSongs(benchmark::State &state)
{
    const QByteArray &json = songRows();
    // Rows that stopped decoding could finish early and look fast. The count is checked once
    // outside the timing, and after SkipWithError the loop below runs no iterations and the result
    // is reported as an error.
    if (DataApi::decodeSongs(json).size() != 1000)
        state.SkipWithError("the rows do not read");
    for (auto _ : state) {
        QList<Song> songs = DataApi::decodeSongs(json);
        benchmark::DoNotOptimize(songs.data());
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(thousandSongRowsToSongs)->Unit(benchmark::kMicrosecond);

} // namespace
