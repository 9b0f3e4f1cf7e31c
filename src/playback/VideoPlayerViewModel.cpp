#include "VideoPlayerViewModel.h"

#include "HTTPClient.h"
#include "PlayerController.h"
#include "TransportError.h"
#include "VideoSource.h"
#include "VideoWebEngine.h"
#include "VideoWebPolicy.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QQmlEngine>

namespace tunora {

namespace {
Q_LOGGING_CATEGORY(lcVideoEmbed, "tunora.video.embed")

QPointer<PlayerController> musicPlayer;
HTTPClient *embedCheck = nullptr;
std::optional<QStringList> importPathsOverride;
} // namespace

VideoPlayerViewModel::VideoPlayerViewModel(QObject *parent)
    : QObject(parent)
{
}

void VideoPlayerViewModel::setPlayer(PlayerController *player)
{
    musicPlayer = player;
}

void VideoPlayerViewModel::setEmbedCheck(HTTPClient *http)
{
    embedCheck = http;
}

void VideoPlayerViewModel::setWebEngineImportPaths(const QStringList &paths)
{
    importPathsOverride = paths;
}

void VideoPlayerViewModel::setVideoUrl(const QString &text)
{
    // A redraw with the same text keeps whatever plays.
    if (text == m_videoUrl)
        return;
    m_videoUrl = text;
    update();
    Q_EMIT contentChanged();
}

void VideoPlayerViewModel::update()
{
    m_embedCheck.cancel();
    m_content = Content::Unavailable;
    m_videoID.clear();
    m_nativeUrl.clear();
    m_reason.clear();
    const auto source = VideoSource::fromString(m_videoUrl);
    if (!source)
        return;
    if (source->kind() == VideoSource::Kind::Direct) {
        // Only http and https reach here; the native player reads nothing else either.
        m_content = Content::Native;
        m_nativeUrl = source->url();
        return;
    }
    m_videoID = source->videoID();
    QStringList paths;
    if (importPathsOverride)
        paths = *importPathsOverride;
    else if (QQmlEngine *engine = qmlEngine(this))
        paths = engine->importPathList();
    const auto availability = VideoWebEngine::availability(paths);
    if (availability == VideoWebEngine::Availability::Available) {
        m_content = Content::YouTube;
        checkEmbedPage();
    } else {
        m_reason = VideoWebEngine::reason(availability);
    }
}

void VideoPlayerViewModel::checkEmbedPage()
{
    if (!embedCheck)
        return;
    m_embedCheck.start([self = QPointer(this), http = embedCheck,
                        address = VideoWebPolicy::embedAddress(m_videoID)](std::stop_token stop) -> QCoro::Task<> {
        if (!address.isValid())
            co_return;
        HttpRequest request;
        request.url = address;
        request.timeout = std::chrono::seconds(15);
        // The player's page is small; a larger answer is no error page.
        request.maximumBodyBytes = 4 * 1024 * 1024;
        bool refused = false;
        try {
            const HttpResult result = co_await http->send(request, stop);
            refused = !result.response.isSuccess();
            if (refused)
                qCInfo(lcVideoEmbed) << "The video's page answered" << result.response.statusCode;
        } catch (const TransportError &error) {
            // Offline or slow is the web view's to show; a host it must not trust is not.
            refused = error.kind() == TransportError::Kind::SecureConnectionFailed;
            if (refused)
                qCInfo(lcVideoEmbed) << "The video's page has no trusted certificate";
        }
        if (!refused || !self || stop.stop_requested())
            co_return;
        self->m_content = Content::Unavailable;
        Q_EMIT self->contentChanged();
    });
}

QUrl VideoPlayerViewModel::browserUrl() const
{
    return m_content == Content::Unavailable ? VideoWebPolicy::watchAddress(m_videoID) : QUrl();
}

void VideoPlayerViewModel::openInBrowser()
{
    if (const QUrl url = browserUrl(); !url.isEmpty()) {
        VideoWebPolicy policy;
        policy.openInBrowser(url);
    }
}

void VideoPlayerViewModel::videoStarted()
{
    if (musicPlayer && musicPlayer->isPlaying())
        musicPlayer->togglePlayPause();
}

} // namespace tunora
