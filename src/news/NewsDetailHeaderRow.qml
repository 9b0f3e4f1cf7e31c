import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.News

// The category tile, the badge link and the publication line.
RowLayout {
    id: row
    objectName: "headerRow"

    required property NewsDetailViewModel detail

    spacing: 12

    // The server's three texts share the row: each keeps its whole width while there is room, a
    // fifth of the row at least, and ends with an ellipsis past that. Each must say it fills: a
    // laid-out item that does not is held at its whole width. Natural widths come from the words,
    // never from the width given, or the row would shrink itself.
    readonly property real leastTextWidth: width / 5

    Rectangle {
        objectName: "categoryBadge"
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        Layout.minimumWidth: Math.min(implicitWidth, row.leastTextWidth)
        implicitWidth: categoryText.implicitWidth + 20
        implicitHeight: categoryText.implicitHeight + 10
        radius: 6
        color: row.detail.categoryColor
        Text {
            id: categoryText
            objectName: "categoryText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 20)
            elide: Text.ElideRight
            text: row.detail.category.toUpperCase()
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Black
            font.letterSpacing: 1.2
            color: "white"
        }
    }

    PlainButton {
        objectName: "badgeLink"
        visible: row.detail.hasBadge
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        Layout.minimumWidth: Math.min(implicitWidth, row.leastTextWidth)
        accessibleName: row.detail.badgeLabel
        focusRadius: height / 2
        onClicked: row.detail.openBadgeLink()
        contentItem: Item {
            id: badgeLabel
            implicitWidth: playSymbol.implicitWidth + badgeRow.spacing + badgeText.implicitWidth + 20
            implicitHeight: badgeRow.implicitHeight + 8
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.08)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.12)
            }
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 6
                SymbolImage { id: playSymbol; name: "play.circle.fill"; pixelSize: 13; weight: Font.Bold; color: Qt.rgba(16 / 255, 185 / 255, 129 / 255, 1) }
                Text {
                    id: badgeText
                    objectName: "badgeText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, badgeLabel.width - 20 - playSymbol.width - badgeRow.spacing)
                    elide: Text.ElideRight
                    text: row.detail.badgeLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: "white"
                }
            }
        }
    }

    Item { Layout.fillWidth: true }

    RowLayout {
        objectName: "metaRow"
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        spacing: 6
        SymbolImage { name: "clock"; pixelSize: 11; color: AppPalette.secondaryText }
        Text {
            objectName: "publishedText"
            text: row.detail.publishedText
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: AppPalette.secondaryText
        }
        Text {
            text: "•"
            color: Qt.rgba(AppPalette.secondaryText.r, AppPalette.secondaryText.g, AppPalette.secondaryText.b, 0.5)
        }
        Text {
            objectName: "authorName"
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            Layout.minimumWidth: Math.min(implicitWidth, row.leastTextWidth)
            elide: Text.ElideRight
            text: row.detail.authorName
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: AppPalette.accent
        }
    }
}
