/*
 * Checks the random sources for what callers lean on: bounded draws stay below the bound and
 * spread evenly, degenerate bounds give zero, UUIDs are well-formed and distinct, and one seed
 * repeats one sequence. Spread and repetition are tested on seeded sources, so a run cannot fail
 * by chance there; degenerate bounds and UUIDs are also tried on the system source.
 */
#include "RandomSource.h"

#include <QSet>
#include <QTest>

#include <vector>

using namespace tunora;

class TestRandomSource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boundedDrawsAreEvenlySpread_data()
    {
        QTest::addColumn<quint64>("bound");
        QTest::addRow("2") << quint64(2);
        QTest::addRow("3") << quint64(3);
        QTest::addRow("10") << quint64(10);
        // Just above a power of two, where folding a remainder would favour the low half most.
        QTest::addRow("2^62 + 1, halves") << (quint64(1) << 62) + 1;
        // The ranking jitter's range.
        QTest::addRow("2^53 + 1, halves") << (quint64(1) << 53) + 1;
    }

    void boundedDrawsAreEvenlySpread()
    {
        QFETCH(quint64, bound);
        SeededRandomSource random(12345);
        // Small bounds get a bucket for each value, larger ones are split into halves. With bound
        // 10 the 60000 draws should put 6000 into each bucket, and a count may be off by less than
        // 300, a twentieth.
        const int buckets = bound > 10 ? 2 : int(bound);
        std::vector<int> counts(static_cast<std::size_t>(buckets));
        const int draws = 60000;
        for (int i = 0; i < draws; ++i) {
            const quint64 value = random.bounded(bound);
            QVERIFY(value < bound);
            ++counts[std::size_t(bound > 10 ? value / (bound / 2 + 1) : value)];
        }
        for (const int count : counts)
            QVERIFY2(qAbs(count - draws / buckets) < draws / buckets / 20, qPrintable(QString::number(count)));
    }

    void degenerateBoundsGiveZero()
    {
        SeededRandomSource seeded(1);
        for (RandomSource *random : {static_cast<RandomSource *>(&seeded),
                                     static_cast<RandomSource *>(&SystemRandomSource::instance())}) {
            QCOMPARE(random->bounded(0), quint64(0));
            QCOMPARE(random->bounded(1), quint64(0));
        }
    }

    void uuidsAreRandomVersionFour()
    {
        SeededRandomSource seeded(5);
        QSet<QUuid> seen;
        for (RandomSource *random : {static_cast<RandomSource *>(&seeded),
                                     static_cast<RandomSource *>(&SystemRandomSource::instance())}) {
            for (int i = 0; i < 100; ++i) {
                const QUuid uuid = random->uuid();
                QCOMPARE(uuid.version(), QUuid::Random);
                QCOMPARE(uuid.variant(), QUuid::DCE);
                seen.insert(uuid);
            }
        }
        // 100 UUIDs from each of the two sources: 200 distinct ones mean no repeat within a source
        // or between them.
        QCOMPARE(seen.size(), 200);
    }

    void theSameSeedRepeats()
    {
        SeededRandomSource a(77);
        SeededRandomSource b(77);
        SeededRandomSource c(78);
        bool differs = false;
        for (int i = 0; i < 50; ++i) {
            const quint64 value = a.bounded(quint64(1) << 62);
            QCOMPARE(b.bounded(quint64(1) << 62), value);
            // Once a difference is found, || stops drawing from c, so c falls behind a and b; one
            // difference is all that is needed.
            differs = differs || c.bounded(quint64(1) << 62) != value;
        }
        QVERIFY(differs);
        QCOMPARE(SeededRandomSource(9).uuid(), SeededRandomSource(9).uuid());
    }
};

QTEST_GUILESS_MAIN(TestRandomSource)
#include "tst_randomsource.moc"
