/*
 * Maps the desktop page's filters to their labels and back, with rawValue as the one place where a
 * label is spelled.
 */
#include "SearchFilter.h"

namespace tunora {

QString rawValue(SearchFilter filter)
{
    switch (filter) {
    case SearchFilter::all:
        return QStringLiteral("All");
    case SearchFilter::songs:
        return QStringLiteral("Songs");
    case SearchFilter::artists:
        return QStringLiteral("Artists");
    case SearchFilter::genres:
        return QStringLiteral("Genres");
    }
    return {};
}

// The candidates are listed by hand, here and in searchFilterRawValues; a new filter has to join
// both lists as well as the switch.
std::optional<SearchFilter> searchFilterFromRawValue(const QString &text)
{
    for (SearchFilter filter : {SearchFilter::all, SearchFilter::songs, SearchFilter::artists, SearchFilter::genres}) {
        if (rawValue(filter) == text)
            return filter;
    }
    return std::nullopt;
}

QStringList searchFilterRawValues()
{
    return {rawValue(SearchFilter::all), rawValue(SearchFilter::songs), rawValue(SearchFilter::artists),
            rawValue(SearchFilter::genres)};
}

} // namespace tunora
