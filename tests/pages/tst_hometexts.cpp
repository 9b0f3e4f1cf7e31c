/*
 * Checks the texts and figures behind the home cards as plain values, with no QML and no window.
 * Table-driven tests feed article ages, heart counts and chart columns through the view-model code
 * and compare the strings, ids or numbers that come out. Small builders make songs with numbered
 * ids, so an expected column can be written as a list of ids, and order and length are checked
 * along with content.
 */
#include "CompactCount.h"
#include "MacHomeViewModel.h"
#include "NewsArticle.h"

#include <QTest>

using namespace tunora;

namespace {

using OptionalText = std::optional<QString>;

// A fixed locale keeps the expected "Mar 7, 2025" independent of the machine's own settings.
const QLocale english(QLocale::English, QLocale::UnitedStates);

Song song(const QString &id)
{
    return Song{.id = id, .slug = id, .title = id};
}

QList<Song> songs(int count, const QString &prefix = QStringLiteral("t"))
{
    // Ids count from 1, so songs(3) gives t1, t2, t3 and songs(0) an empty list. The prefix shows
    // which input list a row came from.
    QList<Song> list;
    for (int i = 1; i <= count; ++i)
        list.append(song(prefix + QString::number(i)));
    return list;
}

QStringList ids(const QList<ChartRow> &rows)
{
    QStringList list;
    for (const ChartRow &row : rows)
        list.append(row.song.id);
    return list;
}

} // namespace

Q_DECLARE_METATYPE(OptionalText)

// The texts the home cards show: an article's age, the heart figure and the chart rows. The event
// texts are the events' own (tests/events).
class HomeTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void articleAges_data();
    void articleAges();
    void heartFigure_data();
    void heartFigure();
    void chartRows_data();
    void chartRows();
    void topSinglesRankAndTrend();
};

void HomeTextsTest::articleAges_data()
{
    QTest::addColumn<QString>("publishedAt");
    QTest::addColumn<qint64>("secondsBefore");
    QTest::addColumn<QString>("expected");

    // Must stay the same instant as the one articleAges() parses, since the ages are counted from
    // there.
    const QString at = QStringLiteral("2025-03-07T12:00:00.250Z");
    QTest::newRow("59.9 s") << at << qint64(59) << "just now";
    QTest::newRow("60 s") << at << qint64(60) << "1m ago";
    QTest::newRow("3599 s") << at << qint64(3599) << "59m ago";
    QTest::newRow("3600 s") << at << qint64(3600) << "1 hours ago";
    QTest::newRow("86399 s") << at << qint64(86399) << "23 hours ago";
    QTest::newRow("one day") << at << qint64(86400) << "1 day ago";
    QTest::newRow("two days") << at << qint64(172800) << "2 days ago";
    QTest::newRow("2591999 s") << at << qint64(2591999) << "29 days ago";
    // 30 * 86400 = 2592000 seconds; one second less still reads as 29 days.
    QTest::newRow("30 days: the date") << at << qint64(2592000) << "Mar 7, 2025";
    // A negative age puts the clock before the publication time.
    QTest::newRow("ten minutes ahead") << at << qint64(-600) << "just now";
    QTest::newRow("no fraction, offset") << "2025-03-07T12:00:00+00:00" << qint64(7200) << "2 hours ago";
    QTest::newRow("free text") << "yesterday" << qint64(0) << "recently";
    QTest::newRow("empty") << "" << qint64(0) << "recently";
}

void HomeTextsTest::articleAges()
{
    QFETCH(QString, publishedAt);
    QFETCH(qint64, secondsBefore);
    QFETCH(QString, expected);
    // A null value means TZ was unset, which the restore below keeps apart from set but empty.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", "UTC");
    NewsArticle article;
    article.publishedAt = publishedAt;
    // The clock stands 0.9 s past the whole seconds, so 59.9 s of age still reads "just now".
    const QDateTime published = QDateTime::fromString(QStringLiteral("2025-03-07T12:00:00.250Z"), Qt::ISODateWithMs);
    // Only the 59 row gets the extra 900 ms: 59 * 1000 + 900 = 59900. The others stay on whole
    // seconds.
    const QDateTime now = published.addMSecs(secondsBefore * 1000 + (secondsBefore == 59 ? 900 : 0));
    const QString text = article.relativePublishedText(now, english);
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // UTC set for later tests.
    before.isNull() ? qunsetenv("TZ") : qputenv("TZ", before);
    QCOMPARE(text, expected);
}

