import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// A push button with a face, for dialogs, notices and forms: its text on the palette's button
// colour, or bare while flat, drawn as the style draws its own. Built on PlainButton, so Press,
// Space, Return and Enter all do what a click does; a click gives it the focus, as a dialog's
// buttons take it.
PlainButton {
    id: button

    property bool flat: false

    focusPolicy: Qt.StrongFocus
    padding: 6
    horizontalPadding: 8
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.flat ? button.palette.windowText : button.palette.buttonText
        opacity: button.enabled ? 1 : 0.5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 40
        visible: !button.flat || button.down
        color: button.down ? Qt.darker(button.palette.button, 1.25) : button.palette.button
    }
}
