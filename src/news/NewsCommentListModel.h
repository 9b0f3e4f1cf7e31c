#pragma once

#include "NewsArticle.h"

#include <QAbstractListModel>

#include <optional>

namespace tunora {

// An article's comments as rows. A new list is merged row by row (kept rows stay, new ones are
// inserted, gone ones removed), so posting, deleting or reloading keeps the other rows' delegates,
// with the reader's scroll and focus.
class NewsCommentListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        CommentIdRole = Qt::UserRole + 1,
        AuthorNameRole,
        AvatarUrlRole,
        LetterRole,
        IsAdminRole,
        TimeRole,
        ContentRole,
        CanDeleteRole,
        ReactionsRole,
        PickerOpenRole,
        // What a screen reader hears of the comment (spokenComment), and how the controls on it
        // name it (spokenReference).
        SpokenTextRole,
        SpokenReferenceRole,
    };

    explicit NewsCommentListModel(QObject *parent = nullptr);

    const QList<NewsComment> &comments() const { return m_comments; }
    void setComments(const QList<NewsComment> &comments);
    void append(const NewsComment &comment);
    // Removes every row with this id (a list read from the server may repeat one); how many.
    int removeAll(const QString &commentId);
    bool setReactions(const QString &commentId, const QList<CommentReactionSummary> &reactions);
    std::optional<QList<CommentReactionSummary>> reactions(const QString &commentId) const;
    void clear() { setComments({}); }

    // Who reads: what the delete button's presence depends on.
    void setCurrentUserId(const QString &userId);
    // The comment whose emoji picker is open, if any.
    void setPickerCommentId(const std::optional<QString> &commentId);

    // "the comment by Eric, 2h ago": what a control on the comment names.
    static QString spokenReference(const QString &author, const QString &time);
    // "❤️ 2, including yours" or "🔥 1".
    static QString spokenReaction(const CommentReactionSummary &reaction);
    // "Eric, admin, 2h ago: Who played bass? Reactions: ❤️ 2, including yours; 🔥 1."
    static QString spokenComment(const QString &author, bool isAdmin, const QString &time, const QString &content,
                                 const QList<CommentReactionSummary> &reactions);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    int rowOf(const QString &commentId, int from = 0) const;
    void changed(int row, const QList<int> &roles = {});

    QList<NewsComment> m_comments;
    QString m_userId;
    std::optional<QString> m_pickerCommentId;
};

} // namespace tunora
