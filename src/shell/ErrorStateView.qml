import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell

// A page that could not load: what went wrong, verbatim, and a way to try again.
Item {
    id: errorState

    required property string message

    signal retry()

    Component.onCompleted: messageText.visible = true

    implicitWidth: content.implicitWidth + 48
    implicitHeight: content.implicitHeight + 48

    ColumnLayout {
        id: content
        anchors.centerIn: parent
        width: Math.min(errorState.width - 48, 420)
        spacing: 8

        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 6
            name: "wifi.exclamationmark"
            pixelSize: 40
            color: AppPalette.secondaryText
        }

        Text {
            Layout.fillWidth: true
            text: "Couldn’t Load Tunora"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.Bold
            color: "white"
        }

        Text {
            id: messageText
            objectName: "message"
            Layout.fillWidth: true
            // Shown once the view is made: a view made where the page failed (a Loader's) is then
            // announced as one the page shows later is.
            visible: false
            text: errorState.message
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: AppPalette.secondaryText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        PlainButton {
            id: retryButton
            objectName: "retryButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: "Try Again"
            leftPadding: 14
            rightPadding: 14
            topPadding: 6
            bottomPadding: 6
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
            onClicked: errorState.retry()

            contentItem: Text {
                text: retryButton.text
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: AppPalette.background
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 28
                radius: 6
                color: retryButton.down ? Qt.darker(AppPalette.accent, 1.15) : AppPalette.accent
                border.width: retryButton.visualFocus ? 2 : 0
                border.color: "white"
            }
        }
    }
}
