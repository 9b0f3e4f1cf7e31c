#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

// The brand icons of social links, drawn white, from the public brand-icon service.
class BrandIcons final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit BrandIcons(QObject *parent = nullptr) : QObject(parent) {}

    // The service's name for the brand that a link's label names, if it is one we show.
    static std::optional<QString> iconSlug(const QString &label);
    // The white icon of that brand; none for a label without one.
    static std::optional<QUrl> iconURL(const QString &label);

    // An empty address for a label without an icon.
    Q_INVOKABLE QUrl iconAddress(const QString &label) const { return iconURL(label).value_or(QUrl()); }
    // The brand's letter, drawn while its icon cannot be had, so that two brands never look alike;
    // empty for a label without a brand.
    Q_INVOKABLE QString monogram(const QString &label) const
    {
        const std::optional<QString> slug = iconSlug(label);
        return slug && !slug->isEmpty() ? slug->left(1).toUpper() : QString();
    }
};

} // namespace tunora
