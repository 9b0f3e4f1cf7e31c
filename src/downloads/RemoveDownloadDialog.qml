import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// Asks before a downloaded song is removed. Modal, so Tab stays on its two buttons; when it closes
// the focus goes back to the control that opened it. Its colours are its own, each label well
// above 4.5:1 against its button, whatever palette the window sets.
Dialog {
    id: dialog
    objectName: "removeDownloadDialog"

    // The store's message under the title; empty shows none.
    property string message

    signal confirmed()

    anchors.centerIn: parent
    modal: true
    title: "Remove Download"
    width: Math.min(parent ? parent.width - 80 : 380, 380)
    palette.button: "#26252c"
    palette.buttonText: "white"
    palette.windowText: "white"

    onOpened: cancelButton.forceActiveFocus(Qt.TabFocusReason)

    readonly property PopupFocusReturn focusReturn: PopupFocusReturn { popup: dialog }

    Text {
        objectName: "message"
        width: parent.width
        visible: text.length > 0
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "white"
    }

    footer: DialogButtonBox {
        PushButton {
            objectName: "confirmRemove"
            text: "Remove"
            palette.buttonText: "#ff6961"
            DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
            onClicked: { dialog.confirmed(); dialog.close() }
        }
        PushButton {
            id: cancelButton
            objectName: "cancelRemove"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: dialog.close()
        }
    }
}
