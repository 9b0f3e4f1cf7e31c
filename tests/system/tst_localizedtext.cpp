/*
 * Checks how LocalizedText compares, sorts, searches, folds and trims text. The checks are
 * table-driven: a slot whose name ends in _data fills rows, and Qt Test runs the slot of the same
 * name once per row. Comparison, sort keys, search and folding go through an object built from a
 * locale, because the same letters can match in one language and differ in another. Trimming and
 * code-point order are static calls and take no locale. No state is kept between tests, so a row
 * can be added or removed without touching the others.
 */
#include "LocalizedText.h"

#include <QTest>

#include <algorithm>

using namespace tunora;

// Comparisons as the user reads them: case never counts, accents always do, the locale decides
// what a letter's case is; trims and code-point order follow the platform's own rules.
class LocalizedTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void compares_data();
    void compares();
    void sortKeysOrderAsAReaderDoes_data();
    void sortKeysOrderAsAReaderDoes();
    void contains_data();
    void contains();
    void oneMatcherServesManyTexts();
    void folds_data();
    void folds();
    void trims_data();
    void trims();
    void ordersByCodePoint_data();
    void ordersByCodePoint();
};

// A row gives the order of a against b. The test swaps the pair as well, so a mirrored row would
// add nothing.
void LocalizedTextTest::compares_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // -1, 0 or 1.
    QTest::addColumn<int>("order");

    QTest::newRow("case is ignored") << "en_US" << "apple" << "Apple" << 0;
    QTest::newRow("whole text, not a prefix") << "en_US" << "Afro" << "Afrobeat" << -1;
    QTest::newRow("letters before case") << "en_US" << "b" << "C" << -1;
    // The pair differs in both case and accent. Since case alone would give 0, the -1 has to come
    // from plain e sorting before é.
    QTest::newRow("accents count") << "en_US" << "Cafe" << "café" << -1;
    QTest::newRow("accented capital equals its small letter") << "en_US" << "ÉTÉ" << "été" << 0;
    QTest::newRow("Turkish dotted capital is i") << "tr_TR" << "İstanbul" << "istanbul" << 0;
    QTest::newRow("Turkish dotless capital is not i") << "tr_TR" << "Istanbul" << "istanbul" << -1;
    QTest::newRow("elsewhere I is i") << "en_US" << "Istanbul" << "istanbul" << 0;
    QTest::newRow("German umlaut after its letter") << "de_DE" << "apfel" << "Äpfel" << -1;
    // The C locale has no collation of its own: the common Latin order stands in.
    QTest::newRow("C: case is ignored") << "C" << "apple" << "Apple" << 0;
    QTest::newRow("C: letters before case") << "C" << "b" << "C" << -1;
    // By plain code point É (U+00C9) would come after z (U+007A) and the row would give 1, so this
    // row fails if the C locale falls back to raw values.
    QTest::newRow("C: an accented capital sorts with its letter") << "C" << "Élan" << "zebra" << -1;
    QTest::newRow("C: accents count") << "C" << "Cafe" << "café" << -1;
}

void LocalizedTextTest::compares()
{
    QFETCH(QString, locale);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const LocalizedText text{QLocale(locale)};
    // Reduces a result to its sign, because a comparison may return other magnitudes: 5 becomes 1
    // - 0 = 1 and -3 becomes 0 - 1 = -1.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    QCOMPARE(sign(text.compare(a, b)), order);
    QCOMPARE(sign(text.compare(b, a)), -order);
    // Equality has its own method, which must agree with compare() giving 0.
    QCOMPARE(text.equal(a, b), order == 0);
}

void LocalizedTextTest::sortKeysOrderAsAReaderDoes_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("en_US") << "en_US";
    QTest::newRow("C") << "C";
    QTest::newRow("POSIX") << "POSIX";
}

void LocalizedTextTest::sortKeysOrderAsAReaderDoes()
{
    QFETCH(QString, locale);
    const LocalizedText text{QLocale(locale)};
    const QStringList titles{"zebra", "Apple", "Élan", "b", "Café Rwanda", "C", "apple"};
    QList<std::pair<QCollatorSortKey, QString>> keyed;
    for (const QString &title : titles)
        keyed.append({text.sortKey(title), title});
    // Apple and apple have equal keys, so their order rests on the stable sort, which keeps Apple
    // first as in the input. With std::sort the expected string below would not be guaranteed.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    QStringList sorted;
    for (const auto &[key, title] : keyed)
        sorted.append(title);
    // Joined into one string so that a failure prints the whole order and not just the first
    // differing element.
    QCOMPARE(sorted.join(u" | "), QStringLiteral("Apple | apple | b | C | Café Rwanda | Élan | zebra"));
}

