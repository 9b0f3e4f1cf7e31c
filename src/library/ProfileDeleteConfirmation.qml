import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Library
import Tunora.Shell

// The modal confirmation before an account is deleted: the word DELETE must be typed.
Popup {
    id: confirmation

    required property ProfileViewModel model

    modal: true
    focus: true
    padding: 20
    width: 360
    closePolicy: Popup.CloseOnEscape
    onOpened: field.forceActiveFocus()
    onClosed: model.showDeleteConfirm = false

    background: Rectangle {
        radius: 14
        color: AppPalette.cardFill
        border.color: AppPalette.border
    }

    contentItem: ColumnLayout {
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: "Delete account? Type DELETE to confirm."
            wrapMode: Text.Wrap
            font.pixelSize: 15
            font.weight: Font.Bold
            color: "white"
        }
        Text {
            Layout.fillWidth: true
            text: "This permanently removes your account and data."
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppPalette.secondaryText
        }
        TextField {
            id: field
            objectName: "confirmationField"
            Layout.fillWidth: true
            placeholderText: "DELETE"
            text: confirmation.model.deleteText
            onTextEdited: confirmation.model.deleteText = text
            inputMethodHints: Qt.ImhNoPredictiveText
            color: "white"
            placeholderTextColor: AppPalette.placeholderText
            Accessible.name: "Type DELETE to confirm"
            // The style's own fill is the palette's light base, under white typed text.
            background: Rectangle {
                implicitHeight: 40
                radius: 8
                color: AppPalette.background
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? AppPalette.accent : AppPalette.border
            }
            Keys.onReturnPressed: if (confirmation.model.canDelete) deleteButton.clicked()
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: {
                    confirmation.model.cancelDelete()
                    confirmation.close()
                }
            }
            PushButton {
                id: deleteButton
                objectName: "confirmDeleteButton"
                text: "Delete"
                enabled: confirmation.model.canDelete
                palette.buttonText: Qt.rgba(248 / 255, 113 / 255, 113 / 255, 1)
                onClicked: {
                    confirmation.close()
                    confirmation.model.deleteAccount()
                }
            }
        }
    }
}
