#include "VideoPlayerViewModel.h"

#include "PlayerController.h"
#include "VideoSource.h"
#include "VideoWebEngine.h"
#include "VideoWebPolicy.h"

#include <QPointer>
#include <QQmlEngine>

namespace tunora {

namespace {
QPointer<PlayerController> musicPlayer;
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
    m_content = Content::Unavailable;
    m_videoID.clear();
    m_nativeUrl.clear();
    m_reason.clear();
    const auto source = VideoSource::fromString(m_videoUrl);
    if (!source)
        return;
    if (source->kind() == VideoSource::Kind::Direct) {
        // The native player reads only encrypted streams; a plain http address is not played.
        if (source->url().scheme().toLower() == u"https") {
            m_content = Content::Native;
            m_nativeUrl = source->url();
        }
        return;
    }
    m_videoID = source->videoID();
    QStringList paths;
    if (importPathsOverride)
        paths = *importPathsOverride;
    else if (QQmlEngine *engine = qmlEngine(this))
        paths = engine->importPathList();
    const auto availability = VideoWebEngine::availability(paths);
    if (availability == VideoWebEngine::Availability::Available)
        m_content = Content::YouTube;
    else
        m_reason = VideoWebEngine::reason(availability);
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