void HomeTextsTest::heartFigure_data()
{
    QTest::addColumn<qint64>("plays");
    QTest::addColumn<qint64>("views");
    QTest::addColumn<QString>("expected");

    // The larger share is expected: 90 / 3 = 30 beats 100 / 4 = 25. In the next row 7 / 4 rounds
    // down to 1 and 2 / 3 to 0.
    QTest::newRow("a third of the views") << qint64(100) << qint64(90) << "30";
    QTest::newRow("a quarter of the plays") << qint64(7) << qint64(2) << "1";
    QTest::newRow("thousands") << qint64(4000) << qint64(3000) << "1.0K";
    QTest::newRow("nothing") << qint64(0) << qint64(0) << "0";
}

void HomeTextsTest::heartFigure()
{
    QFETCH(qint64, plays);
    QFETCH(qint64, views);
    QFETCH(QString, expected);
    // The qualifier is needed: inside this class the plain name finds the test slot.
    QCOMPARE(formatCompactCount(tunora::heartFigure(plays, views)), expected);
}

void HomeTextsTest::chartRows_data()
{
    QTest::addColumn<int>("trending");
    QTest::addColumn<int>("recent");
    QTest::addColumn<QStringList>("top");
    QTest::addColumn<QStringList>("recentlyListened");

    QTest::newRow("three trending") << 3 << 0 << QStringList{"t1", "t2", "t3"} << QStringList{"t1", "t2", "t3"};
    // With nothing played, the last five trending songs fill the recent column, so t3 to t5 appear
    // in both.
    QTest::newRow("seven trending, nothing played")
        << 7 << 0 << QStringList{"t1", "t2", "t3", "t4", "t5"} << QStringList{"t3", "t4", "t5", "t6", "t7"};
    QTest::newRow("four trending, nothing played")
        << 4 << 0 << QStringList{"t1", "t2", "t3", "t4"} << QStringList{"t1", "t2", "t3", "t4"};
    QTest::newRow("eight played") << 2 << 8 << QStringList{"t1", "t2"} << QStringList{"r1", "r2", "r3", "r4", "r5"};
    QTest::newRow("nothing at all") << 0 << 0 << QStringList() << QStringList();
}

void HomeTextsTest::chartRows()
{
    QFETCH(int, trending);
    QFETCH(int, recent);
    QFETCH(QStringList, top);
    QFETCH(QStringList, recentlyListened);
    // Seven new songs go in for every row, so the cut to five is checked each time.
    const ChartColumns columns = ChartColumns::make(songs(trending), songs(7, QStringLiteral("n")),
                                                    songs(recent, QStringLiteral("r")));
    QCOMPARE(ids(columns.topSingles), top);
    QCOMPARE(ids(columns.newSingles), (QStringList{"n1", "n2", "n3", "n4", "n5"}));
    QCOMPARE(ids(columns.recentlyListened), recentlyListened);
    for (const ChartRow &row : columns.newSingles + columns.recentlyListened)
        QVERIFY(!row.rank);
}

void HomeTextsTest::topSinglesRankAndTrend()
{
    const ChartColumns columns = ChartColumns::make(songs(9), {}, {});
    QList<std::tuple<int, bool, int>> shown;
    for (const ChartRow &row : columns.topSingles)
        shown.append({row.rank.value_or(0), row.trendUp, row.trendDelta});
    const QList<std::tuple<int, bool, int>> expected{
        {1, true, 1}, {2, false, 1}, {3, true, 4}, {4, false, 4}, {5, true, 4}};
    QCOMPARE(shown, expected);
}

QTEST_GUILESS_MAIN(HomeTextsTest)
#include "tst_hometexts.moc"
