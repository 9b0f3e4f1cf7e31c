import QtQuick
import QtQuick.Controls.Basic
import Tunora.Auth
import Tunora.Shell

// The modal sheet over the window that holds the sign-in sheet (or, signed in, the profile).
// Escape closes it unless a sign-in is under way.
Popup {
    id: sheet

    required property QtObject authSession
    property var contextMessage: undefined
    property Component profilePage: null

    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    readonly property bool signedIn: authSession !== null && authSession.isSignedIn
    width: Math.max(signedIn ? 500 : 480, Math.min(560, parent ? parent.width - 40 : 480))
    height: Math.max(signedIn ? 600 : 560, Math.min(640, parent ? parent.height - 40 : 560))
    // Closing gives the focus back to the control that opened the sheet.
    readonly property PopupFocusReturn focusReturn: PopupFocusReturn { popup: sheet }
    // Opened, the focus goes to the sheet's first control, so that a screen reader says where the
    // user is and Tab goes on from there, once the screen's content is in.
    onOpened: FocusMoves.enter(content, FocusMoves.reason())
    // A screen reader names the sheet, the dialog that holds the focus, by the step it shows.
    Component.onCompleted: contentItem.parent.Accessible.name = Qt.binding(() => content.item ? content.item.title : "Sign in")

    // Opens the sheet for `control`, which takes the focus back when the sheet closes, whatever
    // happened inside it (signing out drops the profile with its focused control).
    function openFrom(control) {
        focusReturn.origin = control
        open()
    }

    closePolicy: content.item && !content.item.canDismissInteractively ? Popup.NoAutoClose : Popup.CloseOnEscape

    background: Rectangle {
        radius: 16
        color: AppPalette.background
        border.color: AppPalette.border
        border.width: 1
    }

    // The sign-in sheet is compiled when the sheet first opens: named here, it and every control it
    // uses would be compiled with the window, before its first frame.
    contentItem: Loader {
        id: content
        active: sheet.opened || sheet.visible
        Component.onCompleted: setSource("AuthenticationView.qml", { authSession: sheet.authSession })
        onLoaded: {
            item.authSession = Qt.binding(() => sheet.authSession)
            item.contextMessage = Qt.binding(() => sheet.contextMessage)
            item.profilePage = Qt.binding(() => sheet.profilePage)
            item.dismissRequested.connect(sheet.close)
        }
    }
}
