/*
 * Keeps a flat list of comments and reports each change to it as narrowly as it can, so that views
 * redraw only what differs. Comments enter through a merge or an append, and data() derives
 * display values, permissions and spoken sentences from the stored comment on demand. The reader's
 * id and the open picker's comment id are held beside the list and affect one role each.
 * NewsDetailViewModel listens to the row insert and remove signals, so every change of the list's
 * length has to go through the begin/end pairs.
 */
#include "NewsCommentListModel.h"

#include "NewsDetailViewModel.h"

#include <algorithm>
#include <utility>

namespace tunora {

using namespace Qt::StringLiterals;

NewsCommentListModel::NewsCommentListModel(QObject *parent) : QAbstractListModel(parent) {}

// Finds the first row at or after from. With a repeated id, callers that start at 0 therefore act
// on its first row only.
int NewsCommentListModel::rowOf(const QString &commentId, int from) const
{
    for (int row = from; row < m_comments.size(); ++row) {
        if (m_comments[row].id == commentId)
            return row;
    }
    return -1;
}

// An empty role list tells views that any role may have changed, which suits setComments, where
// the whole comment is replaced.
void NewsCommentListModel::changed(int row, const QList<int> &roles)
{
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, roles);
}

// For example, rows A, B, C merged with C, A, D: B is removed, C moves from row 1 to row 0, A
// already stands at row 1, and D is inserted at row 2. An empty list removes every row, which is
// how clear() works.
void NewsCommentListModel::setComments(const QList<NewsComment> &comments)
{
    const auto contains = [&comments](const QString &id) {
        return std::any_of(comments.begin(), comments.end(), [&](const NewsComment &c) { return c.id == id; });
    };
    // Rows the new list no longer has go first, from the bottom up.
    for (int row = int(m_comments.size()) - 1; row >= 0; --row) {
        if (contains(m_comments[row].id))
            continue;
        beginRemoveRows({}, row, row);
        m_comments.removeAt(row);
        endRemoveRows();
    }
    // Then the new list, row by row: a kept row moves to its place and takes the new value.
    for (int row = 0; row < comments.size(); ++row) {
        const NewsComment &wanted = comments[row];
        // Rows above this one are already settled, so the search starts here. If the new list
        // holds an id twice, the second one cannot match the row placed for the first and gets a
        // row of its own.
        const int found = rowOf(wanted.id, row);
        if (found < 0) {
            beginInsertRows({}, row, row);
            m_comments.insert(row, wanted);
            endInsertRows();
            continue;
        }
        if (found != row) {
            // found is greater than row here, so this is always a move upwards and row is the
            // final position. A downward move would need a different destination index, since Qt
            // counts it before the row is taken out.
            beginMoveRows({}, found, found, {}, row);
            m_comments.move(found, row);
            endMoveRows();
        }
        // Unchanged comments emit nothing, so a reload with the same content leaves their
        // delegates alone.
        if (!(m_comments[row] == wanted)) {
            m_comments[row] = wanted;
            changed(row);
        }
    }
    // Whatever is left past the new list's end repeats an id the list already holds.
    if (m_comments.size() > comments.size()) {
        beginRemoveRows({}, int(comments.size()), int(m_comments.size()) - 1);
        m_comments.resize(comments.size());
        endRemoveRows();
    }
}

void NewsCommentListModel::append(const NewsComment &comment)
{
    const int row = int(m_comments.size());
    beginInsertRows({}, row, row);
    m_comments.append(comment);
    endInsertRows();
}

int NewsCommentListModel::removeAll(const QString &commentId)
{
    int removed = 0;
    // Going from the bottom up keeps the rows still to be checked at their indexes after a
    // removal.
    for (int row = int(m_comments.size()) - 1; row >= 0; --row) {
        if (m_comments[row].id != commentId)
            continue;
        beginRemoveRows({}, row, row);
        m_comments.removeAt(row);
        endRemoveRows();
        ++removed;
    }
    return removed;
}

// The result tells whether the comment is in the list, not whether anything changed: equal
// reactions return true without a signal.
bool NewsCommentListModel::setReactions(const QString &commentId, const QList<CommentReactionSummary> &reactions)
{
    const int row = rowOf(commentId);
    if (row < 0)
        return false;
    if (m_comments[row].reactions != reactions) {
        m_comments[row].reactions = reactions;
        // The spoken sentence lists the reactions too, so both roles go stale together.
        changed(row, {ReactionsRole, SpokenTextRole});
    }
    return true;
}

std::optional<QList<CommentReactionSummary>> NewsCommentListModel::reactions(const QString &commentId) const
{
    const int row = rowOf(commentId);
    if (row < 0)
        return std::nullopt;
    return m_comments[row].reactions;
}

void NewsCommentListModel::setCurrentUserId(const QString &userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    // Whether a comment can be deleted depends on the reader, so all rows are announced. On an
    // empty list the last index would be -1, hence the check.
    if (!m_comments.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_comments.size()) - 1), {CanDeleteRole});
}

