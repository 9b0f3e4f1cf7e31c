#pragma once

#include <QSet>
#include <QString>

namespace tunora::devserver {

// How the search services compare texts: without case or accents, and by shared trigrams of
// words (as PostgreSQL's pg_trgm does), so that "Kigalli" still finds "Kigali Nights".
class TextSimilarity {
public:
    // A search text prepared once for comparing with many records: folded, with its trigrams.
    class Query {
    public:
        explicit Query(const QString &text);
        const QString &folded() const { return m_folded; }

    private:
        friend class TextSimilarity;
        QString m_folded;
        QSet<QString> m_trigrams;
    };

    // Lower case without accents, runs of white space as one space, trimmed.
    static QString folded(const QString &text);
    static bool contains(const QString &text, const Query &query);
    // 0 (nothing shared) to 1 (the same trigrams).
    static double similarity(const QString &a, const QString &b);
    // The best similarity of the query to the whole text or to any one of its words, so that a
    // misspelt word still finds the longer title it belongs to.
    static double bestSimilarity(const QString &text, const Query &query);

private:
    static double similarity(const QSet<QString> &left, const QSet<QString> &right);
    static QSet<QString> trigrams(const QString &foldedText);
};

} // namespace tunora::devserver
