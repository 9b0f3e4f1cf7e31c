#include "SearchSuggestion.h"

#include "RecordHash.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

namespace tunora {

QString SearchSuggestion::kindLabel() const
{
    const QString kind = entityType.toLower();
    if (kind == u"artist")
        return QStringLiteral("Artist");
    if (kind == u"song")
        return QStringLiteral("Song");
    if (kind == u"genre")
        return QStringLiteral("Genre");
    return QStringLiteral("Result");
}

SearchSuggestion SearchSuggestion::fromJson(const StrictJsonReader &json)
{
    return SearchSuggestion{
        .id = json.required<QString>("id"),
        .label = json.required<QString>("label"),
        .entityType = json.required<QString>("entityType"),
        .score = json.required<double>("score"),
    };
}

void SearchSuggestion::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("label", label);
    json.field("entityType", entityType);
    json.field("score", score);
}

size_t qHash(const SearchSuggestion &suggestion, size_t seed)
{
    return hashFields(seed, suggestion.id, suggestion.label, suggestion.entityType, suggestion.score);
}

} // namespace tunora
