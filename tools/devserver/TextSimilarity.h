#pragma once

#include <QSet>
#include <QString>

namespace tunora::devserver {

// How the search services compare texts: without case or accents, and by shared trigrams of
// words (as PostgreSQL's pg_trgm does), so that "Kigalli" still finds "Kigali Nights".
class TextSimilarity {
public:
    // Lower case without accents, runs of white space as one space, trimmed.
    static QString folded(const QString &text);
    static bool contains(const QString &text, const QString &query);
    // 0 (nothing shared) to 1 (the same trigrams).
    static double similarity(const QString &a, const QString &b);
    // The best similarity of the query to the whole text or to any one of its words, so that a
    // misspelt word still finds the longer title it belongs to.
    static double bestSimilarity(const QString &text, const QString &query);

private:
    static QSet<QString> trigrams(const QString &text);
};

} // namespace tunora::devserver
