#include "UserLibrary.h"

#include "ApiError.h"
#include "ListeningHistory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

namespace tunora::devserver {

namespace {

constexpr qsizetype longestName = 200;

QSqlQuery run(const QSqlDatabase &database, const QString &statement, const QVariantList &values = {})
{
    QSqlQuery query(database);
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(statement, query.lastError().text()).toStdString());
    return query;
}

QJsonValue textOrNull(const QVariant &value)
{
    return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toString());
}

QJsonObject bodyObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ApiError::service(400, QStringLiteral("The body must be a JSON object."));
    return document.object();
}

const QStringList userTables{"likes", "saves", "follows", "email_preferences", "profiles", "listening_history"};

} // namespace

UserLibrary::UserLibrary(QSqlDatabase database, ListeningHistory &history) : m_database(std::move(database)), m_history(history)
{
    for (const char *statement : {
             "CREATE TABLE profiles (user_id TEXT PRIMARY KEY, id TEXT NOT NULL, name TEXT, email TEXT NOT NULL, "
             "avatar_url TEXT)",
             "CREATE TABLE email_preferences (user_id TEXT PRIMARY KEY, subscribed INTEGER NOT NULL, "
             "prompt_completed INTEGER NOT NULL, sync_fails INTEGER NOT NULL DEFAULT 0)",
             "CREATE TABLE likes (user_id TEXT NOT NULL, song_id TEXT NOT NULL REFERENCES songs(id), "
             "created_at TEXT NOT NULL, PRIMARY KEY (user_id, song_id))",
             "CREATE TABLE saves (user_id TEXT NOT NULL, song_id TEXT NOT NULL REFERENCES songs(id), "
             "created_at TEXT NOT NULL, PRIMARY KEY (user_id, song_id))",
             "CREATE TABLE follows (user_id TEXT NOT NULL, artist_id TEXT NOT NULL REFERENCES artists(id), "
             "created_at TEXT NOT NULL, PRIMARY KEY (user_id, artist_id))",
             "CREATE TABLE playlists (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, name TEXT NOT NULL, description TEXT, "
             "is_public INTEGER NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
             "CREATE TABLE playlist_items (playlist_id TEXT NOT NULL REFERENCES playlists(id), position INTEGER NOT NULL, "
             "song_id TEXT NOT NULL REFERENCES songs(id), created_at TEXT NOT NULL, PRIMARY KEY (playlist_id, position))",
         })
        run(m_database, QString::fromLatin1(statement));
}

void UserLibrary::seed(const QString &usersFile)
{
    QFile file(usersFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(usersFile).toStdString());
    const auto songId = [&](const QJsonValue &slug) {
        QSqlQuery query = run(m_database, QStringLiteral("SELECT id FROM songs WHERE slug = ?"), {slug.toString()});
        if (!query.next())
            throw std::runtime_error(QStringLiteral("%1: no song %2").arg(usersFile, slug.toString()).toStdString());
        return query.value(0).toString();
    };
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject user = value.toObject();
        const QString userId = user.value("id").toString();
        if (user.contains("slug"))
            m_slugs.insert(user.value("slug").toString(), userId);
        const QJsonObject library = user.value("library").toObject();
        if (library.isEmpty())
            continue;
        if (library.contains("profile_name"))
            run(m_database, QStringLiteral("INSERT INTO profiles (user_id, id, name, email, avatar_url) VALUES (?, ?, ?, ?, NULL)"),
                {userId, QStringLiteral("prof_") + userId, library.value("profile_name").toString(),
                 user.value("email_address").toString()});
        const QJsonObject newsletter = library.value("newsletter").toObject();
        run(m_database, QStringLiteral("INSERT INTO email_preferences (user_id, subscribed, prompt_completed, sync_fails) "
                                       "VALUES (?, ?, ?, ?)"),
            {userId, newsletter.value("subscribed").toBool(), newsletter.value("prompt_completed").toBool(),
             newsletter.value("sync_fails").toBool()});
        for (const QString &table : {QStringLiteral("likes"), QStringLiteral("saves")}) {
            for (const QJsonValue &entry : library.value(table).toArray())
                run(m_database, QStringLiteral("INSERT INTO %1 (user_id, song_id, created_at) VALUES (?, ?, ?)").arg(table),
                    {userId, songId(entry["song"]), entry["at"].toString()});
        }
        for (const QJsonValue &entry : library.value("follows").toArray()) {
            QSqlQuery artist = run(m_database, QStringLiteral("SELECT id FROM artists WHERE slug = ?"), {entry["artist"].toString()});
            if (!artist.next())
                throw std::runtime_error(QStringLiteral("%1: no artist %2").arg(usersFile, entry["artist"].toString()).toStdString());
            run(m_database, QStringLiteral("INSERT INTO follows (user_id, artist_id, created_at) VALUES (?, ?, ?)"),
                {userId, artist.value(0).toString(), entry["at"].toString()});
        }
        for (const QJsonValue &entry : library.value("playlists").toArray()) {
            const QJsonObject playlist = entry.toObject();
            run(m_database, QStringLiteral("INSERT INTO playlists (id, user_id, name, description, is_public, created_at, updated_at) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {playlist["id"].toString(), userId, playlist["name"].toString(),
                 playlist.contains("description") ? QVariant(playlist["description"].toString()) : QVariant(),
                 playlist["public"].toBool(), playlist["created_at"].toString(), playlist["updated_at"].toString()});
            int position = 0;
            for (const QJsonValue &item : playlist["items"].toArray())
                run(m_database, QStringLiteral("INSERT INTO playlist_items (playlist_id, position, song_id, created_at) VALUES (?, ?, ?, ?)"),
                    {playlist["id"].toString(), position++, songId(item["song"]), item["at"].toString()});
        }
        for (const QJsonValue &entry : library.value("history").toArray())
            m_history.record(userId, songId(entry["song"]), entry["at"].toString());
    }
}

