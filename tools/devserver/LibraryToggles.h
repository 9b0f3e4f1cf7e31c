#pragma once

#include "QueryString.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

namespace tunora::devserver {

// The web API's like, save and follow routes over the per-user tables of the user library: a GET
// reads one song's or artist's state for the user, a POST flips it in one transaction and answers
// the state after the flip. Every statement binds its values. Refusals are ApiError: 400 for a
// missing id or a body that is not an object with a non-empty string id, 404 for an unknown or
// draft song and an unknown artist.
class LibraryToggles {
public:
    enum class SongList { Likes, Saves };

    explicit LibraryToggles(QSqlDatabase database);

    // {"liked"} or {"saved"}.
    QJsonObject songState(SongList list, const QString &userId, const QList<QueryItem> &query) const;
    QJsonObject toggleSong(SongList list, const QString &userId, const QByteArray &body);
    // {"following", "followersCount"}.
    QJsonObject followState(const QString &userId, const QList<QueryItem> &query) const;
    QJsonObject toggleFollow(const QString &userId, const QByteArray &body);

private:
    bool songHolds(SongList list, const QString &userId, const QString &songId) const;
    bool follows(const QString &userId, const QString &artistId) const;
    QJsonObject followJson(const QString &userId, const QString &artistId) const;
    void requirePublishedSong(const QString &songId) const;
    void requireArtist(const QString &artistId) const;

    QSqlDatabase m_database;
};

} // namespace tunora::devserver
