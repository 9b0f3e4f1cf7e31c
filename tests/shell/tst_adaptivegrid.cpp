#include "AdaptiveGrid.h"

#include <QSignalSpy>
#include <QTest>

using namespace tunora;

// Adaptive columns: as many as fit at the minimum, as wide as the width allows up to the maximum,
// the row centred in what the maximum leaves over.
class AdaptiveGridTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lays_out_data();
    void lays_out();
    void followsItsInputs();
};

void AdaptiveGridTest::lays_out_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("columnWidth");
    QTest::addColumn<qreal>("inset");

    // The song list: columns of 175 to 220, 20 between them.
    QTest::newRow("exactly one") << 175.0 << 1 << 175.0 << 0.0;
    QTest::newRow("narrower than one column") << 100.0 << 1 << 175.0 << 0.0;
    QTest::newRow("nothing at all") << 0.0 << 1 << 175.0 << 0.0;
    QTest::newRow("one short of two: capped and centred") << 369.0 << 1 << 220.0 << 74.5;
    QTest::newRow("exactly two") << 370.0 << 2 << 175.0 << 0.0;
    QTest::newRow("two share the width") << 400.0 << 2 << 190.0 << 0.0;
    QTest::newRow("five at 1040") << 1040.0 << 5 << 192.0 << 0.0;
    QTest::newRow("six at 1300") << 1300.0 << 6 << 200.0 << 0.0;
    QTest::newRow("wide window") << 2000.0 << 10 << 182.0 << 0.0;
    QTest::newRow("maximum leaves room") << 440.0 << 2 << 210.0 << 0.0;
}

void AdaptiveGridTest::lays_out()
{
    QFETCH(qreal, width);
    QFETCH(int, columns);
    QFETCH(qreal, columnWidth);
    QFETCH(qreal, inset);
    const AdaptiveGrid::Layout layout = AdaptiveGrid::layout(width, 175, 220, 20);
    QCOMPARE(layout.columns, columns);
    QCOMPARE(layout.columnWidth, columnWidth);
    QCOMPARE(layout.leadingInset, inset);
}

void AdaptiveGridTest::followsItsInputs()
{
    // With a maximum close to the minimum the row cannot fill the width: it stands centred.
    AdaptiveGrid grid;
    QSignalSpy changed(&grid, &AdaptiveGrid::layoutChanged);
    grid.setMinimum(100);
    grid.setMaximum(110);
    grid.setSpacing(10);
    grid.setAvailableWidth(600);
    QCOMPARE(grid.columns(), 5);
    QCOMPARE(grid.columnWidth(), 110.0);
    QCOMPARE(grid.leadingInset(), 5.0);
    QCOMPARE(changed.size(), 4);
    grid.setAvailableWidth(600);
    QCOMPARE(changed.size(), 4);
}

QTEST_GUILESS_MAIN(AdaptiveGridTest)
#include "tst_adaptivegrid.moc"
