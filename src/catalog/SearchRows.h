#pragma once

#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

namespace tunora {

// A song whose lyrics match the search text.
struct LyricsSongRow {
    QString songId;

    static LyricsSongRow fromJson(const StrictJsonReader &json)
    {
        return LyricsSongRow{json.required<QString>("songId")};
    }
};

// One answer row of the catalogue search procedure; the search uses the type and the id.
struct CandidateRow {
    QString entityType;
    QString entityId;
    QString label;
    double score = 0;

    static CandidateRow fromJson(const StrictJsonReader &json)
    {
        return CandidateRow{
            .entityType = json.required<QString>("entityType"),
            .entityId = json.required<QString>("entityId"),
            .label = json.required<QString>("label"),
            .score = json.required<double>("score"),
        };
    }
};

// The body the search procedure is called with.
struct RPCPayload {
    QString pQuery;
    qint64 pLimit = 0;

    void writeJson(StrictJsonWriter &json) const
    {
        json.field("p_query", pQuery);
        json.field("p_limit", pLimit);
    }
};

} // namespace tunora
