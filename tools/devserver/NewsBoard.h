#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QUrl>

#include <optional>

namespace tunora::devserver {

// The news desk: the articles of the data API's news_articles table, filled from the seed, and
// the web API's conversation about them (comments, comment reactions, likes), kept in memory.
// The table's comment and like counts follow every change.
class NewsBoard {
public:
    // Who is asking: the signed-in user with their display details, or a guest.
    struct Reader {
        QString id;
        std::optional<QString> name;
        std::optional<QString> avatarUrl;
    };

    // Counted as the reader sees them: "❤️" or a joined family of emoji is one character.
    static constexpr qsizetype maximumCommentCharacters = 2000;
    static qsizetype characterCount(const QString &text);
    // Also bounded in code points, far above any 2,000 characters people write: a few letters
    // under piles of combining marks pass the count above and take seconds to lay out.
    static constexpr qsizetype maximumCommentCodePoints = 20000;
    // Nor a character of more code points than the longest emoji sequences come near.
    static constexpr qsizetype maximumCharacterCodePoints = 32;
    static bool isWithinCodePointBounds(const QString &text);
    // The reactions the app's picker offers; nothing else is taken.
    static const QStringList reactionEmojis;

    // Creates the table in `database`.
    explicit NewsBoard(QSqlDatabase database);

    // Reads seed/news.json: "articles" (table rows), "comments", "likes" (article id to user
    // ids) and "admins" (user ids). A missing file leaves the desk empty. Throws
    // std::runtime_error for a file that cannot be read as such.
    // Pictures and badges given as "media/...", and pictures and links to "media/..." in an
    // article's body, are served under `origin`.
    void seed(const QString &newsFile, const QUrl &origin);

    // Throw ApiError for what the route refuses (unknown article or comment 404, 400, 403).
    QJsonObject comments(const QString &articleId, const std::optional<Reader> &reader) const;
    QJsonObject postComment(const QString &articleId, const Reader &reader, const QByteArray &body);
    void deleteComment(const QString &articleId, const QString &commentId, const QString &userId);
    QJsonObject likeState(const QString &articleId, const std::optional<QString> &userId) const;
    QJsonObject toggleLike(const QString &articleId, const QString &userId);
    QJsonObject toggleReaction(const QString &articleId, const QString &commentId, const QString &userId,
                               const QByteArray &body);

private:
    struct Reaction {
        QString emoji;
        QList<QString> users;
    };
    struct Comment {
        QString id;
        QString articleId;
        std::optional<QString> userId;
        std::optional<QJsonObject> user;
        QString content;
        QString createdAt;
        QList<Reaction> reactions;
    };

    void requireArticle(const QString &articleId) const;
    Comment &requireComment(const QString &articleId, const QString &commentId);
    QJsonObject commentJson(const Comment &comment, const std::optional<QString> &readerId) const;
    QJsonArray reactionsJson(const Comment &comment, const std::optional<QString> &readerId) const;
    void updateCounts(const QString &articleId);

    QSqlDatabase m_database;
    QList<Comment> m_comments;
    QHash<QString, QSet<QString>> m_likes;
    QSet<QString> m_admins;
    int m_nextComment = 1;
};

} // namespace tunora::devserver
