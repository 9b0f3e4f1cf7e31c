/*
 * Checks, table row by table row, the exact text that formatCompactCount() makes of a count, under
 * the default locale and under a German one, and the figure that heartFigure() derives from plays
 * and views, seen through that same text.
 */
#include "CompactCount.h"

#include <QLocale>
#include <QTest>

#include <clocale>

using namespace tunora;

// The count texts of the song cards and the heart figure under them.
class CompactCountTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formats_data();
    void formats();
    void heartFigure_data();
    void heartFigure();
};

void CompactCountTest::formats_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("under a thousand") << qint64(999) << "999";
    QTest::newRow("a thousand") << qint64(1'000) << "1.0K";
    QTest::newRow("one and a half thousand") << qint64(1'500) << "1.5K";
    // The unit is chosen before rounding: 999,999 is under a million, so it is divided by 1,000,
    // and 999.999 rounds to 1000.0 with the K kept.
    QTest::newRow("rounds up within its unit") << qint64(999'999) << "1000.0K";
    QTest::newRow("a million") << qint64(1'000'000) << "1.0M";
    QTest::newRow("millions") << qint64(2'345'678) << "2.3M";
    QTest::newRow("far beyond") << qint64(9'000'000'000'000) << "9000000.0M";
    QTest::newRow("negative") << qint64(-5) << "-5";
    QTest::newRow("negative thousands stay plain") << qint64(-5'000) << "-5000";
    // This value has no positive counterpart in qint64, so negating it on the way to the text
    // would overflow.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-9223372036854775808";
}

void CompactCountTest::formats()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(formatCompactCount(count), text);

    // No locale reaches the text: a German user still reads a point and no grouping.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QCOMPARE(formatCompactCount(count), text);
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(before);
}

void CompactCountTest::heartFigure_data()
{
    QTest::addColumn<qint64>("plays");
    QTest::addColumn<qint64>("views");
    QTest::addColumn<QString>("text");

    // 90 views outweigh 100 plays here, so the two are not compared as they stand.
    QTest::newRow("views win") << qint64(100) << qint64(90) << "30";
    QTest::newRow("plays win, truncated") << qint64(7) << qint64(2) << "1";
    QTest::newRow("a thousand") << qint64(4'000) << qint64(3'000) << "1.0K";
    QTest::newRow("nothing") << qint64(0) << qint64(0) << "0";
    QTest::newRow("negative truncates toward zero") << qint64(-7) << qint64(-5) << "-1";
}

void CompactCountTest::heartFigure()
{
    QFETCH(qint64, plays);
    QFETCH(qint64, views);
    QFETCH(QString, text);
    // Qualified because the member function of the same name hides the free one here.
    QCOMPARE(formatCompactCount(tunora::heartFigure(plays, views)), text);
}

QTEST_GUILESS_MAIN(CompactCountTest)
#include "tst_compactcount.moc"
