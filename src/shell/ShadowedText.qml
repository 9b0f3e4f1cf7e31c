import QtQuick
import Tunora.Shell

// Plain text with soft shadows under its words: a first one, and an optional tighter second one
// (a title's two shadows). A shadow of a clear colour draws nothing.
Text {
    id: label

    property color shadowColor: Qt.rgba(0, 0, 0, 0.4)
    property real shadowRadius: 4
    property real shadowOffsetY: 2
    property color secondShadowColor: "transparent"
    property real secondShadowRadius: 2
    property real secondShadowOffsetY: 1

    textFormat: Text.PlainText

    TextShadow {
        objectName: "textShadow"
        anchors.fill: parent
        z: -1
        source: label
        color: label.shadowColor
        radius: label.shadowRadius
        offsetY: label.shadowOffsetY
    }
    TextShadow {
        objectName: "secondTextShadow"
        anchors.fill: parent
        z: -1
        source: label
        color: label.secondShadowColor
        radius: label.secondShadowRadius
        offsetY: label.secondShadowOffsetY
    }
}
