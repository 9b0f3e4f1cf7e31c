#include "SeededRandomSource.h"
#include "SystemRandomSource.h"

#include <QTest>

#include <vector>

using namespace tunora;

namespace {

// Plays back the values it is given, then zeros.
class ScriptedRandomSource final : public RandomSource {
public:
    explicit ScriptedRandomSource(std::vector<quint64> values) : m_values(std::move(values)) {}
    quint64 next() override { return m_next < m_values.size() ? m_values[m_next++] : 0; }
    std::size_t drawn() const { return m_next; }

private:
    std::vector<quint64> m_values;
    std::size_t m_next = 0;
};

} // namespace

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
    }

    void boundedDrawsAreEvenlySpread()
    {
        QFETCH(quint64, bound);
        SeededRandomSource random(12345);
        const int buckets = bound > 10 ? 2 : int(bound);
        std::vector<int> counts(static_cast<std::size_t>(buckets));
        const int draws = 60000;
        for (int i = 0; i < draws; ++i) {
            const quint64 value = random.below(bound);
            QVERIFY(value < bound);
            ++counts[std::size_t(bound > 10 ? value / (bound / 2 + 1) : value)];
        }
        for (const int count : counts)
            QVERIFY2(qAbs(count - draws / buckets) < draws / buckets / 20, qPrintable(QString::number(count)));
    }

    void edgesOfTheRange()
    {
        ScriptedRandomSource ends({1, ~quint64(0)});
        QCOMPARE(ends.below(quint64(1) << 53), quint64(0));
        QCOMPARE(ends.below(quint64(1) << 53), (quint64(1) << 53) - 1);

        SeededRandomSource random(1);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(random.below(1), quint64(0));
        ScriptedRandomSource whole({0xDEADBEEFCAFEF00Dull});
        QCOMPARE(whole.upTo(~quint64(0)), 0xDEADBEEFCAFEF00Dull);
    }

    // A draw whose low half lands under 2^64 mod bound would make some values likelier: it is
    // drawn again.
    void biasedDrawsAreDrawnAgain()
    {
        // 2^64 mod 3 is 1; 0 * 3 leaves a low half of 0, under it.
        ScriptedRandomSource random({0, ~quint64(0)});
        QCOMPARE(random.below(3), quint64(2));
        QCOMPARE(random.drawn(), std::size_t(2));
    }

    void theSameSeedRepeats()
    {
        SeededRandomSource a(77);
        SeededRandomSource b(77);
        SeededRandomSource c(78);
        bool differs = false;
        for (int i = 0; i < 50; ++i) {
            const quint64 value = a.next();
            QCOMPARE(b.next(), value);
            differs = differs || c.next() != value;
        }
        QVERIFY(differs);
        QVERIFY(SystemRandomSource::instance().next() != SystemRandomSource::instance().next());
    }
};

QTEST_GUILESS_MAIN(TestRandomSource)
#include "tst_randomsource.moc"
