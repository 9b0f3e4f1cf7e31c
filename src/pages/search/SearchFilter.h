#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tunora {

// The result filters of the desktop search page; the raw value is also the chip's label.
enum class SearchFilter { all, songs, artists, genres };

QString rawValue(SearchFilter filter);
// Only the four raw values, exactly as written, build a filter.
std::optional<SearchFilter> searchFilterFromRawValue(const QString &text);
// The raw values in case order.
QStringList searchFilterRawValues();

} // namespace tunora
