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

    Rectangle {
        objectName: "categoryBadge"
        implicitWidth: categoryText.implicitWidth + 20
        implicitHeight: categoryText.implicitHeight + 10
        radius: 6
        color: row.detail.categoryColor
        Text {
            id: categoryText
            anchors.centerIn: parent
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
        accessibleName: row.detail.badgeLabel
        focusRadius: height / 2
        onClicked: row.detail.openBadgeLink()
        contentItem: Item {
            implicitWidth: badgeRow.implicitWidth + 20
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
                SymbolImage { name: "play.circle.fill"; pixelSize: 13; weight: Font.Bold; color: Qt.rgba(16 / 255, 185 / 255, 129 / 255, 1) }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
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

    Row {
        objectName: "metaRow"
        spacing: 6
        SymbolImage { name: "clock"; pixelSize: 11; color: AppPalette.secondaryText; anchors.verticalCenter: parent.verticalCenter }
        Text {
            objectName: "publishedText"
            anchors.verticalCenter: parent.verticalCenter
            text: row.detail.publishedText
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: AppPalette.secondaryText
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "•"
            color: Qt.rgba(AppPalette.secondaryText.r, AppPalette.secondaryText.g, AppPalette.secondaryText.b, 0.5)
        }
        Text {
            objectName: "authorName"
            anchors.verticalCenter: parent.verticalCenter
            text: row.detail.authorName
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: AppPalette.accent
        }
    }
}
