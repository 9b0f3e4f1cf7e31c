#pragma once

#include "BoundTask.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tunora {

class HTTPClient;
class PlayerController;

// What VideoPlayerView shows for its address text: the web player for a YouTube id, the native
// player for a media address, or "Video unavailable" with, where it helps, one line why.
class VideoPlayerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString videoUrl READ videoUrl WRITE setVideoUrl NOTIFY contentChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString videoID READ videoID NOTIFY contentChanged)
    Q_PROPERTY(QUrl nativeUrl READ nativeUrl NOTIFY contentChanged)
    Q_PROPERTY(QString unavailableReason READ unavailableReason NOTIFY contentChanged)
    Q_PROPERTY(QUrl browserUrl READ browserUrl NOTIFY contentChanged)
public:
    enum class Content { Unavailable, YouTube, Native };
    Q_ENUM(Content)

    explicit VideoPlayerViewModel(QObject *parent = nullptr);

    QString videoUrl() const { return m_videoUrl; }
    void setVideoUrl(const QString &text);
    Content content() const { return m_content; }
    QString videoID() const { return m_videoID; }
    QUrl nativeUrl() const { return m_nativeUrl; }
    QString unavailableReason() const { return m_reason; }
    // The watch address, when a YouTube video cannot play here.
    QUrl browserUrl() const;

    Q_INVOKABLE void openInBrowser();
    // The video started playing: the music player, if it plays, pauses (one sound at a time).
    Q_INVOKABLE void videoStarted();

    // The player the video pauses; set once by the app.
    static void setPlayer(PlayerController *player);
    // Asks the embed host for a YouTube video's page while the web view loads it: an error
    // answer or an untrusted certificate makes it "Video unavailable" instead of a blank frame,
    // which the web view cannot tell apart inside the page. Set once by the app; none checks
    // nothing.
    static void setEmbedCheck(HTTPClient *http);
    // Overrides the QML import path's answer, for tests and for a process that cannot run the
    // web engine.
    static void setWebEngineImportPaths(const QStringList &paths);

Q_SIGNALS:
    void contentChanged();

private:
    void update();
    void checkEmbedPage();

    QString m_videoUrl;
    Content m_content = Content::Unavailable;
    QString m_videoID;
    QUrl m_nativeUrl;
    QString m_reason;
    BoundTask m_embedCheck;
};

} // namespace tunora