std::optional<QString> UserLibrary::userIdForSlug(const QString &slug) const
{
    const auto found = m_slugs.constFind(slug);
    return found == m_slugs.cend() ? std::nullopt : std::optional<QString>(*found);
}

void UserLibrary::ensureProfile(const Account &account)
{
    run(m_database, QStringLiteral("INSERT OR IGNORE INTO profiles (user_id, id, name, email, avatar_url) VALUES (?, ?, NULL, ?, ?)"),
        {account.userId, QStringLiteral("prof_") + account.userId, account.email,
         account.avatarUrl ? QVariant(*account.avatarUrl) : QVariant()});
}

QJsonObject UserLibrary::songJson(const QString &songId) const
{
    QSqlQuery query = run(m_database, QStringLiteral("SELECT s.id, s.title, s.slug, s.cover_url, a.id, a.name, a.slug FROM songs s "
                                                     "LEFT JOIN artists a ON a.id = s.artist_id WHERE s.id = ?"),
                          {songId});
    if (!query.next())
        return {};
    QJsonObject song{{"id", query.value(0).toString()}, {"title", query.value(1).toString()},
                     {"slug", query.value(2).toString()}, {"cover_url", textOrNull(query.value(3))}};
    if (!query.value(4).isNull())
        song.insert("artist", QJsonObject{{"id", query.value(4).toString()}, {"name", query.value(5).toString()},
                                          {"slug", query.value(6).toString()}});
    return song;
}

QJsonObject UserLibrary::summary(const Account &account)
{
    ensureProfile(account);
    QSqlQuery profile = run(m_database, QStringLiteral("SELECT id, name, email, avatar_url FROM profiles WHERE user_id = ?"),
                            {account.userId});
    profile.next();
    const auto entries = [&](const QString &table) {
        QJsonArray list;
        QSqlQuery rows = run(m_database, QStringLiteral("SELECT song_id, created_at FROM %1 WHERE user_id = ? "
                                                        "ORDER BY created_at DESC, rowid DESC").arg(table),
                             {account.userId});
        while (rows.next())
            list.append(QJsonObject{{"created_at", rows.value(1).toString()}, {"song", songJson(rows.value(0).toString())}});
        return list;
    };
    QJsonArray playlists;
    QSqlQuery rows = run(m_database, QStringLiteral("SELECT id, name, description, is_public, created_at, updated_at FROM playlists "
                                                    "WHERE user_id = ? ORDER BY created_at DESC, rowid DESC"),
                         {account.userId});
    while (rows.next()) {
        QJsonArray items;
        QSqlQuery itemRows = run(m_database, QStringLiteral("SELECT position, song_id, created_at FROM playlist_items "
                                                            "WHERE playlist_id = ? ORDER BY position"),
                                 {rows.value(0)});
        while (itemRows.next())
            items.append(QJsonObject{{"position", itemRows.value(0).toLongLong()}, {"created_at", itemRows.value(2).toString()},
                                     {"song", songJson(itemRows.value(1).toString())}});
        playlists.append(QJsonObject{{"id", rows.value(0).toString()}, {"name", rows.value(1).toString()},
                                     {"description", textOrNull(rows.value(2))}, {"is_public", rows.value(3).toBool()},
                                     {"created_at", rows.value(4).toString()}, {"updated_at", rows.value(5).toString()},
                                     {"items", items}});
    }
    const QJsonArray liked = entries(QStringLiteral("likes"));
    const QJsonArray saved = entries(QStringLiteral("saves"));
    return {
        {"profile", QJsonObject{{"id", profile.value(0).toString()}, {"clerk_user_id", account.userId},
                                {"name", textOrNull(profile.value(1))}, {"email", profile.value(2).toString()},
                                {"avatar_url", textOrNull(profile.value(3))}}},
        {"counts", QJsonObject{{"likes", liked.size()}, {"saves", saved.size()}, {"playlists", playlists.size()}}},
        {"likedSongs", liked},
        {"savedSongs", saved},
        {"playlists", playlists},
    };
}

