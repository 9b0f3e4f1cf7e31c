import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// A home section whose load failed with nothing to show: the failure's text and a way to load
// it again. Made only when the load fails, which most starts never see.
Loader {
    id: slot

    property bool failed: false
    property string message
    signal retry()

    active: failed
    visible: active
    sourceComponent: Rectangle {
        id: failure
        objectName: "sectionFailure"

        implicitHeight: column.implicitHeight + 48
        radius: 20
        color: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
        border.width: 1
        border.color: Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.6)

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            width: Math.min(failure.width - 48, 480)
            spacing: 12

            SymbolImage {
                Layout.alignment: Qt.AlignHCenter
                name: "wifi.exclamationmark"
                pixelSize: 26
                color: AppPalette.secondaryText
            }
            Text {
                objectName: "failureMessage"
                Layout.fillWidth: true
                text: slot.message
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: AppPalette.secondaryText
            }
            PlainButton {
                focusPolicy: Qt.StrongFocus
                objectName: "tryAgainButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Try Again"
                focusRadius: 12
                leftPadding: 16
                rightPadding: 16
                topPadding: 8
                bottomPadding: 8
                onClicked: slot.retry()
                background: Rectangle {
                    radius: 10
                    color: AppPalette.accent
                }
                contentItem: Text {
                    text: "Try Again"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: AppPalette.background
                }
            }
        }
    }
}
