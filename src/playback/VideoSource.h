#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

// What a video address text names: a YouTube video by its id, or a media file address.
class VideoSource {
public:
    enum class Kind { YouTube, Direct };

    // Nothing for text that is neither; see the rules in VideoSource.cpp.
    static std::optional<VideoSource> fromString(const QString &text);

    static VideoSource youTube(const QString &videoID) { return VideoSource(Kind::YouTube, videoID, {}); }
    static VideoSource direct(const QUrl &url) { return VideoSource(Kind::Direct, {}, url); }

    // Exactly 11 characters of A-Z, a-z, 0-9, "_" and "-".
    static bool isVideoID(const QString &candidate);

    Kind kind() const { return m_kind; }
    QString videoID() const { return m_videoID; }
    QUrl url() const { return m_url; }

    friend bool operator==(const VideoSource &a, const VideoSource &b)
    {
        return a.m_kind == b.m_kind && a.m_videoID == b.m_videoID && a.m_url == b.m_url;
    }

private:
    VideoSource(Kind kind, QString videoID, QUrl url)
        : m_kind(kind), m_videoID(std::move(videoID)), m_url(std::move(url))
    {
    }

    Kind m_kind;
    QString m_videoID;
    QUrl m_url;
};

} // namespace tunora