QJsonObject UserLibrary::followedArtists(const QString &userId) const
{
    QJsonArray items;
    QSqlQuery rows = run(m_database, QStringLiteral("SELECT a.id, a.name, a.slug, a.bio, a.avatar_url, a.genres, a.languages "
                                                    "FROM follows f JOIN artists a ON a.id = f.artist_id WHERE f.user_id = ? "
                                                    "ORDER BY f.created_at DESC, f.rowid DESC"),
                         {userId});
    while (rows.next()) {
        const QJsonObject artist{{"id", rows.value(0).toString()}, {"name", rows.value(1).toString()},
                                 {"slug", rows.value(2).toString()}, {"bio", textOrNull(rows.value(3))},
                                 {"avatar_url", textOrNull(rows.value(4))},
                                 {"genres", QJsonDocument::fromJson(rows.value(5).toByteArray()).array()},
                                 {"languages", QJsonDocument::fromJson(rows.value(6).toByteArray()).array()}};
        items.append(QJsonObject{{"artist", artist}, {"artist_id", rows.value(0).toString()}});
    }
    return {{"items", items}};
}

QJsonObject UserLibrary::listeningHistory(const QString &userId, const QList<QueryItem> &query) const
{
    qint64 limit = 50;
    if (const auto given = QueryString::value(query, QStringLiteral("limit"))) {
        bool ok = false;
        limit = given->toLongLong(&ok);
        if (!ok || limit < 1 || limit > 200)
            throw ApiError::service(400, QStringLiteral("limit must be a whole number from 1 to 200."));
    }
    QSqlQuery total = run(m_database, QStringLiteral("SELECT COUNT(*) FROM listening_history WHERE user_id = ?"), {userId});
    total.next();
    QJsonArray history;
    QSqlQuery rows = run(m_database, QStringLiteral("SELECT song_id, played_at FROM listening_history WHERE user_id = ? "
                                                    "ORDER BY played_at DESC, seq DESC LIMIT ?"),
                         {userId, limit});
    while (rows.next()) {
        QJsonObject song = songJson(rows.value(0).toString());
        if (song.isEmpty())
            continue;
        if (song.contains("artist")) {
            const QJsonObject artist = song.value("artist").toObject();
            song.insert("artist", QJsonObject{{"name", artist.value("name")}, {"slug", artist.value("slug")}});
        }
        song.insert("played_at", rows.value(1).toString());
        history.append(song);
    }
    return {{"history", history}, {"total", total.value(0).toLongLong()}};
}

void UserLibrary::setName(const Account &account, const QByteArray &body)
{
    const QJsonValue name = bodyObject(body).value("name");
    if (!name.isString() || name.toString().trimmed().isEmpty() || name.toString().toUcs4().size() > longestName)
        throw ApiError::service(400, QStringLiteral("name must be a non-empty text of at most 200 characters."));
    ensureProfile(account);
    run(m_database, QStringLiteral("UPDATE profiles SET name = ? WHERE user_id = ?"), {name.toString(), account.userId});
}

QJsonObject UserLibrary::newsEmailPreference(const QString &userId) const
{
    QSqlQuery row = run(m_database, QStringLiteral("SELECT subscribed, prompt_completed, sync_fails FROM email_preferences "
                                                   "WHERE user_id = ?"),
                        {userId});
    const bool found = row.next();
    const bool failing = found && row.value(2).toBool();
    QJsonObject preference{{"subscribed", found && row.value(0).toBool()},
                           {"promptCompleted", found && row.value(1).toBool()},
                           {"syncStatus", failing ? "failed" : "synced"}};
    if (failing)
        preference.insert("syncError", "The mailing list could not be reached.");
    return preference;
}

QJsonObject UserLibrary::updateNewsEmailPreference(const QString &userId, const QByteArray &body)
{
    const QJsonObject update = bodyObject(body);
    QStringList keys = update.keys();
    keys.sort();
    if (keys != QStringList{"promptCompleted", "source", "subscribed"} || !update.value("subscribed").isBool()
        || !update.value("source").isString() || !update.value("promptCompleted").isBool())
        throw ApiError::service(400, QStringLiteral("The body must hold subscribed, source and promptCompleted."));
    run(m_database, QStringLiteral("INSERT INTO email_preferences (user_id, subscribed, prompt_completed) VALUES (?, ?, ?) "
                                   "ON CONFLICT (user_id) DO UPDATE SET subscribed = excluded.subscribed, "
                                   "prompt_completed = prompt_completed OR excluded.prompt_completed"),
        {userId, update.value("subscribed").toBool(), update.value("promptCompleted").toBool()});
    return newsEmailPreference(userId);
}

void UserLibrary::removeUser(const QString &userId)
{
    run(m_database, QStringLiteral("DELETE FROM playlist_items WHERE playlist_id IN (SELECT id FROM playlists WHERE user_id = ?)"),
        {userId});
    run(m_database, QStringLiteral("DELETE FROM playlists WHERE user_id = ?"), {userId});
    for (const QString &table : userTables)
        run(m_database, QStringLiteral("DELETE FROM %1 WHERE user_id = ?").arg(table), {userId});
}

} // namespace tunora::devserver
