#pragma once

#include <QString>
#include <QStringList>

namespace tunora::test {

// What changed from `before` to `after`, two lists of facts a test reads off what it drives
// ("call google", "sheet closed"): "+fact" for each new one in `after`'s order, then "-fact" for
// each gone, joined with "; ". A press compared this way says what it did and nothing more.
inline QString factChanges(const QStringList &before, const QStringList &after)
{
    QStringList changes;
    for (const QString &fact : after) {
        if (!before.contains(fact))
            changes.append(u'+' + fact);
    }
    for (const QString &fact : before) {
        if (!after.contains(fact))
            changes.append(u'-' + fact);
    }
    return changes.join(QStringLiteral("; "));
}

} // namespace tunora::test
