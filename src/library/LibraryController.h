#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tunora {

// The signed-in user's likes, saves and follows, as far as this run has learned them, shared by
// every page. Without a library service (none is configured yet) each operation does nothing and
// the sets stay empty; pages read them all the same.
class LibraryController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList likedSongIDs READ likedSongIDList NOTIFY likedSongIDsChanged)
    Q_PROPERTY(QStringList savedSongIDs READ savedSongIDList NOTIFY savedSongIDsChanged)
    Q_PROPERTY(QStringList followedArtistIDs READ followedArtistIDList NOTIFY followedArtistIDsChanged)
    Q_PROPERTY(QVariantMap followersCountByArtistID READ followersCountMap NOTIFY followersCountByArtistIDChanged)

public:
    explicit LibraryController(QObject *parent = nullptr);

    const QSet<QString> &likedSongIDs() const { return m_likedSongIDs; }
    const QSet<QString> &savedSongIDs() const { return m_savedSongIDs; }
    const QSet<QString> &followedArtistIDs() const { return m_followedArtistIDs; }
    const QHash<QString, qint64> &followersCountByArtistID() const { return m_followersCountByArtistID; }
    bool hasRepository() const { return false; }

    // Never throw; every failure leaves the sets as they were.
    QCoro::Task<> loadSongState(QString songID);
    QCoro::Task<> toggleLike(QString songID);
    QCoro::Task<> toggleSave(QString songID);
    QCoro::Task<> loadFollowState(QString artistID);
    QCoro::Task<> toggleFollow(QString artistID);

    // Where the service's answers land.
    void applySongState(const QString &songID, bool liked, bool saved);
    void applyFollowState(const QString &artistID, bool following, qint64 followersCount);

Q_SIGNALS:
    void likedSongIDsChanged();
    void savedSongIDsChanged();
    void followedArtistIDsChanged();
    void followersCountByArtistIDChanged();

private:
    QStringList likedSongIDList() const { return m_likedSongIDs.values(); }
    QStringList savedSongIDList() const { return m_savedSongIDs.values(); }
    QStringList followedArtistIDList() const { return m_followedArtistIDs.values(); }
    QVariantMap followersCountMap() const;

    QSet<QString> m_likedSongIDs;
    QSet<QString> m_savedSongIDs;
    QSet<QString> m_followedArtistIDs;
    QHash<QString, qint64> m_followersCountByArtistID;
};

} // namespace tunora
