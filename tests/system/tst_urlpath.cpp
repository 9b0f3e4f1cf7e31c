/*
 * Checks how a relative path or a single segment is joined to a base URL. Each test body runs once
 * per row of its _data() function. The joining tests compare fully encoded text, so the exact
 * escapes count. appendingPath() splits its input at "/", while appendingSegment() encodes that
 * character, and both refuse a segment that is just "." or "..".
 */
#include "UrlPath.h"

#include <QTest>

using namespace tunora;

class TestUrlPath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appendsBelowTheBasePath_data()
    {
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QUrl>("expected");
        const QUrl api(QStringLiteral("https://host.example/api"));
        QTest::addRow("keeps the base path") << api << "v1/mix" << QUrl("https://host.example/api/v1/mix");
        QTest::addRow("base with a trailing slash") << QUrl("https://host.example/api/") << "v1/mix"
                                                    << QUrl("https://host.example/api/v1/mix");
        // The leading, doubled and trailing "/" each delimit an empty segment; none may leave a
        // doubled or trailing slash in the result.
        QTest::addRow("empty segments dropped") << api << "/v1//mix/" << QUrl("https://host.example/api/v1/mix");
        // Unescaped, "?" would start a query and "#" a fragment, and the rest would drop out of
        // the path.
        QTest::addRow("segments are encoded") << api << "a b/c?d#e" << QUrl("https://host.example/api/a%20b/c%3Fd%23e");
        // Only a whole segment of dots is refused; "..mix" merely begins with them.
        QTest::addRow("dots inside a segment") << api << "v1/..mix/a.b" << QUrl("https://host.example/api/v1/..mix/a.b");
    }

    void appendsBelowTheBasePath()
    {
        QFETCH(QUrl, base);
        QFETCH(QString, path);
        QFETCH(QUrl, expected);
        QCOMPARE(appendingPath(base, path).toString(QUrl::FullyEncoded), expected.toString(QUrl::FullyEncoded));
    }

    // A server resolves "." and ".." against the path, so such a segment could reach a route
    // outside the base: no URL is made at all.
    void refusesDotSegments_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addRow("parent") << "..";
        QTest::addRow("parent, then a route") << "../admin";
        QTest::addRow("parent in the middle") << "v1/../../admin";
        QTest::addRow("current") << "./v1";
        QTest::addRow("current at the end") << "v1/.";
    }

    void refusesDotSegments()
    {
        QFETCH(QString, path);
        const QUrl url = appendingPath(QUrl(QStringLiteral("https://host.example/api")), path);
        QVERIFY2(!url.isValid() || url.isEmpty(), qPrintable(url.toString()));
    }

    // An id from the network is one segment whatever it holds.
    void appendsOneSegment_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain") << "a1" << "https://host.example/api/a1";
        // The slash becomes %2F, so "../sign-out" stays one segment that differs from ".." and is
        // accepted here.
        QTest::addRow("slash, query and fragment") << "../sign-out?x#y" << "https://host.example/api/..%2Fsign-out%3Fx%23y";
        QTest::addRow("spaces and letters") << "caf\u00e9 noir" << "https://host.example/api/caf%C3%A9%20noir";
        // An empty expected text stands for refusal, since an empty QUrl prints as nothing.
        QTest::addRow("empty") << "" << "";
        QTest::addRow("current") << "." << "";
        QTest::addRow("parent") << ".." << "";
    }

    void appendsOneSegment()
    {
        QFETCH(QString, segment);
        QFETCH(QString, expected);
        const QUrl url = appendingSegment(QUrl(QStringLiteral("https://host.example/api/")), segment);
        QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
    }
};

QTEST_GUILESS_MAIN(TestUrlPath)
#include "tst_urlpath.moc"
