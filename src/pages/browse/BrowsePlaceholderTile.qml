import QtQuick

// What stands in for a card while the page's data is on its way: a still, faint tile.
Rectangle {
    objectName: "placeholderTile"
    color: Qt.rgba(1, 1, 1, 0.05)
    Accessible.ignored: true
}
