#include "PageLoad.h"

#include <QSignalSpy>
#include <QTest>

using namespace tunora;

// A page's load under overlapping loads: which answers land, and that a success always ends the
// failures shown before it, whether they came from the same load or from an older one.
class PageLoadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void overlappingLoads_data();
    void overlappingLoads();
};

void PageLoadTest::overlappingLoads_data()
{
    // Steps: "b" begins a load (stamps count from 1); "s<n>"/"f<n>" are the current-load-only
    // succeed and fail of load n; "S<n>"/"F<n>" settle load n with a success or a failure, as a
    // page whose every load shows its outcome. `answers` gives each answer's result, in order.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<bool>("isLoading");
    QTest::addColumn<QString>("message");

    QTest::newRow("one load fails") << "b f1" << "1" << false << "failed 1";
    QTest::newRow("a new load clears the failure") << "b f1 b" << "1" << true << "";
    QTest::newRow("the superseded load's failure is dropped") << "b b f1 s2" << "01" << false << "";
    QTest::newRow("the superseded load's success is dropped") << "b b s1" << "0" << true << "";
    QTest::newRow("the newest fails after the older answered") << "b b s1 f2" << "01" << false << "failed 2";

    QTest::newRow("settled: an older failure shows while the newer runs") << "b b F1" << "1" << false << "failed 1";
    QTest::newRow("settled: the newer success ends the older failure") << "b b F1 S2" << "11" << false << "";
    QTest::newRow("settled: three loads, two failures, then the newest succeeds")
        << "b b b F1 F2 S3" << "111" << false << "";
    QTest::newRow("settled: a failure older than a success is dropped") << "b b S2 F1" << "10" << false << "";
    QTest::newRow("settled: a success older than a failure is dropped") << "b b F2 S1" << "10" << false << "failed 2";
    QTest::newRow("settled: an older success shows until the newer fails") << "b b S1 F2" << "11" << false << "failed 2";
    QTest::newRow("settled: a failure, a new load, its success") << "b F1 b S2" << "11" << false << "";
    QTest::newRow("settled: a failure between a new load and its success")
        << "b b F1 b S3 F2" << "110" << false << "";
    QTest::newRow("settled: the current load, plainly") << "b b F1 s2" << "11" << false << "";
}

void PageLoadTest::overlappingLoads()
{
    QFETCH(QString, steps);
    QFETCH(QString, answers);
    QFETCH(bool, isLoading);
    QFETCH(QString, message);

    PageLoad load;
    QSignalSpy loadingChanges(&load, &PageLoad::isLoadingChanged);
    QList<PageLoad::Stamp> stamps;
    QString results;
    // Each step that turns the loading flag signals it once; a step that leaves it signals nothing.
    bool wasLoading = load.isLoading();
    qsizetype changes = 0;
    for (const QString &step : steps.split(u' ')) {
        if (step == u"b") {
            stamps.append(load.begin());
            QVERIFY(load.isLoading());
            QVERIFY(!load.hasError());
        } else {
            const int number = step.mid(1).toInt();
            const PageLoad::Stamp stamp = stamps.at(number - 1);
            const QString failure = QStringLiteral("failed %1").arg(number);
            bool answered = false;
            switch (step.at(0).unicode()) {
            case 's': answered = load.succeed(stamp); break;
            case 'f': answered = load.fail(stamp, failure); break;
            case 'S': answered = load.settle(stamp, std::nullopt); break;
            case 'F': answered = load.settle(stamp, failure); break;
            default: QFAIL(qPrintable(step));
            }
            results += answered ? u'1' : u'0';
        }
        if (load.isLoading() != wasLoading) {
            wasLoading = load.isLoading();
            ++changes;
        }
        QVERIFY2(loadingChanges.size() == changes, qPrintable(QStringLiteral("after ") + step));
    }
    QCOMPARE(results, answers);
    QCOMPARE(load.isLoading(), isLoading);
    QCOMPARE(load.errorMessage(), message);
    QCOMPARE(load.hasError(), !message.isEmpty());
    // Stamps only grow: each begin supersedes every earlier load.
    for (qsizetype i = 1; i < stamps.size(); ++i)
        QVERIFY(stamps.at(i) > stamps.at(i - 1));
}

QTEST_MAIN(PageLoadTest)
#include "tst_pageload.moc"
