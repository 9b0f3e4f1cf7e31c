/*
 * Maps result tabs to their labels and back; the way back compares with rawValue, so each label is
 * spelled in one place, and unknown text gives no tab instead of a default one.
 */
#include "ResultTab.h"

namespace tunora {

QString rawValue(ResultTab tab)
{
    switch (tab) {
    case ResultTab::top:
        return QStringLiteral("Top Results");
    case ResultTab::artists:
        return QStringLiteral("Artists");
    case ResultTab::songs:
        return QStringLiteral("Songs");
    }
    return {};
}

std::optional<ResultTab> resultTabFromRawValue(const QString &text)
{
    for (ResultTab tab : {ResultTab::top, ResultTab::artists, ResultTab::songs}) {
        if (rawValue(tab) == text)
            return tab;
    }
    return std::nullopt;
}

QStringList resultTabRawValues()
{
    return {rawValue(ResultTab::top), rawValue(ResultTab::artists), rawValue(ResultTab::songs)};
}

} // namespace tunora
