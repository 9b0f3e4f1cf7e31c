#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

class LocalArtworkLookup;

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
    // The store's cover of the song as text, empty for none (or without a store): a script that
    // only passes it on to a picture spares making an address object of it.
    Q_INVOKABLE QString localArtworkText(tunora::LocalArtworkLookup *downloads, const QString &songID) const;
};

// The two addresses a picture's layers load, kept up to date as its address and size change.
// Bound property to property, they reach the layers without a round trip through script values,
// which a card grid that shows other songs in many pictures at once would pay on each change.
class RemoteImageSources : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(int targetPixels READ targetPixels WRITE setTargetPixels NOTIFY targetPixelsChanged)
    Q_PROPERTY(bool hasAddress READ hasAddress NOTIFY hasAddressChanged)
    // RemoteImageUrls::blurred() and sized() of the address; empty without one.
    Q_PROPERTY(QUrl blurred READ blurred NOTIFY blurredChanged)
    Q_PROPERTY(QUrl sized READ sized NOTIFY sizedChanged)

public:
    explicit RemoteImageSources(QObject *parent = nullptr) : QObject(parent) {}

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);
    int targetPixels() const { return m_targetPixels; }
    void setTargetPixels(int pixels);
    bool hasAddress() const { return !m_url.isEmpty(); }
    QUrl blurred() const { return m_blurred; }
    QUrl sized() const { return m_sized; }

    void classBegin() override { m_isComplete = false; }
    void componentComplete() override;

Q_SIGNALS:
    void urlChanged();
    void targetPixelsChanged();
    void hasAddressChanged();
    void blurredChanged();
    void sizedChanged();

private:
    void updateBlurred();
    void updateSized();

    QUrl m_url;
    int m_targetPixels = 400;
    QUrl m_blurred;
    QUrl m_sized;
    // Made by QML: the addresses wait for the first values of both properties.
    bool m_isComplete = true;
};

} // namespace tunora
