#pragma once

#include "AnalyticsService.h"
#include "BoundTask.h"
#include "DetailPageModel.h"
#include "DetailSongListModel.h"
#include "DownloadManager.h"
#include "SongDetail.h"

#include <QColor>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tunora {

class HTTPClient;
class LibraryController;
class PlayerController;

// The song page: one catalogue song by its slug (or, offline, its id), with its downloaded copy
// when the network is gone, the "More by" strip, the play, like, save and download controls and
// the cover's ambient colour.
//
// Each time the page comes on screen it loads afresh: offline it shows the downloaded copy when
// there is one, otherwise it asks the catalogue. Loads are stamped: only the one started last
// writes, and a load stopped because the page left writes nothing, so a cancellation never shows
// as an error.
class SongDetailViewModel : public DetailPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(QObject *preferences READ preferences WRITE setPreferences NOTIFY preferencesChanged)
    Q_PROPERTY(QObject *downloads READ downloads WRITE setDownloads NOTIFY downloadsChanged)
    // An AnalyticsService pointer; empty when analytics is not configured.
    Q_PROPERTY(QVariant analytics READ analyticsValue WRITE setAnalyticsValue NOTIFY analyticsChanged)
    Q_PROPERTY(QString slug READ slug WRITE setSlug NOTIFY slugChanged)
    // Empty when the page was not opened from a recommendation.
    Q_PROPERTY(QString recommendationID READ recommendationIDValue WRITE setRecommendationIDValue NOTIFY recommendationIDChanged)

    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(PageState pageState READ pageState NOTIFY pageStateChanged)
    Q_PROPERTY(QColor ambientColor READ ambientColor NOTIFY ambientColorChanged)
    Q_PROPERTY(bool showDeleteConfirm READ showDeleteConfirm WRITE setShowDeleteConfirm NOTIFY showDeleteConfirmChanged)

    Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY detailChanged)
    Q_PROPERTY(QVariantMap song READ songValue NOTIFY detailChanged)
    // The loaded song itself (a tunora::Song), for its action menu; undefined before.
    Q_PROPERTY(QVariant record READ record NOTIFY detailChanged)
    Q_PROPERTY(QString title READ title NOTIFY detailChanged)
    Q_PROPERTY(QString artistName READ artistName NOTIFY detailChanged)
    // Empty when the song's artist has no slug: the name is then plain text.
    Q_PROPERTY(QString artistSlug READ artistSlug NOTIFY detailChanged)
    // The first genre; empty shows "Music".
    Q_PROPERTY(QString genre READ genre NOTIFY detailChanged)
    Q_PROPERTY(QString yearText READ yearText NOTIFY detailChanged)
    Q_PROPERTY(QString playsText READ playsText NOTIFY detailChanged)
    Q_PROPERTY(QString viewsText READ viewsText NOTIFY detailChanged)
    Q_PROPERTY(QString videoUrl READ videoUrl NOTIFY detailChanged)
    Q_PROPERTY(bool hasLyrics READ hasLyrics NOTIFY detailChanged)
    // Empty when the slug makes no valid address: then there is no share button.
    Q_PROPERTY(QString shareURL READ shareURLText NOTIFY detailChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY detailChanged)
    Q_PROPERTY(QUrl artworkURL READ artworkURL NOTIFY downloadStateChanged)

    Q_PROPERTY(bool isCurrentlyPlaying READ isCurrentlyPlaying NOTIFY playbackChanged)
    Q_PROPERTY(bool isLiked READ isLiked NOTIFY libraryStateChanged)
    Q_PROPERTY(bool isSaved READ isSaved NOTIFY libraryStateChanged)
    // A like or save nobody could read: shown as neither.
    Q_PROPERTY(bool isLikeUnknown READ isLikeUnknown NOTIFY libraryStateChanged)
    Q_PROPERTY(bool isSaveUnknown READ isSaveUnknown NOTIFY libraryStateChanged)

    Q_PROPERTY(bool isPlayable READ isPlayable NOTIFY downloadStateChanged)
    Q_PROPERTY(DownloadFace downloadFace READ downloadFace NOTIFY downloadStateChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadStateChanged)
    Q_PROPERTY(bool downloadEnabled READ downloadEnabled NOTIFY downloadStateChanged)
    Q_PROPERTY(double downloadOpacity READ downloadOpacity NOTIFY downloadStateChanged)
    Q_PROPERTY(QString downloadAccessibleName READ downloadAccessibleName NOTIFY downloadStateChanged)
    Q_PROPERTY(QString phaseCaption READ phaseCaption NOTIFY downloadStateChanged)
    Q_PROPERTY(QString errorCaption READ errorCaption NOTIFY downloadStateChanged)
    Q_PROPERTY(bool showsAudioUnavailable READ showsAudioUnavailable NOTIFY downloadStateChanged)

    Q_PROPERTY(tunora::DetailSongListModel *moreFromArtist READ moreFromArtist CONSTANT)

