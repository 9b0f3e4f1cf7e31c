import QtQuick
import Tunora.NowPlaying

// A playback time whose digits each take one cell of the widest digit's width, so that the text
// does not jitter as the seconds change (Qt 6.4 offers no tabular-figures font feature).
Item {
    id: label

    property string text
    property real pixelSize: 11
    property int weight: Font.Medium
    property color color: "white"

    readonly property real digitWidth: {
        let widest = 0;
        for (let digit = 0; digit <= 9; ++digit)
            widest = Math.max(widest, metrics.advanceWidth(String(digit)));
        return Math.ceil(widest);
    }

    implicitWidth: cells.implicitWidth
    implicitHeight: Math.ceil(metrics.height)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    FontMetrics {
        id: metrics
        font.pixelSize: label.pixelSize
        font.weight: label.weight
    }

    Row {
        id: cells
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        Repeater {
            // By length, so that a changing second redraws its cells instead of making new ones.
            model: label.text.length
            Text {
                required property int index
                readonly property string character: label.text.charAt(index)
                width: character >= "0" && character <= "9" ? label.digitWidth : implicitWidth
                horizontalAlignment: Text.AlignHCenter
                text: character
                textFormat: Text.PlainText
                font.pixelSize: label.pixelSize
                font.weight: label.weight
                color: label.color
            }
        }
    }
}
