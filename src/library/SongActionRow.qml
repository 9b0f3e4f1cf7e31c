import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell

// One row of the song action menu: its symbol before its title. A submenu's row takes the
// submenu's own `symbol`.
PlainMenuItem {
    id: row

    property string symbol: subMenu && subMenu.symbol !== undefined ? subMenu.symbol : ""

    contentItem: RowLayout {
        spacing: 10
        SymbolImage {
            name: row.symbol
            pixelSize: 14
            color: row.enabled ? row.palette.windowText : row.palette.mid
        }
        Text {
            Layout.fillWidth: true
            text: row.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: row.enabled ? row.palette.windowText : row.palette.mid
            elide: Text.ElideRight
        }
    }
}
