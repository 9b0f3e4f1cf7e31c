import QtQuick
import QtQuick.Layouts
import Tunora.Shell

// The one-line offline notice over a page that still has something to show.
Rectangle {
    id: banner
    objectName: "offlineBanner"

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 20
    // The translucent strip of the other platform: the window's background, lifted a little.
    color: Qt.rgba(1, 1, 1, 0.06)

    Accessible.role: Accessible.StaticText
    Accessible.name: "You're offline. Some content may be unavailable"

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        SymbolImage {
            name: "wifi.slash"
            pixelSize: 15
            weight: Font.DemiBold
            color: "white"
        }
        Text {
            objectName: "title"
            text: "You're offline"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: "white"
        }
        Text {
            text: "\u00b7"
            color: Qt.rgba(1, 1, 1, 0.5)
            font.pixelSize: 15
        }
        Text {
            objectName: "detail"
            text: "Some content may be unavailable"
            font.pixelSize: 15
            color: Qt.rgba(1, 1, 1, 0.7)
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.rgba(1, 1, 1, 0.4 * 0.25)
    }
}
