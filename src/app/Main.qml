import QtQuick
import QtQuick.Window

Window {
    id: window
    width: 1180
    height: 720
    visible: true
    title: "Tunora"
    color: "#0f0f12"
}
