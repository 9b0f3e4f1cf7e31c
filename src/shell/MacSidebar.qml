import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell

// The left column of the main window: the brand header, which leads home, a row for each section
// and the mini player at the foot. The selection belongs to the root view; the sidebar shows it
// and asks for changes through `select`.
Rectangle {
    id: sidebar
    objectName: "sidebar"

    // A MacSidebarItem value, or -1 while nothing is selected.
    required property int selectedSidebar
    // The sidebar mini player of the now-playing views; null leaves the foot empty.
    required property Component miniPlayer

    // Room left at the top for the window's title-bar strip, which the background runs under.
    property int topInset: 0

    signal select(int item)

    // The lower rows lie below the fold at the window's first size: Tab scrolls them into view.
    FocusFollower { scope: sidebar }

    color: AppPalette.background
    implicitWidth: 260
    Layout.minimumWidth: 240
    Layout.preferredWidth: 260
    Layout.maximumWidth: 320
    Layout.fillHeight: true

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: sidebar.topInset
        spacing: 0

        PlainButton {
            id: brandHeader
            objectName: "brandHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 80
            leftPadding: 24
            rightPadding: 24
            accessibleName: "Home"
            // Taken by a click as the rows take it.
            focusPolicy: Qt.StrongFocus
            onClicked: sidebar.select(MacSidebarItem.Home)

            contentItem: BrandWordmark {
                verticalAlignment: Text.AlignVCenter
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppPalette.border
        }

        Flickable {
            id: rowsArea
            objectName: "rows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: rows.implicitHeight + 10 + 16
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: rows
                y: 10
                width: rowsArea.width
                spacing: 2

                Repeater {
                    model: MacSidebarModel {}

                    delegate: MacSidebarRow {
                        width: rows.width
                        isSelected: sidebar.selectedSidebar === item
                        onClicked: sidebar.select(item)
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppPalette.border
        }

        Loader {
            objectName: "miniPlayer"
            Layout.fillWidth: true
            sourceComponent: sidebar.miniPlayer
        }
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: AppPalette.border
    }

    // Dragging the trailing edge sets the column's width within its bounds.
    Item {
        objectName: "sidebarResizeHandle"
        anchors.right: parent.right
        width: 5
        height: parent.height

        HoverHandler { cursorShape: Qt.SizeHorCursor }
        DragHandler {
            property real startWidth: 0
            target: null
            yAxis.enabled: false
            cursorShape: Qt.SizeHorCursor
            onActiveChanged: {
                if (active)
                    startWidth = sidebar.width
            }
            onTranslationChanged: {
                if (active)
                    sidebar.Layout.preferredWidth = Math.max(sidebar.Layout.minimumWidth,
                                                             Math.min(sidebar.Layout.maximumWidth,
                                                                      startWidth + translation.x))
            }
        }
    }
}
