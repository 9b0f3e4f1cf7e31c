/*
 * Scores the published songs and the artists of the catalogue against one query and builds the
 * JSON answer from the hits. Text is compared folded; a matcher keeps its best score, and similar
 * spelling is tried only when nothing else matched. Songs and artists are ranked and cut to the
 * limit separately, then merged. The merged order gives the top results, the correction and the
 * suggestions that come from hits.
 */
#include "SearchWorker.h"

#include "ApiError.h"
#include "CatalogueDatabase.h"
#include "RequestLimits.h"
#include "TextSimilarity.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace tunora::devserver {

namespace {

constexpr double fuzzyThreshold = 0.3;
constexpr qsizetype topResultCount = 5;
constexpr qsizetype suggestionCount = 5;

// A score of 0 means no match, and search() drops such records. The fuzzy flag travels with the
// score to the end, where it decides whether a correction is offered.
struct Match {
    double score = 0;
    bool fuzzy = false; // found by similar spelling only
};

// A name typed in full (a song's title or its artist's, an artist's name, a genre), compared folded,
// scores exactScore or more; text found inside a longer one scores less, so that an exact name
// comes before every partial match, whatever kind of record that is.
constexpr double exactScore = 0.9;

// On a tie the first argument stays, so a caller that folds several matches into one keeps the
// earliest of equal scores.
Match better(Match a, Match b)
{
    if (a.score == 0)
        return b;
    if (b.score == 0)
        return a;
    return a.score >= b.score ? a : b;
}

// A name: 1 when it is the query, else up to 0.85 as the query fills more of it.
Match nameMatch(const QString &name, const QString &query)
{
    const QString folded = TextSimilarity::folded(name);
    if (folded == query)
        return {1.0, false};
    // The empty check matters because every string contains the empty one. The query "moon" in
    // "moonlight" gives 0.75 + 0.1 * 4 / 9, about 0.794.
    if (!query.isEmpty() && folded.contains(query))
        return {0.75 + 0.1 * double(query.size()) / double(folded.size()), false};
    return {};
}

Match fuzzyMatch(const QString &text, const TextSimilarity::Query &query)
{
    const double similarity = TextSimilarity::bestSimilarity(text, query);
    // Scaling by 0.6 ranks near spellings low: a similarity of 0.5 scores 0.3, below a lyrics
    // match at 0.4, while 0.8 scores 0.48 and passes it. A similarity of 0.29 is no match.
    return similarity >= fuzzyThreshold ? Match{similarity * 0.6, true} : Match{};
}

Match genreMatch(const std::optional<QString> &genre, const QString &query)
{
    if (!genre)
        return {};
    const QString folded = TextSimilarity::folded(*genre);
    if (folded == query)
        return {exactScore, false};
    if (!query.isEmpty() && folded.contains(query))
        return {0.55, false};
    return {};
}

// The highest score wins and scores are not added up, so a song that matches in both title and
// lyrics ranks by its title alone. The constants set the order of the fields: artist, genre,
// album, then lyrics.
Match songMatch(const SongRecord &song, const TextSimilarity::Query &prepared)
{
    const QString &query = prepared.folded();
    Match match = nameMatch(song.title, query);
    const QString artist = TextSimilarity::folded(song.artistName);
    if (artist == query)
        match = better(match, {0.95, false});
    else if (!query.isEmpty() && artist.contains(query))
        match = better(match, {0.7, false});
    match = better(match, genreMatch(song.primaryGenre, query));
    match = better(match, genreMatch(song.secondaryGenre, query));
    if (song.album && TextSimilarity::contains(*song.album, prepared))
        match = better(match, {0.5, false});
    if (TextSimilarity::contains(song.lyricsText, prepared))
        match = better(match, {0.4, false});
    // Runs only while the score is still 0, so a song that holds the query in its text never
    // carries the fuzzy flag.
    if (match.score == 0)
        match = fuzzyMatch(song.title, prepared);
    return match;
}

// A genre typed in full gives an artist 0.9, which is more than a partial match of the name can
// reach.
Match artistMatch(const ArtistRecord &artist, const TextSimilarity::Query &prepared)
{
    const QString &query = prepared.folded();
    Match match = nameMatch(artist.name, query);
    for (const QString &genre : artist.genres)
        match = better(match, genreMatch(genre, query));
    if (match.score == 0)
        match = fuzzyMatch(artist.name, prepared);
    return match;
}

// Leaves the key out when there is no value, instead of writing null.
void insertText(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

QJsonObject songJson(const SongRecord &song)
{
    QJsonObject object{{"id", song.id}, {"slug", song.slug}, {"title", song.title},
                       {"playCount", song.playCount}, {"viewCount", song.viewCount}};
    insertText(object, "coverUrl", song.coverUrl);
    insertText(object, "audioUrl", song.audioUrl);
    insertText(object, "videoUrl", song.lyricsVideoUrl);
    insertText(object, "primaryGenre", song.primaryGenre);
    insertText(object, "secondaryGenre", song.secondaryGenre);
    if (!song.artistId.isEmpty())
        object.insert("artist", QJsonObject{{"id", song.artistId}, {"name", song.artistName}, {"slug", song.artistSlug}});
    return object;
}

QJsonObject artistJson(const ArtistRecord &artist)
{
    QJsonObject object{{"id", artist.id}, {"slug", artist.slug}, {"name", artist.name},
                       {"genres", QJsonArray::fromStringList(artist.genres)},
                       {"languages", QJsonArray::fromStringList(artist.languages)}};
    insertText(object, "bio", artist.bio);
    insertText(object, "imageUrl", artist.avatarUrl);
    return object;
}

// Rounds the score to three decimals, so 0.79444 is sent as 0.794.
QJsonObject suggestion(const QString &id, const QString &label, const QString &type, double score)
{
    return {{"id", id}, {"label", label}, {"entityType", type}, {"score", std::round(score * 1000) / 1000}};
}

} // namespace

QJsonObject SearchWorker::search(const QList<QueryItem> &items) const
{
    const QString text = QueryString::value(items, QStringLiteral("q")).value_or(QString()).trimmed();
    if (text.isEmpty())
        throw ApiError::service(400, QStringLiteral("The query parameter q is required."));
    qint64 limit = 20;
    if (const auto limitText = QueryString::value(items, QStringLiteral("limit"))) {
        bool ok = false;
        limit = limitText->toLongLong(&ok);
        if (!ok)
            throw ApiError::service(400, QStringLiteral("The query parameter limit must be a number."));
        // A readable number out of range is moved to the nearest bound, 0 to 1 and 500 to 50. Text
        // that is no number, or too large for 64 bits, has already failed above.
        limit = std::clamp<qint64>(limit, 1, 50);
    }
    if (text.size() > maximumSearchTextLength)
        throw ApiError::service(400, QStringLiteral("The query parameter q is too long."));
    // Folded and cut into trigrams once for the whole catalogue.
    const TextSimilarity::Query prepared(text);
    const QString &query = prepared.folded();

    struct Hit {
        QString type;
        QString id;
        QString label;
        Match match;
        // Breaks ties between equal scores only.
        qint64 popularity;
        QJsonObject json;
    };
    QList<Hit> songs;
    QSet<QString> matchedGenres;
    for (const SongRecord &song : m_database.publishedSongs()) {
        const Match match = songMatch(song, prepared);
        if (match.score > 0)
            songs.append({QStringLiteral("song"), song.id, song.title, match, song.playCount, songJson(song)});
        // Genres are gathered from all published songs, including those the limit cuts off later.
        for (const auto &genre : {song.primaryGenre, song.secondaryGenre}) {
            if (genre && TextSimilarity::folded(*genre).contains(query))
                matchedGenres.insert(*genre);
        }
    }
    QList<Hit> artists;
    for (const ArtistRecord &artist : m_database.artists()) {
        const Match match = artistMatch(artist, prepared);
        if (match.score > 0)
            artists.append({QStringLiteral("artist"), artist.id, artist.name, match, 0, artistJson(artist)});
    }
    const auto byScore = [](const Hit &a, const Hit &b) {
        return a.match.score > b.match.score || (a.match.score == b.match.score && a.popularity > b.popularity);
    };
    std::stable_sort(songs.begin(), songs.end(), byScore);
    std::stable_sort(artists.begin(), artists.end(), byScore);
    // Cutting before the merge means that the limit also bounds the top results: with a limit of 1
    // they hold at most one song and one artist.
    songs = songs.mid(0, limit);
    artists = artists.mid(0, limit);

    // Artists have popularity 0, so a played song precedes an artist of equal score. Against an
    // unplayed song the artist comes first, because it is placed first here and the sort is
    // stable.
    QList<Hit> all = artists + songs;
    std::stable_sort(all.begin(), all.end(), byScore);
    // This is also true for an empty list, so the correction below tests for hits as well.
    const bool onlyFuzzy = std::all_of(all.begin(), all.end(), [](const Hit &hit) { return hit.match.fuzzy; });

    QJsonObject answer;
    QJsonArray topResults;
    for (const Hit &hit : all.mid(0, topResultCount))
        topResults.append(QJsonObject{{"entityType", hit.type}, {"id", hit.id}});
    QJsonArray songList;
    for (const Hit &hit : songs)
        songList.append(hit.json);
    QJsonArray artistList;
    for (const Hit &hit : artists)
        artistList.append(hit.json);

    QJsonArray suggestions;
    // Holds the folded labels already used. Starting with the query keeps it from being suggested
    // back to the user.
    QSet<QString> offered{query};
    if (onlyFuzzy && !all.isEmpty()) {
        const Hit &best = all.first();
        answer.insert("correction", suggestion(best.id, best.label, best.type, best.match.score));
        offered.insert(TextSimilarity::folded(best.label));
    }
    QStringList genres(matchedGenres.begin(), matchedGenres.end());
    // A QSet has no fixed order; sorting makes the same genres fill the few places each time.
    genres.sort();
    for (const QString &genre : genres) {
        if (suggestions.size() < suggestionCount && !offered.contains(TextSimilarity::folded(genre))) {
            suggestions.append(suggestion(QStringLiteral("genre:") + genre, genre, QStringLiteral("genre"), 0.6));
            offered.insert(TextSimilarity::folded(genre));
        }
    }
    // Hits take the places the genres left, best first.
    for (const Hit &hit : all) {
        if (suggestions.size() >= suggestionCount)
            break;
        if (!offered.contains(TextSimilarity::folded(hit.label))) {
            suggestions.append(suggestion(hit.id, hit.label, hit.type, hit.match.score));
            offered.insert(TextSimilarity::folded(hit.label));
        }
    }

    answer.insert("topResults", topResults);
    answer.insert("songs", songList);
    answer.insert("artists", artistList);
    answer.insert("suggestions", suggestions);
    return answer;
}

} // namespace tunora::devserver
