import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Library

// A like, save or follow that failed, said where the user is: the song menu has closed by the
// time the answer comes, so the reverted button alone would go unnoticed. Stays until dismissed,
// the next change fails, or a while has passed without the pointer or the focus on it.
Rectangle {
    id: notice
    objectName: "libraryFailureNotice"

    property QtObject controller: LibraryController
    signal signInRequested()

    readonly property string message: controller ? controller.failureText : ""
    readonly property bool asksSignIn: controller ? controller.failureAsksSignIn : false

    visible: message.length > 0
    implicitWidth: Math.min(560, row.implicitWidth + 24)
    implicitHeight: row.implicitHeight + 12
    radius: 10
    color: Qt.rgba(48 / 255, 46 / 255, 56 / 255, 0.97)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.12)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    onMessageChanged: if (message.length > 0) hideTimer.restart()

    Timer {
        id: hideTimer
        interval: 8000
        running: false
        onTriggered: {
            if (hover.hovered || notice.activeFocus || signInButton.activeFocus || dismissButton.activeFocus)
                restart()
            else if (notice.controller)
                notice.controller.dismissFailure()
        }
    }

    HoverHandler { id: hover }

    Keys.onEscapePressed: controller.dismissFailure()

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 10

        Text {
            objectName: "libraryFailureText"
            Layout.fillWidth: true
            Layout.maximumWidth: 400
            text: notice.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: "white"
        }

        PushButton {
            id: signInButton
            objectName: "libraryFailureSignIn"
            visible: notice.asksSignIn
            text: "Sign In"
            // Low enough for the toolbar's strip, where the window shows the notice.
            topPadding: 4
            bottomPadding: 4
            onClicked: {
                notice.signInRequested()
                notice.controller.dismissFailure()
            }
        }

        PushButton {
            id: dismissButton
            objectName: "libraryFailureDismiss"
            text: "Dismiss"
            flat: true
            topPadding: 4
            bottomPadding: 4
            onClicked: notice.controller.dismissFailure()
        }
    }
}
