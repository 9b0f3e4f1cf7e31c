import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.NowPlaying

// An on/off switch drawn as a capsule with a symbol and a text. Its state is `on`, which the
// click's handler changes in the model; assistive technology sees a checkable switch.
Switch {
    id: pill

    required property string symbol
    required property bool on
    property real symbolSize: 12
    property real fontSize: 12
    property int fontWeight: Font.Medium
    property real horizontalInset: 14
    property real verticalInset: 6
    property color onColor: AppPalette.accent
    property color offColor: Qt.rgba(1, 1, 1, 0.85)
    property color onFill: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.25)
    property color offFill: Qt.rgba(1, 1, 1, 0.08)
    property real outlineWidth: 0
    property color outlineColor: "transparent"

    leftPadding: horizontalInset
    rightPadding: horizontalInset
    topPadding: verticalInset
    bottomPadding: verticalInset
    spacing: 6
    checked: on
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    indicator: null
    Accessible.name: text

    // Voice control and switch access press through assistive technology: Qt Quick's own Press
    // answers success and leaves the switch as it was, and its Toggle flips the pill apart from
    // the model it shows. Functions by these names take their places, each listed once.
    function accessiblePressAction() {
        pill.clicked();
    }
    function accessibleToggleAction() {
        pill.clicked();
    }

    Keys.onReturnPressed: (event) => {
        event.accepted = true;
        pill.clicked();
    }
    Keys.onEnterPressed: (event) => {
        event.accepted = true;
        pill.clicked();
    }

    FocusRing {
        objectName: "focusRing"
        visible: pill.visualFocus
        radius: height / 2
    }

    background: Rectangle {
        radius: height / 2
        color: pill.on ? pill.onFill : pill.offFill
        border.width: pill.outlineWidth
        border.color: pill.outlineColor
    }
    contentItem: Row {
        spacing: pill.spacing
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: pill.symbol
            pixelSize: pill.symbolSize
            weight: Font.Bold
            color: pill.on ? pill.onColor : pill.offColor
        }
        Text {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            textFormat: Text.PlainText
            font.pixelSize: pill.fontSize
            font.weight: pill.fontWeight
            color: pill.on ? pill.onColor : pill.offColor
        }
    }
}
