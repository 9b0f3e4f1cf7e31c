#include "TextSimilarity.h"

#include <QStringList>

#include <algorithm>

namespace tunora::devserver {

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

bool TextSimilarity::contains(const QString &text, const QString &query)
{
    const QString needle = folded(query);
    return !needle.isEmpty() && folded(text).contains(needle);
}

double TextSimilarity::similarity(const QString &a, const QString &b)
{
    const QSet<QString> left = trigrams(a);
    const QSet<QString> right = trigrams(b);
    if (left.isEmpty() || right.isEmpty())
        return 0;
    const qsizetype shared = QSet<QString>(left).intersect(right).size();
    return double(shared) / double(left.size() + right.size() - shared);
}

double TextSimilarity::bestSimilarity(const QString &text, const QString &query)
{
    double best = similarity(text, query);
    for (const QString &word : folded(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        best = std::max(best, similarity(word, query));
    return best;
}

QSet<QString> TextSimilarity::trigrams(const QString &text)
{
    QSet<QString> result;
    QString word;
    const QString source = folded(text) + QLatin1Char(' ');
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
