import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.News

// The heading, the composer (or the sign-in card) and the comments in their loading, failed,
// empty or listed state.
ColumnLayout {
    id: section
    objectName: "commentsSection"

    required property NewsDetailViewModel detail

    spacing: 18

    Row {
        Layout.topMargin: 8
        spacing: 8
        SymbolImage { name: "bubble.left.and.bubble.right.fill"; pixelSize: 16; color: AppPalette.accent; anchors.verticalCenter: parent.verticalCenter }
        Text {
            objectName: "commentsHeading"
            // A count only of comments read: while they load or could not be, it would claim none.
            text: section.detail.commentCountKnown ? "Comments (" + section.detail.commentCount + ")" : "Comments"
            font.pixelSize: 18
            font.weight: Font.Bold
            color: "white"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    // Signed out: the way in.
    Rectangle {
        objectName: "signInPrompt"
        visible: !section.detail.signedIn
        Layout.fillWidth: true
        implicitHeight: promptRow.implicitHeight + 28
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.04)
        RowLayout {
            id: promptRow
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 12
            Column {
                Layout.fillWidth: true
                spacing: 2
                Text { text: "Join the conversation"; font.pixelSize: 13; font.weight: Font.Bold; color: "white" }
                Text {
                    width: parent.width
                    text: "Sign in to share your thoughts and react to comments."
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: AppPalette.secondaryText
                }
            }
            PlainButton {
                objectName: "signInButton"
                accessibleName: "Sign In"
                focusRadius: height / 2
                onClicked: section.detail.requestSignIn()
                contentItem: Rectangle {
                    implicitWidth: signInText.implicitWidth + 28
                    implicitHeight: signInText.implicitHeight + 14
                    radius: height / 2
                    color: AppPalette.accent
                    Text {
                        id: signInText
                        anchors.centerIn: parent
                        text: "Sign In"
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        color: Qt.rgba(15 / 255, 23 / 255, 42 / 255, 1)
                    }
                }
            }
        }
    }

    // Signed in: the composer.
    Rectangle {
        objectName: "commentComposer"
        visible: section.detail.signedIn
        Layout.fillWidth: true
        implicitHeight: composerRow.implicitHeight + 28
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.04)
        RowLayout {
            id: composerRow
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 12
            Item {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 32
                implicitHeight: 32
                RemoteImage {
                    anchors.fill: parent
                    visible: section.detail.composerAvatarUrl.toString() !== ""
                    url: section.detail.composerAvatarUrl
                    cornerRadius: 16
                    targetPixels: 64
                }
                Rectangle {
                    anchors.fill: parent
                    visible: section.detail.composerAvatarUrl.toString() === ""
                    radius: 16
                    color: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.2)
                    Text {
                        anchors.centerIn: parent
                        text: section.detail.composerLetter
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        color: AppPalette.accent
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                TextArea {
                    id: field
                    objectName: "commentField"
                    Layout.fillWidth: true
                    // Two lines at least, five at most; longer text scrolls inside.
                    Layout.preferredHeight: Math.min(Math.max(contentHeight, 2 * lineHeightPx), 5 * lineHeightPx) + 20
                    readonly property real lineHeightPx: Math.ceil(fontMetrics.height)
                    FontMetrics { id: fontMetrics; font: field.font }
                    placeholderText: "Write a comment…"
                    placeholderTextColor: AppPalette.placeholderText
                    text: section.detail.commentText
                    onTextChanged: if (text !== section.detail.commentText) section.detail.commentText = text
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 13
                    color: "white"
                    padding: 10
                    activeFocusOnTab: true
                    Accessible.name: "Write a comment…"
                    background: Rectangle { radius: 10; color: Qt.rgba(1, 1, 1, 0.05) }
                    // Tab leaves the field, as everywhere else on the page.
                    Keys.onTabPressed: (event) => {
                        event.accepted = true
                        field.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    }
                    Keys.onBacktabPressed: (event) => {
                        event.accepted = true
                        field.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    }
                }
                RowLayout {
                    Text {
                        objectName: "commentTooLong"
                        Layout.fillWidth: true
                        visible: section.detail.isCommentTooLong
                        text: section.detail.commentLimitMessage
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Qt.rgba(1, 0.42, 0.42, 1)
                    }
                    Item { Layout.fillWidth: true; visible: !section.detail.isCommentTooLong }
                    PlainButton {
                        objectName: "postButton"
                        enabled: section.detail.canPost
                        accessibleName: "Post"
                        focusRadius: height / 2
                        onClicked: section.detail.submitComment()
                        contentItem: Rectangle {
                            implicitWidth: postRow.implicitWidth + 28
                            implicitHeight: postRow.implicitHeight + 12
                            radius: height / 2
                            color: section.detail.commentText.trim().length > 0 ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.3)
                            Row {
                                id: postRow
                                anchors.centerIn: parent
                                spacing: 6
                                BusyIndicator {
                                    visible: section.detail.isSubmittingComment
                                    running: visible
                                    width: 14
                                    height: 14
                                    padding: 0
                                }
                                SymbolImage {
                                    visible: !section.detail.isSubmittingComment
                                    name: "paperplane.fill"
                                    pixelSize: 11
                                    weight: Font.Bold
                                    color: Qt.rgba(15 / 255, 23 / 255, 42 / 255, 1)
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Post"
                                    font.pixelSize: 12
                                    font.weight: Font.Bold
                                    color: Qt.rgba(15 / 255, 23 / 255, 42 / 255, 1)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    BusyIndicator {
        objectName: "commentsLoading"
        visible: section.detail.isLoadingComments
        running: visible
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        Layout.bottomMargin: 24
    }

    // A first load that failed says so: an empty list here is not "no comments". It stands where
    // the empty state would, drawn as it is.
    Rectangle {
        objectName: "commentsFailed"
        visible: !section.detail.isLoadingComments && section.detail.commentsFailed && section.detail.commentCount === 0
        Layout.fillWidth: true
        implicitHeight: failedColumn.implicitHeight + 56
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.02)
        Column {
            id: failedColumn
            anchors.centerIn: parent
            width: parent.width - 28
            spacing: 10
            Text {
                objectName: "commentsFailedText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Comments could not be loaded."
                font.pixelSize: 13
                color: Qt.rgba(1, 1, 1, 0.7)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            PlainButton {
                objectName: "commentsRetryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                accessibleName: "Try Again"
                focusRadius: height / 2
                onClicked: section.detail.retryComments()
                contentItem: Rectangle {
                    implicitWidth: retryText.implicitWidth + 28
                    implicitHeight: retryText.implicitHeight + 12
                    radius: height / 2
                    color: AppPalette.accent
                    Text {
                        id: retryText
                        anchors.centerIn: parent
                        text: "Try Again"
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        color: AppPalette.background
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "commentsEmptyState"
        visible: !section.detail.isLoadingComments && !section.detail.commentsFailed && section.detail.commentCount === 0
        Layout.fillWidth: true
        implicitHeight: emptyColumn.implicitHeight + 56
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.02)
        Column {
            id: emptyColumn
            anchors.centerIn: parent
            width: parent.width - 28
            spacing: 8
            SymbolImage { anchors.horizontalCenter: parent.horizontalCenter; name: "message"; pixelSize: 24; color: Qt.rgba(1, 1, 1, 0.3) }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "No comments yet. Be the first to share your thoughts!"
                font.pixelSize: 13
                color: Qt.rgba(1, 1, 1, 0.5)
            }
        }
    }

    Column {
        id: commentList
        objectName: "commentList"
        visible: !section.detail.isLoadingComments && section.detail.commentCount > 0
        Accessible.role: Accessible.List
        Accessible.name: "Comments"
        Layout.fillWidth: true
        spacing: 14
        Repeater {
            id: commentRows
            model: section.detail.comments
            // A deleted comment would take the focus with it: the row that takes its place gets
            // it, or the last row, or the field when none is left. Handed on before the row goes:
            // left to go with it, the focus would pass through the sheet's pane, which a screen
            // reader hears first. The rows below close up at once, so the follower sees the row
            // where it now stands.
            onItemRemoved: (index, item) => {
                const window = section.Window.window
                let focused = window ? window.activeFocusItem : null
                while (focused && focused !== item)
                    focused = focused.parent
                if (!focused)
                    return
                const next = commentRows.itemAt(index) ?? commentRows.itemAt(index - 1)
                if (next)
                    next.focusFirstControl()
                else if (field.visible)
                    field.forceActiveFocus(Qt.TabFocusReason)
                item.visible = false
                commentList.forceLayout()
            }
            delegate: NewsDetailCommentRow {
                required property var model
                width: parent ? parent.width : 0
                detail: section.detail
                comment: model
            }
        }
    }
}
