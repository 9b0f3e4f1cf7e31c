/*
 * Reads the seed's JSON files from one directory into a DemoSeed, checking records as it goes and
 * throwing at the first problem. Artists load first, because songs are checked against their slugs
 * and accounts against the picture files their ids give. Events and articles come last and share
 * one set of picture names. Small helpers fetch each field and raise errors that name the record,
 * and nothing is returned unless the whole load succeeds.
 */
#include "DemoSeed.h"

#include "CoverPainter.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <stdexcept>

namespace tunora::devserver {

namespace {

// Changing this value changes every derived id, so anything stored under the old ids would no
// longer match a newly generated catalogue.
const QUuid idNamespace(QStringLiteral("{5d3c2f0e-8b1a-4f57-9c1e-2a7b6d4e9f10}"));

// Being noreturn lets a function such as DemoSeed::artist end on a call to this without a return
// statement after it.
[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QJsonArray readArray(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read %1").arg(path));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        fail(QStringLiteral("%1 is not a JSON list: %2").arg(path, error.errorString()));
    return document.array();
}

QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read %1").arg(path));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        fail(QStringLiteral("%1 is not a JSON object: %2").arg(path, error.errorString()));
    return document.object();
}

// A missing key, a value of another type and a text of spaces alone all fail here. The text is
// trimmed only for the test, so surrounding spaces stay in the result.
QString requiredText(const QJsonObject &object, const char *key, const QString &where)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString() || value.toString().trimmed().isEmpty())
        fail(QStringLiteral("%1: \"%2\" must be a non-empty text").arg(where, QLatin1String(key)));
    return value.toString();
}

// A missing key and an explicit null both give nullopt, while an empty text counts as present and
// is returned as it is. Callers that treat empty like absent add value_or(QString()).
std::optional<QString> optionalText(const QJsonObject &object, const char *key, const QString &where)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        fail(QStringLiteral("%1: \"%2\" must be a text or null").arg(where, QLatin1String(key)));
    return value.toString();
}

// A missing key, or a value that isn't a list, gives an empty list without complaint; only an
// entry that isn't a text fails. A caller that needs entries must check for emptiness itself, as
// load does for the lyrics.
QStringList textList(const QJsonObject &object, const char *key, const QString &where)
{
    QStringList list;
    for (const QJsonValue &entry : object.value(QLatin1String(key)).toArray()) {
        if (!entry.isString())
            fail(QStringLiteral("%1: \"%2\" must hold texts").arg(where, QLatin1String(key)));
        list.append(entry.toString());
    }
    return list;
}

// A version 5 UUID is a hash of the namespace and the name, so the same kind and slug give the
// same id. The kind keeps an artist and a song apart when they share a slug: "artist/luna" and
// "song/luna" hash differently.
QString derivedId(const QString &kind, const QString &slug)
{
    return QUuid::createUuidV5(idNamespace, kind + QLatin1Char('/') + slug).toString(QUuid::WithoutBraces);
}

// Names one seed record: its slug, unique among those of its kind, and the id made from it.
// Returns how a complaint about the record names it.
template <typename Record>
QString nameRecord(Record &record, const QJsonObject &object, const QString &kind, const QString &unnamed,
                   QSet<QString> &slugs)
{
    // Until the slug has been read there is nothing to identify the record by, so this one check
    // complains under the general name in `unnamed`.
    record.slug = requiredText(object, "slug", unnamed);
    const QString where = kind + QLatin1Char(' ') + record.slug;
    if (slugs.contains(record.slug))
        fail(where + QStringLiteral(" appears twice"));
    slugs.insert(record.slug);
    record.id = derivedId(kind, record.slug);
    return where;
}

// The Events page's cards are 240 high across the page, four to five and a half times as wide at
// the usual window widths, and an event's page opens on a band 320 high: an event's picture is 4:1.
// An article's picture is shown 16:9 everywhere (its page, More Stories, the news cards, its text).
const QSize eventPictureSize(1600, 400);
const QSize articlePictureSize(1280, 720);

