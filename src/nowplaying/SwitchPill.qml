import QtQuick
import Tunora.Shell
import Tunora.NowPlaying

// An on/off switch drawn as a capsule with a symbol and a text.
Rectangle {
    id: pill

    required property string symbol
    required property string text
    required property bool on
    property real symbolSize: 12
    property real fontSize: 12
    property int fontWeight: Font.Medium
    property real spacing: 6
    property real horizontalInset: 14
    property real verticalInset: 6
    property color onColor: AppPalette.accent
    property color offColor: Qt.rgba(1, 1, 1, 0.85)
    property color onFill: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.25)
    property color offFill: Qt.rgba(1, 1, 1, 0.08)

    signal clicked()

    implicitWidth: row.implicitWidth + 2 * horizontalInset
    implicitHeight: row.implicitHeight + 2 * verticalInset
    radius: height / 2
    color: on ? onFill : offFill
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checked: on

    Row {
        id: row
        anchors.centerIn: parent
        spacing: pill.spacing
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: pill.symbol
            pixelSize: pill.symbolSize
            weight: Font.Bold
            color: pill.on ? pill.onColor : pill.offColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            textFormat: Text.PlainText
            font.pixelSize: pill.fontSize
            font.weight: pill.fontWeight
            color: pill.on ? pill.onColor : pill.offColor
        }
    }
    TapHandler { onTapped: pill.clicked() }
}
