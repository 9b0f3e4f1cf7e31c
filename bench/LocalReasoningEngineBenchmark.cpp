#include "LocalReasoningEngine.h"
#include "RandomSource.h"

#include <benchmark/benchmark.h>

using namespace tunora;

namespace {

// A catalogue the size of a large device library: many artists, a handful of genres written with
// stray case and spaces, some albums shared, play counts over six orders of magnitude.
QList<Song> candidatePool(int count)
{
    static const QStringList genres{"Afrobeat", "gospel ", "Hip Hop", "R&B", " Traditional", "Other", "AFROBEAT"};
    QList<Song> songs;
    songs.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString number = QString::number(i);
        Song song{
            .id = QStringLiteral("song-") + number,
            .slug = QStringLiteral("song-") + number,
            .title = QStringLiteral("Song ") + number,
            .album = i % 3 == 0 ? std::nullopt : std::optional(QStringLiteral("Album ") + QString::number(i % 700)),
            .primaryGenre = genres[i % genres.size()],
            .secondaryGenre = i % 2 == 0 ? std::nullopt : std::optional(genres[(i + 3) % genres.size()]),
            .playCount = qint64(i % 7) * qint64(i % 1000) * 37,
        };
        if (i % 11 != 0)
            song.artist = ArtistSummary{.name = QStringLiteral("Artist ") + QString::number(i % 450)};
        songs.append(std::move(song));
    }
    return songs;
}

template<typename Source>
void rankCandidates(benchmark::State &state, Source &random)
{
    const QList<Song> pool = candidatePool(int(state.range(0)));
    const Song seed = pool.at(17);
    const Song current = pool.at(4242 % pool.size());
    QSet<QString> excluded;
    QList<QString> recent;
    for (int i = 0; i < 40; ++i)
        excluded.insert(pool.at(i * 7).id);
    for (int i = 0; i < 10; ++i)
        recent.append(pool.at(i * 13).id);
    const LocalReasoningEngine engine(random);

    for (auto _ : state) {
        auto ranking = engine.rank(seed, current, pool, excluded, recent, 12);
        benchmark::DoNotOptimize(ranking);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Seeded, as the tests run it.
void rankWithSeededJitter(benchmark::State &state)
{
    SeededRandomSource random(2024);
    rankCandidates(state, random);
}
BENCHMARK(rankWithSeededJitter)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond);

// The process's generator, as the app runs it.
void rankWithSystemJitter(benchmark::State &state)
{
    rankCandidates(state, SystemRandomSource::instance());
}
BENCHMARK(rankWithSystemJitter)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
