import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Tunora.Auth
import Tunora.Shell

// Over the whole window while a signed-in user has no name: a dimmed backdrop that takes every
// click and a card that asks for one. There is no way to close it but to answer or sign out.
Item {
    id: dialog
    objectName: "requireNameDialog"

    required property QtObject authSession
    readonly property RequireNameDialogModel model: dialogModel

    visible: dialogModel.isVisible || opacity > 0
    opacity: dialogModel.isVisible ? 1 : 0
    scale: dialogModel.isVisible ? 1 : 0.96
    Behavior on opacity { NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
    Behavior on scale { NumberAnimation { duration: 320; easing.type: Easing.OutBack } }

    RequireNameDialogModel {
        id: dialogModel
        authSession: dialog.authSession
    }

    onVisibleChanged: if (visible) nameField.forceActiveFocus()

    // Modal: while it shows, Tab goes round its own controls, and the focus never stays on a
    // control behind the backdrop, where Space would press it.
    readonly property bool holdsFocus: dialogModel.isVisible
    readonly property var tabStops: continueButton.enabled ? [nameField, continueButton] : [nameField]

    function moveFocus(step) {
        const stops = tabStops
        let at = stops.indexOf(Window.activeFocusItem)
        at = at < 0 ? 0 : (at + step + stops.length) % stops.length
        stops[at].forceActiveFocus(step > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    // Whether `item` is one of the dialog's, or of a popup over the window (another prompt).
    function mayHold(item) {
        for (let ancestor = item; ancestor; ancestor = ancestor.parent) {
            if (ancestor === dialog || ancestor === T.Overlay.overlay)
                return true
        }
        return false
    }

    // The controls take Tab themselves before their parents see it: each passes it here.
    function tabPressed(event, step) {
        if (!holdsFocus)
            return
        event.accepted = true
        moveFocus(event.modifiers & Qt.ShiftModifier ? -1 : step)
    }

    Connections {
        target: dialog.Window.window
        enabled: dialog.holdsFocus
        function onActiveFocusItemChanged() {
            const focused = dialog.Window.activeFocusItem
            if (focused && !dialog.mayHold(focused))
                nameField.forceActiveFocus()
        }
    }

    Rectangle {
        objectName: "requireNameBackdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }
    }

    Rectangle {
        objectName: "requireNameCard"
        anchors.centerIn: parent
        width: Math.min(520, dialog.width) - 40
        height: card.implicitHeight + 48
        radius: 24
        color: AuthFormColors.card
        border.color: AuthFormColors.outline
        border.width: 1
        clip: true

        Rectangle {
            x: parent.width - 24 - 80 + 18
            y: 24 - 22
            width: 80
            height: 80
            radius: 40
            color: Qt.rgba(AuthFormColors.accent.r, AuthFormColors.accent.g, AuthFormColors.accent.b, 0.12)
        }

        ColumnLayout {
            id: card
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Rectangle {
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: 12
                    color: AuthFormColors.badge
                    border.color: AuthFormColors.outline
                    border.width: 1
                    SymbolImage { anchors.centerIn: parent; name: "person.fill"; pixelSize: 18; color: AuthFormColors.accent }
                }
                Rectangle {
                    implicitWidth: badgeRow.implicitWidth + 20
                    implicitHeight: badgeRow.implicitHeight + 8
                    radius: height / 2
                    color: Qt.rgba(AuthFormColors.accent.r, AuthFormColors.accent.g, AuthFormColors.accent.b, 0.15)
                    border.color: Qt.rgba(AuthFormColors.accent.r, AuthFormColors.accent.g, AuthFormColors.accent.b, 0.3)
                    border.width: 1
                    Row {
                        id: badgeRow
                        anchors.centerIn: parent
                        spacing: 4
                        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "star.fill"; pixelSize: 8; color: AuthFormColors.accent }
                        Text {
                            text: "Profile Setup"
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            font.weight: Font.Black
                            font.letterSpacing: 0.5
                            color: AuthFormColors.accent
                        }
                    }
                }
                Item { Layout.fillWidth: true }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    Layout.fillWidth: true
                    text: "What is your name?"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 20
                    font.bold: true
                    color: "white"
                }
                Text {
                    Layout.fillWidth: true
                    text: "Please provide your name to finish setting up your account and personalize your music experience on Tunora."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.15
                    font.pixelSize: 12
                    color: AuthFormColors.subtitle
                }
            }

            Rectangle {
                objectName: "requireNameError"
                visible: dialogModel.hasError
                Layout.fillWidth: true
                implicitHeight: errorText.implicitHeight + 24
                radius: 12
                color: Qt.rgba(239 / 255, 68 / 255, 68 / 255, 0.1)
                border.color: Qt.rgba(239 / 255, 68 / 255, 68 / 255, 0.3)
                border.width: 1
                Accessible.role: Accessible.AlertMessage
                Accessible.name: dialogModel.error
                Text {
                    id: errorText
                    objectName: "requireNameErrorText"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: dialogModel.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: AuthFormColors.error
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: "Name *"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.bold: true
                    color: AuthFormColors.fieldLabel
                }
                TextField {
                    id: nameField
                    objectName: "nameInput"
                    Layout.fillWidth: true
                    implicitHeight: 48
                    leftPadding: 14
                    rightPadding: 14
                    placeholderText: "e.g. Oren Halverd"
                    placeholderTextColor: AppPalette.placeholderText
                    inputMethodHints: Qt.ImhNoPredictiveText
                    color: "white"
                    selectionColor: AuthFormColors.accent
                    font.pixelSize: 15
                    text: dialogModel.nameInput
                    onTextEdited: dialogModel.nameInput = text
                    Keys.onTabPressed: (event) => dialog.tabPressed(event, 1)
                    Keys.onBacktabPressed: (event) => dialog.tabPressed(event, -1)
                    Accessible.name: "Name"
                    background: Rectangle {
                        radius: 12
                        color: AuthFormColors.input
                        border.color: dialogModel.nameLooksValid ? AuthFormColors.accent : AuthFormColors.outline
                        border.width: 1
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: "This name will appear on your profile and interactions across Tunora."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: AuthFormColors.note
                }
            }

            PlainButton {
                id: continueButton
                objectName: "continueButton"
                Layout.fillWidth: true
                implicitHeight: 44
                enabled: dialogModel.canSubmit
                focusPolicy: Qt.StrongFocus
                focusRadius: 12
                accessibleName: dialogModel.isSubmitting ? "Saving..." : "Continue"
                Keys.onTabPressed: (event) => dialog.tabPressed(event, 1)
                Keys.onBacktabPressed: (event) => dialog.tabPressed(event, -1)
                onClicked: dialogModel.submit()
                background: Rectangle {
                    radius: 12
                    color: !dialogModel.isSubmitting && dialogModel.nameLooksValid
                           ? AuthFormColors.accent
                           : Qt.rgba(AuthFormColors.accent.r, AuthFormColors.accent.g, AuthFormColors.accent.b, 0.6)
                    border.color: continueButton.visualFocus ? "white" : "transparent"
                    border.width: 2
                }
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        BusyIndicator {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: dialogModel.isSubmitting
                            running: dialogModel.isSubmitting
                            width: 22
                            height: 22
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: dialogModel.isSubmitting ? "Saving..." : "Continue"
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            font.weight: Font.Black
                            color: AuthFormColors.ink
                        }
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !dialogModel.isSubmitting
                            name: "arrow.right"
                            pixelSize: 12
                            color: AuthFormColors.ink
                        }
                    }
                }
            }
        }
    }
}
