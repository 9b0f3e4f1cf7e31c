#include "LocalReasoningEngine.h"

#include "RandomSource.h"
#include "StableMergeSort.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace tunora {

namespace {

constexpr qsizetype recentPlaysCounted = 6;
constexpr double repeatPenalty = -18;
constexpr double popularityCap = 12;
constexpr double maximumJitter = 4;

std::optional<QString> normalizedTerm(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return LocalReasoningEngine::normalized(*text);
}

// One genre term of a reference song: the first amount when the candidate's primary genre is it,
// else the second when its secondary genre is.
double genrePoints(const std::optional<QString> &term, const std::optional<QString> &primary,
                   const std::optional<QString> &secondary, double primaryPoints, double secondaryPoints)
{
    if (!term || term->isEmpty())
        return 0;
    if (primary && *primary == *term)
        return primaryPoints;
    if (secondary && *secondary == *term)
        return secondaryPoints;
    return 0;
}

// Uniform draws in 0 ... 2^53 from a generator seeded by `source`.
class JitterStream {
public:
    explicit JitterStream(RandomSource &source)
    {
        // Drawn in 32-bit parts: Qt's bounded() behind the sources shifts out of range above 2^63.
        std::seed_seq seed{quint32(source.bounded(quint64(1) << 32)), quint32(source.bounded(quint64(1) << 32)),
                           quint32(source.bounded(quint64(1) << 32)), quint32(source.bounded(quint64(1) << 32))};
        m_engine.seed(seed);
    }

    // Unbiased: the top half of a 64-bit draw times the bound, drawn again in the rare case that
    // would favour some values.
    quint64 draw()
    {
        constexpr quint64 bound = LocalReasoningEngine::jitterSteps + 1;
        unsigned __int128 product = static_cast<unsigned __int128>(m_engine()) * bound;
        if (quint64(product) < bound) {
            const quint64 threshold = (0 - bound) % bound;
            while (quint64(product) < threshold)
                product = static_cast<unsigned __int128>(m_engine()) * bound;
        }
        return quint64(product >> 64);
    }

private:
    std::mt19937_64 m_engine;
};

} // namespace

QString LocalReasoningEngine::normalized(QStringView text)
{
    return text.trimmed().toString().toLower();
}

QString LocalReasoningEngine::artistKey(const Song &song)
{
    return song.artist ? normalized(song.artist->name) : QStringLiteral("unknown artist");
}

LocalReasoningEngine::ReferenceTerms LocalReasoningEngine::referenceTerms(const Song &seed, const Song &current)
{
    return ReferenceTerms{
        .seedPrimaryGenre = normalizedTerm(seed.primaryGenre),
        .seedSecondaryGenre = normalizedTerm(seed.secondaryGenre),
        .currentPrimaryGenre = normalizedTerm(current.primaryGenre),
        .currentSecondaryGenre = normalizedTerm(current.secondaryGenre),
        .currentArtistKey = artistKey(current),
        .seedArtistKey = artistKey(seed),
        .currentAlbum = current.album,
    };
}

double LocalReasoningEngine::baseScore(const Song &candidate, const ReferenceTerms &terms,
                                       const QHash<QString, int> &artistCounts)
{
    const std::optional<QString> primary = normalizedTerm(candidate.primaryGenre);
    const std::optional<QString> secondary = normalizedTerm(candidate.secondaryGenre);
    const QString artist = artistKey(candidate);

    double score = 0;
    score += genrePoints(terms.currentPrimaryGenre, primary, secondary, 45, 30);
    score += genrePoints(terms.seedPrimaryGenre, primary, secondary, 25, 15);
    score += genrePoints(terms.currentSecondaryGenre, primary, secondary, 20, 15);
    score += genrePoints(terms.seedSecondaryGenre, primary, secondary, 15, 10);

    if (artist == terms.currentArtistKey)
        score += 35;
    else if (artist == terms.seedArtistKey)
        score += 25;

    if (candidate.album && terms.currentAlbum && !terms.currentAlbum->isEmpty()
        && candidate.album->compare(*terms.currentAlbum, Qt::CaseInsensitive) == 0)
        score += 15;

    if (const auto heard = artistCounts.constFind(artist); heard != artistCounts.cend())
        score += repeatPenalty * *heard;

    score += std::min(std::log10(std::max(double(candidate.playCount), 1.0)) * 2.5, popularityCap);
    return score;
}

double LocalReasoningEngine::jitter(quint64 draw)
{
    return double(draw) / double(jitterSteps) * maximumJitter;
}

LocalReasoningEngine::Ranking LocalReasoningEngine::rank(const Song &seed, const Song &current,
                                                         const QList<Song> &candidates,
                                                         const QSet<QString> &excludedIDs,
                                                         const QList<QString> &recentIDs, qsizetype count) const
{
    Ranking ranking;
    std::vector<const Song *> kept;
    for (const Song &song : candidates) {
        if (song.id != current.id && !excludedIDs.contains(song.id))
            kept.push_back(&song);
    }
    if (kept.empty()) {
        // Everything was heard already: start the cycle over rather than run dry.
        ranking.cycleReset = true;
        for (const Song &song : candidates) {
            if (song.id != current.id)
                kept.push_back(&song);
        }
        if (kept.empty())
            return ranking;
    }

    const ReferenceTerms terms = referenceTerms(seed, current);

    QHash<QString, int> artistCounts;
    for (qsizetype i = std::max<qsizetype>(0, recentIDs.size() - recentPlaysCounted); i < recentIDs.size(); ++i) {
        const auto played = std::find_if(candidates.cbegin(), candidates.cend(),
                                         [&](const Song &song) { return song.id == recentIDs[i]; });
        if (played != candidates.cend())
            ++artistCounts[artistKey(*played)];
    }

    // The fixed part of each score is worked out once; every comparison still draws both jitters
    // afresh, so the same two songs may compare differently each time, which the sort copes with.
    // The draws come from a stream seeded by the injected source: a call through it for each of
    // the ~2 n log n draws would cost more than the rest of the ranking together.
    std::vector<double> fixed;
    fixed.reserve(kept.size());
    for (const Song *song : kept)
        fixed.push_back(baseScore(*song, terms, artistCounts));
    JitterStream stream(m_random);
    std::vector<qsizetype> order(kept.size());
    std::iota(order.begin(), order.end(), 0);
    stableMergeSort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const double scoreA = fixed[std::size_t(a)] + jitter(stream.draw());
        const double scoreB = fixed[std::size_t(b)] + jitter(stream.draw());
        return scoreA > scoreB;
    });

    const qsizetype chosen = std::clamp<qsizetype>(count, 0, qsizetype(order.size()));
    ranking.songs.reserve(chosen);
    for (qsizetype i = 0; i < chosen; ++i)
        ranking.songs.append(*kept[std::size_t(order[std::size_t(i)])]);
    return ranking;
}

} // namespace tunora
