// The song list page's work per change over 1,000 songs, without drawing: one filter keystroke,
// one sort change, and Play All into the real player's queue.
#include "SongListIndex.h"

#include <benchmark/benchmark.h>

using namespace tunora;

namespace {

// Makes the same 1,000 songs on each call, every field worked out from the song's number, so that
// runs can be compared. Three of the benchmarks build one index from them outside the timed loop
// and measure filtered() on it; the last measures building the index.
QList<Song> largeCatalogue()
{
    // Some genres differ only in case or outer spaces, such as "Gospel" and " Gospel ".
    static const QStringList genres{"Afrobeat", "afrobeat", "Gospel", " Gospel ", "Gakondo", "Zouk", "R&B",
                                    "Hip Hop", "Amapiano", "Pop", "Musique Congolaise", "Éthio-jazz"};
    static const QStringList words{"Kigali", "Nights", "Umutima", "Café", "Élan", "Hymn", "Rain", "Hills", "Love",
                                   "Morning", "Sunrise", "Lake", "Kivu", "Bus", "Musanze"};
    QList<Song> songs;
    for (int i = 0; i < 1000; ++i) {
        Song song;
        song.id = QString::number(i);
        song.slug = song.id;
        // Song 3 takes words 3 and 21 % 15 = 6, giving "Café Rain 3", lowercased because 3 is odd.
        // The number keeps titles distinct.
        song.title = words.at(i % words.size()) + u' ' + words.at((i * 7) % words.size()) + u' ' + QString::number(i);
        if (i % 2)
            song.title = song.title.toLower();
        song.artist = ArtistSummary{QString::number(i % 40), QStringLiteral("Artist %1").arg(i % 40), std::nullopt};
        song.primaryGenre = genres.at(i % genres.size());
        if (i % 3 == 0)
            song.secondaryGenre = genres.at((i / 3) % genres.size());
        // Song 14 gives "2024-06-14". Months stay within 1 to 9, so the fixed zero before them
        // holds.
        song.releaseDate = QStringLiteral("20%1-0%2-1%3").arg(10 + i % 15).arg(1 + i % 9).arg(i % 10);
        // The multiplication and remainder scatter the counts, so the list does not start out
        // sorted by them.
        song.playCount = (i * 7919) % 2'000'000;
        song.viewCount = (i * 104729) % 3'000'000;
        songs.append(song);
    }
    return songs;
}

// Goes through the prefixes in turn and starts over, so the reported time is an average over short
// and long searches.
void filterKeystroke(benchmark::State &state)
{
    const LocalizedText text{QLocale(QLocale::English, QLocale::UnitedStates)};
    const SongListIndex index(largeCatalogue(), text);
    const QStringList typed{"k", "ki", "kig", "kiga", "kigal", "kigali"};
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(index.filtered(typed.at(i++ % typed.size()), SongSortOption::popular, QString()));
}
BENCHMARK(filterKeystroke)->Unit(benchmark::kMillisecond);

// With no search text or genre, every sort works on the unfiltered list.
void sortChange(benchmark::State &state)
{
    const LocalizedText text{QLocale(QLocale::English, QLocale::UnitedStates)};
    const SongListIndex index(largeCatalogue(), text);
    const QList<SongSortOption> sorts = allSongSortOptions();
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(index.filtered(QString(), sorts.at(i++ % sorts.size()), QString()));
}
BENCHMARK(sortChange)->Unit(benchmark::kMillisecond);

void genreChip(benchmark::State &state)
{
    const LocalizedText text{QLocale(QLocale::English, QLocale::UnitedStates)};
    const SongListIndex index(largeCatalogue(), text);
    for (auto _ : state)
        benchmark::DoNotOptimize(index.filtered(QString(), SongSortOption::popular, QStringLiteral("Gospel")));
}
BENCHMARK(genreChip)->Unit(benchmark::kMillisecond);

// The songs are made outside the loop, so only the index's construction and destruction are timed.
void indexTheList(benchmark::State &state)
{
    const LocalizedText text{QLocale(QLocale::English, QLocale::UnitedStates)};
    const QList<Song> songs = largeCatalogue();
    for (auto _ : state)
        benchmark::DoNotOptimize(SongListIndex(songs, text));
}
BENCHMARK(indexTheList)->Unit(benchmark::kMillisecond);

} // namespace