void NewsCommentListModel::setPickerCommentId(const std::optional<QString> &commentId)
{
    if (m_pickerCommentId == commentId)
        return;
    // The new id is stored before any signal, because a view may call data() from within
    // dataChanged. At most two rows are announced, the one that closes and the one that opens; an
    // id without a row is skipped.
    const std::optional<QString> before = std::exchange(m_pickerCommentId, commentId);
    for (const std::optional<QString> &id : {before, commentId}) {
        if (const int row = id ? rowOf(*id) : -1; row >= 0)
            changed(row, {PickerOpenRole});
    }
}

int NewsCommentListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_comments.size());
}

QVariant NewsCommentListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, one of another model or one past the end yields an empty value instead of
    // reading outside the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NewsComment &comment = m_comments[index.row()];
    // The fallback is for an absent name only; a name that is present but empty is passed on as it
    // is.
    const auto author = [&comment] { return comment.user.name.value_or(u"Tunora Listener"_s); };
    switch (role) {
    case CommentIdRole:
        return comment.id;
    case AuthorNameRole:
        return author();
    case AvatarUrlRole:
        return comment.user.avatarUrl.value_or(QUrl());
    case LetterRole:
        return NewsDetailViewModel::avatarLetter(comment.user.name);
    case IsAdminRole:
        return NewsDetailViewModel::isAdmin(comment.user.role);
    case TimeRole:
        return comment.relativeCreatedText();
    case ContentRole:
        return comment.content;
    case CanDeleteRole:
        return NewsDetailViewModel::offersDelete(comment, m_userId);
    case ReactionsRole: {
        // Built once for all the reactions of the comment. Each spoken name then reads like "🔥 1,
        // on the comment by Eric, 2h ago", so equal emojis on different comments can be told
        // apart.
        const QString reference = spokenReference(author(), comment.relativeCreatedText());
        QVariantList reactions;
        for (const CommentReactionSummary &reaction : comment.reactions)
            reactions.append(QVariantMap{{u"emoji"_s, reaction.emoji},
                                         {u"count"_s, reaction.count},
                                         {u"userReacted"_s, reaction.userReacted},
                                         {u"spokenName"_s, spokenReaction(reaction) + u", on "_s + reference}});
        return reactions;
    }
    case PickerOpenRole:
        return m_pickerCommentId == comment.id;
    case SpokenTextRole:
        return spokenComment(author(), NewsDetailViewModel::isAdmin(comment.user.role), comment.relativeCreatedText(),
                             comment.content, comment.reactions);
    case SpokenReferenceRole:
        return spokenReference(author(), comment.relativeCreatedText());
    default:
        return {};
    }
}

QHash<int, QByteArray> NewsCommentListModel::roleNames() const
{
    // Delegates reach the values by these names, so renaming one breaks the QML that uses it.
    return {{CommentIdRole, "commentId"},   {AuthorNameRole, "authorName"}, {AvatarUrlRole, "avatarUrl"},
            {LetterRole, "letter"},         {IsAdminRole, "isAdmin"},       {TimeRole, "time"},
            {ContentRole, "content"},       {CanDeleteRole, "canDelete"},   {ReactionsRole, "reactions"},
            {PickerOpenRole, "pickerOpen"}, {SpokenTextRole, "spokenText"}, {SpokenReferenceRole, "spokenReference"}};
}

QString NewsCommentListModel::spokenReference(const QString &author, const QString &time)
{
    return time.isEmpty() ? u"the comment by "_s + author : u"the comment by "_s + author + u", "_s + time;
}

QString NewsCommentListModel::spokenReaction(const CommentReactionSummary &reaction)
{
    const QString said = reaction.emoji + u' ' + QString::number(reaction.count);
    return reaction.userReacted ? said + u", including yours"_s : said;
}

QString NewsCommentListModel::spokenComment(const QString &author, bool isAdmin, const QString &time,
                                            const QString &content, const QList<CommentReactionSummary> &reactions)
{
    QString said = author;
    if (isAdmin)
        said += u", admin"_s;
    if (!time.isEmpty())
        said += u", "_s + time;
    said += u": "_s + content.trimmed();
    if (reactions.isEmpty())
        return said;
    // The reactions follow as a sentence of their own, whatever the comment ends with.
    if (!said.endsWith(u'.') && !said.endsWith(u'!') && !said.endsWith(u'?') && !said.endsWith(u'…'))
        said += u'.';
    // Semicolons separate the reactions because one of them may contain a comma itself, as in "❤️
    // 2, including yours; 🔥 1".
    QStringList each;
    for (const CommentReactionSummary &reaction : reactions)
        each.append(spokenReaction(reaction));
    return said + u" Reactions: "_s + each.join(u"; "_s) + u'.';
}

} // namespace tunora
