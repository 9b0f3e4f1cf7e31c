import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.News

// One comment: author, time, text, reaction chips, the emoji picker and, where allowed, delete.
Rectangle {
    id: card
    objectName: "commentRow"

    required property NewsDetailViewModel detail
    required property var comment

    // The emoji of a focused chip redrawn by a reaction: its new chip takes the focus back, or,
    // when it went with its last reaction, "Add reaction" does.
    property string refocusEmoji: ""
    function settleChipFocus() {
        if (card.refocusEmoji.length > 0)
            pickerButton.forceActiveFocus(Qt.OtherFocusReason)
        card.refocusEmoji = ""
    }

    function focusFirstControl() {
        (deleteButton.visible ? deleteButton : pickerButton).forceActiveFocus(Qt.TabFocusReason)
    }

    // A reader moving through the comments hears each whole: who, when, what, and its reactions
    // with the reader's own among them. Its controls below name it.
    Accessible.role: Accessible.ListItem
    Accessible.name: card.comment.spokenText

    implicitHeight: column.implicitHeight + 28
    radius: 12
    color: Qt.rgba(1, 1, 1, 0.03)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.05)

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: card.width - 28
        spacing: 10

        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            Item {
                implicitWidth: 28
                implicitHeight: 28
                RemoteImage {
                    anchors.fill: parent
                    visible: card.comment.avatarUrl.toString() !== ""
                    url: card.comment.avatarUrl
                    cornerRadius: 14
                    targetPixels: 60
                }
                Rectangle {
                    anchors.fill: parent
                    visible: card.comment.avatarUrl.toString() === ""
                    radius: 14
                    color: Qt.rgba(1, 1, 1, 0.1)
                    Text {
                        objectName: "avatarLetter"
                        anchors.centerIn: parent
                        text: card.comment.letter
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        color: "white"
                    }
                }
            }
            // The name takes the row up to the delete button and ends with an ellipsis there; a
            // laid-out text that does not fill is held at its whole width.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        objectName: "authorName"
                        Layout.fillWidth: true
                        // Whole pixels: the layout rounds a width down, and a name held at its
                        // fractional width lost its last letters to the ellipsis.
                        Layout.preferredWidth: Math.ceil(implicitWidth)
                        Layout.maximumWidth: Math.ceil(implicitWidth)
                        elide: Text.ElideRight
                        text: card.comment.authorName
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        color: "white"
                    }
                    Rectangle {
                        objectName: "adminBadge"
                        visible: card.comment.isAdmin
                        implicitWidth: adminText.implicitWidth + 8
                        implicitHeight: adminText.implicitHeight + 2
                        radius: height / 2
                        color: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.2)
                        Text {
                            id: adminText
                            anchors.centerIn: parent
                            text: "ADMIN"
                            font.pixelSize: 8
                            font.weight: Font.Black
                            color: AppPalette.accent
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
                Text {
                    objectName: "commentTime"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: card.comment.time
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: AppPalette.secondaryText
                }
            }
            PlainButton {
                id: deleteButton
                objectName: "deleteButton"
                visible: card.comment.canDelete
                // Qt keeps a hidden control in the accessibility tree, enabled and focusable: one
                // the user is not offered is taken out of it.
                Accessible.ignored: !visible
                accessibleName: "Delete " + card.comment.spokenReference
                help: "Delete comment"
                onClicked: card.detail.deleteComment(card.comment.commentId)
                contentItem: SymbolImage { name: "trash"; pixelSize: 11; color: Qt.rgba(1, 0.23, 0.19, 0.7) }
            }
        }

        Text {
            objectName: "commentContent"
            Layout.fillWidth: true
            text: card.comment.content
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(fontMetrics.height) + 3
            color: Qt.rgba(1, 1, 1, 0.92)
            FontMetrics { id: fontMetrics; font.pixelSize: 13 }
        }

        Flow {
            id: reactionRow
            objectName: "reactionRow"
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: card.comment.reactions
                onItemRemoved: (index, item) => {
                    if (item.activeFocus) {
                        card.refocusEmoji = item.emoji
                        Qt.callLater(card.settleChipFocus)
                    }
                }
                onItemAdded: (index, item) => {
                    if (card.refocusEmoji.length > 0 && item.emoji === card.refocusEmoji) {
                        card.refocusEmoji = ""
                        item.forceActiveFocus(Qt.OtherFocusReason)
                    }
                }
                delegate: PlainButton {
                    required property var modelData
                    readonly property string emoji: modelData.emoji
                    objectName: "reactionChip"
                    accessibleName: modelData.spokenName
                    focusRadius: height / 2
                    onClicked: card.detail.react(card.comment.commentId, modelData.emoji)
                    readonly property color tint: modelData.userReacted ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.85)
                    contentItem: Item {
                        implicitWidth: chipRow.implicitWidth + 16
                        implicitHeight: chipRow.implicitHeight + 6
                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: modelData.userReacted ? Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.25) : Qt.rgba(1, 1, 1, 0.06)
                            border.width: 1
                            border.color: modelData.userReacted ? Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.5) : Qt.rgba(1, 1, 1, 0.08)
                        }
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 4
                            // The server may send any text for an emoji: it ends within the row.
                            Text {
                                objectName: "reactionEmoji"
                                width: Math.min(implicitWidth, reactionRow.width - 16 - chipRow.spacing - countText.implicitWidth)
                                elide: Text.ElideRight
                                text: modelData.emoji
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: tint
                            }
                            Text {
                                id: countText
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.count
                                font.pixelSize: 11
                                font.weight: modelData.userReacted ? Font.Bold : Font.Medium
                                color: tint
                            }
                        }
                    }
                }
            }
            PlainButton {
                id: pickerButton
                objectName: "reactionPickerButton"
                accessibleName: "Add reaction to " + card.comment.spokenReference
                help: "Add reaction"
                focusRadius: height / 2
                onClicked: card.detail.toggleReactionPicker(card.comment.commentId)
                contentItem: Rectangle {
                    implicitWidth: 24
                    implicitHeight: 24
                    radius: 12
                    color: Qt.rgba(1, 1, 1, 0.06)
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "face.smiling"
                        pixelSize: 12
                        color: card.comment.pickerOpen ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.6)
                    }
                }
            }
        }

        Rectangle {
            objectName: "emojiPicker"
            visible: card.comment.pickerOpen
            implicitWidth: pickerRow.implicitWidth + 16
            implicitHeight: pickerRow.implicitHeight + 16
            radius: 12
            color: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
            border.width: 1
            border.color: AppPalette.border
            Row {
                id: pickerRow
                anchors.centerIn: parent
                spacing: 8
                Repeater {
                    model: card.detail.availableEmojis
                    delegate: PlainButton {
                        required property string modelData
                        objectName: "emojiButton"
                        // Out of the accessibility tree while the picker is closed, as above.
                        Accessible.ignored: !visible
                        accessibleName: "React " + modelData + " to " + card.comment.spokenReference
                        focusRadius: height / 2
                        onClicked: {
                            // The picker closes under the focus: "Add reaction" keeps it.
                            pickerButton.forceActiveFocus(Qt.OtherFocusReason)
                            card.detail.toggleReactionPicker(card.comment.commentId)
                            card.detail.react(card.comment.commentId, modelData)
                        }
                        contentItem: Rectangle {
                            implicitWidth: emoji.implicitWidth + 12
                            implicitHeight: emoji.implicitHeight + 12
                            radius: width / 2
                            color: Qt.rgba(1, 1, 1, 0.08)
                            Text { id: emoji; anchors.centerIn: parent; text: modelData; textFormat: Text.PlainText; font.pixelSize: 16 }
                        }
                    }
                }
            }
        }
    }
}
