#include "NewsBoard.h"

#include "ApiError.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextBoundaryFinder>

#include <stdexcept>

namespace tunora::devserver {

namespace {

void execute(QSqlQuery &query, const QString &what)
{
    if (!query.exec())
        throw std::runtime_error((what + QStringLiteral(": ") + query.lastError().text()).toStdString());
}

const QStringList articleColumns{"id", "title", "slug", "excerpt", "content", "category", "badge_label", "badge_url",
                                 "image_url", "author_name", "views_count", "comments_count", "likes_count",
                                 "published", "published_at"};

QJsonObject bodyObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ApiError::service(400, QStringLiteral("The body is not a JSON object."));
    return document.object();
}

// Markdown targets written relative to the media folder, "](media/...", made absolute.
QString addressedBody(QString body, const QString &base)
{
    return body.replace(QStringLiteral("](media/"), QStringLiteral("](") + base + QStringLiteral("media/"));
}

} // namespace

const QStringList NewsBoard::reactionEmojis{QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("🔥"),
                                            QStringLiteral("😂"), QStringLiteral("👏"), QStringLiteral("😮")};

NewsBoard::NewsBoard(QSqlDatabase database) : m_database(std::move(database))
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral(
        "CREATE TABLE news_articles (id TEXT PRIMARY KEY, title TEXT NOT NULL, slug TEXT NOT NULL UNIQUE, "
        "excerpt TEXT, content TEXT, category TEXT, badge_label TEXT, badge_url TEXT, image_url TEXT, "
        "author_name TEXT, views_count INTEGER, comments_count INTEGER NOT NULL DEFAULT 0, "
        "likes_count INTEGER NOT NULL DEFAULT 0, published INTEGER NOT NULL DEFAULT 1, published_at TEXT)"));
    execute(query, QStringLiteral("Creating the news table"));
}

void NewsBoard::seed(const QString &newsFile, const QUrl &origin)
{
    QFile file(newsFile);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(newsFile).toStdString());
    const QJsonObject seed = QJsonDocument::fromJson(file.readAll()).object();
    const QString base = origin.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash) + QLatin1Char('/');

    QSqlQuery insert(m_database);
    QStringList placeholders;
    for (qsizetype i = 0; i < articleColumns.size(); ++i)
        placeholders.append(QStringLiteral("?"));
    insert.prepare(QStringLiteral("INSERT INTO news_articles (%1) VALUES (%2)")
                       .arg(articleColumns.join(u','), placeholders.join(u',')));
    for (const QJsonValue &value : seed.value(QStringLiteral("articles")).toArray()) {
        const QJsonObject row = value.toObject();
        if (!row.value(QStringLiteral("id")).isString())
            throw std::runtime_error(QStringLiteral("%1: every article needs an id").arg(newsFile).toStdString());
        for (const QString &column : articleColumns) {
            const QJsonValue field = row.value(column);
            if (field.isBool())
                insert.addBindValue(field.toBool() ? 1 : 0);
            else if (field.isDouble())
                insert.addBindValue(field.toInteger());
            else if (field.isString() && column == u"content")
                insert.addBindValue(addressedBody(field.toString(), base));
            else if (field.isString())
                insert.addBindValue(field.toString());
            else if (column == u"published")
                insert.addBindValue(1);
            else if (column == u"comments_count" || column == u"likes_count")
                insert.addBindValue(0);
            else
                insert.addBindValue(QVariant());
        }
        execute(insert, QStringLiteral("Seeding the news"));
    }

    for (const QJsonValue &value : seed.value(QStringLiteral("comments")).toArray()) {
        const QJsonObject item = value.toObject();
        Comment comment;
        comment.id = item.value(QStringLiteral("id")).toString();
        comment.articleId = item.value(QStringLiteral("article_id")).toString();
        if (item.value(QStringLiteral("user_id")).isString())
            comment.userId = item.value(QStringLiteral("user_id")).toString();
        if (item.value(QStringLiteral("user")).isObject())
            comment.user = item.value(QStringLiteral("user")).toObject();
        comment.content = item.value(QStringLiteral("content")).toString();
        comment.createdAt = item.value(QStringLiteral("created_at")).toString();
        for (const QJsonValue &reaction : item.value(QStringLiteral("reactions")).toArray()) {
            Reaction tally{reaction.toObject().value(QStringLiteral("emoji")).toString(), {}};
            for (const QJsonValue &user : reaction.toObject().value(QStringLiteral("users")).toArray())
                tally.users.append(user.toString());
            comment.reactions.append(tally);
        }
        m_comments.append(comment);
    }
    const QJsonObject likes = seed.value(QStringLiteral("likes")).toObject();
    for (auto it = likes.begin(); it != likes.end(); ++it) {
        for (const QJsonValue &user : it.value().toArray())
            m_likes[it.key()].insert(user.toString());
    }
    for (const QJsonValue &admin : seed.value(QStringLiteral("admins")).toArray())
        m_admins.insert(admin.toString());

    for (const char *column : {"image_url", "badge_url"}) {
        QSqlQuery address(m_database);
        address.prepare(QStringLiteral("UPDATE news_articles SET %1 = ? || %1 WHERE %1 LIKE 'media/%'")
                            .arg(QLatin1String(column)));
        address.addBindValue(base);
        execute(address, QStringLiteral("Addressing the news media"));
    }

    QSqlQuery ids(m_database);
    ids.prepare(QStringLiteral("SELECT id FROM news_articles"));
    execute(ids, QStringLiteral("Reading the news"));
    QStringList all;
    while (ids.next())
        all.append(ids.value(0).toString());
    for (const QString &id : all)
        updateCounts(id);
}

