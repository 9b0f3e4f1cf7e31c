#pragma once

#include "JsonCodec.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace tunora {

class StrictJsonValue;

// Where a recommendation answer came from; travels as its text.
enum class RecommendationSource { gemini, supabaseFallback, localReasoning };

// "gemini", "supabase_fallback", "local_reasoning"; any other text (letter case counts) is none.
std::optional<RecommendationSource> recommendationSourceFromText(QStringView text);
QString recommendationSourceText(RecommendationSource source);

size_t qHash(RecommendationSource source, size_t seed = 0);

template<>
struct JsonCodec<RecommendationSource> {
    static RecommendationSource read(const StrictJsonValue &value);
    static QString write(RecommendationSource source) { return recommendationSourceText(source); }
};

} // namespace tunora
