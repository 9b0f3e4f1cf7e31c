#include "AdaptiveGrid.h"

#include <algorithm>
#include <cmath>

namespace tunora {

AdaptiveGrid::Layout AdaptiveGrid::layout(qreal availableWidth, qreal minimum, qreal maximum, qreal spacing)
{
    const qreal width = std::max<qreal>(availableWidth, 0);
    const qreal step = minimum + spacing;
    const int columns = step > 0 ? std::max(1, int(std::floor((width + spacing) / step))) : 1;
    const qreal share = (width - spacing * (columns - 1)) / columns;
    const qreal columnWidth = std::clamp(share, minimum, std::max(minimum, maximum));
    const qreal used = columnWidth * columns + spacing * (columns - 1);
    return Layout{columns, columnWidth, std::max<qreal>(0, (width - used) / 2)};
}

void AdaptiveGrid::setAvailableWidth(qreal width)
{
    setInput(m_availableWidth, width);
}

void AdaptiveGrid::setMinimum(qreal minimum)
{
    setInput(m_minimum, minimum);
}

void AdaptiveGrid::setMaximum(qreal maximum)
{
    setInput(m_maximum, maximum);
}

void AdaptiveGrid::setSpacing(qreal spacing)
{
    setInput(m_spacing, spacing);
}

void AdaptiveGrid::setInput(qreal &field, qreal value)
{
    if (field == value)
        return;
    field = value;
    m_layout = layout(m_availableWidth, m_minimum, m_maximum, m_spacing);
    Q_EMIT layoutChanged();
}

} // namespace tunora
