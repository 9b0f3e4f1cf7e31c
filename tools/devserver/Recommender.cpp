/*
 * Builds two kinds of song list from the published catalogue: one ranked by what a user has
 * played, the other by closeness to a seed song. Both check the request's fields before reading
 * the catalogue, throwing a 400 on bad input, then score the songs, sort them stably and cut the
 * list to the count. The small helpers above them validate JSON fields and turn song records into
 * JSON. Neither path writes to the database or the history.
 */
#include "Recommender.h"

#include "ApiError.h"
#include "CatalogueDatabase.h"
#include "ListeningHistory.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace tunora::devserver {

namespace {

// The answers are ranked from the catalogue, not by a model.
const QString source = QStringLiteral("supabase_fallback");

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Folds case so that "Jazz" and "jazz" share one key. A missing genre becomes the empty key, which
// callers have to treat apart from a real genre.
QString genreKey(const std::optional<QString> &genre)
{
    return genre ? genre->toCaseFolded() : QString();
}

QJsonObject songJson(const SongRecord &song)
{
    QJsonObject object{{"id", song.id}, {"slug", song.slug}, {"title", song.title},
                       {"playCount", song.playCount}, {"viewCount", song.viewCount}};
    // Optional fields without a value are left out of the object altogether, not sent as null.
    const auto text = [&object](const char *key, const std::optional<QString> &value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    const auto number = [&object](const char *key, const std::optional<double> &value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    text("album", song.album);
    text("primaryGenre", song.primaryGenre);
    text("secondaryGenre", song.secondaryGenre);
    text("releaseDate", song.releaseDate);
    number("duration", song.duration);
    number("previewStartSeconds", song.previewStartSeconds);
    number("previewDurationSeconds", song.previewDurationSeconds);
    text("coverUrl", song.coverUrl);
    text("audioUrl", song.audioUrl);
    if (!song.artistId.isEmpty())
        object.insert("artist", QJsonObject{{"id", song.artistId}, {"name", song.artistName}, {"slug", song.artistSlug}});
    return object;
}

QJsonArray songList(const QList<SongRecord> &songs)
{
    QJsonArray list;
    for (const SongRecord &song : songs)
        list.append(songJson(song));
    return list;
}

// An absent or null field gives an empty list, while a single entry that isn't a string rejects
// the whole request. Duplicates and order are kept.
QStringList stringList(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw ApiError::service(400, QStringLiteral("%1 must be a list of song ids.").arg(key));
    QStringList list;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isString())
            throw ApiError::service(400, QStringLiteral("%1 must be a list of song ids.").arg(key));
        list.append(entry.toString());
    }
    return list;
}

QString requiredString(const QJsonObject &object, const QString &key)
{
    // A missing key yields an undefined value, so the isString() test below covers absent, null
    // and wrongly typed fields alike.
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty())
        throw ApiError::service(400, QStringLiteral("%1 is required.").arg(key));
    return value.toString();
}

} // namespace

QJsonObject Recommender::recommendations(const QString &userId, const QList<QueryItem> &items) const
{
    qint64 count = 12;
    if (const auto text = QueryString::value(items, QStringLiteral("count"))) {
        bool ok = false;
        count = text->toLongLong(&ok);
        if (!ok)
            throw ApiError::service(400, QStringLiteral("count must be a number."));
    }
    // Numbers out of range are pulled in, not refused: 0 becomes 1 and 500 becomes 50.
    count = std::clamp<qint64>(count, 1, 50);

    const QList<SongRecord> catalogue = m_database.publishedSongs();
    const QStringList played = m_history.songs(userId);
    QHash<QString, int> genreWeight;
    QHash<QString, int> artistWeight;
    for (const SongRecord &song : catalogue) {
        // Each time the id occurs in the history counts, so repeated plays weigh more.
        const qsizetype plays = played.count(song.id);
        if (plays == 0)
            continue;
        // Three plays of a jazz song with blues as its secondary genre add 6 to jazz, 3 to blues
        // and 3 to the artist.
        genreWeight[genreKey(song.primaryGenre)] += 2 * int(plays);
        genreWeight[genreKey(song.secondaryGenre)] += int(plays);
        artistWeight[song.artistId] += int(plays);
    }
    // Songs lacking a genre have all added to the empty key; left in, it would raise other songs
    // merely for lacking one too.
    genreWeight.remove(QString());

    struct Ranked {
        SongRecord song;
        int affinity;
    };
    QList<Ranked> ranked;
    for (const SongRecord &song : catalogue) {
        // Only unplayed songs are offered, so a user who has played the whole catalogue gets an
        // empty list.
        if (played.contains(song.id))
            continue;
        // The primary genre counts double here as well: with jazz at 6, blues at 3 and the artist
        // at 3, an unplayed jazz and blues song by that artist scores 2 * 6 + 3 + 3 = 18.
        const int affinity = 2 * genreWeight.value(genreKey(song.primaryGenre)) + genreWeight.value(genreKey(song.secondaryGenre))
            + artistWeight.value(song.artistId);
        ranked.append({song, affinity});
    }
    // Equal affinity falls back to views, and equal views keep catalogue order. Without any plays
    // every affinity is 0, so the most viewed songs come first.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        return a.affinity > b.affinity || (a.affinity == b.affinity && a.song.viewCount > b.song.viewCount);
    });
    QList<SongRecord> chosen;
    for (const Ranked &entry : ranked.mid(0, count))
        chosen.append(entry.song);
    return {{"recommendationId", newId()}, {"source", source}, {"songs", songList(chosen)}};
}

