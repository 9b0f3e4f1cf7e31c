pragma Singleton
import QtQuick

// The fixed colours of the sign-in sheet's forms and the onboarding overlays; they do not follow
// the app's palette.
QtObject {
    readonly property color accent: Qt.rgba(255 / 255, 173 / 255, 135 / 255, 1)
    readonly property color ink: Qt.rgba(15 / 255, 23 / 255, 42 / 255, 1)
    readonly property color card: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
    readonly property color outline: Qt.rgba(52 / 255, 50 / 255, 64 / 255, 1)
    readonly property color badge: Qt.rgba(37 / 255, 35 / 255, 47 / 255, 1)
    readonly property color input: Qt.rgba(22 / 255, 21 / 255, 26 / 255, 1)
    readonly property color fieldLabel: Qt.rgba(209 / 255, 213 / 255, 219 / 255, 1)
    readonly property color subtitle: Qt.rgba(156 / 255, 163 / 255, 175 / 255, 1)
    readonly property color note: Qt.rgba(107 / 255, 114 / 255, 128 / 255, 1)
    readonly property color error: Qt.rgba(248 / 255, 113 / 255, 113 / 255, 1)
    readonly property color errorFill: Qt.rgba(239 / 255, 68 / 255, 68 / 255, 0.12)
    readonly property color errorOutline: Qt.rgba(239 / 255, 68 / 255, 68 / 255, 0.28)
}
