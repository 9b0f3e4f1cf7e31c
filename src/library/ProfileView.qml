import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Library
import Tunora.Shell

// The signed-in user's profile: the header with picture, name, e-mail and library counts, the
// overview and account tabs, and the deletion confirmation. It keeps its own navigation stack for
// the list screens and song pages it opens; a kind without a page in `destinationPages` opens a
// titled placeholder. Closes through `dismissRequested`.
FocusScope {
    id: view
    // Keeps the focused control in view as Tab and the arrow keys move it.
    FocusFollower { scope: view }
    objectName: "profileView"

    // The account client: the signed-in user and the account operations.
    required property QtObject clerk
    // The repository given to this screen; it wins over the app's.
    property QtObject profileRepository: null
    property QtObject environmentRepository: null
    // Pages by navigation kind: "likes", "saves", "playlists" (made with `summary`), "following",
    // "history" (made without arguments), "genre" (made with `genre`), "song", "artist", "station"
    // and "event" (made with `slug`).
    property var destinationPages: ({})
    readonly property ProfileViewModel model: viewModel
    // The player, whose recently played songs the history page shows until the server's come.
    property QtObject player: null

    // The library's list pages, unless `destinationPages` names others; what they open comes back
    // through `listNavigator` onto this screen's stack.
    readonly property var listPages: ({ likes: likesList, saves: savesList, playlists: playlistsList,
                                        following: followingList, history: historyList })
    readonly property QtObject listNavigator: QtObject {
        function push(value) {
            if (value.kind === "playlist")
                view.show(playlistDetail, { name: value.name, count: value.count })
            else
                view.open(value.kind, value.value, value.value)
        }
    }
    readonly property color ink: Qt.rgba(15 / 255, 23 / 255, 42 / 255, 1)

    signal dismissRequested()

    implicitWidth: 500
    implicitHeight: 600
    focus: true

    ProfileViewModel {
        id: viewModel
        clerk: view.clerk
        profileRepository: view.profileRepository
        environmentRepository: view.environmentRepository
        onDismissRequested: view.dismissRequested()
    }

    Component.onCompleted: viewModel.appear()
    Component.onDestruction: viewModel.disappear()

    Keys.onEscapePressed: (event) => {
        event.accepted = true
        if (deleteConfirmation.opened)
            deleteConfirmation.close()
        else if (stack.depth > 1)
            view.goBack()
        else
            view.dismissRequested()
    }

    // Coming back to a page puts the user on the control that opened the page over it.
    readonly property FocusTrail focusTrail: FocusTrail { stack: stack }

    // A page whose file is still compiling in the background is pushed by its address, which
    // finishes the compilation at once.
    function show(component, properties) {
        focusTrail.remember()
        const ready = component.status === Component.Loading ? component.url.toString() : component
        stack.push(ready, properties, StackView.Immediate)
    }

    function goBack() {
        stack.pop()
        focusTrail.restore()
    }

    // Opens a list screen or a song page on this screen's own stack.
    function open(kind, title, slug) {
        // Spelled out: the compiled bindings of this Qt mishandle the nullish operator.
        const given = view.destinationPages[kind]
        const page = given ? given : listPages[kind]
        if (!page)
            show(placeholder, { title: title, detail: slug === undefined || slug === null ? "" : slug })
        else if (kind === "song" || kind === "artist" || kind === "station" || kind === "event")
            show(page, { slug: slug, navigator: view.listNavigator, isOnScreen: true })
        else if (kind === "genre")
            show(page, { genre: slug, navigator: view.listNavigator, isOnScreen: true })
        else if (kind === "likes" || kind === "saves" || kind === "playlists")
            show(page, { summary: viewModel.summary })
        else
            show(page, {})
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.background
    }

    StackView {
        id: stack
        objectName: "profileStack"
        anchors.fill: parent
        initialItem: content
    }

    PlainButton {
        objectName: "backButton"
        visible: stack.depth > 1
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.topMargin: 16
        anchors.leftMargin: 18
        accessibleName: "Back"
        focusRadius: 16
        onClicked: view.goBack()
        contentItem: Rectangle {
            implicitWidth: 32
            implicitHeight: 32
            radius: 16
            color: Qt.rgba(0, 0, 0, 0.45)
            border.color: Qt.rgba(1, 1, 1, 0.2)
            SymbolImage { anchors.centerIn: parent; name: "chevron.left"; pixelSize: 13; weight: Font.Bold; color: "white" }
        }
    }

    // The floating close button; Escape does the same.
    PlainButton {
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 18
        accessibleName: "Close Profile"
        focusRadius: 16
        onClicked: view.dismissRequested()
        contentItem: Rectangle {
            implicitWidth: 32
            implicitHeight: 32
            radius: 16
            color: Qt.rgba(0, 0, 0, 0.45)
            border.color: Qt.rgba(1, 1, 1, 0.2)
            SymbolImage { anchors.centerIn: parent; name: "xmark"; pixelSize: 13; weight: Font.Bold; color: "white" }
        }
    }

    Component {
        id: placeholder
        SectionPlaceholderPage {}
    }
    Component { id: likesList; LikesView { navigator: view.listNavigator } }
    Component { id: savesList; SavesView { navigator: view.listNavigator } }
    Component { id: playlistsList; PlaylistsView { navigator: view.listNavigator } }
    Component {
        id: followingList
        FollowingView {
            navigator: view.listNavigator
            repository: view.profileRepository ? view.profileRepository : view.environmentRepository
        }
    }
    Component {
        id: historyList
        HistoryView {
            navigator: view.listNavigator
            repository: view.profileRepository ? view.profileRepository : view.environmentRepository
            player: view.player
        }
    }
    Component { id: playlistDetail; PlaylistDetailPlaceholder {} }

    Component {
        id: content

        Flickable {
            objectName: "profileContent"
            contentWidth: width
            contentHeight: viewModel.isLoading && !viewModel.hasSummary ? height : column.implicitHeight + 18 + 40
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                objectName: "loadingColumn"
                visible: viewModel.isLoading && !viewModel.hasSummary
                anchors.centerIn: parent
                spacing: 16
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: parent.visible
                    palette.dark: AppPalette.accent
                }
                Text {
                    text: "Loading profile…"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: AppPalette.secondaryText
                }
            }

            ColumnLayout {
                id: column
                objectName: "profileColumn"
                visible: !(viewModel.isLoading && !viewModel.hasSummary)
                x: 18
                y: 18
                width: parent.width - 36
                spacing: 24

                ProfileHeader {
                    objectName: "header"
                    Layout.fillWidth: true
                    model: viewModel
                    ink: view.ink
                    onOpen: (kind, title) => view.open(kind, title)
                }

                // A failed load says so under the header, with a way to try again.
                RowLayout {
                    objectName: "loadError"
                    visible: viewModel.errorMessage.length > 0
                    Layout.fillWidth: true
                    Layout.topMargin: -12
                    spacing: 10
                    Text {
                        objectName: "loadErrorText"
                        Layout.fillWidth: true
                        text: viewModel.errorMessage
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: AppPalette.secondaryText
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                    PlainButton {
                        objectName: "tryAgainButton"
                        accessibleName: "Try Again"
                        onClicked: viewModel.reload()
                        contentItem: Text {
                            text: "Try Again"
                            font.pixelSize: 12
                            font.weight: Font.Bold
                            color: AppPalette.accent
                        }
                    }
                }

                ProfileTabBar {
                    objectName: "tabBar"
                    Layout.fillWidth: true
                    model: viewModel
                    ink: view.ink
                }

                ProfileOverviewTab {
                    objectName: "overviewTab"
                    visible: viewModel.activeTab === ProfileViewModel.Overview
                    Layout.fillWidth: true
                    model: viewModel
                    onOpen: (kind, title, slug) => view.open(kind, title, slug)
                }

                ProfileAccountTab {
                    objectName: "accountTab"
                    visible: viewModel.activeTab === ProfileViewModel.Account
                    Layout.fillWidth: true
                    model: viewModel
                    ink: view.ink
                }
            }
        }
    }

    ProfileDeleteConfirmation {
        id: deleteConfirmation
        objectName: "deleteConfirmation"
        model: viewModel
        anchors.centerIn: parent
    }

    Connections {
        target: viewModel
        function onShowDeleteConfirmChanged() {
            if (viewModel.showDeleteConfirm)
                deleteConfirmation.open()
            else
                deleteConfirmation.close()
        }
    }
}