void NewsBoard::requireArticle(const QString &articleId) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT 1 FROM news_articles WHERE id = ?"));
    query.addBindValue(articleId);
    execute(query, QStringLiteral("Finding the article"));
    if (!query.next())
        throw ApiError::service(404, QStringLiteral("Article not found"));
}

NewsBoard::Comment &NewsBoard::requireComment(const QString &articleId, const QString &commentId)
{
    requireArticle(articleId);
    for (Comment &comment : m_comments) {
        if (comment.id == commentId && comment.articleId == articleId)
            return comment;
    }
    throw ApiError::service(404, QStringLiteral("Comment not found"));
}

void NewsBoard::updateCounts(const QString &articleId)
{
    const auto comments = std::count_if(m_comments.begin(), m_comments.end(),
                                        [&](const Comment &comment) { return comment.articleId == articleId; });
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("UPDATE news_articles SET comments_count = ?, likes_count = ? WHERE id = ?"));
    query.addBindValue(qint64(comments));
    query.addBindValue(qint64(m_likes.value(articleId).size()));
    query.addBindValue(articleId);
    execute(query, QStringLiteral("Counting"));
}

QJsonArray NewsBoard::reactionsJson(const Comment &comment, const std::optional<QString> &readerId) const
{
    QJsonArray reactions;
    for (const Reaction &reaction : comment.reactions) {
        reactions.append(QJsonObject{{"emoji", reaction.emoji},
                                     {"count", reaction.users.size()},
                                     {"userReacted", readerId && reaction.users.contains(*readerId)}});
    }
    return reactions;
}

QJsonObject NewsBoard::commentJson(const Comment &comment, const std::optional<QString> &readerId) const
{
    const bool mine = readerId && comment.userId == *readerId;
    QJsonObject object{{"id", comment.id},
                       {"articleId", comment.articleId},
                       {"content", comment.content},
                       {"createdAt", comment.createdAt},
                       {"canDelete", mine || (readerId && m_admins.contains(*readerId))},
                       {"user", comment.user ? QJsonValue(*comment.user) : QJsonValue()},
                       {"reactions", reactionsJson(comment, readerId)}};
    if (comment.userId)
        object.insert(QStringLiteral("userId"), *comment.userId);
    return object;
}

QJsonObject NewsBoard::comments(const QString &articleId, const std::optional<Reader> &reader) const
{
    requireArticle(articleId);
    const std::optional<QString> readerId = reader ? std::optional<QString>(reader->id) : std::nullopt;
    QJsonArray list;
    for (const Comment &comment : m_comments) {
        if (comment.articleId == articleId)
            list.append(commentJson(comment, readerId));
    }
    return {{"comments", list}};
}

