#pragma once

#include <QString>

namespace tunora {

// One published event. The events feature fills in the rest of its fields.
struct Event {
    QString id;
    QString title;
    QString slug;

    const QString &identity() const { return id; }

    friend bool operator==(const Event &, const Event &) = default;
};

} // namespace tunora
