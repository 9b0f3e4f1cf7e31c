import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Library
import Tunora.Shell

// The two tabs of the profile, as one capsule; the active one filled with the accent.
Rectangle {
    id: bar

    required property ProfileViewModel model
    required property color ink

    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: AppPalette.cardFill
    border.color: AppPalette.border

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 4
        spacing: 0

        Repeater {
            model: [
                { tab: ProfileViewModel.Overview, title: "Overview" },
                { tab: ProfileViewModel.Account, title: "Account & Security" }
            ]
            delegate: PlainTab {
                id: tabButton
                required property var modelData
                active: bar.model.activeTab === modelData.tab
                objectName: "tab:" + modelData.title
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accessibleName: modelData.title
                focusRadius: height / 2
                onClicked: bar.model.selectTab(modelData.tab)
                contentItem: Rectangle {
                    implicitHeight: label.implicitHeight + 20
                    radius: height / 2
                    color: tabButton.active ? AppPalette.accent : "transparent"
                    Behavior on color { ColorAnimation { duration: 250; easing.type: Easing.OutCubic } }
                    Text {
                        id: label
                        anchors.centerIn: parent
                        text: tabButton.modelData.title
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        color: tabButton.active ? bar.ink : AppPalette.secondaryText
                    }
                }
            }
        }
    }
}
