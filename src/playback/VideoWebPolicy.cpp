#include "VideoWebPolicy.h"

#include "AppConfiguration.h"
#include "PublicSite.h"
#include "UrlOpener.h"
#include "VideoSource.h"

#include <QJsonValue>

namespace tunora {

namespace {

UrlOpener *browser = nullptr;
std::optional<QString> embedHostOverride;

const QString defaultEmbedHost = QStringLiteral("www.youtube-nocookie.com");

// A bare host name: letters, digits, dots, hyphens and an optional port, nothing that could
// change what the page's address means.
bool isHostName(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (QChar c : host) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u':')
            return false;
    }
    return true;
}

QString htmlAttribute(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

VideoWebPolicy::VideoWebPolicy(QObject *parent)
    : QObject(parent)
{
}

void VideoWebPolicy::setBrowser(UrlOpener *opener)
{
    browser = opener;
}

void VideoWebPolicy::setEmbedHostForTesting(const QString &host)
{
    embedHostOverride = host;
}

QString VideoWebPolicy::embedHost()
{
    if (embedHostOverride)
        return *embedHostOverride;
    static const QString host = [] {
        const QJsonValue value = AppConfiguration::bundleInfoDictionary().value(QStringLiteral("VideoEmbedHost"));
        const QString configured = value.isString() ? value.toString().trimmed().toLower() : QString();
        return isHostName(configured) ? configured : defaultEmbedHost;
    }();
    return host;
}

QUrl VideoWebPolicy::pageBase()
{
    QUrl base = PublicSite::root();
    base.setPath(QStringLiteral("/"));
    return base;
}

QUrl VideoWebPolicy::watchAddress(const QString &videoID)
{
    if (!VideoSource::isVideoID(videoID))
        return {};
    return QUrl(QStringLiteral("https://www.youtube.com/watch?v=") + videoID);
}

QUrl VideoWebPolicy::embedAddress(const QString &videoID)
{
    if (!VideoSource::isVideoID(videoID))
        return {};
    const QString origin = PublicSite::root().toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                                       | QUrl::StripTrailingSlash);
    return QUrl(QStringLiteral("https://%1/embed/%2?playsinline=1&rel=0&modestbranding=1&enablejsapi=1&origin=%3")
                    .arg(embedHost(), videoID, QString::fromLatin1(QUrl::toPercentEncoding(origin))),
                QUrl::StrictMode);
}

QString VideoWebPolicy::embedPage(const QString &videoID)
{
    // The id enters the page only after it has passed the 11-character rule.
    const QUrl source = embedAddress(videoID);
    if (source.isEmpty() || !isHostName(embedHost()))
        return {};
    // Only the player's frame is listened to, and only its "playing" state is passed on: as a
    // new title for each start, which the view reads.
    const QString script = QStringLiteral(
        "<script>\n"
        "(function () {\n"
        "  var frame = document.querySelector('iframe');\n"
        "  var origin = 'https://%1';\n"
        "  var playing = false, starts = 0;\n"
        "  window.addEventListener('message', function (event) {\n"
        "    if (event.origin !== origin || event.source !== frame.contentWindow || typeof event.data !== 'string')\n"
        "      return;\n"
        "    var message;\n"
        "    try { message = JSON.parse(event.data); } catch (e) { return; }\n"
        "    if (!message || typeof message !== 'object')\n"
        "      return;\n"
        "    var state;\n"
        "    if (message.event === 'onStateChange')\n"
        "      state = message.info;\n"
        "    else if ((message.event === 'infoDelivery' || message.event === 'initialDelivery') && message.info)\n"
        "      state = message.info.playerState;\n"
        "    if (state === 1 && !playing) {\n"
        "      playing = true;\n"
        "      document.title = 'playing ' + (++starts);\n"
        "    } else if (state === 0 || state === 2 || state === -1 || state === 5) {\n"
        "      playing = false;\n"
        "    }\n"
        "  });\n"
        "  frame.addEventListener('load', function () {\n"
        "    frame.contentWindow.postMessage(JSON.stringify({event: 'listening', id: 1, channel: 'widget'}), origin);\n"
        "  });\n"
        "})();\n"
        "</script>\n").arg(embedHost());
    return QStringLiteral(
               "<!DOCTYPE html>\n<html>\n<head>\n"
               "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1,maximum-scale=1\">\n"
               "<style>\n"
               "html,body,iframe { margin:0; width:100%; height:100%; background:#000; overflow:hidden; }\n"
               "iframe { position:absolute; inset:0; border:0; }\n"
               "</style>\n</head>\n<body>\n"
               "<iframe src=\"%1\" allow=\"accelerometer; autoplay; encrypted-media; gyroscope; picture-in-picture\" "
               "allowfullscreen referrerpolicy=\"strict-origin-when-cross-origin\"></iframe>\n"
               "%2"
               "</body>\n</html>\n")
        .arg(htmlAttribute(source.toString(QUrl::FullyEncoded)), script);
}

bool VideoWebPolicy::allowsNavigation(const QUrl &url, bool mainFrame, bool pageRequested)
{
    if (mainFrame)
        return pageRequested && url.scheme() == u"data";
    if (url.scheme() != u"https" || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    // The configured host may name a port (a local stand-in); YouTube's hosts never do.
    const QString hostAndPort = url.port() < 0 ? host : host + u':' + QString::number(url.port());
    if (hostAndPort == embedHost())
        return true;
    if (url.port() >= 0)
        return false;
    // A frame on one of YouTube's own hosts, as the address rules read them.
    const auto source = VideoSource::fromString(QStringLiteral("https://%1/embed/00000000000").arg(host));
    return source && source->kind() == VideoSource::Kind::YouTube;
}

VideoWebPolicy::Navigation VideoWebPolicy::newWindow(const QUrl &url, const QString &videoID)
{
    const QUrl watch = watchAddress(videoID);
    if (watch.isEmpty() || url.scheme() != u"https")
        return Navigation::Refuse;
    const auto source = VideoSource::fromString(url.toString());
    if (source && source->kind() == VideoSource::Kind::YouTube && source->videoID() == videoID
        && url.path() == u"/watch")
        return Navigation::OpenInBrowser;
    return Navigation::Refuse;
}

bool VideoWebPolicy::openInBrowser(const QUrl &url)
{
    const auto source = VideoSource::fromString(url.toString());
    if (!source || source->kind() != VideoSource::Kind::YouTube || watchAddress(source->videoID()) != url)
        return false;
    if (browser)
        return browser->open(url);
    DesktopUrlOpener desktop;
    return desktop.open(url);
}

} // namespace tunora
