#include "VideoSource.h"

#include <QSet>
#include <QStringList>

namespace tunora {

namespace {

const QString shortLinkHost = QStringLiteral("youtu.be");

const QSet<QString> &youTubeHosts()
{
    static const QSet<QString> hosts{QStringLiteral("youtube.com"), QStringLiteral("m.youtube.com"),
                                     QStringLiteral("music.youtube.com"), QStringLiteral("youtube-nocookie.com")};
    return hosts;
}

QStringList pathPieces(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
}

// The value of the first query item named exactly `name`; absent when there is no such item or it
// carries no "=" at all. Values are percent-decoded only: "+" stays a plus.
std::optional<QString> firstQueryValue(const QUrl &url, QStringView name)
{
    if (!url.hasQuery())
        return std::nullopt;
    const QString query = url.query(QUrl::FullyEncoded);
    for (QStringView item : QStringView(query).split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QStringView itemName = equals < 0 ? item : item.left(equals);
        if (QUrl::fromPercentEncoding(itemName.toUtf8()) != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

std::optional<VideoSource> fromCandidate(const std::optional<QString> &candidate)
{
    if (!candidate || !VideoSource::isVideoID(*candidate))
        return std::nullopt;
    return VideoSource::youTube(*candidate);
}

} // namespace

bool VideoSource::isVideoID(const QString &candidate)
{
    if (candidate.size() != 11)
        return false;
    for (QChar c : candidate) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
                             || u == u'_' || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<VideoSource> VideoSource::fromString(const QString &text)
{
    // Line breaks and white space of any kind around the address.
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return std::nullopt;
    if (host.startsWith(u"www."))
        host.remove(0, 4);

    if (host == shortLinkHost) {
        const QStringList pieces = pathPieces(url);
        if (pieces.isEmpty())
            return std::nullopt;
        return fromCandidate(pieces.first());
    }
    if (youTubeHosts().contains(host)) {
        const QStringList pieces = pathPieces(url);
        if (pieces.isEmpty())
            return std::nullopt;
        if (pieces.first() == u"watch")
            return fromCandidate(firstQueryValue(url, u"v"));
        if (pieces.first() == u"shorts" || pieces.first() == u"embed")
            return pieces.size() < 2 ? std::nullopt : fromCandidate(pieces.at(1));
        return std::nullopt;
    }
    return direct(url);
}

} // namespace tunora
