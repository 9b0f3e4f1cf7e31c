/*
 * Loads stations from a JSON file, joins them with songs of the catalogue and answers requests
 * about them. load() fills the list of stations and an index from slug to list position, which the
 * requests by slug go through. Listing filters, sorts and pages the stations, while detail() and
 * songs() shape their answer by the form set for each station. recordPlay() and toggleLike()
 * change the loaded stations in memory, so later answers show the new counts, and the file is not
 * written.
 */
#include "StationDirectory.h"

#include "ApiError.h"
#include "TextSimilarity.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tunora::devserver {

namespace {

constexpr qint64 defaultLimit = 20;
constexpr qint64 maximumOffset = 10000;
constexpr qsizetype maximumSearchLength = 256;

// A missing key, null or any value that is not a string gives none, while an empty string is kept
// as a value.
std::optional<QString> optionalStationText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// Keeps the key in the answer with a null value when there is no text.
QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// A whole decimal number within [low, high]; anything else is the caller's mistake.
qint64 boundedNumber(const std::optional<QString> &text, qint64 fallback, qint64 low, qint64 high, const char *name)
{
    // The fallback is returned without a range check, so callers must pass one that is within
    // bounds.
    if (!text)
        return fallback;
    // Signs, blanks and digits outside ASCII are refused, so "+5" and "-1" fail. At most six
    // characters keep the conversion from overflowing: "000020" is 20, but the seven characters of
    // "0000020" are an error.
    const bool decimal = !text->isEmpty() && text->size() <= 6
                         && std::all_of(text->begin(), text->end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const qint64 value = decimal ? text->toLongLong() : -1;
    if (!decimal || value < low || value > high)
        throw ApiError::service(400, QStringLiteral("Invalid %1").arg(QLatin1String(name)));
    return value;
}

} // namespace

StationDirectory StationDirectory::load(const QString &path, const QList<SongRecord> &catalogue, const QString &origin,
                                        const QSet<QString> &withheld)
{
    StationDirectory directory;
    QFile file(path);
    // A missing file means a directory without stations; a file that exists but cannot be opened
    // stops the load.
    if (!file.exists())
        return directory;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(path).toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A file that fails to parse gives a null document, so broken JSON ends here as well as JSON
    // of another shape.
    if (!document.isArray())
        throw std::runtime_error(QStringLiteral("%1 is not a list of stations").arg(path).toStdString());

    // Saves a search through the catalogue for each song named. If two songs share a slug, the
    // later one replaces the earlier.
    QHash<QString, SongRecord> songsBySlug;
    for (const SongRecord &song : catalogue)
        songsBySlug.insert(song.slug, song);

    for (const QJsonValue &value : document.array()) {
        // An entry that is not an object becomes an empty one and is refused below for its missing
        // id.
        const QJsonObject seed = value.toObject();
        Station station;
        station.id = seed.value(u"id").toString();
        station.name = seed.value(u"name").toString();
        station.slug = seed.value(u"slug").toString();
        station.description = optionalStationText(seed, "description");
        station.hasCustomCover = seed.value(u"has_custom_cover").toBool();
        station.playCount = seed.value(u"play_count").toInteger();
        station.viewCount = seed.value(u"view_count").toInteger();
        station.likeCount = seed.value(u"like_count").toInteger();
        // Set only when the file gives a number of its own, which may differ from the songs
        // listed; otherwise stationJson() counts the songs.
        if (seed.contains(u"song_count"))
            station.songCount = seed.value(u"song_count").toInteger();
        station.createdAt = seed.value(u"created_at").toString();
        // Any other value, or none, falls back to the form with songs. The songs form below falls
        // back to the object in the same way.
        station.detailForm = seed.value(u"detail").toString() == u"station-only" ? DetailForm::StationOnly
                                                                                 : DetailForm::WithSongs;
        station.songsForm = seed.value(u"songs_form").toString() == u"bare-array" ? SongsForm::BareArray
                                                                                 : SongsForm::Object;
        for (const QJsonValue &slug : seed.value(u"songs").toArray()) {
            // Tested before the lookup, so a withheld song may be absent from the catalogue
            // without stopping the load. Any other unknown slug does stop it.
            if (withheld.contains(slug.toString()))
                continue;
            const auto song = songsBySlug.constFind(slug.toString());
            if (song == songsBySlug.cend())
                throw std::runtime_error(QStringLiteral("Station %1 names the unknown song %2")
                                             .arg(station.slug, slug.toString()).toStdString());
            station.songs.append(*song);
        }
        for (const QJsonValue &slug : seed.value(u"songs_without_audio").toArray())
            station.songsWithoutAudio.insert(slug.toString());
        // A custom cover is a picture of the server's; otherwise the cover of a named song.
        const QString cover = seed.value(u"cover").toString();
        // The prefix has five characters, so "song:blue-moon" looks up "blue-moon". An unknown
        // song here only leaves the station without a cover.
        if (cover.startsWith(u"song:")) {
            const auto song = songsBySlug.constFind(cover.mid(5));
            if (song != songsBySlug.cend())
                station.coverUrl = song->coverUrl;
        } else if (cover.startsWith(u'/')) {
            station.coverUrl = origin + cover;
        }
        // The slug is the key of the index, so a second station with the same one would make the
        // first unreachable.
        if (station.id.isEmpty() || station.slug.isEmpty() || directory.m_bySlug.contains(station.slug))
            throw std::runtime_error(QStringLiteral("%1: a station without an id or a unique slug").arg(path).toStdString());
        // The size before the append is the position the station is about to get, so this must
        // come first. It also reads the slug before the station is moved away.
        directory.m_bySlug.insert(station.slug, directory.m_stations.size());
        directory.m_stations.append(std::move(station));
    }
    return directory;
}

// Returns a reference into the list of stations, and turns an unknown slug into a 404 for all
// requests by slug.
const StationDirectory::Station &StationDirectory::find(const QString &slug) const
{
    const auto index = m_bySlug.constFind(slug);
    if (index == m_bySlug.cend())
        throw ApiError::service(404, QStringLiteral("Station not found"));
    return m_stations[*index];
}

// The like count adds the users who liked the station here to the number from the file: 12 in the
// file and 2 users give 14. Without a user, is_liked is false.
QJsonObject StationDirectory::stationJson(const Station &station, const std::optional<QString> &user) const
{
    QJsonObject json{
        {"id", station.id},
        {"name", station.name},
        {"slug", station.slug},
        {"description", orNull(station.description)},
        {"cover_url", orNull(station.coverUrl)},
        {"has_custom_cover", station.hasCustomCover},
        {"play_count", station.playCount},
        {"view_count", station.viewCount},
        {"like_count", station.likeCount + station.likedBy.size()},
        {"is_liked", user && station.likedBy.contains(*user)},
        {"song_count", station.songCount.value_or(station.songs.size())},
        {"is_active", true},
        {"created_at", station.createdAt},
        {"updated_at", station.createdAt},
    };
    // A station without songs gets no first_song key at all, and first() must not be called on an
    // empty list.
    if (!station.songs.isEmpty()) {
        const SongRecord &first = station.songs.first();
        json.insert("first_song", QJsonObject{{"id", first.id},
                                              {"title", first.title},
                                              {"cover_url", orNull(first.coverUrl)},
                                              {"artist_name", first.artistName}});
    }
    return json;
}

QJsonArray StationDirectory::songsJson(const Station &station) const
{
    QJsonArray songs;
    // Positions count from 1 in the order of the station's list, without gaps for withheld songs,
    // which were dropped at loading.
    qint64 position = 1;
    for (const SongRecord &song : station.songs) {
        // The song stays in the list with a null audio_url, even if the catalogue has audio for
        // it.
        const bool hasAudio = !station.songsWithoutAudio.contains(song.slug);
        songs.append(QJsonObject{
            {"id", song.id},
            {"title", song.title},
            {"slug", song.slug},
            {"cover_url", orNull(song.coverUrl)},
            {"audio_url", hasAudio ? orNull(song.audioUrl) : QJsonValue(QJsonValue::Null)},
            {"duration", song.duration ? QJsonValue(qint64(std::llround(*song.duration))) : QJsonValue(QJsonValue::Null)},
            {"artist_id", song.artistId},
            {"artist_name", song.artistName},
            {"artist_slug", song.artistSlug},
            {"album", orNull(song.album)},
            {"primary_genre", orNull(song.primaryGenre)},
            {"position", position++},
        });
    }
    return songs;
}

QJsonObject StationDirectory::list(const QList<QueryItem> &query, const std::optional<QString> &user) const
{
    const QString sort = QueryString::value(query, QStringLiteral("sort")).value_or(QStringLiteral("trending"));
    if (sort != u"trending" && sort != u"popular" && sort != u"recent")
        throw ApiError::service(400, QStringLiteral("Invalid sort"));
    // A number out of range is an error here and is not moved to the nearest bound: a limit of 0
    // or 101 gives a 400.
    const qint64 limit = boundedNumber(QueryString::value(query, QStringLiteral("limit")), defaultLimit, 1, 100, "limit");
    const qint64 offset = boundedNumber(QueryString::value(query, QStringLiteral("offset")), 0, 0, maximumOffset, "offset");
    // Trimmed as the client trims its field before it asks; the client sends blanks only inside.
    const QString search = QueryString::value(query, QStringLiteral("search")).value_or(QString()).trimmed();
    if (search.size() > maximumSearchLength)
        throw ApiError::service(400, QStringLiteral("Search too long"));

    // Compared as the catalogue search compares, without case or accents; a station named exactly
    // what was searched comes first, then the rest in the order asked for.
    const QString folded = TextSimilarity::folded(search);
    // The pointers refer to elements of m_stations, which must not change while they are in use.
    QList<const Station *> matches;
    QSet<const Station *> named;
    for (const Station &station : m_stations) {
        const QString name = TextSimilarity::folded(station.name);
        if (!folded.isEmpty() && name == folded)
            named.insert(&station);
        // An empty search matches every station, while the test above keeps it from naming any.
        if (folded.isEmpty() || name.contains(folded)
            || TextSimilarity::folded(station.description.value_or(QString())).contains(folded))
            matches.append(&station);
    }
    const auto likes = [](const Station *station) { return station->likeCount + station->likedBy.size(); };
    // Each criterion decides only when its values differ; otherwise the comparison falls through
    // to the id. That last step gives equal stations a fixed order, so that consecutive pages
    // neither repeat nor skip one while the data stays the same.
    std::stable_sort(matches.begin(), matches.end(), [&](const Station *a, const Station *b) {
        if (named.contains(a) != named.contains(b))
            return named.contains(a);
        if (sort == u"trending" && a->playCount != b->playCount)
            return a->playCount > b->playCount;
        if (sort == u"popular" && likes(a) != likes(b))
            return likes(a) > likes(b);
        // Compared as text, which follows time only while all stations write their dates in one
        // format.
        if (sort == u"recent" && a->createdAt != b->createdAt)
            return a->createdAt > b->createdAt;
        return a->id < b->id;
    });
    QJsonArray stations;
    // With 45 matches, offset 40 and limit 20 this sends the five at 40 to 44. An offset past the
    // end gives an empty list, and total still counts all matches.
    for (qsizetype i = offset; i < matches.size() && i < offset + limit; ++i)
        stations.append(stationJson(*matches[i], user));
    return {{"stations", stations}, {"total", matches.size()}, {"limit", limit}, {"offset", offset}};
}

QJsonObject StationDirectory::detail(const QString &slug, const std::optional<QString> &user) const
{
    const Station &station = find(slug);
    QJsonObject answer{{"station", stationJson(station, user)}};
    // The station-only form leaves the songs key out instead of sending an empty list.
    if (station.detailForm == DetailForm::WithSongs)
        answer.insert("songs", songsJson(station));
    return answer;
}

// The return type is a QJsonValue because the answer is a plain array for some stations and an
// object with a songs key for others.
QJsonValue StationDirectory::songs(const QString &slug) const
{
    const Station &station = find(slug);
    if (station.songsForm == SongsForm::BareArray)
        return songsJson(station);
    return QJsonObject{{"songs", songsJson(station)}};
}

void StationDirectory::recordPlay(const QString &slug)
{
    // Called for its 404: value() gives 0 for an unknown slug, so without this line the play would
    // count for the first station.
    find(slug);
    ++m_stations[m_bySlug.value(slug)].playCount;
}

QJsonObject StationDirectory::toggleLike(const QString &slug, const QString &user)
{
    // Needed for the same reason as in recordPlay(): an unknown slug would otherwise change the
    // station at position 0.
    find(slug);
    Station &station = m_stations[m_bySlug.value(slug)];
    // The state after the call, so two calls by one user restore the first state. Since likedBy
    // holds a user once, each call moves the count by one.
    const bool liked = !station.likedBy.contains(user);
    if (liked)
        station.likedBy.insert(user);
    else
        station.likedBy.remove(user);
    return {{"is_liked", liked}, {"like_count", station.likeCount + station.likedBy.size()}};
}

} // namespace tunora::devserver
