/*
 * Checks how candidate songs are scored against the current and the seed song, and how a ranking
 * is drawn from those scores. A base score adds points for shared genre, artist, album and
 * popularity and subtracts for artists heard recently; a small random jitter then settles close
 * calls. rank() drops the current song and the excluded ones, starts over when nothing is left,
 * and returns the best few. The draws come from a seeded source, so results repeat from run to
 * run. The merge sort is tested on its own, with a sound comparison and with a random one.
 */
#include "LocalReasoningEngine.h"
#include "RandomSource.h"
#include "StableMergeSort.h"

#include <QTest>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

using namespace tunora;

// Needed for a Song column in the test data. The macro has to stand outside any namespace, hence
// the full name.
Q_DECLARE_METATYPE(tunora::Song)

namespace {

// Empty artist and genre strings leave the field unset, so a row can leave it out with {}. The
// album is passed through as given: "" is a present but empty album, {} is none, and
// anEmptyCurrentAlbumGivesNoBonus() needs both.
Song song(const QString &id, const QString &artist = {}, const QString &primary = {}, const QString &secondary = {},
          std::optional<QString> album = std::nullopt, qint64 playCount = 0)
{
    // Designated initialisers must follow the order in which Song declares its fields.
    Song song{.id = id, .slug = id, .title = id, .album = std::move(album), .playCount = playCount};
    if (!artist.isEmpty())
        song.artist = ArtistSummary{.name = artist};
    if (!primary.isEmpty())
        song.primaryGenre = primary;
    if (!secondary.isEmpty())
        song.secondaryGenre = secondary;
    return song;
}

QStringList idsOf(const QList<Song> &songs)
{
    QStringList ids;
    for (const Song &s : songs)
        ids << s.id;
    return ids;
}

// Artist and genre are the same for all and match neither reference song, so the base scores are
// equal and the jitter alone decides the order.
QList<Song> songsWithIds(const QStringList &ids)
{
    QList<Song> songs;
    for (const QString &id : ids)
        songs << song(id, "Same Artist", "Pop");
    return songs;
}

// The trailing space in "Afrobeat " and the lower case in the seed's "afrobeat" make the rows
// below depend on the reference songs being normalised, not just the candidates.
const Song current = song("current", "Meddy", "Afrobeat ", "Gospel", "Ubuntu");
const Song seed = song("seed", "Bruce Melodie", "RnB", "afrobeat");

} // namespace

