#pragma once

#include "Song.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QQuickItem;
class QQuickWindow;

namespace tunora::test {

// Records what the pages push on their stack.
class RecordingNavigator final : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void push(const QVariantMap &value) { pushed.append(value); }
    QList<QVariantMap> pushed;
};

// A song titled "Title <id>".
Song songWith(const QString &id, const QString &slug, std::optional<ArtistSummary> artist);

// The object names of a song menu's rows in order: "-" for a row without one (the divider), a
// submenu by its own name.
QStringList menuRowNames(QObject *menu);
// The row of `menu` with this object name; null when there is none.
QQuickItem *menuRow(QObject *menu, const QString &name);

// How a user opens a song's menu: as a row's context menu, or with its menu button (a click, or
// Return with the button focused).
enum class MenuOpening { RightClick, MenuKey, ShiftF10, ButtonClick, ButtonKey };
// Opens the song menu of `row` in `window`: a click in its middle, or the key with `row` focused.
// The song menu that opened, or null when none did.
QObject *openContextMenu(QQuickWindow &window, QQuickItem *row, MenuOpening how);
// The same from `origin` for `menu`, a song menu that belongs elsewhere (a page's toolbar).
QObject *openContextMenu(QQuickWindow &window, QQuickItem *origin, MenuOpening how, QObject *menu);
// Qt 6.4 keeps a texture of an opened menu past the end of the process, which LeakSanitizer
// reports (seen for menus opened with the pointer, and with keys on the search page): the menu
// cases run in registrations of their own without the leak check, which set
// TUNORA_POINTER_CASES. True when this run is not one of them.
bool leavesPointerCaseOut(MenuOpening how);
// The song menu (SongActionItems) that belongs to `owner`, or null.
QObject *songMenuOf(QObject *owner);
// Chooses the row of an open menu as the user who opened it would: with the arrow keys and Space
// after a key, with a click after a click. False when the menu has no such row.
bool chooseMenuRow(QQuickWindow &window, QObject *menu, const QString &name, MenuOpening how);

// "<song id> <source>" for each entry of a player's queue, in order.
template<typename Player>
QStringList queueLines(const Player &player)
{
    QStringList lines;
    for (const auto &entry : player.queue())
        lines.append(entry.song.id + u' ' + entry.source);
    return lines;
}

} // namespace tunora::test
