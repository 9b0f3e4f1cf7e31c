#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tunora {

class StrictJsonReader;
class StrictJsonWriter;

// The Auto Mix session as it is kept across launches, so that a restored queue keeps its mix.
struct PersistedMixState {
    bool isActive = true;
    std::optional<QString> mixID;
    QString seedSongID;
    QStringList seenSongIDs;
    QStringList recentSongIDs;

    static PersistedMixState fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const PersistedMixState &, const PersistedMixState &) = default;
};

} // namespace tunora
