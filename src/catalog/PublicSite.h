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
    // The public pages of an event and of a news article, by the same one-segment rule.
    static QUrl eventPage(const QString &slug);
    static QUrl newsPage(const QString &slug);
};

// An outside link a page may open: absolute, http or https, with a host, read strictly. Anything
// else (a relative "tickets/42", javascript:, file:, blank) is no link and gives an empty URL.
QUrl webLink(const QString &text);

} // namespace tunora