qsizetype NewsBoard::characterCount(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++count;
    return count;
}

bool NewsBoard::isWithinCodePointBounds(const QString &text)
{
    if (text.toUcs4().size() > maximumCommentCodePoints)
        return false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end >= 0; end = graphemes.toNextBoundary()) {
        if (end - start > maximumCharacterCodePoints && text.mid(start, end - start).toUcs4().size() > maximumCharacterCodePoints)
            return false;
        start = end;
    }
    return true;
}

QJsonObject NewsBoard::postComment(const QString &articleId, const Reader &reader, const QByteArray &body)
{
    requireArticle(articleId);
    const QJsonValue content = bodyObject(body).value(QStringLiteral("content"));
    const QString text = content.toString().trimmed();
    if (!content.isString() || text.isEmpty() || characterCount(text) > maximumCommentCharacters)
        throw ApiError::service(400, QStringLiteral("A comment holds 1 to 2,000 characters."));
    if (!isWithinCodePointBounds(text))
        throw ApiError::service(400, QStringLiteral("A comment holds at most 20,000 code points, 32 to a character."));
    Comment comment;
    comment.id = QStringLiteral("comment-new-%1").arg(m_nextComment++);
    comment.articleId = articleId;
    comment.userId = reader.id;
    QJsonObject user{{"id", reader.id}};
    if (reader.name)
        user.insert(QStringLiteral("name"), *reader.name);
    if (reader.avatarUrl)
        user.insert(QStringLiteral("avatarUrl"), *reader.avatarUrl);
    if (m_admins.contains(reader.id))
        user.insert(QStringLiteral("role"), QStringLiteral("admin"));
    comment.user = user;
    comment.content = text;
    comment.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    m_comments.append(comment);
    updateCounts(articleId);
    return commentJson(comment, reader.id);
}

void NewsBoard::deleteComment(const QString &articleId, const QString &commentId, const QString &userId)
{
    const Comment &comment = requireComment(articleId, commentId);
    if (comment.userId != userId && !m_admins.contains(userId))
        throw ApiError::service(403, QStringLiteral("Only the author or an administrator may delete a comment."));
    m_comments.removeIf([&](const Comment &c) { return c.id == commentId && c.articleId == articleId; });
    updateCounts(articleId);
}

QJsonObject NewsBoard::likeState(const QString &articleId, const std::optional<QString> &userId) const
{
    requireArticle(articleId);
    const QSet<QString> likes = m_likes.value(articleId);
    return {{"liked", userId && likes.contains(*userId)}, {"likesCount", likes.size()}};
}

QJsonObject NewsBoard::toggleLike(const QString &articleId, const QString &userId)
{
    requireArticle(articleId);
    QSet<QString> &likes = m_likes[articleId];
    if (!likes.remove(userId))
        likes.insert(userId);
    updateCounts(articleId);
    return likeState(articleId, userId);
}

QJsonObject NewsBoard::toggleReaction(const QString &articleId, const QString &commentId, const QString &userId,
                                      const QByteArray &body)
{
    Comment &comment = requireComment(articleId, commentId);
    const QJsonValue emoji = bodyObject(body).value(QStringLiteral("emoji"));
    if (!emoji.isString() || !reactionEmojis.contains(emoji.toString()))
        throw ApiError::service(400, QStringLiteral("A reaction is one of the emoji the app offers."));
    const QString text = emoji.toString();
    auto it = std::find_if(comment.reactions.begin(), comment.reactions.end(),
                           [&](const Reaction &reaction) { return reaction.emoji == text; });
    if (it == comment.reactions.end()) {
        comment.reactions.append(Reaction{text, {userId}});
    } else if (!it->users.removeOne(userId)) {
        it->users.append(userId);
    } else if (it->users.isEmpty()) {
        comment.reactions.erase(it);
    }
    return {{"reactions", reactionsJson(comment, userId)}};
}

} // namespace tunora::devserver
