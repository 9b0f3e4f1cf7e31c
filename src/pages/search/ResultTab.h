#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tunora {

// The tabs of the compact search page's results; the raw value is the chip's label.
enum class ResultTab { top, artists, songs };

QString rawValue(ResultTab tab);
// Only the three raw values, exactly as written, build a tab.
std::optional<ResultTab> resultTabFromRawValue(const QString &text);
QStringList resultTabRawValues();

} // namespace tunora
