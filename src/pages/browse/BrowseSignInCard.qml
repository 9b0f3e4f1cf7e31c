import QtQuick
import Tunora.Shell
import Tunora.Pages

// What Likes and Following show a guest: the page's symbol, why to sign in, and "Sign In".
Item {
    id: card
    objectName: "signInCard"

    required property string symbol
    required property string title
    required property string message

    signal signIn()

    implicitHeight: Math.max(320, content.implicitHeight)

    Column {
        id: content
        anchors.centerIn: parent
        width: parent.width
        spacing: 16

        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: card.symbol
            pixelSize: 44
            color: AppPalette.accent
        }
        Text {
            objectName: "signInTitle"
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 18
            font.weight: Font.Bold
            color: "white"
        }
        Text {
            objectName: "signInMessage"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(400, parent.width)
            text: card.message
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: AppPalette.secondaryText
        }
        PlainButton {
            focusPolicy: Qt.StrongFocus
            objectName: "signInButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Sign In"
            focusRadius: 14
            leftPadding: 24
            rightPadding: 24
            topPadding: 10
            bottomPadding: 10
            onClicked: card.signIn()
            background: Rectangle {
                radius: 12
                color: AppPalette.accent
            }
            contentItem: Text {
                text: "Sign In"
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Bold
                color: AppPalette.background
            }
        }
    }
}
