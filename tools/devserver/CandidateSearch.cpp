/*
 * Answers one search call: checks the JSON arguments, scores published song titles and artist
 * names against the query, and returns the best rows as JSON. Each call reads the songs and
 * artists afresh and scores them all, with no index or cache. Bad arguments end in a thrown
 * ApiError before the database is read.
 */
#include "CandidateSearch.h"

#include "ApiError.h"
#include "CatalogueDatabase.h"
#include "RequestLimits.h"
#include "TextSimilarity.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace tunora::devserver {

namespace {

// Labels that score below this are left out; one that scores exactly 0.3 stays.
constexpr double threshold = 0.3;

// Takes the better of the TextSimilarity value and a containment score, which lies above 0.6 and
// reaches 1.0 when the folded query is the whole folded label. A query of 4 characters inside a
// label of 8 gets 0.6 + 0.4 * 4 / 8 = 0.8.
double score(const QString &label, const TextSimilarity::Query &query)
{
    double value = TextSimilarity::bestSimilarity(label, query);
    const QString foldedLabel = TextSimilarity::folded(label);
    const QString &foldedQuery = query.folded();
    if (!foldedQuery.isEmpty() && foldedLabel.contains(foldedQuery))
        value = std::max(value, 0.6 + 0.4 * double(foldedQuery.size()) / double(foldedLabel.size()));
    return value;
}

} // namespace

QJsonArray CandidateSearch::call(const QByteArray &body) const
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw ApiError::dataApi(400, "PGRST102", QStringLiteral("Empty or invalid json"));
    const QJsonObject arguments = document.object();

    QStringList names = arguments.keys();
    std::sort(names.begin(), names.end());
    const bool known = std::all_of(names.begin(), names.end(), [](const QString &name) {
        return name == QLatin1String("p_query") || name == QLatin1String("p_limit");
    });
    if (!known || !arguments.contains(QStringLiteral("p_query")))
        throw ApiError::dataApi(404, "PGRST202",
                                QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
                                    .arg(functionName, names.join(QStringLiteral(", "))));

    const QJsonValue queryValue = arguments.value(QStringLiteral("p_query"));
    if (!queryValue.isString())
        throw ApiError::dataApi(400, "22P02", QStringLiteral("invalid input syntax for type text"));
    qint64 limit = 20;
    if (arguments.contains(QStringLiteral("p_limit"))) {
        const QJsonValue limitValue = arguments.value(QStringLiteral("p_limit"));
        // toInteger() gives 0 for a number with a fraction, so 2.5 differs from its integer form
        // and is refused, while 20.0 passes.
        if (!limitValue.isDouble() || limitValue.toDouble() != double(limitValue.toInteger()))
            throw ApiError::dataApi(400, "22P02", QStringLiteral("invalid input syntax for type integer"));
        // Limits out of range are pulled in, not refused: 500 becomes 100, and -3 becomes 0, which
        // yields no rows.
        limit = std::clamp<qint64>(limitValue.toInteger(), 0, 100);
    }
    const QString text = queryValue.toString().trimmed();
    if (text.isEmpty())
        return {};
    if (text.size() > maximumSearchTextLength)
        throw ApiError::dataApi(400, "22001", QStringLiteral("value too long for p_query"));
    const TextSimilarity::Query query(text);

    struct Candidate {
        QString type;
        QString id;
        QString label;
        double score;
    };
    QList<Candidate> candidates;
    for (const SongRecord &song : m_database.publishedSongs()) {
        const double value = score(song.title, query);
        if (value >= threshold)
            candidates.append({QStringLiteral("song"), song.id, song.title, value});
    }
    for (const ArtistRecord &artist : m_database.artists()) {
        const double value = score(artist.name, query);
        if (value >= threshold)
            candidates.append({QStringLiteral("artist"), artist.id, artist.name, value});
    }
    // Equal scores fall back to the label, and the stable sort keeps a song before an artist when
    // both are equal.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.score > b.score || (a.score == b.score && a.label < b.label);
    });

    QJsonArray rows;
    for (const Candidate &candidate : candidates.mid(0, limit)) {
        // Rounding comes after sorting, so two rows may both show 0.833 while their order follows
        // the finer scores.
        rows.append(QJsonObject{{"entity_type", candidate.type},
                                {"entity_id", candidate.id},
                                {"label", candidate.label},
                                {"score", std::round(candidate.score * 1000) / 1000}});
    }
    return rows;
}

} // namespace tunora::devserver
