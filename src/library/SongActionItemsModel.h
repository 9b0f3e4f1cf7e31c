#pragma once

#include "Song.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

class LibraryController;
class PlayerController;
class UrlOpener;

// What the song action menu shows and does for one song: the playback rows hand the song to the
// player with its source tag, the like and save rows follow and toggle the library state, the
// artist row opens the artist, and "Share" copies or opens the song's public page.
class SongActionItemsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A tunora::Song (QVariant::fromValue); anything else is no song.
    Q_PROPERTY(QVariant song READ songValue WRITE setSongValue NOTIFY songChanged)
    // A text, empty included, or null/undefined for none.
    Q_PROPERTY(QVariant recommendationID READ recommendationIDValue WRITE setRecommendationIDValue
                   NOTIFY recommendationIDChanged)
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)

    Q_PROPERTY(QString title READ title NOTIFY songChanged)
    Q_PROPERTY(QString source READ source NOTIFY recommendationIDChanged)
    Q_PROPERTY(bool hasArtistRow READ hasArtistRow NOTIFY songChanged)
    Q_PROPERTY(QString artistSlug READ artistSlug NOTIFY songChanged)
    Q_PROPERTY(bool hasShareRow READ hasShareRow NOTIFY songChanged)
    Q_PROPERTY(QUrl shareLink READ shareLink NOTIFY songChanged)
    Q_PROPERTY(bool isLiked READ isLiked NOTIFY likedChanged)
    Q_PROPERTY(bool isSaved READ isSaved NOTIFY savedChanged)
    // {title, symbol, description}; a state nobody could read has its own label and a description.
    Q_PROPERTY(QVariantMap likeLabel READ likeLabel NOTIFY likedChanged)
    Q_PROPERTY(QVariantMap saveLabel READ saveLabel NOTIFY savedChanged)

public:
    explicit SongActionItemsModel(QObject *parent = nullptr);
    ~SongActionItemsModel() override;

    // The labels of the three playback rows, {title, symbol}; the downloads list shows them too.
    Q_INVOKABLE static QVariantMap playNowLabel();
    Q_INVOKABLE static QVariantMap playNextLabel();
    Q_INVOKABLE static QVariantMap addToQueueLabel();
    // "recommendation" when a recommendation id is given (an empty one too), else "catalog".
    static QString sourceTag(const std::optional<QString> &recommendationID);
    // Where "Open in Browser" goes; the desktop's browser unless a test puts its own.
    static void setBrowser(UrlOpener *browser);

    const std::optional<Song> &song() const { return m_song; }
    void setSong(std::optional<Song> song);
    QVariant songValue() const;
    void setSongValue(const QVariant &value);
    const std::optional<QString> &recommendationID() const { return m_recommendationID; }
    QVariant recommendationIDValue() const;
    void setRecommendationIDValue(const QVariant &value);
    QObject *player() const;
    void setPlayer(QObject *player);
    QObject *library() const;
    void setLibrary(QObject *library);

    QString title() const { return m_song ? m_song->title : QString(); }
    QString source() const { return sourceTag(m_recommendationID); }
    bool hasArtistRow() const { return !artistSlug().isEmpty(); }
    QString artistSlug() const;
    bool hasShareRow() const { return !shareLink().isEmpty(); }
    QUrl shareLink() const;
    bool isLiked() const { return m_liked; }
    bool isSaved() const { return m_saved; }
    QVariantMap likeLabel() const;
    QVariantMap saveLabel() const;

    Q_INVOKABLE void playNow();
    Q_INVOKABLE void playNext();
    Q_INVOKABLE void addToQueue();
    Q_INVOKABLE void toggleLike();
    Q_INVOKABLE void toggleSave();
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void openInBrowser();

Q_SIGNALS:
    void songChanged();
    void recommendationIDChanged();
    void playerChanged();
    void libraryChanged();
    void likedChanged();
    void savedChanged();

private:
    // Reads the song's like and save state again, signalling only what changed.
    void refreshState();

    std::optional<Song> m_song;
    std::optional<QString> m_recommendationID;
    QPointer<PlayerController> m_player;
    QPointer<LibraryController> m_library;
    QMetaObject::Connection m_likesConnection;
    QMetaObject::Connection m_savesConnection;
    QMetaObject::Connection m_unknownConnection;
    bool m_liked = false;
    bool m_saved = false;
    bool m_likeUnknown = false;
    bool m_saveUnknown = false;
};

} // namespace tunora
