import QtQuick
import QtQuick.Controls
import Tunora.Shell
import Tunora.Playback
import Tunora.NowPlaying

// What hangs under the mini card: the timed lyrics that follow playback, or the upcoming queue
// with the AutoPlay and Crossfade switches.
Item {
    id: root

    required property PlayerController player
    required property MacPlayerPresentationViewModel presentation

    readonly property color grey: AppPalette.playerGrey

    Item {
        objectName: "flyoutLyrics"
        anchors.fill: parent
        visible: root.presentation.isLyricsFlyoutOpen
        // Each opening starts at the top; playback brings the list to the sung line.
        onVisibleChanged: {
            if (visible)
                lyricsList.positionViewAtBeginning()
        }

        TimedLyricsList {
            id: lyricsList
            objectName: "lyricsList"
            anchors.fill: parent
            visible: root.presentation.hasLyricLines
            lines: root.presentation.lyricLines
            activeIndex: root.presentation.activeLineIndex
            spacing: 14
            endPadding: 24
            sidePadding: 16
            activeSize: 16
            activeScale: 1
            inactiveSize: 14
            inactiveWeight: Font.Medium
            scrollDuration: 250
            rowAnimationDuration: 0
            onLineClicked: (index) => root.presentation.seekToLine(index)
            // A paused seek changes the line after the position.
            onActiveIndexChanged: if (visible && root.presentation.isLyricsFlyoutOpen) scrollToActive()
        }
        Connections {
            target: root.player
            enabled: lyricsList.visible && root.presentation.isLyricsFlyoutOpen
            function onPositionChanged() { lyricsList.scrollToActive() }
        }
        Text {
            anchors.centerIn: parent
            visible: !root.presentation.hasLyricLines
            text: "Play a song to see lyrics here."
            font.pixelSize: 13
            color: root.grey
        }
    }

    Column {
        objectName: "flyoutQueue"
        anchors.fill: parent
        visible: root.presentation.isQueueFlyoutOpen
        onVisibleChanged: {
            if (visible)
                upcoming.positionViewAtBeginning()
        }
        spacing: 12

        Row {
            x: 16
            topPadding: 12
            spacing: 10
            SwitchPill {
                objectName: "autoPlaySwitch"
                symbol: "infinity"
                symbolSize: 11
                fontSize: 11
                horizontalInset: 12
                text: root.presentation.autoPlayLabel
                on: root.player ? root.player.isAutoPlayEnabled : false
                offColor: Qt.rgba(1, 1, 1, 0.7)
                offFill: Qt.rgba(1, 1, 1, 0.06)
                outlineWidth: 1
                outlineColor: on ? Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.4)
                                 : Qt.rgba(1, 1, 1, 0.08)
                onClicked: root.player.toggleAutoPlay()
            }
            SwitchPill {
                objectName: "crossfadeSwitch"
                symbol: "arrow.triangle.swap"
                symbolSize: 11
                fontSize: 11
                horizontalInset: 12
                text: "Crossfade"
                on: root.presentation.isCrossfadeEnabled
                onColor: "white"
                onFill: Qt.rgba(1, 1, 1, 0.16)
                offColor: Qt.rgba(1, 1, 1, 0.7)
                offFill: Qt.rgba(1, 1, 1, 0.06)
                outlineWidth: 1
                outlineColor: Qt.rgba(1, 1, 1, 0.08)
                onClicked: root.presentation.toggleCrossfade()
            }
        }
        Item {
            x: 16
            width: parent.width - 32
            height: clear.implicitHeight
            Text {
                text: "Continue Playing"
                font.pixelSize: 13
                font.bold: true
                color: "white"
            }
            PlainButton {
                id: clear
                objectName: "clearButton"
                anchors.right: parent.right
                accessibleName: "Clear"
                onClicked: root.player.clearQueue()
                contentItem: Text {
                    text: "Clear"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: AppPalette.flyoutRed
                }
            }
        }
        Rectangle {
            x: 16
            width: parent.width - 32
            height: 1
            color: Qt.rgba(1, 1, 1, 0.08)
        }
        Item {
            width: parent.width
            height: parent.height - y
            Text {
                anchors.centerIn: parent
                visible: upcoming.count === 0
                text: "There's no music in the queue."
                font.pixelSize: 13
                color: root.grey
            }
            ListView {
                id: upcoming
                objectName: "upcomingList"
                anchors.fill: parent
                clip: true
                spacing: 8
                topMargin: 8
                bottomMargin: 8
                model: root.presentation.upcomingModel
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: Item {
                    id: row
                    required property string title
                    required property string artist
                    required property url cover
                    required property string entryID
                    width: upcoming.width
                    height: 44
                    Row {
                        x: 16
                        width: parent.width - 32
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        RemoteImage {
                            width: 36
                            height: 36
                            url: row.cover
                            cornerRadius: 6
                            placeholderSymbol: "music.note"
                            targetPixels: 80
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 36 - 20 - 20
                            spacing: 2
                            Text {
                                width: parent.width
                                text: row.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: "white"
                            }
                            Text {
                                width: parent.width
                                text: row.artist
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 11
                                color: root.grey
                            }
                        }
                        PlayerIconButton {
                            objectName: "removeButton"
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "xmark"
                            pixelSize: 10
                            weight: Font.Bold
                            frameSize: 20
                            color: Qt.rgba(1, 1, 1, 0.5)
                            accessibleName: "Remove " + row.title
                            onClicked: root.presentation.removeUpcomingEntry(row.entryID)
                        }
                    }
                }
            }
        }
    }
}
