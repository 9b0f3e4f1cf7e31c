/*
 * Rewrites picture addresses by putting transformation steps right after the upload path, and
 * leaves addresses of other hosts or paths as they are. The static functions do the rewriting;
 * RemoteImageSources stores their results for one address and width, and signals a result only
 * when it differs from the last.
 */
#include "RemoteImageUrls.h"

#include "LocalArtworkLookup.h"

namespace tunora {

namespace {

const QString deliveryHost = QStringLiteral("res.cloudinary.com");
const QString uploadPath = QStringLiteral("/image/upload/");

// Replaces in the address as written, not in its decoded parts, so that nothing else changes.
std::optional<QUrl> rewritten(const QUrl &url, const QString &replacement)
{
    QString text = QString::fromUtf8(url.toEncoded());
    text.replace(uploadPath, replacement, Qt::CaseSensitive);
    const QUrl result(text, QUrl::StrictMode);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

} // namespace

bool RemoteImageUrls::isTransformableImageURL(const QUrl &url)
{
    const QString host = url.host();
    if (host.isEmpty() || host != deliveryHost)
        return false;
    // The encoded path is the form rewritten() searches, and a match in the query alone does not
    // count.
    return url.path(QUrl::FullyEncoded).contains(uploadPath);
}

QUrl RemoteImageUrls::sizedImageURL(const QUrl &url, int targetPixels)
{
    if (!isTransformableImageURL(url))
        return url;
    // A target of 80 gives w_120, one of 400 gives w_400.
    const QString replacement = QStringLiteral("/image/upload/q_auto:eco,w_%1/").arg(std::max(targetPixels, minimumWidth));
    return rewritten(url, replacement).value_or(url);
}

std::optional<QUrl> RemoteImageUrls::blurredImageURL(const QUrl &url)
{
    if (url.isEmpty())
        return std::nullopt;
    if (!isTransformableImageURL(url))
        return url;
    return rewritten(url, QStringLiteral("/image/upload/e_blur:1000,q_15,w_48/"));
}

QString RemoteImageUrls::localArtworkText(LocalArtworkLookup *downloads, const QString &songID) const
{
    if (!downloads)
        return {};
    return QString::fromUtf8(downloads->localArtworkURL(songID).toEncoded());
}

void RemoteImageSources::setUrl(const QUrl &url)
{
    if (url == m_url)
        return;
    // Taken before the address changes, so that going from one picture to another does not signal
    // hasAddress.
    const bool hadAddress = hasAddress();
    m_url = url;
    Q_EMIT urlChanged();
    if (hasAddress() != hadAddress)
        Q_EMIT hasAddressChanged();
    updateBlurred();
    updateSized();
}

void RemoteImageSources::setTargetPixels(int pixels)
{
    if (pixels == m_targetPixels)
        return;
    m_targetPixels = pixels;
    Q_EMIT targetPixelsChanged();
    // The blurred copy has a fixed width, so only the sized address depends on this.
    updateSized();
}

void RemoteImageSources::componentComplete()
{
    // Setters called since classBegin() stored their values without deriving anything; both
    // addresses are now worked out once. An object made outside QML starts out complete and
    // derives them in each setter.
    m_isComplete = true;
    updateBlurred();
    updateSized();
}

void RemoteImageSources::updateBlurred()
{
    if (!m_isComplete)
        return;
    // A failed rewrite leaves this empty, whereas sizedImageURL() falls back to the address
    // itself.
    QUrl blurred = hasAddress() ? RemoteImageUrls::blurredImageURL(m_url).value_or(QUrl()) : QUrl();
    if (blurred == m_blurred)
        return;
    m_blurred = std::move(blurred);
    Q_EMIT blurredChanged();
}

void RemoteImageSources::updateSized()
{
    if (!m_isComplete)
        return;
    QUrl sized = hasAddress() ? RemoteImageUrls::sizedImageURL(m_url, m_targetPixels) : QUrl();
    if (sized == m_sized)
        return;
    m_sized = std::move(sized);
    Q_EMIT sizedChanged();
}

} // namespace tunora
