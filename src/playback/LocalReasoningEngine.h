#pragma once

#include "Song.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tunora {

class RandomSource;

// The Auto Mix's on-device fallback: picks the next songs from those the device knows, scored
// against the mix's seed song and the song now playing by shared genres, artist and album, minus a
// penalty for artists heard in the last few plays, plus a capped popularity bonus and a small
// random jitter. Keeps no state; the jitter is drawn from a stream that the injected random source
// seeds anew for every ranking, so a seeded source gives a repeatable ranking.
class LocalReasoningEngine {
public:
    struct Ranking {
        // Best first.
        QList<Song> songs;
        // The exclusions had to be ignored to find anything (also true when nothing is left).
        bool cycleReset = false;
    };

    // The reference songs' terms, normalised once per ranking.
    struct ReferenceTerms {
        std::optional<QString> seedPrimaryGenre;
        std::optional<QString> seedSecondaryGenre;
        std::optional<QString> currentPrimaryGenre;
        std::optional<QString> currentSecondaryGenre;
        QString currentArtistKey;
        QString seedArtistKey;
        std::optional<QString> currentAlbum;
    };

    explicit LocalReasoningEngine(RandomSource &random) : m_random(random) {}

    // At most `count` songs of `candidates`, never the current song nor an excluded one unless
    // every candidate is excluded. Songs the pool holds twice may be chosen twice.
    Ranking rank(const Song &seed, const Song &current, const QList<Song> &candidates,
                 const QSet<QString> &excludedIDs, const QList<QString> &recentIDs, qsizetype count) const;

    // A candidate's score without the jitter. `artistCounts`: plays per artist key among the recent
    // songs.
    static double baseScore(const Song &candidate, const ReferenceTerms &terms,
                            const QHash<QString, int> &artistCounts);
    // The jitter a draw in 0 ... 2^53 stands for: 0 ... 4, both ends included.
    static double jitter(quint64 draw);
    static constexpr quint64 jitterSteps = quint64(1) << 53;

    static ReferenceTerms referenceTerms(const Song &seed, const Song &current);
    // Trimmed of white space and line breaks, then lower-cased.
    static QString normalized(QStringView text);
    // The normalised artist name, "unknown artist" for a song without one.
    static QString artistKey(const Song &song);

private:
    RandomSource &m_random;
};

} // namespace tunora
