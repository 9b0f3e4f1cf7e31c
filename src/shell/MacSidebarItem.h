#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

namespace MacSidebarItemType {
Q_NAMESPACE
QML_NAMED_ELEMENT(MacSidebarItem)

// The thirteen sections of the desktop shell, in the order the sidebar lists them.
enum class MacSidebarItem {
    Search,
    Home,
    Songs,
    Stations,
    Releases,
    News,
    Events,
    Artists,
    Likes,
    Playlists,
    History,
    Saves,
    Following,
};
Q_ENUM_NS(MacSidebarItem)

} // namespace MacSidebarItemType

using MacSidebarItemType::MacSidebarItem;

// The title shown in the section's row, which is also its identity.
QString rawValue(MacSidebarItem item);
// Exactly one of the thirteen titles, in its own letter case; nothing else names a section.
std::optional<MacSidebarItem> macSidebarItem(const QString &rawValue);
QString systemImage(MacSidebarItem item);
QList<MacSidebarItem> allMacSidebarItems();

} // namespace tunora
