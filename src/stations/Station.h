#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

// One curated radio station. The stations feature fills in the rest of its fields.
struct Station {
    QString id;
    QString name;
    QString slug;
    std::optional<QString> description;
    std::optional<QUrl> coverURL;
    qint64 playCount = 0;
    bool isLiked = false;
    qint64 songCount = 0;

    const QString &identity() const { return id; }

    friend bool operator==(const Station &, const Station &) = default;
};

} // namespace tunora
