#include "TextSimilarity.h"

#include <QStringList>

#include <algorithm>

namespace tunora::devserver {

TextSimilarity::Query::Query(const QString &text) : m_folded(TextSimilarity::folded(text)), m_trigrams(trigrams(m_folded))
{
}

QString TextSimilarity::folded(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            result.append(c);
    }
    return result.toCaseFolded().simplified();
}

bool TextSimilarity::contains(const QString &text, const Query &query)
{
    return !query.m_folded.isEmpty() && folded(text).contains(query.m_folded);
}

double TextSimilarity::similarity(const QString &a, const QString &b)
{
    return similarity(trigrams(folded(a)), trigrams(folded(b)));
}

double TextSimilarity::similarity(const QSet<QString> &left, const QSet<QString> &right)
{
    if (left.isEmpty() || right.isEmpty())
        return 0;
    const QSet<QString> &smaller = left.size() <= right.size() ? left : right;
    const QSet<QString> &larger = left.size() <= right.size() ? right : left;
    qsizetype shared = 0;
    for (const QString &trigram : smaller)
        shared += larger.contains(trigram) ? 1 : 0;
    return double(shared) / double(left.size() + right.size() - shared);
}

double TextSimilarity::bestSimilarity(const QString &text, const Query &query)
{
    // The query's trigrams are built once, by its Query; a record's only once per word.
    const QString foldedText = folded(text);
    double best = similarity(trigrams(foldedText), query.m_trigrams);
    for (const QString &word : foldedText.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        best = std::max(best, similarity(trigrams(word), query.m_trigrams));
    return best;
}

QSet<QString> TextSimilarity::trigrams(const QString &foldedText)
{
    QSet<QString> result;
    QString word;
    const QString source = foldedText + QLatin1Char(' ');
    for (const QChar c : source) {
        if (c.isLetterOrNumber()) {
            word.append(c);
            continue;
        }
        if (word.isEmpty())
            continue;
        // Two spaces before and one after, so that a word's start weighs more than its end.
        const QString padded = QStringLiteral("  ") + word + QLatin1Char(' ');
        for (qsizetype i = 0; i + 3 <= padded.size(); ++i)
            result.insert(padded.mid(i, 3));
        word.clear();
    }
    return result;
}

} // namespace tunora::devserver
