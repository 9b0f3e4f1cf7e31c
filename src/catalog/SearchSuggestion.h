#pragma once

#include <QString>

namespace tunora {

class StrictJsonReader;
class StrictJsonWriter;

// A query the search offers: a suggestion, or a correction of the one typed.
struct SearchSuggestion {
    QString id;
    QString label;
    QString entityType; // "song", "artist", "genre" or another word of the search service
    double score = 0;

    const QString &identity() const { return id; }

    // "Artist", "Song" or "Genre" for those entity types in any letter case, else "Result".
    QString kindLabel() const;

    static SearchSuggestion fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const SearchSuggestion &, const SearchSuggestion &) = default;
};

size_t qHash(const SearchSuggestion &suggestion, size_t seed = 0);

} // namespace tunora
