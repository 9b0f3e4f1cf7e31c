/*
 * Chooses the words for a like, save or follow whose state could not be read, by exact,
 * case-sensitive comparison of the kind.
 */
#include "UncheckedState.h"

namespace tunora {

QString failedCheck(QStringView kind)
{
    if (kind == u"like")
        return QStringLiteral("Couldn't check whether you like this song.");
    if (kind == u"article-like")
        return QStringLiteral("Couldn't check whether you like this article.");
    if (kind == u"save")
        return QStringLiteral("Couldn't check whether you saved this song.");
    // Whatever matched nothing above, "follow" included, is worded as a follow.
    return QStringLiteral("Couldn't check whether you follow this artist.");
}

QVariantMap uncheckedLabel(QStringView kind)
{
    QString title;
    if (kind == u"like" || kind == u"article-like")
        title = QStringLiteral("Like, not checked");
    else if (kind == u"save")
        title = QStringLiteral("Save, not checked");
    else
        title = QStringLiteral("Follow, not checked");
    // The appended sentence starts with a blank because failedCheck ends in a full stop.
    return {{QStringLiteral("title"), title},
            {QStringLiteral("symbol"), QStringLiteral("questionmark.circle")},
            {QStringLiteral("description"), failedCheck(kind) + QStringLiteral(" Select to check again.")}};
}

} // namespace tunora
