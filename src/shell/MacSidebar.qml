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

    // The lower rows lie below the fold at the window's first size: Tab scrolls them into view,
    // to the window's edge, so that the rows shown stay whole.
    FocusFollower { scope: sidebar; margin: 0 }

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

        // The room between the header and the mini player. The rows scroll in a window of whole
        // rows, so none is shown cut at the player's edge; what is left of the room stays empty
        // below them. Tab moves that window a whole row at a time.
        Item {
            id: rowsRoom
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            // The rows are all as high as the first.
            readonly property Item firstRow: rowsRepeater.count > 0 ? rowsRepeater.itemAt(0) : null
            readonly property real rowPitch: firstRow ? firstRow.height + rows.spacing : 0
            readonly property int wholeRows: rowPitch > 0
                ? Math.max(1, Math.min(rowsRepeater.count, Math.floor((height - rowsArea.y + rows.spacing) / rowPitch)))
                : 0

            Flickable {
                id: rowsArea
                objectName: "rows"
                y: 10
                width: parent.width
                height: rowsRoom.rowPitch > 0 ? rowsRoom.wholeRows * rowsRoom.rowPitch - rows.spacing : parent.height - y
                clip: true
                contentWidth: width
                contentHeight: rows.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                // A wheel step moves the rows by whole rows, as Tab does, so that the rows shown
                // stay whole; a touchpad's small moves add up to a row.
                WheelHandler {
                    property real pending: 0
                    target: null
                    onWheel: (event) => {
                        const pitch = rowsRoom.rowPitch
                        if (pitch <= 0)
                            return
                        const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y / pitch : event.angleDelta.y / 120
                        // What was left of a move the other way is dropped.
                        if (delta * pending < 0)
                            pending = 0
                        pending += delta
                        const rowsMoved = Math.trunc(pending)
                        if (rowsMoved === 0)
                            return
                        pending -= rowsMoved
                        const last = Math.max(0, rowsArea.contentHeight - rowsArea.height)
                        const from = Math.round(rowsArea.contentY / pitch) * pitch
                        rowsArea.contentY = Math.max(0, Math.min(last, from - rowsMoved * pitch))
                    }
                }
                // Always drawn while rows lie outside the window: no cut row hints at them.
                ScrollBar.vertical: ScrollBar {
                    objectName: "rowsScrollBar"
                    policy: rowsArea.contentHeight > rowsArea.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    // Clear of the selected row's bar on the trailing edge.
                    rightPadding: 5
                }

                Column {
                    id: rows
                    width: rowsArea.width
                    spacing: 2

                    Repeater {
                        id: rowsRepeater
                        model: MacSidebarModel {}

                        delegate: MacSidebarRow {
                            width: rows.width
                            isSelected: sidebar.selectedSidebar === item
                            onClicked: sidebar.select(item)
                        }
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
