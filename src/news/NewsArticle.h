#pragma once

#include <QString>

namespace tunora {

// One article of the news feed. The news feature fills in the rest of its fields.
struct NewsArticle {
    QString id;
    QString title;
    QString slug;

    const QString &identity() const { return id; }

    friend bool operator==(const NewsArticle &, const NewsArticle &) = default;
};

} // namespace tunora