// The pictures of seed/events.json or seed/news.json, which the catalogue draws: a record's
// "image_url" that names the pictures folder, drawn as its "picture" scene, and for an article also
// the pictures its text shows. A picture named twice would not be its record's own.
void readPictures(DemoSeed &seed, const QString &path, bool articles, QSet<QString> &files)
{
    // An absent file leaves the counts at zero, but one that exists and can't be parsed still
    // throws.
    if (!QFile::exists(path))
        return;
    // Only lower-case letters, digits and hyphens are accepted, with no subfolder. The capture is
    // the bare file name: "media/pictures/event-past-01.jpg" gives "event-past-01.jpg".
    static const QRegularExpression ownPicture(QStringLiteral("^media/pictures/([a-z0-9-]+\\.jpg)$"));
    // Finds the targets of Markdown links and images, so "![x](media/pictures/a.jpg)" captures
    // "media/pictures/a.jpg". It is looser than ownPicture on purpose of the check below: a badly
    // named file is still collected and then reported instead of being passed over.
    static const QRegularExpression inText(QStringLiteral("\\]\\((media/pictures/[^)]*)\\)"));
    // The two files differ in shape: the news is an object with its list under "articles", the
    // events are a bare list.
    const QJsonValue document = articles ? QJsonValue(readObject(path).value(QStringLiteral("articles")))
                                         : QJsonValue(readArray(path));
    for (const QJsonValue &value : document.toArray()) {
        const QJsonObject object = value.toObject();
        const QString where = QStringLiteral("%1 %2").arg(articles ? QStringLiteral("article") : QStringLiteral("event"),
                                                          requiredText(object, "id", path));
        ++(articles ? seed.articleCount : seed.eventCount);
        QStringList named;
        // An address outside the pictures folder is left alone: it isn't drawn, and it doesn't
        // require a "picture".
        if (const auto image = optionalText(object, "image_url", where); image && image->startsWith(u"media/pictures/"))
            named.append(*image);
        if (articles) {
            const QString text = optionalText(object, "content", where).value_or(QString());
            for (auto match = inText.globalMatch(text); match.hasNext();)
                named.append(match.next().captured(1));
        }
        const std::optional<QString> motif = optionalText(object, "picture", where);
        if (named.isEmpty()) {
            // A record with neither an address nor a scene is fine and is merely counted. A scene
            // without an address is an error, since there would be no file to draw it into.
            if (motif)
                fail(where + QStringLiteral(": a \"picture\" but no media/pictures/ address to draw it at"));
            continue;
        }
        if (!motif || !CoverPainter::motifs().contains(*motif))
            fail(where + QStringLiteral(": \"picture\" must be one of ") + CoverPainter::motifs().join(QStringLiteral(", ")));
        // Counts records, not files. An article with a cover and two pictures in its text adds one
        // here and three entries to seed.pictures, all showing the same scene.
        ++(articles ? seed.articlesWithPicture : seed.eventsWithPicture);
        for (const QString &address : named) {
            const QRegularExpressionMatch match = ownPicture.match(address);
            if (!match.hasMatch())
                fail(where + QStringLiteral(": a picture must be media/pictures/<name>.jpg, not ") + address);
            // The set spans both calls of readPictures, so an event and an article can't claim the
            // same file. An article that repeats its own cover in its text fails here too.
            if (files.contains(match.captured(1)))
                fail(QStringLiteral("%1: the picture %2 is named twice").arg(where, match.captured(1)));
            files.insert(match.captured(1));
            seed.pictures.append({match.captured(1), *motif, articles ? articlePictureSize : eventPictureSize});
        }
    }
}

} // namespace

