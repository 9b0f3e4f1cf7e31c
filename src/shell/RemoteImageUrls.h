#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

// Addresses of the image service's pictures, rewritten so that it sends them at the size shown.
class RemoteImageUrls final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr int minimumWidth = 120;

    explicit RemoteImageUrls(QObject *parent = nullptr) : QObject(parent) {}

    // The image service's delivery host with an upload path. Qt has lower-cased the host while
    // parsing, so a host written in another letter case counts as the service's.
    static bool isTransformableImageURL(const QUrl &url);
    // The sharp picture at `targetPixels` wide (at least minimumWidth), in economical quality.
    static QUrl sizedImageURL(const QUrl &url, int targetPixels);
    // A tiny pre-blurred copy from the image service, the address itself for any other picture,
    // none without an address or when the rewritten text does not parse.
    static std::optional<QUrl> blurredImageURL(const QUrl &url);

    Q_INVOKABLE QUrl sized(const QUrl &url, int targetPixels) const { return sizedImageURL(url, targetPixels); }
    // An empty address for none.
    Q_INVOKABLE QUrl blurred(const QUrl &url) const { return blurredImageURL(url).value_or(QUrl()); }
};

} // namespace tunora
