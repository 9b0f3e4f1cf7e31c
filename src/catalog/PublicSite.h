#pragma once

#include <QString>
#include <QUrl>

namespace tunora {

// The catalogue's public web site, whose pages the app links to.
class PublicSite {
public:
    static QUrl root();
    // The public page of a song: "/songs/" and the slug as one path segment, so that a "/", "?",
    // "#" or ".." in a slug cannot lead to another page. Empty for an empty, "." or ".." slug.
    static QUrl songPage(const QString &slug);
};

} // namespace tunora
