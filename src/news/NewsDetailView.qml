import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tunora.Auth
import Tunora.Playback
import Tunora.Shell
import Tunora.News

// One article: hero, header, title, lead, body, actions, comments and More Stories. Its task
// runs while it is the page on screen.
FocusScope {
    id: page
    objectName: "newsDetailView"

    property alias articleId: detailModel.articleId
    // The store, when the page is not to use the app's own.
    property QtObject library: null
    readonly property alias model: detailModel
    // The page is on screen: the sheet is open and no page lies over it.
    property bool isOnScreen: visible
    signal dismissRequested()
    signal articleRequested(string articleId)

    implicitWidth: 640
    implicitHeight: 700

    NewsDetailViewModel {
        id: detailModel
        isOnScreen: page.isOnScreen
    }
    // Initial properties may arrive without a change signal.
    onLibraryChanged: if (library) detailModel.library = library
    Component.onCompleted: if (library) detailModel.library = library

    Rectangle {
        anchors.fill: parent
        color: AppPalette.background
    }

    function scrollToComments() {
        const target = comments.mapToItem(column, 0, 0).y
        jump.to = Math.max(0, Math.min(target, scroller.contentHeight - scroller.height))
        jump.restart()
    }

    // Keeps the focused control in view while Tab walks the page.
    FocusFollower {
        scope: page
    }

    // Where the focus goes back to when a sheet the page opened closes.
    property Item returnFocusTo: null
    function holdFocus() {
        const window = page.Window.window
        page.returnFocusTo = window ? window.activeFocusItem : null
    }
    function giveFocusBack() {
        if (page.returnFocusTo && page.returnFocusTo.visible)
            FocusMoves.give(page.returnFocusTo, FocusMoves.reason())
        page.returnFocusTo = null
    }

    NumberAnimation {
        id: jump
        target: scroller
        property: "contentY"
        duration: 300
        easing.type: Easing.InOutQuad
    }

    // The toolbar: Close, the category, Share.
    Item {
        id: toolbar
        objectName: "toolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 52
        z: 2
        Rectangle { anchors.fill: parent; color: AppPalette.background }

        PlainButton {
            id: closeButton
            objectName: "closeButton"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            accessibleName: "Close"
            focusRadius: height / 2
            onClicked: page.dismissRequested()
            contentItem: Rectangle {
                implicitWidth: closeRow.implicitWidth + 20
                implicitHeight: closeRow.implicitHeight + 10
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.1)
                Row {
                    id: closeRow
                    anchors.centerIn: parent
                    spacing: 6
                    SymbolImage { name: "xmark"; pixelSize: 11; weight: Font.Bold; color: Qt.rgba(1, 1, 1, 0.9); anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Close"; font.pixelSize: 13; font.weight: Font.Medium; color: Qt.rgba(1, 1, 1, 0.9) }
                }
            }
        }
        Text {
            objectName: "navigationTitle"
            anchors.centerIn: parent
            width: parent.width - 240
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: detailModel.category
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: "white"
        }
        PlainButton {
            objectName: "toolbarShareButton"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            accessibleName: "Share article"
            help: "Share article"
            onClicked: detailModel.shareArticle()
            contentItem: SymbolImage {
                name: detailModel.showCopiedAlert ? "checkmark" : "square.and.arrow.up"
                pixelSize: 13
                weight: Font.DemiBold
                color: detailModel.showCopiedAlert ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.9)
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        Column {
            id: column
            width: scroller.width

            Item {
                id: hero
                objectName: "heroSection"
                visible: detailModel.hasHero
                width: column.width
                height: visible ? Math.min(400, width * 9 / 16) : 0
                clip: true
                RemoteImage {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: width * 9 / 16
                    url: detailModel.imageUrl
                    cornerRadius: 0
                    targetPixels: 1200
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 120
                    gradient: Gradient {
                        GradientStop { position: 0; color: "transparent" }
                        GradientStop { position: 1; color: AppPalette.background }
                    }
                }
            }

            ColumnLayout {
                id: articleColumn
                x: 24
                width: column.width - 48
                spacing: 22

                Item { Layout.preferredHeight: 2 }

                NewsDetailHeaderRow {
                    Layout.fillWidth: true
                    detail: detailModel
                }

                Text {
                    objectName: "sheetTitle"
                    Layout.fillWidth: true
                    text: detailModel.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 28
                    font.weight: Font.Bold
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.ceil(titleMetrics.height) + 4
                    color: "white"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    FontMetrics { id: titleMetrics; font.pixelSize: 28; font.weight: Font.Bold }
                }

                Text {
                    objectName: "lead"
                    visible: detailModel.hasLead
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    text: detailModel.excerpt
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    font.italic: true
                    color: Qt.rgba(1, 1, 1, 0.82)
                }

                Rectangle {
                    Layout.fillWidth: true
                    height: 1
                    color: Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.8)
                }

                // The body's one place: the Markdown renderer takes it over.
                Loader {
                    id: bodyLoader
                    objectName: "bodySlot"
                    Layout.fillWidth: true
                    active: detailModel.hasMarkdownBody || detailModel.hasPlainBody
                    visible: active
                    sourceComponent: NewsDetailBody {
                        width: bodyLoader.width
                        content: detailModel.bodyContent
                        markdown: detailModel.hasMarkdownBody
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    height: 1
                    color: Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.8)
                }

                NewsDetailActionBar {
                    Layout.fillWidth: true
                    detail: detailModel
                    onCommentsRequested: page.scrollToComments()
                }

                // Why the reader's last tap sent nothing.
                Text {
                    objectName: "failureLine"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    Layout.topMargin: -12
                    text: detailModel.failureText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: Qt.rgba(1, 0.42, 0.42, 1)
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }

                NewsDetailCommentsSection {
                    id: comments
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    detail: detailModel
                }

                NewsDetailMoreStories {
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    detail: detailModel
                    onArticleRequested: (id) => page.articleRequested(id)
                }

                Item { Layout.preferredHeight: 2 }
            }
        }
    }

    AccountSheet {
        id: authSheet
        objectName: "authSheet"
        authSession: detailModel.authSession
        contextMessage: detailModel.signInMessage
        parent: T.Overlay.overlay
        onClosed: {
            detailModel.showAuthSheet = false
            page.giveFocusBack()
        }
    }
    Connections {
        target: detailModel
        function onShowAuthSheetChanged() {
            if (detailModel.showAuthSheet) {
                page.holdFocus()
                authSheet.open()
            }
        }
    }

    // The badge's video, in the sheet that plays it; closing it clears the selection, so the same
    // badge opens it again.
    Loader {
        id: videoSheet
        objectName: "videoSheet"
        active: detailModel.selectedVideoURL.toString() !== ""
        sourceComponent: VideoPlayerSheet {
            parent: T.Overlay.overlay
            url: detailModel.selectedVideoURL
            title: detailModel.title
            onClosed: {
                detailModel.selectedVideoURL = ""
                page.giveFocusBack()
            }
            Component.onCompleted: {
                page.holdFocus()
                open()
            }
        }
    }
}
