#pragma once

#include <QString>

namespace tunora {

// One curated radio station. The stations feature fills in the rest of its fields.
struct Station {
    QString id;
    QString name;
    QString slug;

    const QString &identity() const { return id; }

    friend bool operator==(const Station &, const Station &) = default;
};

} // namespace tunora
