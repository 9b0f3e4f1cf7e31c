/*
 * Converts the preference to and from JSON under the same keys in both directions. Only syncError
 * may be absent when reading; the other fields are required, so the struct's defaults never stand
 * in for a missing one.
 */
#include "NewsEmailPreference.h"

#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

namespace tunora {

NewsEmailPreference NewsEmailPreference::fromJson(const StrictJsonReader &json)
{
    return NewsEmailPreference{
        .subscribed = json.required<bool>("subscribed"),
        .promptCompleted = json.required<bool>("promptCompleted"),
        .syncStatus = json.required<QString>("syncStatus"),
        .syncError = json.optional<QString>("syncError"),
    };
}

void NewsEmailPreference::writeJson(StrictJsonWriter &json) const
{
    json.field("subscribed", subscribed);
    json.field("promptCompleted", promptCompleted);
    json.field("syncStatus", syncStatus);
    json.field("syncError", syncError);
}

} // namespace tunora
