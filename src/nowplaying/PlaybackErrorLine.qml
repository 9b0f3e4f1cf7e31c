import QtQuick
import Tunora.Shell
import Tunora.Playback
import Tunora.NowPlaying

// Why the current song does not play, as the player last reported it; nothing while it plays.
// Its user gives the width; the text wraps over up to three lines.
Item {
    id: line
    objectName: "errorMessage"

    required property PlayerController player
    property real pixelSize: 11
    readonly property string message: player ? player.errorMessage : ""

    visible: message.length > 0
    implicitHeight: visible ? Math.max(mark.implicitHeight, label.implicitHeight) : 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    SymbolImage {
        id: mark
        name: "exclamationmark.triangle.fill"
        pixelSize: line.pixelSize
        color: AppPalette.alertRed
    }
    Text {
        id: label
        objectName: "errorText"
        x: mark.width + 5
        width: line.width - x
        text: line.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        font.pixelSize: line.pixelSize
        font.weight: Font.Medium
        color: AppPalette.alertRed
    }
}
