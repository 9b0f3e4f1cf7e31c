/*
 * Builds a 300-song catalogue from the demo seed and checks it song by song: published, audio
 * borrowed from a published seed song, id and slug of its own. Titles are compared within pairs,
 * and further calls with the same seed must give the same values.
 */
#include "DemoSeed.h"
#include "SyntheticCatalogue.h"

#include <QSet>

#include <algorithm>
#include <QTest>

using namespace tunora::devserver;

// The benchmarks' large catalogue: published songs that reuse the seed's audio, titles in case
// pairs and with accents, and the same catalogue every time.
class SyntheticCatalogueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void madeFromTheSeed()
    {
        const DemoSeed seed = DemoSeed::load(QStringLiteral(TUNORA_SEED_DIR));
        QSet<QString> published;
        for (const SeedSong &song : seed.songs) {
            if (song.isPublished())
                published.insert(song.id);
        }
        const DemoSeed synthetic = SyntheticCatalogue::make(seed, 300);
        QCOMPARE(synthetic.songs.size(), 300);
        QSet<QString> ids;
        QSet<QString> slugs;
        int accented = 0;
        for (qsizetype i = 0; i < synthetic.songs.size(); ++i) {
            const SeedSong &song = synthetic.songs.at(i);
            QVERIFY(song.isPublished());
            // A missing audioSongId becomes an empty string, so the lookup needs no separate check
            // for it.
            QVERIFY(published.contains(song.audioSongId.value_or(QString())));
            ids.insert(song.id);
            slugs.insert(song.slug);
            QVERIFY(!song.primaryGenre.value_or(QString()).isEmpty());
            synthetic.artist(song.artistSlug);
            // Index 0 keeps its capitals and index 1 is the same title in lower case; the
            // inequality rules out a title with no capitals to lose.
            if (i % 2 == 1) {
                const QString &pairedTitle = synthetic.songs.at(i - 1).title;
                QCOMPARE(song.title, pairedTitle.toLower());
                QVERIFY(song.title != pairedTitle);
            }
            // Counts titles, not characters: two accents in one title add one.
            if (std::any_of(song.title.begin(), song.title.end(), [](QChar c) { return c.unicode() > 0x7f; }))
                ++accented;
        }
        QCOMPARE(ids.size(), 300);
        QCOMPARE(slugs.size(), 300);
        QVERIFY(accented > 50);
        QCOMPARE(SyntheticCatalogue::make(seed, 300).songs.at(123).title, synthetic.songs.at(123).title);
        QCOMPARE(SyntheticCatalogue::make(seed, 300).songs.at(77).playCount, synthetic.songs.at(77).playCount);
    }
};

QTEST_GUILESS_MAIN(SyntheticCatalogueTest)
#include "tst_synthetic_catalogue.moc"
