#pragma once

#include "SocialLink.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tunora {

// A catalogue artist with the genres, languages and links the artist page shows.
struct Artist {
    QString id;
    QString name;
    QString slug;
    std::optional<QString> bio;
    std::optional<QUrl> avatarURL;
    QStringList genres;
    QStringList languages;
    QList<SocialLink> socialLinks;

    const QString &identity() const { return id; }

    static Artist fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const Artist &, const Artist &) = default;
};

size_t qHash(const Artist &artist, size_t seed = 0);

} // namespace tunora