DemoSeed DemoSeed::load(const QString &directory)
{
    DemoSeed seed;
    const QDir dir(directory);
    QSet<QString> artistSlugs;
    for (const QJsonValue &value : readArray(dir.filePath(QStringLiteral("artists.json")))) {
        // An entry that isn't an object becomes an empty one, which then fails on its missing
        // slug.
        const QJsonObject object = value.toObject();
        SeedArtist artist;
        const QString where =
            nameRecord(artist, object, QStringLiteral("artist"), QStringLiteral("an artist"), artistSlugs);
        artist.name = requiredText(object, "name", where);
        artist.bio = requiredText(object, "bio", where);
        artist.genres = textList(object, "genres", where);
        artist.languages = textList(object, "languages", where);
        // Kept as raw JSON and not checked, because it may be a list or a map.
        artist.socialLinks = object.value(QStringLiteral("social_links"));
        const QJsonObject voice = object.value(QStringLiteral("voice")).toObject();
        artist.voice.name = requiredText(voice, "name", where + QStringLiteral(" voice"));
        // The defaults also replace a value that isn't a whole number, so a speed of 120.5 becomes
        // 150. The limits below are inclusive: 80 and 260 both pass.
        artist.voice.speed = voice.value(QStringLiteral("speed")).toInt(150);
        artist.voice.pitch = voice.value(QStringLiteral("pitch")).toInt(50);
        if (artist.voice.speed < 80 || artist.voice.speed > 260 || artist.voice.pitch < 0 || artist.voice.pitch > 99)
            fail(where + QStringLiteral(": voice speed or pitch out of range"));
        seed.artists.append(artist);
    }

    QSet<QString> songSlugs;
    for (const QJsonValue &value : readArray(dir.filePath(QStringLiteral("songs.json")))) {
        const QJsonObject object = value.toObject();
        SeedSong song;
        const QString where = nameRecord(song, object, QStringLiteral("song"), QStringLiteral("a song"), songSlugs);
        song.title = requiredText(object, "title", where);
        song.artistSlug = requiredText(object, "artist", where);
        song.featuring = textList(object, "featuring", where);
        // Joins the featured artists and the main one so that a single loop checks every credit.
        // This relies on artistSlugs being complete by now.
        const QStringList credited = song.featuring + QStringList{song.artistSlug};
        for (const QString &slug : credited) {
            if (!artistSlugs.contains(slug))
                fail(QStringLiteral("%1 names the unknown artist %2").arg(where, slug));
        }
        song.album = optionalText(object, "album", where);
        song.primaryGenre = optionalText(object, "primary_genre", where);
        song.secondaryGenre = optionalText(object, "secondary_genre", where);
        song.releaseDate = optionalText(object, "release_date", where);
        // The date is parsed only to validate it and stays stored as text. A day that doesn't
        // exist, such as 2024-02-30, is refused.
        if (song.releaseDate && !QDate::fromString(*song.releaseDate, Qt::ISODate).isValid())
            fail(where + QStringLiteral(": release_date must be YYYY-MM-DD"));
        song.lyricsVideoUrl = optionalText(object, "lyrics_video_url", where);
        song.playCount = object.value(QStringLiteral("play_count")).toInteger();
        song.viewCount = object.value(QStringLiteral("view_count")).toInteger();
        song.key = requiredText(object, "key", where);
        song.tempo = object.value(QStringLiteral("tempo")).toInt(100);
        // Without a status a song counts as published, which is the exact text
        // SeedSong::isPublished compares with.
        song.publicationStatus = optionalText(object, "publication_status", where).value_or(QStringLiteral("published"));
        song.audioFault = optionalText(object, "audio_fault", where).value_or(QString());
        if (!song.audioFault.isEmpty() && !QStringList{"none", "missing", "html", "noise"}.contains(song.audioFault))
            fail(where + QStringLiteral(": audio_fault must be none, missing, html or noise"));
        QStringList lines = textList(object, "lyrics", where);
        if (lines.isEmpty())
            fail(where + QStringLiteral(" has no lyrics"));
        // Each list entry becomes one line, so an empty entry turns into the blank line at which
        // LyricLayout::blocks separates blocks.
        song.lyrics = lines.join(QLatin1Char('\n'));
        seed.songs.append(song);
    }

    // Each account's picture is a file of its own: one that an artist's avatar or another account
    // also named would show someone else's initials.
    QSet<QString> avatarFiles;
    // Artists' file names are taken from their ids, so they are reserved before any account can
    // name one.
    for (const SeedArtist &artist : seed.artists)
        avatarFiles.insert(artist.id + QStringLiteral(".jpg"));
    // Unlike the addresses of event and article pictures, this one starts with a slash, and its
    // names may hold capitals and underscores.
    static const QRegularExpression ownAvatar(QStringLiteral("^/media/avatars/([A-Za-z0-9_-]+\\.jpg)$"));
    for (const QJsonValue &value : readArray(dir.filePath(QStringLiteral("users.json")))) {
        const QJsonObject object = value.toObject();
        // Accounts without a picture are skipped before their other fields are read, so those
        // fields go unchecked.
        const std::optional<QString> image = optionalText(object, "image_url", QStringLiteral("an account"));
        if (!image)
            continue;
        SeedAccount account;
        account.id = requiredText(object, "id", QStringLiteral("an account"));
        const QString where = QStringLiteral("account ") + account.id;
        const QRegularExpressionMatch match = ownAvatar.match(*image);
        if (!match.hasMatch())
            fail(where + QStringLiteral(": image_url must be /media/avatars/<name>.jpg"));
        account.avatarFile = match.captured(1);
        if (avatarFiles.contains(account.avatarFile))
            fail(QStringLiteral("%1: the picture %2 is another's").arg(where, account.avatarFile));
        avatarFiles.insert(account.avatarFile);
        const QStringList names{optionalText(object, "first_name", where).value_or(QString()),
                                optionalText(object, "last_name", where).value_or(QString())};
        // Trimming covers a missing half: "Ada" with no last name joins to "Ada " and becomes
        // "Ada". With both missing only a space is left, which trims to nothing and makes the
        // username required.
        account.name = names.join(QLatin1Char(' ')).trimmed();
        if (account.name.isEmpty())
            account.name = requiredText(object, "username", where);
        seed.accounts.append(account);
    }

    // One set for both files, since their pictures are named within the same folder.
    QSet<QString> pictureFiles;
    readPictures(seed, dir.filePath(QStringLiteral("events.json")), false, pictureFiles);
    readPictures(seed, dir.filePath(QStringLiteral("news.json")), true, pictureFiles);
    return seed;
}

// Searches the list in order and throws for an unknown slug. The reference points into `artists`,
// so it must not be kept across changes to that list.
const SeedArtist &DemoSeed::artist(const QString &slug) const
{
    for (const SeedArtist &artist : artists) {
        if (artist.slug == slug)
            return artist;
    }
    fail(QStringLiteral("No artist %1").arg(slug));
}

} // namespace tunora::devserver
