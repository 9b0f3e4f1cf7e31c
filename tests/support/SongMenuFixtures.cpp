/*
 * Builds songs for menu tests and drives an open song menu the way a user would, with synthesised
 * mouse and key events. Menus are handled as plain QObjects through their properties and invokable
 * methods. A test opens a menu with openContextMenu(), which returns it once it is open, then
 * hands it to menuRowNames() or chooseMenuRow(). The same MenuOpening should go to both steps,
 * since it decides between pointer and keyboard.
 */
#include "SongMenuFixtures.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace tunora::test {

namespace {

// The item stays null when the call fails or the index names no row, so callers check it before
// use.
QQuickItem *menuItemAt(QObject *menu, int index)
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
}

} // namespace

Song songWith(const QString &id, const QString &slug, std::optional<ArtistSummary> artist)
{
    Song song;
    song.id = id;
    song.slug = slug;
    song.title = QStringLiteral("Title ") + id;
    song.artist = std::move(artist);
    return song;
}

QStringList menuRowNames(QObject *menu)
{
    QStringList names;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = menuItemAt(menu, i);
        // A submenu's row has the submenu in its subMenu property, and the name is read from
        // there, not from the row.
        QObject *subMenu = item ? item->property("subMenu").value<QObject *>() : nullptr;
        const QString name = subMenu ? subMenu->objectName() : item ? item->objectName() : QString();
        names.append(name.isEmpty() ? QStringLiteral("-") : name);
    }
    return names;
}

// Only the row's own name is compared, so a submenu name that menuRowNames() lists need not be
// found here.
QQuickItem *menuRow(QObject *menu, const QString &name)
{
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = menuItemAt(menu, i);
        if (item && item->objectName() == name)
            return item;
    }
    return nullptr;
}

// Being set is what counts: even TUNORA_POINTER_CASES=0 makes this false.
bool leavesPointerCaseOut(MenuOpening how)
{
    Q_UNUSED(how);
    return !qEnvironmentVariableIsSet("TUNORA_POINTER_CASES");
}

QObject *songMenuOf(QObject *owner)
{
    return owner ? owner->findChild<QObject *>(QStringLiteral("songActionItems")) : nullptr;
}

QObject *openContextMenu(QQuickWindow &window, QQuickItem *row, MenuOpening how)
{
    return openContextMenu(window, row, how, songMenuOf(row));
}

QObject *openContextMenu(QQuickWindow &window, QQuickItem *row, MenuOpening how, QObject *menu)
{
    if (!menu)
        return nullptr;
    switch (how) {
    case MenuOpening::RightClick:
        QTest::mouseClick(&window, Qt::RightButton, {}, row->mapToScene(row->boundingRect().center()).toPoint());
        break;
    case MenuOpening::MenuKey:
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Menu);
        break;
    case MenuOpening::ShiftF10:
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_F10, Qt::ShiftModifier);
        break;
    case MenuOpening::ButtonClick:
        QTest::mouseClick(&window, Qt::LeftButton, {}, row->mapToScene(row->boundingRect().center()).toPoint());
        break;
    case MenuOpening::ButtonKey:
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Return);
        break;
    }
    // Popups report opened only after their enter transition, so this runs the event loop until
    // then, for at most 5 seconds.
    if (!QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }, 5000))
        return nullptr;
    return menu;
}

bool chooseMenuRow(QQuickWindow &window, QObject *menu, const QString &name, MenuOpening how)
{
    QQuickItem *row = menuRow(menu, name);
    if (!row)
        return false;
    if (how == MenuOpening::RightClick || how == MenuOpening::ButtonClick) {
        QTest::mouseClick(&window, Qt::LeftButton, {}, row->mapToScene(row->boundingRect().center()).toPoint());
        return true;
    }
    const int count = menu->property("count").toInt();
    // The bound ends the walk when the row cannot be reached. From currentIndex -1 with the row at
    // 2, three presses arrive if no row is skipped.
    for (int step = 0; step < count && menuItemAt(menu, menu->property("currentIndex").toInt()) != row; ++step)
        QTest::keyClick(&window, Qt::Key_Down);
    if (menuItemAt(menu, menu->property("currentIndex").toInt()) != row)
        return false;
    QTest::keyClick(&window, Qt::Key_Space);
    return true;
}

} // namespace tunora::test