// The slots share nothing but the two constant songs above; each one that draws numbers makes its
// own source, so they can run alone or in any order.
class TestLocalReasoning : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scoresFollowTheWeights_data()
    {
        QTest::addColumn<Song>("candidate");
        QTest::addColumn<int>("heard");
        QTest::addColumn<double>("points");

        QTest::addRow("nothing in common") << song("c", "Other", "Jazz") << 0 << 0.0;
        // Case and surrounding white space do not matter in genres.
        QTest::addRow("primary is the current primary and the seed secondary")
            << song("c", "Other", "AFROBEAT") << 0 << 45.0 + 15.0;
        // Several matches add up. The crossed matches with the current song give 30 and 20, and
        // the candidate's secondary genre also equals the seed's, for 10 more: 60 in all.
        QTest::addRow("secondary is the current primary, primary the current secondary")
            << song("c", "Other", "gospel\n", " Afrobeat") << 0 << 30.0 + 20.0 + 10.0;
        QTest::addRow("primary is the seed primary") << song("c", "Other", "rnb") << 0 << 25.0;
        QTest::addRow("secondary is the seed primary") << song("c", "Other", "Jazz", "RnB") << 0 << 15.0;
        QTest::addRow("secondary is the current secondary") << song("c", "Other", "Jazz", "Gospel") << 0 << 15.0;
        // Artists are compared like genres, without regard to case or outer white space.
        QTest::addRow("the current artist") << song("c", "  MEDDY\n") << 0 << 35.0;
        QTest::addRow("the seed artist") << song("c", "bruce melodie") << 0 << 25.0;
        QTest::addRow("no artist is not the current one") << song("c") << 0 << 0.0;
        QTest::addRow("the same album, ignoring case") << song("c", "Other", {}, {}, "UBUNTU") << 0 << 15.0;
        QTest::addRow("albums are not trimmed") << song("c", "Other", {}, {}, "Ubuntu ") << 0 << 0.0;
        // Popularity is log10(plays) * 2.5: 10 plays give 2.5 and 100 give 5.
        QTest::addRow("10 plays") << song("c", "Other", {}, {}, {}, 10) << 0 << 2.5;
        QTest::addRow("100 plays") << song("c", "Other", {}, {}, {}, 100) << 0 << 5.0;
        // log10(1,000,000) * 2.5 would be 15, so the limit of 12 applies.
        QTest::addRow("1,000,000 plays hit the cap") << song("c", "Other", {}, {}, {}, 1'000'000) << 0 << 12.0;
        // A logarithm of -40 is not a number, so plays below 1 must be caught before it is taken.
        QTest::addRow("a negative play count") << song("c", "Other", {}, {}, {}, -40) << 0 << 0.0;
        // Two recent plays cost 36 against the 35 for the artist. The total is -1: scores may fall
        // below 0.
        QTest::addRow("the current artist heard twice recently") << song("c", "Meddy") << 2 << 35.0 - 36.0;
    }

    void scoresFollowTheWeights()
    {
        QFETCH(Song, candidate);
        QFETCH(int, heard);
        QFETCH(double, points);
        const auto terms = LocalReasoningEngine::referenceTerms(seed, current);
        // The keys are in lower case while the candidate says "Meddy", so the lookup has to
        // normalise the name. The second entry must not change any row.
        const QHash<QString, int> counts{{"meddy", heard}, {"someone else", 5}};

        QCOMPARE(LocalReasoningEngine::baseScore(candidate, terms, counts), points);
    }

    // Two empty albums are equal as strings and would earn the 15 points of a shared album. The
    // same goes for two missing ones.
    void anEmptyCurrentAlbumGivesNoBonus()
    {
        const auto emptyAlbum = LocalReasoningEngine::referenceTerms(seed, song("current", "X", {}, {}, ""));
        QCOMPARE(LocalReasoningEngine::baseScore(song("c", "Y", {}, {}, ""), emptyAlbum, {}), 0.0);
        const auto noAlbum = LocalReasoningEngine::referenceTerms(seed, song("current", "X"));
        QCOMPARE(LocalReasoningEngine::baseScore(song("c", "Y"), noAlbum, {}), 0.0);
    }

    void jitterReachesBothEnds()
    {
        // The draw runs from 0 to jitterSteps inclusive and maps evenly onto 0 to 4 points, so a
        // gap above 4 can never be turned round.
        QCOMPARE(LocalReasoningEngine::jitter(0), 0.0);
        QCOMPARE(LocalReasoningEngine::jitter(LocalReasoningEngine::jitterSteps / 2), 2.0);
        QCOMPARE(LocalReasoningEngine::jitter(LocalReasoningEngine::jitterSteps), 4.0);
    }

    // Scores 3 apart are inside the jitter: either song may win, the better one far more often.
    void jitterDecidesCloseCalls()
    {
        // Popularity gives a 10 points and b about 6.95. For b to win, its jitter must beat a's by
        // more than 3.05 of the possible 4; with even draws that is about 2.8 % of the time, or 5
        // to 6 of the 200 runs.
        const QList<Song> pool{song("a", "Other", {}, {}, {}, 10'000), song("b", "Other", {}, {}, {}, 600)};
        int aFirst = 0;
        for (quint64 seedValue = 1; seedValue <= 200; ++seedValue) {
            // The seeds are fixed, so the count is the same in each run and the limits below
            // cannot fail by chance.
            SeededRandomSource random(seedValue);
            aFirst += LocalReasoningEngine(random).rank(seed, current, pool, {}, {}, 1).songs.first().id == "a";
        }
        // a leads by log10(10000 / 600) * 2.5, about 3.05 points.
        QVERIFY2(aFirst > 150 && aFirst < 200, qPrintable(QString::number(aFirst)));
    }

    void poolsAndExclusions_data()
    {
        QTest::addColumn<QStringList>("pool");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<bool>("cycleReset");

        QTest::addRow("empty pool") << QStringList{} << QStringList{} << qsizetype(12) << QStringList{} << true;
        // Both copies of the current song are removed, which leaves nothing and counts as a reset,
        // just as the empty pool does.
        QTest::addRow("only the current song")
            << QStringList{"current", "current"} << QStringList{} << qsizetype(12) << QStringList{} << true;
        QTest::addRow("every song excluded: the whole pool less the current song")
            << QStringList{"a", "current", "b"} << QStringList{"a", "b"} << qsizetype(12) << QStringList{"a", "b"}
            << true;
        // One song is far fewer than the 12 asked for, but a short result does not bring excluded
        // songs back; only an empty one does.
        QTest::addRow("one song left: only it")
            << QStringList{"a", "b", "c"} << QStringList{"a", "b"} << qsizetype(12) << QStringList{"c"} << false;
        QTest::addRow("a song twice in the pool may come twice")
            << QStringList{"a", "b", "a"} << QStringList{} << qsizetype(12) << QStringList{"a", "a", "b"} << false;
        QTest::addRow("count 0") << QStringList{"a", "b"} << QStringList{} << qsizetype(0) << QStringList{} << false;
        // The reset is decided from the exclusions before the count cuts the list, so it is
        // reported even when no song is returned.
        QTest::addRow("count 0 after a reset")
            << QStringList{"a"} << QStringList{"a"} << qsizetype(0) << QStringList{} << true;
        QTest::addRow("a negative count") << QStringList{"a"} << QStringList{} << qsizetype(-3) << QStringList{}
                                          << false;
    }

    void poolsAndExclusions()
    {
        QFETCH(QStringList, pool);
        QFETCH(QStringList, excluded);
        QFETCH(qsizetype, count);
        QFETCH(QStringList, chosen);
        QFETCH(bool, cycleReset);
        SeededRandomSource random(42);

        const auto ranking = LocalReasoningEngine(random).rank(seed, current, songsWithIds(pool),
                                                                QSet<QString>(excluded.begin(), excluded.end()),
                                                                {}, count);

        QStringList ids = idsOf(ranking.songs);
        // All scores are equal here, so the order depends on the draws. Sorting leaves just which
        // songs came and how often.
        ids.sort();
        QCOMPARE(ids, chosen);
        QCOMPARE(ranking.cycleReset, cycleReset);
    }

    // Songs whose scores lie more than the jitter apart come in score order, whatever the draws.
    void bestSongsComeFirst()
    {
        // Base scores: genre-and-artist 45 + 15 + 35 = 95, genre-only 60, artist-only 35,
        // seed-artist 25, nothing 0. The smallest gap is 10, more than the 4 points jitter can
        // add.
        const QList<Song> pool{
            song("nothing", "Other", "Jazz"),
            song("artist-only", "Meddy"),
            song("genre-and-artist", "Meddy", "Afrobeat"),
            song("genre-only", "Other", "Afrobeat"),
            song("seed-artist", "Bruce Melodie"),
        };
        for (quint64 seedValue = 1; seedValue <= 25; ++seedValue) {
            SeededRandomSource random(seedValue);
            const auto ranking = LocalReasoningEngine(random).rank(seed, current, pool, {}, {}, 3);
            QCOMPARE(idsOf(ranking.songs), (QStringList{"genre-and-artist", "genre-only", "artist-only"}));
            QVERIFY(!ranking.cycleReset);
        }
    }

    // The newest play is at the end of the list, and ids that are not in the pool still use up
    // places among the six.
    void onlyTheLastSixRecentPlaysCost()
    {
        QList<Song> pool;
        QStringList recent;
        // Eight older plays of X, then two of Y and four songs the device does not know.
        for (int i = 0; i < 8; ++i) {
            pool << song(QStringLiteral("x%1").arg(i), "X");
            recent << QStringLiteral("x%1").arg(i);
        }
        pool << song("y1", "Y") << song("y2", "Y");
        // The last six are now y1, y2 and the four unknown ids, which pushes all plays of X out of
        // reach.
        recent << "y1" << "y2" << "gone1" << "gone2" << "gone3" << "gone4";
        // X leads Z by 7.5 points of popularity, beyond the jitter.
        pool << song("next-y", "Y") << song("next-x", "X", {}, {}, {}, 1000) << song("next-z", "Z");
        // Excluding every recent id leaves just the three next- songs to be ranked.
        QSet<QString> excluded(recent.begin(), recent.end());

        SeededRandomSource random(3);
        const auto ranking = LocalReasoningEngine(random).rank(seed, current, pool, excluded, recent, 12);

        // Y lost 36 points; X's plays are too old to count against it.
        QCOMPARE(idsOf(ranking.songs), (QStringList{"next-x", "next-z", "next-y"}));
    }

    void theSameSeedGivesTheSameOrder()
    {
        QList<Song> pool;
        for (int i = 0; i < 40; ++i)
            pool << song(QStringLiteral("s%1").arg(i), "Same", "Pop");

        // Collects the distinct orders; it would stay at one entry if the seed had no effect.
        QSet<QStringList> orders;
        for (quint64 seedValue = 1; seedValue <= 5; ++seedValue) {
            SeededRandomSource first(seedValue);
            SeededRandomSource second(seedValue);
            const auto a = LocalReasoningEngine(first).rank(seed, current, pool, {}, {}, 12);
            const auto b = LocalReasoningEngine(second).rank(seed, current, pool, {}, {}, 12);
            QCOMPARE(idsOf(a.songs), idsOf(b.songs));
            orders.insert(idsOf(a.songs));
        }
        // Equal scores are ordered by the jitter, so other draws give other orders.
        QVERIFY(orders.size() > 1);
    }

    void mergeSortIsStableAndSorted_data()
    {
        QTest::addColumn<int>("size");
        // The sizes lie just below, at and just above 16 and 32, where splitting into halves or
        // runs tends to go wrong; 0 and 1 leave nothing to sort.
        for (const int size : {0, 1, 2, 15, 16, 17, 31, 32, 33, 100, 1000, 4097})
            QTest::addRow("%d", size) << size;
    }

    void mergeSortIsStableAndSorted()
    {
        QFETCH(int, size);
        SeededRandomSource random(size + 1);
        // Each pair holds a key from 0 to 9 and its original place. byKey ignores the place, so
        // elements with equal keys that swapped show up in the final comparison with
        // std::stable_sort.
        std::vector<std::pair<int, int>> values;
        for (int i = 0; i < size; ++i)
            values.emplace_back(int(random.bounded(10)), i);
        auto expected = values;
        const auto byKey = [](const auto &a, const auto &b) { return a.first < b.first; };
        std::stable_sort(expected.begin(), expected.end(), byKey);

        stableMergeSort(values.begin(), values.end(), byKey);

        QVERIFY(values == expected);
    }

    // With a comparison that answers at random the sort must still end, stay in bounds and keep
    // every element exactly once, within n log n comparisons.
    void mergeSortSurvivesARandomComparison_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {2, 17, 100, 1000, 10000})
            QTest::addRow("%d", size) << size;
    }

    void mergeSortSurvivesARandomComparison()
    {
        QFETCH(int, size);
        SeededRandomSource random(99);
        std::vector<int> values(static_cast<std::size_t>(size));
        // Every value occurs once, so a lost or doubled element shows after sorting, and a value
        // outside 0 to size - 1 means a read beyond the range.
        std::iota(values.begin(), values.end(), 0);
        qint64 comparisons = 0;
        bool outOfRange = false;

        stableMergeSort(values.begin(), values.end(), [&](int a, int b) {
            ++comparisons;
            outOfRange = outOfRange || a < 0 || a >= size || b < 0 || b >= size;
            // Such answers break the ordering that std::sort requires, which would make its
            // behaviour undefined; stableMergeSort() has to cope with them.
            return random.bounded(2) == 1;
        });

        QVERIFY(!outOfRange);
        std::vector<int> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> all(static_cast<std::size_t>(size));
        std::iota(all.begin(), all.end(), 0);
        QVERIFY(sorted == all);
        // For 1000 elements: log2 is rounded up to 10, plus 8 makes 18, so at most 18,000
        // comparisons. The sizes start at 2, which keeps the logarithm finite.
        const double bound = size * (std::ceil(std::log2(size)) + 8);
        QVERIFY2(comparisons <= bound, qPrintable(QStringLiteral("%1 comparisons").arg(comparisons)));
    }
};

// Runs with a core application only, since nothing here needs a window system.
QTEST_GUILESS_MAIN(TestLocalReasoning)
#include "tst_localreasoning.moc"
