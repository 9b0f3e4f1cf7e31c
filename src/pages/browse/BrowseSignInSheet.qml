import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tunora.Shell

// The modal sheet the Likes and Following pages open for signing in: the app's sign-in page at
// least 480 by 560 points, or a placeholder titled "Sign In" when the app gives none. Escape
// closes it unless the sign-in page is in the middle of something.
Popup {
    id: sheet
    objectName: "signInSheet"

    // The sign-in page; it may ask to close through its `dismissRequested` signal and hold the
    // sheet open through its `canDismissInteractively`.
    property Component signInPage: null
    readonly property Component placeholderPage: SectionPlaceholderPage {
        title: "Sign In"
        radius: 16
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    width: Math.max(480, Math.min(560, parent ? parent.width - 40 : 480))
    height: Math.max(560, Math.min(640, parent ? parent.height - 40 : 560))
    // Closing gives the focus back to the control that opened the sheet.
    readonly property PopupFocusReturn focusReturn: PopupFocusReturn { popup: sheet }
    // A screen reader names the sheet, the dialog that holds the focus, by the step its page shows.
    Component.onCompleted: contentItem.parent.Accessible.name = Qt.binding(
        () => content.item && typeof content.item.title === "string" ? content.item.title : "Sign in")

    closePolicy: content.item && content.item.canDismissInteractively === false ? Popup.NoAutoClose
                                                                                 : Popup.CloseOnEscape

    background: Rectangle {
        radius: 16
        color: AppPalette.background
        border.color: AppPalette.border
        border.width: 1
    }

    contentItem: Loader {
        id: content
        active: sheet.opened || sheet.visible
        sourceComponent: sheet.signInPage ? sheet.signInPage : sheet.placeholderPage
    }

    Connections {
        target: content.item
        ignoreUnknownSignals: true
        function onDismissRequested() { sheet.close() }
    }

}
