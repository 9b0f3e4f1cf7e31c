#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

// One article of the news feed. The news feature fills in the rest of its fields.
struct NewsArticle {
    QString id;
    QString title;
    QString slug;
    std::optional<QString> excerpt;
    QString category;
    std::optional<QString> badgeLabel;
    std::optional<QUrl> imageUrl;
    QString authorName;
    qint64 commentsCount = 0;
    // ISO 8601 as the server sent it; read only for the relative text.
    QString publishedAt;

    const QString &identity() const { return id; }

    // "just now", "5m ago", "3 hours ago", "2 days ago", then the medium date from 30 days on;
    // "recently" when the time cannot be read. Computed against `now` at each call.
    QString relativePublishedText(const QDateTime &now = QDateTime::currentDateTimeUtc(),
                                  const QLocale &locale = QLocale()) const;

    friend bool operator==(const NewsArticle &, const NewsArticle &) = default;
};

} // namespace tunora
