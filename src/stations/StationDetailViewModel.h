#pragma once

#include "DetailPageModel.h"
#include "StationDetail.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

class PlayerController;
struct Song;

// One station's page: the station read through the store each time the page comes on screen, its
// songs played whole ("Play Station" reports the play first) or from a row (playback first, then
// the report), and its like toggled by the server. Every load is stamped; a load stopped as the
// page left, or overtaken by a later one, writes nothing.
class StationDetailViewModel : public DetailPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(QString slug READ slug WRITE setSlug NOTIFY slugChanged)
    Q_PROPERTY(bool isSignedIn READ isSignedIn WRITE setIsSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY contentChanged)
    // name, description (empty when blank), coverURL, hasCustomCover, playCount, viewCount
    Q_PROPERTY(QVariantMap station READ stationValue NOTIFY contentChanged)
    // per song: id, title, artistName, primaryGenre, cover (id and coverURL, for the cover view)
    Q_PROPERTY(QVariantList songs READ songValues NOTIFY contentChanged)
    Q_PROPERTY(QString songsText READ songsText NOTIFY contentChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY contentChanged)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY contentChanged)
    Q_PROPERTY(bool isLiked READ isLiked NOTIFY likeChanged)
    Q_PROPERTY(QString likeCount READ likeCountText NOTIFY likeChanged)
    Q_PROPERTY(bool isLikeInFlight READ isLikeInFlight NOTIFY likeChanged)
    Q_PROPERTY(bool showAuth READ showAuth WRITE setShowAuth NOTIFY showAuthChanged)

public:
    explicit StationDetailViewModel(QObject *parent = nullptr);
    ~StationDetailViewModel() override;

    QObject *player() const;
    void setPlayer(QObject *player);
    const QString &slug() const { return m_slug; }
    void setSlug(const QString &slug);
    bool isSignedIn() const { return m_isSignedIn; }
    void setIsSignedIn(bool signedIn);

    bool hasDetail() const { return m_detail.has_value(); }
    const std::optional<StationDetail> &detail() const { return m_detail; }
    QVariantMap stationValue() const;
    QVariantList songValues() const;
    QString songsText() const;
    QString totalText() const;
    bool canPlay() const { return m_detail && !m_detail->songs.isEmpty(); }
    bool isLiked() const { return m_isLiked; }
    qint64 likeCount() const { return m_likeCount; }
    QString likeCountText() const { return QString::number(m_likeCount); }
    bool isLikeInFlight() const { return m_isLikeInFlight; }
    bool showAuth() const { return m_showAuth; }
    void setShowAuth(bool show);

    // The station's songs as the player queues them, in list order.
    QList<Song> queueSongs() const;

    Q_INVOKABLE void load() override;
    Q_INVOKABLE void playStation();
    Q_INVOKABLE void playStationStartingAt(int index);
    Q_INVOKABLE void toggleLike();

Q_SIGNALS:
    void playerChanged();
    void slugChanged();
    void isSignedInChanged();
    void contentChanged();
    void likeChanged();
    void showAuthChanged();

private:
    QPointer<PlayerController> m_player;
    QString m_slug;
    bool m_isSignedIn = false;
    std::optional<StationDetail> m_detail;
    bool m_isLiked = false;
    qint64 m_likeCount = 0;
    bool m_isLikeInFlight = false;
    bool m_showAuth = false;
};

} // namespace tunora
