#pragma once

#include "Artist.h"
#include "BoundTask.h"
#include "DetailPageModel.h"
#include "DetailSongListModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tunora {

class DownloadManager;
class LibraryController;
class UrlOpener;

// The artist page: the artist by slug with its songs (its own, newest first, then those it is
// credited on), its follow state from the library, and its links.
//
// Each time the page comes on screen it loads afresh. Loads are stamped: only the one started
// last writes, and a load stopped because the page left writes nothing.
class ArtistDetailViewModel : public DetailPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *preferences READ preferences WRITE setPreferences NOTIFY preferencesChanged)
    Q_PROPERTY(QObject *downloads READ downloads WRITE setDownloads NOTIFY downloadsChanged)
    Q_PROPERTY(QString slug READ slug WRITE setSlug NOTIFY slugChanged)

    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)

    Q_PROPERTY(bool hasArtist READ hasArtist NOTIFY artistChanged)
    Q_PROPERTY(QString name READ name NOTIFY artistChanged)
    Q_PROPERTY(QString bio READ bio NOTIFY artistChanged)
    Q_PROPERTY(QUrl avatarURL READ avatarURL NOTIFY artistChanged)
    Q_PROPERTY(QString genresText READ genresText NOTIFY artistChanged)
    Q_PROPERTY(QString languagesText READ languagesText NOTIFY artistChanged)
    // The links a cell is made for, in the order shown: {label, url, accessibleName}.
    Q_PROPERTY(QVariantList socialLinks READ socialLinkValues NOTIFY artistChanged)

    Q_PROPERTY(tunora::DetailSongListModel *songs READ songs CONSTANT)
    Q_PROPERTY(QString songsCountValue READ songsCountValue NOTIFY songsChanged)
    Q_PROPERTY(QString songsCountLabel READ songsCountLabel NOTIFY songsChanged)

    Q_PROPERTY(bool isFollowing READ isFollowing NOTIFY followStateChanged)
    // The follow state could not be read: neither "Follow" nor "Following" is the server's word.
    Q_PROPERTY(bool isFollowStateUnknown READ isFollowStateUnknown NOTIFY followStateChanged)
    Q_PROPERTY(bool hasFollowersCount READ hasFollowersCount NOTIFY followStateChanged)
    Q_PROPERTY(QString followersValue READ followersValue NOTIFY followStateChanged)
    Q_PROPERTY(QString followersLabel READ followersLabel NOTIFY followStateChanged)

public:
    // What the page shows under its banner, or the whole-page offline notice.
    enum class Content { Offline, Loading, Failure, Loaded, Empty };
    Q_ENUM(Content)

    explicit ArtistDetailViewModel(QObject *parent = nullptr);
    ~ArtistDetailViewModel() override;

    QObject *preferences() const;
    void setPreferences(QObject *preferences);
    QObject *downloads() const;
    void setDownloads(QObject *downloads);
    QString slug() const { return m_slug; }
    void setSlug(const QString &slug);
    // Links open through this; the default is the desktop's browser.
    void setUrlOpener(std::shared_ptr<UrlOpener> opener);

    bool isOnline() const;
    Content content() const;

    const std::optional<Artist> &artist() const { return m_artist; }
    bool hasArtist() const { return m_artist.has_value(); }
    QString name() const { return m_artist ? m_artist->name : QString(); }
    // Shown when present and not empty, untrimmed.
    QString bio() const { return m_artist ? m_artist->bio.value_or(QString()) : QString(); }
    QUrl avatarURL() const { return m_artist ? m_artist->avatarURL.value_or(QUrl()) : QUrl(); }
    QString genresText() const;
    QString languagesText() const;
    QVariantList socialLinkValues() const;

    DetailSongListModel *songs() { return &m_songs; }
    QString songsCountValue() const { return QString::number(m_songs.count()); }
    QString songsCountLabel() const { return countLabel(m_songs.count(), QStringLiteral("Song"), QStringLiteral("Songs")); }

    bool isFollowing() const;
    bool isFollowStateUnknown() const;
    bool hasFollowersCount() const;
    QString followersValue() const;
    QString followersLabel() const;

    Q_INVOKABLE void load() override;
    Q_INVOKABLE void retry();
    Q_INVOKABLE void follow();
    // Opens the shown link at `index`; only http and https addresses have cells.
    Q_INVOKABLE void openLink(int index);

    // --- The page's rules ---
    static Content contentFor(bool isOnline, bool hasArtist, bool isLoading, bool hasError);
    // "999", "1.2K", "15K", "12.3M": the follower count in short.
    static QString compactCount(qint64 count);
    // The links a cell is made for (http and https addresses), sorted by label in code-point
    // order, equal labels in their own order.
    static QList<SocialLink> shownSocialLinks(const QList<SocialLink> &links);
    // Each word's first letter upper case, the rest lower case.
    static QString capitalized(const QString &label);
    // `one` for a count of 1, else `many` (0 too).
    static QString countLabel(qint64 count, const QString &one, const QString &many);
    // Genres or languages joined by " · ".
    static QString joined(const QStringList &values);

Q_SIGNALS:
    void preferencesChanged();
    void downloadsChanged();
    void slugChanged();
    void isOnlineChanged();
    void contentChanged();
    void artistChanged();
    void songsChanged();
    void followStateChanged();

private:
    void stopWork() override;
    void startFollowStateTask();
    void setArtist(const std::optional<Artist> &artist);

    QPointer<LibraryController> m_preferences;
    QPointer<DownloadManager> m_downloads;
    std::shared_ptr<UrlOpener> m_urlOpener;
    QString m_slug;

    std::optional<Artist> m_artist;
    DetailSongListModel m_songs;

    BoundTask m_followState;
    QList<QMetaObject::Connection> m_preferenceConnections;
    QMetaObject::Connection m_onlineConnection;
};

} // namespace tunora
