import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.News

// Like, comments and share, each a capsule.
RowLayout {
    id: bar
    objectName: "actionBar"

    required property NewsDetailViewModel detail
    signal commentsRequested()

    spacing: 12

    component Capsule: PlainButton {
        id: capsule
        property color fill: Qt.rgba(1, 1, 1, 0.06)
        property color stroke: Qt.rgba(1, 1, 1, 0.1)
        default property alias items: content.data
        focusRadius: height / 2
        contentItem: Item {
            implicitWidth: content.implicitWidth + 28
            implicitHeight: Math.max(content.implicitHeight, 18) + 16
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: capsule.fill
                border.width: 1
                border.color: capsule.stroke
            }
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 6
            }
        }
    }

    Capsule {
        id: likeButton
        objectName: "likeButton"
        // A state nobody could read shows neither side; a tap reads it again.
        readonly property var unchecked: bar.detail.isLikeUnknown ? bar.detail.uncheckedLike : null
        // A state still being read is not said as "not liked", though the heart is drawn empty.
        readonly property var checking: bar.detail.isLikeChecking ? bar.detail.checkingLike : null
        readonly property var undecided: unchecked ? unchecked : checking
        // Never disabled while a tap is worked on: the focus would fall off it to the sheet.
        // The page ignores taps meanwhile.
        accessibleName: (undecided ? undecided.title : bar.detail.isLiked ? "Unlike" : "Like") + ", " + bar.detail.likesCount + " Likes"
        Accessible.description: bar.detail.likeStatusText.length > 0 ? bar.detail.likeStatusText : undecided ? undecided.description : ""
        help: unchecked ? unchecked.description : ""
        fill: bar.detail.isLiked ? Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.2) : Qt.rgba(1, 1, 1, 0.06)
        stroke: bar.detail.isLiked ? Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.4) : Qt.rgba(1, 1, 1, 0.1)
        onClicked: bar.detail.toggleLike()
        // The tap is being worked on: the heart gives way to a spinner until it ends.
        BusyIndicator {
            objectName: "likeWorking"
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.detail.isLikeInFlight
            running: visible
            width: 14
            height: 14
            padding: 0
        }
        SymbolImage {
            objectName: "heartSymbol"
            anchors.verticalCenter: parent.verticalCenter
            visible: !bar.detail.isLikeInFlight
            name: likeButton.unchecked ? likeButton.unchecked.symbol : bar.detail.isLiked ? "heart.fill" : "heart"
            pixelSize: 14
            weight: Font.Bold
            color: bar.detail.isLiked ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.8)
        }
        Text {
            objectName: "likesCount"
            anchors.verticalCenter: parent.verticalCenter
            text: bar.detail.likesCount
            font.pixelSize: 13
            font.weight: Font.Bold
            color: bar.detail.isLiked ? AppPalette.accent : "white"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Likes"
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.6)
        }
    }

    Capsule {
        objectName: "commentsButton"
        // No number before the comments are read: 0 would say there are none.
        accessibleName: bar.detail.commentCountKnown ? bar.detail.commentCount + " Comments" : "Comments"
        onClicked: bar.commentsRequested()
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "bubble.left.and.bubble.right.fill"
            pixelSize: 13
            weight: Font.DemiBold
            color: Qt.rgba(96 / 255, 165 / 255, 250 / 255, 1)
        }
        Text {
            objectName: "commentsCount"
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.detail.commentCountKnown
            text: bar.detail.commentCount
            font.pixelSize: 13
            font.weight: Font.Bold
            color: "white"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Comments"
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.6)
        }
    }

    Item { Layout.fillWidth: true }

    Capsule {
        objectName: "shareButton"
        accessibleName: bar.detail.showCopiedAlert ? "Copied!" : "Share"
        onClicked: bar.detail.shareArticle()
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: bar.detail.showCopiedAlert ? "checkmark" : "square.and.arrow.up"
            pixelSize: 13
            weight: Font.DemiBold
            color: bar.detail.showCopiedAlert ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.75)
        }
        Text {
            objectName: "shareText"
            anchors.verticalCenter: parent.verticalCenter
            text: bar.detail.showCopiedAlert ? "Copied!" : "Share"
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: bar.detail.showCopiedAlert ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.75)
        }
    }
}
