#pragma once

#include <QString>

#include <optional>

namespace tunora {

class StrictJsonReader;
class StrictJsonWriter;

// The short artist record carried inside a song, persisted with it and embedded in song rows.
struct ArtistSummary {
    std::optional<QString> id;
    QString name;
    std::optional<QString> slug;

    // The key lists and views use; a summary may have none.
    const std::optional<QString> &identity() const { return id; }

    static ArtistSummary fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const ArtistSummary &, const ArtistSummary &) = default;
};

size_t qHash(const ArtistSummary &artist, size_t seed = 0);

} // namespace tunora
