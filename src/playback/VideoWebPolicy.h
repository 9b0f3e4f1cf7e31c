#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tunora {

class UrlOpener;

// What the embedded video page may do. The web view asks before each navigation, frame and
// window; everything not allowed here is refused.
class VideoWebPolicy : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum class Navigation { Allow, Refuse, OpenInBrowser };
    Q_ENUM(Navigation)

    explicit VideoWebPolicy(QObject *parent = nullptr);

    // Info.json's "VideoEmbedHost", else YouTube's privacy-enhanced host.
    static QString embedHost();
    static void setEmbedHostForTesting(const QString &host);
    // The page the web view starts from: loaded as text at this address.
    static QUrl pageBase();
    // The https watch address of a video, the one address the page may hand to the browser.
    static QUrl watchAddress(const QString &videoID);

    // The embedded player's own address for a valid id; empty for anything else.
    static QUrl embedAddress(const QString &videoID);
    // The page of the embedded player for a valid id; empty for anything else. Its script tells
    // the view when the player starts playing, by the page's title (the one thing of the page
    // the view can read that the player's frame cannot change).
    Q_INVOKABLE static QString embedPage(const QString &videoID);
    Q_INVOKABLE static QUrl pageBaseUrl() { return pageBase(); }
    Q_INVOKABLE static QUrl watchUrl(const QString &videoID) { return watchAddress(videoID); }
    // A video address as text with its percent-encoding kept: QML's own text of a url decodes
    // it, and "my%20clip.webm" read back as "my clip.webm" is no address.
    Q_INVOKABLE static QString addressText(const QUrl &url) { return url.toString(QUrl::FullyEncoded); }

    // A navigation of the main frame (`mainFrame`) or of a frame inside the page. The main frame
    // takes only the page the view itself loads as text (`pageRequested`), which the engine
    // navigates to as a data address.
    Q_INVOKABLE static bool allowsNavigation(const QUrl &url, bool mainFrame, bool pageRequested);
    // A window the page asks to open, for the video `videoID` being shown.
    Q_INVOKABLE static tunora::VideoWebPolicy::Navigation newWindow(const QUrl &url, const QString &videoID);
    // Opens the watch address in the browser; false for any other address.
    Q_INVOKABLE bool openInBrowser(const QUrl &url);

    static void setBrowser(UrlOpener *browser);
};

} // namespace tunora
