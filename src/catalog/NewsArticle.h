#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

class StrictJsonReader;
class StrictJsonWriter;

// One article of the news feed, as the news repository builds it from a row of the data API.
struct NewsArticle {
    QString id;
    QString title;
    QString slug;
    std::optional<QString> excerpt;
    // The body, in Markdown.
    std::optional<QString> content;
    QString category;
    std::optional<QString> badgeLabel;
    // The badge's target as the server gave it; parsed only when the badge is clicked.
    std::optional<QString> badgeUrl;
    std::optional<QUrl> imageUrl;
    QString authorName;
    qint64 viewsCount = 0;
    qint64 commentsCount = 0;
    qint64 likesCount = 0;
    bool published = true;
    // ISO 8601 as the server sent it; empty when it sent none. Read only for the relative text.
    QString publishedAt;

    const QString &identity() const { return id; }

    // "just now", "5m ago", "3 hours ago", "2 days ago", then the medium date from 30 days on;
    // "recently" when the time cannot be read. Computed against `now` at each call.
    QString relativePublishedText(const QDateTime &now = QDateTime::currentDateTimeUtc(),
                                  const QLocale &locale = QLocale()) const;

    static NewsArticle fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const NewsArticle &, const NewsArticle &) = default;
};

// The author of a comment as the server describes them.
struct NewsCommentUser {
    QString id;
    std::optional<QString> name;
    std::optional<QUrl> avatarUrl;
    std::optional<QString> role;

    static NewsCommentUser fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const NewsCommentUser &, const NewsCommentUser &) = default;
};

// The tally of one emoji on a comment.
struct CommentReactionSummary {
    QString emoji;
    qint64 count = 0;
    bool userReacted = false;

    static CommentReactionSummary fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const CommentReactionSummary &, const CommentReactionSummary &) = default;
};

// A reader's comment on an article.
struct NewsComment {
    QString id;
    QString articleId;
    QString userId;
    QString content;
    QString createdAt;
    std::optional<QString> updatedAt;
    bool canDelete = false;
    NewsCommentUser user;
    QList<CommentReactionSummary> reactions;

    const QString &identity() const { return id; }

    // As the article's text, in the short forms "5m ago", "3h ago", "2d ago".
    QString relativeCreatedText(const QDateTime &now = QDateTime::currentDateTimeUtc(),
                                const QLocale &locale = QLocale()) const;

    static NewsComment fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const NewsComment &, const NewsComment &) = default;
};

size_t qHash(const NewsArticle &article, size_t seed = 0);
size_t qHash(const NewsCommentUser &user, size_t seed = 0);
size_t qHash(const CommentReactionSummary &reaction, size_t seed = 0);
size_t qHash(const NewsComment &comment, size_t seed = 0);

} // namespace tunora
