#include "MacSidebarItem.h"

#include <array>

namespace tunora {

namespace {

struct Section {
    MacSidebarItem item;
    const char *title;
    const char *symbol;
};

constexpr std::array<Section, 13> sections{{
    {MacSidebarItem::Search, "Search", "magnifyingglass"},
    {MacSidebarItem::Home, "Home", "house.fill"},
    {MacSidebarItem::Songs, "Songs", "music.note"},
    {MacSidebarItem::Stations, "Stations", "dot.radiowaves.left.and.right"},
    {MacSidebarItem::Releases, "Releases", "sparkles"},
    {MacSidebarItem::News, "News", "newspaper.fill"},
    {MacSidebarItem::Events, "Events", "calendar"},
    {MacSidebarItem::Artists, "Artists", "person.2.fill"},
    {MacSidebarItem::Likes, "Likes", "heart.fill"},
    {MacSidebarItem::Playlists, "Playlists", "music.note.list"},
    {MacSidebarItem::History, "History", "clock.arrow.circlepath"},
    {MacSidebarItem::Saves, "Saves", "arrow.down.to.line"},
    {MacSidebarItem::Following, "Following", "person.crop.circle.badge.checkmark"},
}};

const Section &section(MacSidebarItem item)
{
    return sections[size_t(item)];
}

} // namespace

QString rawValue(MacSidebarItem item)
{
    return QString::fromLatin1(section(item).title);
}

std::optional<MacSidebarItem> macSidebarItem(const QString &rawValue)
{
    for (const Section &candidate : sections) {
        if (rawValue == QLatin1StringView(candidate.title))
            return candidate.item;
    }
    return std::nullopt;
}

QString systemImage(MacSidebarItem item)
{
    return QString::fromLatin1(section(item).symbol);
}

QList<MacSidebarItem> allMacSidebarItems()
{
    QList<MacSidebarItem> items;
    for (const Section &candidate : sections)
        items.append(candidate.item);
    return items;
}

} // namespace tunora
