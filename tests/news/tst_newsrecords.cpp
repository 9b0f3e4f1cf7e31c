/*
 * Checks the news records by value: how a timestamp becomes relative text, which changes equality
 * and hashing notice, and whether the JSON form survives a write followed by a read. Ages are
 * measured from one fixed instant, and comparisons start from two filled sample records, so a case
 * states just what it alters. The data slots build rows of inputs and expected texts, and the slot
 * of the same name runs once for each row.
 */
#include "NewsArticle.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QTest>


// JSON written with single quotes, which moc reads safely, turned into the real thing.
inline QByteArray j(const char *text)
{
    // An apostrophe inside a text value would be replaced too and end that JSON string early.
    return QByteArray(text).replace('\'', '"');
}

using namespace tunora;

// Makes the type known to the meta-type system, through which QTest stores a column value for
// QFETCH.
Q_DECLARE_METATYPE(tunora::NewsArticle)

namespace {

// Passed in as the current time, so results don't depend on the day of the run. 30 days before it
// is 5 February 2025, the date the oldest row expects.
const QDateTime now = QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC);

// Values are given by position, so their order must follow the declaration of NewsArticle. The
// optional excerpt, content and image are filled so that tests can reset them.
NewsArticle fullArticle()
{
    return NewsArticle{"a1", "Title", "title-slug", "Excerpt", "Body\r\n\r\nMore", "Interviews", "Watch",
                       "https://www.youtube.com/watch?v=x", QUrl("https://img.example/c.jpg"), "Ada", 10, 2, 3, true,
                       "2025-03-01T10:00:00Z"};
}

NewsComment fullComment()
{
    return NewsComment{"c1", "a1", "u1", "Hello", "2025-03-07T11:00:00.123Z", "2025-03-07T11:01:00Z", true,
                       NewsCommentUser{"u1", "Ada", QUrl("https://img.example/ada.png"), "admin"},
                       {{"👍", 2, true}, {"❤️", 1, false}}};
}

} // namespace

class TestNewsRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void relativeTexts_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("article");
        QTest::addColumn<QString>("comment");
        // Milliseconds must be kept: 59.9 s ago is 11:59:00.100, and without the fraction it would
        // be a full 60 s and read "1m ago".
        const auto ago = [](qint64 ms) {
            return now.addMSecs(-ms).toString(Qt::ISODateWithMs);
        };
        QTest::addRow("59.9 s") << ago(59'900) << "just now" << "just now";
        QTest::addRow("60 s") << ago(60'000) << "1m ago" << "1m ago";
        // Units are cut, not rounded: 3599 s is almost 60 minutes but reads 59.
        QTest::addRow("3599 s") << ago(3'599'000) << "59m ago" << "59m ago";
        QTest::addRow("3600 s") << ago(3'600'000) << "1 hours ago" << "1h ago";
        QTest::addRow("86399 s") << ago(86'399'000) << "23 hours ago" << "23h ago";
        QTest::addRow("86400 s") << ago(86'400'000) << "1 day ago" << "1d ago";
        QTest::addRow("172800 s") << ago(172'800'000) << "2 days ago" << "2d ago";
        QTest::addRow("2591999 s") << ago(2'591'999'000) << "29 days ago" << "29d ago";
        QTest::addRow("2592000 s") << ago(2'592'000'000) << "Feb 5, 2025" << "Feb 5, 2025";
        // A time ahead of now has a negative age and counts as just now.
        QTest::addRow("ten minutes ahead") << now.addSecs(600).toString(Qt::ISODate) << "just now" << "just now";
        // 13:55 at +02:00 is 11:55 UTC, five minutes before now.
        QTest::addRow("offset without fraction") << "2025-03-07T13:55:00+02:00" << "5m ago" << "5m ago";
        // The half second leaves an age of 299.5 s, which is four full minutes.
        QTest::addRow("+00:00 with fraction") << "2025-03-07T11:55:00.5+00:00" << "4m ago" << "4m ago";
        QTest::addRow("free text") << "yesterday" << "recently" << "recently";
        QTest::addRow("empty") << "" << "recently" << "recently";
        QTest::addRow("bare date") << "2025-03-07" << "recently" << "recently";
    }
    void relativeTexts()
    {
        QFETCH(QString, time);
        QFETCH(QString, article);
        QFETCH(QString, comment);
        // Fixed because the oldest row expects an English month name in US order, whatever the
        // system locale is.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        NewsArticle a;
        a.publishedAt = time;
        NewsComment c;
        c.createdAt = time;
        QCOMPARE(a.relativePublishedText(now, english), article);
        QCOMPARE(c.relativeCreatedText(now, english), comment);
    }

    // Every field takes part in equality and the hash: a change anywhere is a change for the store.
    void everyFieldCounts_data()
    {
        QTest::addColumn<NewsArticle>("changed");
        const NewsArticle base = fullArticle();
        const auto with = [&](auto change) {
            NewsArticle a = base;
            change(a);
            return a;
        };
        QTest::addRow("views") << with([](NewsArticle &a) { a.viewsCount = 11; });
        QTest::addRow("content absent") << with([](NewsArticle &a) { a.content.reset(); });
        QTest::addRow("badge url") << with([](NewsArticle &a) { a.badgeUrl = "media/video/a.mp4"; });
        QTest::addRow("image") << with([](NewsArticle &a) { a.imageUrl = QUrl("https://img.example/d.jpg"); });
        QTest::addRow("published") << with([](NewsArticle &a) { a.published = false; });
        QTest::addRow("likes") << with([](NewsArticle &a) { a.likesCount = 4; });
    }
    void everyFieldCounts()
    {
        QFETCH(NewsArticle, changed);
        QVERIFY(!(changed == fullArticle()));
        // Different values may share a hash in principle, so this holds for the rows chosen here,
        // not for arbitrary pairs.
        QVERIFY(qHash(changed) != qHash(fullArticle()));
        QCOMPARE(qHash(fullArticle()), qHash(fullArticle()));
    }

    void commentsCompareReactionsInOrder()
    {
        NewsComment swapped = fullComment();
        std::swap(swapped.reactions[0], swapped.reactions[1]);
        QVERIFY(!(swapped == fullComment()));
        NewsComment otherRole = fullComment();
        otherRole.user.role = "editor";
        QVERIFY(!(otherRole == fullComment()));
        QVERIFY(qHash(otherRole) != qHash(fullComment()));
    }

    void jsonFormRoundTrips()
    {
        const QByteArray article = StrictJsonWriter::write(fullArticle());
        QCOMPARE(StrictJsonReader::read<NewsArticle>(article), fullArticle());
        const QByteArray comment = StrictJsonWriter::write(fullComment());
        QCOMPARE(StrictJsonReader::read<NewsComment>(comment), fullComment());
        // A round trip passes under any key name the writer and reader agree on, so the written
        // spelling is pinned here.
        QVERIFY(comment.contains(j("'avatarUrl':'https://img.example/ada.png'")));

        // Absent optionals are left out when written and may be null when read.
        NewsArticle bare = fullArticle();
        bare.excerpt.reset();
        bare.imageUrl.reset();
        const QByteArray written = StrictJsonWriter::write(bare);
        QVERIFY(!written.contains("excerpt"));
        QVERIFY(!written.contains("imageUrl"));
        QByteArray withNull = written;
        // Position 1 is just behind the opening brace; the trailing comma is valid because other
        // members follow.
        withNull.insert(1, j("'excerpt':null,"));
        QCOMPARE(StrictJsonReader::read<NewsArticle>(withNull), bare);
    }
};

QTEST_GUILESS_MAIN(TestNewsRecords)
#include "tst_newsrecords.moc"

