import QtQuick

// The app's name as its brand writes it; callers choose the size.
Text {
    text: "TUNORA"
    textFormat: Text.PlainText
    font.family: "KawaiiRT-Mona"
    font.pixelSize: 28
    font.letterSpacing: 1
    color: Qt.rgba(255 / 255, 173 / 255, 135 / 255, 1)
}