QJsonObject Recommender::mix(const QByteArray &body) const
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw ApiError::service(400, QStringLiteral("The body must be a JSON object."));
    const QJsonObject request = document.object();

    const QString seedId = requiredString(request, QStringLiteral("seedSongId"));
    const QString currentId = requiredString(request, QStringLiteral("currentSongId"));
    const QStringList excluded = stringList(request, QStringLiteral("excludeSongIds"));
    const QStringList recent = stringList(request, QStringLiteral("recentSongIds"));
    const QJsonValue mixIdValue = request.value(QStringLiteral("mixId"));
    if (!mixIdValue.isUndefined() && !mixIdValue.isNull() && !mixIdValue.isString())
        throw ApiError::service(400, QStringLiteral("mixId must be text."));
    qint64 count = 12;
    if (request.contains(QStringLiteral("count"))) {
        const QJsonValue value = request.value(QStringLiteral("count"));
        // toInteger() gives 0 for a number that isn't whole, so 2.5 compares unequal and is
        // refused while 3.0 passes. An explicit null is refused too, unlike in the list fields.
        if (!value.isDouble() || value.toDouble() != double(value.toInteger()))
            throw ApiError::service(400, QStringLiteral("count must be a whole number."));
        count = value.toInteger();
    }
    count = std::clamp<qint64>(count, 1, 20);

    const QList<SongRecord> catalogue = m_database.publishedSongs();
    // `seed` points into `catalogue` and the scoring below reads through it, so the list must stay
    // unchanged until the sort is done.
    const auto seed = std::find_if(catalogue.begin(), catalogue.end(), [&](const SongRecord &song) { return song.id == seedId; });
    if (seed == catalogue.end())
        throw ApiError::service(404, QStringLiteral("The seed song is not in the catalogue."));

    // Two sets, because a restarted cycle lifts only some exclusions: the current and recent songs
    // stay out, while the excluded ones and the seed may return. With songs A to D, seed A,
    // current B and C and D excluded, nothing remains at first; the restart then offers A, C and
    // D.
    const QSet<QString> alwaysOut = QSet<QString>(recent.begin(), recent.end()) + QSet<QString>{currentId};
    QSet<QString> out = alwaysOut + QSet<QString>(excluded.begin(), excluded.end()) + QSet<QString>{seedId};
    const auto remaining = [&catalogue](const QSet<QString> &leaveOut) {
        QList<SongRecord> songs;
        for (const SongRecord &song : catalogue) {
            if (!leaveOut.contains(song.id))
                songs.append(song);
        }
        return songs;
    };
    QList<SongRecord> candidates = remaining(out);
    // Everything was excluded: start the cycle again, still leaving out what just played.
    const bool cycleReset = candidates.isEmpty();
    // The list can still be empty after this, when the current and recent songs cover the whole
    // catalogue.
    if (cycleReset)
        candidates = remaining(alwaysOut);

    // Scores run from 0 to 6. The same artist alone (3) equals a match on both primary and
    // secondary genre (2 + 1), and play count then decides between them.
    const auto closeness = [&seed](const SongRecord &song) {
        int value = 0;
        if (song.artistId == seed->artistId)
            value += 3;
        if (genreKey(song.primaryGenre) == genreKey(seed->primaryGenre))
            value += 2;
        const QString secondary = genreKey(song.secondaryGenre);
        // The secondary genre may match either of the seed's genres; the empty check keeps a song
        // without one from matching a seed that lacks one as well.
        if (!secondary.isEmpty() && (secondary == genreKey(seed->primaryGenre) || secondary == genreKey(seed->secondaryGenre)))
            value += 1;
        return value;
    };
    std::stable_sort(candidates.begin(), candidates.end(), [&closeness](const SongRecord &a, const SongRecord &b) {
        const int left = closeness(a);
        const int right = closeness(b);
        return left > right || (left == right && a.playCount > b.playCount);
    });

    // A caller that sends back its mixId keeps it across requests; absent, null or empty starts a
    // new one. The recommendationId is new in each answer.
    const QString mixId = mixIdValue.isString() && !mixIdValue.toString().isEmpty() ? mixIdValue.toString() : newId();
    return {{"mixId", mixId},
            {"recommendationId", newId()},
            {"source", source},
            {"cycleReset", cycleReset},
            {"songs", songList(candidates.mid(0, count))}};
}

} // namespace tunora::devserver
