#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace tunora {

// One of the search page's curated genres. `name` is what the user reads and what opens the
// genre's song list; `id` only keys the row in lists.
struct RwandanGenre {
    QString id;
    QString name;
    QString subtitle;
    QList<QColor> gradientColors; // start, then end
    QString icon;

    const QString &identity() const { return id; }
    // The record as the views read it: id, name, subtitle, startColor, endColor, icon.
    QVariantMap value() const;

    // The nine genres the page offers, in the order it shows them.
    static const QList<RwandanGenre> &curated();

    friend bool operator==(const RwandanGenre &, const RwandanGenre &) = default;
};

} // namespace tunora
