#include "StationSort.h"

#include <QHashFunctions>

namespace tunora {

QString StationSort::rawValue() const
{
    switch (m_case) {
    case trending:
        return QStringLiteral("trending");
    case popular:
        return QStringLiteral("popular");
    case recent:
        return QStringLiteral("recent");
    }
    return {};
}

QString StationSort::title() const
{
    const QString raw = rawValue();
    return raw.left(1).toUpper() + raw.mid(1);
}

std::optional<StationSort> StationSort::fromRawValue(QStringView text)
{
    for (const StationSort sort : allCases()) {
        if (text == sort.rawValue())
            return sort;
    }
    return std::nullopt;
}

QList<StationSort> StationSort::allCases()
{
    return {trending, popular, recent};
}

size_t qHash(StationSort sort, size_t seed)
{
    return qHash(sort.rawValue(), seed);
}

} // namespace tunora
