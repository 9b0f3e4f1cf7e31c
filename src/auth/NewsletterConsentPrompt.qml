import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Auth
import Tunora.Shell

// Draws nothing itself: it asks a signed-in user once, in a modal alert, whether they want the
// news e-mails. Escape answers "Not now".
Item {
    id: prompt
    objectName: "newsletterConsentPrompt"

    required property QtObject authSession
    readonly property NewsletterConsentPromptModel model: promptModel

    NewsletterConsentPromptModel {
        id: promptModel
        authSession: prompt.authSession
    }

    Connections {
        target: promptModel
        function onIsPresentedChanged() {
            if (promptModel.isPresented)
                alert.open()
            else
                alert.close()
        }
    }

    Dialog {
        id: alert
        objectName: "newsletterAlert"
        anchors.centerIn: parent
        width: Math.min(420, prompt.width - 40)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        padding: 20
        // The title names the dialog; the content draws it, in place of the header.
        title: "Stay close to the music"
        header: null

        onRejected: if (promptModel.isPresented) { promptModel.isPresented = false; promptModel.saveChoice(false) }

        background: Rectangle {
            radius: 14
            color: AuthFormColors.card
            border.color: AuthFormColors.outline
            border.width: 1
        }
        contentItem: Column {
            spacing: 12
            Text {
                width: alert.availableWidth
                text: alert.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 17
                font.bold: true
                color: "white"
            }
            Text {
                objectName: "newsletterMessage"
                width: alert.availableWidth
                text: promptModel.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: AuthFormColors.fieldLabel
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                AlertButton {
                    objectName: "notNowButton"
                    text: "Not now"
                    onClicked: { promptModel.isPresented = false; promptModel.saveChoice(false) }
                }
                AlertButton {
                    objectName: "subscribeButton"
                    text: "Yes, subscribe me"
                    primary: true
                    onClicked: { promptModel.isPresented = false; promptModel.saveChoice(true) }
                }
            }
        }
    }

    component AlertButton: PlainButton {
        id: button
        property bool primary: false
        implicitHeight: 34
        implicitWidth: label.implicitWidth + 28
        focusPolicy: Qt.StrongFocus
        focusRadius: 8
        background: Rectangle {
            radius: 8
            color: button.primary ? AuthFormColors.accent : Qt.rgba(1, 1, 1, button.hovered ? 0.16 : 0.1)
            border.color: button.visualFocus ? "white" : AuthFormColors.outline
            border.width: 1
        }
        contentItem: Text {
            id: label
            text: button.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: button.primary ? AuthFormColors.ink : "white"
        }
    }
}
