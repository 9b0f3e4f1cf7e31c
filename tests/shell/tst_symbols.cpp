/*
 * Checks the symbol names that the views use against the map and the installed font, then draws a
 * few of them through the QML item. The names come from a text file, and the first test compares
 * that list with the map in both directions, so a name added to or dropped from one has to change
 * in the other too. The drawing test counts lit pixels, then renames the live item and compares it
 * with a freshly made one.
 */
#include "QmlHarness.h"
#include "SymbolMap.h"

#include <QFile>
#include <QQuickItem>
#include <QRawFont>
#include <QSet>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

// The names the views use, kept in the test data beside this file.
QStringList usedSymbolNames()
{
    // With the variable unset the path becomes "/symbol-names.txt"; a file that can't be opened
    // gives an empty list, which the caller's count check turns into a failure.
    QFile file(qEnvironmentVariable("TUNORA_TEST_DATA") + QStringLiteral("/symbol-names.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Trimming also drops a stray carriage return, and the empty piece after the last newline
        // is skipped as a blank line.
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('#')))
            names.append(name);
    }
    return names;
}

} // namespace

// Every symbol a view names has something that draws it, and SymbolImage draws it.
class SymbolsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyUsedNameHasAGlyphInTheFont();
    void unknownNamesHaveNone();
    void symbolImageDrawsGlyphsAndOutlines_data();
    void symbolImageDrawsGlyphsAndOutlines();
};

void SymbolsTest::everyUsedNameHasAGlyphInTheFont()
{
    const QStringList names = usedSymbolNames();
    // An empty or cut-off list would let the loop below pass with little or nothing checked.
    QVERIFY2(names.size() > 90, "the list of symbol names could not be read");

    QFont font(SymbolMap::fontFamily());
    const QRawFont raw = QRawFont::fromFont(font);
    // Qt substitutes another family when the one asked for is absent, so the name is compared as
    // well; otherwise the glyph checks would run against the wrong font.
    QVERIFY2(raw.isValid() && raw.familyName() == SymbolMap::fontFamily(), "the Material Icons font is not installed");

    QStringList missing;
    for (const QString &name : names) {
        const auto symbol = SymbolMap::find(name);
        if (!symbol) {
            // A codepoint of zero marks a symbol drawn from its outline, so the font is asked only
            // about nonzero ones.
            missing.append(name + QStringLiteral(" (not in the map)"));
        } else if (symbol->codepoint && !raw.supportsCharacter(QChar(symbol->codepoint))) {
            missing.append(name + QStringLiteral(" (no glyph U+%1)").arg(int(symbol->codepoint), 4, 16));
        } else if (!symbol->codepoint && !symbol->svgPath) {
            missing.append(name + QStringLiteral(" (nothing to draw)"));
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));

    // The map holds no name that nothing uses.
    const QSet<QString> used(names.begin(), names.end());
    for (const QString &name : SymbolMap::names())
        QVERIFY2(used.contains(name), qPrintable(name));
}

void SymbolsTest::unknownNamesHaveNone()
{
    WarningCollector warnings;
    SymbolMap map;
    // Lookup is exact: neither a leading part of "play.fill" nor another case of it matches.
    QVERIFY(!SymbolMap::find(u"play"));
    QVERIFY(!SymbolMap::find(u"Play.fill"));
    QVERIFY(!SymbolMap::find(u""));
    QCOMPARE(map.glyph(QStringLiteral("no.such.symbol")), QString());
    QCOMPARE(map.glyph(QStringLiteral("no.such.symbol")), QString());
    // Said once, not at every redraw.
    QCOMPARE(warnings.take().size(), 1);
}

void SymbolsTest::symbolImageDrawsGlyphsAndOutlines_data()
{
    QTest::addColumn<QString>("name");
    // The symbol named next, once the first is drawn: it draws as if it had been named first.
    QTest::addColumn<QString>("next");
    // Between them the rows switch from glyph to outline, outline to glyph and outline to outline.
    QTest::addRow("glyph") << "play.fill" << "star.slash";
    QTest::addRow("outline of our own, even-odd") << "g.circle.fill" << "play.fill";
    QTest::addRow("outline of our own, nonzero") << "guitars.fill" << "star.slash";
    QTest::addRow("outline with a hole") << "star.slash" << "pause.fill";
}

void SymbolsTest::symbolImageDrawsGlyphsAndOutlines()
{
    QFETCH(QString, name);
    WarningCollector warnings;
    QmlHarness harness;
    QQuickItem *symbol = harness.show(QStringLiteral("SymbolImage"),
                                      {{QStringLiteral("name"), name}, {QStringLiteral("pixelSize"), 40},
                                       {QStringLiteral("color"), QColor(Qt::white)}},
                                      QSize(48, 48));
    QVERIFY(symbol);
    QCOMPARE(symbol->implicitWidth(), 48.0);
    const QImage picture = harness.window().grabWindow();
    // Of 48 * 48 = 2304 pixels, the check accepts 151 to 1727.
    const int lit = countPixelsUnlike(picture, Qt::black);
    // Drawn, and not a filled square.
    QVERIFY2(lit > 150 && lit < 48 * 48 * 3 / 4, qPrintable(QString::number(lit)));

    QFETCH(QString, next);
    symbol->setProperty("name", next);
    const QImage renamed = harness.window().grabWindow();
    // The comparison is pixel for pixel, so anything left over from the first symbol shows up as a
    // difference.
    QmlHarness fresh;
    QVERIFY(fresh.show(QStringLiteral("SymbolImage"),
                       {{QStringLiteral("name"), next}, {QStringLiteral("pixelSize"), 40},
                        {QStringLiteral("color"), QColor(Qt::white)}},
                       QSize(48, 48)));
    QCOMPARE(renamed, fresh.window().grabWindow());
    QVERIFY2(warnings.take().isEmpty(), "warnings while drawing");
}

QTEST_MAIN(SymbolsTest)
#include "tst_symbols.moc"
