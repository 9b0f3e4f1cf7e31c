#include "NewsArticle.h"

#include "RecordHash.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QRegularExpression>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace tunora {

namespace {

// RFC 3339 with or without a fraction of the second: a "Z" or a "+hh:mm" offset is required.
std::optional<QDateTime> parseInternetDateTime(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// The locale's medium date style ("Mar 7, 2025" in US English), in the local time zone.
QString mediumDate(const QDateTime &moment, const QLocale &locale)
{
    const QByteArray name = locale.bcp47Name().toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale = icu::Locale::forLanguageTag(name.constData(), status);
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(
        icu::DateFormat::kMedium, U_SUCCESS(status) ? icuLocale : icu::Locale::getDefault()));
    if (!format)
        return locale.toString(moment.toLocalTime().date(), QLocale::ShortFormat);
    icu::UnicodeString text;
    format->format(UDate(moment.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

enum class Wording { Article, Comment };

// Both relative texts read the time the same way; only three ranges are worded differently.
QString relativeText(const QString &time, const QDateTime &now, const QLocale &locale, Wording wording)
{
    const auto parsed = parseInternetDateTime(time);
    if (!parsed)
        return QStringLiteral("recently");
    // Whole seconds, the fraction dropped toward zero.
    const qint64 seconds = parsed->msecsTo(now) / 1000;
    const bool article = wording == Wording::Article;
    if (seconds <= 59)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + (article ? QStringLiteral(" hours ago") : QStringLiteral("h ago"));
    if (seconds <= 2591999) {
        const qint64 days = seconds / 86400;
        if (!article)
            return QString::number(days) + QStringLiteral("d ago");
        return QString::number(days) + (days == 1 ? QStringLiteral(" day ago") : QStringLiteral(" days ago"));
    }
    return mediumDate(*parsed, locale);
}

} // namespace

QString NewsArticle::relativePublishedText(const QDateTime &now, const QLocale &locale) const
{
    return relativeText(publishedAt, now, locale, Wording::Article);
}

QString NewsComment::relativeCreatedText(const QDateTime &now, const QLocale &locale) const
{
    return relativeText(createdAt, now, locale, Wording::Comment);
}

NewsArticle NewsArticle::fromJson(const StrictJsonReader &json)
{
    return NewsArticle{
        .id = json.required<QString>("id"),
        .title = json.required<QString>("title"),
        .slug = json.required<QString>("slug"),
        .excerpt = json.optional<QString>("excerpt"),
        .content = json.optional<QString>("content"),
        .category = json.required<QString>("category"),
        .badgeLabel = json.optional<QString>("badgeLabel"),
        .badgeUrl = json.optional<QString>("badgeUrl"),
        .imageUrl = json.optional<QUrl>("imageUrl"),
        .authorName = json.required<QString>("authorName"),
        .viewsCount = json.required<qint64>("viewsCount"),
        .commentsCount = json.required<qint64>("commentsCount"),
        .likesCount = json.required<qint64>("likesCount"),
        .published = json.required<bool>("published"),
        .publishedAt = json.required<QString>("publishedAt"),
    };
}

void NewsArticle::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("title", title);
    json.field("slug", slug);
    json.field("excerpt", excerpt);
    json.field("content", content);
    json.field("category", category);
    json.field("badgeLabel", badgeLabel);
    json.field("badgeUrl", badgeUrl);
    json.field("imageUrl", imageUrl);
    json.field("authorName", authorName);
    json.field("viewsCount", viewsCount);
    json.field("commentsCount", commentsCount);
    json.field("likesCount", likesCount);
    json.field("published", published);
    json.field("publishedAt", publishedAt);
}

NewsCommentUser NewsCommentUser::fromJson(const StrictJsonReader &json)
{
    return NewsCommentUser{
        .id = json.required<QString>("id"),
        .name = json.optional<QString>("name"),
        .avatarUrl = json.optional<QUrl>("avatarUrl"),
        .role = json.optional<QString>("role"),
    };
}

void NewsCommentUser::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("name", name);
    json.field("avatarUrl", avatarUrl);
    json.field("role", role);
}

CommentReactionSummary CommentReactionSummary::fromJson(const StrictJsonReader &json)
{
    return CommentReactionSummary{
        .emoji = json.required<QString>("emoji"),
        .count = json.required<qint64>("count"),
        .userReacted = json.required<bool>("userReacted"),
    };
}

void CommentReactionSummary::writeJson(StrictJsonWriter &json) const
{
    json.field("emoji", emoji);
    json.field("count", count);
    json.field("userReacted", userReacted);
}

NewsComment NewsComment::fromJson(const StrictJsonReader &json)
{
    return NewsComment{
        .id = json.required<QString>("id"),
        .articleId = json.required<QString>("articleId"),
        .userId = json.required<QString>("userId"),
        .content = json.required<QString>("content"),
        .createdAt = json.required<QString>("createdAt"),
        .updatedAt = json.optional<QString>("updatedAt"),
        .canDelete = json.required<bool>("canDelete"),
        .user = json.required<NewsCommentUser>("user"),
        .reactions = json.required<QList<CommentReactionSummary>>("reactions"),
    };
}

void NewsComment::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("articleId", articleId);
    json.field("userId", userId);
    json.field("content", content);
    json.field("createdAt", createdAt);
    json.field("updatedAt", updatedAt);
    json.field("canDelete", canDelete);
    json.field("user", user);
    json.field("reactions", reactions);
}

size_t qHash(const NewsArticle &a, size_t seed)
{
    return hashFields(seed, a.id, a.title, a.slug, a.excerpt, a.content, a.category, a.badgeLabel, a.badgeUrl,
                      a.imageUrl, a.authorName, a.viewsCount, a.commentsCount, a.likesCount, a.published,
                      a.publishedAt);
}

size_t qHash(const NewsCommentUser &user, size_t seed)
{
    return hashFields(seed, user.id, user.name, user.avatarUrl, user.role);
}

size_t qHash(const CommentReactionSummary &reaction, size_t seed)
{
    return hashFields(seed, reaction.emoji, reaction.count, reaction.userReacted);
}

size_t qHash(const NewsComment &c, size_t seed)
{
    return hashFields(seed, c.id, c.articleId, c.userId, c.content, c.createdAt, c.updatedAt, c.canDelete, c.user,
                      c.reactions);
}

} // namespace tunora