public:
    enum class PageState { Loading, OfflineFailure, Failure, Loaded, Empty };
    Q_ENUM(PageState)
    enum class DownloadFace { Arrow, Spinner, Ring, Check };
    Q_ENUM(DownloadFace)
    enum class DownloadAction { None, ConfirmRemoval, Cancel, Download };

    // The download control for one combination of the manager's state.
    struct DownloadControl {
        DownloadFace face;
        bool enabled;
        double opacity;
        QString accessibleName;
        DownloadAction action;
        friend bool operator==(const DownloadControl &, const DownloadControl &) = default;
    };

    static inline const QColor defaultAmbientColor = QColor::fromRgb(36, 56, 94);

    explicit SongDetailViewModel(QObject *parent = nullptr);
    ~SongDetailViewModel() override;

    QObject *player() const;
    void setPlayer(QObject *player);
    QObject *preferences() const;
    void setPreferences(QObject *preferences);
    QObject *downloads() const;
    void setDownloads(QObject *downloads);
    QVariant analyticsValue() const;
    void setAnalyticsValue(const QVariant &analytics);
    void setAnalytics(AnalyticsService *analytics);
    QString slug() const { return m_slug; }
    void setSlug(const QString &slug);
    const std::optional<QString> &recommendationID() const { return m_recommendationID; }
    QString recommendationIDValue() const { return m_recommendationID.value_or(QString()); }
    void setRecommendationIDValue(const QString &id);
    // The covers' colour is fetched through this client; the default is the app's transport.
    void setHttpClient(std::shared_ptr<HTTPClient> client);
    void setLocale(const QLocale &locale);

    bool isOnline() const;
    PageState pageState() const;
    QColor ambientColor() const { return m_ambientColor; }
    bool showDeleteConfirm() const { return m_showDeleteConfirm; }
    void setShowDeleteConfirm(bool show);
    const std::optional<SongDetail> &detail() const { return m_detail; }

    bool hasDetail() const { return m_detail.has_value(); }
    QVariantMap songValue() const;
    QVariant record() const;
    QString title() const;
    QString artistName() const;
    QString artistSlug() const;
    QString genre() const;
    QString yearText() const;
    QString playsText() const;
    QString viewsText() const;
    QString videoUrl() const;
    bool hasLyrics() const { return m_detail && m_detail->lyrics; }
    QString shareURLText() const;
    QString deleteMessage() const;
    QUrl artworkURL() const;

    bool isCurrentlyPlaying() const;
    bool isLiked() const;
    bool isSaved() const;
    bool isLikeUnknown() const;
    bool isSaveUnknown() const;

    bool isPlayable() const;
    DownloadFace downloadFace() const { return control().face; }
    double downloadProgress() const;
    bool downloadEnabled() const { return control().enabled; }
    double downloadOpacity() const { return control().opacity; }
    QString downloadAccessibleName() const { return control().accessibleName; }
    QString phaseCaption() const;
    QString errorCaption() const;
    bool showsAudioUnavailable() const;

    DetailSongListModel *moreFromArtist() { return &m_moreFromArtist; }

    // The online load; the page task runs it when there is no downloaded copy to show offline.
    Q_INVOKABLE void load() override;
    // "Try Again": a new online load, never the offline copy.
    Q_INVOKABLE void retryLoad();
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void toggleLike();
    Q_INVOKABLE void toggleSave();
    Q_INVOKABLE void downloadAction();
    // The confirmation's "Remove".
    Q_INVOKABLE void removeDownload();
    // Linux has no share sheet: the song's address goes to the clipboard.
    Q_INVOKABLE void copyShareLink();

    // --- The page's rules ---
    static PageState pageStateFor(bool isLoading, bool hasError, bool isOnline, bool hasDetail);
    // Playable from the network (an audio address) or from a downloaded copy.
    static bool isPlayable(const Song &song, bool downloaded);
    static bool isCurrentlyPlaying(const PlayerController &player, const Song &song);
    // Pauses or resumes the song when it is the player's, else plays it as a one-entry queue; an
    // expanded player opens once the player plays.
    static void togglePlayback(PlayerController &player, const Song &song,
                               const std::optional<QString> &recommendationID);
    static DownloadControl downloadControlFor(bool downloaded, bool active, bool hasAudio, double progress);
    static QString downloadProgressLabel(DownloadManager::DownloadPhase phase, double progress, qint64 bytes);
    // "· 2024": the first four characters of the release date; empty without one.
    static QString yearText(const std::optional<QString> &releaseDate);
    // "182,340 plays" in the locale's grouping.
    static QString countText(qint64 count, const QString &unit, const QLocale &locale);
    // The public page of the song: the slug is one path segment. Empty (invalid) for a slug that
    // makes no address of its own.
    static QUrl shareURL(const QString &slug);
    // The downloaded copy: the song, with its lyrics file when it can be read.
    static std::optional<SongDetail> cachedDetail(const DownloadManager &downloads, const QString &idOrSlug);

