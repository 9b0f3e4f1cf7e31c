#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tunora {

// The orders the stations list can be asked for; the raw value is the list request's "sort".
class StationSort {
public:
    enum Case { trending, popular, recent };

    constexpr StationSort() = default;
    constexpr StationSort(Case value) : m_case(value) {}

    constexpr Case value() const { return m_case; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The raw value with its first letter upper-cased: "Trending".
    QString title() const;

    // Exact, letter case included; any other text is none.
    static std::optional<StationSort> fromRawValue(QStringView text);
    static QList<StationSort> allCases();

    friend constexpr bool operator==(StationSort a, StationSort b) { return a.m_case == b.m_case; }

private:
    Case m_case = trending;
};

size_t qHash(StationSort sort, size_t seed = 0);

} // namespace tunora
