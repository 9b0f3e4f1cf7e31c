import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// The banner at the top of the home page: a stage picture on the right, carried into the page's
// colour on the left, the headline and two buttons. It shows no catalogue data; both buttons only
// call what the page gives them.
Item {
    id: billboard
    objectName: "macBillboardSection"

    signal exploreLyrics()
    signal discoverArtists()

    implicitHeight: Math.max(340, textColumn.implicitHeight + 80)

    Item {
        id: pictureLayer
        anchors.fill: parent

        BillboardPicture {
            objectName: "billboardPicture"
            anchors.fill: parent
            source: "qrc:/qt/qml/Tunora/Pages/images/BillboardBackground.jpg"
            radius: 20
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: AppPalette.background }
                GradientStop { position: 0.4; color: Qt.rgba(AppPalette.background.r, AppPalette.background.g, AppPalette.background.b, 0.92) }
                GradientStop { position: 0.6; color: Qt.rgba(AppPalette.background.r, AppPalette.background.g, AppPalette.background.b, 0.7) }
                GradientStop { position: 0.9; color: Qt.rgba(AppPalette.background.r, AppPalette.background.g, AppPalette.background.b, 0) }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            gradient: Gradient {
                GradientStop { position: 0.7; color: "transparent" }
                GradientStop { position: 1.0; color: Qt.rgba(AppPalette.background.r, AppPalette.background.g, AppPalette.background.b, 0.4) }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.6)
    }

    ColumnLayout {
        id: textColumn
        x: 36
        y: 40
        width: billboard.width - 72
        spacing: 14

        Text {
            text: "RWANDA'S HOME OF LYRICS"
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Black
            font.letterSpacing: 2
            color: Qt.rgba(1, 1, 1, 0.7)
        }
        // One text, so the line breaks where it must and "Every" keeps its colour.
        Text {
            objectName: "headline"
            Layout.fillWidth: true
            text: "Sing <font color=\"" + AppPalette.accent + "\">Every</font> Word."
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            lineHeight: 40
            lineHeightMode: Text.FixedHeight
            font.pixelSize: 42
            font.weight: Font.Black
            color: "white"
            Accessible.role: Accessible.Heading
            Accessible.name: "Sing Every Word."
        }
        Text {
            Layout.fillWidth: true
            Layout.maximumWidth: 480
            text: "Discover lyrics from Rwanda's biggest songs, rising artists, and timeless classics — all in one place."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 15 * 1.2 + 4
            lineHeightMode: Text.FixedHeight
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.82)
        }
        Row {
            Layout.topMargin: 10
            spacing: 12

            PlainButton {
                id: exploreButton
                focusPolicy: Qt.StrongFocus
                objectName: "exploreLyricsButton"
                text: "Explore Lyrics"
                focusRadius: 14
                leftPadding: 22
                rightPadding: 22
                topPadding: 12
                bottomPadding: 12
                onClicked: billboard.exploreLyrics()
                background: Rectangle { radius: 12; color: "white" }
                contentItem: Row {
                    spacing: 6
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "magnifyingglass"
                        pixelSize: 13
                        weight: Font.Bold
                        color: AppPalette.background
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Explore Lyrics"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.Bold
                        color: AppPalette.background
                    }
                }
            }
            PlainButton {
                focusPolicy: Qt.StrongFocus
                objectName: "discoverArtistsButton"
                text: "Discover Artists"
                focusRadius: 14
                leftPadding: 22
                rightPadding: 22
                topPadding: 12
                bottomPadding: 12
                onClicked: billboard.discoverArtists()
                background: Rectangle {
                    radius: 12
                    color: "transparent"
                    border.width: 1.5
                    border.color: Qt.rgba(1, 1, 1, 0.25)
                }
                contentItem: Row {
                    spacing: 6
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "person.2.fill"
                        pixelSize: 13
                        weight: Font.Bold
                        color: "white"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Discover Artists"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.Bold
                        color: "white"
                    }
                }
            }
        }
    }
}