void LocalizedTextTest::contains_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("haystack");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("found");

    QTest::newRow("case is ignored") << "en_US" << "Unknown Artist" << "ARTIST" << true;
    QTest::newRow("middle of a word") << "en_US" << "Gakondo" << "kond" << true;
    QTest::newRow("accents count") << "en_US" << "Café Kigali" << "cafe" << false;
    QTest::newRow("accented needle") << "en_US" << "CAFÉ KIGALI" << "café" << true;
    QTest::newRow("absent") << "en_US" << "Afrobeat" << "gospel" << false;
    // This differs from QString::contains, which finds an empty string in every text.
    QTest::newRow("empty needle occurs nowhere") << "en_US" << "Afrobeat" << "" << false;
    QTest::newRow("empty text holds nothing") << "en_US" << "" << "a" << false;
    QTest::newRow("longer than the text") << "en_US" << "Pop" << "Popular" << false;
    QTest::newRow("Turkish: I is not the capital of i") << "tr_TR" << "ISTANBUL" << "ist" << false;
    QTest::newRow("Turkish: İ is") << "tr_TR" << "İSTANBUL" << "ist" << true;
    QTest::newRow("English: I is") << "en_US" << "ISTANBUL" << "ist" << true;
}

void LocalizedTextTest::contains()
{
    QFETCH(QString, locale);
    QFETCH(QString, haystack);
    QFETCH(QString, needle);
    QFETCH(bool, found);
    const LocalizedText text{QLocale(locale)};
    QCOMPARE(text.contains(haystack, needle), found);
}

// Reuses one matcher for hits and misses in turn, so a result left over from the previous text
// would show up as a wrong answer for the next one.
void LocalizedTextTest::oneMatcherServesManyTexts()
{
    const LocalizedText text{QLocale(QStringLiteral("en_US"))};
    LocalizedText::Matcher matcher = text.matcher(QStringLiteral("love"));
    const QList<std::pair<QString, bool>> texts{
        {QStringLiteral(""), false},
        {QStringLiteral("Lovely Day"), true},
        {QStringLiteral("Glove"), true},
        {QStringLiteral("Lôve"), false},
        {QStringLiteral("In LOVE"), true},
        {QStringLiteral("Lov"), false},
    };
    for (const auto &[haystack, found] : texts)
        QVERIFY2(matcher.matches(haystack) == found, qPrintable(haystack));
}

void LocalizedTextTest::folds_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("folded");

    QTest::newRow("case and accents") << "en_US" << "Café CRÈME" << "cafe creme";
    // Here the accent is a separate combining character after the e. Folding must drop it just as
    // it turns a ready-made é into e.
    QTest::newRow("composed and decomposed alike") << "en_US" << "Ame\u0301lie" << "amelie";
    // Folding takes off accents but must leave ı alone, since it is a letter of its own and not an
    // i that lost its dot.
    QTest::newRow("Turkish capital I") << "tr_TR" << "ISTANBUL" << "ıstanbul";
    QTest::newRow("Turkish dotted capital") << "tr_TR" << "İzmir" << "izmir";
    QTest::newRow("nothing to fold") << "en_US" << "gakondo" << "gakondo";
}

void LocalizedTextTest::folds()
{
    QFETCH(QString, locale);
    QFETCH(QString, input);
    QFETCH(QString, folded);
    const LocalizedText text{QLocale(locale)};
    QCOMPARE(text.folded(input), folded);
}

void LocalizedTextTest::trims_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("withNewlines");
    QTest::addColumn<QString>("spacesOnly");

    QTest::newRow("spaces and tabs") << " \tAfrobeat \t" << "Afrobeat" << "Afrobeat";
    QTest::newRow("line breaks") << "\nGospel\r\n" << "Gospel" << "\nGospel\r\n";
    QTest::newRow("no-break and ideographic spaces") << "\u00a0Pop\u3000" << "Pop" << "Pop";
    QTest::newRow("line separator") << "\u2028Hip Hop\u2029" << "Hip Hop" << "\u2028Hip Hop\u2029";
    QTest::newRow("inner blanks stay") << "  Hip  Hop  " << "Hip  Hop" << "Hip  Hop";
    // Trimming spaces stops at the first newline from either side, so the newline survives with
    // the blanks around it gone.
    QTest::newRow("only blanks") << " \n\t " << "" << "\n";
}

void LocalizedTextTest::trims()
{
    QFETCH(QString, input);
    QFETCH(QString, withNewlines);
    QFETCH(QString, spacesOnly);
    QCOMPARE(LocalizedText::trimmedWhitespaceAndNewlines(input), withNewlines);
    QCOMPARE(LocalizedText::trimmedWhitespace(input), spacesOnly);
}

void LocalizedTextTest::ordersByCodePoint_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("capitals first") << "Zouk" << "afrobeat";
    QTest::newRow("prefix first") << "Afro" << "Afrobeat";
    // Z is U+005A and É is U+00C9, so the accented word comes last whatever a locale would say.
    QTest::newRow("accented after plain") << "Zulu" << "Éthio";
    // UTF-16 puts a surrogate pair (U+1F3B5) before U+FF21; code points do not.
    QTest::newRow("astral after the BMP") << "\uff21" << "\U0001F3B5";
}

void LocalizedTextTest::ordersByCodePoint()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // Checked in both directions, because a less-than that held both ways would break sorting. A
    // text compared with itself must give 0.
    QVERIFY(LocalizedText::codePointLess(before, after));
    QVERIFY(!LocalizedText::codePointLess(after, before));
    QCOMPARE(LocalizedText::compareCodePoints(before, before), 0);
}

QTEST_GUILESS_MAIN(LocalizedTextTest)
#include "tst_localizedtext.moc"
