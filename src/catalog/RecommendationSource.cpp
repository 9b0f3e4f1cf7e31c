#include "RecommendationSource.h"

#include "StrictJsonValue.h"

namespace tunora {

std::optional<RecommendationSource> recommendationSourceFromText(QStringView text)
{
    for (const auto source :
         {RecommendationSource::gemini, RecommendationSource::supabaseFallback, RecommendationSource::localReasoning}) {
        if (text == recommendationSourceText(source))
            return source;
    }
    return std::nullopt;
}

QString recommendationSourceText(RecommendationSource source)
{
    switch (source) {
    case RecommendationSource::gemini: return QStringLiteral("gemini");
    case RecommendationSource::supabaseFallback: return QStringLiteral("supabase_fallback");
    case RecommendationSource::localReasoning: return QStringLiteral("local_reasoning");
    }
    Q_UNREACHABLE();
    return {};
}

size_t qHash(RecommendationSource source, size_t seed)
{
    return qHash(recommendationSourceText(source), seed);
}

RecommendationSource JsonCodec<RecommendationSource>::read(const StrictJsonValue &value)
{
    const std::optional<RecommendationSource> source = recommendationSourceFromText(value.toText());
    if (!source)
        value.fail(QStringLiteral("not a recommendation source"));
    return *source;
}

} // namespace tunora