Q_SIGNALS:
    void playerChanged();
    void preferencesChanged();
    void downloadsChanged();
    void analyticsChanged();
    void slugChanged();
    void recommendationIDChanged();
    void isOnlineChanged();
    void pageStateChanged();
    void ambientColorChanged();
    void showDeleteConfirmChanged();
    void detailChanged();
    void playbackChanged();
    void libraryStateChanged();
    void downloadStateChanged();

private:
    void startWork() override;
    void stopWork() override;
    bool loadCachedDetail();
    void startKeyedTasks();
    void loadMoreFromArtist(const Song &song, PageLoad::Stamp stamp);
    void reportView(const QString &songID) const;
    void finishLoad(PageLoad::Stamp stamp, const SongDetail &detail);
    void failLoad(PageLoad::Stamp stamp, const QString &message, bool transportFailure);
    void setDetail(const std::optional<SongDetail> &detail);
    void setAmbientColor(const QColor &color);
    bool isDownloaded() const;
    DownloadControl control() const;
    void connectDownloads();
    void connectPlayer();
    void connectPreferences();

    QPointer<PlayerController> m_player;
    QPointer<LibraryController> m_preferences;
    QPointer<DownloadManager> m_downloads;
    AnalyticsService *m_analytics = nullptr;
    std::shared_ptr<HTTPClient> m_http;
    QLocale m_locale;
    QString m_slug;
    std::optional<QString> m_recommendationID;

    std::optional<SongDetail> m_detail;
    QColor m_ambientColor = defaultAmbientColor;
    DetailSongListModel m_moreFromArtist;
    bool m_showDeleteConfirm = false;

    BoundTask m_moreBy;
    BoundTask m_colorTask;
    BoundTask m_songStateTask;
    QList<QMetaObject::Connection> m_downloadConnections;
    QList<QMetaObject::Connection> m_playerConnections;
    QList<QMetaObject::Connection> m_preferenceConnections;
};

} // namespace tunora

